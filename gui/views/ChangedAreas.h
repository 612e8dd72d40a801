#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The areas of a view that must be drawn again after a refresh, and the request for them.

    A view keeps a record of what it last asked to have painted: the values, texts, colours
    and states its paint draws from. Each refresh takes that record afresh and compares it
    part by part with the kept one, adding the area of every part that differs; request()
    then asks the view for those areas alone, and for nothing when no part differs, so that
    a view whose picture has not changed costs no painting at all. Values are compared with
    plain ==, so a NaN always counts as a change. Message thread only. */
class ChangedAreas
{
public:
    /** Adds the whole pixels a drawing inside `area` can touch, antialiased edges included. */
    void add (juce::Rectangle<float> area);
    void add (juce::Rectangle<int> area);

    /** Adds `area` when `drawn` and `now` differ. */
    template <typename Value>
    void compare (const Value& drawn, const Value& now, juce::Rectangle<float> area)
    {
        if (! (drawn == now))
            add (area);
    }

    /** Whether no area has been added since the last request. */
    bool isEmpty() const noexcept { return areas.isEmpty(); }

    /** The areas added so far, in the view's coordinates. */
    const juce::RectangleList<int>& getAreas() const noexcept { return areas; }

    /** Asks `view` to repaint each area added (within its bounds), then forgets them. */
    void request (juce::Component& view);

private:
    juce::RectangleList<int> areas;
};
