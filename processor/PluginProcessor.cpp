#include "PluginProcessor.h"

#include "processor/PlaceholderEditorComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int housekeepingIntervalMs = 16;
    constexpr int slowPassEveryTicks = 12;
    constexpr int monoFoldDrainBatch = 256;
    constexpr double fallbackSampleRate = 44100.0;
    /** MATCH gains beyond these never reach the output. */
    constexpr float minimumMatchGainDb = -60.0f;
    constexpr float maximumMatchGainDb = 24.0f;

    double positiveRateOr44100 (double rate) noexcept { return rate > 0.0 ? rate : fallbackSampleRate; }

    /** Two rates are the same rate when they differ by less than this. */
    constexpr double sameRateToleranceHz = 0.5;
    /** Loudness and peak values at or below this (or not finite) mean "none". */
    constexpr float absentLevelDb = -140.0f;
    constexpr float noLoudnessLufs = -144.0f;
    /** While the key of a MATCH result stays the same, a new gain replaces it only when it
        moved at least this far, so meter drift does not make the gain wander. */
    constexpr float matchHysteresisDb = 0.5f;

    bool isValidLevel (float value) noexcept { return std::isfinite (value) && value > absentLevelDb; }

    /** A MATCH gain within the range that may reach the output; not a number gives the
        lowest gain. */
    float clampMatchGain (float gainDb) noexcept
    {
        return std::isnan (gainDb) ? minimumMatchGainDb : std::clamp (gainDb, minimumMatchGainDb, maximumMatchGainDb);
    }

    /** The cache without a gain, keeping the keys it was computed for. */
    void clearMatchValues (LoudnessMatchCache& cache) noexcept
    {
        cache.active = cache.limited = cache.paired = false;
        cache.gainDb = cache.requestedDb = cache.shortfallDb = cache.pairOffsetDb = 0.0f;
        cache.pairLufs = noLoudnessLufs;
    }

    void forgetMatchPartner (QuillfenAudioProcessor& p) noexcept
    {
        p.matchPartnerSession = -1;
        p.matchPartnerGeneration = 0;
        p.matchPartnerTargetLufs = noLoudnessLufs;
        p.matchPartnerGainDb = 0.0f;
    }

    /** Clears denormals for the scope of a block and restores the caller's mode. */
    using DenormalGuard = juce::ScopedNoDenormals;
}

//==============================================================================
void QuillfenAudioProcessor::Histograms::prepare()
{
    constexpr int bins = 60;
    constexpr double interval = 0.2;
    constexpr int tenMinutes = 3000;
    loudness.configure (bins, -60.0f, 0.0f, interval, tenMinutes);
    crest.configure (bins, 0.0f, 30.0f, interval, tenMinutes);
}

//==============================================================================
QuillfenAudioProcessor::QuillfenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      liveInputState (wrapperType == wrapperType_Standalone ? off : running)
{
    // The publisher starts with one default snapshot that counts as no publication.
    thirdOctavePublisher.publishDefault();
    histograms.prepare();
    startTimer (housekeepingIntervalMs);
}

QuillfenAudioProcessor::~QuillfenAudioProcessor()
{
    stopTimer();
    // The scan's thread stops first; the playback engine and the other workers stop their
    // own threads as the members are destroyed.
    postSrcPeakScan.signalThreadShouldExit();
    postSrcPeakScan.stopThread (PostSrcPeakScan::stopTimeoutMs);
}

//==============================================================================
const juce::String QuillfenAudioProcessor::getName() const { return "Quillfen"; }
void QuillfenAudioProcessor::releaseResources() {}
double QuillfenAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuillfenAudioProcessor::acceptsMidi() const { return false; }
bool QuillfenAudioProcessor::producesMidi() const { return false; }
bool QuillfenAudioProcessor::isMidiEffect() const { return false; }
bool QuillfenAudioProcessor::hasEditor() const { return true; }
int QuillfenAudioProcessor::getNumPrograms() { return 1; }
int QuillfenAudioProcessor::getCurrentProgram() { return 0; }
void QuillfenAudioProcessor::setCurrentProgram (int) {}
const juce::String QuillfenAudioProcessor::getProgramName (int) { return {}; }
void QuillfenAudioProcessor::changeProgramName (int, const juce::String&) {}

// The view settings join the saved state with the processor-state work; until then the
// processor saves nothing and ignores what it is given.
void QuillfenAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void QuillfenAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessorEditor* QuillfenAudioProcessor::createEditor()
{
    return new PlaceholderEditorComponent (*this);
}

bool QuillfenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void QuillfenAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double rate = positiveRateOr44100 (sampleRate);

    // Live analyzer: DC events and the sustained-DC filter, true peak on worker threads,
    // and mono fold-down for the session and the current pass.
    liveAnalyzer.dcEventsEnabled = true;
    liveAnalyzer.dcEventStartLevel = 0.01f;
    liveAnalyzer.dcEventContinueLevel = 0.008f;
    liveAnalyzer.dcEventEndSeconds = 5.0;
    liveAnalyzer.sustainedDcWindowSeconds = 2.0;
    liveAnalyzer.truePeakEnabled = true;
    liveAnalyzer.truePeakDirect = false;
    liveAnalyzer.monoFoldEnabled = true;
    liveAnalyzer.sessionMonoFoldEnabled = true;
    liveAnalyzer.passMonoFoldEnabled = true;
    liveAnalyzer.monoFoldWindowSeconds = 0.05;
    liveAnalyzer.monoFoldHopSeconds = 0.01;
    liveAnalyzer.prepare (sampleRate, maximumBlockSize);

    liveMonoFold = {};
    for (int s = 0; s < 2; ++s)
    {
        monoFoldDropBase[s] = monoFoldDropsSeen[s] = monoFoldResetGeneration[s] = 0;
        monoFoldResetPending[s] = monoFoldDiscardStale[s] = false;
    }

    liveInputCopy.setSize (2, std::max (1, maximumBlockSize), false, true, false);
    liveWaveform.prepare (sampleRate);
    // A session whose analysis runs or is ready keeps the waveform that analysis built.
    if (auto* session = fileSessionAt (currentSession))
    {
        const auto phase = session->analysis.publication().phase;
        if (phase == FileAnalysis::AnalysisPhase::idle || phase == FileAnalysis::AnalysisPhase::failed)
            session->waveform.prepare (sampleRate);
    }
    liveSpectrum.prepare (rate, maximumBlockSize);
    prepareThirdOctave (sampleRate, maximumBlockSize);

    // File audition: the solo stage, then the playback engine with its 15 ms crossfade and
    // 60 dB per second MATCH slew; the band edges come last from the user's choice.
    auditionPath.prepare (rate, maximumBlockSize);
    auditionMixStep = 1.0f / (float) std::max (0.015 * rate, 1.0);
    matchRampStepDb = (float) (60.0 / std::max (rate, 1.0));
    filePlaybackEngine.auditionAnalyzer.truePeakEnabled = true;
    filePlaybackEngine.prepareForDevice (rate, maximumBlockSize);
    auditionMix = 0.0f;
    auditionPath.setBandEdges (auditionLowHz, auditionHighHz);

    histograms.prepare();
    liveSamplesProcessed.store (0, std::memory_order_release);
}

void QuillfenAudioProcessor::prepareThirdOctave (double rate, int maximumBlockSize)
{
    thirdOctaveTracker.prepare (rate, maximumBlockSize);
    thirdOctavePublisher.publishDefault();
    thirdOctavePublisher.dropPendingReset();
    thirdOctaveRate = rate;
    thirdOctaveSamplesSinceEpoch = 0;
    thirdOctaveCaptureInterval = std::isfinite (rate) ? std::max<std::int64_t> (1, std::llround (rate / 60.0)) : 1;
    thirdOctaveEpoch = thirdOctaveSequence = 0;
    thirdOctaveCountdown = thirdOctaveCaptureInterval;
    publishThirdOctaveCapture();
}

void QuillfenAudioProcessor::publishThirdOctaveCapture() noexcept
{
    thirdOctavePublisher.publish (ThirdOctaveSnapshot::capture (thirdOctaveTracker, ThirdOctaveSnapshot::Scope::live,
                                                               thirdOctaveEpoch, thirdOctaveSequence,
                                                               thirdOctaveSamplesSinceEpoch));
}

//==============================================================================
void QuillfenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const DenormalGuard noDenormals;
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    // In the standalone application the buffer is also the device output, and the device
    // may read it before this call returns if the call runs late. The input is measured
    // from a copy and the output cleared at once, so it never carries the input.
    juce::AudioBuffer<float>* input = &buffer;
    juce::AudioBuffer<float> inputCopy;
    if (isStandalone() && n <= liveInputCopy.getNumSamples() && c > 0 && ! buffer.hasBeenCleared())
    {
        const int copied = std::min (c, liveInputCopy.getNumChannels());
        for (int ch = 0; ch < copied; ++ch)
            liveInputCopy.copyFrom (ch, 0, buffer, ch, 0, n);
        inputCopy.setDataToReferTo (liveInputCopy.getArrayOfWritePointers(), copied, n);
        input = &inputCopy;
        buffer.clear();
    }

    lastCallbackTicks.exchange ((std::uint64_t) juce::Time::getHighResolutionTicks(), std::memory_order_acq_rel);

    // Host transport: in the standalone build the player's play head counts samples and
    // never plays.
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* head = getPlayHead())
        position = head->getPosition();
    const bool rendersOffline = isNonRealtime();
    if (! isStandalone())
        followHostTransport (position ? &*position : nullptr, rendersOffline, n);

    auto& transport = liveAnalyzer.hostTransport;
    transport.positionAvailable = position.hasValue();
    transport.isPlaying = position && position->getIsPlaying();
    const auto timeInSamples = position ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};
    transport.timeInSamplesValid = timeInSamples.hasValue();
    transport.timeInSamples = timeInSamples ? *timeInSamples : 0;
    liveAnalyzer.offlineRender.store (rendersOffline, std::memory_order_relaxed);
    liveAnalyzer.hostPositionAvailable.store (transport.positionAvailable, std::memory_order_relaxed);

    const int generation = liveSessionGeneration.load (std::memory_order_acquire);

    if (liveInputState.load (std::memory_order_acquire) == running)
        measureLiveBlock (*input, generation, transport.positionAvailable, transport.isPlaying, rendersOffline);
    else
        applyThirdOctaveReset();

    liveSamplesProcessed.fetch_add (n, std::memory_order_acq_rel);

    // The live input is measured, never passed to the output.
    if (isStandalone() && ! buffer.hasBeenCleared())
        buffer.clear();

    mixFileAudition (buffer);
    auditionPath.process (buffer, n);
}

//==============================================================================
void QuillfenAudioProcessor::mixFileAudition (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& engine = filePlaybackEngine;
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    const bool playing = engine.playing.load (std::memory_order_relaxed);

    // A plug-in that follows the host auditions only while the host plays in real time with
    // a settled transport, and the host time then places the read position. The standalone
    // application never follows a host.
    double hostTime = -1.0;
    if (! isStandalone() && followHost.load (std::memory_order_relaxed))
    {
        hostTime = hostSeconds.load (std::memory_order_relaxed);
        const bool settled = hostTransportChangesSeen.load (std::memory_order_acquire)
                             == hostTransportChanges.load (std::memory_order_acquire);
        if (isNonRealtime() || ! hostPlaying.load (std::memory_order_relaxed) || ! settled || ! (hostTime >= 0.0))
            return;
    }

    if (! engine.consumeBlock (n, c, playing, auditionMix <= 0.0f, lastAuditionLeft, lastAuditionRight, hostTime))
    {
        followMatchGain (nullptr, nullptr, 0);
        return;
    }

    float* left = engine.blockLeft.data();
    float* right = engine.blockRight.data();
    followMatchGain (left, right, n);

    // Equal-power crossfade between the live output and the file.
    const float mixTarget = playing ? 1.0f : 0.0f;
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = c >= 2 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        auditionMix = auditionMix < mixTarget ? std::min (auditionMix + auditionMixStep, mixTarget)
                                              : std::max (auditionMix - auditionMixStep, mixTarget);
        float fileGain = 1.0f, liveGain = 0.0f;
        if (auditionMix <= 0.0f)
        {
            fileGain = 0.0f;
            liveGain = 1.0f;
        }
        else if (auditionMix < 1.0f)
        {
            const float angle = auditionMix * juce::MathConstants<float>::halfPi;
            fileGain = std::sin (angle);
            liveGain = std::cos (angle);
        }
        left[i] *= fileGain;
        right[i] *= fileGain;
        outLeft[i] = outLeft[i] * liveGain + left[i];
        if (outRight != nullptr)
            outRight[i] = outRight[i] * liveGain + right[i];
    }

    const auto largestMagnitude = [n] (const float* data)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);
        return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    };
    const float maxLeft = largestMagnitude (left);
    const float maxRight = outRight != nullptr ? largestMagnitude (right) : maxLeft;

    if (auditionMix <= 0.0f)
        engine.mixSilent.store (true, std::memory_order_relaxed);

    engine.updatePeaks (playing ? maxLeft : 0.0f, playing ? maxRight : 0.0f, n);

    if (playing && auditionMeteringActive.load (std::memory_order_relaxed))
    {
        float* channels[] = { left, right };
        const juce::AudioBuffer<float> heard (channels, 2, n);
        engine.auditionAnalyzer.pushBlock (heard);
    }
}

void QuillfenAudioProcessor::followMatchGain (float* left, float* right, int numFrames) noexcept
{
    auto& engine = filePlaybackEngine;
    float target = engine.matchGainDb.load (std::memory_order_relaxed);
    target = std::isfinite (target) ? std::clamp (target, minimumMatchGainDb, maximumMatchGainDb) : 0.0f;

    // While the mix is silent a new gain applies at once: the next audition must not start
    // at the gain of the file heard before.
    if (auditionMix <= 0.0f && matchRampDb != target)
    {
        matchRampDb = target;
        matchRampGain = juce::Decibels::decibelsToGain (target, -1000.0f);
        engine.appliedGainDb.store (matchRampDb, std::memory_order_relaxed);
    }

    if (numFrames <= 0)
        return;

    if (matchRampDb == target)
    {
        if (target != 0.0f)
        {
            juce::FloatVectorOperations::multiply (left, matchRampGain, numFrames);
            juce::FloatVectorOperations::multiply (right, matchRampGain, numFrames);
        }
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        matchRampDb = matchRampDb < target ? std::min (matchRampDb + matchRampStepDb, target)
                                           : std::max (matchRampDb - matchRampStepDb, target);
        matchRampGain = juce::Decibels::decibelsToGain (matchRampDb, -1000.0f);
        left[i] *= matchRampGain;
        right[i] *= matchRampGain;
    }
    engine.appliedGainDb.store (matchRampDb, std::memory_order_relaxed);
}

void QuillfenAudioProcessor::measureLiveBlock (juce::AudioBuffer<float>& input, int generation, bool positionAvailable,
                                               bool hostIsPlaying, bool rendersOffline) noexcept
{
    const int n = input.getNumSamples();
    const int c = input.getNumChannels();

    if (liveInputChannels.load (std::memory_order_relaxed) == 1 && c >= 2 && n > 0 && ! input.hasBeenCleared())
        input.copyFrom (1, 0, input, 0, 0, n);

    const auto passesBefore = liveAnalyzer.getPassCount();
    liveAnalyzer.pushBlock (input);

    const bool thirdOctaveResetApplied = thirdOctavePublisher.isResetPending();
    applyThirdOctaveReset();
    feedThirdOctave (input, ! thirdOctaveResetApplied && liveAnalyzer.getPassCount() != passesBefore);

    if (n > 0 && c > 0)
        liveSpectrum.process (input);

    const bool overview = isStandalone() || ! positionAvailable || hostIsPlaying || rendersOffline;
    liveWaveform.pushBlock (input, overview);

    if (n > 0 && c > 0)
        liveSessionGenerationSeen.store (generation, std::memory_order_release);
}

void QuillfenAudioProcessor::applyThirdOctaveReset() noexcept
{
    if (! thirdOctavePublisher.takePendingReset())
        return;
    thirdOctaveTracker.reset();
    thirdOctaveSamplesSinceEpoch = 0;
    ++thirdOctaveEpoch;
    ++thirdOctaveSequence;
    thirdOctaveCountdown = thirdOctaveCaptureInterval;
    publishThirdOctaveCapture();
    thirdOctavePublisher.markResetApplied();
}

void QuillfenAudioProcessor::feedThirdOctave (const juce::AudioBuffer<float>& buffer, bool passMayBegin) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() <= 0 || ! thirdOctaveTracker.prepared)
        return;

    // The programme follows the live analyzer's pass window when a pass began with this block.
    if (passMayBegin && liveAnalyzer.passWindowIsValid())
    {
        const auto pass = liveAnalyzer.passWindow.snapshot (liveAnalyzer.getSampleRate());
        if (pass.measured && std::llround (std::max (1.0, thirdOctaveRate) * pass.elapsedSeconds) == n)
        {
            thirdOctaveTracker.restartProgramme();
            ++thirdOctaveSequence;
            publishThirdOctaveCapture();
        }
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    for (int done = 0; done < n;)
    {
        const int chunk = (int) std::min<std::int64_t> (n - done, thirdOctaveCountdown);
        thirdOctaveTracker.processBlock (left + done, right + done, chunk);
        done += chunk;
        thirdOctaveSamplesSinceEpoch += chunk;
        thirdOctaveCountdown -= chunk;
        if (thirdOctaveCountdown == 0)
        {
            publishThirdOctaveCapture();
            thirdOctaveCountdown = thirdOctaveCaptureInterval;
        }
    }
}

void QuillfenAudioProcessor::followHostTransport (const juce::AudioPlayHead::PositionInfo* position, bool rendersOffline,
                                                  int numSamples) noexcept
{
    const auto time = position != nullptr ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};
    const double rate = getSampleRate();
    const bool usable = time.hasValue() && ! rendersOffline && rate > 0.0;
    const bool playing = usable && position->getIsPlaying();
    const std::int64_t now = time ? *time : 0;

    hostSeconds.store (usable ? (double) now / rate : std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    hostPlaying.store (playing, std::memory_order_relaxed);

    const bool changed = usable != hostWasUsable || playing != hostWasPlaying;
    const bool jumped = ! changed && playing && std::llabs (now - hostExpectedSample) >= 3;
    if (changed || jumped)
        hostTransportChanges.fetch_add (1, std::memory_order_acq_rel);

    hostWasUsable = usable;
    hostWasPlaying = playing;
    hostExpectedSample = now + numSamples;
}

//==============================================================================
FileSession* QuillfenAudioProcessor::fileSessionAt (int index) noexcept
{
    if (index == 5)
        return aacSession.get();
    if (index == 4)
        return batchSession.get();
    return &fileSessions[(size_t) std::clamp (index, 0, 3)];
}

const FileSession* QuillfenAudioProcessor::fileSessionAt (int index) const noexcept
{
    return const_cast<QuillfenAudioProcessor*> (this)->fileSessionAt (index);
}

bool QuillfenAudioProcessor::setAnalysisSource (AnalysisSource source)
{
    auto result = AnalysisSource::live;
    if (source == AnalysisSource::file)
    {
        // Batch session, AAC session, then the slots: the first with a finished analysis.
        for (const int index : { 4, 5, 0, 1, 2, 3 })
            if (const auto* session = fileSessionAt (index); session != nullptr && session->isAnalysed())
            {
                result = AnalysisSource::file;
                break;
            }
    }

    if ((int) result != analysisSource && currentSession < 4)
        ++sessionChangeCount;
    analysisSource = (int) result;
    auditionMeteringActive.store (result == AnalysisSource::file, std::memory_order_release);

    // The live source stops file audition.
    if (result == AnalysisSource::live)
    {
        hostFollowSession = -1;
        filePlaybackEngine.commandSerial.fetch_add (1, std::memory_order_acq_rel);
        filePlaybackEngine.playWhenReady.store (false);
        filePlaybackEngine.playing.store (false);
    }
    return result == AnalysisSource::file;
}

void QuillfenAudioProcessor::resetLiveSession()
{
    drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope::session, liveMonoFold[0], 0);
    drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope::pass, liveMonoFold[1], 1);

    for (int s = 0; s < 2; ++s)
    {
        const auto& analyzer = s == 0 ? liveAnalyzer.sessionMonoFold : liveAnalyzer.passMonoFold;
        monoFoldResetGeneration[s] = analyzer.getGeneration();
        monoFoldResetPending[s] = true;
        monoFoldDiscardStale[s] = true;
        liveMonoFold[(size_t) s] = MonoFoldConsequence {};
        liveMonoFold[(size_t) s].generation = monoFoldResetGeneration[s];
    }

    thirdOctavePublisher.requestReset();
    liveAnalyzer.reset();
    histograms.loudness.reset();
    histograms.crest.reset();
    liveSpectrum.resetRequests.fetch_add (1, std::memory_order_acq_rel);
    liveWaveform.resetGeneration.fetch_add (1, std::memory_order_acq_rel);
    liveSessionGeneration.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
void QuillfenAudioProcessor::drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope scope, MonoFoldConsequence& record,
                                                int index) noexcept
{
    auto& analyzer = scope == KestovarAnalyzer::MonoFoldScope::session ? liveAnalyzer.sessionMonoFold
                                                                      : liveAnalyzer.passMonoFold;
    const auto i = (size_t) index;
    const auto lostNow = [&analyzer]
    {
        const auto pending = analyzer.getWriteCount() - analyzer.getReadCount();
        return (pending > (std::uint64_t) monoFoldDrainBatch ? pending - (std::uint64_t) monoFoldDrainBatch : 0)
               + analyzer.getDroppedCount();
    };

    const auto g = analyzer.getGeneration();
    if (monoFoldResetPending[i] && g <= monoFoldResetGeneration[i])
    {
        // The analyzer has not begun the generation after the reset yet: empty its ring.
        analyzer.readWindows ([] (const MonoFoldConsequence::Window&) {});
        monoFoldDropsSeen[i] = lostNow();
        return;
    }

    monoFoldResetPending[i] = false;
    if (g != record.generation)
    {
        record = MonoFoldConsequence {};
        record.generation = g;
        monoFoldDropBase[i] = monoFoldDropsSeen[i];
    }
    record.beginReading (analyzer, liveAnalyzer.monoFoldEnabled, getSampleRate());

    const bool discardStale = monoFoldDiscardStale[i];
    const auto resetGeneration = monoFoldResetGeneration[i];
    analyzer.readWindows ([&] (const MonoFoldConsequence::Window& window)
    {
        if (discardStale && window.generation <= resetGeneration && window.generation != g)
            return;
        record.take (window);
    });

    const auto lost = lostNow();
    record.droppedWindows = (std::int64_t) (lost > monoFoldDropBase[i] ? lost - monoFoldDropBase[i] : 0);
    monoFoldDropsSeen[i] = lost;
}

//==============================================================================
void QuillfenAudioProcessor::timerCallback()
{
    // The standalone application never follows a host; the host-follow step joins with
    // file audition.
    if (timerTickCount++ < slowPassEveryTicks - 1)
        return;
    timerTickCount = 0;
    slowPass();
}

void QuillfenAudioProcessor::slowPass()
{
    auditionMeteringActive.store (analysisSource == (int) AnalysisSource::file, std::memory_order_release);
    updateLoudnessMatch();
    liveAnalyzer.recordHistorySamples();
    drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope::session, liveMonoFold[0], 0);
    drainLiveMonoFold (KestovarAnalyzer::MonoFoldScope::pass, liveMonoFold[1], 1);
    feedLiveHistograms();
}

void QuillfenAudioProcessor::feedLiveHistograms()
{
    if (liveAnalyzer.offlineRender.load (std::memory_order_relaxed))
        return;

    const double rate = positiveRateOr44100 (getSampleRate());
    const double t = (double) liveSamplesProcessed.load (std::memory_order_acquire) / rate;
    const bool valid = liveAnalyzer.metersAreValid();
    const float loudness = valid ? liveAnalyzer.loudness.getShortTermLufs() : -144.0f;
    const float crest = valid ? liveAnalyzer.crestFactorDb.load (std::memory_order_relaxed) : -144.0f;
    histograms.loudness.pushSample (loudness, t);
    histograms.crest.pushSample (crest, t);
}

//==============================================================================
void QuillfenAudioProcessor::updateLoudnessMatch()
{
    // A missing batch or AAC session counts as no session.
    FileSession* session = fileSessionAt (currentSession);
    const bool usable = session != nullptr && session->isAnalysed();
    const std::uint64_t sessionId = usable ? session->analysisId() : 0;
    const double deviceRate = getSampleRate();
    const double fileRate = usable ? session->analysis.result.sampleRate : 0.0;
    const bool sameRate = deviceRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - deviceRate) < sameRateToleranceHz;

    // The listener hears the file converted to the device rate, so a boost is bounded by the
    // true peak measured after that conversion whenever the rates differ.
    if (! usable || deviceRate <= 0.0 || sameRate)
        postSrcPeakScan.reset();
    else if (! postSrcPeakScan.isCurrentFor (sessionId, deviceRate))
        postSrcPeakScan.request (session->analysis.file, fileRate, deviceRate, sessionId);

    if (! loudnessMatch || ! usable)
    {
        if (session != nullptr)
            clearMatchValues (session->match);
        filePlaybackEngine.matchGainDb.store (0.0f, std::memory_order_relaxed);
        forgetMatchPartner (*this);
        return;
    }

    const auto& result = session->analysis.result;

    // The peak the file reaches as heard; an unknown peak leaves no headroom, so nothing is
    // raised until the peak is known. Lowering always works.
    float truePeak = noLoudnessLufs;
    if (sameRate)
        truePeak = result.truePeakDbtp;
    else if (postSrcPeakScan.hasResultFor (sessionId, deviceRate))
        truePeak = postSrcPeakScan.truePeakDbtp.load (std::memory_order_relaxed);
    const float headroom = isValidLevel (truePeak) ? std::max (0.0f, -truePeak) : 0.0f;

    // The reference: the REF slot's integrated loudness, or the live programme's while live
    // input runs and no REF slot was cleared.
    float reference = noLoudnessLufs;
    const FileSession* referenceSession = referenceSlot >= 0 && referenceSlot <= 3 ? &fileSessions[(size_t) referenceSlot] : nullptr;
    if (referenceSession != nullptr)
    {
        if (referenceSession->isAnalysed() && isValidLevel (referenceSession->analysis.result.integratedLufs))
            reference = referenceSession->analysis.result.integratedLufs;
    }
    else if (referenceSlot == -1 && ! referenceCleared && liveInputState.load (std::memory_order_acquire) == running)
    {
        reference = liveAnalyzer.getIntegratedLufs();
    }
    const float own = result.integratedLufs;
    const bool referenceValid = isValidLevel (reference);
    const bool ownValid = isValidLevel (own);

    const auto partnerIsValid = [this]
    {
        return matchPartnerSession >= 0 && matchPartnerSession <= 3 && matchPartnerSession != referenceSlot
               && fileSessions[(size_t) matchPartnerSession].analysisId() == matchPartnerGeneration
               && isValidLevel (matchPartnerTargetLufs);
    };

    LoudnessMatchCache computed = session->match;
    clearMatchValues (computed);

    if (referenceSlot < 0)
    {
        // Against the live programme: raise or lower to the reference, a raise cut to the
        // headroom.
        if (referenceValid && ownValid)
        {
            const float requested = reference - own;
            float gain = requested;
            if (requested > 0.0f && requested > headroom)
            {
                gain = headroom;
                computed.limited = true;
            }
            computed.gainDb = clampMatchGain (gain);
            computed.requestedDb = requested;
            computed.shortfallDb = requested - computed.gainDb;
            computed.active = true;
        }
    }
    else if (currentSession == referenceSlot)
    {
        // The REF slot plays at the target of the last pair, or as it is.
        if (referenceValid)
        {
            computed.active = true;
            if (partnerIsValid())
            {
                computed.paired = true;
                computed.gainDb = computed.pairOffsetDb = matchPartnerGainDb;
                computed.pairLufs = matchPartnerTargetLufs;
            }
            else
            {
                computed.pairLufs = reference;
            }
        }
    }
    else if (! referenceValid || ! ownValid)
    {
        forgetMatchPartner (*this);
        if (referenceValid)
            computed.requestedDb = reference - own;
    }
    else
    {
        // Another session against the REF slot: both meet at the loudest target this
        // session reaches without passing 0 dBTP, and the REF slot is turned down to it when
        // it is auditioned next.
        const float target = std::min (own + headroom, reference);
        const float partnerGain = clampMatchGain (target - reference);
        matchPartnerSession = currentSession;
        matchPartnerGeneration = sessionId;
        matchPartnerTargetLufs = target;
        matchPartnerGainDb = partnerGain;

        computed.active = computed.paired = true;
        computed.gainDb = clampMatchGain (target - own);
        computed.requestedDb = reference - own;
        computed.pairLufs = target;
        computed.pairOffsetDb = partnerGain;
    }

    // The identity of the reference: the live programme, or the REF slot's analysis and the
    // pair it is part of. It only identifies; nothing decodes it.
    std::uint64_t referenceKey = 0;
    if (referenceSlot >= 0)
    {
        referenceKey = ((std::uint64_t) (referenceSlot + 1) << 56)
                       ^ (referenceSession != nullptr ? referenceSession->analysisId() : 0);
        if (partnerIsValid())
            referenceKey ^= ((std::uint64_t) (matchPartnerSession + 1) << 48)
                            ^ fileSessions[(size_t) matchPartnerSession].analysisId()
                            ^ (std::uint64_t) std::llround (100.0 * (double) matchPartnerTargetLufs);
    }
    computed.analysisKey = sessionId;
    computed.referenceKey = referenceKey;

    // For the same analysis against the same reference the gain holds still while audition
    // plays, and otherwise moves only by a meaningful step.
    auto& cache = session->match;
    bool replace = true;
    if (cache.analysisKey == sessionId && cache.referenceKey == referenceKey && cache.active)
    {
        if (filePlaybackEngine.playing.load (std::memory_order_acquire))
            replace = false;
        else
            replace = std::abs (computed.gainDb - cache.gainDb) >= matchHysteresisDb || computed.active != cache.active;
    }
    if (replace)
        cache = computed;

    filePlaybackEngine.matchGainDb.store (cache.active && std::isfinite (cache.gainDb) ? cache.gainDb : 0.0f,
                                          std::memory_order_relaxed);
}
