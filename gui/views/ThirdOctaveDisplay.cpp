/*
 * Turns the third-octave model and its constants into the words the interface shows: state names,
 * explanations, a one-line summary, band labels and tooltips. The functions keep no state and
 * depend only on their arguments and the presentation constants. Settling thresholds are formatted
 * in one place each, so every text that quotes them changes along with the constant.
 */
#include "gui/views/ThirdOctaveDisplay.h"

#include "gui/views/Axis.h"

#include <array>
#include <cmath>

namespace
{
    /** The MOMENT threshold as the texts print it: "150" (ms). */
    juce::String momentSettleText()
    {
        // Rounded rather than truncated, so a product landing just under 150 in binary arithmetic
        // still prints as 150.
        return juce::String (juce::roundToInt (ThirdOctavePresentation::momentSettleSeconds * 1000.0));
    }

    /** The PROGRAM threshold as the texts print it: "3.0" (s). */
    juce::String programmeSettleText()
    {
        return Axis::formatFixed (ThirdOctavePresentation::programmeSettleSeconds, 1);
    }
}

// Short name of the state, or an empty string for states that need no remark. Callers rely on the
// empty result: drawThirdOctave then skips its text and contractLine drops the part. A new state
// falls silently into the default until it gets a case both here and in stateExplanation.
juce::String ThirdOctaveDisplay::stateWord (const ThirdOctavePresentation::Model& model)
{
    using namespace ThirdOctavePresentation;

    switch (model.state)
    {
        case noSource:                return model.fileSource ? "NO FILE" : "NO LIVE SOURCE";
        case analysing:               return "ANALYZING";
        case analysisFailed:          return "ANALYSIS FAILED";
        case notPrepared:             return "NOT PREPARED";
        case resetting:               return "RESETTING";
        case readContention:          return "UPDATING";
        // Both mismatches share one word; only their explanations tell them apart.
        case scopeMismatch:           return "UNAVAILABLE";
        case identityMismatch:        return "UNAVAILABLE";
        case resultUnavailable:       return "RESULT UNAVAILABLE";
        case analysisIncomplete:      return "ANALYSIS INCOMPLETE";
        case drainIncomplete:         return "DRAIN INCOMPLETE";
        case historyNotCaptured:      return "HISTORY NOT CAPTURED";
        case historyNotPrepared:      return "HISTORY NOT PREPARED";
        case historyTooLarge:         return "HISTORY TOO LARGE";
        case historyAllocationFailed: return "HISTORY ALLOCATION FAILED";
        case noSamplesYet:            return "NO SAMPLES YET";
        case starting:                return "STARTING";
        case collecting:              return "COLLECTING";
        case shortProgramme:          return "SHORT PROGRAM";
        default:                      return {};
    }
}

// Full sentence for the same states that have a word in stateWord, so the two switches have to be
// kept in step. Some texts depend on more than the state: whether the source is a file, or how
// many seconds are covered.
juce::String ThirdOctaveDisplay::stateExplanation (const ThirdOctavePresentation::Model& model)
{
    using namespace ThirdOctavePresentation;

    switch (model.state)
    {
        case noSource:
            return model.fileSource ? "No file is loaded in this slot."
                                    : "No live input has been measured since the plugin was prepared.";
        case analysing:          return "The file is still being analyzed.";
        case analysisFailed:     return "The file could not be analyzed.";
        case notPrepared:        return "The third-octave filters could not be prepared at this sample rate.";
        case resetting:          return "A reset was requested; the view waits for the first measurement after it.";
        case readContention:
            return "Read contention: no coherent copy of the live measurement was available on this refresh.";
        case scopeMismatch:      return "Scope mismatch: the available record describes a different scope.";
        case identityMismatch:
            return "Identity mismatch: the record belongs to a different analysis than the file shown.";
        case resultUnavailable:  return "Result unavailable: this analysis has no third-octave record.";
        case analysisIncomplete:
            return "Analysis incomplete: the whole-file average was not finalised over every sample.";
        case drainIncomplete:
            return "Drain incomplete: the filters' decaying tail did not settle within its safety bound, so the "
                   "whole-file average is withheld.";
        case historyNotCaptured: return "History not captured: this file's moment history was not recorded.";
        case historyNotPrepared:
            return "History not prepared: the moment history could not be set up at this file's sample rate.";
        case historyTooLarge:    return "History too large: this file is too long to keep a moment history.";
        case historyAllocationFailed:
            return "History allocation failed: memory for the moment history could not be reserved.";
        case noSamplesYet:
            // A file has no samples because of where its cursor stands, live input because nothing
            // has arrived since the reset, so the same state needs two explanations.
            return model.fileSource
                       ? "No sample yet: the cursor is at the very start of the file, before the detector has measured anything."
                       : "No sample yet: nothing has been measured since the last reset.";
        case starting:
            // The text equates the threshold with one detector time constant, so it holds only
            // while momentSettleSeconds equals that constant.
            return "Starting: fewer than " + momentSettleText()
                 + " ms of audio measured -- one detector time constant. Values are shown, still rising towards the "
                   "program's level.";
        case collecting:
            return "Collecting: " + Axis::formatFixed (model.coveredSeconds, 1)
                 + " s of the current pass so far, fewer than " + programmeSettleText() + " s.";
        case shortProgramme:
            // Two decimals here against one for the pass in progress: a file of 2.96 s prints as
            // 2.96 and stays visibly below the 3.0 s threshold.
            return "Short program: the whole file is " + Axis::formatFixed (model.coveredSeconds, 2) + " s, shorter than "
                 + programmeSettleText() + " s. The average covers all of it.";
        default:
            return {};
    }
}

// The array order must match the numbering of the sources, because the number is used directly as
// the index.
juce::String ThirdOctaveDisplay::sourceName (int source)
{
    static constexpr std::array<const char*, ThirdOctavePresentation::sourceCount> names { "LR", "L", "R", "M", "S" };
    // The range check comes before the indexing; an unknown number gives an empty name, which
    // contractLine leaves out.
    return source >= 0 && source < ThirdOctavePresentation::sourceCount ? juce::String (names[(std::size_t) source]) : juce::String();
}

// Joins scope, source and state into one line, for example PROGRAM, LR and COLLECTING with a
// middle dot between them.
juce::String ThirdOctaveDisplay::contractLine (const ThirdOctavePresentation::Model& model)
{
    juce::StringArray parts;
    parts.add (model.programme ? "PROGRAM" : "MOMENT");
    parts.add (sourceName (model.source));
    parts.add (stateWord (model));
    // Has to happen before joining, or a state without a word would leave a dangling separator at
    // the end.
    parts.removeEmptyStrings();
    // The dot is two bytes in UTF-8, so it must be decoded explicitly; the plain literal
    // constructor expects ASCII.
    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

// Formats with a fixed number of decimals, then drops those that carry nothing: 63 at one decimal
// goes from 63.0 to 63, while 31.5 stays as it is.
juce::String ThirdOctaveDisplay::trimmed (double value, int decimals)
{
    auto text = Axis::formatFixed (value, decimals);
    // Without a decimal point the zeros belong to the number itself, and trimming would turn 20
    // into 2. The zeros go first, since the point is only at the end once they are gone.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

// Rounded label frequency of the band n steps from 1 kHz, with n = 0 giving 1000. The exact centre
// differs slightly, so this value is for text and not for placing anything.
double ThirdOctaveDisplay::nominalCentreHz (int n)
{
    // One decade of ten bands; all other decades repeat these values times a power of ten.
    static constexpr std::array<double, 10> mantissa { 1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0 };

    // The true floor: integer division would truncate toward zero for the bands below 1 kHz.
    const int decade = (int) std::floor (n / 10.0);
    // The floor keeps the index between 0 and 9 for negative n as well. For n = -15 the decade is
    // -2 and the index 5, giving 10 * 3.15 = 31.5 Hz. Truncation would make the index -5, outside
    // the array.
    return std::pow (10.0, decade + 3) * mantissa[(std::size_t) (n - 10 * decade)];
}

juce::String ThirdOctaveDisplay::foregroundTooltip()
{
    // The count is converted to a string first, because adding a literal to a plain int would be
    // pointer arithmetic instead of joining text.
    return juce::String (ThirdOctavePresentation::bandCount) + " calibrated base-10 third-octave bands from " + trimmed (20, 1) + " Hz" + " to "
         + trimmed (20, 2) + " kHz"
         + ", each measured by its own filter rather than estimated from FFT bins like BARS. Replaces LINE and BARS.";
}

juce::String ThirdOctaveDisplay::momentTooltip()
{
    // The same figure serves as averaging time, time constant and STARTING limit, so this wording
    // too assumes that the threshold is exactly one time constant.
    return "Current band energy.\nThe band power over roughly the last " + momentSettleText() + " ms -- a "
         + momentSettleText()
         + " ms time constant. LIVE follows the input; FILE follows the cursor, stopped or playing. Marked STARTING "
           "while fewer than "
         + momentSettleText() + " ms of audio have been measured.";
}

juce::String ThirdOctaveDisplay::programmeTooltip()
{
    // COLLECTING and SHORT PROGRAM are typed out here and must match the words returned by
    // stateWord, or the tooltip would explain terms that never appear on screen.
    return "Average band energy over the program.\nLIVE: the average over the CURRENT PASS, restarting when a new pass "
           "begins. FILE: the average over the WHOLE FILE -- the cursor does not move it.\nCOLLECTING means fewer than "
         + programmeSettleText() + " s of the current pass so far; SHORT PROGRAM means the whole file is shorter than "
         + programmeSettleText() + " s. Both describe how much audio the average covers, not a delivery problem.";
}
