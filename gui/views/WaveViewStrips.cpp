/*
 * Draws the overview and detail strips of the waveform view, for a measured file or a live input.
 * The build methods reduce stored columns to one Column per pixel in the shared member columns,
 * and paintLanes then draws the count they return, so each build must be painted before the next.
 * Painting also records the areas and time spans from which seekSecondsAt turns a mouse position
 * into seconds, so a seek acts on the last picture painted. The waveform may change while it is
 * read, so the overview and live detail reads are tried up to snapshotAttempts times.
 */
#include "gui/views/WaveView.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** The overview always spans at least this many seconds, so a short programme fills
        only part of it. */
    constexpr double overviewMinimumSpan = 30.0;
    constexpr double smallestStripSpan = 1.0e-6;
    /** Lanes and columns are drawn only from this much width on. */
    constexpr float minimumLanesWidth = 2.0f;
    /** Below this fraction of the width, the part not yet measured is marked... */
    constexpr double measuredAlmostAll = 0.995;
    /** ...and named when it is wider than this. */
    constexpr float unmeasuredCaptionFrom = 130.0f;
    /** The SPECTRAL colour of an overview or live detail column comes from a range widened
        by this share of the columns on each side, so that a short event takes the colour of
        its surroundings. */
    constexpr double spectralWidening = 0.01;
    /** The smallest window asked of the cursor probe. */
    constexpr double shortestRequestSeconds = 0.05;

    constexpr float thinLine = 1.0f;
    constexpr float markerLine = WaveView::markerWidth;
    constexpr float minimumWindowWidth = 2.0f;
    /** The now line sits half a pixel inside the plot's right edge. */
    constexpr float nowLineInset = 0.5f;

    constexpr float stripCaptionFontHeight = 9.0f;
    constexpr float stripMessageFontHeight = 9.5f;
    constexpr float readingFontHeight = 10.0f;

    WaveView::SpectralMix::Triple referenceOf (const ProgrammeWaveform& w)
    {
        return { w.referenceBandDb[ProgrammeWaveform::lowBand].load (std::memory_order_relaxed),
                 w.referenceBandDb[ProgrammeWaveform::midBand].load (std::memory_order_relaxed),
                 w.referenceBandDb[ProgrammeWaveform::highBand].load (std::memory_order_relaxed) };
    }

    // Must run after the last min and max of the column. Either sign counts: a minimum at or below
    // -clipThreshold marks the channel just as a high maximum does.
    void setClipFlags (WaveView::Column& c)
    {
        c.clipLeft = c.minLeft <= -WaveView::clipThreshold || c.maxLeft >= WaveView::clipThreshold;
        c.clipRight = c.minRight <= -WaveView::clipThreshold || c.maxRight >= WaveView::clipThreshold;
    }

    void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawLine (x, top, x, bottom, thickness);
    }
}

//==============================================================================
void WaveView::resizeColumns (int count)
{
    // A negative count becomes zero. Resizing keeps old entries, so each builder must overwrite or
    // clear the columns it reports.
    columns.resize ((size_t) std::max (count, 0));
}

// count must be what the builder just before returned, since the builders share one columns
// member. The centre lines are drawn first so that the columns lie over them.
void WaveView::paintLanes (juce::Graphics& g, juce::Rectangle<float> area, int count, bool withColumns) const
{
    const auto lanes = lanesOf (area);
    g.setColour (laneCentreColour);
    for (const auto& lane : { lanes.left, lanes.right })
        g.drawLine (area.getX(), lane.getCentreY(), area.getRight(), lane.getCentreY(), thinLine);

    if (withColumns)
        paintColumns (g, lanes.left, lanes.right, std::max (lanes.left.getHeight() / 2.0f, 0.0f),
                      std::max (lanes.right.getHeight() / 2.0f, 0.0f), count);
}

//==============================================================================
int WaveView::buildOverviewColumns (const ProgrammeWaveform& w, int pixelColumns, bool byBands)
{
    constexpr int capacity = ProgrammeWaveform::overviewCapacity;
    // Allocated on the first call and kept. The planes lie end to end, plane p starting at p *
    // capacity, and overviewPlanes points into this storage, so it must not be resized afterwards.
    if (overviewCopy.empty())
    {
        overviewCopy.assign ((size_t) ProgrammeWaveform::planeCount * capacity, 0.0f);
        for (size_t p = 0; p < overviewPlanes.size(); ++p)
            overviewPlanes[p] = overviewCopy.data() + p * (size_t) capacity;
    }

    // LEVEL needs only the peaks.
    std::array<float*, ProgrammeWaveform::planeCount> planes {};
    // The comparison relies on the peak planes having the lowest numbers. Without byBands the
    // energy and frame planes are not requested, and the loop below does not read them.
    for (int p = 0; p < ProgrammeWaveform::planeCount; ++p)
        planes[(size_t) p] = byBands || p <= ProgrammeWaveform::maxRPlane ? overviewPlanes[(size_t) p] : nullptr;

    // When no attempt succeeds the copy is drawn as the last attempt left it.
    ProgrammeWaveform::OverviewState state;
    w.readOverview (state, planes.data(), 0, capacity, snapshotAttempts);

    const int n = std::max (pixelColumns, 0);
    resizeColumns (n);
    // The clamp keeps the plane indices below inside the copy, whatever count the read delivered.
    const auto count = (std::int64_t) juce::jlimit (0, capacity, state.count);
    if (count == 0)
    {
        std::fill (columns.begin(), columns.end(), Column {});
        return n;
    }

    // Beyond the published count the store holds zeros, so a widened range ends at the last
    // published column: the copy holds nothing beyond it.
    const auto widening = byBands ? std::max<std::int64_t> (0, std::llround ((double) count * spectralWidening)) : 0;
    const auto reference = referenceOf (w);
    const auto* minL = overviewPlanes[ProgrammeWaveform::minLPlane];
    const auto* maxL = overviewPlanes[ProgrammeWaveform::maxLPlane];
    const auto* minR = overviewPlanes[ProgrammeWaveform::minRPlane];
    const auto* maxR = overviewPlanes[ProgrammeWaveform::maxRPlane];

    for (int i = 0; i < n; ++i)
    {
        // Pixel i takes the stored columns from i * count / n up to just before the next pixel's
        // start. With 10 columns on 4 pixels the ranges are 0-1, 2-4, 5-6 and 7-9. With fewer
        // columns than pixels, last is raised to first and neighbours repeat a column. The product
        // is formed in 64 bits so that it cannot overflow.
        const auto first = std::clamp<std::int64_t> ((std::int64_t) i * count / n, 0, count - 1);
        const auto last = std::max (first, std::clamp<std::int64_t> (((std::int64_t) i + 1) * count / n - 1, 0, count - 1));

        Column c;
        for (auto j = first; j <= last; ++j)
        {
            c.minLeft = std::min (c.minLeft, minL[j]);
            c.maxLeft = std::max (c.maxLeft, maxL[j]);
            c.minRight = std::min (c.minRight, minR[j]);
            c.maxRight = std::max (c.maxRight, maxR[j]);
        }
        setClipFlags (c);
        c.valid = true;

        if (byBands)
        {
            // Only the colour uses the widened range; peaks and clip flags stay exact for the
            // pixel. With 5000 columns on 1000 pixels the widening is 50, so pixel 4 draws its
            // peaks from 20-24 and its colour from 0-74.
            const auto from = std::max<std::int64_t> (first - widening, 0);
            const auto to = std::max (from, std::min (last + widening, count - 1));
            SpectralMix::Triple energies {};
            double frames = 0.0;
            for (auto j = from; j <= to; ++j)
            {
                energies[0] += overviewPlanes[ProgrammeWaveform::lowEnergyPlane][j];
                energies[1] += overviewPlanes[ProgrammeWaveform::midEnergyPlane][j];
                energies[2] += overviewPlanes[ProgrammeWaveform::highEnergyPlane][j];
                frames += overviewPlanes[ProgrammeWaveform::framesPlane][j];
            }
            c.colour = SpectralMix::colourOf (energies, frames, reference);
        }
        else
        {
            c.colour = levelColour;
        }
        columns[(size_t) i] = c;
    }
    return n;
}

// Spreads the probe's columns over the pixels as the overview does, but colours a pixel from
// exactly the columns its peaks come from, without widening.
int WaveView::buildFileDetailColumns (const FileCursorProbe::Result& result, int pixelColumns, bool byBands,
                                      const SpectralMix::Triple& referenceBandDb)
{
    const int n = std::max (pixelColumns, 1);
    resizeColumns (n);
    const auto m = (std::int64_t) juce::jlimit (0, FileCursorProbe::maxColumns, result.columnCount);
    if (m == 0)
    {
        std::fill (columns.begin(), columns.end(), Column {});
        return n;
    }

    const auto& planes = result.columns;
    for (int i = 0; i < n; ++i)
    {
        // With 20 result columns on 8 pixels, pixel 0 takes 0-1 and pixel 1 takes 2-4. With 3 on
        // 8, pixels 0 to 2 all show column 0.
        const auto first = std::min ((std::int64_t) i * m / n, m - 1);
        const auto last = std::min (std::max (first, ((std::int64_t) i + 1) * m / n - 1), m - 1);

        Column c;
        SpectralMix::Triple energies {};
        for (auto j = first; j <= last; ++j)
        {
            c.minLeft = std::min (c.minLeft, planes[FileCursorProbe::minLPlane][j]);
            c.maxLeft = std::max (c.maxLeft, planes[FileCursorProbe::maxLPlane][j]);
            c.minRight = std::min (c.minRight, planes[FileCursorProbe::minRPlane][j]);
            c.maxRight = std::max (c.maxRight, planes[FileCursorProbe::maxRPlane][j]);
            energies[0] += planes[FileCursorProbe::lowEnergyPlane][j];
            energies[1] += planes[FileCursorProbe::midEnergyPlane][j];
            energies[2] += planes[FileCursorProbe::highEnergyPlane][j];
        }
        setClipFlags (c);
        c.valid = true;
        // Energies are per result column; the mix compares bands, so the count of columns
        // summed stands for the frames.
        c.colour = byBands ? SpectralMix::colourOf (energies, (double) (last - first + 1), referenceBandDb) : levelColour;
        columns[(size_t) i] = c;
    }
    return n;
}

// Builds the picture from the newest ring columns while appends may go on. An attempt is accepted
// when the sequence was even before it and unchanged after it; if none is, the columns stay as the
// last attempt left them.
int WaveView::buildLiveDetailColumns (const ProgrammeWaveform& w, int pixelColumns, double windowSeconds, bool byBands)
{
    const int n = std::max (pixelColumns, 1);
    resizeColumns (n);
    // Cleared up front because all attempts may be skipped on an odd sequence; without this the
    // previous picture's columns would be returned.
    std::fill (columns.begin(), columns.end(), Column {});

    const int columnFrames = w.detailColumnFrames.load (std::memory_order_relaxed);
    const double rate = w.sampleRate.load (std::memory_order_relaxed);
    if (columnFrames <= 0 || ! (rate > 0.0))
        return 0;
    const auto reference = referenceOf (w);

    for (int attempt = 0; attempt < snapshotAttempts; ++attempt)
    {
        // Odd while a clear or an overview merge runs; appends leave it alone.
        const int before = w.getSequence();
        if ((before & 1) != 0)
            continue;

        const int count = w.publishedDetailCount.load (std::memory_order_acquire);
        const auto total = w.publishedDetailColumnsTotal.load (std::memory_order_acquire);
        if (count <= 0)
            return 0;

        // v visible detail columns over n pixels: r of them per pixel, as a real number. The
        // grid is anchored to running column indices, so the picture moves in whole pixels
        // and a pixel keeps its columns until it scrolls on.
        const auto visible = std::clamp<long long> (std::llround (rate * windowSeconds / columnFrames), 1, count);
        // At 48000 Hz with 480 frames a column, a 10 second window is 1000 columns; on 400 pixels
        // that gives 2.5 columns per pixel. Holding visible to at most count stretches a short
        // history over the full width.
        const double perPixel = (double) visible / n;
        const auto kept = std::min<std::int64_t> (total, ProgrammeWaveform::detailCapacity);
        // Running index of the oldest column still in the ring. Subtracting it turns a running
        // index into the logical index the reduction takes, where 0 is the oldest kept.
        const auto oldest = total - kept;
        // Running index of the leftmost pixel. With 2.5 columns per pixel, 400 pixels and a total
        // of 1003 it is 1, and the last pixel covers columns 1000-1002. At 1004 nothing moves and
        // the new column waits; at 1005 base becomes 2 and the picture shifts by one pixel.
        const auto base = (std::int64_t) std::floor ((double) total / perPixel) - n;
        const auto widening = byBands ? std::max<long long> (0, std::llround ((double) visible * spectralWidening)) : 0;

        for (int j = 0; j < n; ++j)
        {
            auto& c = columns[(size_t) j];
            c = {};
            const auto index = base + j;
            if (index < 0)
                continue;

            const auto a = (std::int64_t) std::llround ((double) index * perPixel);
            // A pixel ends just before the rounded start of the next, which leaves no gap between
            // them; with less than one column per pixel it still gets one.
            const auto b = std::max (a, (std::int64_t) std::llround ((double) (index + 1) * perPixel) - 1);
            auto first = a - oldest, last = b - oldest;
            if (last < 0 || first >= kept)
                continue;
            first = std::max<std::int64_t> (first, 0);
            last = std::min (last, kept - 1);
            if (last < first)
                continue;

            const auto s = w.reduceDetailLogicalAt (total, (int) first, (int) last);
            c.minLeft = s.minL;
            c.maxLeft = s.maxL;
            c.minRight = s.minR;
            c.maxRight = s.maxR;
            setClipFlags (c);
            c.valid = true;

            if (byBands)
            {
                // Only the colour comes from the wider range. A widening of 0, as with 49 visible
                // columns, reuses s and saves a second reduction.
                const auto e = widening >= 1 ? w.reduceDetailLogicalAt (total, (int) (first - widening), (int) (last + widening)) : s;
                c.colour = SpectralMix::colourOf ({ e.lowEnergy, e.midEnergy, e.highEnergy }, e.frames, reference);
            }
            else
            {
                c.colour = levelColour;
            }
        }

        // The fence keeps the column reads above from sinking below the second sequence load. A
        // changed sequence means a clear or merge ran in between, and the next attempt starts over
        // with fresh counts.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (w.getSequence() == before)
            break;
    }
    return n;
}

//==============================================================================
WaveView::OverviewMarks WaveView::overviewMarks (juce::Rectangle<float> lanes, double duration, bool fileSource,
                                                double cursorSeconds) const
{
    const float x0 = lanes.getX(), cw = lanes.getWidth();
    OverviewMarks marks;
    // A 12 second programme gets a span of 30, so on a strip 600 pixels wide the fraction is 0.4
    // and measuredEnd lies 240 pixels from the left.
    marks.span = std::max (duration, overviewMinimumSpan);
    const double span = marks.span;
    marks.fraction = juce::jlimit (0.0, 1.0, duration / std::max (span, smallestStripSpan));
    marks.measuredEnd = x0 + (float) (cw * marks.fraction);
    const auto xAt = [&] (double seconds) { return (float) (x0 + cw * seconds / std::max (span, smallestStripSpan)); };

    if (fileSource && duration > 0.0)
    {
        marks.hasCursor = true;
        marks.cursorX = xAt (cursorSeconds);
    }

    // The detail window: the newest seconds live, around the cursor for a file.
    const double window = std::min (duration, detailSpanSelected());
    if (duration > 0.0 && window > 0.0)
    {
        // The file window is centred on the cursor, then pushed inside the file: with 100 seconds
        // and a window of 10, a cursor at 2 starts it at 0 and one at 98 starts it at 90. Live it
        // ends at the newest second.
        const double start = fileSource ? std::min (std::max (cursorSeconds - window / 2.0, 0.0), std::max (duration - window, 0.0))
                                        : duration - window;
        const float left = xAt (start), right = xAt (start + window);
        marks.hasWindow = true;
        marks.windowLeft = left;
        // Ten seconds of a two-hour programme are about 1.1 pixels on a strip of 800, so the width
        // is raised to stay visible; the left edge keeps its true place.
        marks.windowWidth = std::max (right - left, minimumWindowWidth);
    }
    return marks;
}

// The result may answer an earlier cursor position, so the cursor is first clamped to the span
// shown. With a start of 40 and a window of 10, a cursor at 45 falls in the middle and one at 53
// on the right edge.
float WaveView::detailCursorX (juce::Rectangle<float> plot, const FileCursorProbe::Result& result, double cursorSeconds)
{
    const double window = std::max (result.columnSpanSeconds, smallestStripSpan);
    const double start = result.columnStartSeconds;
    const double shownCursor = juce::jlimit (start, start + window, cursorSeconds);
    return (float) (plot.getX() + plot.getWidth() * (shownCursor - start) / window);
}

// Later steps draw over earlier ones, so the detail window lies over the columns and the cursor.
// The span and area recorded here are what seeking in the overview reads.
void WaveView::paintOverview (juce::Graphics& g, const PictureLayout& layout, const Shown& s, double duration)
{
    const auto& lanes = layout.overviewLanes;
    const float x0 = lanes.getX(), cw = lanes.getWidth(), top = lanes.getY(), bottom = lanes.getBottom();

    const auto marks = overviewMarks (lanes, duration, s.fileSource, s.session != nullptr ? s.session->cursorSeconds : 0.0);
    overviewSpanSeconds = marks.span;
    const auto usedW = (float) (cw * marks.fraction);
    const float drawnW = std::max (usedW, 1.0f);

    if (drawnW >= minimumLanesWidth)
    {
        const int built = buildOverviewColumns (*s.waveform, (int) drawnW, processor.waveSpectralColour);
        paintLanes (g, { x0, top, drawnW, lanes.getHeight() }, built, true);
    }

    // The whole strip, measured or not, because its width stands for the full span recorded above.
    overviewArea = lanes;

    if (marks.hasCursor)
        verticalLine (g, marks.cursorX, top, bottom, markerLine, fileCursorColour);

    const float measuredEnd = marks.measuredEnd;
    // Given the minimum span, this holds only below 29.85 seconds of programme; a longer one fills
    // the strip or all but a sliver of it.
    if (marks.fraction < measuredAlmostAll)
    {
        const float rest = std::max (x0 + cw - measuredEnd, 0.0f);
        g.setColour (unmeasuredColour);
        g.drawLine (measuredEnd, lanes.getCentreY(), measuredEnd + rest, lanes.getCentreY(), thinLine);
        if (rest > unmeasuredCaptionFrom)
        {
            g.setFont (Theme::label (stripMessageFontHeight));
            g.setColour (messageColour);
            g.drawText ("NOT MEASURED YET", juce::Rectangle<float> (measuredEnd, top, rest, lanes.getHeight()),
                        juce::Justification::centred, true);
        }
    }

    verticalLine (g, measuredEnd, top, bottom, markerLine, endLineColour);

    if (marks.hasWindow)
    {
        g.setColour (detailWindowFill);
        g.fillRect (marks.windowLeft, top, marks.windowWidth, lanes.getHeight());
        verticalLine (g, marks.windowLeft, top, bottom, thinLine, detailWindowEdge);
    }

    drawTimeAxis (g, layout.overviewAxis, 0.0, marks.span, false);
}

//==============================================================================
void WaveView::paintFileDetail (juce::Graphics& g, const PictureLayout& layout, const FileSession& session, double duration)
{
    const double span = detailSpanSelected();
    const double requestWindow = std::min (std::max (duration, shortestRequestSeconds), span);
    const double cursorAt = session.cursorSeconds;

    // Posting the request already pending changes nothing.
    auto& probe = processor.fileCursorProbe;
    probe.post (cursorAt, requestWindow);
    const auto result = probe.latestResult();

    const auto& plot = layout.plot;
    const int pixelColumns = std::max ((int) plot.getWidth(), 1);
    g.setFont (Theme::label (stripCaptionFontHeight));

    if (result != nullptr && result->columnCount > 0)
    {
        // Header, axis, columns and cursor line all take the span of the result, not of the
        // request, so they agree even while a newer answer is awaited.
        const double window = std::max (result->columnSpanSeconds, smallestStripSpan);
        const double start = result->columnStartSeconds;
        const double shownCursor = juce::jlimit (start, start + window, cursorAt);

        g.setColour (captionColour);
        g.drawText (fileDetailHeader (window, shownCursor, probe.isCurrent (*result)), layout.detailHeader,
                    juce::Justification::centredLeft, true);

        // Recorded for seekSecondsAt, which must map a click with the start and span of the
        // picture shown.
        detailArea = plot;
        detailStartSeconds = start;
        detailSpanSeconds = window;

        const int built = buildFileDetailColumns (*result, pixelColumns, processor.waveSpectralColour, referenceOf (session.waveform));
        paintLanes (g, plot, built, true);
        drawAmplitudeScale (g, layout.scaleColumn, plot);
        drawTimeAxis (g, layout.detailAxis, start, start + window, true);
        verticalLine (g, detailCursorX (plot, *result, cursorAt), plot.getY(), plot.getBottom(), markerLine, fileCursorColour);
        return;
    }

    // No answer yet: the window as requested, so that a seek already works.
    g.setColour (messageColour);
    g.drawText (readingDetailHeader (requestWindow), layout.detailHeader, juce::Justification::centredLeft, true);
    g.setFont (Fonts::get().regular (readingFontHeight));
    g.drawText ("Reading" + juce::String::fromUTF8 ("\xe2\x80\xa6"), plot, juce::Justification::centred, true);
    drawAmplitudeScale (g, layout.scaleColumn, plot);

    const double start = std::min (std::max (cursorAt - requestWindow / 2.0, 0.0), std::max (duration - requestWindow, 0.0));
    drawTimeAxis (g, layout.detailAxis, start, start + requestWindow, true);

    detailArea = plot;
    detailStartSeconds = start;
    detailSpanSeconds = requestWindow;
}

// Shows the newest seconds of the ring with the present at the right edge. No seek area is
// recorded, because mouseDown and mouseDrag ignore a source that is not a file.
void WaveView::paintLiveDetail (juce::Graphics& g, const PictureLayout& layout, const ProgrammeWaveform& w, double duration)
{
    const int count = w.publishedDetailCount.load (std::memory_order_acquire);
    const int columnFrames = w.detailColumnFrames.load (std::memory_order_relaxed);
    const double rate = w.sampleRate.load (std::memory_order_relaxed);
    // A ring not yet prepared or filled leaves the strip empty.
    if (count <= 0 || columnFrames <= 0 || ! (rate > 0.0))
        return;

    // With 300 columns of 480 frames at 48000 Hz, 3 seconds are held; if the selected span is
    // longer, these 3 seconds fill the plot.
    const double held = (double) count * columnFrames / rate;
    const double window = std::min (held, detailSpanSelected());
    const auto& plot = layout.plot;

    g.setFont (Theme::label (stripCaptionFontHeight));
    g.setColour (captionColour);
    g.drawText (liveDetailHeader (window), layout.detailHeader, juce::Justification::centredLeft, true);

    if (plot.getWidth() >= minimumLanesWidth)
    {
        const int built = buildLiveDetailColumns (w, std::max ((int) plot.getWidth(), 1), window, processor.waveSpectralColour);
        paintLanes (g, plot, built, true);
    }
    drawAmplitudeScale (g, layout.scaleColumn, plot);
    drawTimeAxis (g, layout.detailAxis, std::max (duration - window, 0.0), duration, true);
    verticalLine (g, plot.getRight() - nowLineInset, plot.getY(), plot.getBottom(), markerLine, endLineColour);
}
