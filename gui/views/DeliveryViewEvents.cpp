// DeliveryView: the event log's content (which events and mono fold-down regions it lists,

#include "gui/views/ViewText.h"
// in which order and within which limits), its texts and notes, and the context box of the
// live scope that is not judged.
#include "gui/views/DeliveryView.h"

#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

using kestovar::DeliveryScore;
using kestovar::DeliveryVerdict;
using kestovar::MonoFoldDistrust;
using kestovar::MonoFoldEvidence;
using Event = KestovarAnalyzer::DeliveryEvent;
using EventSnapshot = KestovarAnalyzer::DeliveryEventSnapshot;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    constexpr int attention = (int) DeliveryScore::attention;
    constexpr int review = (int) DeliveryScore::review;

    /** Values that cross no boundary, and every value of incomplete evidence. */
    const juce::Colour greyValue { Readout::captionColour };

    /** Seconds in whole microseconds, truncated; 0 for a time that has none. */
    std::int64_t wholeMicroseconds (double seconds)
    {
        // Truncation, unlike rounding, keeps two times within the same microsecond on one key:
        // 1.2345678 s becomes 1234567.
        const double microseconds = std::trunc (seconds * 1.0e6);
        constexpr double limit = 9.0e18;
        // Tested after the multiplication, so a finite time whose product overflows to infinity
        // also ends as 0, as NaN does. Casting such a value to an integer would be undefined.
        if (! std::isfinite (microseconds))
            return 0;
        // The limit of 9.0e18 sits below the largest 64-bit integer, about 9.22e18, so the cast
        // stays in range even after the limit is rounded to a double.
        return (std::int64_t) std::clamp (microseconds, -limit, limit);
    }

    /** An over is judged by its peak with the TRUE PEAK row's thresholds. */
    int overSeverity (float peakDbtp)
    {
        // The comparison is strict: a peak exactly on a threshold stays in the tier below. NaN
        // fails both comparisons and gets 0, which keeps the entry out of the list.
        if (peakDbtp > DeliveryVerdict::truePeakAttentionDbtp)
            return attention;
        return peakDbtp > DeliveryVerdict::truePeakReviewDbtp ? review : 0;
    }

    /** A DC onset is judged by its level with the DC OFFSET row's thresholds. */
    int dcSeverity (float level)
    {
        // Here the threshold itself belongs to the higher tier, unlike the overs. NaN again ends
        // as 0.
        if (level >= DeliveryVerdict::dcAttentionLevel)
            return attention;
        return level >= DeliveryVerdict::dcReviewLevel ? review : 0;
    }

    /** True when `a` is the better entry to list: the higher level (NaN losing to any
        number), the longer duration, the earlier start, the earlier end, the earlier build. */
    bool isBetter (const DeliveryView::VisibleEvent& a, const DeliveryView::VisibleEvent& b)
    {
        const bool aNan = std::isnan (a.level), bNan = std::isnan (b.level);
        // Exactly one level is NaN: `a` wins when `b` is the one without a number. When both are
        // NaN, the level comparison below is skipped too and the duration decides.
        if (aNan != bNan)
            return bNan;
        if (! aNan && a.level != b.level)
            return a.level > b.level;
        // Two one-sided tests instead of an inequality, so that a NaN duration, which a region
        // without a sample rate has, counts as a tie and falls through to the keys.
        if (a.durationSeconds > b.durationSeconds)
            return true;
        if (b.durationSeconds > a.durationSeconds)
            return false;
        // The keys are microseconds for events but sample positions for mono fold regions. They
        // may be compared because the selection only sets entries of one kind against each other;
        // the same holds for the level, whose unit differs by kind.
        if (a.keyStart != b.keyStart)
            return a.keyStart < b.keyStart;
        if (a.keyEnd != b.keyEnd)
            return a.keyEnd < b.keyEnd;
        // Serials are unique within one rebuild, so two different entries cannot tie and the
        // choice is repeatable.
        return a.serial < b.serial;
    }

    /** The order of the listed entries: by start, then kind, then build order. */
    bool listsBefore (const DeliveryView::VisibleEvent& a, const DeliveryView::VisibleEvent& b)
    {
        // A NaN start is neither before nor after another time, so it falls through to kind and
        // serial. That makes this no consistent ordering for std::sort, which may misbehave on
        // such a predicate.
        if (a.startSeconds < b.startSeconds)
            return true;
        if (b.startSeconds < a.startSeconds)
            return false;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.serial < b.serial;
    }

    const char* kindName (int kind)
    {
        // The mono fold kind has no case of its own and takes the default, so a kind added later
        // would also read "Mono fold" until it gets a case.
        switch (kind)
        {
            case DeliveryView::VisibleEvent::clipRun:          return "Near-full-scale samples";
            case DeliveryView::VisibleEvent::truePeakOver:     return "Inter-sample over";
            case DeliveryView::VisibleEvent::sustainedDcOnset: return "DC offset";
            default:                                           return "Mono fold";
        }
    }
}

//==============================================================================
void DeliveryView::rebuildVisibleEvents (const Event* events, int count, const EventSnapshot& eventSnapshot,
                                         const MonoFoldConsequence& monoFold, bool isFileMode)
{
    // Works in two stages: every candidate goes into workingEvents with a severity, then the
    // chosen ones are copied to shownEvents. Only the first workingCount slots belong to this
    // rebuild; what lies behind them may be left from an earlier one.
    workingCount = 0;
    // Hands out the next slot and does not check the capacity, so each caller must do that first.
    // The slot is reset because it may still hold an entry of an earlier rebuild, and its index
    // becomes the serial.
    const auto next = [this]() -> VisibleEvent&
    {
        auto& entry = workingEvents[(size_t) workingCount];
        entry = {};
        entry.serial = workingCount++;
        return entry;
    };

    // Events, in the order given.
    for (int i = 0; events != nullptr && i < count && workingCount < workingCapacity; ++i)
    {
        const auto& event = events[i];
        // Skipped before a slot is taken; calling next() first would leave a blank entry in the
        // working list.
        if (event.kind != Event::clip && event.kind != Event::truePeakOver && event.kind != Event::sustainedDc)
            continue; // a kind this reader does not know

        auto& entry = next();
        entry.kind = event.kind;
        entry.startSeconds = event.startSeconds;
        entry.hostSeconds = event.hostSeconds;
        entry.hostTimeValid = event.hostTimeValid;
        entry.durationSeconds = event.durationSeconds;
        entry.level = event.level;
        entry.inSettleWindow = event.inSettleWindow;
        entry.closed = event.closed;
        // An event has no separate end key, so between two events the end comparison in isBetter
        // is always a tie and the serial decides.
        entry.keyStart = entry.keyEnd = wholeMicroseconds (event.startSeconds);

        if (event.kind == Event::clip)
            entry.severity = review;
        else if (event.kind == Event::truePeakOver)
            entry.severity = overSeverity (event.level);
        else
        {
            // A severity of 0 leaves the entry in the working list, but neither selection pass
            // matches it and the not-shown counts pass over it.
            entry.severity = dcSeverity (event.level);
            entry.closed = true; // an onset is a moment
            entry.durationSeconds = 0.0;
        }
    }

    // Mono fold-down regions, only from evidence the MONO FOLD row would trust.
    const auto evidence = isFileMode ? MonoFoldEvidence::file : MonoFoldEvidence::live;
    // The file and live evidence are judged by their own rules, hence the choice above. The result
    // also decides further down whether displaced regions are reported.
    const bool regionsTrusted = DeliveryVerdict::distrustOf (monoFold, evidence) == MonoFoldDistrust::trusted;
    if (regionsTrusted)
    {
        // The count is used as an index bound for both arrays below, so it is held within their
        // size.
        const int retained = juce::jlimit (0, MonoFoldConsequence::maxRegions, (int) monoFold.regionCount);
        std::array<int, MonoFoldConsequence::maxRegions> order {};
        for (int i = 0; i < retained; ++i)
            order[(size_t) i] = i;
        // Sorts indices because the evidence is const. The order matters beyond display: it fixes
        // the serials the regions receive, and those settle later ties.
        std::sort (order.begin(), order.begin() + retained, [&] (int a, int b)
        {
            const auto& ra = monoFold.regions[(size_t) a];
            const auto& rb = monoFold.regions[(size_t) b];
            if (ra.startSample != rb.startSample)
                return ra.startSample < rb.startSample;
            if (ra.endSample != rb.endSample)
                return ra.endSample < rb.endSample;
            return ra.serial < rb.serial;
        });

        const double rate = monoFold.sampleRate;
        const auto addRegion = [&] (const MonoFoldEventRegion& region, bool open)
        {
            // Events were added first, so regions only get the slots those left over.
            if (workingCount >= workingCapacity)
                return;
            const double r = MonoFoldConsequence::foldCoefficientOf (region.worstLL, region.worstRR, region.worstLR);
            // The fold coefficient falls as the loss grows, so a region above the threshold did
            // not lose enough to be listed.
            if (r > MonoFoldConsequence::regionThreshold)
                return;

            auto& entry = next();
            entry.kind = VisibleEvent::monoFoldRegion;
            // Whatever passed the threshold is at least REVIEW, so a region never has severity 0.
            entry.severity = r <= DeliveryVerdict::monoFoldAttentionCoefficient ? attention : review;
            const bool hasRate = rate > 0.0;
            // The positions are samples and the end is exclusive: at 48000 Hz a region from 96000
            // to 120000 starts at 2.0 s and lasts 0.5 s. Without a rate the duration is NaN, which
            // logLineText leaves out because NaN is not greater than 0.
            entry.startSeconds = hasRate ? (double) region.startSample / rate : 0.0;
            entry.hostSeconds = entry.startSeconds;
            entry.durationSeconds = hasRate ? (double) (region.endSample - region.startSample) / rate
                                            : std::numeric_limits<double>::quiet_NaN();
            // For a region the level holds the excess loss in dB, so "higher is better" in
            // isBetter means the region that loses most.
            entry.level = (float) MonoFoldConsequence::excessLossDb (r);
            // A truncated region is treated like the open one: its true length is unknown, so the
            // log prints no duration for it.
            entry.closed = ! open && ! region.truncated;
            const double correlation = MonoFoldConsequence::normalisedCorrelationOf (region.worstLL, region.worstRR,
                                                                                     region.worstLR);
            // NaN marks a correlation that cannot be computed. The flag carries that fact, and the
            // stored 0 must not be read without it.
            entry.correlationValid = ! std::isnan (correlation);
            entry.correlation = entry.correlationValid ? (float) correlation : 0.0f;
            entry.keyStart = region.startSample;
            entry.keyEnd = region.endSample;
        };

        for (int i = 0; i < retained; ++i)
            addRegion (monoFold.regions[(size_t) order[(size_t) i]], false);
        // The region still in progress is held apart from the finished ones and is added last, so
        // it has the highest serial.
        if (monoFold.regionOpen)
            addRegion (monoFold.openRegion, true);
    }

    // The entries to list: ATTENTION first, then REVIEW, each in rounds that take the best
    // unlisted entry of every kind, so that one busy kind cannot hide the others.
    std::array<bool, workingCapacity> listed {};
    shownCount = 0;
    // Say there are three ATTENTION overs and one ATTENTION DC onset. The first round takes the
    // worst over and the onset, the next two rounds one over each, and the fourth takes nothing
    // and ends the pass. REVIEW entries then compete for the slots that remain.
    for (const int severity : { attention, review })
    {
        for (bool tookSome = true; tookSome && shownCount < listedCapacity;)
        {
            tookSome = false;
            // The walk relies on the kinds being numbered from 0 without gaps. The capacity is
            // tested here as well, since a round can fill the list halfway through.
            for (int kind = 0; kind < VisibleEvent::kindCount && shownCount < listedCapacity; ++kind)
            {
                int best = -1;
                for (int i = 0; i < workingCount; ++i)
                {
                    const auto& entry = workingEvents[(size_t) i];
                    if (listed[(size_t) i] || entry.severity != severity || entry.kind != kind)
                        continue;
                    if (best < 0 || isBetter (entry, workingEvents[(size_t) best]))
                        best = i;
                }
                if (best < 0)
                    continue;
                // Marked by working index, which both keeps the entry out of later rounds and lets
                // the counts below find what was left over.
                listed[(size_t) best] = true;
                shownEvents[(size_t) shownCount++] = workingEvents[(size_t) best];
                tookSome = true;
            }
        }
    }

    // Listed by start; an insertion sort keeps a NaN time from upsetting the order.
    for (int i = 1; i < shownCount; ++i)
        for (int j = i; j > 0 && listsBefore (shownEvents[(size_t) j], shownEvents[(size_t) j - 1]); --j)
            std::swap (shownEvents[(size_t) j], shownEvents[(size_t) j - 1]);

    notShownAttention = notShownReview = 0;
    for (int i = 0; i < workingCount; ++i)
    {
        if (listed[(size_t) i])
            continue;
        const int severity = workingEvents[(size_t) i].severity;
        notShownAttention += severity == attention ? 1 : 0;
        notShownReview += severity == review ? 1 : 0;
    }
    notShownTotal = notShownAttention + notShownReview;

    eventLogValid = eventSnapshot.valid;
    // An invalid snapshot must not feed a note about missing details, so its count is dropped.
    // emptyLogText uses the validity to tell an empty log from an unreadable one.
    earlierEventDetails = eventSnapshot.valid ? eventSnapshot.earlierEvents : 0;
    omittedMonoFoldRegions = regionsTrusted ? monoFold.regionsDisplaced : 0;
}

//==============================================================================
juce::String DeliveryView::logTitle() const
{
    juce::String title = "EVENT LOG" + ViewText::separator() + (fileMode ? "PROGRAM" : "SESSION") + ViewText::separator() + "NEWEST FIRST";
    // With the current pass selected, a reader could take the log for that pass alone, so the
    // title says otherwise.
    if (! fileMode && scopeBar.selectedIndex == currentPass)
        title << "  (the log is always session-wide)";
    return title;
}

juce::String DeliveryView::logTimeText (const VisibleEvent& entry) const
{
    return timeText (entry.startSeconds, entry.hostSeconds, entry.hostTimeValid, fileMode);
}

juce::String DeliveryView::logLineText (const VisibleEvent& entry) const
{
    juce::String text (kindName (entry.kind));
    if (entry.kind == VisibleEvent::monoFoldRegion)
    {
        text << ViewText::separator() << excessLossText (entry.level);
        if (entry.correlationValid)
            text << ViewText::separator() << "r " << juce::String (entry.correlation, 2);
    }
    // The length is printed only once it is final. DC onsets, stored with duration 0, and regions
    // without a sample rate, stored with NaN, both fail this test.
    if (entry.closed && entry.durationSeconds > 0.0)
        text << ViewText::separator() << millisecondsText (entry.durationSeconds) << " ms";
    if (! entry.closed)
        text << ViewText::separator() << (fileMode ? "to end of program" : "continuing");
    if (entry.inSettleWindow)
        text << ViewText::separator() << "transport start";
    return text;
}

juce::String DeliveryView::emptyLogText() const
{
    if (fileMode)
    {
        // Only the ready phase leaves the switch, so an analysed file without entries gets the
        // same answer as an empty live log.
        switch ((Phase) filePhase)
        {
            case Phase::failed:    return "That file could not be analyzed";
            case Phase::analysing: return juce::String::fromUTF8 ("Analyzing…");
            case Phase::idle:      return "No file loaded";
            case Phase::ready:     break;
        }
    }
    return eventLogValid ? "No events recorded" : "Event log momentarily unavailable";
}

DeliveryView::LogNotes DeliveryView::logNotes() const
{
    LogNotes notes;
    // Does not check the capacity: at most four lines are added, three conditional ones and the
    // closing remark, so the array has to hold four.
    const auto add = [&notes] (juce::String line) { notes.lines[(size_t) notes.count++] = std::move (line); };

    if (notShownTotal > 0)
    {
        juce::String breakdown;
        // Three ATTENTION and two REVIEW entries left over read "5 more reportable events not
        // shown (3 attention, 2 review)"; a single tier is named without its number.
        if (notShownAttention > 0 && notShownReview > 0)
            breakdown << notShownAttention << " attention, " << notShownReview << " review";
        else if (notShownAttention > 0)
            breakdown = "all attention";
        else
            breakdown = "all review";
        add (juce::String (notShownTotal)
             + (notShownTotal == 1 ? " more reportable event not shown (" : " more reportable events not shown (")
             + breakdown + ")");
    }
    if (earlierEventDetails > 0)
        add (juce::String ((juce::int64) earlierEventDetails)
             + (earlierEventDetails == 1 ? " earlier event detail is outside the available history"
                                         : " earlier event details are outside the available history"));
    if (omittedMonoFoldRegions > 0)
        add (juce::String ((juce::int64) omittedMonoFoldRegions)
             + (omittedMonoFoldRegions == 1 ? " mono-fold region omitted beyond the 64 most severe"
                                            : " mono-fold regions omitted beyond the 64 most severe"));
    // Comes last because it depends on whether any note was added before it.
    if (notes.count > 0)
        add ("Detail limits do not change delivery verdicts.");
    return notes;
}

//==============================================================================
DeliveryView::ContextBox DeliveryView::contextBox() const
{
    const auto reviewAmber = statusColour (review);
    const auto attentionRed = statusColour (attention);

    ContextBox box;
    // The box shows whichever live scope is not selected: the pass while the session is judged,
    // otherwise the session. Only the pass can be reported as unavailable.
    const bool otherIsPass = scopeBar.selectedIndex == session;
    box.title = otherIsPass ? "CURRENT PASS CONTEXT" : "SESSION CONTEXT";
    if (otherIsPass && ! passAvailable)
    {
        box.unavailable = true;
        return box;
    }

    const auto& s = otherIsPass ? passSnapshot : sessionSnapshot;
    auto peakColour = greyValue;
    // Colour and number are decided apart: with incomplete evidence a valid peak is still printed
    // below, but in grey, so that it does not look like a verdict.
    if (DeliveryVerdict::isTruePeakEvidenceComplete (s))
    {
        const auto score = DeliveryVerdict::scoreTruePeak (s);
        peakColour = score == DeliveryScore::attention ? attentionRed
                   : score == DeliveryScore::review    ? reviewAmber
                                                       : greyValue;
    }

    box.lines[0] = { "WORST TRUE PEAK",
                     s.truePeakValid ? juce::String (s.truePeakDbtp, 1) + " dBTP" : juce::String::fromUTF8 ("–"),
                     peakColour };
    box.lines[1] = { "NEAR FULL SCALE", juce::String ((juce::int64) s.clipFrames),
                     s.clipFrames != 0 ? reviewAmber : greyValue };
    // Any over turns this line red, whatever its peak; the severity an over gets in the log plays
    // no part here.
    box.lines[2] = { "INTER-SAMPLE OVERS", juce::String ((juce::int64) s.truePeakOverEvents),
                     s.truePeakOverEvents != 0 ? attentionRed : greyValue };
    box.lines[3] = { "MEASURED", Theme::mmss (s.elapsedSeconds), greyValue };
    return box;
}
