#pragma once

#include "app/QuillfenPreferences.h"
#include "batch/BatchQcWorkspace.h"
#include "gui/editor/AboutCard.h"
#include "gui/editor/AnalysisSurface.h"
#include "gui/editor/ClearRecentOverlay.h"
#include "gui/editor/ClearSlotOverlay.h"
#include "gui/editor/QuillfenUpdateBadgeButton.h"
#include "gui/editor/RateMismatchOverlay.h"
#include "gui/editor/RelinkChooser.h"
#include "gui/editor/SaveSessionOverlay.h"
#include "gui/editor/SessionErrorOverlay.h"
#include "gui/editor/SlotLoadOverlay.h"
#include "gui/editor/StatusBar.h"
#include "gui/kit/BrandHeader.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/LoudnessModule.h"
#include "gui/kit/MeterColumn.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "gui/kit/QuillfenUpdateBadgeLookAndFeel.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/kit/StereoModule.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class DeliveryView;

/** The processor's editor: the whole window content. From top to bottom a header (title and
    logo, the update notice), the status row, the true-peak column down the right side and,
    left of it, the loudness, dynamics and stereo modules above the analysis surface. Six
    question cards and the about card cover the whole window while shown.

    Every panel is a member held by value; the Batch QC workspace alone is created later.
    The constructor wires the children and ends by starting the 33 ms tick; the destructor
    first empties the processor hooks it installed. Message thread only. */
class QuillfenAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::FileDragAndDropTarget,
                                     public juce::Timer
{
public:
    /** The window's only tooltip window: all tooltips are on or off together. */
    class GatedTooltipWindow : public juce::TooltipWindow
    {
    public:
        GatedTooltipWindow (juce::Component* parent, int delayMs);
        ~GatedTooltipWindow() override;

        /** The framework's tip while `tipsEnabled` is set, else empty. */
        juce::String getTipFor (juce::Component&) override;

        /** Turns tips on or off together with the delay before one appears: 600 ms with
            tips on, the largest int (in effect never) with tips off. */
        void setTipsEnabled (bool enabled);

        bool tipsEnabled = true;
        /** The delay last set (the framework keeps it but does not tell it). */
        int tipDelayMs = 0;
    };

    explicit QuillfenAudioProcessorEditor (QuillfenAudioProcessor&);
    ~QuillfenAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Keys and dropped files (QuillfenAudioProcessorEditorInput.cpp).

    /** Escape answers the first visible card (in `fullWindowChildren` order) and every key is
        consumed while one is up; otherwise a focused text field keeps its keys, the Batch QC
        workspace answers while visible, and Left, Right and Space step between analysed
        slots and start or stop audition with the file source. Only in the standalone
        application; a plug-in's editor returns false. */
    bool keyPressed (const juce::KeyPress&) override;

    /** True when any path is a supported audio file (existing or not) or, in the standalone
        application, an existing folder. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;
    /** Run first on every tick, when set: work of the application shell that wants the
        tick's pace (the standalone application looks for waiting window-system events). */
    std::function<void()> beforeTick;

    /** The logo button's action: the about card in front of everything, with the focus. */
    void showAboutCard();

    /** The clear card's RELINK…: the file chooser that finds slot `slot`'s missing file. */
    void openRelinkChooser (int slot);

    //==============================================================================
    // The delivery page and Batch QC (QuillfenAudioProcessorEditorDelivery.cpp).

    /** Keeps the delivery-scope bar, the delivery view's own scope bar and the Batch QC
        workspace consistent with the view, the source and `batchOverview` /
        `batchTrackFocus`: which is shown, where, which segments are enabled and selected,
        and whether the surface's transport drives a Batch QC track. */
    void updateDeliveryWorkspace();

    /** Creates the Batch QC workspace on first use, hidden, over the batch file beside the
        settings file, with its callbacks wired to the processor. Only in the standalone
        application; elsewhere it creates nothing. */
    void ensureBatchQcWorkspace();

    /** The File menu's Batch QC item and a folder drop: the DELIVERY page with the batch
        overview. Does nothing outside the standalone application. */
    void showBatchQc();

    /** Shows the processor's saved view (its `viewIndex`, limited to the views there are)
        when another one is current: at construction, and when a session has been opened. */
    void showSavedView();

    /** The index of the DELIVERY view in the surface, or 0 when there is none. */
    int deliveryViewIndex() const;

    /** Makes view `index` current as the view selector would, but without onViewChanged: the
        processor's saved view and change count stay as they were. */
    void makeViewCurrent (int index);

    /** The display half of a live-session reset: each module forgets its R age and
        unfreezes, the meter column drops its live display, holds and latch, and the spectral
        view clears its live display. RESET SESSION applies it at once; the tick applies it
        when it sees a new live-session generation. */
    void applyLiveSessionReset();

    /** True while the decoded AAC preview of a Batch QC track is what the file source plays:
        the AAC PREVIEW chip then returns to the track's source. */
    bool isDecodedAacPreviewCurrent() const;

    /** The audio device's running time in seconds: the processor's live sample count over
        its sample rate (44100 while that is not above 0). */
    double devicePositionSeconds() const;

    /** The logo button's width for the header's logo at a header height (0 without a logo). */
    static int logoButtonWidth (const juce::Image& logo, int headerHeight);

    /** The widths of the loudness, dynamics and stereo modules in a strip `available` px wide
        (two 10 px gaps included). */
    static std::array<int, 3> moduleWidths (int available);

    //==============================================================================
    // Layout, in pixels.
    static constexpr int defaultWidth = 1360, defaultHeight = 900;
    static constexpr int maximumWidth = 2400, maximumHeight = 1600;
    static constexpr int tickIntervalMs = 33;
    static constexpr int tooltipDelayMs = 600;

    //==============================================================================
    // The tick (QuillfenAudioProcessorEditorTick.cpp).

    /** What the previous tick saw of everything a FILE refresh shows, so that a tick on
        which none of it changed can skip the refresh. Fields up to `auditionTruePeakDb`
        decide together; `presentationGeneration` (the current view's) alone refreshes
        without counting as a change of the file's state. */
    struct FileTickSignature
    {
        bool sourceIsFile = false;
        std::uint64_t analysisId = 0;
        int phase = -1;
        int viewIndex = -1;
        double cursorSeconds = -1.0;
        bool playing = false;
        bool delivering = false;
        bool endReached = false;
        bool auditionEngaged = false;
        float matchGainDb = 0.0f;
        float appliedGainDb = 0.0f;
        float matchRequestedDb = 0.0f;
        bool matchActive = false;
        bool matchLimited = false;
        bool loudnessMatch = false;
        std::uint64_t probeRequestSerial = 0;
        std::uint64_t probeResultSerial = 0;
        float peakLeftDb = 0.0f;
        float peakRightDb = 0.0f;
        float auditionTruePeakDb = 0.0f;
        std::uint64_t presentationGeneration = 0;

        /** Exact equality of every field but `presentationGeneration`; a NaN never equals. */
        bool sameFileState (const FileTickSignature& other) const noexcept;
    };

    /** A forced refresh in FILE mode at least on every this many ticks. */
    static constexpr int fullRefreshInterval = 30;
    /** The update check is requested on this tick of an editor (counting from 1). */
    static constexpr int updateCheckTick = 45;
    /** The cursor probe's window when the tick posts for a view that does not post itself. */
    static constexpr double tickProbeWindowSeconds = 1.0;
    /** The delivery scope bar's segments: LIVE, FILE and BATCH. */
    static constexpr int liveScopeSegment = 0, fileScopeSegment = 1, batchScopeSegment = 2;

    /** 20·log10(x) limited below to −144 for x above 0; −144 for anything else. */
    static float levelDb (float linear) noexcept;

    //==============================================================================
    bool fileDragOver = false;
    FileTickSignature fileTickSignature;
    int ticksSinceFullRefresh = fullRefreshInterval;
    QuillfenAudioProcessor& audioProcessor;
    QuillfenLookAndFeel editorLookAndFeel;
    GatedTooltipWindow tooltipWindow;
    std::optional<juce::SharedResourcePointer<QuillfenPreferences::ProductSettings>> productSettings;
    juce::PropertySet* userSettings = nullptr;
    BrandHeader brandHeader;
    StatusBar statusBar;
    SlotLoadOverlay slotLoadOverlay;
    RateMismatchOverlay rateMismatchOverlay;
    ClearRecentOverlay clearRecentOverlay;
    ClearSlotOverlay clearSlotOverlay;
    RelinkChooser relinkChooser;
    SaveSessionOverlay saveSessionOverlay;
    SessionErrorOverlay sessionErrorOverlay;
    AboutCard aboutCard;
    int lastLiveSessionGeneration = 0;
    QuillfenUpdateBadgeLookAndFeel updateBadgeLookAndFeel;
    QuillfenUpdateBadgeButton updateBadge;
    bool updateCheckStarted = false;
    int updateCheckTickCount = 0;
    bool updateResultTaken = false;
    bool updateAvailable = false;
    juce::String updateLatestVersion;
    juce::String updateReleaseNotesUrl;
    juce::TextButton logoButton;
    std::array<juce::File, QuillfenAudioProcessor::slotCount> pendingBatchReferencePaths;
    std::unique_ptr<BatchQcWorkspace> batchQcWorkspace;
    SegmentedBar deliveryScopeBar;
    bool batchOverview = false;
    bool batchTrackFocus = false;
    LoudnessModule loudnessModule;
    DynamicsModule dynamicsModule;
    StereoModule stereoModule;
    AnalysisSurface analysisSurface;
    MeterColumn meterColumn;
    std::array<InstrumentModule*, 3> modules {};
    bool soloFrameShown = false;
    /** The solo frame's outline, made for this area at this display scale. */
    juce::Path soloFrameStroke;
    juce::Rectangle<float> soloFrameStrokeArea;
    float soloFrameStrokeScale = 0.0f;

    //==============================================================================
    /** Where the tick writes the window's state for tools outside the process: the path in
        QUILLFEN_UI_STATE at construction, or none (then nothing is computed). */
    juce::File uiStateFile;
    /** The least time between two writes of the state: QUILLFEN_UI_STATE_INTERVAL_MS at
        construction when it holds a whole number from 10 to 60000, else 100 ms. A tool that
        measures the window's own cost asks for rare writes, so that it measures little of
        its instrument. */
    double uiStateIntervalMs = 100.0;
    /** The interval a QUILLFEN_UI_STATE_INTERVAL_MS value asks for, or 100 ms. */
    static double uiStateIntervalFrom (const juce::String& text);
    /** Ticks since construction. */
    int ticks = 0;
    /** Ticks since construction that ran the refresh (modules, meter column, surface and
        status row) rather than skipping it. */
    int refreshes = 0;

    /** The window's state as one JSON object: "editor" (screen bounds), "bounds" (screen
        bounds of every visible component a member name was given, found by walking the
        window, by member path; selector segments by index) and "state" (what the panels
        show). */
    juce::var uiState() const;

private:
    bool isStandalone() const noexcept;
    /** The DELIVERY view, or null when the surface has none. */
    DeliveryView* deliveryView() const;
    /** Installs the callbacks of the status bar, the surface, the spectral view, the
        delivery-scope bar and the slot-load hook (QuillfenAudioProcessorEditorCallbacks.cpp). */
    void installControlCallbacks();
    /** Installs the processor's question hooks and the clear card's callbacks, each answered
        by its card (QuillfenAudioProcessorEditorHooks.cpp). */
    void installProcessorHooks();
    /** Left (−1) or Right (+1): the next analysed slot in that direction becomes current. */
    void stepToAnalysedSlot (int step);
    /** Escape for the first visible card; false when no card is up. */
    bool answerTopCard (const juce::KeyPress&);
    /** Fills the workspace's fourteen callbacks. */
    void installBatchQcCallbacks (BatchQcWorkspace&);
    void deliveryScopeChosen (int index);
    /** The batch overview in the workspace, created hidden if it was not there yet. */
    void showBatchOverview();
    void resetSessionClicked();
    void soloChanged();
    void deliveryChipClicked();
    void returnToOriginalFile();
    BatchQcWorkspace::ComparisonSlot comparisonSlot (int slot, const juce::File&) const;
    void loadBatchTrackIntoSlot (int slot, const juce::File&);
    void prepareBatchAudition (const juce::File&);
    void clearBatchAudition();
    void configureDeliveryScopeBar();
    void readTooltipSetting();
    void showTooltipsChanged (bool enabled);
    void configureLogoButton();

    // The tick's steps, in the order timerCallback runs them.
    void rescueKeyboardFocus();
    void pollUpdateCheck();
    void updateBadgeFocusRing();
    void switchToFileWhenReady();
    void bindPlaybackToCurrentSession();
    void handOverBatchReferences();
    void askAboutRateWhenFree();
    void postCursorProbeRequest();
    /** Takes the signature, stores it and says whether this tick refreshes. */
    bool fileStateNeedsRefresh();
    void driveModules (double positionSeconds);
    void feedMeterColumn();
    void showSoloFrame();

    FileTickSignature takeFileTickSignature() const;
    AnalysisView* currentAnalysisView() const noexcept;
    /** The audition true peak in dB under its four conditions, else −144. */
    float auditionTruePeakDb() const noexcept;
    /** Writes uiState() beside uiStateFile and renames it into place, at most every
        uiStateIntervalMs. */
    void writeUiStateIfDue();
    double lastUiStateWriteMs = -1.0e9;

    /** The full-window children, in their order of addition. */
    std::array<juce::Component*, 7> fullWindowChildren() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenAudioProcessorEditor)
};
