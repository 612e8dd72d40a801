/*
 * Checks how version text becomes three numbers and how two results compare. One table lists text
 * that must parse, another text that must not; a refused text has to come back invalid with zero
 * parts, so no half-read number gets out. The ordering test then compares parsed values.
 */
#include "app/KestovarUpdateService.h"

#include <gtest/gtest.h>

namespace VersionParsingTests
{
namespace
{

using KestovarUpdate::parseVersion;

TEST (VersionParsing, AcceptsThreeDecimalPartsWithOptionalVAndSurroundingSpace)
{
    struct Case { const char* text; int major, minor, patch; };

    // Nine digits in a part still parse, as in 999999999. The next table refuses 1234567890,
    // although an int could hold it.
    const Case cases[] = {
        { "1.1.1", 1, 1, 1 },
        { " V2.0.0 ", 2, 0, 0 },
        { "v01.2.03", 1, 2, 3 },
        { "\t0.0.0\n", 0, 0, 0 },
        { "999999999.0.123456789", 999999999, 0, 123456789 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = parseVersion (c.text);
        EXPECT_TRUE (v.valid);
        EXPECT_EQ (v.major, c.major);
        EXPECT_EQ (v.minor, c.minor);
        EXPECT_EQ (v.patch, c.patch);
    }
}

TEST (VersionParsing, RejectsEverythingElseWithAllZeros)
{
    const char* const cases[] = { "1.2", "1.2.3.4", "1..3", "1.2.3-beta", "v 1.2.3", "1.2.1234567890", "",
                                  "v", "   ", ".1.2", "1.2.", "vv1.2.3", "1.2.+3", "1.2.-3", "\"1.2.3\"",
                                  "1.2.3 4", "1.2.\xd9\xa3" /* Arabic-Indic digit three */ };

    for (const auto* text : cases)
    {
        SCOPED_TRACE (text);
        // The last case has bytes above 127, which must be decoded as UTF-8 to reach the parser as
        // one digit character.
        const auto v = parseVersion (juce::String::fromUTF8 (text));
        EXPECT_FALSE (v.valid);
        EXPECT_EQ (v.major, 0);
        EXPECT_EQ (v.minor, 0);
        EXPECT_EQ (v.patch, 0);
    }
}

TEST (VersionParsing, NewerComparesMajorThenMinorThenPatch)
{
    const auto current = parseVersion ("1.1.1");

    EXPECT_TRUE (parseVersion ("1.1.2").isNewerThan (current));
    EXPECT_TRUE (parseVersion ("1.2.0").isNewerThan (current));
    EXPECT_TRUE (parseVersion ("2.0.0").isNewerThan (current));
    EXPECT_FALSE (parseVersion ("1.1.1").isNewerThan (current));
    // The minor part decides before the patch is looked at, so 1.0.9 is older than 1.1.1 despite
    // its larger patch.
    EXPECT_FALSE (parseVersion ("1.0.9").isNewerThan (current));
    EXPECT_FALSE (parseVersion ("0.9.9").isNewerThan (current));
}

} // namespace
} // namespace VersionParsingTests
