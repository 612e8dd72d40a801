#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <bit>
#include <cstdint>
#include <optional>

/** What one region of a component (a readout, a meter bar, a chart) last asked to have
    painted, so that a refresh repaints the region only when what it shows has changed.

    `Shown` is a small value type holding everything the region's pixels depend on: its
    texts, colours and flags, and the floats it draws from as bitsOf() patterns, so that two
    NaNs that both show "–" are the same and any other difference counts. It is compared
    with ==. Message thread only. */
template <typename Shown>
class ShownRegion
{
public:
    /** Repaints `area` of `owner` (and the area the region last asked for, when it moved)
        unless `now` equals what was asked for last time; the first call always repaints.
        Returns true when it asked for a repaint. */
    bool repaintIfChanged (juce::Component& owner, const Shown& now, juce::Rectangle<int> area)
    {
        if (last.has_value() && *last == now && area == lastArea)
            return false;

        owner.repaint (lastArea.isEmpty() ? area : area.getUnion (lastArea));
        last = now;
        lastArea = area;
        return true;
    }

    /** Forgets what was shown: the next call repaints. */
    void forget() noexcept { last.reset(); }

    const std::optional<Shown>& lastShown() const noexcept { return last; }

private:
    std::optional<Shown> last;
    juce::Rectangle<int> lastArea;
};

/** A float as a painted state compares it: by its bit pattern. */
inline std::uint32_t bitsOf (float value) noexcept { return std::bit_cast<std::uint32_t> (value); }

/** The whole pixels a drawing in `area` can touch: its smallest integer container widened
    by one pixel for antialiased edges. */
inline juce::Rectangle<int> pixelsAround (juce::Rectangle<float> area)
{
    return area.getSmallestIntegerContainer().expanded (1);
}
