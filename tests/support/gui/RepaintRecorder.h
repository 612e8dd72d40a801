#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillfen::test
{

/** Records the repaint requests of a component and of everything inside it, without a
    window: the framework hands every repaint of a visible component up its parents to the
    first one holding a cached image, and this is that image. Installed on the top of a tree
    under test (which must be visible, as a headless component is not by default), it counts
    the requests and the region they cover; painting goes on as without it.

        RepaintRecorder recorder (editor);
        for (int i = 0; i < 30; ++i) tick();
        EXPECT_EQ (recorder.requests(), 0);
*/
class RepaintRecorder final
{
public:
    /** Installs itself on `top` (which must hold no cached image of its own). */
    explicit RepaintRecorder (juce::Component& top);
    /** Removes itself from the component, if that still exists. */
    ~RepaintRecorder();

    /** Repaint requests since construction or the last clear(). */
    int requests() const noexcept { return requestCount; }
    /** The union of the requested regions, in the top component's coordinates. */
    juce::Rectangle<int> region() const noexcept { return requestedRegion; }
    /** Each requested region, in the top component's coordinates. */
    const juce::RectangleList<int>& areas() const noexcept { return requestedAreas; }
    /** Whether any request reached (part of) `area`, in the top component's coordinates. */
    bool touched (juce::Rectangle<int> area) const noexcept;

    void clear() noexcept;

private:
    class Hook;
    friend class Hook;
    void record (juce::Rectangle<int> area);

    juce::Component::SafePointer<juce::Component> owner;
    int requestCount = 0;
    juce::Rectangle<int> requestedRegion;
    juce::RectangleList<int> requestedAreas;
};

} // namespace quillfen::test
