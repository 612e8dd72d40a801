#pragma once

#include "app/QuillfenPreferences.h"
#include "gui/editor/AboutCard.h"
#include "gui/editor/AnalysisSurface.h"
#include "gui/editor/ClearRecentOverlay.h"
#include "gui/editor/ClearSlotOverlay.h"
#include "gui/editor/QuillfenUpdateBadgeButton.h"
#include "gui/editor/RateMismatchOverlay.h"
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
#include <memory>
#include <optional>

class BatchQcWorkspace;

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

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    /** The logo button's action: the about card in front of everything, with the focus. */
    void showAboutCard();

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
    bool fileDragOver = false;
    int ticksSinceFullRefresh = 30;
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

    //==============================================================================
    /** Where the tick writes the window's state for tools outside the process: the path in
        QUILLFEN_UI_STATE at construction, or none (then nothing is computed). */
    juce::File uiStateFile;
    /** Ticks since construction. */
    int ticks = 0;

    /** The window's state as one JSON object: "editor" (screen bounds), "bounds" (screen
        bounds of the visible panels and controls by member path, selector segments by index)
        and "state" (what the panels show). */
    juce::var uiState() const;

private:
    bool isStandalone() const noexcept;
    void configureDeliveryScopeBar();
    void showSavedView();
    void readTooltipSetting();
    void showTooltipsChanged (bool enabled);
    void configureLogoButton();
    /** Writes uiState() beside uiStateFile and renames it into place, at most every 100 ms. */
    void writeUiStateIfDue();
    double lastUiStateWriteMs = -1.0e9;

    /** The full-window children, in their order of addition. */
    std::array<juce::Component*, 7> fullWindowChildren() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenAudioProcessorEditor)
};
