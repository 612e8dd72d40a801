#pragma once

#include "gui/kit/ChipButton.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class QuillfenAudioProcessor;
class SpectralView;
class WaveView;
class FileView;
class BatchQcWorkspace;

/** The lower work area of the editor window: the five analysis views behind one selector.

    From top to bottom: a 28-pixel toolbar (view selector, transport, return to start, the
    position readout, the slot selector, "+", LINK, HOST in plug-in builds, REF, MATCH and its
    gain readout, AAC PREVIEW while a decoded preview plays, and the source name taking the
    rest), an optional 26-pixel strip row with the current view's own controls and its reset
    chip "R" at the right end, and the current view filling the rest.

    The surface owns the views (index = view-selector segment: SPECTRAL, WAVE, HISTORY,
    REFERENCE, DELIVERY). Strip controls and the WAVE view's return-to-start and MATCH chips
    stay owned by their view while the surface parents them. The editor calls refresh from its
    tick, shows a view from elsewhere by writing `currentView` and the selector's selection and
    calling applyView, and reads the layout rectangles. Message thread only. */
class AnalysisSurface : public juce::Component
{
public:
    /** Toolbar widths derived from the captions, in pixels, measured once. */
    struct StripMetrics
    {
        int viewSelectorWidth = 0;
        int linkWidth = 0;
        int referenceWidth = 0;
    };

    /** Builds the views, the toolbar and the reset chip, and shows view 0. */
    explicit AnalysisSurface (QuillfenAudioProcessor&);
    /** Destroys the views last to first; their strip controls leave the surface with them. */
    ~AnalysisSurface() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Once per editor tick: refreshes the current view (only that one), the slot selector and
        the toolbar, shows or hides "R" as the view's reset comes and goes (laying out again
        then), and sets the focus rings of the toolbar controls. Does nothing while
        `currentView` names no view. Requests no repaint of the surface itself. */
    void refresh (double positionSeconds);

    /** Shows the view at `currentView`, hides the others and rebuilds the strip row: the
        previous strip controls leave the children (they are not destroyed), the current view's
        join them, "R" follows the view's reset. Lays out and repaints. Every view calls it
        through its onControlStripChanged. */
    void applyView();

    /** Brings the slot selector and the source-dependent toolbar controls up to date with the
        processor, in this order: the source name and AAC PREVIEW, LINK and REF visibility,
        HOST, LINK, the slot captions and tooltips with REF, the segments' enablement,
        updateTransportControls, and the selected segment (LIVE whenever the source is live).
        Repaints only what changed. Runs on every refresh, after every toolbar action and
        whenever the editor changes `aacPreviewName`. */
    void refreshSlotSelector();

    /** Brings the transport controls up to date: the WAVE view's transport chips first, then
        the MATCH gain readout, then the transport chip, return to start and the position
        readout, for the selected Batch QC track while `batchTransport` is set and for the
        processor's current file session otherwise. */
    void updateTransportControls();

    /** The widths of the view selector, LINK and REF from their captions in the label style:
        the widest view name + 8 (at least 16) per segment, "LINK" + 16, and "REF D" (the
        widest REF caption) + 16, each text width rounded up. */
    StripMetrics computeStripMetrics() const;

    //==============================================================================
    // Layout of the toolbar and the strip row, in pixels.

    static constexpr int toolbarHeight = 28;
    static constexpr int stripRowHeight = 26;
    /** Between the toolbar, the strip row and the view. */
    static constexpr int bandGap = 10;
    static constexpr int chipHeight = 20;
    /** The slot selector's nominal width: with BATCH in the standalone build, without it in
        plug-in builds. */
    static constexpr int slotSelectorWidthStandalone = 264;
    static constexpr int slotSelectorWidthPlugin = 220;
    /** The box the editor's delivery-scope bar gets in the strip row while DELIVERY is shown. */
    static constexpr int deliveryScopeWidthStandalone = 216;
    static constexpr int deliveryScopeWidthPlugin = 144;
    static constexpr int deliveryScopeHeight = 26;
    static constexpr int viewResetWidth = 20;

    /** The selector index of each view. */
    enum ViewIndex : int { spectralIndex = 0, waveIndex = 1, historyIndex = 2, referenceIndex = 3, deliveryIndex = 4 };

    //==============================================================================
    /** The view selector was used; the segment index it reported. */
    std::function<void (int)> onViewChanged;
    /** Right- or ctrl-click on a slot-selector segment other than LIVE: the segment index minus
        1 (0-3 slots A-D, 4 BATCH). */
    std::function<void (int)> onSlotContextClick;
    /** The "+" chip, after the first idle slot was made current. */
    std::function<void()> onLoadReference;
    /** The slot selector or the transport chip changed the source, the session or playback. */
    std::function<void()> onTransportChanged;
    /** The AAC PREVIEW chip. */
    std::function<void()> onReturnToOriginal;

    juce::Rectangle<int> toolbarBounds;
    /** The name of what is shown; never squeezed. */
    juce::Label sourceNameLabel;
    /** Position and duration of the audition. */
    juce::Label positionLabel;
    /** The MATCH gain. */
    juce::Label matchGainLabel;
    /** "AAC PREVIEW", lit pink, shown only while a decoded AAC preview is the current source;
        returns to the original WAV. */
    ChipButton aacPreviewButton;
    /** Written by the editor: the file name of the Batch QC track whose decoded AAC preview is
        the current file session; empty otherwise. */
    juce::String aacPreviewName;
    /** The strip row; empty when the current view has neither strip controls nor a reset. */
    juce::Rectangle<int> stripBounds;
    /** Where the editor puts its delivery-scope bar while DELIVERY is shown; empty otherwise. */
    juce::Rectangle<int> deliveryScopeBounds;
    /** The view area; every view, shown or not, has these bounds. */
    juce::Rectangle<int> viewBounds;
    /** Each view's name and selector tooltip, in selector order. */
    juce::StringArray viewNames;
    juce::StringArray viewTooltips;
    StripMetrics stripMetrics;
    QuillfenAudioProcessor& processor;
    /** One segment per view. */
    SegmentedBar viewSelector;
    /** PLAY / PAUSE. */
    ChipButton transportButton;
    /** LIVE, A-D and, standalone, BATCH. */
    SegmentedBar slotSelector;
    /** "+": load a reference into the first empty slot. */
    ChipButton loadReferenceButton;
    /** LINK and REF are shown (the source is a file). */
    bool fileControlsShown = false;
    /** "HOST": plug-in builds only; never added in the standalone build. */
    ChipButton followHostButton;
    ChipButton linkButton;
    ChipButton referenceButton;
    /** "R": the current view's reset, shown while the view offers one. */
    ChipButton viewResetButton;
    /** The five views; the index is the view selector's segment. */
    std::vector<std::unique_ptr<AnalysisView>> views;
    /** The current view's strip controls that the surface has made its children. */
    std::vector<juce::Component*> stripComponents;
    SpectralView* spectralView = nullptr;
    FileView* fileView = nullptr;
    WaveView* waveView = nullptr;
    /** Set by the editor while the transport drives the selected Batch QC track. */
    BatchQcWorkspace* batchTransport = nullptr;
    /** Index of the shown view in `views`. */
    int currentView = spectralIndex;

private:
    /** The current view, or null while `currentView` names none. */
    AnalysisView* shownView() const noexcept;

    void buildViews();
    void buildViewSelector();
    void buildToolbarControls();
    void buildViewResetButton();

    void selectView (int segment);

    /** Lays the toolbar's controls out left to right, each in a cell of its nominal width
        while the row's width lasts. */
    void layoutToolbar (int width, int height);
    /** Lays out the strip row and the view area below a toolbar ending at `top`. */
    void layoutBelowToolbar (int width, int height, int top);

    /** The controls whose keyboard-focus ring refresh decides. */
    void refreshFocusRings();

    //==============================================================================
    // The slot selector and the source-dependent controls (AnalysisSurfaceSlotSelector.cpp).

    /** The source name, and AAC PREVIEW shown (laying out again) or hidden and enabled. */
    void refreshSourceName();
    /** LINK and REF shown with the file source; HOST and LINK lit and enabled. */
    void refreshFileControls();
    /** The slot captions, tooltips and enablement, LIVE's and BATCH's with them. */
    void refreshSlotSegments();
    /** The segment the processor's source and current session stand for. */
    void refreshSelectedSlotSegment();

    void slotSegmentClicked (int segment);
    void slotSegmentContextClicked (int segment);
    void loadReferenceClicked();

    //==============================================================================
    // Transport, REF, LINK and HOST (AnalysisSurfaceTransport.cpp).

    /** True when the current session is a slot whose analysis is ready with an integrated
        loudness that is finite and above −140 LUFS: it may become the loudness reference. */
    bool isCurrentSessionReferenceEligible() const;
    /** REF's caption, lit state, enablement and tooltip. */
    void refreshReferenceChip();
    void refreshMatchGain();
    void updateBatchTransport (BatchQcWorkspace&);
    void updateFileTransport();

    void transportClicked();
    void returnToStartClicked();
    void referenceClicked();
    void linkClicked();
    void followHostClicked();

    /** The WAVE view's own return-to-start handler, which the surface's wraps. */
    std::function<void()> waveReturnToStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisSurface)
};
