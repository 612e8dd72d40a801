// The one-line text width that caption-sized layouts share, against the framework's own
// string width for the same font.
#include "gui/kit/Fonts.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"

#include <gtest/gtest.h>

namespace TextWidthTests
{
namespace
{

namespace
{
    struct WidthCase
    {
        const char* name;
        juce::Font font;
        const char* text;
    };
}

TEST (TextWidth, MatchesTheFrameworksStringWidthForCaptionsWithAndWithoutSpaces)
{
    const WidthCase cases[] {
        { "label 9, view name", Theme::label (9.0f), "REFERENCE" },
        { "label 8, chip caption", Theme::label (8.0f), "LINK" },
        { "label 8, inner space", Theme::label (8.0f), "REF D" },
        { "regular 12, trailing spaces", Fonts::get().regular (12.0f), "name.wav  " },
        { "regular 12, leading space", Fonts::get().regular (12.0f), " name.wav" },
        { "numeric 11, readout", Theme::numeric (11.0f), "1:23.5  /  3:20.0" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (KestovarGUI::textWidth (c.font, c.text), c.font.getStringWidthFloat (c.text), 0.01f) << c.name;
}

TEST (TextWidth, CountsWhitespaceTrackingAndNothingForAnEmptyText)
{
    const auto font = Theme::label (9.0f);
    EXPECT_EQ (KestovarGUI::textWidth (font, {}), 0.0f);
    EXPECT_GT (KestovarGUI::textWidth (font, "A  "), KestovarGUI::textWidth (font, "A") + 1.0f);
    EXPECT_GT (KestovarGUI::textWidth (font, "  "), 0.0f) << "whitespace alone has a width";

    // The label style is tracked out: wider than the same face without tracking.
    EXPECT_GT (KestovarGUI::textWidth (font, "DELIVERY"), KestovarGUI::textWidth (Fonts::get().medium (9.0f), "DELIVERY"));
}

} // namespace
} // namespace TextWidthTests
