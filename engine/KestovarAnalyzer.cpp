#include "KestovarAnalyzer.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float idleLevelDb = -144.0f;
    // A host timeline that moves by more than this while playing is a new pass.
    constexpr double transportJumpToleranceSeconds = 0.05;

    /** Copies `length` samples replacing NaN and ±inf by 0: a float is non-finite exactly
        when its exponent bits are all ones. Written on the bit pattern so it vectorises. */
    void copyFinite (float* dest, const float* source, int length) noexcept
    {
        constexpr std::uint32_t exponentMask = 0x7f800000u;
        for (int i = 0; i < length; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, source + i, sizeof (bits));
            const std::uint32_t keep = (bits & exponentMask) == exponentMask ? 0u : ~0u;
            bits &= keep;
            std::memcpy (dest + i, &bits, sizeof (bits));
        }
    }

    float maxAbs (const float* data, int length) noexcept
    {
        if (length <= 0)
            return 0.0f;
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, length);
        return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    }
}

KestovarAnalyzer::KestovarAnalyzer() = default;
KestovarAnalyzer::~KestovarAnalyzer()
{
    truePeakTracker.release();
}

//==============================================================================
void KestovarAnalyzer::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate.store (newSampleRate, std::memory_order_release);
    maxBlockSize = newMaxBlockSize;
    const int n = std::max (1, newMaxBlockSize);

    chunkBuffer.setSize (2, n, false, true, false);
    chunkBuffer.clear();

    truePeakTracker.prepare (newSampleRate, newMaxBlockSize, truePeakEnabled, truePeakDirect);
    truePeakClock = 0;

    loudness.prepare (newSampleRate);

    // DC-mean pole and sustained-DC filter join here.
    // Crest and true-peak slot clearing joins here.
    // History sizing joins here.

    truePeakValues.assign ((size_t) (4 * n), 0.0);
    truePeakPositions.assign ((size_t) (4 * n), 0.0);
    clipFlags.assign ((size_t) n, 0);

    applyMonoFoldConfiguration();

    clearPublishedMeterValues();
    totalSamples.store (0, std::memory_order_release);

    prepared = true;
    sessionResets.request();
    fullResets.request();
}

void KestovarAnalyzer::applyMonoFoldConfiguration()
{
    // The session and pass mono fold-down analyzers are configured here.
}

void KestovarAnalyzer::clearPublishedMeterValues() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    heldSamplePeakL.store (0.0f, relaxed);
    heldSamplePeakR.store (0.0f, relaxed);
    stereoLR.store (0.0f, relaxed);
    stereoLL.store (0.0f, relaxed);
    stereoRR.store (0.0f, relaxed);
    dcMeanL.store (0.0, relaxed);
    dcMeanR.store (0.0, relaxed);
    crestFactorDb.store (idleLevelDb, relaxed);
    truePeakMax3sDb.store (idleLevelDb, relaxed);
    truePeakMax400msDb.store (idleLevelDb, relaxed);
    truePeakTracker.heldPeak.store (0.0f, relaxed);
    // Goniometer rings and histories are cleared here too once they exist.
}

void KestovarAnalyzer::reset() noexcept
{
    // Early, relaxed clears so a reader sees idle values at once; the feeding thread
    // clears the same values again when it applies the reset.
    clearPublishedMeterValues();
    totalSamples.store (0, std::memory_order_relaxed);
    sessionResets.request();
    fullResets.request();
}

void KestovarAnalyzer::consumePendingResetOnAudioThread() noexcept
{
    if (sessionResets.takePending())
    {
        applySessionReset();
        sessionResets.markApplied();
    }
    if (passResets.takePending())
    {
        applyPassReset();
        passResets.markApplied();
    }
    if (fullResets.takePending())
    {
        applyFullReset();
        fullResets.markApplied();
    }
}

void KestovarAnalyzer::applySessionReset() noexcept
{
    truePeakClock = 0;
    // Clip/over run states, DC-event state, both delivery windows, the event ring and the
    // session mono-fold analyzer are cleared here once they exist.
}

void KestovarAnalyzer::applyPassReset() noexcept
{
    // The pass window and the pass mono-fold analyzer are cleared here once they exist.
}

void KestovarAnalyzer::applyFullReset() noexcept
{
    truePeakTracker.reset();
    truePeakChunk = {};
    blockTruePeak = {};
    loudness.fullReset();
    blockSamplePeak = {};
    truePeakClock = 0;
    hostWasPlaying = false;
    expectedHostTimeValid = false;
    // The reset arrived from another thread, perhaps while a block was running: clear
    // what that block may have published after the early clear.
    clearPublishedMeterValues();
    totalSamples.store (0, std::memory_order_relaxed);
    // Crest/true-peak slots, goniometer, run and DC-event states and the
    // mono-fold analyzers are reset here once they exist.
}

//==============================================================================
void KestovarAnalyzer::followTransport (int numFrames) noexcept
{
    const auto& t = hostTransport;
    if (! t.positionAvailable)
    {
        hostWasPlaying = false;
        expectedHostTimeValid = false;
        return;
    }

    if (t.isPlaying)
    {
        bool restart = ! hostWasPlaying;
        if (hostWasPlaying && t.timeInSamplesValid && expectedHostTimeValid)
        {
            const auto tolerance = (std::int64_t) (std::max (getSampleRate(), 1.0) * transportJumpToleranceSeconds);
            restart = std::llabs (t.timeInSamples - expectedHostTime) > tolerance;
        }
        if (restart)
            restartPass();
    }

    hostWasPlaying = t.isPlaying;
    expectedHostTimeValid = t.timeInSamplesValid;
    if (t.timeInSamplesValid)
        expectedHostTime = t.timeInSamples + numFrames;
}

void KestovarAnalyzer::restartPass() noexcept
{
    // The pass window is cleared and republished and the pass mono-fold analyzer restarted
    // here once they exist.
    passCount.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
void KestovarAnalyzer::pushBlock (const juce::AudioBuffer<float>& block) noexcept
{
    const int numChannels = block.getNumChannels();
    const int numFrames = block.getNumSamples();
    if (numChannels <= 0 || numFrames < 0 || ! prepared)
        return;

    consumePendingResetOnAudioThread();
    hostPositionAvailable.store (hostTransport.positionAvailable, std::memory_order_relaxed);
    followTransport (numFrames);

    blockSamplePeak = {};
    blockTruePeak = {};
    const int chunkSize = std::max (1, maxBlockSize);
    int start = 0;
    do
    {
        const int length = std::min (chunkSize, numFrames - start);
        measureChunk (block, start, length);
        start += length;
    }
    while (start < numFrames);

    finishBlock (numFrames);
}

void KestovarAnalyzer::sanitiseChunk (const juce::AudioBuffer<float>& block, int channels, int start, int length) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        copyFinite (chunkBuffer.getWritePointer (ch), block.getReadPointer (ch, start), length);
    chunkChannels = channels;
}

void KestovarAnalyzer::measureChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    const int c = std::min (block.getNumChannels(), 2);

    // 1. Sanitised copy of the first two channels.
    if (length > 0)
        sanitiseChunk (block, c, start, length);

    const float* measured[2] = { chunkBuffer.getReadPointer (0),
                                 chunkBuffer.getReadPointer (c > 1 ? 1 : 0) };

    // 2. Largest |x| per channel; a one-channel block counts as both channels.
    for (int ch = 0; ch < 2; ++ch)
        blockSamplePeak[(size_t) ch] = std::max (blockSamplePeak[(size_t) ch], maxAbs (measured[ch], length));

    // 3. True peak: submit to the tracker and collect ready results.
    measureTruePeak (c, length);

    // 4. Per frame: DC means, sustained-DC filter and events, stereo sums.
    // 5. Clip flags and the block's clipped-frame count.
    // 6. Goniometer rings.
    // 7. Mono fold-down, from the raw channels.
    // 8. Crest-factor slots.
    // 9. True-peak slots.

    // 10. Loudness of the sanitised channels.
    loudness.processChunk (measured, c, length);

    // 11. Clip runs and clip events.
    // 12. Samples lost by the true-peak tracker.
    // 13. Over runs and over events.
}

void KestovarAnalyzer::measureTruePeak (int channels, int length) noexcept
{
    truePeakChunk = {};
    if (! truePeakEnabled)
        return;

    // A full ring is resolved by the collect below (asynchronous) or cannot happen while
    // every chunk is collected (direct), so the return value needs no handling here.
    if (length > 0)
        truePeakTracker.submit (chunkBuffer.getArrayOfReadPointers(), channels, length);

    const auto collected = truePeakTracker.collect (truePeakValues.data(), truePeakPositions.data(),
                                                    (int) truePeakValues.size());
    truePeakChunk.consumed = collected.consumed;
    truePeakChunk.count = collected.valid;
    truePeakChunk.lostSamples = collected.lostSamples;
    if (collected.valid > 0)
    {
        truePeakChunk.peak = collected.peak;
        truePeakChunk.position = collected.position;
        truePeakChunk.peakDbtp = collected.peak > 0.0 ? (float) std::max (20.0 * std::log10 (collected.peak), (double) idleLevelDb)
                                                      : idleLevelDb;
        if (! blockTruePeak.valid || collected.peak > blockTruePeak.value)
            blockTruePeak = { true, collected.peak, collected.position };
    }
}

void KestovarAnalyzer::finishBlock (int numFrames) noexcept
{
    // 1. Held sample peaks.
    // 2. Smoothing of the stereo sums.
    // 3. Delivery windows folded in and republished.

    // 4. The session clock.
    totalSamples.fetch_add ((std::uint64_t) numFrames, std::memory_order_acq_rel);
}

bool KestovarAnalyzer::endFiniteSignal() noexcept
{
    if (! finiteSignal)
        return false;

    // The last 47 intervals are only evaluated once 95 more samples follow them.
    const bool flushed = ! truePeakEnabled || truePeakTracker.pushZeroContext (0);
    if (flushed)
        pushBlock (emptyFlushBlock);
    finiteSignalFlushed = flushed;
    return flushed;
}

float KestovarAnalyzer::getIntegratedLufs() const noexcept
{
    if (! metersAreValid())
        return idleLevelDb;
    return loudness.computeIntegratedLufs();
}
