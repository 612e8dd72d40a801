/*
 * Turns a finished analysis into an entry's verdict, report and markers. summarise judges the
 * delivery once and hands that judgement to the append helpers, which write the report section by
 * section and add markers for the gaps, regions and events they list. mainFinding later reads the
 * report text back, so the captions, blanks and status words are a format shared by writer and
 * reader. Report and markers are appended to, so the caller empties them first, and sortMarkers
 * has to follow because markers arrive by section, not by time.
 */
#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcDelivery.h"
#include "engine/DeliveryVerdict.h"
#include "gui/views/DeliveryView.h"

#include <algorithm>
#include <cmath>

using kestovar::DeliveryScore;
using kestovar::DeliveryVerdict;
using kestovar::MonoFoldDistrust;
using kestovar::MonoFoldEvidence;

namespace
{
    using Snapshot = KestovarAnalyzer::DeliverySnapshot;
    using Event = KestovarAnalyzer::DeliveryEvent;

    // The three blanks between a check's caption, its status word and its detail.
    const char* const gap3 = "   ";

    /** The level that decides a near-full-scale frame, printed in the report's NEAR FULL
        SCALE line. */
    constexpr float nearFullScaleLevel = 0.999f;

    juce::String word (DeliveryScore score)
    {
        return DeliveryView::statusWord ((int) score);
    }

    juce::String fixed (double value, int decimals)
    {
        return BatchQcDelivery::decimals (value, decimals);
    }

    juce::String count (std::int64_t n)
    {
        return juce::String ((juce::int64) n);
    }

    float largerDcLevel (const Snapshot& s)
    {
        return std::max (s.dcLevelL, s.dcLevelR);
    }

    /** The time of the larger DC level; the earlier time when both levels are equal. */
    double dcSeconds (const Snapshot& s)
    {
        if (s.dcLevelL > s.dcLevelR)
            return s.dcSecondsL;
        if (s.dcLevelR > s.dcLevelL)
            return s.dcSecondsR;
        return std::min (s.dcSecondsL, s.dcSecondsR);
    }

    /** What a report line names an event kind; empty for a kind the engine does not write,
        which is left out. */
    juce::String eventLabel (int kind)
    {
        switch (kind)
        {
            case Event::clip:         return "Near full scale";
            case Event::truePeakOver: return "Inter-sample over";
            case Event::sustainedDc:  return "DC onset";
            default:                  return {};
        }
    }

    bool isRegionAttention (const MonoFoldEventRegion& region)
    {
        // A sum that is zero, negative or not finite gives no usable coefficient. Such a region is
        // not raised to attention, and appendRegions then lists it as review.
        const double energy = region.worstLL + region.worstRR;
        if (! (std::isfinite (energy) && energy > 0.0))
            return false;
        const double r = MonoFoldConsequence::foldCoefficientOf (region.worstLL, region.worstRR, region.worstLR);
        return DeliveryVerdict::scoreFoldCoefficient (r) == DeliveryScore::attention;
    }

    /** The entry's verdict: the shared delivery judgement of the whole file, with a PASS
        raised to REVIEW by suspected digital gaps. */
    DeliveryScore batchVerdict (const FileAnalysisResult& result, const DeliveryVerdict& judged)
    {
        // Only a PASS is changed: a single candidate makes it REVIEW, while ATTENTION or
        // INCOMPLETE stays as judged.
        if (judged.verdict == DeliveryScore::pass && result.gaps.candidateCount != 0)
            return DeliveryScore::review;
        return judged.verdict;
    }

    // Uses entry.format, so summarise has to fill that in first. The format line becomes the first
    // line of the report, which mainFinding returns for verdicts such as INCOMPLETE.
    void appendHeader (BatchQcWorkspace::Entry& entry, const FileAnalysisResult& result)
    {
        entry.report << entry.format << " / " << fixed (result.seconds, 3) << " s\n"
                     << "Integrated " << fixed (result.integratedLufs, 2)
                     << " LUFS   |   LRA " << fixed (result.loudnessRange, 2)
                     << " LU   |   PLR " << fixed (result.plrDb, 2) << " dB\n\n";
    }

    // mainFinding finds a check by its caption, three blanks, the status word and three blanks at
    // the start of a line. The captions here carry their first three blanks in the literal, so
    // changing gap3 alone would break that match.
    void appendChecks (juce::String& report, const Snapshot& s, const MonoFoldConsequence& monoFold,
                       const DeliveryVerdict& judged)
    {
        // Incomplete evidence overrides the score, yet a valid measured value is still printed
        // after the word.
        report << "TRUE PEAK   " << (judged.truePeakEvidenceComplete ? word (judged.truePeak) : word (DeliveryScore::incomplete));
        if (s.truePeakValid)
        {
            report << gap3 << fixed (s.truePeakDbtp, 2) << " dBTP at " << fixed (s.truePeakSeconds, 3) << " s";
            // The distance to the threshold stands in brackets because mainFinding cuts the detail
            // at the first bracket, which keeps the list row short.
            if (s.truePeakDbtp > DeliveryVerdict::truePeakReviewDbtp)
                report << "   (" << fixed ((double) s.truePeakDbtp - (double) DeliveryVerdict::truePeakReviewDbtp, 2)
                       << " dB above the review threshold)";
        }
        report << "\nReview above " << fixed (DeliveryVerdict::truePeakReviewDbtp, 2)
               << " dBTP, attention above " << fixed (DeliveryVerdict::truePeakAttentionDbtp, 2) << " dBTP.\n";

        // The frame count is printed for every status, 0 included.
        report << "NEAR FULL SCALE   " << word (judged.nearFullScale) << gap3 << count (s.clipFrames)
               << " frames at or above " << fixed (nearFullScaleLevel, 3) << " full scale\n";

        report << "INTER-SAMPLE OVERS   " << count (s.truePeakOverEvents) << " events (informational)\n";

        // An enabled record that is not trusted scores INCOMPLETE; one that is not enabled N/A.
        report << "MONO FOLD   " << word (judged.monoFold);
        // The loss is printed only for a trusted record with a finite coefficient; otherwise the
        // status word stands alone and the line has no detail.
        if (judged.monoFoldDistrust == MonoFoldDistrust::trusted && DeliveryVerdict::hasFiniteWorstFoldCoefficient (monoFold))
        {
            // A coefficient of -1 or below is put into words, and no dB figure is computed for it.
            const double r = monoFold.worstFoldCoefficient();
            report << gap3;
            if (r <= -1.0)
                report << "total cancellation";
            else
                report << fixed (MonoFoldConsequence::excessLossDb (r), 2) << " dB excess loss";
        }
        // These limits are plain text, unlike those of the true peak line, which come from the
        // constants. A change of the thresholds in DeliveryVerdict has to be repeated here and in
        // the DC line below.
        report << "\nReview at 1 dB, attention at 5 dB excess loss.\n";

        report << "SUSTAINED DC   " << word (judged.sustainedDc);
        // The level is an amplitude relative to full scale: 0.001 prints as -60.00 dBFS and 0.01
        // as -40.00. The time is that of the channel whose level is printed.
        if (s.sustainedDc)
            report << gap3 << fixed (20.0 * std::log10 ((double) largerDcLevel (s)), 2) << " dBFS at "
                   << fixed (dcSeconds (s), 3) << " s";
        report << "\nReview at -60 dBFS, attention at -40 dBFS.\n\n";
    }

    // Lists the stored candidates, each with a marker at its start. The heading counts all that
    // were found, which can be more than were stored.
    void appendGaps (BatchQcWorkspace::Entry& entry, const FileAnalysisResult& result)
    {
        const auto& gaps = result.gaps;
        const double rate = result.sampleRate;
        entry.report << "SUSPECTED DIGITAL GAPS   " << count (gaps.candidateCount) << " candidates\n"
                     << "Abrupt 10-250 ms digital-zero runs. Audition before deciding whether they are defects.\n";

        // Limited to the storage size at both ends before it is used as an index bound.
        const auto stored = (int) std::clamp<std::int64_t> (gaps.storedCount, 0, DigitalGapScan::maxStored);
        for (int i = 0; i < stored; ++i)
        {
            const auto& gap = gaps.candidates[(size_t) i];
            // Frames become time through the file's own rate: at 48000 Hz, start frame 96000 is
            // 2.000 s and a length of 960 frames is 20.0 ms.
            const double start = (double) gap.startFrame / rate;
            // Mono is decided by the channel count before the mask is looked at. For other files
            // mask 3 means both channels, 1 the left, and the remaining values are printed as R.
            const char* channels = result.numChannels == 1 ? "Mono"
                                 : gap.channelMask == 3   ? "L + R"
                                 : gap.channelMask == 1   ? "L"
                                                          : "R";
            entry.report << fixed (start, 3) << " s" << gap3 << fixed ((double) gap.lengthFrames * 1000.0 / rate, 1)
                         << " ms" << gap3 << channels << "\n";
            // mainFinding looks for this exact label when no check explains a REVIEW, so both
            // places have to change together.
            entry.markers.push_back ({ start, "Suspected digital gap" });
        }
        // With 12 candidates and 10 stored, the line reports 2 omitted.
        if (gaps.candidateCount > gaps.storedCount)
            entry.report << count (gaps.candidateCount - gaps.storedCount) << " candidates omitted.\n";
    }

    // Lists the retained regions by time. summarise calls this only for a trusted mono-fold
    // record, so the section is absent from other reports.
    void appendRegions (BatchQcWorkspace::Entry& entry, const FileAnalysisResult& result)
    {
        const auto& monoFold = result.monoFold;
        const double rate = result.sampleRate;
        entry.report << "\nRetained mono-fold regions\n";

        // The count is limited before it sets the end of the range copied below.
        const auto retained = (size_t) std::clamp (monoFold.regionCount, 0, MonoFoldConsequence::maxRegions);
        if (retained == 0)
            entry.report << "No mono-fold regions retained.\n";

        // The result is const, so a copy is sorted; the retained regions need not be stored in
        // order of time.
        std::vector<MonoFoldEventRegion> regions (monoFold.regions.begin(), monoFold.regions.begin() + (std::ptrdiff_t) retained);
        std::sort (regions.begin(), regions.end(), [] (const MonoFoldEventRegion& a, const MonoFoldEventRegion& b)
        {
            // Equal starts are ordered by end and then by serial, so that the report does not
            // depend on how std::sort treats ties.
            if (a.startSample != b.startSample)
                return a.startSample < b.startSample;
            if (a.endSample != b.endSample)
                return a.endSample < b.endSample;
            return a.serial < b.serial;
        });

        for (const auto& region : regions)
        {
            const double start = (double) region.startSample / rate;
            // A listed region is at least REVIEW; ATTENTION appears only where its own coefficient
            // scores that high.
            entry.report << fixed (start, 3) << " s to " << fixed ((double) region.endSample / rate, 3) << " s" << gap3
                         << word (isRegionAttention (region) ? DeliveryScore::attention : DeliveryScore::review) << "\n";
            entry.markers.push_back ({ start, "Mono-fold loss" });
        }
        if (monoFold.regionsDisplaced != 0)
            entry.report << count (monoFold.regionsDisplaced) << " regions omitted.\n";
    }

    void appendEvents (BatchQcWorkspace::Entry& entry, const FileAnalysisResult& result)
    {
        entry.report << "\nRetained peak and DC events\n";
        // Says that the history is missing, so that an empty list is not read as a track without
        // events. The omitted count is skipped too, as it comes from the same snapshot.
        if (! result.eventSnapshot.valid)
        {
            entry.report << "Event history unavailable.\n";
            return;
        }

        // Keeps the loop inside the event storage whatever the count says.
        const int stored = std::clamp (result.eventCount, 0, FileAnalysisResult::eventCapacity);
        if (stored == 0)
            entry.report << "No peak or DC events recorded.\n";

        for (int i = 0; i < stored; ++i)
        {
            const auto& event = result.events[(size_t) i];
            const auto label = eventLabel (event.kind);
            if (label.isEmpty())
                continue;

            entry.report << fixed (event.startSeconds, 3) << " s" << gap3 << label;
            if (event.kind == Event::truePeakOver)
                entry.report << gap3 << fixed (event.level, 2) << " dBTP";
            // A DC event is listed by its onset alone. For the other kinds an event still open
            // runs to the end of the program, and a closed one of zero length gets no duration.
            if (event.kind != Event::sustainedDc)
            {
                if (! event.closed)
                    entry.report << gap3 << "to end of program";
                else if (event.durationSeconds > 0.0)
                    entry.report << gap3 << BatchQcDelivery::general (event.durationSeconds * 1000.0) << " ms";
            }
            entry.report << "\n";
            entry.markers.push_back ({ event.startSeconds, label });
        }

        // Adds both kinds of loss, those before the retained history and those left out of the
        // snapshot, in 64 bits.
        const auto omitted = result.eventSnapshot.earlierEvents + (std::int64_t) result.eventSnapshot.omittedEvents;
        if (omitted > 0)
            entry.report << count (omitted) << " event details omitted.\n";
    }
}

//==============================================================================
void BatchQcWorkspace::summarise (Entry& entry, const FileAnalysisResult& result)
{
    const auto& s = result.delivery;
    // The one judgement behind the verdict, the check lines and the choice of sections, so these
    // cannot disagree.
    const auto judged = DeliveryVerdict::evaluate (s, result.monoFold, MonoFoldEvidence::file);

    entry.verdict = word (batchVerdict (result, judged));

    entry.seconds = result.seconds;
    entry.rate = result.sampleRate;
    entry.bits = result.bitsPerSample;
    entry.channels = result.numChannels;
    entry.container = result.formatName;
    // The format code is looked up by path for this container name only; the comparison is exact,
    // so a different spelling would skip the lookup.
    if (entry.container == "WAV file")
        entry.waveCode = BatchQcDelivery::waveFormatCode (entry.path);

    entry.integratedLufs = result.integratedLufs;
    entry.truePeak = result.truePeakDbtp;
    entry.wave = result.wave;

    // A valid peak at or below the review threshold is printed in the report but gets no marker.
    // The DC marker below also accepts a level exactly at its threshold.
    if (s.truePeakValid && s.truePeakDbtp > DeliveryVerdict::truePeakReviewDbtp)
        entry.markers.push_back ({ s.truePeakSeconds, "Highest true peak" });
    if (s.sustainedDc && largerDcLevel (s) >= DeliveryVerdict::dcReviewLevel)
        entry.markers.push_back ({ dcSeconds (s), "Sustained DC" });

    // Built before the header is appended, which prints it. A 24-bit stereo file ends in "24-bit /
    // 2 ch"; a depth of 0 gives "bit depth N/A".
    entry.format = entry.path.getFileExtension().toLowerCase() + " / " + BatchQcDelivery::general (entry.rate) + " Hz / "
                   + (entry.bits > 0 ? juce::String (entry.bits) + "-bit" : juce::String ("bit depth N/A")) + " / "
                   + juce::String (entry.channels) + " ch";

    // The order of these calls is the order of the report, and also the order in which markers
    // with the same time stay after sorting.
    appendHeader (entry, result);
    appendChecks (entry.report, s, result.monoFold, judged);
    appendGaps (entry, result);
    if (judged.monoFoldDistrust == MonoFoldDistrust::trusted)
        appendRegions (entry, result);
    appendEvents (entry, result);
}

// Gives the short reason shown in the overview row. PASS has a fixed text, REVIEW and ATTENTION
// are traced to the check that caused them, and other verdicts show the first line of the report,
// which for a scan error is its reason.
juce::String BatchQcWorkspace::mainFinding (const Entry& entry)
{
    if (entry.verdict == "PASS")
        return "Checks passed";
    if (entry.verdict != "REVIEW" && entry.verdict != "ATTENTION")
        return entry.report.upToFirstOccurrenceOf ("\n", false, false);

    // The order is the priority: when several checks carry the entry's verdict, the first in this
    // table is named. Captions must match those written by appendChecks.
    struct Check { const char* caption; const char* shown; };
    static constexpr Check checks[] = { { "TRUE PEAK", "True peak" },
                                        { "MONO FOLD", "Mono fold" },
                                        { "SUSTAINED DC", "Sustained DC" },
                                        { "NEAR FULL SCALE", "Near full scale" } };

    const auto lines = juce::StringArray::fromLines (entry.report);
    for (const auto& check : checks)
    {
        // For REVIEW, the line "MONO FOLD   REVIEW   1.80 dB excess loss" gives "Mono fold · 1.80
        // dB excess loss". A check with a milder status than the entry does not match, nor does
        // one without a detail after its word.
        const auto prefix = juce::String (check.caption) + gap3 + entry.verdict + gap3;
        for (const auto& line : lines)
            if (line.startsWith (prefix))
                return juce::String (check.shown) + juce::String::fromUTF8 (" · ")
                       + line.substring (prefix.length()).upToFirstOccurrenceOf (" (", false, false);
    }

    // Reached when no check line carries the verdict, as when batchVerdict raised a PASS to REVIEW
    // because of gaps.
    const bool gapFound = std::any_of (entry.markers.begin(), entry.markers.end(),
                                       [] (const BatchQcMarker& m) { return m.label == "Suspected digital gap"; });
    return gapFound ? "Suspected digital gap" : "See findings";
}

void BatchQcWorkspace::sortMarkers (Entry& entry)
{
    // A stable sort keeps markers of equal time in the order they were added, so "Highest true
    // peak" stays ahead of an event at the same moment.
    std::stable_sort (entry.markers.begin(), entry.markers.end(),
                      [] (const BatchQcMarker& a, const BatchQcMarker& b) { return a.seconds < b.seconds; });
}

// Compares the stored words exactly. QUEUED, SCANNING, CANCELLED and SCAN ERROR, like any unknown
// word, fall through to the pending ink.
juce::Colour BatchQcWorkspace::verdictInk (const juce::String& verdict)
{
    // The judged words share the DELIVERY view's status colours; the queue words are neutral.
    if (verdict == "PASS")         return DeliveryView::statusColour ((int) DeliveryScore::pass);
    if (verdict == "REVIEW")       return DeliveryView::statusColour ((int) DeliveryScore::review);
    if (verdict == "ATTENTION")    return DeliveryView::statusColour ((int) DeliveryScore::attention);
    if (verdict == "INCOMPLETE")   return DeliveryView::statusColour ((int) DeliveryScore::incomplete);
    if (verdict == "NOT MEASURED") return DeliveryView::statusColour (DeliveryView::notMeasured);
    return BatchQcLookAndFeel::pendingVerdictInk;
}
