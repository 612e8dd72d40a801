/*
 * Chooses between an analysis progress display, a message and the waveform picture, then lays out
 * and paints the choice. paint takes its sources from shown, lets stateOf pick the branch and
 * passes the rectangles of pictureLayout to the painters. takeDrawn and addChangedAreas use the
 * same state, text and layout helpers to decide what to repaint, so a change to what is painted
 * here usually needs a matching change there. The waveforms and playback flags are read through
 * atomics, and a picture is drawn only once overview columns are published.
 */
#include "gui/views/WaveView.h"

#include "gui/views/ViewText.h"

#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/ViewFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Rows: the overview takes a quarter of the content (at least 72 px), a header row and a
    // time axis 12 high each; the detail strip follows after a gap of 8.
    constexpr float overviewShare = 0.26f;
    // The minimum governs until the content is about 277 px high, where a share of 0.26 reaches
    // 72.
    constexpr float overviewMinimumHeight = 72.0f;
    constexpr float headerRowHeight = 12.0f;
    constexpr float axisRowHeight = 12.0f;
    constexpr float stripGap = 8.0f;
    constexpr float scaleColumnWidth = 24.0f;
    constexpr float scaleToPlotGap = 3.0f;

    // Fonts.
    constexpr float captionFontHeight = 9.0f;
    constexpr float messageFontHeight = 9.5f;
    constexpr float percentFontHeight = 8.5f;

    // ANALYZING: a box at most 360 wide, 20 in from each side, centred on a 52 px block: the
    // text row, the 4 px track 1 px below it, the percentage under that.
    constexpr float analyzingSideMargin = 40.0f;
    constexpr float analyzingMaxWidth = 360.0f;
    constexpr float analyzingBlockHeight = 52.0f;
    constexpr float analyzingTextHeight = 18.0f;
    constexpr float progressTop = 19.0f;
    constexpr float progressHeight = 4.0f;
    constexpr float progressCorner = 3.0f;
    // One px below the track, which ends at 19 + 4 = 23; with its height of 28 the percentage row
    // ends exactly at the block's 52.
    constexpr float percentTop = 24.0f;
    constexpr float percentHeight = 28.0f;

    // Header: legend swatches 7 × 7 (corner 1.5) in a slot at most 9 wide, 3 px before the
    // label; the chip's dot is 7 × 7 and its text starts 15 px after the chip's left edge.
    constexpr float swatchSize = 7.0f;
    constexpr float swatchCorner = 1.5f;
    constexpr float swatchSlot = 9.0f;
    constexpr float swatchToLabel = 3.0f;
    constexpr float chipDotSize = 7.0f;
    constexpr float chipTextInset = 15.0f;
    constexpr float chipTextPadding = 2.0f;
}

//==============================================================================
WaveView::Shown WaveView::shown() const
{
    // The waveform is null when a file is the source but no session exists. Otherwise it points
    // into the session or the processor and is not owned here.
    Shown s;
    s.session = processor.fileSessionAt (processor.currentSession);
    s.fileSource = isFileSource();
    s.waveform = s.fileSource ? (s.session != nullptr ? &s.session->waveform : nullptr) : &processor.liveWaveform;
    // While the two generations differ, the live waveform still belongs to a session that has been
    // superseded, so stateOf reports it as empty.
    s.liveResetPending = ! s.fileSource
                         && processor.liveSessionGeneration.load (std::memory_order_acquire)
                                != processor.liveSessionGenerationSeen.load (std::memory_order_acquire);
    return s;
}

// The result carries guarantees that paint and takeDrawn dereference on: analyzing implies a
// session, and picture implies a waveform with at least one overview column.
WaveView::PaintState WaveView::stateOf (const Shown& s)
{
    // Tested before the waveform and whatever the source is, so a running analysis also takes over
    // the view while live input is selected.
    if (s.session != nullptr && s.session->analysis.publication().phase == FileAnalysis::AnalysisPhase::analysing)
        return PaintState::analyzing;
    if (s.waveform == nullptr || s.waveform->publishedOverviewCount.load (std::memory_order_acquire) <= 0
        || s.liveResetPending)
        return PaintState::empty;
    return PaintState::picture;
}

// Splits the view from top to bottom, each part taking at most what the parts before it left. A
// content height of 400 gives an overview of 104 (header 12, lanes 80, axis 12), a gap of 8 and a
// detail strip of 288, whose plot keeps 264 after its header and axis. At a height of 50 the
// overview takes everything and the detail parts are 0 high.
WaveView::PictureLayout WaveView::pictureLayout (int width, int height)
{
    PictureLayout l;
    // Clamped at 0 so that a view smaller than its insets doesn't pass negative sizes into the
    // divisions below.
    const float cw = std::max ((float) width - 2.0f * contentInset, 0.0f);
    const float ch = std::max ((float) height - 2.0f * contentInset, 0.0f);
    l.content = { contentInset, contentInset, cw, ch };

    const float overviewH = std::min (ch, std::max (overviewShare * ch, overviewMinimumHeight));
    const float hh = std::min (overviewH, headerRowHeight);
    const float axisH = std::min (overviewH - hh, axisRowHeight);
    const float lanesH = overviewH - hh - axisH;
    l.overviewHeight = overviewH;
    l.header = { contentInset, contentInset, cw, hh };
    l.overviewLanes = { contentInset, contentInset + hh, cw, lanesH };
    l.overviewAxis = { contentInset, contentInset + overviewH - axisH, cw, axisH };

    const float gap = std::min (ch - overviewH, stripGap);
    const float dy = contentInset + overviewH + gap;
    const float dh = ch - overviewH - gap;
    const float hh2 = std::min (dh, headerRowHeight);
    const float by = dy + hh2;
    const float bodyH = dh - hh2;
    // Across, the scale column comes first, then the gap, then the plot: a content width of 500
    // gives 24, 3 and 473.
    const float sw = std::min (cw, scaleColumnWidth);
    const float g3 = std::min (cw - sw, scaleToPlotGap);
    const float ah = std::min (bodyH, axisRowHeight);
    const float px = contentInset + sw + g3;
    const float pw = cw - sw - g3;
    const float ph = bodyH - ah;
    l.detailHeader = { contentInset, dy, cw, hh2 };
    l.scaleColumn = { contentInset, by, sw, ph };
    l.plot = { px, by, pw, ph };
    l.detailAxis = { px, by + ph, std::max (pw, 0.0f), ah };
    return l;
}

// Length in seconds, so 480000 frames at 48000 Hz give 10. The rate is held to at least 1, so an
// unset rate of 0 doesn't divide by zero.
double WaveView::durationOf (const ProgrammeWaveform& w)
{
    return (double) w.publishedTotalFrames.load (std::memory_order_acquire)
           / std::max (w.sampleRate.load (std::memory_order_relaxed), 1.0);
}

//==============================================================================
void WaveView::paint (juce::Graphics& g)
{
    // Painted first because everything after it is drawn on top.
    ViewFrame::paint (g, getWidth(), getHeight(), ViewFrame::plotFill);

    const auto s = shown();
    const auto layout = pictureLayout (getWidth(), getHeight());
    switch (stateOf (s))
    {
        case PaintState::analyzing:
            paintAnalyzing (g, layout.content, s.session->analysis);
            return;
        case PaintState::empty:
            paintEmpty (g, layout.content);
            return;
        case PaintState::picture:
            break;
    }

    // Only the picture state gets here, so the waveform is not null; with a file source it lies
    // inside the session, so the session isn't null either.
    const double duration = durationOf (*s.waveform);
    paintHeader (g, layout, s, duration);
    paintOverview (g, layout, s, duration);
    if (s.fileSource)
        paintFileDetail (g, layout, *s.session, duration);
    else
        paintLiveDetail (g, layout, *s.waveform, duration);
}

//==============================================================================
juce::String WaveView::analyzingText (const juce::String& fileName)
{
    // takeDrawn compares this same string, so a new file name triggers a repaint.
    return "ANALYZING" + ViewText::separator() + fileName;
}

void WaveView::paintAnalyzing (juce::Graphics& g, const juce::Rectangle<float>& content, const FileAnalysis& analysis) const
{
    const float cw = content.getWidth(), ch = content.getHeight();
    // The box is 260 wide in a content width of 300 and stays at 360 from a width of 400 on.
    const float bw = std::min (cw - analyzingSideMargin, analyzingMaxWidth);
    const float x0 = content.getX() + (cw - bw) / 2.0f;
    const float y0 = content.getY() + (ch - analyzingBlockHeight) / 2.0f;
    // Read once, so that the bar and the percentage show the same value even if the analysis
    // advances during the paint.
    const float progress = analysis.progress.load (std::memory_order_relaxed);

    g.setFont (Theme::label (captionFontHeight));
    g.setColour (captionColour);
    g.drawText (analyzingText (analysis.fileName), juce::Rectangle<float> (x0, y0, bw, analyzingTextHeight),
                juce::Justification::centred, true);

    // Content narrower than 40 px makes bw negative; without the clamp, the upper limit given to
    // jlimit below would fall under its lower one.
    const float trackWidth = std::max (bw, 0.0f);
    g.setColour (progressTrackColour);
    g.fillRoundedRectangle (x0, y0 + progressTop, trackWidth, progressHeight, progressCorner);
    // A progress outside 0..1 never draws beyond the track.
    const float fillWidth = juce::jlimit (0.0f, trackWidth, bw * progress);
    g.setColour (progressFillColour);
    g.fillRoundedRectangle (x0, y0 + progressTop, fillWidth, progressHeight, progressCorner);

    g.setFont (Theme::numeric (percentFontHeight));
    g.setColour (messageColour);
    // Rounded to the nearest whole percent: 0.376 fills 135 px of a 360 px track and reads 38%.
    g.drawText (juce::String ((juce::int64) std::lround (100.0 * progress)) + "%",
                juce::Rectangle<float> (x0, y0 + percentTop, bw, percentHeight), juce::Justification::centred, true);
}

juce::String WaveView::emptyText() const
{
    // A missing file is reported ahead of the source check, so its message appears with live input
    // selected too.
    const auto* session = processor.fileSessionAt (processor.currentSession);
    if (session != nullptr && session->missingPath.isNotEmpty())
        return "FILE MISSING" + ViewText::separator() + session->missingName + ViewText::separator() + session->missingPath;
    if (isFileSource())
        return "NO FILE ANALYZED";

    // Live input counts as available only when it is off or waiting for a choice and a handler is
    // installed to switch it on.
    const int input = processor.liveInputState.load();
    const bool canUseLiveInput = (input == QuillfenAudioProcessor::off || input == QuillfenAudioProcessor::chooseInput)
                                 && processor.setLiveInputEnabled != nullptr;
    return Theme::emptySourceText (canUseLiveInput, processor.isStandalone());
}

void WaveView::paintEmpty (juce::Graphics& g, const juce::Rectangle<float>& content) const
{
    g.setFont (Theme::label (messageFontHeight));
    g.setColour (messageColour);
    g.drawText (emptyText(), content, juce::Justification::centred, true);
}

//==============================================================================
juce::String WaveView::titleText (double durationSeconds) const
{
    // The duration matters only to the live title. As that text changes with the measured length,
    // addChangedAreas notices it and asks for the header row.
    if (isFileSource())
    {
        const auto* session = processor.fileSessionAt (processor.currentSession);
        return "FILE" + ViewText::separator() + (session != nullptr ? session->analysis.fileName.toUpperCase() : juce::String());
    }
    return "LIVE SESSION" + ViewText::separator() + formatDuration (durationSeconds) + " MEASURED";
}

WaveView::StatusChip WaveView::statusChip (juce::int64 nowTicks) const
{
    // The outcome depends on the clock as well as on the flags: a chip can turn stalled with
    // nothing else changing, so takeDrawn recomputes it with fresh ticks.
    const auto& engine = processor.filePlaybackEngine;
    const bool playing = engine.playing.load (std::memory_order_acquire);
    const bool delivering = engine.delivering.load (std::memory_order_acquire);
    const bool standalone = processor.isStandalone();

    // A device that has not called back yet, or not for a while, is stalled; so is a clock
    // that reads earlier than the last callback.
    const auto last = (juce::int64) processor.lastCallbackTicks.load (std::memory_order_acquire);
    const auto elapsed = nowTicks - last;
    const bool stalled = last == 0 || elapsed < 0
                         || juce::Time::highResolutionTicksToSeconds (elapsed) * 1000.0 >= stalledAfterMs;

    // Decided before the stall is considered, so a silent device changes nothing while no file is
    // playing.
    if (! playing)
        return standalone ? StatusChip { "READY" + ViewText::separator() + "PRESS PLAY TO AUDITION", captionColour }
                          : StatusChip { "HEARING LIVE INPUT", captionColour };

    // Outside the standalone app a stall replaces the message. In the standalone app the message
    // stays, and only the colour below changes.
    if (stalled && ! standalone)
        return { "HOST PROCESSING PAUSED" + ViewText::separator() + "START DAW PLAYBACK TO AUDITION", stalledColour };

    StatusChip chip = delivering ? StatusChip { "HEARING FILE", fileTitleColour } : StatusChip { "BUFFERING", captionColour };
    if (stalled)
        chip.colour = stalledColour;
    return chip;
}

std::array<juce::Rectangle<float>, 3> WaveView::legendItems (float contentWidth, float headerHeight)
{
    // The legend is aligned to the right edge of the content, and the x values are in view
    // coordinates, hence the inset.
    const float lw = std::min (contentWidth, legendWidth);
    float x = contentInset + contentWidth - lw;
    float remaining = lw;

    std::array<juce::Rectangle<float>, 3> items;
    for (auto& item : items)
    {
        const float width = std::min (remaining / 3.0f, legendItemWidth);
        item = { x, contentInset, width, headerHeight };
        x += width;
        remaining -= width;
    }
    return items;
}

// Dot inset plus text, never more than room. With a room of 200, a text of 80.4 gives 81 + 2 + 15
// = 98, while a text of 300 is held to 185 + 15 = 200. A room of 10, smaller than the inset, gives
// 10.
float WaveView::chipWidth (float room, float textWidth)
{
    return std::min (room, std::min (std::ceil (textWidth) + chipTextPadding, room - chipTextInset) + chipTextInset);
}

void WaveView::paintHeader (juce::Graphics& g, const PictureLayout& layout, const Shown& s, double duration) const
{
    const float cw = layout.content.getWidth();
    const float hh = layout.header.getHeight();
    const float top = layout.header.getY();
    // The width still free, counted from the left edge. The legend takes its part first, the chip
    // then ends where the legend begins, and the title gets the rest, so this order must stay.
    float titleW = cw;

    if (processor.waveSpectralColour)
    {
        const juce::Colour swatches[] = { lowBandColour, midBandColour, highBandColour };
        const char* const names[] = { "LOW", "MID", "HIGH" };
        const auto items = legendItems (cw, hh);
        g.setFont (Theme::label (captionFontHeight));
        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];
            // In a full slot of 9 the 7 px swatch has 1 px on either side, and the label starts 12
            // px into the item.
            const float slot = std::min (item.getWidth(), swatchSlot);
            g.setColour (swatches[i]);
            g.fillRoundedRectangle (item.getX() + (slot - swatchSize) / 2.0f, top + (hh - swatchSize) / 2.0f, swatchSize,
                                    swatchSize, swatchCorner);
            g.setColour (messageColour);
            g.drawText (names[i],
                        juce::Rectangle<float> (item.getX() + slot + swatchToLabel, top,
                                                std::max (item.getWidth() - slot - swatchToLabel, 0.0f), hh),
                        juce::Justification::centredLeft, true);
        }
        // Must equal the legend width computed in legendItems, or the chip would overlap the
        // legend or leave a gap.
        titleW -= std::min (cw, legendWidth);
    }

    if (s.fileSource)
    {
        const auto chip = statusChip (juce::Time::getHighResolutionTicks());
        const auto font = Theme::label (messageFontHeight);
        const float room = std::min (titleW, chipRoom);
        // Measured with the font the chip is drawn in; another font would cut the text or misplace
        // the chip's left edge.
        const float width = chipWidth (room, KestovarGUI::textWidth (font, chip.text));
        const float x = contentInset + titleW - width;

        g.setColour (chip.colour);
        g.fillEllipse (x, top + hh / 2.0f - chipDotSize / 2.0f, chipDotSize, chipDotSize);
        g.setFont (font);
        g.drawText (chip.text, juce::Rectangle<float> (x + chipTextInset, top, std::max (width - chipTextInset, 0.0f), hh),
                    juce::Justification::centredLeft, true);
        // Gives up the whole room rather than the chip's own width, so the title's bounds stay put
        // when the chip's text changes.
        titleW -= room;
    }

    g.setFont (Theme::label (captionFontHeight));
    g.setColour (s.fileSource ? fileTitleColour : captionColour);
    // One line at a minimum scale of 1: a title that is too long is shortened with an ellipsis
    // instead of being squeezed.
    g.drawFittedText (titleText (duration),
                      { (int) contentInset, (int) top, juce::roundToInt (titleW), juce::roundToInt (hh) },
                      juce::Justification::centredLeft, 1, 1.0f);
}

//==============================================================================
juce::String WaveView::fileDetailHeader (double spanSeconds, double cursorSeconds, bool current)
{
    // The span and cursor come first and the updating note is appended last, so the leading text
    // doesn't shift when the note comes or goes.
    auto text = "DETAIL" + ViewText::separator() + formatDuration (spanSeconds) + ViewText::separator() + "CURSOR "
                + Theme::transportTime (cursorSeconds);
    if (! current)
        text << ViewText::separator() << "UPDATING";
    return text;
}

juce::String WaveView::readingDetailHeader (double windowSeconds)
{
    // Names no cursor, unlike fileDetailHeader; the window length is the only part that varies.
    return "DETAIL" + ViewText::separator() + formatDuration (windowSeconds) + ViewText::separator() + "READING";
}

juce::String WaveView::liveDetailHeader (double windowSeconds)
{
    // Built like the reading header, with an ending that tells which edge of the strip is the
    // present.
    return "DETAIL" + ViewText::separator() + formatDuration (windowSeconds) + ViewText::separator() + "NOW AT RIGHT";
}
