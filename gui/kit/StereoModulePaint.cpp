/*
 * Draws the stereo panel: places its parts, turns measured values into texts and colours, paints
 * them and rasterises the density cells into the goniometer image. Geometry, texts and colours
 * come from shared functions that both the painting and the change test use, so what is
 * invalidated matches what is drawn. The change test compares the texts, bar positions, colours
 * and image generation that painting would produce, and asks for a repaint region by region. That
 * generation moves when renderDensityImage() alters a pixel, so a render has to precede the change
 * test for new density to reach the screen. Nothing here samples audio; the values are read from
 * members filled elsewhere.
 */
#include "gui/kit/StereoModule.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>

namespace
{
// Content: the goniometer square at the left, the slider rows below it, the readout column
// beside it.
constexpr double goniometerShare = 0.56;   // of the content width, at most
// Equals sliderHeight plus sliderGap (14 + 4). goniometerBounds() subtracts this sum while
// layoutContent() subtracts the two parts, so all three have to change together or the slider's
// width stops matching the square.
constexpr float sliderRows = 18.0f;        // kept below the square: slider and its gap
constexpr int sliderHeight = 14;
constexpr int sliderGap = 4;
constexpr float squareCorner = 3.0f;
constexpr float squareInset = 3.0f;        // the image and the axes sit this far inside
constexpr float markRowHeight = 10.0f;     // the "M" row at the top of the inner square
constexpr float markFontHeight = 9.0f;
constexpr float columnGap = 14.0f;
// The sum of the column's rows and gaps: 34 + 9 + 7 + 14 + 9 + 7 + 14 + 14 = 108. Changing a row
// height below means changing this too, or the last row is cut short or the column sits off
// centre.
constexpr float columnMaxHeight = 108.0f;

// The readout column's rows, top down.
constexpr float correlationRowHeight = 34.0f;
constexpr float barRowHeight = 9.0f;
constexpr float readoutRowGap = 7.0f;
constexpr float lineRowHeight = 14.0f;
constexpr float balanceTextHeight = 10.5f;
constexpr float widthTextHeight = 10.5f;
constexpr float dcTextHeight = 9.5f;

// Bipolar bar.
constexpr float barTrackHeight = 5.0f;
constexpr float trackCorner = 2.0f;
// The track height less one pixel of outline at the top and one at the bottom: 5 - 2 = 3.
constexpr float fillHeight = 3.0f;
constexpr juce::uint8 fillAlpha = 0xcc;
// With it the tick and marker are 5 + 2 = 7 high, which still fits in the 9 high bar row that is
// repainted.
constexpr float tickOverhang = 1.0f;       // the centre tick and marker reach past the track
constexpr float markerWidth = 2.0f;

// Density image: cells with t at or below this are transparent.
constexpr float invisibleDensity = 0.004f;
// A cell that just passes the threshold starts near this alpha rather than near zero, so the edge
// of the trace is visible; floor and slope add up to full opacity at t = 1.
constexpr float densityAlphaFloor = 0.15f;
constexpr float densityAlphaSlope = 0.85f;

// Thresholds, in single precision as the values are shown.
constexpr float centreBalance = 0.005f;
// As dBFS, 0.01 is -40, 0.001 is -60 and the silent limit 1e-7 is -140.
constexpr float dcAttention = 0.01f;       // the sustained-DC delivery boundaries
constexpr float dcReview = 0.001f;
constexpr float dcSilent = 1.0e-7f;
constexpr float floorDb = -144.0f;

const juce::Colour squareFill { 0xff070707 };
const juce::Colour axisColour { 0xff1e1e1e };
// Its alpha, 0x99 or 60 %, also sets the opacity of the density image, which is drawn while this
// colour is current.
const juce::Colour diagonalColour { 0x991e1e1e };
const juce::Colour markColour { 0xff8a8a86 };
const juce::Colour barTrackFill { 0xff070707 };
const juce::Colour tickColour { 0xff8a8a86 };
const juce::Colour markerColour { 0xfff0b8b8 };
const juce::Colour amber { 0xffe0a83d };
const juce::Colour noValueColour { 0xffa8a8a4 };

const juce::String& dash()
{
    // Built on the first call and then shared, so showing a missing value does not decode the
    // UTF-8 bytes again.
    static const auto text = juce::String::fromUTF8 ("\xe2\x80\x93");
    return text;
}

/** Rounds halves to even, as the percentages do. */
int roundHalfEven (float x) noexcept
{
    // std::nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 12.5 gives 12 and 37.5 gives 38.
    return (int) std::nearbyint (x);
}

// The sign of the offset is dropped, so 0.01 and -0.01 both read "-40.0". The tests for non-finite
// and for tiny values come before the logarithm, which therefore does not see zero or NaN.
juce::String dcSideText (float value)
{
    if (! std::isfinite (value))
        return dash();
    if (std::abs (value) < dcSilent)
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return juce::String (std::max (20.0f * std::log10 (std::abs (value)), floorDb), 1);
}
} // namespace

//==============================================================================
// Value texts and colours.

juce::String StereoModule::correlationText (float value)
{
    return std::isfinite (value) ? juce::String (value, 2) : dash();
}

// The sign picks the side and the magnitude the number: -0.12 gives "L 12%" and 0.125 gives "R
// 12%", as 12.5 rounds to even. Missing values join the centre case, so the text alone does not
// tell them apart; the bar does, by having no fill.
juce::String StereoModule::balanceText (float value)
{
    if (! std::isfinite (value) || std::abs (value) < centreBalance)
        return "CENTER";
    return juce::String (value > 0.0f ? "R " : "L ") + juce::String (roundHalfEven (std::abs (value) * 100.0f)) + "%";
}

// The share is not clamped here: 0.37 gives "37%", and a value above 1 would read above 100%.
juce::String StereoModule::widthText (float value)
{
    return std::isfinite (value) ? juce::String (roundHalfEven (value * 100.0f)) + "%" : dash();
}

juce::String StereoModule::dcText (float left, float right)
{
    return dcSideText (left) + " / " + dcSideText (right) + " dBFS";
}

// Zero counts as positive, so amber starts strictly below it.
juce::Colour StereoModule::correlationColour (float value)
{
    if (! std::isfinite (value))
        return noValueColour;
    return value < 0.0f ? amber : KestovarGUIPalette::textPrimary;
}

// Both limits are inclusive and judge the larger magnitude: offsets of 0.002 and -0.02 give 0.02,
// which reaches dcAttention and takes the warning colour, though the left one alone would be
// amber.
juce::Colour StereoModule::dcColour (float left, float right)
{
    // NaN compares false everywhere below, so an unmeasured offset is grey.
    const float largest = std::max (std::abs (left), std::abs (right));
    if (largest >= dcAttention)
        return KestovarGUIPalette::clipWarning;
    if (largest >= dcReview)
        return amber;
    return noValueColour;
}

// Reads the unsmoothed member, while the text shows the smoothed value. Right after a phase flip
// the readout can thus be amber while its number is still positive.
juce::Colour StereoModule::correlationColour() const { return correlationColour (correlation); }
juce::Colour StereoModule::dcColour() const { return dcColour (dcL, dcR); }

bool StereoModule::fileValuesAreValid() const
{
    // Checked at paint as well as at sampling: a frozen module, or a tick that skipped the
    // modules, must not show one file's values under another session.
    if (! sourceIsFile || sampledSession != processor.currentSession)
        return false;
    // No session counts as analysis id 0 and not ready, the values the sampled members start with,
    // so the comparison below needs no separate null case.
    const auto* session = processor.fileSessionAt (processor.currentSession);
    const auto analysisId = session != nullptr ? session->analysis.publication().analysisId : 0;
    const bool ready = session != nullptr && session->isAnalysed();
    return analysisId == sampledAnalysisId && ready == sampledReady;
}

// ShownValues is an aggregate of six floats filled by position, so swapping two entries in these
// lists still compiles and shows one value under another's caption.
StereoModule::ShownValues StereoModule::shownValues() const
{
    if (! sourceIsFile)
        return { liveCorrelation, worstLiveCorrelation, liveBalance, shownWidth, shownDcL, shownDcR };

    const bool valid = fileValuesAreValid();
    return { valid ? fileCorrelation : noValue, valid ? worstFileCorrelation : noValue, valid ? fileBalance : noValue,
             width, dcL, dcR };
}

juce::String StereoModule::correlationText() const { return correlationText (shownValues().correlation); }
juce::String StereoModule::balanceText() const { return balanceText (shownValues().balance); }
juce::String StereoModule::widthText() const { return widthText (shownValues().width); }

juce::String StereoModule::dcText() const
{
    const auto shown = shownValues();
    return dcText (shown.dcL, shown.dcR);
}

//==============================================================================
// Geometry.

juce::Rectangle<float> StereoModule::goniometerBounds (juce::Rectangle<float> content)
{
    // A content lower than the slider rows leaves 0, not a negative height, and the square then
    // has no side.
    const float above = content.getHeight() - std::min (content.getHeight(), sliderRows);
    // The smaller of the width share and the free height wins. A content of 300 x 120 gives min
    // (168, 102) = 102; one of 150 x 120 gives 84, centred with 9 pixels above and 9 below it.
    const float side = std::min ((float) (goniometerShare * content.getWidth()), above);
    return { content.getX(), content.getY() + (above - side) / 2.0f, side, side };
}

juce::Rectangle<float> StereoModule::readoutColumnBounds (juce::Rectangle<float> content)
{
    const float square = std::min (content.getWidth(), goniometerBounds (content).getWidth());
    const float rest = content.getWidth() - square;
    // The gap shrinks to what is left beside the square, so the column's width ends at zero rather
    // than below. For 300 x 120 the column starts at 102 + 14 = 116 and is 184 wide.
    const float x = content.getX() + square + std::min (rest, columnGap);

    const float above = content.getHeight() - std::min (content.getHeight(), sliderRows);
    juce::Rectangle<float> column { x, content.getY(), content.getRight() - x, above };
    if (above > columnMaxHeight)
        column = column.withSizeKeepingCentre (column.getWidth(), columnMaxHeight);
    return column;
}

void StereoModule::layoutContent (juce::Rectangle<int> content)
{
    // In a content lower than 14 pixels the slider takes the full height and the square's side
    // comes out as 0, which makes the slider zero wide.
    const int height = std::min (sliderHeight, content.getHeight());
    const double square = std::min (goniometerShare * content.getWidth(),
                                    (double) std::max (0, content.getHeight() - height - sliderGap));
    // Component bounds are whole pixels, so the square's side is rounded here; the painted square
    // keeps its fraction and the two may differ by up to half a pixel.
    const int sliderWidth = std::min (content.getWidth(), (int) std::nearbyint (square));
    persistenceSlider.setBounds (content.getX(), content.getBottom() - height, sliderWidth, height);
}

//==============================================================================
// Painting.

StereoModule::Layout StereoModule::layoutOf (juce::Rectangle<float> content)
{
    Layout layout;
    layout.square = goniometerBounds (content);
    // Three pixels come off both sides, so a square of 102 holds an image of 96. Squares under 6
    // pixels give an inner side of 0, which paintGoniometer() and repaintChangedContent() test
    // for.
    const float innerSide = std::max (layout.square.getWidth() - 2.0f * squareInset, 0.0f);
    layout.inner = { layout.square.getX() + squareInset, layout.square.getY() + squareInset, innerSide, innerSide };

    // removeFromTop() hands out no more than is left, so a short column cuts a row and empties
    // those after it. With a height of 60, the balance row gets 10 of its 14 pixels and the
    // balance bar, width and DC rows are empty, which the callers test before drawing.
    auto column = readoutColumnBounds (content);
    layout.correlationRow = column.removeFromTop (correlationRowHeight);
    layout.correlationBar = column.removeFromTop (barRowHeight);
    column.removeFromTop (readoutRowGap);
    layout.balanceRow = column.removeFromTop (lineRowHeight);
    layout.balanceBar = column.removeFromTop (barRowHeight);
    column.removeFromTop (readoutRowGap);
    layout.widthRow = column.removeFromTop (lineRowHeight);
    layout.dcRow = column.removeFromTop (lineRowHeight);
    return layout;
}

// Compares what would be seen, not the raw values: a correlation going from 0.501 to 0.503 keeps
// the text "0.50" and moves just the bar's position, so the text is not repainted. The entries are
// positional and follow the order of Shown.
StereoModule::Shown StereoModule::shown() const
{
    const auto values = shownValues();
    const auto correlationTint = correlationColour();
    return { densityImageGeneration,
             { correlationText (values.correlation), correlationTint.getARGB() },
             { barPositionBits (values.correlation), barPositionBits (values.worstCorrelation), correlationTint.getARGB() },
             balanceText (values.balance),
             barPositionBits (values.balance),
             widthText (values.width),
             { dcText (values.dcL, values.dcR), dcColour().getARGB() } };
}

// Bit patterns are compared because NaN is unequal to itself as a float, so a missing value would
// look changed on every tick. Clamping first makes 1.0 and 1.2 the same position, as they are on
// screen.
std::uint32_t StereoModule::barPositionBits (float value) noexcept
{
    // What a bar draws of a value: its clamped position, or nothing when it is not finite.
    return std::isfinite (value) ? bitsOf (juce::jlimit (0.0f, 1.0f, (value + 1.0f) / 2.0f)) : bitsOf (noValue);
}

void StereoModule::paintGoniometer (juce::Graphics& g, const Layout& layout) const
{
    // The square, its axes and diagonals, then the image over them.
    const auto& square = layout.square;
    const auto& inner = layout.inner;
    const float innerSide = inner.getWidth();

    g.setColour (squareFill);
    g.fillRoundedRectangle (square, squareCorner);
    g.setColour (axisColour);
    // A one pixel stroke is centred on its path, so the path lies half a pixel in and is one pixel
    // shorter to keep the line within the square.
    const float outlineSide = std::max (square.getWidth() - 1.0f, 0.0f);
    g.drawRoundedRectangle ({ square.getX() + 0.5f, square.getY() + 0.5f, outlineSide, outlineSide }, squareCorner, 1.0f);

    g.setColour (axisColour);
    g.drawLine (inner.getCentreX(), inner.getY(), inner.getCentreX(), inner.getBottom(), 1.0f);
    g.drawLine (inner.getX(), inner.getCentreY(), inner.getRight(), inner.getCentreY(), 1.0f);
    // This colour has to stay current until the image below is drawn: JUCE takes an image's
    // opacity from the current colour, so another setColour() in between would change how bright
    // the trace looks.
    g.setColour (diagonalColour);
    g.drawLine (inner.getX(), inner.getY(), inner.getRight(), inner.getBottom(), 1.0f);
    g.drawLine (inner.getRight(), inner.getY(), inner.getX(), inner.getBottom(), 1.0f);

    // The image has always been drawn at the opacity of the diagonals' colour.
    if (innerSide > 0.0f)
        g.drawImageTransformed (densityImage,
                                juce::AffineTransform::scale (innerSide / (float) densityImage.getWidth(),
                                                              innerSide / (float) densityImage.getHeight())
                                    .translated (inner.getX(), inner.getY()));

    // Drawn after the image so that a dense trace does not cover the letter.
    g.setFont (Theme::label (markFontHeight));
    g.setColour (markColour);
    g.drawText ("M", inner.withHeight (std::min (innerSide, markRowHeight)), juce::Justification::centred, false);
}

void StereoModule::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto layout = layoutOf (content);

    // Tip zones are added without a clip test, here and at the end, so a repaint of one small
    // region registers the same zones as a full one.
    tipZones.add (layout.square, goniometerTip);
    if (g.clipRegionIntersects (pixelsAround (layout.square)))
        paintGoniometer (g, layout);

    // Readout column.
    const auto shown = shownValues();
    const auto correlationTint = correlationColour();
    const auto correlationValue = correlationText (shown.correlation);

    // A row the column has no height left for is not drawn: its text would spill onto the
    // row above.
    const auto drawn = [&g] (juce::Rectangle<float> row, juce::Rectangle<int> pixels)
    {
        // The pixels tested are those repaintChangedContent() invalidates, so a repaint asked for
        // by one region can skip the drawing of the others.
        return ! row.isEmpty() && g.clipRegionIntersects (pixels);
    };

    if (drawn (layout.correlationRow, Readout::captionBounds (layout.correlationRow, Readout::Weight::secondary)))
        Readout::drawCaption (g, layout.correlationRow, "CORRELATION", Readout::Weight::secondary);
    // Caption and value share a row but are tested apart, so a changed number need not redraw the
    // caption.
    if (drawn (layout.correlationRow, correlationPixels (layout, correlationValue)))
        Readout::drawValue (g, layout.correlationRow, correlationValue, {}, Readout::Weight::secondary, correlationTint);
    if (drawn (layout.correlationBar, pixelsAround (layout.correlationBar)))
        drawBipolarBar (g, layout.correlationBar, shown.correlation, shown.worstCorrelation, correlationTint);

    if (drawn (layout.balanceRow, pixelsAround (layout.balanceRow)))
        Readout::row (g, layout.balanceRow, "BALANCE", balanceText (shown.balance), KestovarGUIPalette::textPrimary, balanceTextHeight);
    if (drawn (layout.balanceBar, pixelsAround (layout.balanceBar)))
        drawBipolarBar (g, layout.balanceBar, shown.balance, noValue, KestovarGUIPalette::textPrimary);

    if (drawn (layout.widthRow, pixelsAround (layout.widthRow)))
        Readout::row (g, layout.widthRow, "WIDTH", widthText (shown.width), KestovarGUIPalette::textPrimary, widthTextHeight);
    if (drawn (layout.dcRow, pixelsAround (layout.dcRow)))
        Readout::row (g, layout.dcRow, "DC L / R", dcText (shown.dcL, shown.dcR), dcColour(), dcTextHeight);

    if (layout.correlationRow.getWidth() > 0.0f)
    {
        tipZones.add (layout.correlationRow, correlationTip);
        tipZones.add (layout.correlationBar, sourceIsFile ? fileCorrelationBarTip : liveCorrelationBarTip);
        tipZones.add (layout.balanceRow.getUnion (layout.balanceBar), balanceTip);
        tipZones.add (layout.widthRow, widthTip);
        tipZones.add (layout.dcRow, dcTip);
    }
}

// The rectangle depends on the text, so painting and invalidating both have to pass the text being
// shown.
juce::Rectangle<int> StereoModule::correlationPixels (const Layout& layout, const juce::String& text)
{
    return Readout::valueBounds (layout.correlationRow, text, {}, Readout::Weight::secondary);
}

bool StereoModule::repaintChangedContent()
{
    const auto layout = layoutOf (contentArea());
    const auto now = shown();
    bool asked = false;

    // A row with no height is not drawn, so it has nothing to repaint.
    const auto area = [] (juce::Rectangle<float> row, juce::Rectangle<int> pixels)
    {
        return row.isEmpty() ? juce::Rectangle<int>() : pixels;
    };

    // The whole square: a region ending inside it would cut its rounded fill, which a path
    // fill leaves at 255/256 in the clip's last column.
    if (layout.inner.getWidth() > 0.0f)
        asked |= goniometerRegion.repaintIfChanged (*this, now.densityGeneration, pixelsAround (layout.square));
    // The |= evaluates its right side even when an earlier region has already asked. Written with
    // ||, the regions after the first change would not be compared or repainted in this call.
    asked |= correlationRegion.repaintIfChanged (*this, now.correlation,
                                                 area (layout.correlationRow, correlationPixels (layout, now.correlation.text)));
    asked |= correlationBarRegion.repaintIfChanged (*this, now.correlationBar,
                                                    area (layout.correlationBar, pixelsAround (layout.correlationBar)));
    asked |= balanceRegion.repaintIfChanged (*this, now.balance, area (layout.balanceRow, pixelsAround (layout.balanceRow)));
    asked |= balanceBarRegion.repaintIfChanged (*this, now.balanceBarBits, area (layout.balanceBar, pixelsAround (layout.balanceBar)));
    asked |= widthRegion.repaintIfChanged (*this, now.width, area (layout.widthRow, pixelsAround (layout.widthRow)));
    asked |= dcRegion.repaintIfChanged (*this, now.dc, area (layout.dcRow, pixelsAround (layout.dcRow)));
    return asked;
}

void StereoModule::drawBipolarBar (juce::Graphics& g, juce::Rectangle<float> area, float value, float marker,
                                   juce::Colour colour) const
{
    const auto track = area.withSizeKeepingCentre (area.getWidth(), barTrackHeight);
    g.setColour (barTrackFill);
    g.fillRoundedRectangle (track, trackCorner);
    g.setColour (KestovarGUIPalette::border);
    g.drawRoundedRectangle ({ track.getX() + 0.5f, track.getY() + 0.5f, std::max (track.getWidth() - 1.0f, 0.0f), barTrackHeight - 1.0f },
                            trackCorner, 1.0f);

    // Maps -1..1 onto the bar's width. In a bar 100 wide, 0.5 lies at 75 and fills 50 to 75, and
    // -0.5 lies at 25 and fills 25 to 50; values outside the range stop at the ends.
    const auto positionOf = [&] (float v) { return area.getX() + area.getWidth() * juce::jlimit (0.0f, 1.0f, (v + 1.0f) / 2.0f); };
    const float centre = area.getX() + area.getWidth() / 2.0f;

    if (std::isfinite (value))
    {
        const float p = positionOf (value);
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillRect (juce::Rectangle<float> { std::min (p, centre), track.getY() + 1.0f, std::abs (p - centre), fillHeight });
    }

    const float tickHeight = barTrackHeight + 2.0f * tickOverhang;
    g.setColour (tickColour);
    g.fillRect (juce::Rectangle<float> { centre - 0.5f, track.getY() - tickOverhang, 1.0f, tickHeight });

    // Drawn last so that it stays visible over the fill and the centre tick.
    if (std::isfinite (marker))
    {
        g.setColour (markerColour);
        g.fillRect (juce::Rectangle<float> { positionOf (marker) - 1.0f, track.getY() - tickOverhang, markerWidth, tickHeight });
    }
}

//==============================================================================
void StereoModule::renderDensityImage()
{
    const auto index = (size_t) shownDensity();
    const auto& cells = density[index];

    // The same cells under a peak that has come down to their highest give the same pixels.
    if (! densityChangedSinceRender[index] && renderedDensity == (int) index && densityPeak[index] == renderedHighest)
        return;

    // The peak falls by 8 % per render, not per unit of time, until the highest cell stops it. If
    // the cells drop from 10 to a steady 5, it goes 9.2, 8.46 and so on, and the ninth render sets
    // it to exactly 5. That exact assignment is what lets the early return above compare floats
    // with ==.
    const float highest = *std::max_element (cells.begin(), cells.end());
    densityPeak[index] = std::max (densityPeak[index] * densityPeakDecay, highest);
    densityChangedSinceRender[index] = false;
    // Remembered because an unchanged density still has to be rendered when the image holds the
    // other source's; the other density's changed flag is left as it is for the same switch.
    renderedDensity = (int) index;
    renderedHighest = highest;
    // The floor of 1 avoids dividing by zero for an empty density and keeps a weak one faint: a
    // peak of 0.25 is not stretched to full brightness but gives t = 0.5.
    const float scale = 1.0f / std::max (densityPeak[index], 1.0f);

    // Written straight into the pixels, not premultiplied: a faint cell keeps its full colour
    // and the drawing adds it brightly over the dark square.
    const juce::Image::BitmapData pixels (densityImage, juce::Image::BitmapData::readWrite);
    const auto white = juce::Colours::white;
    bool changed = false;
    for (int row = 0; row < densitySide; ++row)
    {
        // The cast relies on four bytes per pixel and the loops on an image of at least
        // densitySide in both directions. The pointer is fetched per row, as rows need not be
        // adjacent in memory.
        auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (row));
        for (int column = 0; column < densitySide; ++column)
        {
            std::uint32_t pixel = 0;
            // The square root lifts faint cells. One at 1 % of a peak above 1 gets t = 0.1, hence
            // an alpha of 0.235 or 60 of 255, while t * t below brings back the 1 % as the share
            // of white.
            const float t = std::min (1.0f, std::sqrt (cells[(size_t) (row * densitySide + column)] * scale));
            if (t > invisibleDensity)
            {
                const auto colour = KestovarGUIPalette::accent.interpolatedWith (white, t * t);
                const float a = juce::jlimit (0.0f, 1.0f, densityAlphaSlope * t + densityAlphaFloor);
                const auto alpha = a >= 1.0f ? 0xffu : (std::uint32_t) std::lround (a * 255.0f);
                pixel = (alpha << 24) | (colour.getARGB() & 0x00ffffffu);
            }
            // The old pixel has to be read before it is overwritten, which is why the bitmap is
            // opened for reading as well as writing.
            changed = changed || line[column] != pixel;
            line[column] = pixel;
        }
    }

    // A density that has settled renders the same pixels again: nothing to repaint.
    if (changed)
        ++densityImageGeneration;
}
