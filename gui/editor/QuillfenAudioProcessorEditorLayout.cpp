/*
 * Places the editor's children and draws what lies behind and above them. resized() works from top
 * to bottom with a running y and a remaining height, and each row takes no more than is left, so a
 * small window squeezes the lower rows to nothing instead of giving them negative sizes. The meter
 * column claims its width first, and the modules and the analysis surface share the rest.
 * paintOverChildren() depends on two flags set elsewhere: the drag callbacks set fileDragOver and
 * the timer tick sets soloFrameShown.
 */
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int contentInset = 14;
    constexpr int headerHeight = 40;
    constexpr int badgeWidth = 150, badgeHeight = 22;
    constexpr int headerGap = 6;
    constexpr int statusRowHeight = 34;
    constexpr int rowGap = 10;
    constexpr int meterColumnWidth = 66;
    constexpr int panelGap = 10;
    constexpr int shortModuleStripHeight = 178;
    constexpr int fullModuleStripHeight = 232;
    constexpr int shortStripBelowHeight = 534;   // a rest lower than this gets the short strip

    // The logo is drawn 18 px in at 0.55 of the header's height.
    constexpr float logoHeightShare = 0.55f;
    constexpr float logoLeftInset = 18.0f;

    // The modules share the strip 42 : 22 : 36, each above its minimum width.
    constexpr float moduleShares[] { 0.42f, 0.22f, 0.36f };
    constexpr int moduleMinimumWidths[] { 330, 200, 280 };

    // Drop highlight and solo frame.
    constexpr float frameCorner = 6.0f;
    constexpr float dropFrameInset = 2.0f, dropFrameThickness = 2.5f;
    constexpr int dropBoxMargin = 40, dropBoxMaximumWidth = 420, dropBoxHeight = 56;
    constexpr int dropTitleHeight = 30, dropHintHeight = 26;
    constexpr float dropTitleFontHeight = 12.0f, dropHintFontHeight = 10.0f;
    constexpr float soloFrameInset = 1.5f, soloFrameThickness = 3.0f;
    // The alphas are out of 255: 0x1a is about 10 %, so the panels show through the drop tint,
    // while 0xeb is about 92 % and keeps the box text readable.
    const juce::Colour dropFill { KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0x1a) };
    const juce::Colour dropBoxFill { KestovarGUIPalette::panel.withAlpha ((juce::uint8) 0xeb) };
    const juce::Colour soloFrameColour { KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0xd9) };

    /** What is left of `available` after taking `wanted`, which is itself limited to it. */
    int take (int wanted, int& available) noexcept
    {
        // The part taken is returned and the remainder stays in `available`. With 20 left, asking
        // for 34 returns 20 and leaves 0; a negative request or remainder returns 0.
        const int taken = std::max (0, std::min (wanted, available));
        available -= taken;
        return taken;
    }
}

// A 400 x 100 logo in a header 40 high is drawn 22 high and 88 wide, so with the left inset the
// button is 106 wide. Without a valid image the width is 0 and nothing can be clicked.
int QuillfenAudioProcessorEditor::logoButtonWidth (const juce::Image& logo, int height)
{
    if (! logo.isValid() || logo.getHeight() <= 0)
        return 0;

    const float aspect = (float) logo.getWidth() / (float) logo.getHeight();
    return (int) std::ceil (aspect * (logoHeightShare * (float) height) + logoLeftInset);
}

// With 1020 available, room is 1000 and the widths are 420, 220 and 360. With 820, room is 800 and
// the minimum lifts 176 to 200, so the sum is 824 and the loop takes 24 from the widest, giving
// 312, 200 and 288. The minimum widths therefore yield when space is short. Widths can even turn
// negative in a tiny window, and resized() relies on take() to make them 0.
std::array<int, 3> QuillfenAudioProcessorEditor::moduleWidths (int available)
{
    const int room = available - 2 * panelGap;
    std::array<int, 3> widths {};
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = std::max (moduleMinimumWidths[i], (int) std::nearbyint (moduleShares[i] * (float) room));

    while (widths[0] + widths[1] + widths[2] > room)
        --*std::max_element (widths.begin(), widths.end());   // the first of equals gives way

    return widths;
}

void QuillfenAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    for (auto* child : fullWindowChildren())
        child->setBounds (0, 0, w, h);

    const int W = std::max (0, w - 2 * contentInset);
    int R = std::max (0, h - 2 * contentInset);
    int y = contentInset;

    const int hh = take (headerHeight, R);
    brandHeader.setBounds (contentInset, y, W, hh);
    // The header must have its bounds by now, because the logo width is worked out from its
    // height.
    logoButton.setBounds (contentInset, y, logoButtonWidth (brandHeader.logo, brandHeader.getHeight()), hh);
    updateBadge.setBounds (W - badgeWidth, y + (hh - badgeHeight) / 2, badgeWidth, badgeHeight);
    y += hh;

    y += take (headerGap, R);
    const int statusHeight = take (statusRowHeight, R);
    statusBar.setBounds (contentInset, y, W, statusHeight);
    y += statusHeight;
    y += take (rowGap, R);
    const int yRow = y;

    // The column sits against the right edge and wins over the modules. In a window 1000 wide, W
    // is 972, the column gets 66 and Wm ends at 896 after the gap.
    const int mw = std::min (meterColumnWidth, W);
    meterColumn.setBounds (contentInset + W - mw, yRow, mw, R);

    int Wm = W - mw;
    Wm -= std::min (panelGap, Wm);

    // At 534 a third of the rest is exactly the short height of 178, so the strip grows without a
    // jump. A rest of 600 gives 200, and from 696 on the strip stays at 232.
    int S = R < shortStripBelowHeight ? shortModuleStripHeight : std::min (R / 3, fullModuleStripHeight);
    S = std::min (S, R);
    int below = R - S;
    const int surfaceGap = take (panelGap, below);
    analysisSurface.setBounds (contentInset, yRow + S + surfaceGap, Wm, below);

    // The delivery-scope bar and the Batch QC workspace follow the surface.
    updateDeliveryWorkspace();

    const auto widths = moduleWidths (Wm);
    // `left` counts down through widths and gaps alike, so the modules cannot run past Wm into the
    // meter column.
    int x = contentInset, left = Wm;
    const int loudnessWidth = take (widths[0], left);
    loudnessModule.setBounds (x, yRow, loudnessWidth, S);
    x += loudnessWidth + take (panelGap, left);
    const int dynamicsWidth = take (widths[1], left);
    dynamicsModule.setBounds (x, yRow, dynamicsWidth, S);
    x += dynamicsWidth + take (panelGap, left);
    stereoModule.setBounds (x, yRow, take (widths[2], left), S);
}

void QuillfenAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (KestovarGUIPalette::background);
}

void QuillfenAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (fileDragOver)
    {
        const juce::Rectangle<float> frame (dropFrameInset, dropFrameInset,
                                            (float) std::max (0, w - 4), (float) std::max (0, h - 4));
        g.setColour (dropFill);
        g.fillRoundedRectangle (frame, frameCorner);
        g.setColour (KestovarGUIPalette::brandPink);
        g.drawRoundedRectangle (frame, frameCorner, dropFrameThickness);

        // A window 1000 wide gets the full 420 box at x 290; one 300 wide gets 260 at x 20.
        const int bw = std::min (w - dropBoxMargin, dropBoxMaximumWidth);
        const int bx = (w - bw) / 2, by = (h - dropBoxHeight) / 2;
        const juce::Rectangle<float> box ((float) bx, (float) by, (float) bw, (float) dropBoxHeight);
        g.setColour (dropBoxFill);
        g.fillRoundedRectangle (box, frameCorner);
        g.setColour (KestovarGUIPalette::brandPink);
        g.drawRoundedRectangle (box, frameCorner, 1.0f);

        g.setFont (Theme::label (dropTitleFontHeight));
        g.drawText ("DROP TO ANALYZE", juce::Rectangle<int> (bx, by, bw, dropTitleHeight), juce::Justification::centred, true);
        g.setFont (Fonts::get().regular (dropHintFontHeight));
        g.setColour (KestovarGUIPalette::textMuted);
        g.drawText ("WAV, AIFF, FLAC or MP3", juce::Rectangle<int> (bx, by + dropTitleHeight, bw, dropHintHeight),
                    juce::Justification::centredTop, true);
    }

    if (soloFrameShown)
    {
        // Every repaint of any panel draws over-children too: the frame's outline is made
        // once per size and display scale, as the stroke drawRoundedRectangle would make.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The inset is half the stroke's thickness, so the stroke's outer edge meets the window's
        // edge and none of it is cut off.
        const juce::Rectangle<float> frame (soloFrameInset, soloFrameInset, (float) std::max (0, w - 3), (float) std::max (0, h - 3));
        // A changed scale also rebuilds the outline, since the curves were flattened to suit the
        // old one.
        if (frame != soloFrameStrokeArea || scale != soloFrameStrokeScale)
        {
            juce::Path outline;
            outline.addRoundedRectangle (frame, frameCorner);
            soloFrameStroke.clear();
            juce::PathStrokeType (soloFrameThickness).createStrokedPath (soloFrameStroke, outline, {}, scale);
            soloFrameStrokeArea = frame;
            soloFrameStrokeScale = scale;
        }
        g.setColour (soloFrameColour);
        g.fillPath (soloFrameStroke);
    }
}
