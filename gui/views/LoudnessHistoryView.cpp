/*
 * Fills five buffers of time-stamped samples with loudness history and derives from them the time
 * window and the texts around the plots. A refresh picks the source, grows the buffers if needed,
 * then copies either the live rings or the file's series up to the cursor, oldest sample first.
 * Growth has to come before the copy, since both intakes cut what they take to the common
 * capacity. sampleCounts says how much of each buffer is valid; the vectors' sizes are capacity,
 * not content. A digest over the valid samples, together with the mode flags, then decides whether
 * to repaint.
 */
#include "gui/views/LoudnessHistoryView.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

    // The legend's swatches: the traces' own colours, the dashed ones less transparent.
    const juce::Colour shortTermInk { KestovarGUIPalette::textPrimary };
    const juce::Colour dashedLegendInk { KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0xbf) };
    const juce::Colour truePeakLegendInk { QuillfenLookAndFeel::meterNearClip };

    // A cursor exactly on a 0.2 s boundary must count that value: the quotient of two
    // decimal fractions can land a hair below the whole number it stands for.
    constexpr double cursorIndexTolerance = 1.0e-9;
}

LoudnessHistoryView::LoudnessHistoryView (QuillfenAudioProcessor& p)
    : processor (p)
{
    rangeBar.items = { "-30", "-45", "-60" };
    rangeBar.itemTooltips = { "Show -30 to 0 LUFS. Suits mastered program material.",
                              "Show -45 to 0 LUFS. Suits mixes with wide level variation.",
                              "Show -60 to 0 LUFS. The full range, including quiet passages and fades." };
    rangeBar.selectedIndex = range30;
    rangeBar.focusedIndex = range30;
    rangeBar.updateAccessibleDescription();
    // The range alters how the samples are drawn and not which ones are held, so a repaint is
    // enough and no new intake is needed.
    rangeBar.onChange = [this] (int) { repaint(); };
    addAndMakeVisible (rangeBar);
    KestovarGUI::nameMembers ({ { &rangeBar, "rangeBar" } });

    // Text widths are measured once here and stored, the badge's included. They depend on the font
    // heights, so they hold as long as those are constants.
    const auto legendFont = Theme::label (legendFontHeight);
    const auto entry = [&legendFont] (const char* name, juce::Colour colour)
    {
        return LegendEntry { name, colour, KestovarGUI::textWidth (legendFont, name) };
    };
    levelLegend = { entry ("LUFS-S", shortTermInk), entry ("LUFS-I", dashedLegendInk),
                    entry ("TRUE PEAK", truePeakLegendInk) };
    lowerLegend = { entry ("CREST", shortTermInk), entry ("LRA", dashedLegendInk) };
    badgeTextWidth = KestovarGUI::textWidth (Theme::label (badgeFontHeight), offlineBadgeText());

    // The rings may still have size 0 at this point; the minimum of 1 gives each buffer a slot,
    // and refresh grows them later.
    ensureCapacity (std::max (processor.liveAnalyzer.getHistory (FileHistory::Series::shortTermLufs).getSize(), 1));
    cursorIndex = -1;
}

LoudnessHistoryView::~LoudnessHistoryView() = default;

juce::String LoudnessHistoryView::getViewName() const
{
    return "HISTORY";
}

juce::String LoudnessHistoryView::getShortViewName() const
{
    return "HIST";
}

juce::String LoudnessHistoryView::getViewTooltip() const
{
    return "Loudness history.\nShort-term and integrated loudness with true peak on one axis, so headroom reads as "
           "the gap between the traces. Crest factor and loudness range are plotted below.";
}

std::vector<AnalysisView::ControlStripItem> LoudnessHistoryView::getControlStripItems()
{
    return { { &rangeBar, rangeBarWidth } };
}

bool LoudnessHistoryView::hasViewReset() const
{
    return ! fileMode;
}

void LoudnessHistoryView::onViewReset()
{
    // The five buffers are not touched here; they follow at the next refresh, which copies the
    // live histories again.
    processor.liveAnalyzer.resetHistory();
    repaint();
}

juce::String LoudnessHistoryView::getViewResetTooltip() const
{
    return "Clear all plotted history.\nThe underlying loudness measurements are not restarted -- use the Session "
           "Reset in the header for that.";
}

float LoudnessHistoryView::floorForSegment (int segment) noexcept
{
    switch (segment)
    {
        case range45: return -45.0f;
        case range60: return -60.0f;
        default:      return -30.0f;
    }
}

std::vector<LoudnessHistoryView::Sample>& LoudnessHistoryView::samplesOf (Trace trace) noexcept
{
    switch (trace)
    {
        case integrated:    return integratedSamples;
        case truePeak:      return truePeakSamples;
        case crest:         return crestSamples;
        case loudnessRange: return loudnessRangeSamples;
        case shortTerm:
        default:            return shortTermSamples;
    }
}

const std::vector<LoudnessHistoryView::Sample>& LoudnessHistoryView::samplesOf (Trace trace) const noexcept
{
    // The non-const overload merely picks a member and writes nothing, and the result goes out as
    // const again, so the cast lets one switch serve both.
    return const_cast<LoudnessHistoryView*> (this)->samplesOf (trace);
}

//==============================================================================
void LoudnessHistoryView::refresh (double)
{
    // Kept before the intake overwrites them, for the comparison at the end. The live intake sets
    // offlineRender and the file intake sets filePhase, so each keeps its last value while the
    // other source is shown.
    const bool wasFileMode = fileMode, wasOfflineRender = offlineRender;
    const auto previousPhase = filePhase;

    fileMode = processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    KestovarGUI::refreshFocusRing (rangeBar);

    // The live rings get their size when the analyzer is first prepared, which may come
    // after this view was built.
    ensureCapacity (processor.liveAnalyzer.getHistory (FileHistory::Series::shortTermLufs).getSize());

    if (fileMode)
        sampleFileHistory();
    else
        sampleLiveHistory();

    // Most ticks bring no new sample: then nothing shown has changed.
    const auto digest = samplesDigest();
    // The flags count beside the digest because with empty buffers the digest stays the same while
    // emptyMessage changes, for example from "ANALYZING FILE" to "FILE COULD NOT BE ANALYZED". The
    // first refresh repaints in any case.
    const bool changed = ! refreshedOnce || digest != refreshedSamplesDigest || fileMode != wasFileMode
                         || offlineRender != wasOfflineRender || filePhase != previousPhase;
    refreshedSamplesDigest = digest;
    refreshedOnce = true;
    if (changed)
        repaint();
}

std::uint64_t LoudnessHistoryView::samplesDigest() const noexcept
{
    // A multiply-rotate mix over every word drawn from: a change anywhere changes the digest
    // (two different histories agree on it with a chance of about 2^-64).
    std::uint64_t digest = 0x9e3779b97f4a7c15ull;
    const auto mix = [&digest] (std::uint64_t word)
    {
        digest ^= word * 0xff51afd7ed558ccdull;
        digest = ((digest << 31) | (digest >> 33)) * 0xc4ceb9fe1a85ec53ull;
    };

    for (int trace = 0; trace < traceCount; ++trace)
    {
        const int count = sampleCounts[(size_t) trace];
        // The trace number sits above the 32 bits of the count: 300 samples of trace 2 give 2 ×
        // 2^32 + 300. The same samples under another trace, or split differently between traces,
        // thus mix differently. Going through the unsigned 32-bit type keeps a sign from spreading
        // into the trace's bits.
        mix ((std::uint64_t) (std::uint32_t) count | ((std::uint64_t) trace << 32));
        const auto& samples = samplesOf ((Trace) trace);
        for (int i = 0; i < count; ++i)
        {
            const auto& sample = samples[(size_t) i];
            // Bit patterns are mixed instead of numbers, so a NaN that stays the same does not
            // count as a change.
            mix (std::bit_cast<std::uint64_t> (sample.timeSeconds));
            mix ((std::uint64_t) std::bit_cast<std::uint32_t> (sample.value));
        }
    }
    return digest;
}

void LoudnessHistoryView::ensureCapacity (int size)
{
    // The buffers never shrink, and all five are resized together, because capacity() looks at the
    // short-term buffer alone and speaks for the rest.
    if (size <= capacity())
        return;

    for (int trace = 0; trace < traceCount; ++trace)
        samplesOf ((Trace) trace).resize ((size_t) size);
}

void LoudnessHistoryView::sampleLiveHistory()
{
    for (int trace = 0; trace < traceCount; ++trace)
    {
        // One ring copy per lock hold, into storage sized before the lock is taken.
        auto& ring = ringCopies[(size_t) trace];
        processor.liveAnalyzer.getHistory (seriesOfTrace[(size_t) trace]).copyContents (ring);

        const int size = (int) ring.samples.size();
        const int held = std::min (ring.count, size);
        // Zero for an empty ring, which also keeps the modulo below from dividing by zero.
        const int taken = size > 0 && held > 0 ? std::min (capacity(), held) : 0;

        // The newest `taken` samples end just before the write index; copy them oldest first.
        auto& destination = samplesOf ((Trace) trace);
        // The added size brings a negative remainder back into the ring. With size 10, write index
        // 3 and 5 samples taken, (3 - 5) % 10 is -2, which becomes 8, and the loop copies slots 8,
        // 9, 0, 1 and 2.
        const int first = taken > 0 ? ((ring.writeIndex - taken) % size + size) % size : 0;
        for (int i = 0; i < taken; ++i)
            destination[(size_t) i] = ring.samples[(size_t) ((first + i) % size)];

        sampleCounts[(size_t) trace] = taken;
    }

    offlineRender = processor.liveAnalyzer.offlineRender.load (std::memory_order_relaxed);
}

void LoudnessHistoryView::sampleFileHistory()
{
    // Cleared first, so that each early return below, and a series found empty in copySeries,
    // leaves nothing to plot.
    sampleCounts.fill (0);

    const auto* session = processor.fileSessionAt (processor.currentSession);
    filePhase = session != nullptr ? session->analysis.publication().phase : FileAnalysis::AnalysisPhase::idle;

    const auto* history = session != nullptr ? &session->analysis.history : nullptr;
    // `history` is null only without a session, and then the phase is idle, so the first test ends
    // the condition before the pointer is used. The ready flag is loaded with acquire order ahead
    // of the count and the series.
    if (filePhase != FileAnalysis::AnalysisPhase::ready || ! history->ready.load (std::memory_order_acquire))
    {
        cursorIndex = -1;
        return;
    }

    const auto valuesPerSeries = history->sampleCount.load (std::memory_order_acquire);
    // A cursor that is negative or not finite counts as the start of the file.
    const double cursorSeconds = std::isfinite (session->cursorSeconds) ? std::max (session->cursorSeconds, 0.0) : 0.0;
    // The number of values complete at the cursor. For 0.6 s the division gives
    // 2.9999999999999996, which floor alone would turn into 2; with the tolerance it is 3.
    const auto valuesBeforeCursor = (std::int64_t) std::floor (cursorSeconds / fileSampleSeconds + cursorIndexTolerance);

    if (valuesPerSeries <= 0 || valuesBeforeCursor <= 0)
    {
        cursorIndex = -1;
        return;
    }

    // From a count to an index: 3 values before the cursor make index 2. A cursor beyond the
    // analysed length stays on the last value.
    cursorIndex = std::min (valuesBeforeCursor - 1, valuesPerSeries - 1);
    for (int trace = 0; trace < traceCount; ++trace)
        copySeries (*history, seriesOfTrace[(size_t) trace], (Trace) trace);
}

void LoudnessHistoryView::copySeries (const FileHistoryStore& history, FileHistory::Series series, Trace trace)
{
    // Sized before the lock is taken, so no allocation happens while it is held.
    seriesScratch.resize ((size_t) capacity());

    std::int64_t first = 0, count = 0;
    {
        // The hold covers just the raw copy; the time stamps are worked out after it is released.
        const juce::ScopedLock hold (history.lock);
        const auto& values = history.series[FileHistory::indexOf (series)];
        if (values.empty())
            return;

        // Held to this series' own length, which is checked here rather than assumed equal to the
        // shared sample count.
        const auto last = std::clamp<std::int64_t> (cursorIndex, 0, (std::int64_t) values.size() - 1);
        // Keeps the newest values that fit and ends at the cursor. With a capacity of 100 and
        // cursor index 249, `first` is 150 and `count` 100, so the stamps run from 30.2 s to 50.0
        // s.
        first = std::max<std::int64_t> (last - capacity() + 1, 0);
        count = last - first + 1;
        std::copy_n (values.begin() + first, count, seriesScratch.begin());
    }

    // Series value j belongs to (j + 1) × 0.2 s of the file.
    auto& destination = samplesOf (trace);
    for (std::int64_t i = 0; i < count; ++i)
        destination[(size_t) i] = { (double) (first + i + 1) * fileSampleSeconds, seriesScratch[(size_t) i] };

    sampleCounts[(size_t) trace] = (int) count;
}

//==============================================================================
LoudnessHistoryView::TimeWindow LoudnessHistoryView::timeWindow() const noexcept
{
    TimeWindow window;
    double latest = 0.0;
    for (int trace = 0; trace < traceCount; ++trace)
    {
        const int count = sampleCounts[(size_t) trace];
        if (count <= 0)
            continue;

        const auto& samples = samplesOf ((Trace) trace);
        // The intakes store the oldest sample first, so the two ends of a buffer are its earliest
        // and latest times.
        const double first = samples[0].timeSeconds, last = samples[(size_t) count - 1].timeSeconds;
        // `empty` also marks the first trace that has samples, so it may be cleared only after
        // both the start and the latest time are taken.
        window.start = window.empty ? first : std::min (window.start, first);
        latest = window.empty ? last : std::max (latest, last);
        window.empty = false;
    }

    // Samples from 10.0 s to 10.4 s give a span of 1 s, not 0.4 s, and a single sample does not
    // give a span of zero.
    if (! window.empty)
        window.span = latest - window.start > 1.0 ? latest - window.start : 1.0;
    return window;
}

juce::String LoudnessHistoryView::emptyMessage() const
{
    if (fileMode)
    {
        switch (filePhase)
        {
            case FileAnalysis::AnalysisPhase::failed:    return "FILE COULD NOT BE ANALYZED";
            case FileAnalysis::AnalysisPhase::analysing: return "ANALYZING FILE";
            case FileAnalysis::AnalysisPhase::idle:      return "NO FILE LOADED";
            case FileAnalysis::AnalysisPhase::ready:
            default:                                     break;
        }
        // Reached when the analysis is ready but nothing was copied, as with a cursor before the
        // first value at 0.2 s.
        return "HISTORY BEGINS AT " + Axis::formatFixed (fileSampleSeconds, 1) + " s";
    }

    return offlineRender ? "HISTORY SUSPENDED DURING OFFLINE RENDER" : "NO HISTORY YET";
}

juce::String LoudnessHistoryView::offlineBadgeText()
{
    // The middle dot is given as UTF-8 bytes and needs fromUTF8, since juce::String takes a plain
    // char literal to be ASCII.
    return "OFFLINE RENDER" + juce::String::fromUTF8 (" \xc2\xb7 ") + "HISTORY PAUSED";
}
