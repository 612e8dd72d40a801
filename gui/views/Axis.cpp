/*
 * Works out scales and grids as Rule values first and paints them second. Each draw function sets
 * the label font once, then loops over an index, asks the matching rule function for the line,
 * shade, label and label box, and hands the result to the local draw. The rule functions need no
 * Graphics, so the layout can be computed without painting. The time grid's count and its rules
 * each derive the step from the span again, so both must be given the same span.
 */
#include "gui/views/Axis.h"

#include "gui/kit/Theme.h"

#include <array>
#include <cmath>

namespace Axis
{
    namespace
    {
        // Value labels: set flush left just below their rule, 9 high and 4 wider than the text.
        constexpr float valueLabelInset = 2.0f;
        constexpr float valueLabelDrop = 1.0f;
        constexpr float valueLabelHeight = 9.0f;
        constexpr float valueLabelPadding = 4.0f;

        // Time and frequency labels: centred in a 36 × 10 box that ends 1 px above the bottom.
        constexpr float gridLabelWidth = 36.0f;
        constexpr float gridLabelHeight = 10.0f;
        constexpr float gridLabelRise = 11.0f;

        // "NOW": right-aligned in a 28 × 10 box ending 2 px inside the right edge.
        constexpr float nowLabelRight = 30.0f;
        constexpr float nowLabelWidth = 28.0f;

        constexpr int maximumTimeIntervals = 8;
        constexpr std::array<double, 9> timeSteps { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0 };
        constexpr double fallbackTimeStep = 600.0;
        constexpr double secondsPerMinute = 60.0;

        // Keeps 0 out of the division by the span, and NaN and infinity out of the cast of the
        // rule count to an integer, which is undefined for them.
        bool isDrawableSpan (double spanSeconds) { return std::isfinite (spanSeconds) && spanSeconds > 0.0; }

        juce::Rectangle<float> gridLabelArea (float centreX, float bottom)
        {
            return { centreX - gridLabelWidth * 0.5f, bottom - gridLabelRise, gridLabelWidth, gridLabelHeight };
        }

        // Sets no font: the caller must have set labelFont on the Graphics beforehand. The colour
        // is set a second time because the label has its own shade.
        void draw (juce::Graphics& g, const Rule& rule)
        {
            g.setColour (rule.colour);
            g.drawLine (rule.line, ruleThickness);

            if (rule.label.isNotEmpty())
            {
                g.setColour (labelText);
                g.drawText (rule.label, rule.labelArea, rule.labelJustification, true);
            }
        }
    }

    juce::Font labelFont()
    {
        return Theme::numeric (labelFontHeight);
    }

    //==============================================================================
    Rule valueScaleRule (juce::Rectangle<float> area, float bottomValue, float topValue, const juce::String& unit,
                         int index)
    {
        // f runs 0, 0.25, 0.5, 0.75, 1 from top to bottom. On a scale from -60 up to 0, index 1
        // lies a quarter of the way down and stands for -15.
        const float f = (float) index / (float) (valueScaleRuleCount - 1);
        const float y = area.getY() + f * area.getHeight();
        const float value = topValue - f * (topValue - bottomValue);
        const bool edge = index == 0 || index == valueScaleRuleCount - 1;

        Rule rule;
        rule.line = { area.getX(), y, area.getRight(), y };
        rule.colour = edge ? strongRule : innerRule;
        rule.label = index == 0 ? juce::String (value) + " " + unit : juce::String (value);
        // The width is measured from the finished label, unit included, in the same font
        // drawValueScale sets. If the two fonts differed, the text could be cut short with an
        // ellipsis.
        rule.labelArea = { area.getX() + valueLabelInset, y + valueLabelDrop,
                           labelFont().getStringWidthFloat (rule.label) + valueLabelPadding, valueLabelHeight };
        rule.labelJustification = juce::Justification::centredLeft;
        return rule;
    }

    void drawValueScale (juce::Graphics& g, juce::Rectangle<float> area, float bottomValue, float topValue,
                         const juce::String& unit)
    {
        g.setFont (labelFont());
        for (int index = 0; index < valueScaleRuleCount; ++index)
            draw (g, valueScaleRule (area, bottomValue, topValue, unit, index));
    }

    //==============================================================================
    double timeGridStep (double spanSeconds)
    {
        // The table must stay in ascending order, so that the first match is the finest step that
        // fits. A 60 s span passes over 1, 2 and 5 (60, 30 and 12 intervals) and takes 10, which
        // gives 6.
        for (const double step : timeSteps)
            if (spanSeconds / step <= maximumTimeIntervals)
                return step;
        // Reached above 2400 s. From here the step stays fixed and the number of rules grows with
        // the span: 7200 s has 11.
        return fallbackTimeStep;
    }

    std::int64_t timeGridRuleCount (double spanSeconds)
    {
        if (! isDrawableSpan (spanSeconds))
            return 0;

        // The rules sit at t = step, 2 step, … while t < span; the quotient only seeds the
        // count, which is then settled by that very comparison.
        const double step = timeGridStep (spanSeconds);
        // 60 s at a step of 10 gives 6 - 1 = 5 rules, at 10 to 50 s, since one at 60 s would fall
        // on the left edge. 65 s gives 7 - 1 = 6.
        auto count = (std::int64_t) std::ceil (spanSeconds / step) - 1;
        while ((double) (count + 1) * step < spanSeconds)
            ++count;
        while (count > 0 && (double) count * step >= spanSeconds)
            --count;
        return std::max<std::int64_t> (count, 0);
    }

    Rule timeGridRule (juce::Rectangle<float> area, double spanSeconds, std::int64_t index)
    {
        const double step = timeGridStep (spanSeconds);
        const double t = (double) (index + 1) * step;
        const double right = (double) area.getRight();
        // Computed in double and narrowed only at the end. With 60 s across 600 px, index 0 has t
        // = 10 and lies 100 px left of the right edge.
        const auto x = (float) (right - (t / spanSeconds) * (double) area.getWidth());

        Rule rule;
        rule.line = { x, area.getY(), x, area.getBottom() };
        rule.colour = timeRule;
        // The step picks the unit, not t, so one grid never mixes seconds and minutes: a 200 s
        // span has a step of 30, and its rule at 120 s is still labelled in seconds.
        rule.label = step < secondsPerMinute ? "-" + juce::String (t) + "s" : juce::String (t / secondsPerMinute) + "m";
        rule.labelArea = gridLabelArea (x, area.getBottom());
        rule.labelJustification = juce::Justification::centred;
        return rule;
    }

    juce::Rectangle<float> nowLabelArea (juce::Rectangle<float> area)
    {
        return { area.getRight() - nowLabelRight, area.getBottom() - gridLabelRise, nowLabelWidth, gridLabelHeight };
    }

    void drawTimeGrid (juce::Graphics& g, juce::Rectangle<float> area, double spanSeconds)
    {
        if (! isDrawableSpan (spanSeconds))
            return;

        g.setFont (labelFont());
        const auto count = timeGridRuleCount (spanSeconds);
        for (std::int64_t index = 0; index < count; ++index)
            draw (g, timeGridRule (area, spanSeconds, index));

        // The colour is set here because a short span such as 0.5 s has no rules, and then the
        // loop has set none.
        g.setColour (labelText);
        g.drawText ("NOW", nowLabelArea (area), juce::Justification::centredRight, true);
    }

    //==============================================================================
    float xForFrequency (float left, float width, float hz)
    {
        // Limiting comes before the logarithm, which has no finite value at 0 or below. The axis
        // spans three decades, so 200 Hz, one decade up, lies a third of the way across.
        const float limited = juce::jlimit (lowestHz, highestHz, hz);
        return left + width * std::log (limited / lowestHz) / std::log (highestHz / lowestHz);
    }

    Rule frequencyGridRule (juce::Rectangle<float> area, int index, bool labelsSuppressed)
    {
        static constexpr std::array<float, frequencyGridRuleCount> lines {
            30.0f, 50.0f, 100.0f, 200.0f, 300.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f, 5000.0f, 10000.0f, 15000.0f
        };
        // Runs parallel to the table above: entry i tells whether frequency i has a label. A new
        // frequency needs an entry in both tables and a higher frequencyGridRuleCount, as entries
        // left out are filled with zero or false without an error.
        static constexpr std::array<bool, frequencyGridRuleCount> labelled {
            false, true, true, true, false, true, true, true, false, true, true, false
        };

        // An index out of range yields the first or last rule instead of reading past the tables.
        const auto i = (std::size_t) juce::jlimit (0, frequencyGridRuleCount - 1, index);
        const float x = xForFrequency (area.getX(), area.getWidth(), lines[i]);

        Rule rule;
        rule.line = { x, area.getY(), x, area.getBottom() };
        // The shade follows the table alone, so suppressing the labels leaves the strong rules
        // strong.
        rule.colour = labelled[i] ? strongRule : unlabelledFrequencyRule;
        if (labelled[i] && ! labelsSuppressed)
            rule.label = formatHz (lines[i]);
        rule.labelArea = gridLabelArea (x, area.getBottom());
        rule.labelJustification = juce::Justification::centred;
        return rule;
    }

    void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, bool labelsSuppressed)
    {
        g.setFont (labelFont());
        for (int index = 0; index < frequencyGridRuleCount; ++index)
            draw (g, frequencyGridRule (area, index, labelsSuppressed));
    }

    //==============================================================================
    juce::String formatFixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return {};

        // The stream behind juce::String (x, n) rounds a binary half to even; rounding the
        // scaled value first makes every half go away from zero. The rounded value lies far
        // from any half, so the stream then prints it exactly.
        const int places = std::max (decimals, 0);
        const double scale = std::pow (10.0, places);
        // 0.125 with 2 decimals becomes 12.5, rounds to 13 and prints as "0.13".
        double rounded = std::round (value * scale);
        // Negative zero compares equal to 0.0, so the assignment drops its sign; -0.3 without
        // decimals gets here.
        if (rounded == 0.0)
            rounded = 0.0; // no "-0"

        // juce::String chooses the number of digits itself when asked for 0 decimals, so whole
        // numbers are formatted separately.
        if (places == 0)
            return juce::String::formatted ("%.0f", rounded);
        return juce::String (rounded / scale, places);
    }

    juce::String formatHz (float hz)
    {
        if (! std::isfinite (hz))
            return {};

        // Kilohertz with d decimals are hertz rounded to units of 10^(3 − d): dividing the
        // exact float by 10 or 100 keeps a true half (1005 Hz) a half.
        const auto kiloHertz = [hz] (int decimals)
        {
            // Two decimals count in units of 10 Hz, one decimal in units of 100 Hz. 1005 Hz is
            // 100.5 units, rounds to 101 and reads "1.01k".
            const double unitHz = std::pow (10.0, 3 - decimals);
            const double units = std::round ((double) hz / unitHz);
            return juce::String (units * unitHz / 1000.0, decimals) + "k";
        };

        // The ranges are chosen by the unrounded value: 1999.9 Hz still gets two decimals and
        // reads "2.00k".
        if (hz >= 10000.0f)
            return kiloHertz (1);
        if (hz >= 1000.0f)
            return kiloHertz (hz < 2000.0f ? 2 : 1);
        return formatFixed ((double) hz, 0);
    }
}
