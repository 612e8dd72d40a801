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
    std::array<FileSession, 4> fileSessions;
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
        slots A to D) holds a finished analysis; anything else gives live. */
    bool setAnalysisSource (AnalysisSource source);

    /** RESET SESSION: restarts every live measurement; live values read as absent until the
        audio thread has measured a block of the new session. */
    void resetLiveSession();

    /** Reads the live mono fold-down windows of one scope into `record`; message thread. */
    void drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope scope, MonoFoldConsequence& record, int index) noexcept;

    /** True when the framework hosts the processor as the standalone application. */
    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

private:
    void timerCallback() override;
    void slowPass();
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
