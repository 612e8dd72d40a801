/*
 * Checks the texts of the third-octave display: band names, trimmed numbers, the contract line and
 * the tooltips. The functions are called directly on plain values, so no component, processor or
 * audio is involved. The contract line test changes one model step by step, and each check relies
 * on the fields set before it.
 */
#include "gui/views/ThirdOctaveDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ThirdOctaveDisplayTests
{
namespace
{

using namespace ThirdOctavePresentation;

namespace
{
    // A middle dot with a space on each side, given as UTF-8 bytes. It goes through fromUTF8
    // because a plain char literal is expected to be ASCII in a juce::String.
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
}

TEST (ThirdOctaveDisplay, NominalCentresReadTheThirtyOneBandNames)
{
    const double expected[] = { 20,   25,   31.5, 40,   50,   63,   80,    100,   125,   160,   200,
                                250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };
    for (int k = 0; k < bandCount; ++k)
    {
        // Bands are numbered from 1 kHz: k = 0 is n = -17 (20 Hz), k = 17 is n = 0 and k = 30 is n
        // = 13 (20 kHz).
        const int n = k - 17;
        EXPECT_NEAR (ThirdOctaveDisplay::nominalCentreHz (n), expected[k], expected[k] * 1.0e-12) << n;
        // Each name lies within 3 % of the band's exact base-10 centre.
        const double exact = 1000.0 * std::pow (10.0, n / 10.0);
        // For n = -15 the exact centre is 31.62 Hz and the name is 31.5, about 0.4 % lower.
        EXPECT_NEAR (ThirdOctaveDisplay::nominalCentreHz (n) / exact, 1.0, 0.03) << n;
    }
    EXPECT_EQ (ThirdOctaveDisplay::nominalCentreHz (-17), 20.0);
    EXPECT_EQ (ThirdOctaveDisplay::nominalCentreHz (0), 1000.0);
    EXPECT_EQ (ThirdOctaveDisplay::nominalCentreHz (13), 20000.0);
}

TEST (ThirdOctaveDisplay, TrimmedDropsTrailingZerosAndABarePoint)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding comes before trimming: 0.04 at one decimal becomes 0.0 and then "0". The zeros of
    // 100 stay, because without decimals there is no point to trim back to.
    const Case cases[] = {
        { 20.0, 1, "20" }, { 12.5, 2, "12.5" }, { 3.15, 2, "3.15" }, { 20.0, 2, "20" }, { 31.5, 1, "31.5" },
        { 100.0, 0, "100" }, { 0.125, 2, "0.13" }, { 6.3, 3, "6.3" }, { -2.50, 2, "-2.5" }, { 0.04, 1, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThirdOctaveDisplay::trimmed (c.value, c.decimals), juce::String (c.text)) << c.value;
}

TEST (ThirdOctaveDisplay, ContractLineJoinsScopeSourceAndStateWord)
{
    Model model;
    model.state = starting;
    EXPECT_EQ (ThirdOctaveDisplay::contractLine (model), "MOMENT" + dot + "LR" + dot + "STARTING");

    // Ready has no word: two parts.
    model.state = ready;
    model.programme = true;
    const char* names[] = { "LR", "L", "R", "M", "S" };
    for (int source = 0; source < 5; ++source)
    {
        model.source = source;
        EXPECT_EQ (ThirdOctaveDisplay::sourceName (source), juce::String (names[source]));
        EXPECT_EQ (ThirdOctaveDisplay::contractLine (model), "PROGRAM" + dot + names[source]);
    }

    // An unknown source has no name.
    model.source = 5;
    // The scope is still the programme from above. The part without a name is left out together
    // with its separator, so no double dot appears.
    model.state = identityMismatch;
    model.fileSource = true;
    EXPECT_EQ (ThirdOctaveDisplay::sourceName (5), juce::String());
    EXPECT_EQ (ThirdOctaveDisplay::sourceName (-1), juce::String());
    EXPECT_EQ (ThirdOctaveDisplay::contractLine (model), "PROGRAM" + dot + "UNAVAILABLE");

    model.source = 2;
    // With fileSource set, the missing source reads "NO FILE" and not "NO LIVE SOURCE".
    model.state = noSource;
    EXPECT_EQ (ThirdOctaveDisplay::contractLine (model), "PROGRAM" + dot + "R" + dot + "NO FILE");
}

TEST (ThirdOctaveDisplay, TooltipsReadVerbatim)
{
    // The wording is compared character by character, so a change of text has to be made here too.
    // The 150 ms and 3.0 s it mentions are the limits at which the model leaves its starting,
    // collecting and short states.
    EXPECT_EQ (ThirdOctaveDisplay::foregroundTooltip(),
               "31 calibrated base-10 third-octave bands from 20 Hz to 20 kHz, each measured by its own filter rather "
               "than estimated from FFT bins like BARS. Replaces LINE and BARS.");
    EXPECT_EQ (ThirdOctaveDisplay::momentTooltip(),
               "Current band energy.\nThe band power over roughly the last 150 ms -- a 150 ms time constant. LIVE follows "
               "the input; FILE follows the cursor, stopped or playing. Marked STARTING while fewer than 150 ms of audio "
               "have been measured.");
    EXPECT_EQ (ThirdOctaveDisplay::programmeTooltip(),
               "Average band energy over the program.\nLIVE: the average over the CURRENT PASS, restarting when a new "
               "pass begins. FILE: the average over the WHOLE FILE -- the cursor does not move it.\nCOLLECTING means "
               "fewer than 3.0 s of the current pass so far; SHORT PROGRAM means the whole file is shorter than 3.0 s. "
               "Both describe how much audio the average covers, not a delivery problem.");
}

} // namespace
} // namespace ThirdOctaveDisplayTests
