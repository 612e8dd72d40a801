/*
 * Exercises TipZones, a list of rectangles with tip texts that is queried by position. Each test
 * fills its own list with add and reads it back through textAt, which gives an empty string where
 * no zone answers. Together they fix which zones are accepted, how positions meet zone edges, and
 * which zone wins where two overlap.
 */
#include "gui/kit/TipZones.h"

#include <gtest/gtest.h>

namespace TipZonesTests
{
namespace
{

namespace
{
struct AddCase
{
    const char* name;
    juce::Rectangle<float> area;
    const char* text;
    bool added;
};

TEST (TipZones, AddsAZoneOnlyWithAnAreaAndAText)
{
    const AddCase cases[] {
        { "area and text", { 10.0f, 10.0f, 5.0f, 5.0f }, "tip", true },
        { "zero width", { 10.0f, 10.0f, 0.0f, 5.0f }, "tip", false },
        { "zero height", { 10.0f, 10.0f, 5.0f, 0.0f }, "tip", false },
        { "negative width", { 10.0f, 10.0f, -3.0f, 5.0f }, "tip", false },
        { "empty text", { 10.0f, 10.0f, 5.0f, 5.0f }, "", false },
    };

    for (const auto& c : cases)
    {
        // A fresh list for each case keeps the expected size at 0 or 1.
        TipZones zones;
        zones.add (c.area, c.text);
        EXPECT_EQ (zones.getZones().size(), c.added ? 1u : 0u) << c.name;
        // The probe at 12, 12 lies inside the valid area, which spans 10 to 15 on both axes.
        EXPECT_EQ (zones.textAt ({ 12.0f, 12.0f }).isNotEmpty(), c.added) << c.name;
    }
}

struct LookupCase
{
    juce::Point<float> position;
    bool inside;
};

TEST (TipZones, LookupRoundsToWholePixelsWithLeftAndTopEdgesInclusive)
{
    TipZones zones;
    // Covers x from 10 to 30 and y from 20 to 30, with the far edges excluded: x 29.4 rounds to 29
    // and hits, 29.6 rounds to 30 and misses.
    zones.add ({ 10.0f, 20.0f, 20.0f, 10.0f }, "zone");

    const LookupCase cases[] {
        { { 10.0f, 20.0f }, true },   // the top-left corner belongs to the zone
        { { 9.6f, 19.6f }, true },    // rounds to the corner
        { { 9.4f, 25.0f }, false },   // rounds left of the zone
        { { 29.0f, 29.0f }, true },   // the last whole pixel inside
        { { 29.4f, 29.4f }, true },
        { { 29.6f, 25.0f }, false },  // rounds to the right edge, which is outside
        { { 20.0f, 30.0f }, false },  // the bottom edge is outside
        { { 20.0f, 29.5f }, false },  // rounds to the bottom edge
        { { -1.0f, -1.0f }, false },  // no mouse
    };

    for (const auto& c : cases)
        EXPECT_EQ (zones.textAt (c.position) == "zone", c.inside) << c.position.toString();
}

TEST (TipZones, HalfPixelZonesAnswerFromTheirFirstWholePixel)
{
    TipZones zones;
    // The zone spans 10.5 to 15.5, so whole pixels 11 to 15 answer. Pixel 10 lies before the left
    // edge and 16 beyond the right one.
    zones.add ({ 10.5f, 10.5f, 5.0f, 5.0f }, "zone");

    EXPECT_EQ (zones.textAt ({ 10.0f, 11.0f }), "");
    EXPECT_EQ (zones.textAt ({ 11.0f, 11.0f }), "zone");
    EXPECT_EQ (zones.textAt ({ 15.0f, 15.0f }), "zone");
    EXPECT_EQ (zones.textAt ({ 16.0f, 15.0f }), "");
}

TEST (TipZones, TheFirstContainingZoneAnswersAndClearEmptiesTheList)
{
    TipZones zones;
    zones.add ({ 0.0f, 0.0f, 10.0f, 10.0f }, "first");
    zones.add ({ 5.0f, 5.0f, 10.0f, 10.0f }, "second");

    // Both zones contain this point, and the one added earlier wins, so the order of add calls
    // sets the priority. At 12, 12 only the second zone, spanning 5 to 15, remains.
    EXPECT_EQ (zones.textAt ({ 7.0f, 7.0f }), "first");
    EXPECT_EQ (zones.textAt ({ 12.0f, 12.0f }), "second");
    EXPECT_EQ (zones.textAt ({ 20.0f, 20.0f }), "");

    zones.clear();
    EXPECT_TRUE (zones.isEmpty());
    EXPECT_EQ (zones.textAt ({ 7.0f, 7.0f }), "");
}
} // namespace

} // namespace
} // namespace TipZonesTests
