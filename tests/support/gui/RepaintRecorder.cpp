#include "support/gui/RepaintRecorder.h"

namespace quillfen::test
{

/** What the component holds: the component owns and deletes its cached image, so the
    recorder itself cannot be it. */
class RepaintRecorder::Hook final : public juce::CachedComponentImage
{
public:
    Hook (RepaintRecorder& r, juce::Component& c) : recorder (r), component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        recorder.record (area);
        // Passed on, so that a window above still repaints.
        return true;
    }
    void releaseResources() override {}

private:
    RepaintRecorder& recorder;
    juce::Component& component;
};

RepaintRecorder::RepaintRecorder (juce::Component& top) : owner (&top)
{
    jassert (top.getCachedComponentImage() == nullptr);
    top.setCachedComponentImage (new Hook (*this, top));
    // Installing a cached image repaints the component once.
    clear();
}

RepaintRecorder::~RepaintRecorder()
{
    if (owner != nullptr)
        owner->setCachedComponentImage (nullptr);
}

void RepaintRecorder::record (juce::Rectangle<int> area)
{
    ++requestCount;
    requestedRegion = requestedRegion.getUnion (area);
    requestedAreas.add (area);
}

bool RepaintRecorder::touched (juce::Rectangle<int> area) const noexcept
{
    return requestedAreas.intersectsRectangle (area);
}

void RepaintRecorder::clear() noexcept
{
    requestCount = 0;
    requestedRegion = {};
    requestedAreas.clear();
}

} // namespace quillfen::test
