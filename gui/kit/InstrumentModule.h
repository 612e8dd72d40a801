#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/kit/ChipButton.h"
#include "gui/kit/ShownRegion.h"
#include "gui/kit/TipZones.h"

#include <memory>

/** The common base of the meter panels in the module strip: the frame, the header with its
    title, reset-age caption and R and F chips, tooltip zones that each paint rebuilds, and
    the content rectangle handed to the subclass.

    It holds no measurement state. The editor's tick drives it in two steps, written here
    once so their order is fixed: applyLiveSessionReset() when the live session was reset,
    then runTick() on every refreshing tick.

    A tick repaints only what changed: the header when its caption or frozen state did, and
    in the content whatever repaintChangedContent() finds changed. A repaint inside the
    panel's interior leaves its frame alone. Message thread only. */
class InstrumentModule : public juce::Component,
                         public juce::TooltipClient
{
public:
    using TipZone = TipZones::Zone;

    explicit InstrumentModule (const juce::String& moduleTitle);
    ~InstrumentModule() override;

    //==============================================================================
    /** Text of the first tooltip zone under the mouse, or an empty string. */
    juce::String getTooltip() override;

    /** Samples the processor's live values (live source, not frozen). */
    virtual void sampleLive() = 0;
    /** Samples the current file session at its cursor (file source, not frozen). */
    virtual void sampleFile() = 0;
    /** The analysis source changed; `sourceIsFile` already holds the new one. */
    virtual void onSourceChanged() {}
    /** `frozen` changed, through the F chip or a live-session reset. */
    virtual void onFreezeChanged() {}
    /** The R chip: reset what this module measures. */
    virtual void onModuleReset() = 0;
    /** The live session was reset (RESET SESSION). */
    virtual void onLiveSessionReset() = 0;
    /** Draws the module's content in the area below the header. */
    virtual void paintContent (juce::Graphics&, juce::Rectangle<float> content) = 0;
    /** Repaints the regions of the content whose shown values changed since the last repaint
        asked for them; true when it asked for any. By default the whole module, every time. */
    virtual bool repaintChangedContent();
    /** Places the subclass's own children in the area below the header. */
    virtual void layoutContent (juce::Rectangle<int> content);
    /** The module repaints on every n-th refreshing tick. */
    virtual int getRefreshDivider() const { return 2; }

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** Tick step one, run before anything else when the live-session generation changed:
        the module forgets its R age and unfreezes; the F chip goes dark without running its
        action, and onFreezeChanged() runs only when the module was frozen. */
    void applyLiveSessionReset();

    /** Tick step two: stores the audio clock, reports a change of source, samples unless
        frozen and, on every getRefreshDivider()-th call, repaints what changed (see
        repaintChanged()). Returns true when it asked for a repaint. */
    bool runTick (double audioClockSeconds, bool isFile);

    /** Repaints the header when its title colour or reset-age caption changed, and the
        content's changed regions; true when it asked for any repaint. */
    bool repaintChanged();

    /** The content rectangle paintContent() receives, for a module of the current size. */
    juce::Rectangle<float> contentArea() const;
    /** The pixels the panel's fill covers fully, clear of the outline and its corners. */
    juce::Rectangle<int> interiorArea() const;

    //==============================================================================
    juce::String title;
    TipZones tipZones;
    std::unique_ptr<ChipButton> resetButton;
    std::unique_ptr<ChipButton> freezeButton;
    bool frozen = false;
    bool wasReset = false;
    double resetAtSeconds = 0.0;
    double positionSeconds = 0.0;
    int refreshCounter = 0;
    bool sourceIsFile = false;

    /** The header's reset-age caption ("R 02:05") and its tooltip, from `positionSeconds`
        and `resetAtSeconds`. */
    juce::String resetAgeCaption() const;
    juce::String resetAgeTooltip() const;

    /** Inner margin of the frame, header height, gap below the header and chip sizes. */
    static constexpr int inset = 10;
    static constexpr int headerHeight = 18;
    static constexpr int contentGap = 4;
    static constexpr int chipWidth = 18;
    static constexpr int chipGap = 4;
    static constexpr int chipTop = 12;
    static constexpr int chipHeightReduction = 4;
    static constexpr float cornerRadius = 6.0f;
    /** What a live reading holds while the meters have no value. */
    static constexpr float noLiveValue = -144.0f;
    /** The interior keeps this far inside the bounds, clear of the outline's corners. */
    static constexpr int interiorInset = 4;

private:
    /** What the header shows: the title's colour follows the freeze, the caption the age. */
    struct HeaderShown
    {
        bool frozen = false;
        juce::String ageCaption;
        bool operator== (const HeaderShown&) const = default;
    };
    ShownRegion<HeaderShown> headerRegion;

    /** The header's text area: the title at its left, the reset age at its right. */
    juce::Rectangle<float> headerTextArea() const;

    double resetAge() const;

    void freezeAction();
    void resetAction();
    int chipSpace() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentModule)
};
