// WaveView: the record of what paint draws from, and the areas a refresh asks to repaint
// when it changed.
#include "gui/views/WaveView.h"

WaveView::WaveformState WaveView::waveformState (const ProgrammeWaveform* w)
{
    WaveformState state;
    state.waveform = w;
    if (w == nullptr)
        return state;

    // Appends publish a column completely before its count, and merges and clears run
    // under the sequence: the columns a reader can take change only with these.
    state.sequence = w->getSequence();
    state.overviewCount = w->publishedOverviewCount.load (std::memory_order_acquire);
    state.overviewColumnFrames = w->publishedOverviewColumnFrames.load (std::memory_order_acquire);
    state.totalFrames = w->publishedTotalFrames.load (std::memory_order_acquire);
    state.detailCount = w->publishedDetailCount.load (std::memory_order_acquire);
    state.detailColumnsTotal = w->publishedDetailColumnsTotal.load (std::memory_order_acquire);
    state.detailColumnFrames = w->detailColumnFrames.load (std::memory_order_relaxed);
    state.sampleRate = w->sampleRate.load (std::memory_order_relaxed);
    for (size_t band = 0; band < state.referenceBandDb.size(); ++band)
        state.referenceBandDb[band] = w->referenceBandDb[band].load (std::memory_order_relaxed);
    return state;
}

WaveView::Drawn WaveView::takeDrawn() const
{
    // The branches follow paint's.
    Drawn d;
    d.width = getWidth();
    d.height = getHeight();

    const auto s = shown();
    d.state = stateOf (s);
    switch (d.state)
    {
        case PaintState::analyzing:
            d.text = analyzingText (s.session->analysis.fileName);
            d.progress = s.session->analysis.progress.load (std::memory_order_relaxed);
            return d;
        case PaintState::empty:
            d.text = emptyText();
            return d;
        case PaintState::picture:
            break;
    }

    d.waveform = waveformState (s.waveform);
    d.fileSource = s.fileSource;
    d.spectral = processor.waveSpectralColour;
    d.spanSegment = spanBar.selectedIndex;
    d.scaleSegment = scaleBar.selectedIndex;
    d.title = titleText (durationOf (*s.waveform));
    if (s.fileSource)
    {
        const auto chip = statusChip (juce::Time::getHighResolutionTicks());
        d.chipText = chip.text;
        d.chipColour = chip.colour;
        d.cursorSeconds = s.session->cursorSeconds;
        d.result = processor.fileCursorProbe.latestResult();
        if (d.result != nullptr && d.result->columnCount <= 0)
            d.result = nullptr;   // drawn as no answer at all
        d.resultCurrent = d.result != nullptr && processor.fileCursorProbe.isCurrent (*d.result);
    }
    return d;
}

void WaveView::addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const
{
    const bool sameFrame = before.width == now.width && before.height == now.height && before.state == now.state
                           && before.waveform.waveform == now.waveform.waveform && before.fileSource == now.fileSource
                           && before.spectral == now.spectral && before.spanSegment == now.spanSegment
                           && before.scaleSegment == now.scaleSegment;
    if (! sameFrame || now.state != PaintState::picture)
    {
        if (! (before == now))
            areas.add (getLocalBounds());
        return;
    }

    const auto layout = pictureLayout (now.width, now.height);
    const auto& content = layout.content;
    const juce::Rectangle<float> detailStrip { content.getX(), layout.detailHeader.getY(), content.getWidth(),
                                               layout.detailAxis.getBottom() - layout.detailHeader.getY() };

    // The header row's texts, chip and swatches stay inside it; its pixel rows alone are
    // asked for, so that the detail window's fill below is never cut to one row.
    if (before.title != now.title || before.chipText != now.chipText || before.chipColour != now.chipColour)
        areas.add (layout.header.getSmallestIntegerContainer());

    // New programme: the overview's columns and marks and the detail strip move on.
    if (! (before.waveform == now.waveform))
    {
        areas.add (layout.overviewLanes.getUnion (layout.overviewAxis));
        areas.add (detailStrip);
        return;
    }

    if (! now.fileSource)
        return;

    if (before.cursorSeconds != now.cursorSeconds)
    {
        // The overview's columns stay; its cursor and the detail window around it move.
        const double duration = durationOf (*now.waveform.waveform);
        const auto& lanes = layout.overviewLanes;
        const auto was = overviewMarks (lanes, duration, true, before.cursorSeconds);
        const auto is = overviewMarks (lanes, duration, true, now.cursorSeconds);
        const auto strip = [&lanes] (float from, float to)
        {
            return juce::Rectangle<float> (std::min (from, to), lanes.getY(), std::abs (to - from), lanes.getHeight());
        };
        if (was.hasCursor != is.hasCursor || was.hasWindow != is.hasWindow)
        {
            areas.add (lanes);
        }
        else
        {
            if (is.hasCursor)
            {
                areas.add (strip (was.cursorX, was.cursorX).expanded (markerWidth, 0.0f));
                areas.add (strip (is.cursorX, is.cursorX).expanded (markerWidth, 0.0f));
            }
            if (is.hasWindow)
            {
                // A translucent fill moved: only what it left and reached at either end changes.
                areas.add (strip (was.windowLeft, is.windowLeft));
                areas.add (strip (was.windowLeft + was.windowWidth, is.windowLeft + is.windowWidth));
            }
        }

        // The detail header names the cursor; the plot shows it.
        areas.add (layout.detailHeader.getSmallestIntegerContainer());
        if (before.result != nullptr && before.result == now.result)
        {
            const auto& plot = layout.plot;
            for (const double cursorAt : { before.cursorSeconds, now.cursorSeconds })
                areas.add (juce::Rectangle<float> (detailCursorX (plot, *now.result, cursorAt), plot.getY(), 0.0f, plot.getHeight())
                               .expanded (markerWidth, 0.0f));
        }
        else
        {
            areas.add (detailStrip);
        }
    }

    if (before.result != now.result || before.resultCurrent != now.resultCurrent)
        areas.add (detailStrip);
}

void WaveView::repaintIfChanged()
{
    auto now = takeDrawn();
    changedAreas.requestChanges (*this, lastRequest, lastRequestValid, std::move (now),
                                 [this] (const Drawn& before, const Drawn& after, ChangedAreas& areas)
                                 { addChangedAreas (before, after, areas); });
}
