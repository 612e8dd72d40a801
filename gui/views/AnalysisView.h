#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

/** The base of the five analysis views (SPECTRAL, WAVE, HISTORY, REFERENCE, DELIVERY).

    The analysis surface owns all five for the editor's whole life, shows one at a time and
    drives them only through the virtual operations below, in this order. It reads a view's
    name, short name and tooltip once, as the captions and tooltips of its view selector, so
    those texts never change. The current view is refreshed once per editor tick; a hidden
    view keeps its state and reads everything afresh on its next refresh.

    A view lends controls to the surface's strip row as ControlStripItems: the components
    stay owned by the view, and the surface parents them while the view is current. Between
    two calls of onControlStripChanged a view returns the same components in the same order.

    Message thread only; a view has no thread, timer or lock of its own. */
class AnalysisView : public juce::Component
{
public:
    /** One control a view lends to the strip row: a component it owns and its preferred
        width in pixels. */
    struct ControlStripItem
    {
        juce::Component* component = nullptr;
        int width = 0;
    };

    /** The room the default strip width counts after every item. */
    static constexpr int stripItemGap = 4;

    AnalysisView() = default;
    ~AnalysisView() override;

    /** The upper-case view name: the view selector's caption. */
    virtual juce::String getViewName() const = 0;

    /** The name the processor state stores for the view; by default the name in lower case. */
    virtual juce::String getViewKey() const;

    /** The selector's compact caption; by default the name. */
    virtual juce::String getShortViewName() const;

    /** True for views that post their own file cursor-probe requests; false by default,
        and the editor then posts the spectrum request itself. */
    virtual bool ownsCursorProbe() const;

    /** The view selector segment's help text. */
    virtual juce::String getViewTooltip() const = 0;

    /** The per-tick update while the view is current; `positionSeconds` is the file
        position in seconds. It asks for a repaint of just what it would draw differently,
        and for nothing when it would draw the same picture again (a view that moves on its
        own, a curve gliding to its target, asks until it rests). */
    virtual void refresh (double positionSeconds) = 0;

    /** The controls the view shows in the strip above it; none by default. */
    virtual std::vector<ControlStripItem> getControlStripItems();

    /** Switches the strip captions between the full and the compact tier; nothing by
        default. */
    virtual void setControlStripCompact (bool compact);

    /** The strip width for a tier; by default the widest width, whatever the tier. */
    virtual int getControlStripWidthFor (bool compact);

    /** The sum over the strip items of each width plus stripItemGap; 0 without items. */
    virtual int getWidestControlStripWidth();

    /** A value that changes whenever the view's presentation changes; 0 by default. */
    virtual std::uint64_t getPresentationGeneration() const;

    /** Whether the view offers a reset chip; false by default. */
    virtual bool hasViewReset() const;

    /** The reset itself; nothing by default. */
    virtual void onViewReset();

    /** The reset chip's tooltip; empty by default. */
    virtual juce::String getViewResetTooltip() const;

    /** Called by the view after the set or the widths of its strip controls changed; the
        surface installs its re-layout here. Empty when the view is built. */
    std::function<void()> onControlStripChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisView)
};
