/*
 * Paints the spectral view: either a card for a file that has no spectrum yet, or a stack of
 * frame, spectrogram, frequency grid, level scale, one foreground display and small badges, each
 * laid over the one before. paint() works out the plot rectangle and hands it down, so the layers
 * share one geometry. The spectrogram's rows come from a ring image through a layout computed at
 * each paint; on an unscaled context they pass through two kept images that are rendered again
 * when their key changes. drawSpectrogram() also leaves the history badge's text and place in
 * members, which paint() uses once the foreground is down.
 */
#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include "gui/views/ViewText.h"

#include "gui/kit/ColorModeGradient.h"
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "gui/views/ThirdOctaveDisplay.h"
#include "gui/views/ViewFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Layout: a 1 px frame round the content, frequency labels in a strip under the plot.
    constexpr float frameInset = 1.0f;
    constexpr float frequencyLabelStrip = 12.0f;
    constexpr float cornerRadius = 6.0f;

    // Colours of the view's own shades (none is a palette colour).
    const juce::Colour secondaryText { 0xff8a8a86 };
    const juce::Colour badgeText { 0xffa8a8a4 };
    const juce::Colour timeBadgeBacking { 0xb80a0a0a };
    const juce::Colour guideLine { 0x4c1e1e1e };
    const juce::Colour historyBadgeBacking { 0xd1101010 };
    const juce::Colour barsVeil { 0x6b0a0a0a };
    const juce::Colour ruleOverSpectrogram { 0x38ffffff };
    const juce::Colour ruleAlone { 0x8c1e1e1e };
    const juce::Colour scaleLabelBacking { 0x9e0a0a0a };
    const juce::Colour channelBadgeBacking { 0xc70a0a0a };
    const juce::Colour holdMark { 0xe6ffe0ff };
    constexpr juce::uint8 rainbowHoldAlpha = 0xe6;
    const juce::Colour offlineFill { 0x29e0a83d };
    const juce::Colour offlineInk { 0xffe0a83d };

    // FILE card: a text block at most 420 wide, 18 in from the view's edges.
    constexpr float cardMargin = 18.0f;
    constexpr float cardMaxWidth = 420.0f;
    constexpr float cardHeadingHeight = 14.0f;
    constexpr float cardBodyHeight = 26.0f;
    constexpr float cardBlockHeight = cardHeadingHeight + cardBodyHeight;

    // Spectrogram: the ring holds this many rows, a refresh colours at most 1534 of them,
    // so the history drawn never exceeds 1534 rows.
    constexpr int ringRows = SpectralView::spectrogramImageHeight;
    constexpr int drawableRows = HighResSpectrum::maxRowsPerRefresh;
    // Lower bound for a row's duration, so that spectrogramLayout() can divide by it even when the
    // hop or the file's row time is zero. At this bound a 60 s span is 600,000 rows, which still
    // fits an int.
    constexpr double shortestRowSeconds = 0.0001;
    // Time badges: 34 × 11 against the plot's right edge, 3 px in.
    constexpr float timeBadgeWidth = 34.0f;
    constexpr float timeBadgeHeight = 11.0f;
    constexpr float timeBadgeRightInset = 37.0f;
    constexpr float timeBadgeCorner = 2.0f;
    constexpr float nowBadgeTop = 17.0f;
    // The badge is 11 high, so starting 13 above the edge of the filled part leaves 2 px between
    // them.
    constexpr float ageBadgeAboveFill = 13.0f;
    // Below this much unfilled height there is no room for guides or the history badge.
    constexpr float minimumUnfilledHeight = 24.0f;
    constexpr float historyBadgeMaxHeight = 34.0f;
    constexpr float historyBadgeHeight = 16.0f;
    constexpr float historyBadgePadding = 18.0f;
    constexpr float historyBadgeCorner = 3.0f;

    // Level scale.
    constexpr float wideRangeDb = 80.0f;
    constexpr float wideStepDb = 24.0f;
    constexpr float narrowStepDb = 12.0f;
    constexpr float scaleLabelWidth = 24.0f;
    constexpr float scaleLabelHeight = 9.0f;
    constexpr float scaleBackingWidth = 26.0f;
    constexpr float scaleBackingCorner = 2.0f;

    // BARS: −72..0 dB, the warm end from −10 dB; bars take 85 % of their slot.
    constexpr float barsBottomDb = SpectralView::emptyBarDb;
    constexpr float barsTopDb = 0.0f;
    constexpr float lineTopDb = 6.0f;
    constexpr float barsRangeDb = barsTopDb - barsBottomDb;
    // Where −10 dB lies as a share of the bars' range: (−10 + 72) / 72, about 0.86 of the way up.
    // It has to change together with the range above.
    constexpr float kestovarMarker = 62.0f / 72.0f;
    constexpr float barWidthShare = 0.85f;
    constexpr float holdMarkHeight = 2.0f;
    constexpr float dualRowGap = 6.0f;
    constexpr float dividerAboveRow = 3.0f;
    constexpr float channelBadgeInset = 3.0f;
    constexpr float channelBadgeWidth = 18.0f;
    constexpr float channelBadgeHeight = 13.0f;

    // Readout line and offline badge at the top right and top left of the content.
    constexpr float topTextX = 9.0f;
    constexpr float topTextY = 6.0f;
    constexpr float offlineBadgeHeight = 13.0f;
    constexpr float offlineBadgePadding = 16.0f;
    constexpr float offlineBadgeCorner = 3.0f;

    // Fonts.
    constexpr float cardHeadingFont = 9.5f;
    constexpr float cardBodyFont = 10.0f;
    constexpr float emptyStateFont = 9.0f;
    constexpr float badgeFont = 8.5f;
    constexpr float historyBadgeFont = 9.5f;
    constexpr float channelBadgeFont = 9.5f;
    constexpr float readoutFont = 9.0f;
    constexpr float offlineFont = 8.5f;

    /** The two BARS rows of the DUAL layout in `plot`: Left, then Right. */
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> dualRows (juce::Rectangle<float> plot)
    {
        // Splits the height left after the gap into halves: a plot 206 high gives two rows of 100
        // with 6 between them. The second row takes whatever remains, so the two rows and the gap
        // add up to the plot's height. Both the scales and the bars get their rows from here and
        // therefore line up.
        const float rowHeight = std::min (plot.getHeight(), (plot.getHeight() - dualRowGap) * 0.5f);
        const float gap = std::min (plot.getHeight() - rowHeight, dualRowGap);
        return { { plot.getX(), plot.getY(), plot.getWidth(), rowHeight },
                 { plot.getX(), plot.getY() + rowHeight + gap, plot.getWidth(), plot.getHeight() - rowHeight - gap } };
    }
}

//==============================================================================
void SpectralView::paint (juce::Graphics& g)
{
    // Only a LINE curve drawn below can still be moving.
    lineSettled = true;

    // A file's spectrum is measured at the cursor only: until the first answer arrives the
    // card explains why there is nothing to draw.
    if (showingFile && lineBins <= 0 && ! showThirdOctave)
    {
        // Returning here skips the update of plotArea, which keeps the rectangle of the last full
        // paint.
        drawFileCard (g);
        return;
    }

    // drawSpectrogram() sets this text only while the history is still short of the plot's bottom.
    // Without the reset, a badge from an earlier paint would go on being drawn once the plot is
    // full.
    historyBadgeText.clear();

    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> content { frameInset, frameInset, std::max (w - 2 * frameInset, 0.0f),
                                           std::max (h - 2 * frameInset, 0.0f) };
    // The plot is the content less the label strip: in a view 400 high the content runs from 1 to
    // 399 and the plot from 1 to 387. The clamps keep very small views from giving negative sizes.
    const juce::Rectangle<float> plot { frameInset, frameInset, content.getWidth(),
                                        std::max (h - 2 * frameInset - frequencyLabelStrip, 0.0f) };
    plotArea = plot;

    {
        // Where drawSpectrogram() copies the history's opaque interior, the frame's fill
        // would only be covered.
        juce::Graphics::ScopedSaveState aroundFrame (g);
        // The condition must match the one under which drawSpectrogram() draws its kept images.
        // With no rows yet it writes just a text, and in a scaled context it blends rows over the
        // fill, so in both cases the frame has to paint the whole plot. The saved state puts the
        // full clip back before the next layer.
        if (spectrogramShown && rowsRendered > 0 && keptLayerDraws (g, plot))
            g.excludeClipRegion (keptLayerInterior (plot));
        ViewFrame::paint (g, getWidth(), getHeight(), ViewFrame::plotFill);
    }

    if (spectrogramShown)
        drawSpectrogram (g, plot);

    // Drawn after the spectrogram, which would otherwise cover the grid, and given the content
    // rather than the plot so that the label strip is included.
    Axis::drawFrequencyGrid (g, content, showThirdOctave);

    if (dualBarsShown())
    {
        // drawBarsForeground() splits the plot with the same function, so each scale belongs to
        // exactly the row of bars drawn over it.
        const auto [left, right] = dualRows (plot);
        drawLevelScale (g, left);
        drawLevelScale (g, right);
    }
    else if (showLine || showBars || showThirdOctave)
    {
        drawLevelScale (g, plot);
    }

    // One foreground at most is drawn; if several flags were set, the line would win over the bars
    // and the bars over the third-octave display.
    if (showLine)
        drawLineForeground (g, plot);
    else if (showBars)
        drawBarsForeground (g, plot);
    else if (showThirdOctave)
        drawThirdOctave (g, plot);

    // Held back until now because the foreground, with the veil that the bars lay over the whole
    // plot, would cover it.
    if (historyBadgeText.isNotEmpty())
        drawHistoryBadge (g);

    if (processor.auditionPath.bandSolo.load())
        drawBandOverlay (g, plot);

    drawReadoutLine (g, content);

    // The flag decides nothing but whether the badge appears, and no other data is read on the
    // strength of it, so relaxed ordering is enough.
    if (processor.liveAnalyzer.offlineRender.load (std::memory_order_relaxed))
        drawOfflineBadge (g);

    if (hoverInPlot)
        drawPointerReadout (g, plot);
}

//==============================================================================
void SpectralView::drawFileCard (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (KestovarGUIPalette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);
    g.setColour (KestovarGUIPalette::border);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerRadius, 1.0f);

    // The block is as wide as the margins allow, up to its maximum, and is centred in what the
    // margins leave. A view 500 wide leaves 464, so the card is 420 wide and starts at 18 + 44 / 2
    // = 40; at 300 wide it fills the 264 available and starts at 18.
    const float cardWidth = std::min (w - 2 * cardMargin, cardMaxWidth);
    const float x = cardMargin + (std::max (w - 2 * cardMargin, 0.0f) - cardWidth) / 2.0f;
    const float y = cardMargin + (std::max (h - 2 * cardMargin, 0.0f) - cardBlockHeight) / 2.0f;

    g.setColour (KestovarGUIPalette::brandPink);
    g.setFont (Theme::label (cardHeadingFont));
    g.drawText ("FILE", juce::Rectangle<float> (x, y, cardWidth, cardHeadingHeight), juce::Justification::centred, true);

    g.setColour (secondaryText);
    g.setFont (Fonts::get().regular (cardBodyFont));
    g.drawText ("The spectrum follows the signal at a moment, so it has no whole-file form yet.",
                juce::Rectangle<float> (x, y + cardHeadingHeight, cardWidth, cardBodyHeight),
                juce::Justification::centredTop, true);
}

//==============================================================================
juce::String SpectralView::emptyStateText() const
{
    const int input = processor.liveInputState.load();
    // The live input counts as usable while it is off or waiting for a choice, and only if a
    // handler to enable it has been installed. The wording of the text follows from this and from
    // whether the processor runs standalone.
    const bool canUseLiveInput = (input == QuillfenAudioProcessor::off || input == QuillfenAudioProcessor::chooseInput)
                                 && processor.setLiveInputEnabled != nullptr;
    return Theme::emptySourceText (canUseLiveInput, processor.isStandalone());
}

SpectralView::SpectrogramLayout SpectralView::spectrogramLayout (juce::Rectangle<float> plot) const
{
    SpectrogramLayout l;
    // A file's rows follow its own hop and rate; live rows the live spectrum's.
    const auto& live = processor.liveSpectrum;
    // Seconds between two rows. The rate is held at 1 or more so that a rate not yet known cannot
    // cause a division by zero.
    const double period = showingFile ? fileRowSeconds : live.hopSize / std::max (live.analysisRate, 1.0);
    l.rowSeconds = std::max (period, shortestRowSeconds);

    const int segment = spanBar.selectedIndex;
    // Segments 0, 1 and 2 stand for 15, 30 and 60 seconds; an index outside them falls back to 30.
    l.spanSeconds = segment == 0 ? 15 : segment == 2 ? 60 : 30;
    // With a hop of 1024 at 48 kHz a row lasts about 21.3 ms, so 30 s take 1406 rows, and a plot
    // 281.2 high gives each row 0.2 px. The minimum of one row keeps the division below valid.
    l.rowsInSpan = (int) std::max (1.0, std::round (l.spanSeconds / l.rowSeconds));
    l.rowHeight = plot.getHeight() / (float) l.rowsInSpan;

    const auto rendered = std::max<std::int64_t> (rowsRendered, 0);
    // The smallest of three limits: what has been rendered, what a refresh can colour and what the
    // span holds. A span with more rows than a refresh can colour therefore stays partly unfilled,
    // however long the history runs.
    l.visible = (int) std::min<std::int64_t> ({ rendered, drawableRows, l.rowsInSpan });
    // Ring row of the oldest visible row, with `first` counting the rows from there to the ring's
    // end and the rest continuing at row 0. In a ring of 10 with 12 rows rendered and 6 visible,
    // start is 6 and first is 4, so ring rows 6 to 9 are followed by 0 and 1.
    l.start = (int) ((rendered - l.visible) % ringRows);
    l.first = std::min (ringRows - l.start, l.visible);
    l.filledHeight = (float) l.visible * l.rowHeight;
    // The default rounding mode takes halves to even.
    l.ageSeconds = (int) std::nearbyint (l.spanSeconds * l.filledHeight / std::max (plot.getHeight(), 1.0f));
    return l;
}

void SpectralView::drawSpectrogramRows (juce::Graphics& g, juce::Rectangle<float> plot, const SpectrogramLayout& l) const
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    const float xScale = plot.getWidth() / (float) spectrogramImageWidth;

    // Image rows [row, row + count) into a band `top` down the plot, the last row at the top.
    const auto drawChunk = [&] (int row, int count, float top)
    {
        if (count <= 0)
            return;
        // The negative vertical scale turns the chunk over, since the ring stores older rows first
        // while the plot has the newest at the top. Mirroring moves the chunk above the origin, so
        // it is shifted down by its full height as well as by `top`.
        const float height = (float) count * l.rowHeight;
        const auto rows = spectrogramImage.getClippedImage ({ 0, row, spectrogramImageWidth, count });
        g.drawImageTransformed (rows, juce::AffineTransform::scale (xScale, -height / (float) count)
                                          .translated (plot.getX(), top + height));
    };

    // Once the ring has wrapped, its first rows hold the newest history.
    drawChunk (0, l.visible - l.first, plot.getY());
    // The older part starts exactly where the newer one ends. Without a wrap the newer chunk has
    // no rows and this one starts at the plot's top.
    drawChunk (l.start, l.first, plot.getY() + (float) (l.visible - l.first) * l.rowHeight);
}

void SpectralView::renderSpectrogramLayer (const SpectrogramLayout& l)
{
    // Scales the visible history into the two kept images, output row by output row: two ring rows
    // are blended, then two columns of the result, with weights out of 256. Pixels inside the
    // interior are then blended over the plain fill and stored opaque, while the others stay
    // premultiplied in the layer. The ring image must have four bytes per pixel, as its rows are
    // read as plain bytes.
    const int width = spectrogramLayer.getWidth(), height = spectrogramLayer.getHeight();
    constexpr int channels = 4;
    constexpr int lastColumn = spectrogramImageWidth - 1;

    // The column tables depend on the layer's width alone, so they survive new rows, new spans and
    // changes of height.
    if ((int) layerColumnFirst.size() != width)
    {
        layerColumnFirst.resize ((size_t) width);
        layerColumnWeight.resize ((size_t) width);
        for (int x = 0; x < width; ++x)
        {
            // Pixel centres are mapped to pixel centres, hence the two halves. With a layer half
            // as wide as the ring image, x = 0 gives 0.5 × 2 − 0.5 = 0.5, an even mix of columns 0
            // and 1. The clamp repeats the edge columns where the layer is wider than the image.
            const float u = juce::jlimit (0.0f, (float) lastColumn,
                                          ((float) x + 0.5f) * (float) spectrogramImageWidth / (float) width - 0.5f);
            // Stops one short of the last column because the blend also reads the column after
            // this one. At the far right the last column is reached by a weight of the full 256
            // instead.
            const int first = std::min ((int) u, lastColumn - 1);
            layerColumnFirst[(size_t) x] = first;
            layerColumnWeight[(size_t) x] = (std::uint16_t) juce::roundToInt ((u - (float) first) * 256.0f);
        }

        layerColumnWeightLanes.resize ((size_t) width);
        for (int x = 0; x < width; ++x)
        {
            const auto w = layerColumnWeight[(size_t) x];
            auto& lanes = layerColumnWeightLanes[(size_t) x].lanes;
            // Four lanes for the left pixel's channels and four for the right pixel's, in the
            // order in which two neighbouring pixels lie in the blended row. The two weights add
            // up to 256, so a flat colour passes through unchanged.
            std::fill (lanes, lanes + 4, (std::uint16_t) (256 - w));
            std::fill (lanes + 4, lanes + 8, w);
        }
    }
    // One row of the ring's width, four channels a pixel, holding values still multiplied by 256.
    // The largest, 255 × 256 = 65280, just fits sixteen bits.
    layerRowScratch.resize ((size_t) spectrogramImageWidth * channels);

    const juce::Image::BitmapData source (spectrogramImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData layer (spectrogramLayer, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData interior (spectrogramInterior, juce::Image::BitmapData::writeOnly);
    const auto inside = spectrogramInteriorArea;
    // Index of the newest row since rendering began. The rows asked for are fewer than have been
    // rendered, so the subtraction in ringRowOf() stays at zero or above and the remainder is a
    // valid ring row.
    const auto newest = std::max<std::int64_t> (rowsRendered, 1) - 1;
    // Rows counted from the newest (0) down the plot, in the ring.
    const auto ringRowOf = [&] (int fromNewest) { return (int) ((newest - fromNewest) % ringRows); };

    // The plain fill beneath the interior, per pixel channel, and the framework's blend of a
    // premultiplied pixel over it, so that the interior holds the very pixels a blend of the
    // layer would leave there.
    const juce::PixelARGB fill = ViewFrame::plotFill.getPixelARGB();
    const std::uint32_t fillChannel[] = { fill.getBlue(), fill.getGreen(), fill.getRed() };
    constexpr int colourIndex[] = { juce::PixelARGB::indexB, juce::PixelARGB::indexG, juce::PixelARGB::indexR };
    constexpr int interiorIndex[] = { juce::PixelRGB::indexB, juce::PixelRGB::indexG, juce::PixelRGB::indexR };

    layerRowPixels.resize ((size_t) width * channels);
    const int* firstColumn = layerColumnFirst.data();
    const std::uint16_t* columnWeight = layerColumnWeight.data();
    const std::uint16_t* blended = layerRowScratch.data();

    // The alpha table of the blend over the fill: what the fill keeps beneath each alpha.
    std::array<std::array<std::uint8_t, 256>, 3> beneath {};
    // Saves a multiplication per channel in the scalar blend. Alpha 0 keeps the whole fill, alpha
    // 255 keeps none of it, and a fill channel of 16 under alpha 128 keeps 16 × 128 >> 8 = 8.
    for (int c = 0; c < 3; ++c)
        for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
            beneath[(size_t) c][alpha] = (std::uint8_t) ((fillChannel[c] * (256u - alpha)) >> 8);

    for (int y = 0; y < height; ++y)
    {
        const bool interiorRow = y >= inside.getY() && y < inside.getBottom();
        auto* line = layer.getLinePointer (y);
        // An interior row is made whole first, then split between the two images.
        auto* out = interiorRow ? layerRowPixels.data() : line;

        // How much of this output row the history covers, which softens its lower edge. With 100.4
        // px filled, row 99 counts fully, row 100 gets 0.4 and row 101 none.
        const float coverage = juce::jlimit (0.0f, 1.0f, l.filledHeight - (float) y);
        if (coverage <= 0.0f || l.visible <= 0)
        {
            // The row has to be cleared explicitly, because the images are reused and may hold
            // history from an earlier layout. In the interior, the blend further down turns these
            // transparent pixels into plain fill.
            std::fill (out, out + (size_t) width * channels, (juce::uint8) 0);
        }
        else
        {
            // Position in rows from the newest, again from centre to centre. At 4 px a row, y = 4
            // gives 1.125 − 0.5 = 0.625, a mix of rows 0 and 1 with fraction 160. At 0.2 px a row,
            // y = 0 gives 2.0, so row 2 is taken alone: this is a two-row blend, not an average
            // over all rows in the pixel.
            const float v = juce::jlimit (0.0f, (float) (l.visible - 1), ((float) y + 0.5f) / l.rowHeight - 0.5f);
            const int upper = (int) v;
            const int lower = std::min (upper + 1, l.visible - 1);
            const auto fraction = (std::uint32_t) juce::roundToInt ((v - (float) upper) * 256.0f);
            const auto* a = source.getLinePointer (ringRowOf (upper));
            const auto* b = source.getLinePointer (ringRowOf (lower));
            // Both factors add up to 256, so the sum stays within 65280 and needs no clamping.
            for (size_t c = 0; c < layerRowScratch.size(); ++c)
                layerRowScratch[c] = (std::uint16_t) (a[c] * (256u - fraction) + b[c] * fraction);

            // Per channel: the two columns blended, (0..65280 × 256) >> 8, then scaled by the
            // coverage, (· × scale) >> 16. At full coverage (scale 256) the two shifts are one.
            const auto scale = (std::uint32_t) juce::roundToInt (coverage * 256.0f);
            // Full coverage is split off because it applies to almost every row of a filled plot
            // and can do with a single shift.
            if (scale == 256u)
            {
               #if defined (__SSE2__)
                // Both columns' four channels at once: 16-bit halves of the 32-bit products.
                const auto* keepAndWeight = reinterpret_cast<const __m128i*> (layerColumnWeightLanes.data());
                for (int x = 0; x < width; ++x)
                {
                    // Reads two whole neighbouring pixels, eight values. This stays inside the row
                    // because the first column is at most the last but one.
                    const auto columns = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (blended + (size_t) firstColumn[x] * channels));
                    // An aligned load that steps sixteen bytes per column, so each element of the
                    // lane table must be exactly that size and start on a sixteen-byte boundary.
                    const auto weights = _mm_load_si128 (keepAndWeight + x);
                    const auto low = _mm_mullo_epi16 (columns, weights);
                    const auto high = _mm_mulhi_epu16 (columns, weights);
                    // Interleaving the low and high halves rebuilds the 32-bit products, the left
                    // pixel's four from the lower lanes and the right pixel's four from the upper
                    // ones. Their sum is at most 65280 × 256, far below the signed limit, so the
                    // shift leaves 0 to 255 and the packing below loses nothing.
                    const auto sum = _mm_add_epi32 (_mm_unpacklo_epi16 (low, high), _mm_unpackhi_epi16 (low, high));
                    const auto words = _mm_packs_epi32 (_mm_srli_epi32 (sum, 16), _mm_setzero_si128());
                    const auto pixel = _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
                    std::memcpy (out + (size_t) x * channels, &pixel, sizeof (pixel));
                }
               #else
                for (int x = 0; x < width; ++x)
                {
                    const auto* left = blended + (size_t) firstColumn[x] * channels;
                    const std::uint32_t w = columnWeight[x], keep = 256u - w;
                    auto* pixel = out + (size_t) x * channels;
                    // The scalar form has to give the same bytes as the vector one: weighted sum
                    // first, then a single shift by 16 that removes both weights of 256.
                    pixel[0] = (juce::uint8) ((left[0] * keep + left[4] * w) >> 16);
                    pixel[1] = (juce::uint8) ((left[1] * keep + left[5] * w) >> 16);
                    pixel[2] = (juce::uint8) ((left[2] * keep + left[6] * w) >> 16);
                    pixel[3] = (juce::uint8) ((left[3] * keep + left[7] * w) >> 16);
                }
               #endif
            }
            else
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto* left = blended + (size_t) firstColumn[x] * channels;
                    const std::uint32_t w = columnWeight[x], keep = 256u - w;
                    auto* pixel = out + (size_t) x * channels;
                    // The first shift makes room for the extra factor, as the sum already takes up
                    // 24 bits. Alpha is scaled along with the colours, which keeps the pixel
                    // correctly premultiplied.
                    for (int c = 0; c < channels; ++c)
                        pixel[c] = (juce::uint8) ((((left[c] * keep + left[c + channels] * w) >> 8) * scale) >> 16);
                }
            }
        }

        if (! interiorRow)
            continue;

        // The layer receives just the two ends of an interior row. Its middle is left unwritten,
        // which is harmless only because drawSpectrogram() excludes the interior from the clip
        // before drawing the layer.
        std::copy (out, out + (size_t) inside.getX() * channels, line);
        std::copy (out + (size_t) inside.getRight() * channels, out + (size_t) width * channels,
                   line + (size_t) inside.getRight() * channels);

        auto* opaque = interior.getLinePointer (y - inside.getY());
        const auto* pixel = out + (size_t) inside.getX() * channels;
        int x = inside.getX();
       #if defined (__SSE2__)
        // The lane positions below are fixed: blue, green and red in bytes 0 to 2, which puts
        // alpha in byte 3. With another byte order the scalar loop does the whole row.
        if constexpr (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                      && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2)
        {
            // Four pixels at a time: each channel plus the fill's share beneath its alpha,
            // saturated at 255, then the four alphas squeezed out of the sixteen bytes.
            const auto zero = _mm_setzero_si128();
            const auto full = _mm_set1_epi16 (256);
            // The alpha lanes get a fill of zero, so alpha passes through the addition unchanged
            // until it is dropped.
            const auto fillLanes = _mm_setr_epi16 ((short) fillChannel[0], (short) fillChannel[1], (short) fillChannel[2], 0,
                                                   (short) fillChannel[0], (short) fillChannel[1], (short) fillChannel[2], 0);
            const auto lowThree = _mm_set1_epi64x (0x0000000000ffffffLL);
            const auto nextThree = _mm_set1_epi64x (0x0000ffffff000000LL);
            const auto overFill = [&] (__m128i twoPixels)
            {
                // Copies each pixel's alpha into all four of its lanes, so that every channel can
                // be weighted by 256 − alpha at once, with the same rounding down as the table.
                const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (twoPixels, 0xff), 0xff);
                const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (fillLanes, _mm_sub_epi16 (full, alphas)), 8);
                return _mm_adds_epu16 (twoPixels, kept);
            };
            for (; x + 4 <= inside.getRight(); x += 4, pixel += 4 * channels, opaque += 4 * interior.pixelStride)
            {
                const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixel));
                const auto bytes = _mm_packus_epi16 (overFill (_mm_unpacklo_epi8 (four, zero)),
                                                     overFill (_mm_unpackhi_epi8 (four, zero)));
                // In each eight-byte half, the first pixel's colours stay in bytes 0 to 2 and the
                // second pixel's move down one byte into 3 to 5, over the first alpha.
                const auto pairs = _mm_or_si128 (_mm_and_si128 (bytes, lowThree),
                                                 _mm_and_si128 (_mm_srli_epi64 (bytes, 8), nextThree));
                // Joins the two groups of six bytes into twelve without a gap, so the step of four
                // pixel strides suits an interior of three bytes per pixel.
                const auto packed = _mm_or_si128 (_mm_move_epi64 (pairs), _mm_slli_si128 (_mm_srli_si128 (pairs, 8), 6));
                // Eight bytes and then four are written rather than a full sixteen, which would
                // run past the last pixel of the row.
                _mm_storel_epi64 (reinterpret_cast<__m128i*> (opaque), packed);
                const auto last = _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
                std::memcpy (opaque + 8, &last, sizeof (last));
            }
        }
       #endif
        // Finishes the zero to three pixels left after the groups of four, or the whole row where
        // the vector loop is not used.
        for (; x < inside.getRight(); ++x, pixel += channels, opaque += interior.pixelStride)
        {
            const auto alpha = pixel[juce::PixelARGB::indexA];
            for (int c = 0; c < 3; ++c)
                opaque[interiorIndex[c]] = (juce::uint8) std::min (255, pixel[colourIndex[c]] + beneath[(size_t) c][alpha]);
        }
    }
}

bool SpectralView::drawsWholeUnscaledPixels (const juce::Graphics& g, juce::Rectangle<float> plot)
{
    const bool wholePixels = plot.getX() == std::floor (plot.getX()) && plot.getY() == std::floor (plot.getY());
    // The kept images are copied pixel for pixel, which is exact only when one unit is one
    // physical pixel and the plot starts on a whole one.
    return wholePixels && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
}

bool SpectralView::keptLayerDraws (const juce::Graphics& g, juce::Rectangle<float> plot)
{
    // Also asks for at least one pixel each way, as the kept images are created at the plot's
    // size. paint() and drawSpectrogram() both go by this answer, and they have to agree on it.
    return drawsWholeUnscaledPixels (g, plot) && plot.getWidth() >= 1.0f && plot.getHeight() >= 1.0f;
}

juce::Rectangle<int> SpectralView::keptLayerInterior (juce::Rectangle<float> plot) const
{
    const juce::Rectangle<int> layer { (int) plot.getX(), (int) plot.getY(), (int) plot.getWidth(), (int) plot.getHeight() };
    // Limited to the area where the frame leaves nothing but its fill, since
    // renderSpectrogramLayer() blends the interior over that single colour. The result is in view
    // coordinates.
    return ViewFrame::fillOnlyArea (getWidth(), getHeight()).getIntersection (layer);
}

void SpectralView::drawSpectrogram (juce::Graphics& g, juce::Rectangle<float> plot)
{
    if (rowsRendered <= 0)
    {
        g.setColour (secondaryText);
        g.setFont (Theme::label (emptyStateFont));
        g.drawText (emptyStateText(), plot, juce::Justification::centred, true);
        return;
    }

    const auto l = spectrogramLayout (plot);

    // The scaled history is kept in an image of the plot's size and drawn 1:1; it changes
    // only with new rows, a new layout or size. Scaled contexts draw the ring directly.
    // The framework's general transformed drawing costs about 9 ms for a full plot at the
    // editor's default size; the plain two-tap scaling below about a fifth of that.
    if (! drawsWholeUnscaledPixels (g, plot))
    {
        drawSpectrogramRows (g, plot, l);
    }
    else if (keptLayerDraws (g, plot))
    {
        // Holds what the rendered pixels depend on: the size, the revision of the ring's contents
        // and the layout's row numbers. Anything new that affects the rendering must be added
        // here, or an outdated image will be drawn. The plot's position is left out because the
        // images are relative to it.
        const SpectrogramLayerKey key { (int) plot.getWidth(), (int) plot.getHeight(), spectrogramRevision,
                                        l.rowsInSpan, l.visible, l.start };
        if (! spectrogramLayerValid || key != spectrogramLayerKey)
        {
            if (spectrogramLayer.getWidth() != key.width || spectrogramLayer.getHeight() != key.height)
            {
                // Each render writes every pixel that is drawn: the interior and the layer
                // around it.
                spectrogramLayer = juce::Image (juce::Image::ARGB, key.width, key.height, true);
                // Converted from view coordinates to the layer's own, in which
                // renderSpectrogramLayer() works; the origin is added back for drawing.
                spectrogramInteriorArea = keptLayerInterior (plot) - plot.getPosition().toInt();
                // An empty interior still gets an image of one pixel, so that there is a valid
                // bitmap to open; it is then neither written nor drawn.
                spectrogramInterior = juce::Image (juce::Image::RGB, std::max (spectrogramInteriorArea.getWidth(), 1),
                                                   std::max (spectrogramInteriorArea.getHeight(), 1), false);
            }

            renderSpectrogramLayer (l);
            spectrogramLayerKey = key;
            spectrogramLayerValid = true;
        }

        const juce::Point<int> origin { (int) plot.getX(), (int) plot.getY() };
        const auto interiorInView = spectrogramInteriorArea + origin;
        // The opaque part goes first as a plain copy, then the layer is blended around it. The
        // exclusion keeps the layer's unwritten middle away from the interior, and the saved state
        // ends with this block so that the badges are not clipped.
        if (! interiorInView.isEmpty())
            g.drawImageAt (spectrogramInterior, interiorInView.getX(), interiorInView.getY());

        juce::Graphics::ScopedSaveState aroundInterior (g);
        g.excludeClipRegion (interiorInView);
        g.drawImageAt (spectrogramLayer, origin.x, origin.y);
    }

    const float filled = l.filledHeight;
    const auto drawTimeBadge = [&] (float y, const juce::String& text)
    {
        const juce::Rectangle<float> badge { plot.getRight() - timeBadgeRightInset, y, timeBadgeWidth, timeBadgeHeight };
        g.setColour (timeBadgeBacking);
        g.fillRoundedRectangle (badge, timeBadgeCorner);
        g.setColour (badgeText);
        g.drawText (text, badge, juce::Justification::centred, true);
    };
    g.setFont (Theme::numeric (badgeFont));
    drawTimeBadge (plot.getY() + nowBadgeTop, "NOW");
    drawTimeBadge (plot.getY() + filled - ageBadgeAboveFill,
                   ageBadgeText (l.ageSeconds));

    const float unfilled = plot.getHeight() - filled;
    // Ends the method with the badge text still empty, which is how paint() knows that no history
    // badge is due.
    if (unfilled <= minimumUnfilledHeight)
        return;

    // Guide lines continue the time scale below the history that has not arrived yet.
    const float guideSeconds = l.spanSeconds >= 45 ? 15.0f : l.spanSeconds >= 25 ? 10.0f : 5.0f;
    // With 30 s over 300 px a pixel is 0.1 s, so 10 s guides fall at 100 and 200 px. The one at
    // 300 would lie on the plot's edge and ends the loop. If 120 px are filled, the guide at 100
    // is skipped and the one at 200 drawn.
    const float secondsPerPixel = (float) l.spanSeconds / std::max (plot.getHeight(), 1.0f);
    g.setColour (guideLine);
    for (int k = 1;; ++k)
    {
        const float y = plot.getY() + (float) k * guideSeconds / secondsPerPixel;
        if (! (y < plot.getBottom() - 1.0f))
            break;
        if (y > plot.getY() + filled)
            g.drawLine (plot.getX(), y, plot.getRight(), y, 1.0f);
    }

    historyBadgeText = "BUILDING HISTORY" + ViewText::separator() + juce::String (l.ageSeconds) + "s / "
                       + juce::String (l.spanSeconds) + "s";
    // A band directly below the filled part, cut short where less room is left. The badge is
    // centred in it, so with the full 34 px it sits 9 px below the history.
    historyBadgeArea = { plot.getX(), plot.getY() + filled, plot.getWidth(), std::min (historyBadgeMaxHeight, unfilled) };
}

juce::String SpectralView::ageBadgeText (int seconds)
{
    // The prefix is not ASCII, so its bytes have to go through fromUTF8() to become one character.
    return juce::String::fromUTF8 ("\xe2\x80\x93") + juce::String (seconds) + "s";
}

void SpectralView::drawHistoryBadge (juce::Graphics& g) const
{
    const auto font = Theme::label (historyBadgeFont);
    const float width = std::ceil (KestovarGUI::textWidth (font, historyBadgeText)) + historyBadgePadding;
    g.setColour (historyBadgeBacking);
    // The backing is sized to the text and centred on the same area in which the text is centred,
    // so the two stay together at any text width.
    g.fillRoundedRectangle (juce::Rectangle<float> (width, historyBadgeHeight).withCentre (historyBadgeArea.getCentre()),
                            historyBadgeCorner);
    g.setColour (secondaryText);
    g.setFont (font);
    g.drawText (historyBadgeText, historyBadgeArea, juce::Justification::centred, true);
}

//==============================================================================
juce::Range<float> SpectralView::levelRange() const
{
    // The bars have a fixed range; otherwise the bottom follows the floor slider and the top
    // leaves 6 dB of headroom above zero.
    if (showBars)
        return { barsBottomDb, barsTopDb };
    return { floorSlider.value, lineTopDb };
}

float SpectralView::levelY (float db, juce::Rectangle<float> area) const
{
    const auto range = levelRange();
    // On the bars' range −36 dB gives 36 / 72 = 0.5, the middle of the area. Levels beyond the
    // range are pinned to its edges, and the minimum of 1 dB guards the division against an empty
    // range.
    const float share = (db - range.getStart()) / std::max (range.getEnd() - range.getStart(), 1.0f);
    return area.getBottom() - area.getHeight() * juce::jlimit (0.0f, 1.0f, share);
}

bool SpectralView::dualBarsShown() const
{
    // Besides the two settings this needs source 0 and valid left and right levels; failing any of
    // them, the single row is drawn.
    return showBars && processor.spectralBarsDual && processor.spectralSource == 0 && dualBarsValid;
}

float SpectralView::foregroundOpacity() const
{
    // Only the 1/3 OCT columns let the spectrogram show through.
    return showThirdOctave && spectrogramShown ? 0.75f : 1.0f;
}

void SpectralView::drawLevelScale (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto range = levelRange();
    // The bars' 72 dB get a rule every 12 dB, while a floor of −90 makes a range of 96 dB and
    // widens the step to 24.
    const float step = range.getLength() > wideRangeDb ? wideStepDb : narrowStepDb;

    g.setFont (Theme::numeric (badgeFont));
    // Counts down from 0 dB, not from the top of the range, so the labels stay on round values
    // with headroom above. The bottom value itself gets no rule: on the bars' range the last one
    // is −60.
    for (float db = 0.0f; db > range.getStart(); db -= step)
    {
        const float y = levelY (db, area);
        g.setColour (spectrogramShown ? ruleOverSpectrogram : ruleAlone);
        g.drawLine (area.getX(), y, area.getRight(), y, 1.0f);

        // Over the spectrogram the labels need a backing to stay legible.
        if (spectrogramShown)
        {
            g.setColour (scaleLabelBacking);
            g.fillRoundedRectangle (area.getX() + 2.0f, y + 1.0f, scaleBackingWidth, scaleLabelHeight, scaleBackingCorner);
        }
        g.setColour (spectrogramShown ? badgeText : secondaryText);
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (area.getX() + 4.0f, y + 1.0f, scaleLabelWidth, scaleLabelHeight),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void SpectralView::drawBarsForeground (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    if (spectrogramShown)
    {
        // Darkens the spectrogram across the whole plot, including the gap between dual rows, so
        // that the bars stand out.
        g.setColour (barsVeil);
        g.fillRect (plot);
    }

    if (! dualBarsShown())
    {
        drawBarRow (g, plot, bars, barHolds);
        return;
    }

    const auto [top, bottom] = dualRows (plot);
    drawBarRow (g, top, barsLeft, barHoldsLeft);
    drawBarRow (g, bottom, barsRight, barHoldsRight);

    g.setColour (KestovarGUIPalette::border);
    // The line lies 3 px above the lower row, the middle of the 6 px gap.
    g.drawLine (plot.getX(), bottom.getY() - dividerAboveRow, plot.getRight(), bottom.getY() - dividerAboveRow, 1.0f);

    g.setFont (Theme::label (channelBadgeFont));
    for (const auto& [text, row] : { std::pair { "L", top }, std::pair { "R", bottom } })
    {
        const juce::Rectangle<float> badge { plot.getX() + channelBadgeInset, row.getY() + channelBadgeInset,
                                             channelBadgeWidth, channelBadgeHeight };
        g.setColour (channelBadgeBacking);
        g.fillRoundedRectangle (badge, 2.0f);
        g.setColour (KestovarGUIPalette::textPrimary);
        g.drawText (text, badge, juce::Justification::centred, true);
    }
}

void SpectralView::drawBarRow (juce::Graphics& g, juce::Rectangle<float> area, const std::array<float, barCount>& levels,
                               const std::array<float, barCount>& holds) const
{
    // Each bar is centred in an equal slot: a slot of 10 px holds a bar of 8.5 with 0.75 free on
    // either side.
    const float slot = area.getWidth() / (float) barCount;
    const float barWidth = barWidthShare * slot;
    const float inset = (slot - barWidth) / 2.0f;
    const float opacity = foregroundOpacity();
    const bool kestovar = processor.colorMode == 0;
    const float bottom = area.getBottom();

    for (int i = 0; i < barCount; ++i)
    {
        const float x = area.getX() + (float) i * slot + inset;
        // Level as a share of the range, so −18 dB fills 54 / 72 = 0.75 of the height. Values at
        // or below the bottom give a bar of no height.
        const float level = juce::jlimit (0.0f, 1.0f, (levels[(size_t) i] - barsBottomDb) / barsRangeDb);
        // Hue follows frequency alone: red at 20 Hz to magenta at 20 kHz.
        const auto hue = juce::Colour::fromHSV (SpectralViewConstants::rainbowTopHue * (float) i / (float) (barCount - 1), SpectralViewConstants::rainbowSaturation, 1.0f, 1.0f);

        if (kestovar)
            g.setGradientFill (ColorModeGradient::kestovarGradient (x, bottom, area.getY(), level, kestovarMarker));
        else
            g.setColour (hue);
        // Has to follow the choice of fill, because setting a colour or gradient brings its own
        // opacity with it.
        if (opacity < 1.0f)
            g.setOpacity (opacity);
        g.fillRect (juce::Rectangle<float> (x, bottom - level * area.getHeight(), barWidth, level * area.getHeight()));

        const float held = juce::jlimit (0.0f, 1.0f, (holds[(size_t) i] - barsBottomDb) / barsRangeDb);
        // The mark is centred on the held level, so at 0 dB half of it reaches 1 px above the
        // area. A hold at or below the bottom still shows as a mark on the base line.
        const float holdY = bottom - held * area.getHeight();
        g.setColour (kestovar ? holdMark : hue.withAlpha (rainbowHoldAlpha));
        g.fillRect (juce::Rectangle<float> (x, holdY - holdMarkHeight / 2.0f, barWidth, holdMarkHeight));
    }
}

//==============================================================================
juce::String SpectralView::readoutText() const
{
    if (showThirdOctave)
        return ThirdOctaveDisplay::contractLine (thirdOctaveModel);

    juce::String source;
    const int segment = sourceBar.selectedIndex;
    // A mono file is checked first, since a channel chosen in the source bar would mean nothing
    // for it. Segments 1 to 4 pick a name from the list, and segment 0 or an unexpected index
    // reads as stereo.
    if (showingFile && fileMono)
        source = "MONO";
    else if (segment >= 1 && segment <= 4)
        source = juce::StringArray { "LEFT", "RIGHT", "MID", "SIDE" }[segment - 1];
    else
        source = showBars && processor.spectralBarsDual ? "STEREO L/R" : "STEREO";

    const auto& live = processor.liveSpectrum;
    // Width of one bin: at 48 kHz a transform of 4096 points gives 11.72 Hz. The minimum of 1
    // covers a size that is still zero.
    const double resolution = showingFile ? binHz : live.analysisRate / std::max (1, live.fftSize);
    const int points = showingFile ? fileFftSize : live.fftSize;
    return Axis::formatFixed (resolution, 2) + " Hz/bin" + ViewText::separator() + juce::String (points) + " pt" + ViewText::separator() + source;
}

void SpectralView::drawReadoutLine (juce::Graphics& g, juce::Rectangle<float> content) const
{
    g.setColour (secondaryText);
    g.setFont (Theme::label (readoutFont));
    // The content is 2 px narrower than the view, so starting at 9 and taking 16 off its width
    // leaves 9 px free on the right as well.
    g.drawText (readoutText(),
                juce::Rectangle<float> (topTextX, topTextY, std::max (content.getWidth() - 16.0f, 0.0f),
                                        std::max (content.getHeight() - 10.0f, 0.0f)),
                juce::Justification::topRight, true);
}

void SpectralView::drawOfflineBadge (juce::Graphics& g) const
{
    const auto text = "OFFLINE RENDER" + ViewText::separator() + "SPECTROGRAM CONTINUES";
    const auto font = Theme::label (offlineFont);
    const float width = KestovarGUI::textWidth (font, text) + offlineBadgePadding;
    const juce::Rectangle<float> badge { topTextX, topTextY, width, offlineBadgeHeight };

    g.setColour (offlineFill);
    g.fillRoundedRectangle (badge, offlineBadgeCorner);
    g.setColour (offlineInk);
    // Moved in by half a pixel and made one pixel smaller, so that the 1 px outline stays within
    // the filled shape instead of straddling its edge.
    g.drawRoundedRectangle (topTextX + 0.5f, topTextY + 0.5f, std::max (width - 1.0f, 0.0f), offlineBadgeHeight - 1.0f,
                            offlineBadgeCorner, 1.0f);
    g.setFont (font);
    g.drawText (text, badge, juce::Justification::centred, true);
}
