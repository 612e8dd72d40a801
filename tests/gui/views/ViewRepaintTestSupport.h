#pragma once

#include "support/gui/ImageProbe.h"
#include "support/gui/WindowPicture.h"

#include <functional>

namespace quillfen::test
{

/** Editor ticks of a view as a window sees them: each runs `tick` (the view's refresh) and
    then paints what it asked to repaint into the window's picture. */
struct ViewTicks
{
    WindowPicture& window;
    std::function<void()> tick;

    /** One tick; returns the repaint requests it made. */
    int once()
    {
        tick();
        return window.paintRequested();
    }

    /** The requests of `ticks` ticks in all. */
    int requestsOver (int ticks)
    {
        int requests = 0;
        for (int i = 0; i < ticks; ++i)
            requests += once();
        return requests;
    }

    /** Ticks until one asks for nothing, at most `limit` of them (fades, holds and curves
        come to rest); returns how many asked for something, or -1 when none came to rest. */
    int settle (int limit = 600)
    {
        for (int i = 0; i < limit; ++i)
            if (once() == 0)
                return i;
        return -1;
    }
};

/** The first pixel (row by row) at which two images of one size differ; (-1, -1) for none. */
inline juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                return { x, y };
    return { -1, -1 };
}

/** The one-pixel square at `point`. */
inline juce::Rectangle<int> pixelAt (juce::Point<int> point) { return { point.x, point.y, 1, 1 }; }

} // namespace quillfen::test
