#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** One static layer of a component (a panel's interior with its captions, scales and chart
    frames), drawn once into an image and copied onto every later paint. It is drawn again
    only when its area or the display scale changes, or after invalidate() (a look change).

    Copying gives exactly the pixels that drawing the layer would, because the layer is
    opaque: the render function must cover the whole area with an opaque fill first, and
    what it draws over that fill is then blended over the same pixels in the image as on the
    screen. The image is rendered at the context's display scale, so at a scale of 2 each
    of its pixels is one device pixel. A context whose scale is not a whole number (where a
    component's pixels fall between device pixels), or `enabled` cleared, draws the layer
    directly instead. Message thread only. */
class StaticLayer
{
public:
    /** Draws the layer over `area` (component coordinates, clipped to it) with
        `render (juce::Graphics&)`, which draws in the same coordinates. */
    template <typename Render>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, Render&& render)
    {
        if (area.isEmpty() || ! g.clipRegionIntersects (area))
            return;

        const juce::Graphics::ScopedSaveState saved (g);
        const int scale = wholeDisplayScale (g);
        if (! enabled || scale == 0)
        {
            g.reduceClipRegion (area);
            render (g);
            return;
        }

        if (! image.isValid() || area != imageArea || scale != imageScale)
        {
            image = juce::Image (juce::Image::ARGB, area.getWidth() * scale, area.getHeight() * scale, true,
                                 juce::SoftwareImageType());
            imageArea = area;
            imageScale = scale;
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                    .scaled ((float) scale));
            render (layer);
            ++renders;
        }

        // The image is drawn at full opacity whatever colour the context was left with.
        g.setOpacity (1.0f);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) scale)
                                           .translated ((float) area.getX(), (float) area.getY()));
    }

    /** Drops the image: the next draw renders the layer again. */
    void invalidate() noexcept { image = {}; }

    /** The display scale of a context when it is a whole number (1, 2, ...), else 0. */
    static int wholeDisplayScale (juce::Graphics& g)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int whole = (int) std::lround (scale);
        return whole >= 1 && std::abs (scale - (float) whole) < 1.0e-4f ? whole : 0;
    }

    /** Cleared, the layer is drawn directly on every paint (a test compares the two). */
    bool enabled = true;
    /** How often the image was rendered. */
    int renders = 0;

private:
    juce::Image image;
    juce::Rectangle<int> imageArea;
    int imageScale = 0;
};
