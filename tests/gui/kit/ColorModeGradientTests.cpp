/*
 * Checks the colour gradient that fills a level bar, over a table of level and marker pairs. One
 * test passes each pair to kestovarGradient and compares first the line the gradient runs along,
 * then its stops one by one. Stop positions are shares of the filled part, not of the whole bar,
 * so a marker below the level is expected at marker / level.
 */
#include "gui/kit/ColorModeGradient.h"

#include <gtest/gtest.h>

namespace ColorModeGradientTests
{
namespace
{

namespace
{
    constexpr juce::uint32 darkBlue = 0xff1b3a6b, accent = 0xff3d7ce0, lightBlue = 0xff85beff,
                           white = 0xffffffff, nearClip = 0xfff0b8b8;

    struct Stop
    {
        // Two stops may share a position. They are compared by index, so nearClip before white at
        // 1 is not the same as the reverse.
        double position;
        juce::uint32 argb;
    };

    struct GradientCase
    {
        const char* what;
        float level, marker;
        double filledFraction;  // where the gradient ends, as a share of the bar
        std::vector<Stop> stops;
    };

    // Level 0.8 with marker 0.6 puts the marker at 0.6 / 0.8 = 0.75 of the fill, where white goes;
    // lightBlue lies halfway between 0.5 and that, at 0.625. With the marker at half the fill or
    // lower, accent and lightBlue drop out. Values outside 0 to 1 give the stops of the nearer
    // bound.
    const std::vector<GradientCase> cases {
        { "below the marker", 0.5f, 0.8f, 0.5, { { 0, darkBlue }, { 0.5, accent }, { 1, lightBlue } } },
        { "at the marker", 0.6f, 0.6f, 0.6, { { 0, darkBlue }, { 0.5, accent }, { 0.75, lightBlue }, { 1, nearClip }, { 1, white } } },
        { "above a high marker", 0.8f, 0.6f, 0.8, { { 0, darkBlue }, { 0.5, accent }, { 0.625, lightBlue }, { 0.75, white }, { 1, nearClip } } },
        { "full bar, -10 on a 72 scale", 1.0f, 62.0f / 72.0f, 1.0,
          { { 0, darkBlue }, { 0.5, accent }, { (62.0 / 72.0 + 0.5) / 2.0, lightBlue }, { 62.0 / 72.0, white }, { 1, nearClip } } },
        { "above a low marker", 1.0f, 0.3f, 1.0, { { 0, darkBlue }, { 0.3, white }, { 1, nearClip } } },
        { "marker at half the fill", 0.8f, 0.4f, 0.8, { { 0, darkBlue }, { 0.5, white }, { 1, nearClip } } },
        { "zero level", 0.0f, 0.5f, 0.0, { { 0, darkBlue }, { 1, lightBlue } } },
        { "zero level and zero marker", 0.0f, 0.0f, 0.0, { { 0, darkBlue }, { 1, nearClip } } },
        { "zero marker", 0.4f, 0.0f, 0.4, { { 0, white }, { 1, nearClip } } },
        { "negative level", -0.2f, 0.5f, 0.0, { { 0, darkBlue }, { 1, lightBlue } } },
        { "level above one", 1.5f, 0.5f, 1.0, { { 0, darkBlue }, { 0.5, white }, { 1, nearClip } } },
        { "negative marker", 0.5f, -0.3f, 0.5, { { 0, white }, { 1, nearClip } } },
        { "marker above one", 0.9f, 1.7f, 0.9, { { 0, darkBlue }, { 0.5, accent }, { 1, lightBlue } } },
        { "full bar, full marker", 1.0f, 1.0f, 1.0, { { 0, darkBlue }, { 0.5, accent }, { 0.75, lightBlue }, { 1, nearClip }, { 1, white } } },
    };
}

TEST (ColorModeGradient, KestovarGradientRunsFromTheBarBottomToTheFillWithTheDesignedStops)
{
    constexpr float x = 37.0f, bottom = 212.0f, top = 20.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto gradient = ColorModeGradient::kestovarGradient (x, bottom, top, c.level, c.marker);

        EXPECT_FALSE (gradient.isRadial);
        EXPECT_EQ (gradient.point1, juce::Point<float> (x, bottom));
        EXPECT_FLOAT_EQ (gradient.point2.x, x);
        // y falls as the level rises: a fill of 0.5 ends at 212 - 192 × 0.5 = 116.
        EXPECT_NEAR (gradient.point2.y, bottom + (top - bottom) * c.filledFraction, 1.0e-4);

        // A wrong count ends the test here, before the loop could index past the expected stops.
        ASSERT_EQ (gradient.getNumColours(), (int) c.stops.size());
        for (int i = 0; i < gradient.getNumColours(); ++i)
        {
            EXPECT_NEAR (gradient.getColourPosition (i), c.stops[(size_t) i].position, 1.0e-6) << "stop " << i;
            EXPECT_EQ (gradient.getColour (i).getARGB(), c.stops[(size_t) i].argb) << "stop " << i;
        }
    }
}

} // namespace
} // namespace ColorModeGradientTests
