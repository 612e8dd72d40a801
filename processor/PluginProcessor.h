#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/HistogramAccumulator.h"
#include "engine/KestovarAnalyzer.h"
#include "engine/MonoFoldConsequence.h"
#include "engine/ThirdOctaveLivePublisher.h"
#include "engine/ThirdOctaveStereoTracker.h"
#include "processor/FileSession.h"
#include "processor/AuditionPath.h"
#include "processor/FileCursorProbe.h"
#include "processor/FilePlaybackEngine.h"
#include "processor/HighResSpectrum.h"
#include "processor/PostSrcPeakScan.h"
#include "processor/ProgrammeWaveform.h"
#include "processor/SessionState.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** The hub of the system: one processor measures the live input block by block, keeps the
    live spectrum, third-octave bands and waveform, and publishes everything for the user
    interface to poll. Hooks let it ask the user interface questions; an empty hook leaves
    the question unasked.

    The audio thread enters only through processBlock(): it takes no lock, allocates
    nothing and posts nothing. Everything else runs on the message thread. Members read by
    the audio thread and written by the message thread (or the other way round) are
    atomics; the rest belong to the message thread. */
class QuillfenAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    enum class AnalysisSource { live = 0, file = 1 };
    enum class SessionSaveChoice { save = 0, discard = 1, cancel = 2 };

    /** The six states of the live input; only `running` is measured. */
    enum LiveInputState { noDevice = 0, off = 1, chooseInput = 2, awaitingPermission = 3, running = 4, failed = 5 };

    /** The ten-minute loudness and crest-factor distributions of the live session. */
    struct Histograms
    {
        HistogramAccumulator loudness;
        HistogramAccumulator crest;

        /** Empties both and sets their bins: 60 bins of −60..0 LUFS and 0..30 dB, one value
            per 0.2 s, 3000 values (ten minutes). */
        void prepare();
    };

    QuillfenAudioProcessor();
    ~QuillfenAudioProcessor() override;

    /** Builds the window content for a processor; the processor never knows its type. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (QuillfenAudioProcessor&);

    /** Message thread, once, before any processor exists: the plug-in entry point names the
        editor that createEditor() builds. Unset (the processor's own tests, the command-line
        measuring tool), createEditor() returns the framework's generic editor. */
    static void setEditorFactory (EditorFactory) noexcept;

    /** The live analyzer's settings (not its rate): DC events and the sustained-DC filter,
        true peak on worker threads (screened when truePeakScreening), and mono fold-down for
        the session and the current pass. The benchmarks measure an analyzer set up by this. */
    static void configureLiveAnalyzer (KestovarAnalyzer& analyzer, bool truePeakScreening);

    //==============================================================================
    // View and session settings (message thread).
    std::function<bool (double)> switchDeviceSampleRate;
    int viewIndex = 0;
    int colorMode = 0;
    bool spectralBars = false;
    /** Read outside the message thread, so stored atomically. */
    std::atomic<bool> spectralSpectrogram { true };
    int spectralSource = 0;
    bool spectralThirdOctave = false;
    int thirdOctaveScope = 0;
    int thirdOctaveSource = 0;
    std::function<void (bool)> setLiveInputEnabled;
    std::function<bool (const juce::File&)> promptSlotLoad;
    std::function<void (int, const juce::File&)> onSlotLoadStarted;
    std::function<bool (std::function<void (bool)>)> promptClearRecent;
    std::function<bool (const juce::String&, std::function<void (SessionSaveChoice)>)> promptSaveSession;
    std::function<bool (const juce::String&, const juce::String&)> showSessionMessage;
    int analysisSource = (int) AnalysisSource::live;
    /** True while the analysis follows the file rather than the live input. */
    bool isFileSource() const noexcept { return analysisSource == (int) AnalysisSource::file; }
    bool pendingFileSource = false;
    bool waveSpectralColour = false;
    bool loudnessMatch = false;
    bool spectralBarsDual = false;
    float auditionLowHz = 200.0f;
    float auditionHighHz = 2000.0f;

    //==============================================================================
    // Live metering.
    std::array<MonoFoldConsequence, 2> liveMonoFold {};
    std::uint64_t monoFoldDropBase[2] {};
    std::uint64_t monoFoldDropsSeen[2] {};
    std::uint64_t monoFoldResetGeneration[2] {};
    bool monoFoldResetPending[2] {};
    bool monoFoldDiscardStale[2] {};
    std::atomic<int> liveSessionGeneration { 0 };
    std::atomic<int> liveSessionGenerationSeen { 0 };
    int timerTickCount = 0;
    KestovarAnalyzer liveAnalyzer;
    HighResSpectrum liveSpectrum;
    /** Channel and band solo on the output. */
    AuditionPath auditionPath;
    ProgrammeWaveform liveWaveform;
    ThirdOctaveStereoTracker thirdOctaveTracker;
    ThirdOctaveLivePublisher thirdOctavePublisher;

    //==============================================================================
    // File sessions (message thread): slots A to D are session indices 0 to 3, the
    // batch-audition session is 4 and the AAC-preview session 5. The slots are destroyed
    // after the two optional sessions, each stopping its analysis thread.
    static constexpr int slotCount = 4;
    static constexpr int batchSessionIndex = 4;
    static constexpr int aacSessionIndex = 5;
    /** True for the session indices of slots A to D. */
    static constexpr bool isSlot (int index) noexcept { return index >= 0 && index < slotCount; }

    std::array<FileSession, slotCount> fileSessions;
    std::unique_ptr<FileSession> batchSession;
    std::shared_ptr<FileSession> aacSession;

    /** The session of a session index: 5 the AAC session and 4 the batch session (null when
        absent), any other index the slot clamp(index, 0, 3). */
    FileSession* fileSessionAt (int index) noexcept;
    const FileSession* fileSessionAt (int index) const noexcept;

    //==============================================================================
    // Session and host members that exist without the file sessions (message thread
    // unless atomic).
    int currentSession = 0;
    int selectedSlot = 0;
    int batchReadySlot = -1;
    int matchPartnerSession = -1;
    // The last pair MATCH compared against a REF slot: the partner's analysis id, their
    // common target and the gain the REF slot gets at that target.
    std::uint64_t matchPartnerGeneration = 0;
    float matchPartnerTargetLufs = -144.0f;
    float matchPartnerGainDb = 0.0f;
    /** The REF slot was emptied: MATCH has no reference rather than the live programme. */
    bool referenceCleared = false;
    int referenceSlot = -1;
    std::uint64_t sessionChangeCount = 0;
    std::atomic<bool> followHost { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostSeconds { std::numeric_limits<double>::quiet_NaN() };
    std::atomic<std::uint64_t> hostTransportChanges { 0 };
    std::atomic<std::uint64_t> hostTransportChangesSeen { 0 };
    int hostFollowSession = -1;
    std::uint64_t hostFollowGeneration = 0;
    bool positionLink = true;
    double linkedCursorSeconds = 0.0;
    /** The current session's file measured around its cursor. Destroyed after the playback
        engine and before the sessions. */
    FileCursorProbe fileCursorProbe;
    std::atomic<std::uint64_t> lastCallbackTicks { 0 };

    //==============================================================================
    // File slots, the batch audition and session restore (message thread).
    /** Per slot, the path waiting to be analysed while another slot analyses. */
    juce::String queuedSlotFiles[4];
    /** A batch audition waits for the batch session's analysis; and whether it then plays,
        from batchAuditionStartSeconds. */
    bool batchAuditionPending = false;
    bool batchAuditionPlay = false;
    double batchAuditionStartSeconds = 0.0;
    /** The batch session's file as it was when its analysis started (size 0 and time 0 when
        it could not be examined). */
    std::int64_t batchFileSize = 0;
    std::int64_t batchFileModifiedMs = 0;
    /** A restored session is not finished yet; per slot, the restore started its analysis. */
    bool sessionRestorePending = false;
    bool restoredSlotLoaded[4] {};

    //==============================================================================
    // File audition. Declared after the sessions and before the scan, so that destruction
    // stops the scan first and the playback engine next.
    /** The audition producer with the audition analyzer. */
    FilePlaybackEngine filePlaybackEngine;
    std::atomic<bool> auditionMeteringActive { false };
    // Audio thread only: the live/file crossfade, the MATCH ramp and the last frame heard.
    float auditionMix = 0.0f;
    float auditionMixStep = 0.001f;
    float matchRampDb = 0.0f;
    float matchRampGain = 1.0f;
    float matchRampStepDb = 0.001f;
    float lastAuditionLeft = 0.0f;
    float lastAuditionRight = 0.0f;
    /** The analysis id of the current session that the cursor probe and the playback engine
        were last set up for; 0 none (message thread). */
    std::uint64_t playbackSessionGeneration = 0;
    /** The true peak of the auditioned file after conversion to the device rate. */
    PostSrcPeakScan postSrcPeakScan;

    Histograms histograms;
    std::atomic<std::int64_t> liveSamplesProcessed { 0 };
    std::atomic<int> liveInputState;
    juce::String liveInputDetail, liveInputHeadline;
    std::atomic<int> liveInputChannels { 0 };
    /** The sample rates the open device offers; empty without a device (message thread). */
    juce::Array<double> availableSampleRates;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Asks for the live or the file source; returns true when the file source is in force
        afterwards. A file source is granted only while some session (batch, AAC, then
        slots A to D) holds a finished analysis; anything else gives live. The live source
        stops file audition and drops a pending batch audition. */
    bool setAnalysisSource (AnalysisSource source);

    /** RESET SESSION: restarts every live measurement; live values read as absent until the
        audio thread has measured a block of the new session. */
    void resetLiveSession();

    /** Forgets the last MATCH pair against the REF slot: no partner, generation 0, target
        −144 LUFS, gain 0. */
    void forgetMatchPartner() noexcept;

    /** MATCH: keeps the post-resampling peak scan current for the current session and
        computes its loudness-matching gain against the REF slot or the live programme into
        the session's `match` and the playback engine's `matchGainDb`. Message thread. */
    void updateLoudnessMatch();
    //==============================================================================
    // File slots and audition requests (message thread). The current session is the
    // session of `currentSession`; when that is the batch or AAC session and it does not
    // exist, operations on the current session do nothing or answer false.

    /** Loads a dropped or chosen file into the current slot, first returning from the batch
        or AAC session to the last slot. When the slot is occupied and promptSlotLoad is
        installed, the hook decides (it later calls loadIntoSelectedSession). Returns false,
        loading nothing, for an empty path, a missing file, a folder or an unsupported
        type; true when the file is loading or was handed to the prompt. */
    bool requestFileAnalysis (const juce::File& file);

    /** Starts analysing `file` in slot 0 to 3, or parks it in queuedSlotFiles while another
        slot analyses (the slot then shows as waiting and the timer starts it later).
        Returns false only for a slot outside 0..3. */
    bool startAnalysisInSlot (int slot, const juce::File& file);

    /** The slot-load prompt's answer: loads `file` into the current slot when it is an
        existing, supported file and the current session is a slot. */
    void loadIntoSelectedSession (const juce::File& file);

    /** Empties slot 0 to 3: queue, analysis, waveform, cursor, MATCH and rate memory. A wiped
        REF slot leaves MATCH without a reference. The current session, the playback engine
        and the probe are left to the caller. */
    void wipeFileSession (int slot);

    /** The first slot other than `exclude` that is occupied, missing its file or queued;
        −1 when there is none. */
    int firstRemainingFileSession (int exclude) const;

    /** Makes session `index` current (4 and 5 only in the standalone application and when
        that session exists; anything else selects a slot) and points the playback engine
        at it. Audition continues when it was playing, or for the batch and AAC sessions when
        `keepPlaying` asks for it. */
    void selectFileSession (int index, bool keepPlaying);

    /** True when the current session holds a finished analysis. */
    bool isFileAnalysisReady() const;

    /** Moves the current session's cursor, clamped to its length, and the playback position;
        with the position link on, a slot also stores the requested time as the shared
        cursor. Ignored in a plug-in that follows its host while the file source is on. */
    void setFileCursorSeconds (double seconds);

    /** As setFileCursorSeconds, without seeking, host test or change count. */
    void setFileCursorInternal (double seconds);

    /** Plays the current session when it is analysed, from the start again when the end of
        the file was reached. */
    void startFileAudition();

    /** Stops audition when it plays, starts it otherwise (the Space key). */
    void toggleFileAudition();

    /** Stops file audition: the engine forgets play requests; its thread keeps running. */
    void stopAudition();

    /** True when the sample-rate question should be asked now for slot 0 to 3: the slot is
        analysed at a rate 0.5 Hz or more away from the device's, the rate hook is
        installed, no restore is pending, and the question was not yet asked for this
        analysis. */
    bool shouldAskAboutRate (int slot) const;

    /** The rate question's cancel: empties the slot, remembers its analysis as asked, and
        clears playback when the slot was current. */
    void abortRateMismatchedLoad (int slot);

    /** The first slot whose finished analysis is of `file` as it is on disk now (same path,
        size and modification time); −1 when none. */
    int findReadyReference (const juce::File& file) const;

    /** True when the file source plays the current session and that session is an
        analysis of `file`. */
    bool isBatchPlaybackSource (const juce::File& file) const;

    /** Standalone only: analyses `file` in the batch session unless that session already
        holds or is building an analysis of the unchanged file. */
    void prepareBatchFile (const juce::File& file);

    /** Auditions a Batch QC track from `startSeconds`: from the AAC preview or a slot that
        already holds it, otherwise from the batch session once its analysis has ended. */
    void requestBatchAudition (const juce::File& file, double startSeconds, bool play);

    /** Completes a pending batch audition once the batch analysis is no longer running; a
        file changed on disk meanwhile is dropped silently. */
    void syncBatchAudition();

    /** Auditions the AAC preview `session` when it is ready and its decoded file unchanged;
        otherwise does nothing. */
    void requestAacAudition (std::shared_ptr<FileSession> session, double startSeconds, bool play);

    /** Copies the playback position into the current session's cursor while the engine
        plays the file it was given. */
    void syncFileCursorToPlayback();

    /** In a plug-in following its host: starts, stops and places audition by the host
        transport. Elsewhere it only forgets the followed session (hostFollowSession −1). */
    void syncHostFollow();

    /** Reads the live mono fold-down windows of one scope into `record`; message thread. */
    void drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope scope, MonoFoldConsequence& record, int index) noexcept;

    //==============================================================================
    // Sessions (message thread).
    /** Puts a session into effect: stops audition, empties the four slots and starts the
        analyses of the session's files one after another (a file that is missing or not
        supported stays as a missing entry with its path and name), and sets the workspace.
        The timer finishes the restore once the analyses have ended; until then no
        sample-rate question is asked. The change count becomes 0. */
    void applySession (const SessionState& state);
    /** The session applySession put into effect last, kept for the timer's completion. */
    SessionState restoredSession;

    /** True when the framework hosts the processor as the standalone application. */
    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

private:
    friend struct QuillfenAudioProcessorTestProbe;

    void timerCallback() override;
    void startHousekeepingTimer();
    void slowPass();
    void startQueuedSlotAnalysis();
    /** The slow pass's completion of a restored session, slot by slot. */
    void finishSessionRestore();
    void feedLiveHistograms();

    void prepareThirdOctave (double rate, int maximumBlockSize);
    void measureLiveBlock (juce::AudioBuffer<float>& input, int generation, bool positionAvailable, bool hostIsPlaying,
                           bool rendersOffline) noexcept;
    void applyThirdOctaveReset() noexcept;
    void feedThirdOctave (const juce::AudioBuffer<float>& buffer, bool passBegins) noexcept;
    void publishThirdOctaveCapture() noexcept;
    void followHostTransport (const juce::AudioPlayHead::PositionInfo* position, bool rendersOffline, int numSamples) noexcept;
    void mixFileAudition (juce::AudioBuffer<float>& buffer) noexcept;
    void followMatchGain (float* left, float* right, int numFrames) noexcept;

    /** The live input of the current block, copied before the output is cleared. */
    juce::AudioBuffer<float> liveInputCopy;

    double thirdOctaveRate = 0.0;
    std::int64_t thirdOctaveSamplesSinceEpoch = 0;
    std::int64_t thirdOctaveCaptureInterval = 1;
    std::int64_t thirdOctaveCountdown = 1;
    std::uint64_t thirdOctaveEpoch = 0;
    std::uint64_t thirdOctaveSequence = 0;
    std::uint64_t thirdOctavePassCountSeen = 0;

    std::int64_t hostExpectedSample = 0;
    bool hostWasPlaying = false;
    bool hostWasUsable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenAudioProcessor)
};
