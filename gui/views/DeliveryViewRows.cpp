// DeliveryView: the five check rows, their status words and colours, the threshold texts and

#include "gui/views/ViewText.h"
// the overall verdict. The statuses come from the shared delivery verdict; this file only
// words them.
#include "gui/views/DeliveryView.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

#include <cmath>

using kestovar::DeliveryScore;
using kestovar::DeliveryVerdict;
using kestovar::MonoFoldDistrust;
using kestovar::MonoFoldEvidence;
using Snapshot = KestovarAnalyzer::DeliverySnapshot;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // Colours here are ARGB, so the leading ff makes both of these opaque.
    const juce::Colour reviewAmber { 0xffe0a83d };
    // Shared by chips that carry no score and by every status without a colour of its own in
    // statusColour, so N/A, INCOMPLETE and NOT MEASURED look alike and only the word tells them
    // apart.
    const juce::Colour inactiveInk { 0xff4a4a48 };

    /** Below this a DC reading has no level worth printing (−140 dBFS). */
    constexpr double dcLevelFloor = 1.0e-7;
    /** The persistence the sustained-DC rule uses when the live analyzer has none to report
        (its DC filter is off). */
    constexpr int defaultDcPersistenceSeconds = 2;

    // The dash is not ASCII, so it must go through fromUTF8; the plain char constructor of
    // juce::String expects ASCII.
    juce::String missingValue() { return juce::String::fromUTF8 ("–"); }

    // Row::status and the overall verdict are plain ints, which lets notMeasured travel in the
    // same variable as the scores.
    int code (DeliveryScore score) { return (int) score; }

    // The mono fold row and overallVerdict both take their evidence kind from here, so the row and
    // the heading are judged by the same rule.
    MonoFoldEvidence evidenceOf (bool fileMode) { return fileMode ? MonoFoldEvidence::file : MonoFoldEvidence::live; }

    /** "1 <singular>" or "<n> <plural>". */
    juce::String countText (std::int64_t count, const char* singular, const char* plural)
    {
        // Only exactly 1 takes the singular, so zero reads "0 overs". The words bring their own
        // leading space.
        return juce::String ((juce::int64) count) + (count == 1 ? singular : plural);
    }

    /** A fixed-notation level in dB for a threshold text. */
    juce::String thresholdDb (double db) { return juce::String (db, 1); }
    // Full scale, 1.0, gives 0 dB and 0.001 gives −60 dB. The level must be above zero, as the
    // logarithm of zero is minus infinity.
    double dbfsOf (float level) { return 20.0 * std::log10 ((double) level); }

    // There is no default case, so a compiler that checks enum switches can point out a reason
    // added later without words.
    const char* distrustText (MonoFoldDistrust reason)
    {
        switch (reason)
        {
            case MonoFoldDistrust::notConfigured:     return "analysis was not configured";
            case MonoFoldDistrust::staleWindows:      return "evidence from a retired analysis";
            case MonoFoldDistrust::invalidWindows:    return "corrupted measurement arithmetic";
            case MonoFoldDistrust::nonFiniteWindows:  return "non-finite samples in this analysis";
            case MonoFoldDistrust::outOfRangeWindows: return "normalization out of range";
            case MonoFoldDistrust::unmeasuredWindows: return "part of this pass was never measured";
            case MonoFoldDistrust::trusted:           break;
        }
        // Catches a value with no words above. buildMonoFoldRow asks only after ruling out
        // trusted, so that case does not normally end here.
        return "evidence cannot be trusted";
    }

    // Clears the detail as well, so a caller that wants to explain the gap must write its detail
    // after this call. The label and the scored flag are left alone.
    void markUnavailable (DeliveryView::Row& row)
    {
        row.value = missingValue();
        row.detail = {};
        row.status = code (DeliveryScore::notApplicable);
    }
}

//==============================================================================
void DeliveryView::buildRows (const Snapshot& judged, bool scopeAvailable, Row* rows, const MonoFoldConsequence& monoFold,
                              bool isFileMode) const
{
    // rows must cover all five row indexes, since each builder writes straight to its own slot.
    // Only the inter-sample row sets scored; the other four keep whatever the caller's rows hold.
    buildTruePeakRow (judged, scopeAvailable, rows[truePeakRow], isFileMode);
    buildNearFullScaleRow (judged, scopeAvailable, rows[nearFullScaleRow]);
    buildInterSampleOversRow (judged, scopeAvailable, rows[interSampleOversRow]);
    buildMonoFoldRow (scopeAvailable, rows[monoFoldRow], monoFold, isFileMode);
    buildDcOffsetRow (judged, scopeAvailable, rows[dcOffsetRow], isFileMode);
}

// Two different gaps are told apart: a scope that cannot be judged at all, whose reason depends on
// the mode, and an available scope that has no valid peak yet.
void DeliveryView::buildTruePeakRow (const Snapshot& judged, bool scopeAvailable, Row& row, bool isFileMode) const
{
    row.label = "TRUE PEAK";
    if (! scopeAvailable)
    {
        markUnavailable (row);
        // Must follow markUnavailable, which would otherwise wipe this text.
        row.detail = unavailableTruePeakDetail (isFileMode);
        return;
    }
    if (! judged.truePeakValid)
    {
        markUnavailable (row);
        row.detail = "No data yet";
        return;
    }

    // The rounding to one decimal is for display only; the score below is taken from the snapshot,
    // not from this text.
    row.value = juce::String (judged.truePeakDbtp, 1) + " dBTP";
    row.detail = "at " + timeText (judged.truePeakSeconds, judged.truePeakHostSeconds, judged.truePeakHostTimeValid, isFileMode)
                 + "   threshold " + thresholdDb (DeliveryVerdict::truePeakReviewDbtp) + " dBTP";
    // Only adds a note to the detail. Whatever weight the settle window has in the score is left
    // to scoreTruePeak, which gets the whole snapshot.
    if (judged.truePeakInSettleWindow)
        row.detail << ViewText::separator() << "within transport-start settle window";
    row.status = code (DeliveryVerdict::scoreTruePeak (judged));
}

// The value counts sample frames while the detail counts events, so the two numbers can differ:
// one event may span many frames.
void DeliveryView::buildNearFullScaleRow (const Snapshot& judged, bool scopeAvailable, Row& row)
{
    row.label = "NEAR FULL SCALE";
    if (! scopeAvailable)
        return markUnavailable (row);

    row.value = countText (judged.clipFrames, " sample frame", " sample frames");
    row.detail = "At or above 0.999 full scale";
    // The event words end in a comma and a space because the duration follows directly, as in "3
    // events, " and then the milliseconds. With no event the detail stays at the threshold alone.
    if (judged.clipEvents != 0)
        row.detail << ViewText::separator() << countText (judged.clipEvents, " event, ", " events, ")
                   << millisecondsText (judged.clipSeconds) << " ms";
    // Judged on the frames alone, measured or not: no frame is a pass.
    row.status = code (DeliveryVerdict::scoreNearFullScale (judged));
}

void DeliveryView::buildInterSampleOversRow (const Snapshot& judged, bool scopeAvailable, Row& row)
{
    row.label = "INTER-SAMPLE OVERS";
    // Set before the early return, so the chip reads CONTEXT even when the scope is unavailable.
    row.scored = false;
    if (! scopeAvailable)
        return markUnavailable (row);

    // Overs are what TRUE PEAK judges; counting them again would score one fault twice.
    row.value = countText (judged.truePeakOverEvents, " over", " overs");
    // Fixed at pass however many overs there are. The chip does not show it, because chipWord and
    // chipColour look at scored first.
    row.status = code (DeliveryScore::pass);
    if (judged.truePeakOverEvents != 0)
        row.detail = millisecondsText (judged.truePeakOverSeconds) + " ms above 0.0 dBTP" + ViewText::separator()
                     + "scored by TRUE PEAK above, not separately";
    else
        row.detail = "Reconstructed peak never crossed 0.0 dBTP";
}

// The checks run from the least usable evidence to the most: no scope, distrusted evidence,
// nothing to score, then a real score. Each earlier exit keeps a later step from presenting a
// number as a verdict.
void DeliveryView::buildMonoFoldRow (bool scopeAvailable, Row& row, const MonoFoldConsequence& monoFold, bool isFileMode)
{
    row.label = "MONO FOLD";
    if (! scopeAvailable)
        return markUnavailable (row);

    const auto evidence = evidenceOf (isFileMode);
    const bool hasCoefficient = DeliveryVerdict::hasFiniteWorstFoldCoefficient (monoFold);
    // A lambda, so that the loss is worked out only on the paths that print it, after the
    // coefficient or the score has been checked.
    const auto lossText = [&] { return excessLossText (MonoFoldConsequence::excessLossDb (monoFold.worstFoldCoefficient())); };

    // Distrust gives INCOMPLETE rather than N/A. A finite coefficient is still shown beside the
    // reason, with the thresholds to read it against; without one, the value is a dash and the
    // reason stands alone.
    if (const auto reason = DeliveryVerdict::distrustOf (monoFold, evidence); reason != MonoFoldDistrust::trusted)
    {
        row.status = code (DeliveryScore::incomplete);
        row.value = hasCoefficient ? lossText() : missingValue();
        row.detail = distrustText (reason);
        if (hasCoefficient)
            row.detail << ViewText::separator() << monoFoldThresholdText();
        return;
    }

    const auto score = DeliveryVerdict::scoreMonoFold (monoFold, evidence);
    if (score == DeliveryScore::notApplicable)
    {
        markUnavailable (row);
        // windowsSeen separates an analysis that has not started from one that saw windows but
        // found none it could score.
        row.detail = monoFold.windowsSeen == 0 ? "No data yet" : "No qualifying program energy";
        return;
    }

    row.status = code (score);
    row.value = lossText();
    const double rate = monoFold.sampleRate;
    // Turns a sample index into seconds: 480000 at 48000 Hz is 10 s. A zero, negative or
    // non-finite rate gives 0 instead of a division that has no usable answer.
    const double worstSeconds = rate > 0.0 && std::isfinite (rate) ? (double) monoFold.worstStartSample / rate : 0.0;
    row.detail = "worst " + Theme::mmss (worstSeconds);
    const double correlation = MonoFoldConsequence::normalisedCorrelationOf (monoFold.worstLL, monoFold.worstRR,
                                                                             monoFold.worstLR);
    // A NaN correlation is left out of the text, and the thresholds then follow the time directly.
    if (! std::isnan (correlation))
        row.detail << ViewText::separator() << "correlation " << juce::String (correlation, 2);
    row.detail << ViewText::separator() << monoFoldThresholdText();
}

void DeliveryView::buildDcOffsetRow (const Snapshot& judged, bool scopeAvailable, Row& row, bool isFileMode) const
{
    row.label = "DC OFFSET";
    if (! scopeAvailable)
        return markUnavailable (row);

    // Scored once, ahead of the three branches, which only choose the words.
    row.status = code (DeliveryVerdict::scoreSustainedDc (judged));

    // Three outcomes: a sustained offset was found, the measurement was decisive and found none,
    // or it has not been decisive.
    if (judged.sustainedDc)
    {
        row.value = "L " + dcSignedDbfs (judged.dcSignedL) + "   R " + dcSignedDbfs (judged.dcSignedR) + " dBFS";
        // The time of the louder channel; on a tie the earlier one, the left when both agree.
        const bool right = judged.dcLevelR > judged.dcLevelL
                           || (judged.dcLevelR == judged.dcLevelL && judged.dcSecondsR < judged.dcSecondsL);
        // With 0.01 on the left and 0.02 on the right, the time shown is the right channel's.
        // Seconds, host seconds and the validity flag must all come from the same channel.
        const auto time = right ? timeText (judged.dcSecondsR, judged.dcHostSecondsR, judged.dcHostTimeValidR, isFileMode)
                                : timeText (judged.dcSecondsL, judged.dcHostSecondsL, judged.dcHostTimeValidL, isFileMode);
        row.detail = dcScopePhrase (isFileMode) + ", at " + time + ViewText::separator() + dcPersistenceText() + " s persistence"
                     + ViewText::separator() + dcThresholdText();
    }
    else if (judged.dcDecisive)
    {
        // Zero goes through the same formatter as a real reading, so both channels print as minus
        // infinity in the same layout.
        row.value = "L " + dcSignedDbfs (0.0f) + "   R " + dcSignedDbfs (0.0f) + " dBFS";
        row.detail = dcScopePhrase (isFileMode) + ViewText::separator() + dcPersistenceText() + " s persistence" + ViewText::separator()
                     + dcThresholdText();
    }
    else
    {
        row.value = missingValue();
        // A finished file has no more audio to come, so its text is final; in the other cases the
        // text says how long a qualifying interval may take.
        row.detail = isFileMode && filePhase == (int) Phase::ready
                         ? juce::String ("No authoritative sustained-DC interval")
                         : "Qualifying sustained DC" + ViewText::separator() + "up to 4 s from scope start";
    }
}

//==============================================================================
juce::String DeliveryView::timeText (double seconds, double hostSeconds, bool hostTimeValid, bool isFileMode)
{
    // File mode comes first because a host position says nothing about a place in the file.
    if (isFileMode)
        return Theme::mmss (seconds);
    if (hostTimeValid)
        return Theme::mmss (hostSeconds);
    // The star marks a time counted within the scope, used when the host gave no valid time for
    // that moment.
    return Theme::mmss (seconds) + "*";
}

juce::String DeliveryView::millisecondsText (double seconds)
{
    return juce::String (seconds * 1000.0);
}

juce::String DeliveryView::unavailableTruePeakDetail (bool isFileMode) const
{
    if (! isFileMode)
        return "Host exposes no transport position";

    // filePhase is stored as an int by refresh, hence the cast back.
    switch ((Phase) filePhase)
    {
        case Phase::idle:      return "No file loaded";
        case Phase::analysing: return juce::String::fromUTF8 ("Analyzing…");
        case Phase::failed:    return "That file could not be analyzed";
        case Phase::ready:     break;
    }
    // Ready, but the result is not yet the one the status word names.
    return "No data yet";
}

// In live mode the phrase follows the scope bar, not the snapshot being described, so the caller
// must pass the snapshot of the selected scope.
juce::String DeliveryView::dcScopePhrase (bool isFileMode) const
{
    if (isFileMode)
        return "worst sustained in program";
    return scopeBar.selectedIndex == session ? "worst sustained this session" : "worst sustained this pass";
}

juce::String DeliveryView::dcPersistenceText() const
{
    const auto& analyzer = processor.liveAnalyzer;
    const double seconds = analyzer.sustainedDcPersistenceSeconds.load();
    // A warm-up of zero samples means there is no persistence to report. The finite test also
    // guards llround, whose result for NaN or infinity is unspecified.
    if (analyzer.sustainedDcWarmupSamples.load() > 0 && std::isfinite (seconds))
        return juce::String ((juce::int64) std::llround (seconds));
    return juce::String (defaultDcPersistenceSeconds);
}

//==============================================================================
int DeliveryView::overallVerdict (const Snapshot& judged, bool scopeAvailable, const MonoFoldConsequence& monoFold,
                                  bool isFileMode)
{
    // Returns before any evidence is evaluated, so an unavailable scope cannot show a score left
    // over in its snapshot.
    if (! scopeAvailable)
        return notMeasured;
    // The rows' statuses are this evaluation's checks, so its verdict is their highest status
    // unless the evidence is incomplete.
    return code (DeliveryVerdict::evaluate (judged, monoFold, evidenceOf (isFileMode)).verdict);
}

juce::String DeliveryView::verdictWord (int verdict, bool isFileMode) const
{
    // Relies on incomplete being the lowest score and attention the highest in DeliveryScore; a
    // score added outside that span would be treated as not measured.
    const bool isStatus = verdict >= code (DeliveryScore::incomplete) && verdict <= code (DeliveryScore::attention);
    // For the live pass the missing verdict has a known cause, so the heading names it. A session
    // or file falls through to the general words.
    if (! isStatus && ! isFileMode && scopeBar.selectedIndex == currentPass)
        return "NO TRANSPORT POSITION";
    return statusWord (verdict);
}

// Takes an int rather than the enum so that notMeasured, which is no DeliveryScore, can reach the
// default case.
juce::String DeliveryView::statusWord (int status)
{
    switch (status)
    {
        case (int) DeliveryScore::attention:     return "ATTENTION";
        case (int) DeliveryScore::review:        return "REVIEW";
        case (int) DeliveryScore::pass:          return "PASS";
        case (int) DeliveryScore::notApplicable: return "N/A";
        case (int) DeliveryScore::incomplete:    return "INCOMPLETE";
        default:                                 return "NOT MEASURED";
    }
}

juce::Colour DeliveryView::statusColour (int status)
{
    switch (status)
    {
        case (int) DeliveryScore::attention: return KestovarGUIPalette::clipWarning;
        case (int) DeliveryScore::review:    return reviewAmber;
        case (int) DeliveryScore::pass:      return KestovarGUIPalette::textMuted;
        default:                             return inactiveInk;
    }
}

juce::String DeliveryView::chipWord (const Row& row)
{
    return row.scored ? statusWord (row.status) : juce::String ("CONTEXT");
}

// Tests scored just as chipWord does; the two must stay in step or a CONTEXT chip would take a
// status colour.
juce::Colour DeliveryView::chipColour (const Row& row)
{
    return row.scored ? statusColour (row.status) : inactiveInk;
}

//==============================================================================
juce::String DeliveryView::monoFoldThresholdText()
{
    // The limits are held as coefficients and converted by the same excessLossDb as the row's
    // value, so the number and its thresholds are on one scale and follow the constants.
    return juce::String::fromUTF8 ("REVIEW ≥ ")
           + thresholdDb (MonoFoldConsequence::excessLossDb (DeliveryVerdict::monoFoldReviewCoefficient)) + " dB"
           + ViewText::separator() + juce::String::fromUTF8 ("ATTENTION ≥ ")
           + thresholdDb (MonoFoldConsequence::excessLossDb (DeliveryVerdict::monoFoldAttentionCoefficient)) + " dB";
}

juce::String DeliveryView::dcThresholdText()
{
    // These limits are linear levels, so they go through dbfsOf before printing.
    return juce::String::fromUTF8 ("REVIEW ≥ ") + thresholdDb (dbfsOf (DeliveryVerdict::dcReviewLevel)) + " dBFS"
           + ViewText::separator() + juce::String::fromUTF8 ("ATTENTION ≥ ") + thresholdDb (dbfsOf (DeliveryVerdict::dcAttentionLevel))
           + " dBFS";
}

juce::String DeliveryView::excessLossText (double lossDb)
{
    // NaN and infinity are handled before the number is formatted: an unknown loss is a dash, an
    // infinite one gets the symbol.
    if (std::isnan (lossDb))
        return missingValue();
    if (std::isinf (lossDb))
        return juce::String::fromUTF8 ("∞ dB");
    return juce::String (lossDb, 1) + " dB";
}

// The sign of the offset is dropped: 0.01 and -0.01 both print -40.0. The minus in the text comes
// from the level being below full scale.
juce::String DeliveryView::dcSignedDbfs (float dc)
{
    const double magnitude = std::abs ((double) dc);
    if (std::isfinite (magnitude) && magnitude >= dcLevelFloor)
        return juce::String (20.0 * std::log10 (magnitude), 1);
    return juce::String::fromUTF8 ("-∞");
}
