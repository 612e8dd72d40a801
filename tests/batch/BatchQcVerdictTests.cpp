/*
 * Checks how an analysis result becomes a batch entry: its verdict, report text, markers and
 * headline. Nearly every test starts from cleanResult(), which passes all checks, changes a few
 * fields and runs the copy through summarised(), so a different outcome comes from those fields.
 * Report lines are then picked out by caption and markers by label. The golden tests at the end
 * compare three whole reports character by character, once more under a locale with decimal
 * commas. No audio is analysed, and the file paths need not exist.
 */
#include "batch/BatchQcWorkspace.h"
#include "BatchQcTestSupport.h"
#include "support/DeliveryFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BatchQcVerdictTests
{
namespace
{

namespace
{
using Event = KestovarAnalyzer::DeliveryEvent;

/** A clean 10 s stereo 24-bit WAV at 48 kHz: every check PASS, an enabled and trusted mono
    fold record with an uncorrelated worst window, a valid empty event history. */
FileAnalysisResult cleanResult()
{
    // The baseline for the other tests, so a change here moves many expected texts. A review
    // threshold is not reached by any field: true peak is -6 dBTP, the worst fold coefficient is
    // 0, and there are no gaps, clipped frames or DC. The "FLAC file" container name also keeps
    // the WAV tag from being read.
    FileAnalysisResult r;
    r.hasResult = true;
    r.analysisId = 1;
    r.formatName = "FLAC file";
    r.sampleRate = 48000.0;
    r.seconds = 10.0;
    r.numChannels = 2;
    r.bitsPerSample = 24;
    r.integratedLufs = -23.0f;
    r.loudnessRange = 4.25f;
    r.plrDb = 17.0f;
    r.truePeakDbtp = -6.0f;
    r.delivery.measured = true;
    r.delivery.elapsedSeconds = 10.0;
    r.delivery.truePeakValid = true;
    r.delivery.truePeakDbtp = -6.0f;
    r.delivery.truePeakSeconds = 1.5;
    r.delivery.complete = true;
    r.delivery.dcDecisive = true;
    r.monoFold = quillfen::test::monoFoldRecordWithWorst (0.0);
    r.monoFold.sampleRate = 48000.0;
    r.eventSnapshot.valid = true;
    r.wave = { { -0.5f, 0.5f }, { -0.25f, 0.25f } };
    return r;
}

// The fold coefficient these energies give is 2 * lr / (ll + rr), so 0.5, 0.5 and -0.1 give -0.2.
// Positions are in samples: 48000 is 1.000 s at 48 kHz.
MonoFoldEventRegion region (std::int64_t start, std::int64_t end, double ll, double rr, double lr, std::int64_t serial = 0)
{
    MonoFoldEventRegion r;
    r.startSample = start;
    r.endSample = end;
    r.worstLL = ll;
    r.worstRR = rr;
    r.worstLR = lr;
    r.serial = serial;
    return r;
}

// The path is set before summarise(), which takes the extension in the format line from it. The
// default path names a missing file, so the entry is built from the result alone.
BatchQcWorkspace::Entry summarised (const FileAnalysisResult& result, const char* name = "/tmp/not-there/Track.flac")
{
    BatchQcWorkspace::Entry entry;
    entry.path = juce::File (name);
    BatchQcWorkspace::summarise (entry, result);
    return entry;
}

/** The report line that starts with `caption`, or empty. */
juce::String lineOf (const BatchQcWorkspace::Entry& entry, const juce::String& caption)
{
    // Matching is case-sensitive, so "MONO FOLD" finds the check's line and not the "Retained
    // mono-fold regions" heading.
    for (const auto& line : juce::StringArray::fromLines (entry.report))
        if (line.startsWith (caption))
            return line;
    return {};
}

// Keeps the order of the markers, so comparing the list checks their sequence as well as their
// presence.
std::vector<std::string> labelsOf (const BatchQcWorkspace::Entry& entry)
{
    std::vector<std::string> labels;
    for (const auto& m : entry.markers)
        labels.push_back (m.label.toStdString());
    return labels;
}

bool hasMarker (const BatchQcWorkspace::Entry& entry, const char* label)
{
    for (const auto& m : entry.markers)
        if (m.label == label)
            return true;
    return false;
}

//==============================================================================
TEST (BatchQcVerdict, CleanFilePassesWithChecksPassed)
{
    // Besides the verdict, this pins the fields copied unchanged from the result, and the headline
    // used when there is nothing to report.
    const auto entry = summarised (cleanResult());
    EXPECT_EQ (entry.verdict, "PASS");
    EXPECT_EQ (BatchQcWorkspace::mainFinding (entry), "Checks passed");
    EXPECT_TRUE (entry.markers.empty());
    EXPECT_EQ (entry.format, ".flac / 48000 Hz / 24-bit / 2 ch");
    EXPECT_EQ (entry.container, "FLAC file");
    EXPECT_EQ (entry.waveCode, -1); // not a WAV container: never read
    EXPECT_EQ (entry.integratedLufs, -23.0f);
    EXPECT_EQ (entry.truePeak, -6.0f);
    EXPECT_EQ (entry.wave.size(), 2u);
    EXPECT_EQ (entry.bits, 24);
    EXPECT_EQ (entry.channels, 2);
    EXPECT_EQ (entry.rate, 48000.0);
    EXPECT_EQ (entry.seconds, 10.0);
}

// One true-peak reading with the verdict, marker and full report line it must give.
struct TruePeakCase
{
    float dbtp;
    bool inSettleWindow;
    const char* verdict;
    bool marker;
    const char* line;
};

// Both limits are exclusive: -1.00 still passes and 0.00 is still REVIEW. The distance in brackets
// is measured from the -1 dBTP review limit even for ATTENTION, so 0.30 reads 1.30 dB above. A
// peak in the settle window drops from ATTENTION to REVIEW but keeps its marker.
TEST (BatchQcVerdict, TruePeakThresholdsAreStrictAndTheSettleWindowLowersOnlyAttention)
{
    const TruePeakCase cases[] {
        { -1.0f, false, "PASS", false, "TRUE PEAK   PASS   -1.00 dBTP at 1.500 s" },
        { -0.99f, false, "REVIEW", true, "TRUE PEAK   REVIEW   -0.99 dBTP at 1.500 s   (0.01 dB above the review threshold)" },
        { 0.0f, false, "REVIEW", true, "TRUE PEAK   REVIEW   0.00 dBTP at 1.500 s   (1.00 dB above the review threshold)" },
        { 0.3f, false, "ATTENTION", true, "TRUE PEAK   ATTENTION   0.30 dBTP at 1.500 s   (1.30 dB above the review threshold)" },
        { 0.3f, true, "REVIEW", true, "TRUE PEAK   REVIEW   0.30 dBTP at 1.500 s   (1.30 dB above the review threshold)" },
    };
    for (const auto& c : cases)
    {
        auto result = cleanResult();
        result.delivery.truePeakDbtp = c.dbtp;
        result.delivery.truePeakInSettleWindow = c.inSettleWindow;
        const auto entry = summarised (result);
        EXPECT_EQ (entry.verdict, c.verdict) << c.dbtp;
        EXPECT_EQ (hasMarker (entry, "Highest true peak"), c.marker) << c.dbtp;
        EXPECT_EQ (lineOf (entry, "TRUE PEAK"), c.line);
    }
}

// Missing either the valid flag or the complete flag is enough for INCOMPLETE. A valid but
// incomplete measurement still prints what it found after the word, while an invalid one leaves
// the line bare.
TEST (BatchQcVerdict, IncompleteTruePeakEvidenceMakesTheTrackIncomplete)
{
    for (const bool valid : { false, true })
    {
        auto result = cleanResult();
        result.delivery.truePeakValid = valid;
        result.delivery.complete = ! valid;
        const auto entry = summarised (result);
        EXPECT_EQ (entry.verdict, "INCOMPLETE");
        EXPECT_TRUE (lineOf (entry, "TRUE PEAK").startsWith ("TRUE PEAK   INCOMPLETE"));
        EXPECT_EQ (lineOf (entry, "TRUE PEAK") == "TRUE PEAK   INCOMPLETE", ! valid);
        // The first report line: format and length.
        EXPECT_EQ (BatchQcWorkspace::mainFinding (entry), ".flac / 48000 Hz / 24-bit / 2 ch / 10.000 s");
    }
}

// A single frame near full scale is enough for REVIEW, while twelve inter-sample overs change
// nothing but their own line.
TEST (BatchQcVerdict, NearFullScaleFramesReviewAndOversNeverCount)
{
    auto clipped = cleanResult();
    clipped.delivery.clipFrames = 1;
    const auto clippedEntry = summarised (clipped);
    EXPECT_EQ (clippedEntry.verdict, "REVIEW");
    EXPECT_EQ (lineOf (clippedEntry, "NEAR FULL SCALE"), "NEAR FULL SCALE   REVIEW   1 frames at or above 0.999 full scale");
    // The headline contains a middle dot, which is not ASCII, so the literal has to go through
    // fromUTF8.
    EXPECT_EQ (BatchQcWorkspace::mainFinding (clippedEntry),
               juce::String::fromUTF8 ("Near full scale · 1 frames at or above 0.999 full scale"));

    auto overs = cleanResult();
    overs.delivery.truePeakOverEvents = 12;
    const auto oversEntry = summarised (overs);
    EXPECT_EQ (oversEntry.verdict, "PASS");
    EXPECT_EQ (lineOf (oversEntry, "INTER-SAMPLE OVERS"), "INTER-SAMPLE OVERS   12 events (informational)");
}

// levelL and levelR are linear amplitudes, not decibels: 0.01 is -40 dBFS and 0.001 is -60 dBFS.
struct DcCase
{
    bool flagged;
    float levelL, levelR;
    bool decisive;
    const char* verdict;
    const char* line;
    bool marker;
};

// The louder channel supplies the level and time, and equal levels take the earlier time. A level
// that reaches a limit counts as over it. Without the flag no level is printed, and the line reads
// PASS or N/A depending on dcDecisive; neither affects the track's verdict.
TEST (BatchQcVerdict, SustainedDcLevelsInSinglePrecision)
{
    // The largest float below the attention limit. It still prints as -40.00 dBFS but must stay
    // REVIEW, so the text cannot stand in for the comparison. The limits have to be floats too:
    // 0.01f is slightly less than the double 0.01 and would miss ATTENTION against it.
    const float belowAttention = std::nextafter (0.01f, 0.0f);
    const DcCase cases[] {
        { true, 0.001f, 0.0f, true, "REVIEW", "SUSTAINED DC   REVIEW   -60.00 dBFS at 2.000 s", true },
        { true, 0.0f, belowAttention, true, "REVIEW", "SUSTAINED DC   REVIEW   -40.00 dBFS at 3.000 s", true },
        { true, 0.01f, 0.0f, true, "ATTENTION", "SUSTAINED DC   ATTENTION   -40.00 dBFS at 2.000 s", true },
        { true, std::nextafter (0.001f, 0.0f), 0.0f, true, "PASS", "SUSTAINED DC   PASS   -60.00 dBFS at 2.000 s", false },
        { true, 0.002f, 0.002f, true, "REVIEW", "SUSTAINED DC   REVIEW   -53.98 dBFS at 2.000 s", true },
        { false, 0.0f, 0.0f, true, "PASS", "SUSTAINED DC   PASS", false },
        { false, 0.0f, 0.0f, false, "PASS", "SUSTAINED DC   N/A", false },
    };
    for (const auto& c : cases)
    {
        auto result = cleanResult();
        result.delivery.sustainedDc = c.flagged;
        result.delivery.dcLevelL = c.levelL;
        result.delivery.dcLevelR = c.levelR;
        result.delivery.dcSecondsL = 2.0;
        result.delivery.dcSecondsR = 3.0;
        result.delivery.dcDecisive = c.decisive;
        const auto entry = summarised (result);
        EXPECT_EQ (entry.verdict, c.verdict) << c.line;
        EXPECT_EQ (lineOf (entry, "SUSTAINED DC"), c.line);
        EXPECT_EQ (hasMarker (entry, "Sustained DC"), c.marker) << c.line;
    }
}

// One dropped window makes the whole fold measurement unusable. The record has a 3 dB worst loss
// and a stored region, yet the loss, the region section and the marker must all be left out.
TEST (BatchQcVerdict, DroppedMonoFoldWindowMakesTheTrackIncompleteWithoutRegions)
{
    auto result = cleanResult();
    result.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.5);
    result.monoFold.droppedWindows = 1;
    result.monoFold.regions[0] = region (48000, 96000, 0.5, 0.5, -0.25);
    result.monoFold.regionCount = 1;
    const auto entry = summarised (result);
    EXPECT_EQ (entry.verdict, "INCOMPLETE");
    EXPECT_EQ (lineOf (entry, "MONO FOLD"), "MONO FOLD   INCOMPLETE");
    EXPECT_FALSE (entry.report.contains ("Retained mono-fold regions"));
    EXPECT_FALSE (hasMarker (entry, "Mono-fold loss"));
}

// Disabled differs from incomplete: the verdict stays PASS, the loss is still printed for
// information and the region section remains, here without regions. The loss is -10 * log10 (1 +
// r), so r = -0.5 gives 3.01 dB. Without a worst window there is no number to print.
TEST (BatchQcVerdict, DisabledMonoFoldIsNotApplicableButKeepsItsSectionAndLoss)
{
    auto result = cleanResult();
    result.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.5);
    result.monoFold.enabled = false;
    const auto entry = summarised (result);
    EXPECT_EQ (entry.verdict, "PASS");
    EXPECT_EQ (lineOf (entry, "MONO FOLD"), "MONO FOLD   N/A   3.01 dB excess loss");
    EXPECT_TRUE (entry.report.contains ("\nRetained mono-fold regions\nNo mono-fold regions retained.\n"));

    result.monoFold.hasWorst = false;
    EXPECT_EQ (lineOf (summarised (result), "MONO FOLD"), "MONO FOLD   N/A");
}

// The worst window's fold coefficient r, from -1 for full cancellation upwards, and what it must
// produce.
struct FoldCase
{
    double r;
    const char* verdict;
    const char* line;
};

// With loss = -10 * log10 (1 + r), the 1 dB limit falls at r = 10^-0.1 - 1, about -0.20567, and
// the 5 dB limit at about -0.68377. Reaching a limit counts. The two values around 1 dB differ in
// the sixteenth decimal and both print 1.00 dB, so the verdict must come from the unrounded
// number. At r = -1 the loss is infinite and is put into words; a positive r shows 0.00, not a
// negative loss.
TEST (BatchQcVerdict, MonoFoldCoefficientEdges)
{
    const FoldCase cases[] {
        { -1.0, "ATTENTION", "MONO FOLD   ATTENTION   total cancellation" },
        { -0.6837722339831621, "ATTENTION", "MONO FOLD   ATTENTION   5.00 dB excess loss" },
        { -0.2056717652757185, "REVIEW", "MONO FOLD   REVIEW   1.00 dB excess loss" },
        { -0.2056717652757184, "PASS", "MONO FOLD   PASS   1.00 dB excess loss" },
        { 0.5, "PASS", "MONO FOLD   PASS   0.00 dB excess loss" },
    };
    for (const auto& c : cases)
    {
        auto result = cleanResult();
        result.monoFold = quillfen::test::monoFoldRecordWithWorst (c.r);
        const auto entry = summarised (result);
        EXPECT_EQ (entry.verdict, c.verdict) << c.r;
        EXPECT_EQ (lineOf (entry, "MONO FOLD"), c.line);
    }

    auto review = cleanResult();
    review.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.5);
    EXPECT_EQ (BatchQcWorkspace::mainFinding (summarised (review)),
               juce::String::fromUTF8 ("Mono fold · 3.01 dB excess loss"));
}

// The record starts with r = -0.9, a 10 dB loss that would be ATTENTION, and its energies are then
// overwritten. A sum that is zero, negative or infinite cannot be divided by meaningfully, so the
// check reads N/A and leaves the verdict alone.
TEST (BatchQcVerdict, MonoFoldWithoutAPositiveEnergySumIsNotApplicable)
{
    // foldCoefficientOf answers 0 for these sums; the energies themselves decide.
    for (const double energy : { 0.0, -1.0, std::numeric_limits<double>::infinity() })
    {
        auto result = cleanResult();
        result.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.9);
        result.monoFold.worstLL = energy;
        result.monoFold.worstRR = 0.0;
        const auto entry = summarised (result);
        EXPECT_EQ (lineOf (entry, "MONO FOLD"), "MONO FOLD   N/A") << energy;
        EXPECT_EQ (entry.verdict, "PASS") << energy;
    }
}

// A candidate holds start sample, length in samples and channel bits: 96000 and 960 at 48 kHz read
// 2.000 s and 20.0 ms. With one channel the text is "Mono" where a stereo file would show "L".
TEST (BatchQcVerdict, OneDigitalGapRaisesPassToReview)
{
    auto result = cleanResult();
    result.numChannels = 1;
    result.gaps.candidateCount = 1;
    result.gaps.storedCount = 1;
    result.gaps.candidates[0] = { 96000, 960, 1 };
    const auto entry = summarised (result);
    EXPECT_EQ (entry.verdict, "REVIEW");
    EXPECT_TRUE (entry.report.contains ("SUSPECTED DIGITAL GAPS   1 candidates\n"
                                        "Abrupt 10-250 ms digital-zero runs. Audition before deciding whether they are defects.\n"
                                        "2.000 s   20.0 ms   Mono\n"));
    EXPECT_EQ (BatchQcWorkspace::mainFinding (entry), "Suspected digital gap");
    ASSERT_EQ (entry.markers.size(), 1u);
    EXPECT_EQ (entry.markers[0].seconds, 2.0);

    // A gap never lowers a finding nor heads a REVIEW another check gives.
    result.delivery.clipFrames = 3;
    EXPECT_EQ (BatchQcWorkspace::mainFinding (summarised (result)),
               juce::String::fromUTF8 ("Near full scale · 3 frames at or above 0.999 full scale"));
}

// The channel bits cycle through 1, 2 and 3, giving L, R and L + R; the last index, 63, comes back
// to 1. All 64 stored candidates get a line and a marker, and the omitted count is 70 found less
// 64 stored.
TEST (BatchQcVerdict, GapChannelsAndOmittedCandidates)
{
    auto result = cleanResult();
    result.gaps.candidateCount = 70;
    result.gaps.storedCount = 64;
    for (int i = 0; i < 64; ++i)
        result.gaps.candidates[(size_t) i] = { 48000 * (i + 1), 480, i % 3 + 1 };
    const auto entry = summarised (result);
    EXPECT_EQ (entry.markers.size(), 64u);
    EXPECT_TRUE (entry.report.contains ("1.000 s   10.0 ms   L\n2.000 s   10.0 ms   R\n3.000 s   10.0 ms   L + R\n"));
    EXPECT_TRUE (entry.report.contains ("64.000 s   10.0 ms   L\n6 candidates omitted.\n"));
}

// Regions are listed by start, then end, then serial, whatever their array order: of the two equal
// spans, serial 2 comes before serial 9. A retained region is rated at least REVIEW, even at r =
// -0.2, a loss of 0.97 dB, or with no energy at all. At r = -0.8 the loss is 6.99 dB, hence
// ATTENTION. Displaced regions appear as the omitted count.
TEST (BatchQcVerdict, RetainedRegionsAreOrderedAndRated)
{
    auto result = cleanResult();
    auto& fold = result.monoFold;
    fold.regions[0] = region (96000, 144000, 0.5, 0.5, -0.1, 3);   // r = -0.2: REVIEW
    fold.regions[1] = region (48000, 96000, 0.5, 0.5, -0.4, 5);    // r = -0.8: ATTENTION
    fold.regions[2] = region (48000, 72000, 0.0, 0.0, -0.4, 9);    // no energy: REVIEW
    fold.regions[3] = region (48000, 72000, 0.5, 0.5, -0.4, 2);
    fold.regionCount = 4;
    fold.regionsDisplaced = 2;
    const auto entry = summarised (result);
    EXPECT_TRUE (entry.report.contains ("\nRetained mono-fold regions\n"
                                        "1.000 s to 1.500 s   ATTENTION\n"
                                        "1.000 s to 1.500 s   REVIEW\n"
                                        "1.000 s to 2.000 s   ATTENTION\n"
                                        "2.000 s to 3.000 s   REVIEW\n"
                                        "2 regions omitted.\n"));
    EXPECT_EQ (labelsOf (entry), (std::vector<std::string> (4, "Mono-fold loss")));
}

// Lines follow the array order. A near-full-scale event shows its duration, 0.0125 s as 12.5 ms,
// or "to end of program" when its last field is false; a DC onset shows neither. The event of kind
// 3 gets no line or marker and is not counted as omitted: the 8 is 7 earlier plus 1 omitted.
TEST (BatchQcVerdict, EventLinesByKind)
{
    auto result = cleanResult();
    result.events[0] = { Event::clip, 1.25, 0.0, false, 0.0125, 1.0f, false, true };
    result.events[1] = { Event::truePeakOver, 2.5, 0.0, false, 0.0, -0.25f, false, true };
    result.events[2] = { Event::sustainedDc, 3.0, 0.0, false, 0.0, 0.002f, false, false };
    result.events[3] = { 3, 4.0, 0.0, false, 1.0, 1.0f, false, true };
    result.events[4] = { Event::clip, 9.5, 0.0, false, 0.0, 1.0f, false, false };
    result.eventCount = 5;
    result.eventSnapshot.earlierEvents = 7;
    result.eventSnapshot.omittedEvents = 1;
    const auto entry = summarised (result);
    EXPECT_TRUE (entry.report.endsWith ("\nRetained peak and DC events\n"
                                        "1.250 s   Near full scale   12.5 ms\n"
                                        "2.500 s   Inter-sample over   -0.25 dBTP\n"
                                        "3.000 s   DC onset\n"
                                        "9.500 s   Near full scale   to end of program\n"
                                        "8 event details omitted.\n"))
        << entry.report;
    EXPECT_EQ (labelsOf (entry), (std::vector<std::string> { "Near full scale", "Inter-sample over", "DC onset", "Near full scale" }));
    EXPECT_EQ (entry.verdict, "PASS"); // events never judge
}

// An invalid snapshot hides even the event that is stored, and its marker too. A valid but empty
// one has different words, so that "nothing happened" cannot be confused with "not known".
TEST (BatchQcVerdict, InvalidEventSnapshotSaysUnavailable)
{
    auto result = cleanResult();
    result.events[0] = { Event::clip, 1.25, 0.0, false, 0.0125, 1.0f, false, true };
    result.eventCount = 1;
    result.eventSnapshot.valid = false;
    const auto entry = summarised (result);
    EXPECT_TRUE (entry.report.endsWith ("\nRetained peak and DC events\nEvent history unavailable.\n"));
    EXPECT_TRUE (entry.markers.empty());

    result.eventSnapshot.valid = true;
    result.eventCount = 0;
    EXPECT_TRUE (summarised (result).report.endsWith ("\nRetained peak and DC events\nNo peak or DC events recorded.\n"));
}

// Nearly every finding is placed at 5 s (240000 samples at 48 kHz), so time alone cannot order
// them. Sorting moves just the DC marker at 4 s to the front; the four that tie must keep their
// report order, which needs a stable sort.
TEST (BatchQcVerdict, MarkersAreAppendedInReportOrder)
{
    auto result = cleanResult();
    result.delivery.truePeakDbtp = -0.5f;
    result.delivery.truePeakSeconds = 5.0;
    result.delivery.sustainedDc = true;
    result.delivery.dcLevelL = result.delivery.dcLevelR = 0.005f;
    result.delivery.dcSecondsL = 5.0;
    result.delivery.dcSecondsR = 4.0; // equal levels: the earlier time
    result.gaps = {};
    result.gaps.candidateCount = result.gaps.storedCount = 1;
    result.gaps.candidates[0] = { 240000, 480, 3 };
    result.monoFold.regions[0] = region (240000, 288000, 0.5, 0.5, -0.2);
    result.monoFold.regionCount = 1;
    result.events[0] = { Event::truePeakOver, 5.0, 0.0, false, 0.001, -0.5f, false, true };
    result.eventCount = 1;

    auto entry = summarised (result);
    EXPECT_EQ (labelsOf (entry), (std::vector<std::string> { "Highest true peak", "Sustained DC", "Suspected digital gap",
                                                            "Mono-fold loss", "Inter-sample over" }));
    EXPECT_EQ (entry.markers[1].seconds, 4.0);
    BatchQcWorkspace::sortMarkers (entry);
    EXPECT_EQ (labelsOf (entry), (std::vector<std::string> { "Sustained DC", "Highest true peak", "Suspected digital gap",
                                                            "Mono-fold loss", "Inter-sample over" }));
}

// The headline comes from the check whose line carries the entry's own verdict.
TEST (BatchQcVerdict, MainFindingOfEachVerdict)
{
    auto truePeak = cleanResult();
    truePeak.delivery.truePeakDbtp = -0.5f;
    truePeak.delivery.truePeakSeconds = 12.345;
    // The bracketed distance to the threshold is cut off, and two of the three spaces before it
    // stay. The expected text includes them on purpose.
    EXPECT_EQ (BatchQcWorkspace::mainFinding (summarised (truePeak)),
               juce::String::fromUTF8 ("True peak · -0.50 dBTP at 12.345 s  "));

    // An entry that was never summarised has no check lines, so the headline falls back to its
    // report text, or to nothing if that is empty.
    BatchQcWorkspace::Entry queued;
    queued.verdict = "SKIPPED";
    queued.report = "Unsupported file extension.";
    EXPECT_EQ (BatchQcWorkspace::mainFinding (queued), "Unsupported file extension.");
    queued.report = {};
    EXPECT_EQ (BatchQcWorkspace::mainFinding (queued), "");

    // A REVIEW whose checks all read otherwise and that has no gap.
    BatchQcWorkspace::Entry unexplained;
    // The verdict is ATTENTION while the one check line says REVIEW, so no line explains it and
    // the general text is used.
    unexplained.verdict = "ATTENTION";
    unexplained.report = "TRUE PEAK   REVIEW   x\n";
    EXPECT_EQ (BatchQcWorkspace::mainFinding (unexplained), "See findings");
}

// The extension comes from the path and is put in lower case, the rate has no decimals, and a bit
// depth of 0 reads "bit depth N/A".
TEST (BatchQcVerdict, FormatLines)
{
    struct Case { const char* path; const char* container; double rate; int bits; int channels; const char* format; };
    const Case cases[] {
        { "/x/a.WAV", "WAV file", 44100.0, 24, 2, ".wav / 44100 Hz / 24-bit / 2 ch" },
        { "/x/b.mp3", "MP3 file", 44100.0, 0, 2, ".mp3 / 44100 Hz / bit depth N/A / 2 ch" },
        { "/x/c.flac", "FLAC file", 176400.0, 16, 1, ".flac / 176400 Hz / 16-bit / 1 ch" },
        { "/x/d.aiff", "AIFF file", 22050.0, 8, 1, ".aiff / 22050 Hz / 8-bit / 1 ch" },
    };
    for (const auto& c : cases)
    {
        auto result = cleanResult();
        result.formatName = c.container;
        result.sampleRate = c.rate;
        result.bitsPerSample = c.bits;
        result.numChannels = c.channels;
        const auto entry = summarised (result, c.path);
        EXPECT_EQ (entry.format, c.format);
        EXPECT_EQ (entry.waveCode, -1) << c.path; // a missing WAV gives no tag
    }
}
//==============================================================================
// Whole reports, byte for byte: what the engineer reads on screen and in the PDF.

FileAnalysisResult reviewResult()
{
    // Turns the baseline into a result with something to print in almost every section. At 44.1
    // kHz, sample 220500 is 5 s, 88200 is 2 s and 441 samples are 10 ms.
    auto r = cleanResult();
    r.formatName = "WAV file";
    r.sampleRate = 44100.0;
    r.seconds = 30.0;
    r.bitsPerSample = 16;
    r.integratedLufs = -14.2f;
    r.loudnessRange = 6.5f;
    r.plrDb = 13.7f;
    r.truePeakDbtp = -0.5f;
    r.delivery.truePeakDbtp = -0.5f;
    r.delivery.truePeakSeconds = 12.345;
    r.delivery.truePeakOverEvents = 1;
    r.delivery.sustainedDc = true;
    // 0.0005 is -66.02 dBFS, below the -60 dBFS limit, so the check passes although the flag is
    // set. The left channel is louder, so its 7 s is reported and not the right channel's earlier
    // 1 s.
    r.delivery.dcLevelL = 0.0005f;
    r.delivery.dcLevelR = 0.0002f;
    r.delivery.dcSecondsL = 7.0;
    r.delivery.dcSecondsR = 1.0;
    r.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.4);
    r.monoFold.regions[0] = region (220500, 264600, 0.5, 0.5, -0.2);
    r.monoFold.regionCount = 1;
    // Two found but one stored, so that the "candidates omitted" line appears.
    r.gaps.candidateCount = 2;
    r.gaps.storedCount = 1;
    r.gaps.candidates[0] = { 88200, 441, 3 };
    r.events[0] = { Event::clip, 3.25, 0.0, false, 0.0125, 1.0f, false, true };
    r.events[1] = { Event::truePeakOver, 12.345, 0.0, false, 0.0, -0.5f, false, false };
    r.eventCount = 2;
    return r;
}

FileAnalysisResult incompleteResult()
{
    // Not based on cleanResult(): what isn't set here keeps its default, which leaves the delivery
    // checks, mono fold and event history without evidence. The bit depth stays unset as well.
    FileAnalysisResult r;
    r.hasResult = true;
    r.formatName = "MP3 file";
    r.sampleRate = 44100.0;
    r.seconds = 3.5;
    r.numChannels = 1;
    r.integratedLufs = -144.0f;
    r.plrDb = -144.0f;
    return r;
}

// Section headings, limits and zero counts are printed even when nothing was found, so a passing
// report has the same skeleton as the others. Any change of wording or spacing in the report has
// to be made here too.
const char* const passReport =
    ".flac / 48000 Hz / 24-bit / 2 ch / 10.000 s\n"
    "Integrated -23.00 LUFS   |   LRA 4.25 LU   |   PLR 17.00 dB\n"
    "\n"
    "TRUE PEAK   PASS   -6.00 dBTP at 1.500 s\n"
    "Review above -1.00 dBTP, attention above 0.00 dBTP.\n"
    "NEAR FULL SCALE   PASS   0 frames at or above 0.999 full scale\n"
    "INTER-SAMPLE OVERS   0 events (informational)\n"
    "MONO FOLD   PASS   0.00 dB excess loss\n"
    "Review at 1 dB, attention at 5 dB excess loss.\n"
    "SUSTAINED DC   PASS\n"
    "Review at -60 dBFS, attention at -40 dBFS.\n"
    "\n"
    "SUSPECTED DIGITAL GAPS   0 candidates\n"
    "Abrupt 10-250 ms digital-zero runs. Audition before deciding whether they are defects.\n"
    "\n"
    "Retained mono-fold regions\n"
    "No mono-fold regions retained.\n"
    "\n"
    "Retained peak and DC events\n"
    "No peak or DC events recorded.\n";

// The fold loss of 2.22 dB is -10 * log10 (0.6), from r = -0.4. The last event is an over with its
// final field false, which adds "to end of program" after its level.
const char* const reviewReport =
    ".wav / 44100 Hz / 16-bit / 2 ch / 30.000 s\n"
    "Integrated -14.20 LUFS   |   LRA 6.50 LU   |   PLR 13.70 dB\n"
    "\n"
    "TRUE PEAK   REVIEW   -0.50 dBTP at 12.345 s   (0.50 dB above the review threshold)\n"
    "Review above -1.00 dBTP, attention above 0.00 dBTP.\n"
    "NEAR FULL SCALE   PASS   0 frames at or above 0.999 full scale\n"
    "INTER-SAMPLE OVERS   1 events (informational)\n"
    "MONO FOLD   REVIEW   2.22 dB excess loss\n"
    "Review at 1 dB, attention at 5 dB excess loss.\n"
    "SUSTAINED DC   PASS   -66.02 dBFS at 7.000 s\n"
    "Review at -60 dBFS, attention at -40 dBFS.\n"
    "\n"
    "SUSPECTED DIGITAL GAPS   2 candidates\n"
    "Abrupt 10-250 ms digital-zero runs. Audition before deciding whether they are defects.\n"
    "2.000 s   10.0 ms   L + R\n"
    "1 candidates omitted.\n"
    "\n"
    "Retained mono-fold regions\n"
    "5.000 s to 6.000 s   REVIEW\n"
    "\n"
    "Retained peak and DC events\n"
    "3.250 s   Near full scale   12.5 ms\n"
    "12.345 s   Inter-sample over   -0.50 dBTP   to end of program\n";

// Missing evidence reads differently by check: true peak is INCOMPLETE and decides the verdict,
// while mono fold and DC are N/A. The near-full-scale check still passes on its count of 0.
const char* const incompleteReport =
    ".mp3 / 44100 Hz / bit depth N/A / 1 ch / 3.500 s\n"
    "Integrated -144.00 LUFS   |   LRA 0.00 LU   |   PLR -144.00 dB\n"
    "\n"
    "TRUE PEAK   INCOMPLETE\n"
    "Review above -1.00 dBTP, attention above 0.00 dBTP.\n"
    "NEAR FULL SCALE   PASS   0 frames at or above 0.999 full scale\n"
    "INTER-SAMPLE OVERS   0 events (informational)\n"
    "MONO FOLD   N/A\n"
    "Review at 1 dB, attention at 5 dB excess loss.\n"
    "SUSTAINED DC   N/A\n"
    "Review at -60 dBFS, attention at -40 dBFS.\n"
    "\n"
    "SUSPECTED DIGITAL GAPS   0 candidates\n"
    "Abrupt 10-250 ms digital-zero runs. Audition before deciding whether they are defects.\n"
    "\n"
    "Retained mono-fold regions\n"
    "No mono-fold regions retained.\n"
    "\n"
    "Retained peak and DC events\n"
    "Event history unavailable.\n";

// result is a function pointer, so each run builds its input afresh. headline is UTF-8 and has to
// be converted before it is compared.
struct GoldenCase
{
    const char* name;
    FileAnalysisResult (*result)();
    const char* path;
    const char* verdict;
    const char* report;
    const char* headline;
};

// Shared by the plain and the locale test, so both hold the code to exactly the same texts.
void expectGoldenReports()
{
    const GoldenCase cases[] {
        { "pass", cleanResult, "/tmp/not-there/Track.flac", "PASS", passReport, "Checks passed" },
        { "review", reviewResult, "/tmp/not-there/Master.wav", "REVIEW", reviewReport,
          "True peak \xc2\xb7 -0.50 dBTP at 12.345 s  " },
        { "incomplete", incompleteResult, "/tmp/not-there/Demo.MP3", "INCOMPLETE", incompleteReport,
          ".mp3 / 44100 Hz / bit depth N/A / 1 ch / 3.500 s" },
    };
    for (const auto& c : cases)
    {
        const auto entry = summarised (c.result(), c.path);
        EXPECT_EQ (entry.verdict, c.verdict) << c.name;
        EXPECT_EQ (entry.report.toStdString(), std::string (c.report)) << c.name;
        EXPECT_EQ (BatchQcWorkspace::mainFinding (entry), juce::String::fromUTF8 (c.headline)) << c.name;
    }
}

TEST (BatchQcReport, WholeReportsEqualTheirGoldenTexts)
{
    expectGoldenReports();
}

// Number formatting that follows the C locale would write "-6,00" here. The same golden texts must
// come out regardless.
TEST (BatchQcReport, WholeReportsIgnoreACommaDecimalLocale)
{
    // Must be a named local: the locale has to stay in force until the reports have been built and
    // compared.
    const quillfen::test::ScopedCommaDecimalLocale commaDecimals;
    // On a machine without such a locale the comparison would prove nothing, so the helper reports
    // that instead.
    if (! commaDecimals.active)
        return quillfen::test::ScopedCommaDecimalLocale::reportMissing();
    expectGoldenReports();
}

// The two markers at 12.345 s keep their report order, true peak before over. DC has no marker at
// 7 s because its check passed.
TEST (BatchQcReport, ReviewMarkersComeOutInTimeOrder)
{
    auto entry = summarised (reviewResult(), "/tmp/not-there/Master.wav");
    BatchQcWorkspace::sortMarkers (entry);
    std::vector<std::pair<double, std::string>> markers;
    for (const auto& m : entry.markers)
        markers.emplace_back (m.seconds, m.label.toStdString());
    const std::vector<std::pair<double, std::string>> expected {
        { 2.0, "Suspected digital gap" }, { 3.25, "Near full scale" }, { 5.0, "Mono-fold loss" },
        { 12.345, "Highest true peak" }, { 12.345, "Inter-sample over" } };
    EXPECT_EQ (markers, expected);
}
} // namespace

} // namespace
} // namespace BatchQcVerdictTests
