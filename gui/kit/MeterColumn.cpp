/*
 * Draws a true-peak column with a value, its maximum, an OVER latch and two LED bars, and can
 * repaint just the parts whose picture changed. Reading::raiseHolds() keeps maxima until they are
 * cleared, while PeakDisplay::update() gives the bars and the shown peak their timed fall. Both
 * paint() and repaintChanged() take data from shownReading() and shownDisplay(), geometry from
 * layout() and segments from ledShown(), so a change to what is drawn must reach the comparison
 * too. Live and file readings are stored apart: the chip clears the holds of both, a live session
 * reset touches live state alone.
 */
#include "gui/kit/MeterColumn.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/Readout.h"
#include "gui/kit/RowLayout.h"
#include "gui/kit/Theme.h"

#include <cmath>

namespace
{
// Panel and content area.
constexpr float panelCornerRadius = 6.0f;
constexpr float contentLeft = 6.0f;
constexpr float contentTop = 9.0f;

// Header block: label row, value row, gap, HLD row.
constexpr float headerHeight = 44.0f;
constexpr float labelRowHeight = 11.0f;
// The chip reaches 15 px into the content's right end (16 wide plus its 5 px margin, less the
// content's 6), so trimming 18 keeps the label 3 px clear of it.
constexpr float labelClearOfChip = 18.0f;
constexpr float valueRowHeight = 19.0f;
constexpr float valueHoldGap = 1.0f;
constexpr float holdRowHeight = 11.0f;

// OVER box.
constexpr float overHeight = 13.0f;
constexpr float overCorner = 2.0f;

// Meter block: scale column, bars, their gap, top margin and L/R label row.
constexpr float scaleWidth = 22.0f;
constexpr float scaleLabelInset = 2.0f;
constexpr float scaleLabelHeight = 10.0f;
constexpr float barGap = 4.0f;
constexpr float meterTopMargin = 7.0f;
constexpr float channelLabelHeight = 11.0f;
// The scale's top is 0 dB, so the negated floor also serves as its span: −12 dB lies (−12 + 48) /
// 48 = 0.75 of the way up, for marks and segments alike.
constexpr float scaleFloorDb = -48.0f;
constexpr std::array<int, 6> scaleMarksDb { 0, -6, -12, -24, -36, -48 };

// The R chip: the column's bounds less these margins, then the chip's size at top right.
constexpr int chipMarginX = 5;
constexpr int chipMarginY = 8;
constexpr int chipWidth = 16;
constexpr int chipHeight = 14;

// LED bars: 2-px segments on a 3-px pitch, brightening from 0.32 to white going up.
constexpr float segmentPitch = 3.0f;
constexpr float segmentHeight = 2.0f;
constexpr double ledBottomBrightness = 0.32;
constexpr double ledBrightnessRange = 0.68; // bottom + range = white at the top
constexpr float heldMarkerFloorDb = -49.0f;

// The panel's fill covers every pixel this far inside the bounds fully, clear of the
// outline and its corners.
constexpr int interiorInset = 4;

// Text sizes.
constexpr float captionSize = 9.0f;
constexpr float valueSize = 15.5f;
constexpr float smallNumericSize = 8.5f;

const juce::Colour captionColour { 0xffa8a8a4 };
const juce::Colour dimColour { 0xff8a8a86 };
const juce::Colour unlitSegment { 0xff26282a };
const juce::Colour zeroLine { 0xff3a3a3a };

bool isLevel (float db) noexcept { return Readout::hasValue (db); }

/** Rounds halves away from zero, as the segment counts do. */
int roundHalfAway (double x) noexcept { return (int) std::round (x); }
} // namespace

//==============================================================================
void MeterColumn::Reading::raiseHolds() noexcept
{
    // The maxima only rise here. The latch needs a finite true peak strictly above 0 dB, so
    // exactly 0.0 leaves it off, and a later quiet reading does not release it.
    heldL = juce::jmax (heldL, levelL);
    heldR = juce::jmax (heldR, levelR);
    truePeakMax = juce::jmax (truePeakMax, truePeak);
    if (std::isfinite (truePeak) && truePeak > 0.0f)
        overLatched = true;
}

void MeterColumn::Reading::clearHolds() noexcept
{
    heldL = heldR = truePeakMax = noLevelDb;
    overLatched = false;
}

void MeterColumn::PeakDisplay::update (double nowMs, float leftDb, float rightDb, float truePeakDb) noexcept
{
    // While lastUpdateMs is negative there is no earlier time to measure from, so 0 ms pass and
    // nothing falls. The clamp below does the same for a clock that steps back, which would
    // otherwise raise the bars.
    const double previousMs = lastUpdateMs >= 0.0 ? lastUpdateMs : nowMs;
    const double elapsedMs = juce::jmax (0.0, nowMs - previousMs);
    const auto fall = (float) (-barFallDbPerSecond * elapsedMs / 1000.0);

    // A bar jumps up at once and falls no faster than the fall rate, never below the level.
    auto follow = [fall] (float& bar, float level)
    {
        // Without a level the bar goes out at once instead of falling. Between two levels, with a
        // fall of 1 dB due, a bar at −10 goes to −11 for a level of −30, but stops at −10.5 for a
        // level of −10.5.
        if (! isLevel (level))
            bar = noLevelDb;
        else if (isLevel (bar))
            bar = juce::jmax (bar + fall, level);
        else
            bar = level;
    };
    follow (left, leftDb);
    follow (right, rightDb);

    if (! isLevel (truePeakDb))
    {
        truePeakHold = noLevelDb;
        holdUntilMs = 0.0;
    }
    else if (truePeakDb > truePeakHold || ! isLevel (truePeakHold))
    {
        truePeakHold = truePeakDb;
        holdUntilMs = nowMs + truePeakHoldMs;
    }
    else
    {
        // Only the time past the hold's end, and past the previous update, counts.
        const double fallingMs = juce::jmax (0.0, nowMs - juce::jmax (holdUntilMs, previousMs));
        // With the hold ending at 1000 ms, an update at 1020 after one at 990 counts 20 ms, and
        // the next at 1050 counts 30, so no stretch is counted twice.
        const auto decay = (float) (truePeakFallDbPerSecond * fallingMs / 1000.0);
        truePeakHold = juce::jmax (truePeakHold - decay, truePeakDb);
    }

    lastUpdateMs = nowMs;
}

void MeterColumn::PeakDisplay::reset() noexcept
{
    *this = PeakDisplay {};
}

//==============================================================================
MeterColumn::MeterColumn (QuillfenAudioProcessor& owner)
    : processor (owner)
{
    resetButton.text = "R";
    resetButton.setTooltip ("Clears this column's peak holds and OVER latch, both LIVE and FILE. RESET SESSION also clears LIVE's; "
                            "Delivery's own true-peak maxima are a separate store, cleared by RESET SESSION but not by this R.");
    resetButton.onClick = [this] { clearHoldsAction(); };
    addAndMakeVisible (resetButton);
    KestovarGUI::nameMembers ({ { &resetButton, "resetButton" } });
}

MeterColumn::~MeterColumn() = default;

// Goes further than the chip on the live side: the bars and the falling peak restart too, while
// the file's reading and display stay as they are.
void MeterColumn::resetLiveSession()
{
    displays[(size_t) liveDisplay].reset();
    liveReading.clearHolds();
    repaint();
}

// Clears both readings, whichever is on show. The displays are left alone, so the bars and the
// falling peak value carry on while HLD, the held markers and OVER are cleared.
void MeterColumn::clearHoldsAction()
{
    liveReading.clearHolds();
    fileReading.clearHolds();
    repaint();
}

juce::String MeterColumn::getTooltip()
{
    return tipZones.textAt (getMouseXYRelative().toFloat());
}

juce::String MeterColumn::truePeakText() const
{
    // This is the timed hold, which falls again; holdText() shows the reading's maximum, which
    // stays until cleared.
    return Readout::valueText (shownDisplay().truePeakHold);
}

juce::String MeterColumn::holdText() const
{
    return "HLD " + Readout::valueText (shownReading().truePeakMax);
}

bool MeterColumn::truePeakWarning() const noexcept
{
    // Tests the reading's current true peak, not the held value in the text, so the colour can
    // change back while the number still holds.
    const float truePeak = shownReading().truePeak;
    return isLevel (truePeak) && truePeak > 0.0f;
}

//==============================================================================
void MeterColumn::resized()
{
    const auto inner = getLocalBounds().reduced (chipMarginX, chipMarginY);
    resetButton.setBounds (inner.getRight() - juce::jmin (chipWidth, inner.getWidth()), inner.getY(),
                           juce::jmin (chipWidth, inner.getWidth()), juce::jmin (chipHeight, inner.getHeight()));
}

MeterColumn::Layout MeterColumn::layout() const
{
    Layout l;
    const auto bounds = getLocalBounds().toFloat();
    auto content = juce::Rectangle<float> { contentLeft, contentTop,
                                            juce::jmax (0.0f, bounds.getWidth() - 2 * contentLeft),
                                            juce::jmax (0.0f, bounds.getHeight() - 2 * contentTop) };
    l.content = content;
    if (content.isEmpty())
        return l;

    const float width = content.getWidth();

    // Header block: TRUE PK label, value, HLD.
    auto header = content.removeFromTop (juce::jmin (content.getHeight(), headerHeight));
    l.labelRow = takeRow (header, labelRowHeight).withTrimmedRight (juce::jmin (width, labelClearOfChip));
    l.valueRow = takeRow (header, valueRowHeight);
    takeRow (header, valueHoldGap);
    l.holdRow = takeRow (header, holdRowHeight);

    // OVER latch.
    l.overBox = takeRow (content, overHeight);

    // Meter block: the scale at the left, then the two bars with their L and R labels.
    auto meter = content;
    l.scale = meter.removeFromLeft (juce::jmin (meter.getWidth(), scaleWidth));
    const float barWidth = juce::jmax (0.0f, (meter.getWidth() - barGap) / 2.0f);
    const auto leftColumn = meter.removeFromLeft (juce::jmin (meter.getWidth(), barWidth));
    meter.removeFromLeft (juce::jmin (meter.getWidth(), barGap));
    const auto rightColumn = meter.removeFromLeft (juce::jmin (meter.getWidth(), barWidth));

    // Cuts the same block by height, since meter was used up by width. A column of 80 × 300 px has
    // 68 × 282 px of content: less 44 and 13 leaves 225, less 7 and 11 leaves bars of 207, each
    // (68 − 22 − 4) / 2 = 21 wide.
    auto vertical = content;
    takeRow (vertical, meterTopMargin);
    const auto channelLabels = vertical.removeFromBottom (juce::jmin (vertical.getHeight(), channelLabelHeight));
    l.barsBottom = vertical.getBottom();
    l.leftBar = leftColumn.withY (vertical.getY()).withHeight (vertical.getHeight());
    l.rightBar = rightColumn.withY (vertical.getY()).withHeight (vertical.getHeight());
    l.leftLabel = leftColumn.withY (channelLabels.getY()).withHeight (channelLabels.getHeight());
    l.rightLabel = rightColumn.withY (channelLabels.getY()).withHeight (channelLabels.getHeight());
    return l;
}

void MeterColumn::paintLabels (juce::Graphics& g, const Layout& l) const
{
    if (g.clipRegionIntersects (pixelsAround (l.labelRow)))
    {
        g.setFont (Theme::label (captionSize));
        g.setColour (captionColour);
        g.drawText ("TRUE PK", l.labelRow, juce::Justification::centredLeft, false);
    }

    const float barsHeight = l.leftBar.getHeight();
    if (barsHeight > 0.0f && l.scale.getWidth() > scaleLabelInset && g.clipRegionIntersects (pixelsAround (l.scale.withY (l.leftBar.getY() - scaleLabelHeight).withBottom (l.barsBottom + scaleLabelHeight))))
    {
        g.setFont (Theme::numeric (smallNumericSize));
        g.setColour (dimColour);
        for (const int mark : scaleMarksDb)
        {
            // Each label is centred on its mark, so the one for 0 reaches 5 px above the bars and
            // the one for −48 reaches 5 px below. The clip test above is therefore grown past both
            // ends.
            const float y = l.barsBottom - barsHeight * ((float) mark - scaleFloorDb) / -scaleFloorDb;
            g.drawText (juce::String (mark), juce::Rectangle<float> { contentLeft, y - scaleLabelHeight / 2, l.scale.getWidth() - scaleLabelInset, scaleLabelHeight },
                        juce::Justification::centredRight, false);
        }
    }

    if (g.clipRegionIntersects (pixelsAround (l.leftLabel.getUnion (l.rightLabel))))
    {
        g.setFont (Theme::label (captionSize));
        g.setColour (dimColour);
        g.drawText ("L", l.leftLabel, juce::Justification::centred, false);
        g.drawText ("R", l.rightLabel, juce::Justification::centred, false);
    }
}

void MeterColumn::paint (juce::Graphics& g)
{
    // Every paint rebuilds the whole zone list, even one clipped to a few segments. Each add below
    // therefore stands outside its part's clip test; inside it, a partial repaint would drop the
    // tooltips of the parts it skipped.
    tipZones.clear();

    const auto bounds = getLocalBounds().toFloat();
    const auto interior = getLocalBounds().reduced (interiorInset);
    g.setColour (KestovarGUIPalette::panel);
    if (interior.contains (g.getClipBounds()))
    {
        // A repaint inside the interior: the panel's opaque fill alone, as whole pixels. A
        // path reaching past the clip's right edge would cover its last column at 255/256.
        g.fillRect (interior);
    }
    else
    {
        g.fillRoundedRectangle (bounds, panelCornerRadius);
        g.setColour (KestovarGUIPalette::border);
        g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f) },
                                panelCornerRadius, 1.0f);
    }

    const auto l = layout();
    if (l.content.isEmpty())
        return;

    // The captions, the scale and the L and R labels never change: drawn only where this
    // paint's region reaches them, like every other part.
    paintLabels (g, l);

    const auto& reading = shownReading();
    const auto& display = shownDisplay();

    if (g.clipRegionIntersects (pixelsAround (l.valueRow)))
    {
        g.setFont (Theme::numeric (valueSize));
        g.setColour (truePeakWarning() ? KestovarGUIPalette::clipWarning : KestovarGUIPalette::textPrimary);
        g.drawText (truePeakText(), l.valueRow, juce::Justification::centred, false);
    }
    tipZones.add (l.valueRow, truePeakTip);

    if (g.clipRegionIntersects (pixelsAround (l.holdRow)))
    {
        g.setFont (Theme::numeric (smallNumericSize));
        g.setColour (dimColour);
        g.drawText (holdText(), l.holdRow, juce::Justification::centred, false);
    }
    tipZones.add (l.holdRow, holdTip);

    const auto& overBox = l.overBox;
    if (! overBox.isEmpty())
    {
        if (g.clipRegionIntersects (pixelsAround (overBox)))
        {
            if (reading.overLatched)
            {
                g.setColour (KestovarGUIPalette::clipWarning);
                g.fillRoundedRectangle (overBox, overCorner);
                g.setColour (juce::Colours::white);
            }
            else
            {
                g.setColour (KestovarGUIPalette::border);
                g.drawRoundedRectangle (overBox.getX() + 0.5f, overBox.getY() + 0.5f,
                                        juce::jmax (0.0f, overBox.getWidth() - 1.0f), juce::jmax (0.0f, overBox.getHeight() - 1.0f),
                                        overCorner, 1.0f);
                g.setColour (dimColour);
            }
            g.setFont (Theme::label (captionSize));
            g.drawText ("OVER", overBox, juce::Justification::centred, false);
        }
        tipZones.add (overBox, overTip);
    }

    drawLed (g, l.leftBar, display.left, reading.heldL);
    drawLed (g, l.rightBar, display.right, reading.heldR);
    tipZones.add (l.leftBar, barTip);
    tipZones.add (l.rightBar, barTip);
}

// Reduces a bar's levels to the few values that decide its picture, so repaintChanged() can ignore
// level changes too small to move a segment. With 69 segments, −12 dB gives 69 × 0.75 = 51.75, so
// 52 are lit.
MeterColumn::LedShown MeterColumn::ledShown (juce::Rectangle<float> area, float levelDb, float heldDb)
{
    LedShown led;
    led.segments = (int) std::floor (area.getHeight() / segmentPitch);
    if (led.segments <= 0)
        return led;

    auto fractionOf = [] (float db) { return db < scaleFloorDb ? 0.0 : ((double) juce::jmin (db, 0.0f) - scaleFloorDb) / -scaleFloorDb; };
    led.lit = isLevel (levelDb) ? roundHalfAway (led.segments * fractionOf (levelDb)) : 0;

    if (isLevel (heldDb) && heldDb > heldMarkerFloorDb)
    {
        led.heldOver = heldDb > 0.0f;
        // Taking 1 off turns the count into an index and puts the marker on the topmost segment
        // that level would light: 52 becomes index 51. A hold of −48.5 dB rounds to 0 segments and
        // is raised to 1, so the bottom segment still marks it.
        led.heldSegment = juce::jlimit (1, led.segments, roundHalfAway (led.segments * (led.heldOver ? 1.0 : fractionOf (heldDb)))) - 1;
    }
    return led;
}

void MeterColumn::drawLed (juce::Graphics& g, juce::Rectangle<float> area, float levelDb, float heldDb) const
{
    const auto led = ledShown (area, levelDb, heldDb);
    const int segments = led.segments;
    if (segments <= 0)
        return;

    auto segmentArea = [&area] (int i) { return area.withY (area.getBottom() - segmentPitch * (float) (i + 1)).withHeight (segmentHeight); };
    // At least 1, since a bar of a single segment would otherwise divide 0 by 0 in the brightness.
    const double topIndex = juce::jmax (segments - 1, 1);

    // Only the segments the clip reaches: a repaint of a few segments draws those alone.
    const auto clip = g.getClipBounds().toFloat();
    // Indexes grow upward while y grows downward, so the clip's bottom edge gives the lowest
    // index. For a bar ending at 280 and a clip from 250 to 259, floor (21 / 3) − 1 = 6 and ceil
    // (30 / 3) + 1 = 11: segments 6 to 10 are drawn, with a spare one at either end.
    const int lowest = juce::jlimit (0, segments, (int) std::floor ((area.getBottom() - clip.getBottom()) / segmentPitch) - 1);
    const int highest = juce::jlimit (0, segments, (int) std::ceil ((area.getBottom() - clip.getY()) / segmentPitch) + 1);

    for (int i = lowest; i < highest; ++i)
    {
        if (i < led.lit)
        {
            const auto grey = (juce::uint8) (int) (255.0 * (ledBottomBrightness + ledBrightnessRange * i / topIndex));
            g.setColour (juce::Colour (grey, grey, grey));
        }
        else
        {
            g.setColour (unlitSegment);
        }
        g.fillRect (segmentArea (i));
    }

    // This line lies 1 px above the bar, outside its segments, which is why a whole-bar repaint is
    // asked for from 1 px higher.
    g.setColour (zeroLine);
    g.fillRect (area.withY (area.getY() - 1.0f).withHeight (1.0f));

    if (led.heldSegment >= 0)
    {
        g.setColour (led.heldOver ? KestovarGUIPalette::clipWarning : juce::Colours::white);
        g.fillRect (segmentArea (led.heldSegment));
    }
}

// Returns the pixels that differ between two pictures of a bar, or an empty rectangle when they
// match. It is one span from the lowest to the highest changed segment, so unchanged ones between
// them are included.
juce::Rectangle<int> MeterColumn::ledChange (juce::Rectangle<float> area, const LedShown& before, const LedShown& after)
{
    if (before.segments != after.segments)
        return pixelsAround (area.withTop (area.getY() - 1.0f));

    // A segment's colour: the held marker, else lit or unlit.
    auto key = [] (const LedShown& led, int i) { return i == led.heldSegment ? (led.heldOver ? 2 : 3) : (i < led.lit ? 1 : 0); };

    int lowest = after.segments, highest = -1;
    for (int i = 0; i < after.segments; ++i)
        if (key (before, i) != key (after, i))
        {
            lowest = juce::jmin (lowest, i);
            highest = i;
        }
    if (highest < 0)
        return {};

    // Going from 52 lit segments to 49 changes indexes 49 to 51, which gives a strip from 156 down
    // to 147 px above the bar's bottom.
    const float top = area.getBottom() - segmentPitch * (float) (highest + 1);
    const float bottom = area.getBottom() - segmentPitch * (float) lowest;
    return pixelsAround ({ area.getX(), top, area.getWidth(), bottom - top });
}

bool MeterColumn::repaintChanged()
{
    const auto l = layout();
    if (l.content.isEmpty())
        return false;

    const auto& reading = shownReading();
    const auto& display = shownDisplay();
    bool asked = false;

    // The |= does not short-circuit as || would, so each region makes its own comparison even
    // after an earlier one has asked for a repaint.
    asked |= valueRegion.repaintIfChanged (*this, { truePeakText(), truePeakWarning() }, pixelsAround (l.valueRow));
    asked |= holdRegion.repaintIfChanged (*this, holdText(), pixelsAround (l.holdRow));
    if (! l.overBox.isEmpty())
        asked |= overRegion.repaintIfChanged (*this, reading.overLatched, pixelsAround (l.overBox));

    const LedShown leds[] { ledShown (l.leftBar, display.left, reading.heldL), ledShown (l.rightBar, display.right, reading.heldR) };
    const juce::Rectangle<float> bars[] { l.leftBar, l.rightBar };
    for (size_t i = 0; i < 2; ++i)
    {
        auto& last = shownLeds[i];
        const auto changed = last.has_value() ? ledChange (bars[i], *last, leds[i]) : pixelsAround (bars[i].withTop (bars[i].getY() - 1.0f));
        // Replaced only after the comparison, as the next call measures its change from this
        // picture.
        last = leds[i];
        if (! changed.isEmpty())
        {
            repaint (changed);
            asked = true;
        }
    }
    return asked;
}
