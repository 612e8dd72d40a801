#include "gui/kit/Meters.h"

#include "gui/kit/Theme.h"

#include <cmath>

namespace
{
constexpr float emptyTextHeight = 9.5f;
constexpr float barSpacing = 0.5f;      // a bar is this much narrower than its pitch
constexpr float minimumBarWidth = 1.0f; // more bins than pixels still shows every bar
constexpr float baseOpacity = 0.3f;     // opacity of the lowest bar ...
constexpr float opacityRange = 0.55f;   // ... rising by this much for the tallest
constexpr float markerThickness = 1.0f;
constexpr float minimumAxisSpan = 0.001f;
} // namespace

float Meters::barShare (int count, int maxCount) noexcept
{
    if (count <= 0)
        return 0.0f;
    // A bin above maxCount would reach past the top: it stands at full height instead.
    return juce::jmin (1.0f, (float) count / (float) maxCount);
}

void Meters::distribution (juce::Graphics& g, juce::Rectangle<float> r, const int* bins, int count, int maxCount,
                           juce::Colour barColour, float marker, float low, float high)
{
    if (bins == nullptr || count <= 0 || maxCount <= 0)
    {
        g.setFont (Theme::label (emptyTextHeight));
        g.setColour (emptyTextColour);
        g.drawText ("NO DISTRIBUTION YET", r, juce::Justification::centred, true);
        return;
    }

    const float pitch = r.getWidth() / (float) count;
    const float barWidth = juce::jmax (pitch - barSpacing, minimumBarWidth);

    for (int i = 0; i < count; ++i)
    {
        if (bins[i] <= 0)
            continue;

        const float fraction = barShare (bins[i], maxCount);
        const float barHeight = fraction * r.getHeight();
        const int alpha = juce::jlimit (0, 255, juce::roundToInt ((baseOpacity + opacityRange * fraction) * 255.0f));

        g.setColour (barColour.withAlpha ((juce::uint8) alpha));
        g.fillRect (juce::Rectangle<float> { r.getX() + (float) i * pitch, r.getBottom() - barHeight, barWidth, barHeight });
    }

    if (std::isfinite (marker) && low <= marker && marker <= high)
    {
        const float x = r.getX() + (marker - low) / juce::jmax (high - low, minimumAxisSpan) * r.getWidth();
        g.setColour (markerColour);
        g.fillRect (juce::Rectangle<float> { x - markerThickness / 2, r.getY(), markerThickness, r.getHeight() });
    }
}
