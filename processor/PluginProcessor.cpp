#include "PluginProcessor.h"

#include "processor/FallbackRates.h"
#include "processor/FileIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
    constexpr int housekeepingIntervalMs = 16;
    constexpr int slowPassEveryTicks = 12;
    constexpr int monoFoldDrainBatch = 256;
    /** MATCH gains beyond these never reach the output. */
    constexpr float minimumMatchGainDb = -60.0f;
    constexpr float maximumMatchGainDb = 24.0f;

    double positiveRateOr44100 (double rate) noexcept { return rate > 0.0 ? rate : FallbackRates::device; }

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
    startHousekeepingTimer();
}

void QuillfenAudioProcessor::startHousekeepingTimer()
{
    // Standalone, nothing follows a host, so eleven ticks in twelve would do nothing: the
    // timer then ticks at the slow pass's own pace, and the message thread is woken every
    // 192 ms instead of every 16 ms.
    startTimer (isStandalone() ? housekeepingIntervalMs * slowPassEveryTicks : housekeepingIntervalMs);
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

//==============================================================================
// The saved state: the view and monitoring settings as one "QuillfenState" element in the
// framework's binary wrapper (magic "VC2!", the text length, the XML text, a zero byte).
namespace
{
    constexpr std::uint32_t stateMagic = 0x21324356;
    constexpr std::size_t stateHeaderBytes = 8;

    constexpr const char* viewNames[] = { "spectral", "wave", "history", "analysis", "delivery" };
    constexpr int viewCount = 5;
    /** The channel words of sources 1..4; 0 has a word of its own per setting. */
    constexpr const char* channelWords[] = { "left", "right", "mid", "side" };

    constexpr float defaultAuditionLowHz = 200.0f;
    constexpr float defaultAuditionHighHz = 2000.0f;
    constexpr float lowestBandEdgeHz = 20.0f;
    constexpr float highestBandEdgeHz = 20000.0f;
    constexpr float minimumBandRatio = 1.05f;

    juce::String sourceWord (int source, const char* zeroWord)
    {
        return source >= 1 && source <= 4 ? juce::String (channelWords[source - 1]) : juce::String (zeroWord);
    }

    /** 1..4 for the channel words, 0 for anything else. */
    int sourceFromWord (const juce::String& word)
    {
        for (int i = 0; i < 4; ++i)
            if (word == channelWords[i])
                return i + 1;
        return 0;
    }

    int viewFromName (const juce::String& name)
    {
        for (int i = 0; i < viewCount; ++i)
            if (name == viewNames[i])
                return i;
        return 0;
    }

    /** A band edge as saved. A value no float holds finitely would make the next save
        write something unreadable, so it is replaced by the default. */
    float finiteEdgeOr (double hz, float fallback) noexcept
    {
        return std::isfinite (hz) && std::abs (hz) <= (double) std::numeric_limits<float>::max() ? (float) hz : fallback;
    }

    /** The band-solo edges that follow from the user's choice: each within 20 Hz .. 20 kHz,
        the high edge at least 1.05 times the low one (within 20 kHz). */
    std::pair<float, float> bandEdgesFor (float lowHz, float highHz) noexcept
    {
        const float low = std::clamp (lowHz, lowestBandEdgeHz, highestBandEdgeHz);
        float high = std::clamp (highHz, lowestBandEdgeHz, highestBandEdgeHz);
        if (high < minimumBandRatio * low)
            high = std::min (minimumBandRatio * low, highestBandEdgeHz);
        return { low, high };
    }
}

void QuillfenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("QuillfenState");
    state.setAttribute ("viewName", viewNames[std::clamp (viewIndex, 0, viewCount - 1)]);
    state.setAttribute ("colorMode", colorMode == 1 ? "rainbow" : "kestovar");
    state.setAttribute ("spectralBars", spectralBars ? 1 : 0);
    state.setAttribute ("spectralSpectrogram", spectralSpectrogram.load() ? 1 : 0);
    state.setAttribute ("followHost", followHost.load() ? 1 : 0);
    state.setAttribute ("liveLineResponse", std::clamp (liveSpectrum.lineResponse.load(), 0, 2));
    state.setAttribute ("spectralSource", sourceWord (spectralSource, "stereo"));
    state.setAttribute ("spectralBarsDual", spectralBarsDual ? 1 : 0);
    state.setAttribute ("spectralForeground", spectralThirdOctave ? "third-octave" : (spectralBars ? "bars" : "line"));
    state.setAttribute ("thirdOctaveScope", thirdOctaveScope == 1 ? "programme" : "moment");
    state.setAttribute ("thirdOctaveSource", sourceWord (thirdOctaveSource, "lr"));
    state.setAttribute ("waveSpectralColour", waveSpectralColour ? 1 : 0);
    state.setAttribute ("loudnessMatch", loudnessMatch ? 1 : 0);
    // Doubles are written in the framework's decimal form: 200 becomes "200.0".
    state.setAttribute ("auditionLowHz", (double) finiteEdgeOr (auditionLowHz, defaultAuditionLowHz));
    state.setAttribute ("auditionHighHz", (double) finiteEdgeOr (auditionHighHz, defaultAuditionHighHz));

    // The magic, a zero placeholder, the single-line document and a zero byte; the length
    // (total size − 9) then replaces the placeholder.
    copyXmlToBinary (state, destData);
}

void QuillfenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything malformed changes nothing: too short, another magic, a zero length, text
    // that is not UTF-8 or does not parse.
    if (data == nullptr || sizeInBytes <= (int) stateHeaderBytes)
        return;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return;
    const std::uint32_t storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength == 0)
        return;

    const char* text = bytes + stateHeaderBytes;
    const auto available = std::min<std::size_t> (storedLength, (std::size_t) sizeInBytes - stateHeaderBytes);
    const auto textLength = (int) (std::find (text, text + available, '\0') - text);
    if (textLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, textLength))
        return;

    const auto state = juce::parseXML (juce::String::fromUTF8 (text, textLength));
    if (state == nullptr)
        return;

    if (state->hasAttribute ("viewName"))
        viewIndex = viewFromName (state->getStringAttribute ("viewName"));
    else
        viewIndex = std::clamp (state->getIntAttribute ("view", 0), 0, viewCount - 1);
    colorMode = state->getStringAttribute ("colorMode") == "rainbow" ? 1 : 0;
    spectralBars = state->getBoolAttribute ("spectralBars", false);
    spectralSpectrogram.store (state->getBoolAttribute ("spectralSpectrogram", true));
    followHost.store (state->getBoolAttribute ("followHost", false));
    liveSpectrum.lineResponse.store (std::clamp (state->getIntAttribute ("liveLineResponse", 1), 0, 2));
    spectralSource = sourceFromWord (state->getStringAttribute ("spectralSource"));
    spectralBarsDual = state->getBoolAttribute ("spectralBarsDual", false);

    // The foreground overrides the bars flag; an unknown word leaves it as read above.
    const auto foreground = state->getStringAttribute ("spectralForeground");
    spectralThirdOctave = false;
    if (foreground == "third-octave")
    {
        spectralThirdOctave = true;
        spectralBars = false;
    }
    else if (foreground == "bars")
    {
        spectralBars = true;
    }
    else if (foreground == "line")
    {
        spectralBars = false;
    }

    thirdOctaveScope = state->getStringAttribute ("thirdOctaveScope") == "programme" ? 1 : 0;
    thirdOctaveSource = sourceFromWord (state->getStringAttribute ("thirdOctaveSource"));
    waveSpectralColour = state->getBoolAttribute ("waveSpectralColour", false);
    loudnessMatch = state->getBoolAttribute ("loudnessMatch", false);

    // A restored state never shows a file: the slots come back with a session, not here.
    analysisSource = (int) AnalysisSource::live;

    // The user's edges are kept as saved; the band solo works with them brought into range.
    // Only the requested edges change, so the audio thread glides to them at its next block.
    auditionLowHz = finiteEdgeOr (state->getDoubleAttribute ("auditionLowHz", defaultAuditionLowHz), defaultAuditionLowHz);
    auditionHighHz = finiteEdgeOr (state->getDoubleAttribute ("auditionHighHz", defaultAuditionHighHz), defaultAuditionHighHz);
    const auto [bandLow, bandHigh] = bandEdgesFor (auditionLowHz, auditionHighHz);
    auditionPath.bandLowHz.store (bandLow);
    auditionPath.bandHighHz.store (bandHigh);
}

namespace
{
    QuillfenAudioProcessor::EditorFactory installedEditorFactory = nullptr;
}

void QuillfenAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    installedEditorFactory = factory;
}

juce::AudioProcessorEditor* QuillfenAudioProcessor::createEditor()
{
    if (installedEditorFactory != nullptr)
        return installedEditorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

bool QuillfenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void QuillfenAudioProcessor::configureLiveAnalyzer (KestovarAnalyzer& analyzer, bool truePeakScreening)
{
    analyzer.dcEventsEnabled = true;
    analyzer.dcEventStartLevel = 0.01f;
    analyzer.dcEventContinueLevel = 0.008f;
    analyzer.dcEventEndSeconds = 5.0;
    analyzer.sustainedDcWindowSeconds = 2.0;
    analyzer.truePeakEnabled = true;
    analyzer.truePeakDirect = false;
    analyzer.truePeakScreening = truePeakScreening;
    analyzer.monoFoldEnabled = true;
    analyzer.sessionMonoFoldEnabled = true;
    analyzer.passMonoFoldEnabled = true;
    analyzer.monoFoldWindowSeconds = 0.05;
    analyzer.monoFoldHopSeconds = 0.01;
}

void QuillfenAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double rate = positiveRateOr44100 (sampleRate);

    // The workers evaluate only what can change a reading; that holds while the pass window
    // restarts only with the session, which a plug-in's host transport does not promise.
    configureLiveAnalyzer (liveAnalyzer, isStandalone());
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
    filePlaybackEngine.auditionAnalyzer.truePeakScreening = true; // no host transport reaches it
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

void QuillfenAudioProcessor::forgetMatchPartner() noexcept
{
    matchPartnerSession = -1;
    matchPartnerGeneration = 0;
    matchPartnerTargetLufs = noLoudnessLufs;
    matchPartnerGainDb = 0.0f;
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

    // The live source stops file audition and drops a batch audition still waiting.
    if (result == AnalysisSource::live)
    {
        batchAuditionPending = batchAuditionPlay = false;
        hostFollowSession = -1;
        filePlaybackEngine.pause();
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
    // The standalone application never follows a host, and its timer ticks once per slow pass.
    if (isStandalone())
    {
        slowPass();
        return;
    }

    if (followHost.load (std::memory_order_relaxed))
        syncHostFollow();

    if (timerTickCount++ < slowPassEveryTicks - 1)
        return;
    timerTickCount = 0;
    slowPass();
}

void QuillfenAudioProcessor::slowPass()
{
    auditionMeteringActive.store (analysisSource == (int) AnalysisSource::file, std::memory_order_release);
    syncFileCursorToPlayback();
    startQueuedSlotAnalysis();
    finishSessionRestore();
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
    const bool sameRate = deviceRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - deviceRate) < PostSrcPeakScan::sameRateToleranceHz;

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
        forgetMatchPartner();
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
        forgetMatchPartner();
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

//==============================================================================
// File slots. A slot analysis runs in one slot at a time; requests for other slots wait in
// queuedSlotFiles until the timer starts them in slot order.
namespace
{
    constexpr int slotCount = QuillfenAudioProcessor::slotCount;
    constexpr int batchSessionIndex = QuillfenAudioProcessor::batchSessionIndex;
    constexpr int aacSessionIndex = QuillfenAudioProcessor::aacSessionIndex;
    /** A host position within this of the cursor needs no reposition. */
    constexpr double hostFollowToleranceSeconds = 0.001;

    bool isLoadableFile (const juce::File& file)
    {
        return file.getFullPathName().isNotEmpty() && file.existsAsFile() && FileAnalysis::isSupported (file);
    }

    bool isAnalysing (const FileSession& session) noexcept
    {
        return session.analysis.publication().phase == FileAnalysis::AnalysisPhase::analysing;
    }

    /** `seconds` raised to 0 (a non-number gives 0) and limited to `upper` (itself at least 0). */
    double clampToLength (double seconds, double upper) noexcept
    {
        return seconds > 0.0 ? std::min (seconds, std::max (upper, 0.0)) : 0.0;
    }

    /** The session's result length while its analysis is finished, raised to 0. */
    double resultSeconds (const FileSession& session) noexcept { return std::max (session.analysis.result.seconds, 0.0); }

    bool isUnchangedOnDisk (const FileSession& session)
    {
        const auto& analysis = session.analysis;
        return FileIdentity::isSameFileOnDisk (analysis.file, analysis.file, analysis.fileSize, analysis.fileModifiedMs);
    }
}

void QuillfenAudioProcessor::stopAudition()
{
    filePlaybackEngine.pause();
}

bool QuillfenAudioProcessor::requestFileAnalysis (const juce::File& file)
{
    if (! isLoadableFile (file))
        return false;

    if (! isSlot (currentSession))
        selectFileSession (selectedSlot, false);

    // A slot holding only a queued path or a missing file is free and is replaced at once.
    const int slot = currentSession;
    if (fileSessions[(size_t) slot].isOccupied() && promptSlotLoad && promptSlotLoad (file))
        return true;

    if (! startAnalysisInSlot (slot, file))
        return false;
    if (onSlotLoadStarted)
        onSlotLoadStarted (slot, file);
    return true;
}

bool QuillfenAudioProcessor::startAnalysisInSlot (int slot, const juce::File& file)
{
    if (! isSlot (slot))
        return false;

    auto& session = fileSessions[(size_t) slot];
    session.missingPath = {};
    session.missingName = {};
    ++sessionChangeCount;

    bool otherSlotAnalysing = false;
    for (int other = 0; other < slotCount; ++other)
        otherSlotAnalysing = otherSlotAnalysing || (other != slot && isAnalysing (fileSessions[(size_t) other]));

    if (otherSlotAnalysing)
    {
        queuedSlotFiles[slot] = file.getFullPathName();
        session.analysis.clear(); // shows as waiting until the timer starts it
    }
    else
    {
        queuedSlotFiles[slot] = {};
        session.analysis.analyse (file, FileAnalysis::Mode::full);
    }

    pendingFileSource = true;
    return true;
}

void QuillfenAudioProcessor::loadIntoSelectedSession (const juce::File& file)
{
    if (! isLoadableFile (file) || ! isSlot (currentSession))
        return;
    const int slot = currentSession;
    if (startAnalysisInSlot (slot, file) && onSlotLoadStarted)
        onSlotLoadStarted (slot, file);
}

void QuillfenAudioProcessor::wipeFileSession (int slot)
{
    if (! isSlot (slot))
        return;

    auto& session = fileSessions[(size_t) slot];
    queuedSlotFiles[slot] = {};
    restoredSlotLoaded[slot] = false;

    session.analysis.clear();
    session.waveform.resetGeneration.fetch_add (1, std::memory_order_acq_rel);

    session.cursorSeconds = 0.0;
    session.match = LoudnessMatchCache {};
    session.rateCheckedAnalysisId = 0;
    session.missingPath = {};
    session.missingName = {};

    if (slot == matchPartnerSession)
        forgetMatchPartner();

    if (slot == referenceSlot)
    {
        // Without its reference MATCH has nothing to match to; it does not fall back to live.
        referenceSlot = -1;
        referenceCleared = true;
        forgetMatchPartner();
        for (auto& other : fileSessions)
            clearMatchValues (other.match);
    }
}

int QuillfenAudioProcessor::firstRemainingFileSession (int exclude) const
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto& session = fileSessions[(size_t) slot];
        if (slot != exclude
            && (session.isOccupied() || session.missingPath.isNotEmpty() || queuedSlotFiles[slot].isNotEmpty()))
            return slot;
    }
    return -1;
}

void QuillfenAudioProcessor::selectFileSession (int index, bool keepPlaying)
{
    int target = std::clamp (index, 0, slotCount - 1);
    if (isStandalone() && index == aacSessionIndex && aacSession != nullptr)
        target = aacSessionIndex;
    else if (isStandalone() && index == batchSessionIndex && batchSession != nullptr)
        target = batchSessionIndex;

    if (target == currentSession)
        return;
    if (isSlot (target))
        ++sessionChangeCount;

    auto& engine = filePlaybackEngine;
    const bool enginePlaying = engine.playing.load();
    if (enginePlaying || engine.delivering.load())
        if (auto* old = fileSessionAt (currentSession))
            old->cursorSeconds = engine.positionSeconds.load();

    const bool playAfter = (! isSlot (target) && keepPlaying) || enginePlaying || engine.playWhenReady.load();

    if (isSlot (currentSession))
        selectedSlot = currentSession;
    if (isSlot (target))
    {
        selectedSlot = target;
        batchAuditionPending = batchAuditionPlay = false;
    }
    else
    {
        pendingFileSource = false;
    }

    currentSession = target;

    auto* session = fileSessionAt (target);
    if (session != nullptr && session->isAnalysed())
    {
        const auto& result = session->analysis.result;
        fileCursorProbe.setFile (session->analysis.file);
        if (isSlot (target) && positionLink)
            session->cursorSeconds = clampToLength (linkedCursorSeconds, result.seconds);
        engine.retargetTo (session->analysis.file, result.seconds, result.sampleRate, session->cursorSeconds, playAfter);
        playbackSessionGeneration = session->analysisId();
    }
    else
    {
        fileCursorProbe.clear();
        engine.retargetTo (juce::File(), 0.0, 0.0, 0.0, false);
        playbackSessionGeneration = 0;
    }
}

bool QuillfenAudioProcessor::isFileAnalysisReady() const
{
    const auto* session = fileSessionAt (currentSession);
    return session != nullptr && session->isAnalysed();
}

void QuillfenAudioProcessor::setFileCursorSeconds (double seconds)
{
    // A plug-in following its host lets the host transport place the cursor.
    if (! isStandalone() && followHost.load (std::memory_order_relaxed) && analysisSource == (int) AnalysisSource::file)
        return;

    if (isSlot (currentSession))
        ++sessionChangeCount;

    auto* session = fileSessionAt (currentSession);
    if (session == nullptr)
        return;

    setFileCursorInternal (seconds);
    filePlaybackEngine.seek (session->cursorSeconds);
}

void QuillfenAudioProcessor::setFileCursorInternal (double seconds)
{
    auto* session = fileSessionAt (currentSession);
    if (session == nullptr)
        return;

    // A session that is not analysed has length 0 and is pinned to the start.
    session->cursorSeconds = clampToLength (seconds, session->lengthSeconds());

    // The shared cursor keeps the time asked for, so a longer slot selected later lands there.
    if (isSlot (currentSession) && positionLink && ! std::isnan (seconds))
        linkedCursorSeconds = seconds;
}

void QuillfenAudioProcessor::startFileAudition()
{
    if (! isFileAnalysisReady())
        return;

    batchAuditionPending = batchAuditionPlay = false;
    setAnalysisSource (AnalysisSource::file);

    if (! isStandalone() && followHost.load (std::memory_order_relaxed))
    {
        syncHostFollow();
        return;
    }

    // A file that played to its end starts again from the beginning.
    if (filePlaybackEngine.endReached.load())
        setFileCursorSeconds (0.0);
    filePlaybackEngine.play();
}

void QuillfenAudioProcessor::toggleFileAudition()
{
    if (! isStandalone() && followHost.load (std::memory_order_relaxed) && analysisSource == (int) AnalysisSource::file)
    {
        setAnalysisSource (AnalysisSource::live);
        return;
    }

    if (filePlaybackEngine.playing.load())
    {
        stopAudition();
        auditionMeteringActive.store (false, std::memory_order_release);
        return;
    }

    startFileAudition();
}

bool QuillfenAudioProcessor::shouldAskAboutRate (int slot) const
{
    if (! isSlot (slot) || sessionRestorePending || ! switchDeviceSampleRate)
        return false;

    const auto& session = fileSessions[(size_t) slot];
    if (! session.isAnalysed())
        return false;

    const double deviceRate = getSampleRate();
    const double fileRate = session.analysis.result.sampleRate;
    return deviceRate > 0.0 && fileRate > 0.0 && std::abs (deviceRate - fileRate) >= PostSrcPeakScan::sameRateToleranceHz
           && session.rateCheckedAnalysisId != session.analysisId();
}

void QuillfenAudioProcessor::abortRateMismatchedLoad (int slot)
{
    if (! isSlot (slot))
        return;

    auto& session = fileSessions[(size_t) slot];
    const auto askedFor = session.analysis.publication().analysisId;
    wipeFileSession (slot);
    session.rateCheckedAnalysisId = askedFor;

    if (slot == currentSession)
    {
        fileCursorProbe.clear();
        filePlaybackEngine.clear();
        postSrcPeakScan.reset();
        playbackSessionGeneration = session.analysisId();
    }

    updateLoudnessMatch();
}

int QuillfenAudioProcessor::findReadyReference (const juce::File& file) const
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto& session = fileSessions[(size_t) slot];
        if (session.isAnalysed()
            && FileIdentity::isSameFileOnDisk (file, session.analysis.file, session.analysis.fileSize,
                                               session.analysis.fileModifiedMs))
            return slot;
    }
    return -1;
}

bool QuillfenAudioProcessor::isBatchPlaybackSource (const juce::File& file) const
{
    const auto* session = fileSessionAt (currentSession);
    return file.getFullPathName().isNotEmpty() && analysisSource == (int) AnalysisSource::file && session != nullptr
           && session->isAnalysed() && FileIdentity::isSamePath (session->analysis.file, file);
}

void QuillfenAudioProcessor::prepareBatchFile (const juce::File& file)
{
    if (! isStandalone() || file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    if (batchSession == nullptr)
        batchSession = std::make_unique<FileSession>();
    auto& batch = *batchSession;

    const auto identity = FileIdentity::read (file);
    if (FileIdentity::isSamePath (batch.analysis.file, file) && identity.sizeBytes == batchFileSize
        && identity.modifiedMs == batchFileModifiedMs && (isAnalysing (batch) || batch.isAnalysed()))
        return; // the analysis of this unchanged file is reused

    batchAuditionPlay = false;
    if (currentSession == batchSessionIndex)
    {
        // The batch session is about to be rebuilt: leave it for the last slot.
        stopAudition();
        auditionMeteringActive.store (false, std::memory_order_release);
        selectFileSession (selectedSlot, false);
        if (! fileSessions[(size_t) std::clamp (selectedSlot, 0, slotCount - 1)].isAnalysed())
            setAnalysisSource (AnalysisSource::live);
    }

    batch.cursorSeconds = 0.0;
    batchFileSize = identity.sizeBytes;
    batchFileModifiedMs = identity.modifiedMs;
    batch.analysis.analyse (file, FileAnalysis::Mode::full);
}

void QuillfenAudioProcessor::requestBatchAudition (const juce::File& file, double startSeconds, bool play)
{
    if (aacSession != nullptr
        && FileIdentity::isSameFileOnDisk (file, aacSession->analysis.file, aacSession->analysis.fileSize,
                                           aacSession->analysis.fileModifiedMs))
    {
        requestAacAudition (aacSession, startSeconds, play);
        return;
    }

    if (! play)
        stopAudition();

    // A slot that already holds the unchanged file plays it without a new analysis.
    batchReadySlot = -1;
    if (const int slot = findReadyReference (file); slot >= 0)
    {
        batchAuditionPending = batchAuditionPlay = false;
        selectFileSession (slot, false);
        setAnalysisSource (AnalysisSource::file);
        batchReadySlot = slot;
        setFileCursorSeconds (startSeconds);
        if (play)
            startFileAudition();
        return;
    }

    prepareBatchFile (file);
    if (batchSession == nullptr || ! FileIdentity::isSamePath (batchSession->analysis.file, file))
        return;

    // The cursor moves live only when the batch session itself plays this file; a slot that
    // holds an older version of it keeps its own cursor.
    batchAuditionStartSeconds = startSeconds;
    if (! play)
    {
        if (currentSession == batchSessionIndex && isBatchPlaybackSource (file))
            setFileCursorSeconds (startSeconds);
        else
            batchSession->cursorSeconds = startSeconds;
    }

    batchAuditionPending = true;
    batchAuditionPlay = play;
    syncBatchAudition();
}

void QuillfenAudioProcessor::syncBatchAudition()
{
    if (! batchAuditionPending || batchSession == nullptr || isAnalysing (*batchSession))
        return;

    const bool play = batchAuditionPlay;
    batchAuditionPending = batchAuditionPlay = false;

    // A file that changed on disk after its analysis started is dropped silently.
    auto& batch = *batchSession;
    if (! batch.isAnalysed()
        || ! FileIdentity::isSameFileOnDisk (batch.analysis.file, batch.analysis.file, batchFileSize, batchFileModifiedMs))
        return;

    const auto& result = batch.analysis.result;
    const double start = clampToLength (play ? batchAuditionStartSeconds : batch.cursorSeconds, result.seconds);

    if (currentSession == batchSessionIndex)
    {
        setAnalysisSource (AnalysisSource::file);
        if (play)
        {
            setFileCursorInternal (start);
            auto& engine = filePlaybackEngine;
            if (engine.acknowledgedFileGeneration.load() == engine.fileGeneration.load())
            {
                engine.seek (start);
                engine.play();
            }
            else
            {
                engine.retargetTo (batch.analysis.file, result.seconds, result.sampleRate, start, true);
            }
        }
        return;
    }

    stopAudition();
    batch.cursorSeconds = start;
    selectFileSession (batchSessionIndex, play);
    setAnalysisSource (AnalysisSource::file);
}

void QuillfenAudioProcessor::requestAacAudition (std::shared_ptr<FileSession> session, double startSeconds, bool play)
{
    // Only a finished preview whose decoded file was not replaced since its analysis.
    if (session == nullptr || ! session->isReady() || ! isUnchangedOnDisk (*session))
        return;

    batchAuditionPending = batchAuditionPlay = false;
    if (! play)
        stopAudition();

    if (currentSession == aacSessionIndex && aacSession != session)
        selectFileSession (selectedSlot, false);

    aacSession = std::move (session);
    aacSession->cursorSeconds = clampToLength (startSeconds, aacSession->analysis.result.seconds);

    selectFileSession (aacSessionIndex, play);
    setAnalysisSource (AnalysisSource::file);
    setFileCursorSeconds (startSeconds);
    if (play)
        startFileAudition();
}

//==============================================================================
void QuillfenAudioProcessor::startQueuedSlotAnalysis()
{
    // One start per pass, lowest slot first, and none while any other slot analyses.
    for (int slot = 0; slot < slotCount; ++slot)
    {
        if (queuedSlotFiles[slot].isEmpty())
            continue;

        for (int other = 0; other < slotCount; ++other)
            if (other != slot && isAnalysing (fileSessions[(size_t) other]))
                return;

        const juce::File file (queuedSlotFiles[slot]);
        queuedSlotFiles[slot] = {};
        fileSessions[(size_t) slot].analysis.analyse (file, FileAnalysis::Mode::full);
        return;
    }
}

void QuillfenAudioProcessor::syncFileCursorToPlayback()
{
    syncHostFollow();

    auto& engine = filePlaybackEngine;
    if (engine.acknowledgedFileGeneration.load() != engine.fileGeneration.load()
        || ! (engine.playing.load() || engine.delivering.load()))
        return;

    auto* session = fileSessionAt (currentSession);
    if (session == nullptr)
        return;

    const double position = engine.positionSeconds.load();
    session->cursorSeconds = clampToLength (position, session->lengthSeconds());
    if (isSlot (currentSession) && positionLink)
        linkedCursorSeconds = position;
}

void QuillfenAudioProcessor::syncHostFollow()
{
    auto* session = fileSessionAt (currentSession);
    if (isStandalone() || ! followHost.load (std::memory_order_relaxed) || analysisSource != (int) AnalysisSource::file
        || session == nullptr || ! session->isAnalysed())
    {
        hostFollowSession = -1;
        return;
    }

    auto& engine = filePlaybackEngine;
    const double h = hostSeconds.load (std::memory_order_relaxed);
    const auto changes = hostTransportChanges.load (std::memory_order_acquire);
    const double length = resultSeconds (*session);
    const auto engineActive = [&engine] { return engine.playing.load() || engine.playWhenReady.load(); };

    const bool within = hostPlaying.load (std::memory_order_relaxed) && std::isfinite (h) && h >= 0.0 && h < length;
    bool resync = true;
    if (hostFollowSession == currentSession && hostFollowGeneration == changes)
        resync = engineActive() != within;

    hostFollowSession = currentSession;
    hostFollowGeneration = changes;

    if (! within && engineActive())
        stopAudition();

    if (std::isfinite (h) && (resync || ! within))
    {
        const double t = clampToLength (h, length);
        if (resync || std::abs (t - session->cursorSeconds) > hostFollowToleranceSeconds)
        {
            session->cursorSeconds = clampToLength (t, session->lengthSeconds());
            if (isSlot (currentSession) && positionLink)
                linkedCursorSeconds = t;
            engine.seek (t);
        }
    }

    if (within && ! engineActive())
        engine.play();

    hostTransportChangesSeen.store (changes, std::memory_order_release);
}

//==============================================================================
// Sessions. applySession puts a saved session into effect at once as far as it can; the
// slow pass finishes it once the restored analyses, which run one after another, have ended.
void QuillfenAudioProcessor::applySession (const SessionState& state)
{
    stopAudition();
    filePlaybackEngine.clear();
    batchAuditionPending = false;
    batchAuditionPlay = false;

    sessionRestorePending = true;
    restoredSession = state;

    liveSpectrum.lineResponse.store (std::clamp (state.liveLineResponse, 0, 2), std::memory_order_relaxed);

    for (int slot = 0; slot < slotCount; ++slot)
    {
        wipeFileSession (slot);

        auto& session = fileSessions[(size_t) slot];
        const auto& saved = state.slots[(size_t) slot];
        session.cursorSeconds = std::isfinite (saved.cursorSeconds) && saved.cursorSeconds > 0.0 ? saved.cursorSeconds : 0.0;

        if (saved.path.isEmpty())
            continue;

        // Only an absolute path names a file; anything else stays as a missing entry.
        const auto file = juce::File::isAbsolutePath (saved.path) ? juce::File (saved.path) : juce::File();
        if (file != juce::File() && isLoadableFile (file))
        {
            startAnalysisInSlot (slot, file);
            restoredSlotLoaded[slot] = true;
        }
        else
        {
            // Kept for relinking, and written back unchanged by the next save.
            session.missingPath = saved.path;
            session.missingName = saved.name.isNotEmpty()
                                      ? saved.name
                                      : juce::File::createFileWithoutCheckingPath (saved.path).getFileName();
            restoredSlotLoaded[slot] = false;
        }
    }

    positionLink = state.positionLink;
    linkedCursorSeconds = std::isfinite (state.linkedCursorSeconds) && state.linkedCursorSeconds > 0.0
                              ? state.linkedCursorSeconds : 0.0;
    loudnessMatch = state.match;
    currentSession = selectedSlot = std::clamp (state.selectedSlot, 0, slotCount - 1);
    matchPartnerSession = -1;
    matchPartnerGeneration = 0;
    matchPartnerTargetLufs = -144.0f;
    matchPartnerGainDb = 0.0f;
    referenceSlot = isSlot (state.referenceSlot) ? state.referenceSlot : -1;
    referenceCleared = false;

    // The view is matched exactly; an unknown name leaves the current view.
    if (const int view = SessionState::viewNames().indexOf (state.view, false); state.view.isNotEmpty() && view >= 0)
        viewIndex = view;

    analysisSource = (int) AnalysisSource::live;
    pendingFileSource = state.fileSource;

    const auto& current = fileSessions[(size_t) currentSession];
    playbackSessionGeneration = current.isAnalysed() ? current.analysisId() : 0;

    fileCursorProbe.clear();
    postSrcPeakScan.reset();
    sessionChangeCount = 0;
}

void QuillfenAudioProcessor::finishSessionRestore()
{
    if (! sessionRestorePending)
        return;

    // Slot order, stopping at the first restored slot that has not finished yet.
    for (int slot = 0; slot < slotCount; ++slot)
    {
        if (! restoredSlotLoaded[slot])
            continue;

        auto& session = fileSessions[(size_t) slot];
        if (isAnalysing (session) || queuedSlotFiles[slot].isNotEmpty())
            return;

        // A restored file was chosen before; its rate is not questioned again.
        session.rateCheckedAnalysisId = session.analysis.publication().analysisId;
        restoredSlotLoaded[slot] = false;
        if (session.isAnalysed())
            session.cursorSeconds = clampToLength (restoredSession.slots[(size_t) slot].cursorSeconds, resultSeconds (session));
    }

    sessionRestorePending = false;

    auto* current = fileSessionAt (currentSession);
    if (current != nullptr && current->isAnalysed())
    {
        const auto& result = current->analysis.result;
        filePlaybackEngine.setFile (current->analysis.file, result.seconds, result.sampleRate);
        filePlaybackEngine.seek (current->cursorSeconds);
        fileCursorProbe.setFile (current->analysis.file);
        playbackSessionGeneration = current->analysisId();
    }
    else
    {
        playbackSessionGeneration = 0;
    }

    // Granted only when some session holds a finished analysis.
    if (restoredSession.fileSource)
        setAnalysisSource (AnalysisSource::file);

    pendingFileSource = false;
    sessionChangeCount = 0;
}
