#pragma once

#include "batch/BatchQcAacPreview.h"
#include "batch/BatchQcMarker.h"
#include "batch/BatchQcTimeline.h"
#include "gui/kit/BatchQcLookAndFeel.h"
#include "gui/kit/SegmentedBar.h"
#include "processor/FileAnalysis.h"
#include "processor/FileAnalysisResult.h"
#include "processor/FilePlaybackEngine.h"
#include "processor/FileSession.h"
#include "processor/ProgrammeWaveform.h"
#include "processor/SafeTextFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class BatchQcWriter;

/** Batch QC: the full-size panel in which a folder of masters is checked one file after
    another. It has two faces, chosen by its track selector: the overview of all listed
    tracks, and one track with its report, its timeline and its audition transport.

    The editor creates it on first use, owns it, fills its fourteen callbacks and decides
    when it is visible. The callbacks are its only way to drive the processor's audition;
    while one is empty the workspace falls back to its own behaviour (for audition, the
    processor's playback engine driven directly).

    Large (it holds the scanner's waveform store), so it lives on the heap. Message thread
    only; the scanner's analysis thread, the AAC preview thread and the writer thread (which
    saves and reads the batch file, writes PDF reports and lets go of AAC previews) are
    polled by timers, never waited for, except by the destructor, which lets the writer
    finish the saves that wait. */
class BatchQcWorkspace : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::MultiTimer,
                         public juce::ListBoxModel
{
public:
    /** One listed track, its fields named after the keys of the batch file. Two entries
        name the same track when their paths are equal. */
    struct Entry
    {
        juce::File path;
        /** QUEUED, SCANNING, SKIPPED, SCAN ERROR or CANCELLED while the track waits or cannot
            be judged; PASS, REVIEW, ATTENTION or INCOMPLETE once judged. */
        juce::String verdict;
        /** The track report, or a one-line reason for SKIPPED and SCAN ERROR. */
        juce::String report;
        /** Extension, sample rate, bit depth and channel count on one line. */
        juce::String format;
        /** The reader's format name ("WAV file", "FLAC file", ...). */
        juce::String container;
        /** The AAC round-trip text; empty until an AAC check ran for the track. */
        juce::String aacReport;
        /** Declared bits per sample; 0 when the container declares none. */
        int bits = 0;
        int channels = 0;
        /** The WAVE fmt chunk's format tag; −1 when unknown or not a WAV file. */
        int waveCode = -1;
        /** LUFS and dBTP; −144 when the analysis measured none, NaN when never summarised
            (and then never written to the batch file). */
        float integratedLufs = std::numeric_limits<float>::quiet_NaN();
        float truePeak = std::numeric_limits<float>::quiet_NaN();
        double seconds = 0.0;
        /** The file's own sample rate in Hz. */
        double rate = 0.0;
        /** The analysed file's size and modification time in milliseconds; 0 and 0 when it
            could not be examined. */
        std::int64_t bytes = 0;
        std::int64_t modified = 0;
        /** The overview waveform, at most 768 columns; a track with wave data can be
            auditioned and shown with a timeline. */
        std::vector<FileAnalysisResult::WavePeak> wave;
        /** Timestamped findings, in time order. */
        std::vector<BatchQcMarker> markers;
    };

    /** The state of one of the slots A to D for a file. */
    enum class ComparisonSlot : int
    {
        free = 0,
        occupied = 1,
        alreadyLoaded = 2,
        loadedElsewhere = 3
    };

    /** The only direct child of the workspace and the parent of every control; places
        whichever controls are visible. */
    struct Body : public juce::Component
    {
        /** Lays out the button row, the reference and credit row, and the overview's report
            and track list, or the shown track's header, timeline, transport row, report and
            (when wide enough) findings list. Sizes below the minimums shrink controls down to
            0 px, never below. */
        void resized() override;

        /** A track with wave data is shown. */
        bool trackView = false;
        /** The overview is shown and the batch has at least one track. */
        bool overviewList = false;

        /** The controls it places, not owned; set by the workspace before the body is sized. */
        juce::Component* timeline = nullptr;
        juce::Component* verdictBadge = nullptr;
        juce::Component* trackTitle = nullptr;
        juce::Component* trackSummary = nullptr;
        juce::Component* findingSelector = nullptr;
        juce::Component* findingList = nullptr;
        juce::Component* listHeading = nullptr;
        juce::Component* listHint = nullptr;
        juce::Component* playButton = nullptr;
        juce::Component* aacCheckButton = nullptr;
        juce::Component* aacSourceBar = nullptr;
        juce::Component* timeLabel = nullptr;
        juce::Component* referenceSelector = nullptr;
        juce::Component* guidelinesButton = nullptr;
        juce::Component* trackSelector = nullptr;
        juce::Component* backButton = nullptr;
        juce::Component* addToSlotButton = nullptr;
        juce::Component* reportEditor = nullptr;
        juce::Component* creditEditor = nullptr;
        juce::Component* creditLabel = nullptr;
        juce::Component* cancelScanButton = nullptr;
        juce::Component* clearBatchButton = nullptr;
        juce::Component* savePdfButton = nullptr;
        juce::Component* chooseFolderButton = nullptr;
        juce::Component* statusLabel = nullptr;

        /** The widths at which a shown track's findings list appears beside the report, and
            at which that column starts to grow with the width. */
        static constexpr int wideFromWidth = 878;
        static constexpr int growingListFromWidth = 883;
    };

    /** The verdict word of the shown track, in a chip of the verdict's ink. */
    struct VerdictBadge : public juce::Component
    {
        /** The chip 1 px inside the bounds, the word in Theme::label (10). */
        void paint (juce::Graphics&) override;

        /** A verdict chip as the badge and the track rows draw it: `chip` filled with the
            verdict's ink at a low alpha and outlined in the ink half a pixel inside, both with
            rounded corners, and the word centred in the ink (an ellipsis when too long). */
        static void drawChip (juce::Graphics&, juce::Rectangle<float> chip, const juce::String& verdict, float fontHeight);

        juce::String text;
    };

    /** The timers of the one juce::MultiTimer. */
    enum TimerId : int
    {
        scanTimer = 1,       ///< the scan poll; the workspace is scanning while it runs
        transportTimer = 2,  ///< updateTransport while the workspace is visible
        aacTimer = 3,        ///< the AAC preview poll
        fileTimer = 4        ///< the writer's poll, while it has work or results
    };
    static constexpr int scanIntervalMs = 75;
    static constexpr int transportIntervalMs = 50;
    static constexpr int aacIntervalMs = 100;
    static constexpr int fileIntervalMs = 100;

    /** Item id of the overview in `trackSelector`; the entry at index n has id n + 2. */
    static constexpr int overviewItemId = 1;

    /** Builds the workspace over the processor's playback engine (may be null) and the
        batch file and refreshes. A stored batch is read on the writer thread meanwhile and
        put in place by the writer's poll (isRestoring until then). No callback is installed
        yet. */
    BatchQcWorkspace (FilePlaybackEngine* playbackEngine, juce::File batchFile);
    /** Stops the timers, playback and the AAC preview before the members go; the saves that
        wait are written whole before the writer thread stops. */
    ~BatchQcWorkspace() override;

    //==============================================================================
    // The editor's operations.

    /** Rebuilds the visible state for the track selector's current id. */
    void showSelection();

    /** Replaces the batch with `paths` (folders expanded to their top-level files), or
        appends them while a scan runs, and starts scanning. */
    void addInputs (const juce::StringArray& paths);

    /** Adds or refreshes the track of `file` from a complete slot analysis of the unchanged
        file; does nothing while that track is being scanned or when it is already current. */
    void addAnalysedReference (const juce::File& file, const FileAnalysisResult& result);

    /** True when the shown track (or its decoded AAC file while that is shown) is `file`;
        otherwise selects the first listed track with wave data that is `file` (or whose
        decoded AAC file it is) and returns true; false, changing nothing, when none is. */
    bool displayFile (const juce::File& file);

    /** Space without modifiers toggles playback while a track's timeline is shown and a
        playback engine is set; true when the key was used. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Toggles the shown and auditioned variant of the preview's track between its source
        and its decoded AAC file, at the same playhead. */
    void switchAacSource();

    /** Refreshes the AAC check button and the Original/AAC bar. */
    void refreshAacControls();

    /** Follows the engine's position while it plays the shown file; refreshes the timeline's
        playhead, the time label and the Play button's text. */
    void updateTransport();

    /** Plays, pauses, or cancels a pending start of the shown track. */
    void togglePlayback();

    /** Moves the shown track's playhead to `seconds`, within 0 and its length. */
    void seekTo (double seconds);

    //==============================================================================
    // Transport and entries (also used by the workspace's own controls).

    /** Stops whatever the batch plays and forgets the playhead. */
    void stopPlayback();

    /** True when `entry`'s file can still be auditioned: a known rate, and the file on disk
        as it was analysed. Otherwise stops playback, says so on the status line and
        returns false. */
    bool checkSource (const Entry& entry);

    /** The "Add to A/B" menu for `entry`: item s + 1 for each slot s from A to D, as
        `getComparisonSlot` answers for the entry's path (a slot counts as free without it),
        and a hint when no item can be chosen. */
    juce::PopupMenu buildSlotMenu (const Entry& entry) const;

    /** The "Add to A/B" click: shows the slot menu at its button for the shown track, whose
        path as it is now is loaded into the chosen slot; nothing for a missing or changed
        source, a dismissed menu, or a workspace gone before the choice. */
    void showSlotMenu();

    //==============================================================================
    // Verdicts and reports.

    /** Judges a whole-file result into `entry`, whose report and markers are empty: the
        verdict (PASS, REVIEW, ATTENTION or INCOMPLETE), the format facts and figures, the
        overview wave, the plain-text track report and one marker per finding, appended in
        report order (the caller sorts them). Missing measurements show as INCOMPLETE or
        N/A in the report; nothing fails. */
    static void summarise (Entry& entry, const FileAnalysisResult& result);

    /** The one-line headline of a track: "Checks passed" for PASS; the first report line
        unless REVIEW or ATTENTION; else the first check, in the order true peak, mono fold,
        sustained DC, near full scale, whose status is the verdict, then "Suspected digital
        gap" or "See findings". */
    static juce::String mainFinding (const Entry& entry);

    /** Sorts the findings by time; findings at the same time keep their order. */
    static void sortMarkers (Entry& entry);

    /** The colour of a verdict word, compared exactly; the queue words (and any other word)
        in a neutral grey. */
    static juce::Colour verdictInk (const juce::String& verdict);

    //==============================================================================
    // Overview, track texts and delivery references.

    /** The batch overview for the reference selector's delivery reference
        (BatchQcReportText::overview over `entries`). */
    juce::String overview (bool report, bool listTracks) const;

    /** `entry`'s text for the reference selector's delivery reference
        (BatchQcReportText::trackText). */
    juce::String trackText (const Entry& entry, bool report) const;

    /** The guidelines button's click: passes the chosen reference's guideline page to
        `openGuidelinePage`; nothing for "General QC" or when no reference is selected. */
    void openGuidelines();

    /** Opens a guideline address in the default browser; replaceable so that nothing else
        (a test, say) starts a browser. */
    std::function<void (const juce::String& address)> openGuidelinePage;

    //==============================================================================
    // Entries and the batch state.

    /** Appends an entry and its track-selector item. */
    void addEntry (const juce::File& file, const juce::String& verdict, const juce::String& report);

    /** Adds one file: once per path; QUEUED when supported, else SKIPPED with the reason. */
    void addFile (const juce::File& file);

    /** Brings the status line and the batch buttons up to date, then showSelection. */
    void refresh();

    /** True while the scan runs (timer 1). */
    bool isScanning() const;

    /** Hands a copy of the batch and the credit to the writer thread, which replaces
        `batchFile` with them whole, unless the path is empty or the batch is; returns at
        once. A failure keeps the old file and says so on the status line when the writer's
        poll learns of it. While the stored batch is still being read, the save waits until
        it is in place. */
    void saveBatch();

    /** The stored batch is being read and is not in place yet. */
    bool isRestoring() const noexcept { return restorePending; }

    /** The writer has files to save or write, or results the poll has not yet shown. */
    bool isWritingFiles() const;

    /** The writer's poll (timer 4): puts a read batch in place, and shows what the saves and
        reports came to on the status line. */
    void pollFiles();

    /** The entry the track selector shows, or null for the overview. */
    Entry* shownEntry();
    const Entry* shownEntry() const;

    /** The entry is shown as its decoded AAC preview. */
    bool isShownAsDecodedAac (const Entry& entry) const;

    /** The decoded AAC file while `entry` is shown as decoded AAC, else its path. */
    juce::File currentFile (const Entry& entry) const;

    /** The length and rate of `entry`'s current file. */
    double auditionDuration (const Entry& entry) const;
    double auditionRate (const Entry& entry) const;

    /** The current findings and wave of `entry`: the decoded AAC preview's while shown as
        decoded AAC, else its own. */
    const std::vector<BatchQcMarker>& currentFindings (const Entry& entry) const;
    const std::vector<FileAnalysisResult::WavePeak>& currentWave (const Entry& entry) const;

    /** Stops the AAC poll and forgets the preview and its findings. */
    void clearAacPreview();

    /** Replaces any AAC preview by a new one for `entry` and starts its poll; with `listen`
        the audition moves to the decoded file once it is accepted. */
    void startAacPreview (const Entry& entry, bool listen);

    /** "12.500 s": the seconds with three decimals. */
    static juce::String timeAt (double seconds);

    /** The AAC round-trip text of a decoded result made by `encoder` (a
        BatchQcAacPreview::Status) from the track `entry`. */
    static juce::String aacReportText (int encoder, const FileAnalysisResult& decoded, const Entry& entry);

    /** The decoded result's true-peak marker and its over events, stably sorted by time. */
    static std::vector<BatchQcMarker> aacFindings (const FileAnalysisResult& decoded);

    /** The tools the AAC previews use; tests replace them. */
    BatchQcAacPreview::Tools aacTools;

    //==============================================================================
    // Component, drop target, timers and list.
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback (int timerId) override;
    int getNumRows() override;
    juce::String getNameForRow (int rowNumber) override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    /** A finding row seeks at once; a track row's click is posted to the message loop, so the
        list is never rebuilt inside its own click handling. */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** Activates a valid row: seeks to a finding, or shows a track; −1 does nothing. */
    void returnKeyPressed (int lastRowSelected) override;

    //==============================================================================
    // The callbacks, filled by the editor; an empty one is not called.
    std::function<void (bool focused)> onTrackFocusChanged;
    std::function<ComparisonSlot (int slot, const juce::File&)> getComparisonSlot;
    std::function<void (int slot, const juce::File&)> loadIntoSlot;
    std::function<void (const juce::File&)> prepareAudition;
    std::function<bool (const juce::File&)> analyseSingleFile;
    std::function<void (const juce::File&, double seconds)> playAudition;
    std::function<void (const juce::File&, double seconds)> setAuditionCursor;
    /** An empty file stops whatever the batch plays. */
    std::function<void (const juce::File&)> stopAudition;
    std::function<void (const juce::File&, double seconds, bool play, std::shared_ptr<FileSession> aacSession)> switchAudition;
    std::function<bool (const juce::File&)> isAuditionPlaying;
    std::function<void()> clearAudition;
    std::function<bool (const juce::File&)> isAuditionSource;
    std::function<bool()> isPendingAuditionPlay;
    std::function<bool()> isAuditionPending;

    //==============================================================================
    std::unique_ptr<BatchQcAacPreview> aacPreview;
    std::vector<BatchQcMarker> aacMarkers;
    juce::TextButton aacCheckButton;
    SegmentedBar aacSourceBar;
    bool listenWhenReady = false;
    /** The decoded AAC file has been analysed and accepted. */
    bool aacReady = false;
    /** The decoded AAC variant is the shown and auditioned source of its track. */
    bool aacSelected = false;
    BatchQcLookAndFeel lookAndFeel;
    /** The store the scanner requires; the batch mode never feeds it. */
    ProgrammeWaveform scanWaveform;
    FileAnalysis scanner { scanWaveform };
    FilePlaybackEngine* const playbackEngine;
    const juce::File batchFile;
    /** Writes the bytes of a batch save; tests replace it to simulate a short write or a
        full disk. Empty writes them all. */
    SafeTextFile::WriteBytes writeBytes;
    /** The file the fallback engine plays; empty when none. */
    juce::String playingPath;
    /** The shown track's playhead. */
    double playheadSeconds = 0.0;
    std::vector<Entry> entries;
    /** The entry the scanner analyses, or where the search for the next queued one starts. */
    int nextIndex = 0;
    juce::ComboBox trackSelector;
    juce::ComboBox findingSelector;
    juce::ComboBox referenceSelector;
    juce::TextButton guidelinesButton;
    juce::TextButton backButton;
    juce::TextButton addToSlotButton;
    BatchQcTimeline timeline;
    /** The analysis surface's transport drives the shown track; the own Play button and
        time label stay hidden. */
    bool externalTransport = false;
    juce::TextButton playButton;
    juce::Label timeLabel;
    juce::TextEditor reportEditor;
    juce::TextEditor creditEditor;
    juce::TextButton cancelScanButton;
    juce::TextButton savePdfButton;
    juce::TextButton chooseFolderButton;
    juce::TextButton clearBatchButton;
    juce::Label statusLabel;
    juce::Label creditLabel;
    juce::Label listHeading;
    juce::Label listHint;
    juce::Label trackTitle;
    juce::Label trackSummary;
    juce::ListBox findingList;
    VerdictBadge verdictBadge;
    Body body;
    /** A folder or PDF chooser is open. */
    bool chooserOpen = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Saves, reads and writes the workspace's files off the message thread. */
    std::unique_ptr<BatchQcWriter> writer;

private:
    /** The track selector's change handler. */
    void trackSelectionChanged();
    /** The shown track's title: its file name, and its variant when it has wave data. */
    juce::String trackTitleText (const Entry& entry) const;
    /** The main finding, or the decoded AAC's true peak while that variant is shown. */
    juce::String trackSummaryText (const Entry& entry) const;
    /** A finding as the finding selector lists it: "12.345 s   Highest true peak". */
    static juce::String findingText (const BatchQcMarker& finding);
    /** "Back to batch". */
    void showOverview();

    /** The engine plays (or was last given) `file`. */
    bool isEngineOn (const juce::File& file) const;

    /** Gives every control its text, tooltip, id, font, colour and start visibility, in
        construction order, and wires the handlers this class owns. */
    void buildControls();
    /** Fills the reference selector and wires it and the guidelines button. */
    void buildReferenceControls();

    /** The credit editor's change: saves at once, unless the editor is being typed into;
        then the save waits until the editing ends (see commitCredit). */
    void creditChanged();
    /** Saves a credit edit that is still waiting, unless scanning (the scan's end saves). */
    void commitCredit();
    /** A credit edit has not been saved yet: a save of a large batch takes seconds, so it
        is not run for every keystroke but when the editor loses the keyboard focus, on
        Return or Escape, or when the workspace goes. */
    bool creditSavePending = false;
    /** The reference selector's change handler. */
    void referenceChanged();
    /** The finding selector's change handler: marks the chosen finding and seeks to it. */
    void findingChosen();
    /** Marks the finding at `index` of the shown track's current findings on the timeline
        and moves the playhead there; nothing for an index out of range. */
    void selectFinding (int index);

    /** addFile for a path known not to be listed. */
    void addUnlistedFile (const juce::File& file);

    /** Asks the writer to read the batch stored in `batchFile`, when there is a file. */
    void restoreBatch();
    /** Puts the tracks read from the file into the empty batch, and (when a batch was
        `found`) its credit into `creditEditor` without a change notification, unless the
        credit was edited meanwhile; a missing, damaged or foreign file found nothing. Then
        runs what waited for it. */
    void applyRestoredBatch (bool found, std::vector<Entry> storedEntries, const juce::String& storedCredit);
    /** The stored batch will not be put in place: a new batch replaces it. */
    void abandonRestore();

    /** The stored batch is being read. */
    bool restorePending = false;
    /** Slot analyses that arrived while the stored batch was read; added once it is in place,
        in their order, as they would have been after it. */
    std::vector<std::pair<juce::File, FileAnalysisResult>> referencesAfterRestore;
    /** A save was asked for while the stored batch was read. */
    bool saveAfterRestore = false;
    /** The credit was changed since construction: a credit read later does not replace it. */
    bool creditEdited = false;
    /** Starts the next queued entry, or ends the scan. */
    void startNext();
    /** Timer 1 and timer 3. */
    void pollScan();
    void pollAacCheck();
    /** The handlers of `aacCheckButton` and `aacSourceBar`. */
    void aacCheckClicked();
    void aacSourceChosen();
    /** The verdict and report of the entry whose analysis has just ended: SCAN ERROR when
        its file changed or vanished or the scanner gave no usable result, else the judged
        result. */
    void finishScannedEntry (Entry& entry);

    /** "Cancel scan": the running and the queued entries become CANCELLED. */
    void cancelScan();
    /** "Clear Batch": forgets the batch once its saved file is gone. */
    void clearBatch();
    /** "Choose folder...": the framework's folder chooser; the chosen folder replaces the
        batch (or joins a running scan). */
    void chooseFolder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcWorkspace)
};
