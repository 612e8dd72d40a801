#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The areas of a view that must be drawn again after a refresh, and the request for them.

    A view keeps a record of what it last asked to have painted: the values, texts, colours
    and states its paint draws from. Each refresh takes that record afresh and compares it
    part by part with the kept one, adding the area of every part that differs; request()
    then asks the view for those areas alone, and for nothing when no part differs, so that
    a view whose picture has not changed costs no painting at all. Values are compared with
    plain ==, so a NaN always counts as a change.

    Painting part of a view gives exactly the pixels a whole paint gives, with two cautions
    the software renderer imposes:
      - it builds a path's edge table over the bounds of what it paints and puts every edge
        beyond their right side a 256th of a pixel inside them, so a shape reaching past
        that side would cover the last column a little less: request() therefore always
        asks for a pixel at the view's right side too, past which the view draws nothing;
      - it blends the partly covered side columns of a filled rectangle with fractional
        sides with other rounding where an area holds exactly one of its pixel rows: an
        area's top and bottom must not cut such a fill to one row. Areas that follow the
        view's layout rows (a header row, a plot's whole height) keep to this.
    Message thread only. */
class ChangedAreas
{
public:
    /** Adds the whole pixels a drawing inside `area` can touch: its smallest integer
        container widened by a pixel for antialiased edges. */
    void add (juce::Rectangle<float> area);

    /** Adds exactly these pixels. */
    void add (juce::Rectangle<int> area);

    /** Adds `area` when `drawn` and `now` differ. */
    template <typename Value, typename Area>
    void compare (const Value& drawn, const Value& now, Area area)
    {
        if (! (drawn == now))
            add (area);
    }

    /** Whether no area has been added since the last request. */
    bool isEmpty() const noexcept { return areas.isEmpty(); }

    /** The areas added so far, in the view's coordinates. */
    const juce::RectangleList<int>& getAreas() const noexcept { return areas; }

    /** Asks `view` to repaint each area added (within its bounds) and a pixel at its right
        side, then forgets them; asks nothing when none was added. */
    void request (juce::Component& view);

    /** A view's refresh: adds the areas where `now` differs from `last`, the record of the
        last request (the whole view while `lastValid` is false), through
        `addDifferences (last, now, *this)`; keeps `now` as the last request and asks `view`
        for the areas. */
    template <typename Drawn, typename AddDifferences>
    void requestChanges (juce::Component& view, Drawn& last, bool& lastValid, Drawn now, AddDifferences&& addDifferences)
    {
        if (! lastValid)
            add (view.getLocalBounds());
        else
            addDifferences (last, now, *this);

        last = std::move (now);
        lastValid = true;
        request (view);
    }

private:
    juce::RectangleList<int> areas;
};
