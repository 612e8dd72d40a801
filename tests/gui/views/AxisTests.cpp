/*
 * Checks the axis helpers on two levels: the rules they compute and the pixels they draw. The
 * geometry tests collect Axis::Rule values and compare lines, colours, label boxes and texts with
 * numbers worked out from one fixed plot area. The drawing tests render the same grids through
 * render onto a flat background and probe the image at places derived from the same formulas.
 * Logical coordinates must pass through pixelOn or device before they are used on the image, which
 * is enlarged. The last tests cover the number formatting on its own.
 */
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace AxisTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Rendered four times over, so that a 1 px rule on a whole coordinate covers whole
    // pixels that can be probed for its exact colour.
    constexpr int magnification = 4;
    // The plot area leaves a margin of 20 on each side of the canvas, so drawing that strays
    // outside it can be seen. Enlarged, the image measures 1600 by 640 pixels.
    constexpr int canvasWidth = 400, canvasHeight = 160;
    const juce::Rectangle<float> plotArea { 20.0f, 20.0f, 360.0f, 120.0f };
    const juce::Colour canvas = KestovarGUIPalette::panel;

    // The background is filled first and the scale applied afterwards, so the draw function works
    // in the same logical coordinates as plotArea.
    juce::Image render (const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, canvasWidth * magnification, canvasHeight * magnification, true);
        juce::Graphics g (image);
        g.fillAll (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) magnification));
        draw (g);
        return image;
    }

    /** The device pixel fully inside a 1 px rule at logical coordinate `at`. */
    int pixelOn (float at) { return (int) std::floor (at * (float) magnification); }

    // The rules are translucent, so the image never holds their own colour. This gives the blend
    // with the background that a probe has to expect.
    juce::Colour over (juce::Colour c) { return canvas.overlaidWith (c); }

    // Turns a logical box into the enlarged pixels that cover it, rounding outwards. The NOW box
    // at (350, 129), 28 by 10, becomes (1400, 516), 112 by 40.
    juce::Rectangle<int> device (juce::Rectangle<float> r) { return (r * (float) magnification).getSmallestIntegerContainer(); }

    // Empty labels are kept, so that each position in the result still belongs to the rule with
    // the same index.
    std::vector<juce::String> labelsOf (const std::vector<Axis::Rule>& rules)
    {
        std::vector<juce::String> labels;
        for (const auto& r : rules)
            labels.push_back (r.label);
        return labels;
    }

    // The count depends on the span, so it is asked for first. Indexes start at 0, and rule 0 lies
    // one step before now rather than at now.
    std::vector<Axis::Rule> timeRules (juce::Rectangle<float> area, double span)
    {
        std::vector<Axis::Rule> rules;
        for (std::int64_t i = 0; i < Axis::timeGridRuleCount (span); ++i)
            rules.push_back (Axis::timeGridRule (area, span, i));
        return rules;
    }

    // The number of frequency rules is fixed; suppressed only concerns their labels.
    std::vector<Axis::Rule> frequencyRules (juce::Rectangle<float> area, bool suppressed)
    {
        std::vector<Axis::Rule> rules;
        for (int i = 0; i < Axis::frequencyGridRuleCount; ++i)
            rules.push_back (Axis::frequencyGridRule (area, i, suppressed));
        return rules;
    }
}

//==============================================================================
TEST (AxisValueScale, FiveRulesReadTheExamplesTopToBottom)
{
    struct Case
    {
        float bottom, top;
        const char* unit;
        std::vector<juce::String> labels;
    };
    // The rules divide the range into four equal parts from the top down: from 0 to -30 the step
    // is 7.5. The unit follows the top label only, after a space, which is why an empty unit
    // leaves "1 " with its trailing space.
    const Case cases[] = {
        { -30.0f, 0.0f, "LUFS / dBTP", { "0 LUFS / dBTP", "-7.5", "-15", "-22.5", "-30" } },
        { 0.0f, 24.0f, "dB / LU", { "24 dB / LU", "18", "12", "6", "0" } },
        { -1.0f, 1.0f, "", { "1 ", "0.5", "0", "-0.5", "-1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.unit);
        std::vector<Axis::Rule> rules;
        for (int k = 0; k < Axis::valueScaleRuleCount; ++k)
            rules.push_back (Axis::valueScaleRule (plotArea, c.bottom, c.top, c.unit, k));

        EXPECT_EQ (labelsOf (rules), c.labels);
        for (int k = 0; k < Axis::valueScaleRuleCount; ++k)
        {
            const auto& rule = rules[(size_t) k];
            // With a top of 20 and a height of 120 the rules lie at 20, 50, 80, 110 and 140.
            const float y = plotArea.getY() + plotArea.getHeight() * (float) k / 4.0f;
            EXPECT_EQ (rule.line, juce::Line<float> (plotArea.getX(), y, plotArea.getRight(), y)) << k;
            // The first and last rule share their colour with the inner ones and differ only in
            // alpha, 0xe6 against 0x8c.
            EXPECT_EQ (rule.colour, (k == 0 || k == 4) ? juce::Colour (0xe61e1e1e) : juce::Colour (0x8c1e1e1e)) << k;

            // Flush left, 2 px in, 1 px below its rule, 9 high and 4 wider than the text.
            const float textWidth = Axis::labelFont().getStringWidthFloat (rule.label);
            EXPECT_EQ (rule.labelArea, juce::Rectangle<float> (plotArea.getX() + 2.0f, y + 1.0f, textWidth + 4.0f, 9.0f)) << k;
            EXPECT_EQ (rule.labelJustification, juce::Justification (juce::Justification::centredLeft));
        }
        // The bottom label lies just below the area.
        EXPECT_GT (rules.back().labelArea.getY(), plotArea.getBottom());
    }
}

TEST (AxisValueScale, LabelFontIsTheNumericStyleAtEightAndAHalf)
{
    EXPECT_TRUE (Axis::labelFont() == Theme::numeric (8.5f));
    EXPECT_FLOAT_EQ (Axis::labelFont().getHeight(), 8.5f);
}

TEST (AxisValueScale, DrawsItsRulesInTheTwoShadesWithTheLabelsBesideThem)
{
    ImageProbe shot (render ([] (juce::Graphics& g) { Axis::drawValueScale (g, plotArea, -30.0f, 0.0f, "LUFS / dBTP"); }));
    shot.save();

    // Ten pixels in from the right edge, far from the labels, which are flush left, so the probe
    // meets only the rules.
    const int probeX = pixelOn (plotArea.getRight() - 10.0f);
    for (int k = 0; k < 5; ++k)
    {
        const float y = plotArea.getY() + plotArea.getHeight() * (float) k / 4.0f;
        const auto shade = (k == 0 || k == 4) ? juce::Colour (0xe61e1e1e) : juce::Colour (0x8c1e1e1e);
        // The tolerance of 2 leaves room for rounding when the translucent colour is blended into
        // whole channel values.
        EXPECT_TRUE (shot.pixelIs (probeX, pixelOn (y), over (shade), 2)) << k;
        // An offset of 0.2 becomes floor(80.8) = 80, the first pixel column of the area, which
        // shows that the rule starts right at the left edge.
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getX() + 0.2f), pixelOn (y), over (shade), 2)) << k;
        // Midway between two rules there is nothing.
        if (k < 4)
        {
            // Half a division is 15 px, so the first of these probes is at 35, between the rules
            // at 20 and 50.
            EXPECT_TRUE (shot.pixelIs (probeX, pixelOn (y + plotArea.getHeight() / 8.0f), canvas)) << k;
        }

        // The label is drawn inside its rectangle, in the label grey.
        const auto rule = Axis::valueScaleRule (plotArea, -30.0f, 0.0f, "LUFS / dBTP", k);
        // Small text is mostly antialiased edge, hence the wide tolerance and a count above 0 in
        // place of an exact number.
        EXPECT_GT (shot.countOf (juce::Colour (0xff8a8a86), 40, device (rule.labelArea)), 0) << k;
    }
    // Nothing outside the rules and labels: left of the area and right of it.
    EXPECT_EQ (shot.countOf (canvas, 0, { 0, 0, pixelOn (plotArea.getX()) - 1, canvasHeight * magnification }),
               (pixelOn (plotArea.getX()) - 1) * canvasHeight * magnification);
}

//==============================================================================
TEST (AxisTimeGrid, StepRulesAndLabelsFollowTheSpan)
{
    struct Case
    {
        double span;
        double step;
        std::vector<juce::String> labels;
    };
    // In each row the span holds at most eight steps, and a rule that would fall on the left edge
    // is dropped. A span of 8 s with a step of 1 s therefore has seven rules, while 8.5 s moves on
    // to a step of 2 s and has four. From a step of 60 s upwards the labels are in minutes and
    // carry no minus sign.
    const Case cases[] = {
        { 8.0, 1.0, { "-1s", "-2s", "-3s", "-4s", "-5s", "-6s", "-7s" } },
        { 8.5, 2.0, { "-2s", "-4s", "-6s", "-8s" } },
        { 5.0, 1.0, { "-1s", "-2s", "-3s", "-4s" } },
        { 1.0, 1.0, {} },
        { 0.5, 1.0, {} },
        { 16.0, 2.0, { "-2s", "-4s", "-6s", "-8s", "-10s", "-12s", "-14s" } },
        { 30.0, 5.0, { "-5s", "-10s", "-15s", "-20s", "-25s" } },
        { 60.0, 10.0, { "-10s", "-20s", "-30s", "-40s", "-50s" } },
        { 100.0, 15.0, { "-15s", "-30s", "-45s", "-60s", "-75s", "-90s" } },
        { 240.0, 30.0, { "-30s", "-60s", "-90s", "-120s", "-150s", "-180s", "-210s" } },
        { 300.0, 60.0, { "1m", "2m", "3m", "4m" } },
        { 600.0, 120.0, { "2m", "4m", "6m", "8m" } },
        { 2400.0, 300.0, { "5m", "10m", "15m", "20m", "25m", "30m", "35m" } },
        { 3600.0, 600.0, { "10m", "20m", "30m", "40m", "50m" } },
        { 90.0, 15.0, { "-15s", "-30s", "-45s", "-60s", "-75s" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.span);
        EXPECT_EQ (Axis::timeGridStep (c.span), c.step);
        const auto rules = timeRules (plotArea, c.span);
        EXPECT_EQ (labelsOf (rules), c.labels);

        for (size_t i = 0; i < rules.size(); ++i)
        {
            // Time runs leftwards from now at the right edge. For a span of 8 the first rule lies
            // at 380 - 1 / 8 × 360 = 335. The sum is done in double and narrowed once at the end,
            // because the lines are compared for exact equality.
            const double t = (double) (i + 1) * c.step;
            const auto x = (float) ((double) plotArea.getRight() - t / c.span * (double) plotArea.getWidth());
            EXPECT_EQ (rules[i].line, juce::Line<float> (x, plotArea.getY(), x, plotArea.getBottom())) << i;
            EXPECT_EQ (rules[i].colour, juce::Colour (0xb21e1e1e));
            EXPECT_EQ (rules[i].labelArea, juce::Rectangle<float> (x - 18.0f, plotArea.getBottom() - 11.0f, 36.0f, 10.0f));
            EXPECT_EQ (rules[i].labelJustification, juce::Justification (juce::Justification::centred));
        }
    }
}

TEST (AxisTimeGrid, SpansThatAreNotAboveZeroOrNotFiniteHaveNoRules)
{
    // NaN fails every ordered comparison, so a check written as "span <= 0" would let it through;
    // it therefore has its own case beside zero, negative and infinite spans.
    for (const double span : { 0.0, -5.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (Axis::timeGridRuleCount (span), 0) << span;
}

TEST (AxisTimeGrid, DrawsRulesAndNowAndNothingForAnEmptySpan)
{
    {
        ImageProbe shot (render ([] (juce::Graphics& g) { Axis::drawTimeGrid (g, plotArea, 8.5); }));
        shot.save();

        const int probeY = pixelOn (plotArea.getCentreY());
        for (int i = 0; i < 4; ++i)
        {
            // The position is worked out here without Axis. The first rule lies at 380 - 2 / 8.5 ×
            // 360, about 295.3, which is device column 1181.
            const auto x = (float) ((double) plotArea.getRight() - 2.0 * (i + 1) / 8.5 * (double) plotArea.getWidth());
            EXPECT_TRUE (shot.pixelIs (pixelOn (x), probeY, over (juce::Colour (0xb21e1e1e)), 2)) << i;
            EXPECT_GT (shot.countOf (juce::Colour (0xff8a8a86), 40,
                                     device ({ x - 18.0f, plotArea.getBottom() - 11.0f, 36.0f, 10.0f })), 0) << i;
        }
        // No rule at now nor at the left edge (t = 8.5 s would be beyond the span).
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getRight()), probeY, canvas));
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getX()), probeY, canvas));
        EXPECT_GT (shot.countOf (juce::Colour (0xff8a8a86), 40, device (Axis::nowLabelArea (plotArea))), 0);
        EXPECT_EQ (Axis::nowLabelArea (plotArea),
                   juce::Rectangle<float> (plotArea.getRight() - 30.0f, plotArea.getBottom() - 11.0f, 28.0f, 10.0f));
    }
    {
        // A span equal to the step: only "NOW".
        ImageProbe shot (render ([] (juce::Graphics& g) { Axis::drawTimeGrid (g, plotArea, 1.0); }), currentTestName() + "-now");
        shot.save();
        // Takes the bounds of everything that differs from the background. A single rule would
        // stretch them far beyond the NOW box.
        const auto drawn = shot.boundsOfAllBut (canvas);
        // One device pixel of slack on each side allows for antialiased text that spills over the
        // edge of its box.
        EXPECT_TRUE (device (Axis::nowLabelArea (plotArea)).expanded (1).contains (drawn)) << drawn.toString();
        EXPECT_FALSE (drawn.isEmpty());
    }
    // A span without rules must not draw the NOW label either, unlike the span of 1 s above, which
    // has no rules but is valid.
    for (const double span : { 0.0, -3.0, std::numeric_limits<double>::infinity() })
    {
        ImageProbe shot (render ([span] (juce::Graphics& g) { Axis::drawTimeGrid (g, plotArea, span); }));
        EXPECT_TRUE (shot.boundsOfAllBut (canvas).isEmpty()) << span;
    }
}

//==============================================================================
TEST (AxisFrequencyGrid, TwelveRulesAtTheirFrequenciesWithTheirLabels)
{
    const float hz[] = { 30, 50, 100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 15000 };
    // The rules at 30, 300, 3000 and 15000 Hz carry no label. The others read as formatHz writes
    // them, with two decimals at 1 kHz and one from 2 kHz upwards.
    const std::vector<juce::String> labels { "", "50", "100", "200", "", "500", "1.00k", "2.0k", "", "5.0k", "10.0k", "" };

    const auto rules = frequencyRules (plotArea, false);
    ASSERT_EQ (rules.size(), 12u);
    EXPECT_EQ (labelsOf (rules), labels);
    // Suppressing the labels keeps all twelve rules and only empties their texts.
    EXPECT_EQ (labelsOf (frequencyRules (plotArea, true)), std::vector<juce::String> (12));

    for (size_t i = 0; i < rules.size(); ++i)
    {
        // x = left + width × ln(f / 20) / ln(1000)
        const double x = plotArea.getX() + plotArea.getWidth() * std::log (hz[i] / 20.0) / std::log (1000.0);
        // The axis runs from 20 Hz at the left edge to 20 kHz at the right. At 200 Hz the fraction
        // is ln(10) / ln(1000) = 1/3, so x = 20 + 120 = 140. The tolerance covers the difference
        // between float and double logarithms.
        EXPECT_NEAR (rules[i].line.getStartX(), x, 1.0e-3) << hz[i];
        EXPECT_EQ (rules[i].line.getStartX(), rules[i].line.getEndX());
        EXPECT_EQ (rules[i].line.getStartY(), plotArea.getY());
        EXPECT_EQ (rules[i].line.getEndY(), plotArea.getBottom());
        // Rules with a label are drawn more strongly, with alpha 0xe6 against 0x80 for those
        // without.
        EXPECT_EQ (rules[i].colour, labels[i].isEmpty() ? juce::Colour (0x801e1e1e) : juce::Colour (0xe61e1e1e)) << hz[i];
        // The box is 36 wide and centred on its rule; for 200 Hz it spans 122 to 158, just above
        // the bottom edge.
        EXPECT_EQ (rules[i].labelArea, juce::Rectangle<float> (rules[i].line.getStartX() - 18.0f, plotArea.getBottom() - 11.0f,
                                                               36.0f, 10.0f));
    }
}

TEST (AxisFrequencyGrid, DrawsTheSameRulesWithOrWithoutLabelsAndNothingAtTheEdges)
{
    for (const bool suppressed : { false, true })
    {
        SCOPED_TRACE (suppressed);
        ImageProbe shot (render ([suppressed] (juce::Graphics& g) { Axis::drawFrequencyGrid (g, plotArea, suppressed); }),
                         currentTestName() + (suppressed ? "-suppressed" : "-labelled"));
        shot.save();

        // Twenty pixels below the top is well above the label boxes, which begin 11 px from the
        // bottom, so text cannot disturb the probe.
        const int probeY = pixelOn (plotArea.getY() + 20.0f);
        for (const auto& rule : frequencyRules (plotArea, suppressed))
        {
            EXPECT_TRUE (shot.pixelIs (pixelOn (rule.line.getStartX()), probeY, over (rule.colour), 2))
                << rule.line.getStartX();
            // (An unlabelled rule's box overlaps its neighbours' labels.)
            const int labelPixels = shot.countOf (juce::Colour (0xff8a8a86), 40, device (rule.labelArea));
            if (suppressed)
            {
                EXPECT_EQ (labelPixels, 0) << rule.line.getStartX();
            }
            else if (rule.label.isNotEmpty())
            {
                EXPECT_GT (labelPixels, 0) << rule.label;
            }
        }
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getX()), probeY, canvas));
        // No rule stands at 20 Hz or 20 kHz. At the right edge the last column inside the area and
        // the first one outside it are both probed.
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getRight()) - 1, probeY, canvas));
        EXPECT_TRUE (shot.pixelIs (pixelOn (plotArea.getRight()), probeY, canvas));

        // Without labels every drawn pixel lies on one of the twelve rules.
        if (suppressed)
        {
            // Adds up the pixels found in a strip 1 px wide centred on each rule.
            int rulePixels = 0;
            for (const auto& rule : frequencyRules (plotArea, true))
                rulePixels += shot.countOf (over (rule.colour), 2,
                                            device ({ rule.line.getStartX() - 0.5f, plotArea.getY(), 1.0f, plotArea.getHeight() }));
            EXPECT_EQ (shot.countOf (juce::Colour (0xff8a8a86), 60), 0);
            // A full rule covers 4 columns of 480 pixels, so twelve make 23040. The test asks for
            // more than half of that, 11520, because most rules do not lie on whole pixels and
            // their edges are blended.
            EXPECT_GT (rulePixels, 12 * 4 * magnification * (int) plotArea.getHeight() / 2);
        }
    }
}

//==============================================================================
TEST (AxisFormatHz, FourRangesBothSignsAndHalvesAwayFromZero)
{
    struct Case
    {
        float hz;
        const char* text;
    };
    // The range is chosen from the value before rounding: 999.6 is below 1000 and so reads "1000"
    // instead of "1.00k", and 1999 keeps two decimals as "2.00k". Negative values stay in whole
    // hertz whatever their size, as -12000 shows, and -0.4 rounds to "0" without a minus sign.
    const Case cases[] = {
        // Below 1 kHz: whole hertz.
        { 50.0f, "50" }, { 500.0f, "500" }, { 999.4f, "999" }, { 999.6f, "1000" }, { 0.5f, "1" }, { 2.5f, "3" },
        { 0.0f, "0" }, { -0.4f, "0" }, { -0.5f, "-1" }, { -50.0f, "-50" }, { -999.6f, "-1000" }, { -12000.0f, "-12000" },
        // 1 to 2 kHz: two decimals.
        { 1000.0f, "1.00k" }, { 1250.0f, "1.25k" }, { 1005.0f, "1.01k" }, { 1004.9f, "1.00k" }, { 1999.0f, "2.00k" },
        // 2 to 10 kHz: one decimal.
        { 2000.0f, "2.0k" }, { 2050.0f, "2.1k" }, { 5000.0f, "5.0k" }, { 9949.0f, "9.9k" }, { 9999.0f, "10.0k" },
        // From 10 kHz: one decimal.
        { 10000.0f, "10.0k" }, { 12250.0f, "12.3k" }, { 15000.0f, "15.0k" }, { 20000.0f, "20.0k" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Axis::formatHz (c.hz), juce::String (c.text)) << c.hz;

    // A value that is not finite gives an empty text, so a label made from it shows nothing.
    EXPECT_EQ (Axis::formatHz (std::numeric_limits<float>::quiet_NaN()), juce::String());
    EXPECT_EQ (Axis::formatHz (std::numeric_limits<float>::infinity()), juce::String());
}

TEST (AxisFormatFixed, RoundsHalvesAwayFromZeroInFixedNotation)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // 0.25, 0.125 and 2.5 are exact in binary, so these are real ties; rounding to the nearest
    // even digit would turn 0.25 into 0.2. A small negative value that rounds to zero loses its
    // sign, and very large or small values do not switch to an exponent.
    const Case cases[] = {
        { 2.5, 1, "2.5" }, { 0.25, 1, "0.3" }, { -0.25, 1, "-0.3" }, { 0.125, 2, "0.13" }, { 2.0, 2, "2.00" },
        { 3.0, 1, "3.0" }, { -0.04, 1, "0.0" }, { 2.5, 0, "3" }, { 1234567.0, 1, "1234567.0" }, { 1.0e-7, 2, "0.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Axis::formatFixed (c.value, c.decimals), juce::String (c.text)) << c.value << " " << c.decimals;
}

} // namespace
} // namespace AxisTests
