/*
 * Pins down the strings and fonts that Theme hands out: two time formats, the caption for an empty
 * source, and the title, label and numeric fonts. The tests share no state and can run in any
 * order. The text tests walk tables of input and expected output, with the input streamed into the
 * failure message. The font tests repeat their checks over several heights and compare against the
 * faces that Fonts supplies.
 */
#include "gui/kit/Fonts.h"
#include "gui/kit/Theme.h"

#include <gtest/gtest.h>

#include <limits>

namespace ThemeTests
{
namespace
{

TEST (Theme, MmssWritesWholeSecondsAndHoursFromAnHourOn)
{
    // Negative, NaN and negative infinite input must all give zero. NaN fails every ordered
    // comparison, so a plain check for seconds below zero would let it through. Fractions are
    // dropped, not rounded: 3599.99 stays 59:59, and only 3600 switches to the hours form, whose
    // hours are unpadded.
    const std::vector<std::pair<double, const char*>> cases {
        { -5.0, "00:00" },
        { 0.0, "00:00" },
        { std::numeric_limits<double>::quiet_NaN(), "00:00" },
        { -std::numeric_limits<double>::infinity(), "00:00" },
        { 0.999, "00:00" },
        { 59.9, "00:59" },
        { 425.0, "07:05" },
        { 3599.99, "59:59" },
        { 3600.0, "1:00:00" },
        { 3723.4, "1:02:03" },
        { 36000.0, "10:00:00" },
        { 360000.0 + 59.0, "100:00:59" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (Theme::mmss (seconds), text) << seconds;
}

TEST (Theme, TransportTimeWritesMinutesSecondsAndTruncatedTenths)
{
    // Minutes run on past the hour, so 4500 s is 75:00.0. Truncation keeps 59.96 at 0:59.9 instead
    // of showing sixty seconds. The double for 2.3 lies slightly below it: subtracting 2 first and
    // then truncating ten times the rest would give 2 tenths, not 3.
    const std::vector<std::pair<double, const char*>> cases {
        { -5.0, "0:00.0" },
        { std::numeric_limits<double>::quiet_NaN(), "0:00.0" },
        { 0.0, "0:00.0" },
        { 0.09, "0:00.0" },
        { 0.99, "0:00.9" },
        { 2.3, "0:02.3" },
        { 59.96, "0:59.9" },
        { 60.0, "1:00.0" },
        { 83.4, "1:23.4" },
        { 83.49, "1:23.4" },
        { 3599.9, "59:59.9" },
        { 4500.0, "75:00.0" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (Theme::transportTime (seconds), text) << seconds;
}

TEST (Theme, EmptySourceTextGivesTheCaptionsWithTheLiveInputCaseFirst)
{
    const std::string liveInput = "NOTHING TO SHOW YET \xc2\xb7 USE LIVE INPUT \xc2\xb7 OR DROP A WAV / AIFF / FLAC / MP3 HERE";
    const std::string standalone = "NO REFERENCE LOADED \xc2\xb7 DROP A WAV / AIFF / FLAC / MP3 HERE \xc2\xb7 OR CHOOSE ONE ON REFERENCE";
    const std::string plugin = "NO PROGRAM MEASURED YET \xc2\xb7 PLAY AUDIO THROUGH THE PLUGIN \xc2\xb7 OR DROP A WAV / AIFF / FLAC / MP3 HERE";

    // The caption is held by reference, so the strings above must outlive the loop. When live
    // input is possible, the standalone flag makes no difference.
    struct Case { bool canUseLiveInput, standalone; const std::string& caption; };
    for (const auto& c : { Case { true, true, liveInput }, Case { true, false, liveInput },
                           Case { false, true, standalone }, Case { false, false, plugin } })
    {
        const auto text = Theme::emptySourceText (c.canUseLiveInput, c.standalone);
        EXPECT_EQ (text.toStdString(), c.caption) << c.canUseLiveInput << " " << c.standalone;
        // Each caption holds two middle dots of two UTF-8 bytes each, so the character count is
        // the byte count less 2.
        EXPECT_EQ (text.length(), (int) c.caption.size() - 2) << "each middle dot is one character";
    }
}

TEST (Theme, TitleIsTheMediumFaceTrackedOutAndLabelIsTheSameFont)
{
    for (const float height : { 9.0f, 9.5f, 12.0f, 13.5f, 20.0f, 24.0f })
    {
        SCOPED_TRACE (height);
        const auto title = Theme::title (height);
        EXPECT_EQ (title.getTypefacePtr(), Fonts::get().mediumTypeface);
        EXPECT_FLOAT_EQ (title.getHeight(), height);
        EXPECT_FLOAT_EQ (title.getExtraKerningFactor(), 0.08f);
        EXPECT_EQ (Theme::label (height), title);
        // For height 20 the width check below expects 9 * 0.08 * 20 = 14.4 extra, within 0.2.
        EXPECT_EQ (Theme::label (height).getTypefacePtr(), title.getTypefacePtr());
        // The tracking widens "QUILLFEN." by 0.08 of the height after each of its nine letters.
        EXPECT_NEAR (title.getStringWidthFloat ("QUILLFEN.") - Fonts::get().medium (height).getStringWidthFloat ("QUILLFEN."),
                     9 * 0.08f * height, 0.01f * height);
    }
}

TEST (Theme, NumericIsThePlatformMonospacedFace)
{
    for (const float height : { 10.0f, 11.0f, 22.0f })
    {
        SCOPED_TRACE (height);
        const auto numeric = Theme::numeric (height);
        EXPECT_EQ (numeric.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_FLOAT_EQ (numeric.getHeight(), height);
        EXPECT_FALSE (numeric.isBold() || numeric.isItalic());
        // This looks at the typeface actually resolved, so the result depends on the fonts
        // installed on the test machine.
        EXPECT_EQ (numeric.getTypefacePtr()->getName(), "DejaVu Sans Mono");
        // Equal widths for digits, sign and point keep a readout from shifting as its value
        // changes.
        EXPECT_FLOAT_EQ (numeric.getStringWidthFloat ("1111"), numeric.getStringWidthFloat ("-0.8"));
        EXPECT_FLOAT_EQ (numeric.getStringWidthFloat ("W"), numeric.getStringWidthFloat ("i"));
    }
}

} // namespace
} // namespace ThemeTests
