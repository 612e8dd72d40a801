#include "PluginProcessor.h"

#include "processor/PlaceholderEditorComponent.h"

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
    constexpr double fallbackSampleRate = 44100.0;
    /** MATCH gains beyond these never reach the output. */
    constexpr float minimumMatchGainDb = -60.0f;
    constexpr float maximumMatchGainDb = 24.0f;

    double positiveRateOr44100 (double rate) noexcept { return rate > 0.0 ? rate : fallbackSampleRate; }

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
