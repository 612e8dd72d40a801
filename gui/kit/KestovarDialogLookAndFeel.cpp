/*
 * Gives the standalone application's windows their dark look: a colour table laid over the base
 * class's, a flat title bar and line-glyph window buttons. The constructor fills the table; after
 * installAsDefault() has made the instance the desktop's default, the framework calls the
 * title-bar and button overrides as windows need them. The glyph builders return paths in unit
 * coordinates, and the button that receives one scales it to its own size.
 */
#include "gui/kit/KestovarDialogLookAndFeel.h"

#include "gui/kit/KestovarWindowButton.h"

#include <cmath>
#include <utility>

namespace
{
    /** Title font height as a share of the bar's height. */
    constexpr float titleFontPerBarHeight = 0.55f;
    /** Space between a window icon and the title. */
    constexpr int iconGap = 4;
    /** Thickness of every window-button glyph line, in the glyph's unit square. */
    constexpr float glyphLineThickness = 0.14f;
    constexpr juce::uint8 selectionHighlightAlpha = 0x59;

    // addLineSegment() adds the line as a closed outline, so the button can fill the path. The
    // bounds are 1 by 0.14; scaled into a 12-pixel square the bar is 12 wide and about 1.7 thick.
    juce::Path minimiseGlyph()
    {
        juce::Path p;
        p.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, glyphLineThickness);
        return p;
    }

    juce::Path maximiseGlyph()
    {
        juce::Path p;
        // The two bars overlap in the middle; the path's default non-zero winding fills the
        // crossing instead of leaving a hole.
        p.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, glyphLineThickness);
        p.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, glyphLineThickness);
        return p;
    }

    juce::Path closeGlyph()
    {
        juce::Path p;
        // The ends of the diagonals reach about 0.05 past the unit square. The button fits the
        // path's real bounds, so these lines come out slightly thinner than those of the other two
        // glyphs.
        p.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, glyphLineThickness);
        p.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, glyphLineThickness);
        return p;
    }
}

KestovarDialogLookAndFeel::KestovarDialogLookAndFeel()
{
    const auto white = juce::Colours::white;

    // Applied in order: an id set here replaces what the base constructor set.
    const std::pair<int, juce::Colour> colourTable[] = {
        { juce::ResizableWindow::backgroundColourId, backgroundOuter },
        { juce::DocumentWindow::textColourId, textPrimary },
        { juce::AlertWindow::backgroundColourId, backgroundOuter },
        { juce::AlertWindow::textColourId, textPrimary },
        { juce::AlertWindow::outlineColourId, borderIdle },
        { juce::Label::textColourId, textPrimary },
        { juce::ComboBox::backgroundColourId, backgroundPanel },
        { juce::ComboBox::textColourId, textPrimary },
        { juce::ComboBox::outlineColourId, borderIdle },
        { juce::ComboBox::arrowColourId, textMuted },
        { juce::ComboBox::buttonColourId, backgroundPanel },
        { juce::ComboBox::focusedOutlineColourId, accent },
        { juce::PopupMenu::backgroundColourId, backgroundPanel },
        { juce::PopupMenu::textColourId, textPrimary },
        { juce::PopupMenu::headerTextColourId, textMuted },
        { juce::PopupMenu::highlightedBackgroundColourId, accent },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::TextButton::buttonColourId, backgroundPanel },
        { juce::TextButton::buttonOnColourId, accent },
        { juce::TextButton::textColourOffId, textPrimary },
        { juce::TextButton::textColourOnId, white },
        { juce::ToggleButton::textColourId, textPrimary },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ToggleButton::tickDisabledColourId, borderIdle },
        { juce::ListBox::backgroundColourId, backgroundPanel },
        { juce::ListBox::outlineColourId, borderIdle },
        { juce::ListBox::textColourId, textPrimary },
        { juce::ScrollBar::thumbColourId, textMuted },
        { juce::ScrollBar::trackColourId, backgroundPanel },
        { juce::TextEditor::backgroundColourId, backgroundPanel },
        { juce::TextEditor::textColourId, textPrimary },
        { juce::TextEditor::outlineColourId, borderIdle },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TextEditor::highlightColourId, accent.withAlpha (selectionHighlightAlpha) },
        { juce::GroupComponent::outlineColourId, borderIdle },
        { juce::GroupComponent::textColourId, textMuted },
        { juce::TooltipWindow::backgroundColourId, backgroundPanel },
        { juce::TooltipWindow::textColourId, textPrimary },
        { juce::TooltipWindow::outlineColourId, borderIdle },
    };

    for (const auto& [colourId, colour] : colourTable)
        setColour (colourId, colour);
}

KestovarDialogLookAndFeel::~KestovarDialogLookAndFeel() = default;

void KestovarDialogLookAndFeel::installAsDefault()
{
    // Deliberately never deleted: windows may still refer to the default look while the
    // process shuts down.
    static KestovarDialogLookAndFeel* instance = new KestovarDialogLookAndFeel();

    auto& desktop = juce::Desktop::getInstance();
    // Setting the default makes JUCE notify the components on the desktop of a new look, so the
    // call is skipped while this instance is already in place.
    if (&desktop.getDefaultLookAndFeel() != instance)
        desktop.setDefaultLookAndFeel (instance);
}

void KestovarDialogLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                            int w, int h, int titleSpaceX, int titleSpaceW,
                                                            const juce::Image* icon, bool drawTitleTextOnLeft)
{
    if (w == 0 || h == 0)
        return;

    g.setColour (backgroundOuter);
    g.fillAll();
    g.setColour (borderIdle);
    g.fillRect (0, h - 1, w, 1);

    const juce::Font font (titleFontPerBarHeight * (float) h, juce::Font::plain);
    const auto title = window.getName();

    // Rounded up, since a box even a fraction too narrow could shorten the name with an ellipsis.
    auto textW = (int) std::ceil (font.getStringWidthFloat (title));
    auto iconW = 0;
    auto iconH = 0;

    if (icon != nullptr && icon->isValid())
    {
        // The icon is as tall as the font and keeps its proportions: in a 26-pixel bar the font is
        // 14.3, so a 32 by 32 icon becomes 14 high and iconW is 32 * 14 / 32 + 4 = 18. The
        // validity test above also keeps a null image's zero height out of the division.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + iconGap;
    }

    textW = juce::jmin (textW + iconW, titleSpaceW);
    // Centring is measured over the whole window, not the title space: a 100-pixel title in a
    // 400-pixel window starts at 150, or at titleSpaceX if that lies further right.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (iconW > 0)
    {
        // Images take the opacity of the current fill, so it is set to full here.
        g.setOpacity (1.0f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        // Icon and name share the clamped width, so the name gets what the icon leaves.
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (window.isActiveWindow() ? textPrimary : textMuted);
    g.setFont (font);
    g.drawText (title, juce::Rectangle<float> ((float) textX, 0.0f, (float) textW, (float) h),
                juce::Justification::centredLeft, true);
}

juce::Button* KestovarDialogLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The window that asks takes ownership of the new button.
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton: return new KestovarWindowButton ("minimise", minimiseGlyph());
        case juce::DocumentWindow::maximiseButton: return new KestovarWindowButton ("maximise", maximiseGlyph());
        case juce::DocumentWindow::closeButton:    return new KestovarWindowButton ("close", closeGlyph());
        default:                                   return nullptr;
    }
}
