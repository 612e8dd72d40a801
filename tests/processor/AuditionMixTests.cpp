/*
 * Plays temporary WAV files through a whole processor, block by block, and checks what reaches the
 * output: the fade, the match gain, the peak holds, the metering and the stop. In the usual flow
 * load() hands a file to the engine and waits for primed frames, a test starts playback, and
 * runPaced() collects the output for comparison with exact sample values. Fade, gain and file
 * position carry over from one runPaced() call to the next, so the order of calls is part of each
 * expectation. Waiting never runs the message loop, and only the threaded test calls processBlock
 * from a second thread.
 */
#include "support/allocation/AllocationCounter.h"
#include "AuditionTestSupport.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace AuditionMixTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
    // At this rate the 15 ms fade lasts 720 samples. It is longer than one block of 512, so every
    // fade crosses a block boundary.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // A constant signal makes each output sample a direct reading of the gain applied to it: with
    // 0.5 in the file, an output of 0.25 means a gain of one half.
    juce::AudioBuffer<float> constant (float value, double seconds, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, (int) std::llround (rate * seconds));
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, b.getNumSamples());
        return b;
    }

    /** Waits for the ring as waitForRing() does, but without running the message loop: the
        housekeeping timer stays quiet, so its MATCH update (which owns the gain target)
        leaves alone the targets these tests set themselves. */
    bool waitForRingQuietly (FilePlaybackEngine& engine, int frames, const std::function<void()>& pump = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        // ringReady() also answers true once the end of the file is known, so a wait near the end
        // does not run into the deadline for frames that will never come.
        while (! ringReady (engine, frames))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The pump runs on the calling thread between two polls, which lets load() play the
            // consumer while the producer works.
            if (pump)
                pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    /** Calls processBlock on this thread (standing in for the audio thread) for `frames`
        frames, waiting for the producer before each block so that the ring never runs dry. */
    juce::AudioBuffer<float> runPaced (Processor& p, int frames, int outputs = 2)
    {
        auto& engine = p.filePlaybackEngine;
        juce::AudioBuffer<float> out (outputs, frames);
        juce::AudioBuffer<float> block (outputs, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < frames; start += blockSize)
        {
            // The last block may be short: 24000 frames are 46 blocks of 512 and one of 448.
            const int n = std::min (blockSize, frames - start);
            // Waiting makes sense only while playing, since an idle engine takes no frames. The
            // larger of the two counts is used so that even a short last block waits for a primed
            // ring.
            if (engine.playing.load())
                waitForRingQuietly (engine, std::max (n, engine.primeFrames));
            // The buffer is input as well as output, so samples left from the previous block would
            // otherwise be fed back in as live signal.
            block.clear();
            // The view shares the memory of `block` and only narrows it to n frames; processBlock
            // therefore writes straight into it.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), outputs, 0, n);
            p.processBlock (view, midi);
            for (int ch = 0; ch < outputs; ++ch)
                out.copyFrom (ch, start, view, ch, 0, n);
        }
        return out;
    }

    /** Loads `file` into the engine and waits until its first 80 ms are ready, running idle
        blocks meanwhile as the device would. */
    void load (Processor& p, const TempAudioFile& file)
    {
        p.filePlaybackEngine.setFile (file.file, file.seconds(), file.rate);
        juce::AudioBuffer<float> idle (2, blockSize);
        juce::MidiBuffer midi;
        // The idle blocks let the consumer skip frames of an older position, which matters when a
        // second file is loaded. A failed assertion leaves load() alone: the calling test goes on
        // with the failure recorded.
        ASSERT_TRUE (waitForRingQuietly (p.filePlaybackEngine, p.filePlaybackEngine.primeFrames, [&]
        {
            idle.clear();
            p.processBlock (idle, midi);
        }));
    }

    /** Shows the file source, so that the housekeeping timer keeps audition metering on. */
    void meterTheFile (Processor& p)
    {
        p.analysisSource = (int) Processor::AnalysisSource::file;
        p.auditionMeteringActive = true;
    }
}

// The expected steps are per sample: 15 ms at 48 kHz is 720 samples for a full fade, and the match
// gain moves 60 dB per second. The ring's 12000 frames are a quarter of a second.
TEST (AuditionMix, PreparationSetsTheCrossfadeAndRampSteps)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    EXPECT_FLOAT_EQ (p.auditionMixStep, 1.0f / 720.0f);
    EXPECT_FLOAT_EQ (p.matchRampStepDb, 60.0f / 48000.0f);
    EXPECT_EQ (p.filePlaybackEngine.ring.capacity, 12000);
    EXPECT_EQ (p.auditionMix, 0.0f);
    EXPECT_TRUE (p.filePlaybackEngine.auditionAnalyzer.truePeakEnabled);
    EXPECT_EQ (p.auditionPath.bandLowHz.load(), 200.0f);
    EXPECT_EQ (p.auditionPath.bandHighHz.load(), 2000.0f);
}

TEST (AuditionMix, FadesInAndOutWithEqualPowerOverFifteenMilliseconds)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile dc (constant (0.5f, 2.0), rate);
    load (p, dc);

    p.filePlaybackEngine.play();
    // 4096 frames cover the whole fade-in, so the mix stands at 1 when the stop below begins.
    const auto in = runPaced (p, 4096);
    for (int i = 0; i < 1024; ++i)
    {
        // The mix steps before it is applied, so sample 0 already has 1/720 and sample 719 reaches
        // 1. At sample 359 the mix is 0.5 and the output 0.5 × sin(45°), about 0.354.
        const double mix = std::min (1.0, (i + 1) / 720.0);
        const double expected = 0.5 * (mix >= 1.0 ? 1.0 : std::sin (mix * juce::MathConstants<double>::halfPi));
        ASSERT_NEAR (in.getSample (0, i), expected, 5e-6) << i;
        ASSERT_NEAR (in.getSample (1, i), expected, 5e-6) << i;
    }

    // Stop: the file fades out over 15 ms, and only then is the mix reported silent.
    p.filePlaybackEngine.mixSilent = false;
    // The flag was cleared just above, so finding it set later shows that processing reported the
    // silence.
    p.filePlaybackEngine.playing = false;
    // After 512 of the 720 fade samples the mix is still about 0.29, so this block must not report
    // silence. The fade ends 208 samples into the next one.
    const auto out = runPaced (p, 512);
    EXPECT_FALSE (p.filePlaybackEngine.mixSilent.load());
    const auto tail = runPaced (p, 512);
    EXPECT_TRUE (p.filePlaybackEngine.mixSilent.load());
    for (int i = 0; i < 512; ++i)
    {
        const double mix = 1.0 - (i + 1) / 720.0;
        ASSERT_NEAR (out.getSample (0, i), 0.5 * std::sin (mix * juce::MathConstants<double>::halfPi), 5e-6) << i;
    }
    // The fade's last step lands on exactly zero, so everything after the remaining 208 samples
    // must be true silence and not merely very quiet.
    EXPECT_EQ (peakFrom (tail, 720 - 512), 0.0f);
}

// 12 dB at 60/48000 dB per sample is 9600 samples, or 200 ms. The ramp is only seen because the
// file is already audible: while the mix is silent the gain jumps.
TEST (AuditionMix, MatchRampFromZeroToMinusTwelveTakes9600Samples)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile dc (constant (0.5f, 3.0), rate);
    load (p, dc);
    p.filePlaybackEngine.play();
    runPaced (p, 4096);

    p.filePlaybackEngine.matchGainDb = -12.0f;
    const auto out = runPaced (p, 24576);
    const float target = 0.5f * juce::Decibels::decibelsToGain (-12.0f);
    int firstMoved = -1, firstAtTarget = -1;
    for (int i = 0; i < out.getNumSamples() && firstAtTarget < 0; ++i)
    {
        if (firstMoved < 0 && out.getSample (0, i) < 0.5f)
            firstMoved = i;
        if (std::abs (out.getSample (0, i) - target) < 1e-7f)
            firstAtTarget = i;
    }
    // The gain moves before the first sample is scaled. One step of 0.00125 dB lowers 0.5 by about
    // 0.00007, well within what a float resolves.
    ASSERT_EQ (firstMoved, 0);
    // Adding one turns the index into a count of samples. The tolerance of 2 leaves room for
    // rounding in the accumulated steps.
    EXPECT_NEAR (firstAtTarget + 1, 9600, 2);
    EXPECT_EQ (p.filePlaybackEngine.appliedGainDb.load(), -12.0f);
    EXPECT_NEAR (out.getSample (1, out.getNumSamples() - 1), target, 1e-7f);
}

TEST (AuditionMix, ANewAuditionNeverStartsAtThePreviousGain)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile dc (constant (0.25f, 2.0), rate);
    load (p, dc);

    // +24 dB in force for one file, then a new file at 0 dB while nothing plays.
    p.filePlaybackEngine.matchGainDb = 24.0f;
    p.filePlaybackEngine.play();
    runPaced (p, 2048);
    EXPECT_EQ (p.filePlaybackEngine.appliedGainDb.load(), 24.0f); // the ramp jumped while the mix was silent
    p.filePlaybackEngine.playing = false;
    // 2048 samples outlast the 720-sample fade-out, so the mix is silent before the new file and
    // its gain arrive.
    runPaced (p, 2048);

    load (p, dc);
    p.filePlaybackEngine.matchGainDb = 0.0f;
    runPaced (p, 512); // an idle block: the gain follows at once
    EXPECT_EQ (p.filePlaybackEngine.appliedGainDb.load(), 0.0f);
    p.filePlaybackEngine.play();
    const auto out = runPaced (p, 2048);
    // A gain left over from the first file would show here as about 0.25 × 15.8, close to 4.
    EXPECT_LE (peakFrom (out), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 2047), 0.25f);

    // Gains stay within −60..+24 dB, and one that is not a number counts as 0 dB.
    p.filePlaybackEngine.matchGainDb = 30.0f;
    // From 0 to +24 dB the ramp needs 24 × 800 = 19200 samples, so 24576 are enough to arrive; the
    // way back to 0 dB takes as long.
    runPaced (p, 24576);
    EXPECT_EQ (p.filePlaybackEngine.appliedGainDb.load(), 24.0f);
    p.filePlaybackEngine.matchGainDb = std::numeric_limits<float>::quiet_NaN();
    runPaced (p, 24576);
    EXPECT_EQ (p.filePlaybackEngine.appliedGainDb.load(), 0.0f);
}

TEST (AuditionMix, PeakHoldsFollowWhatIsHeardAndDecayAfterStop)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile dc (constant (0.5f, 3.0), rate);
    load (p, dc);
    p.filePlaybackEngine.play();
    runPaced (p, 4096);
    EXPECT_FLOAT_EQ (p.filePlaybackEngine.peakLeft.load(), 0.5f);
    EXPECT_FLOAT_EQ (p.filePlaybackEngine.peakRight.load(), 0.5f);

    p.filePlaybackEngine.playing = false;
    runPaced (p, 100 * blockSize);
    // The exponent −1.2 per second is a decay of 24 dB per second. 100 blocks last about 1.07 s,
    // so the hold falls by 25.6 dB, from 0.5 to about 0.026.
    const double expected = 0.5 * std::pow (10.0, -1.2 * 100.0 * blockSize / rate);
    EXPECT_NEAR (p.filePlaybackEngine.peakLeft.load() / expected, 1.0, 1e-3);
}

TEST (AuditionMix, OneChannelOutputMixesTheLeftChannelOnly)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    // The two levels differ so that a downmix would be noticed: averaging the channels would give
    // 0.5 instead of 0.25.
    juce::AudioBuffer<float> content (2, 96000);
    juce::FloatVectorOperations::fill (content.getWritePointer (0), 0.25f, 96000);
    juce::FloatVectorOperations::fill (content.getWritePointer (1), 0.75f, 96000);
    TempAudioFile file (content, rate);
    load (p, file);
    p.filePlaybackEngine.play();
    const auto out = runPaced (p, 4096, 1);
    EXPECT_FLOAT_EQ (out.getSample (0, 4095), 0.25f);
    EXPECT_FLOAT_EQ (p.filePlaybackEngine.peakRight.load(), p.filePlaybackEngine.peakLeft.load());
}

TEST (AuditionMix, AuditionAnalyzerMeasuresWhatIsHeardWhileMetering)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile tone (makeSine (rate, 2, 1000.0, -20.0, 4.0), rate);
    load (p, tone);
    auto& analyzer = p.filePlaybackEngine.auditionAnalyzer;

    p.filePlaybackEngine.play();
    runPaced (p, 24000);
    EXPECT_EQ (analyzer.getTotalSamples(), 0u); // the file source is not selected

    meterTheFile (p);
    p.filePlaybackEngine.matchGainDb = -6.0f;
    // The 6 dB ramp takes 4800 samples, so after three seconds it lies far behind the 400 ms
    // window of the momentary loudness.
    runPaced (p, 3 * 48000);
    // One block of slack is allowed in the count: at least 143488 of the 144000 frames must have
    // been measured.
    EXPECT_GE (analyzer.getTotalSamples(), 3u * 48000u - blockSize);
    // A 1 kHz sine of −20 dBFS peak on both channels reads −20 LUFS; MATCH lowers it 6 dB.
    EXPECT_NEAR (analyzer.loudness.getMomentaryLufs(), -26.0, 0.1);
}

TEST (AuditionMix, NothingIsAllocatedOnTheAudioThreadWhilePlaying)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    // A 44.1 kHz file on a 48 kHz device brings sample rate conversion into the run.
    TempAudioFile tone (makeSine (44100.0, 2, 440.0, -6.0, 3.0), 44100.0);
    load (p, tone);
    meterTheFile (p);
    p.auditionPath.bandSolo = true;
    p.auditionPath.channelSolo = 3;
    p.filePlaybackEngine.play();
    runPaced (p, 8192); // warm up: the true-peak workers start

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    p.filePlaybackEngine.matchGainDb = -3.0f;
    // Gain and band edge change after the warm-up, so the gain ramp and the filter redesign fall
    // inside the counted blocks.
    p.auditionPath.bandLowHz = 400.0f;
    for (int b = 0; b < 40; ++b)
    {
        waitForRingQuietly (p.filePlaybackEngine, blockSize);
        block.clear();
        // Counting starts after the wait and the clear, so only processBlock and the count itself
        // lie in its scope.
        ScopedAllocationCounter allocations;
        p.processBlock (block, midi);
        ASSERT_EQ (allocations.count(), 0) << b;
    }
    // Without this check the test could pass on blocks in which no file audio was delivered.
    EXPECT_TRUE (p.filePlaybackEngine.delivering.load());
}

// The message thread commands the engine and polls its state while the producer fills and
// the audio thread mixes: under TSan this proves the audition hand-over race-free.
TEST (AuditionMixThreaded, CommandsAndPollingWhileTheDeviceRuns)
{
    ProcessorHarness h (rate, 256);
    h.start();
    auto& p = *h.processor;
    TempAudioFile a (makeWhiteNoise (rate, 2, 1.0, 0.3f, 4), rate);
    // The files differ in rate and channel count, so each retarget between them changes both.
    TempAudioFile b (makeSine (44100.0, 1, 220.0, -12.0, 1.0), 44100.0);
    p.filePlaybackEngine.setFile (a.file, a.seconds(), rate);
    p.filePlaybackEngine.play();
    meterTheFile (p);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            block.clear();
            p.processBlock (block, midi);
            // A block of 256 lasts 5.3 ms on a real device. Sleeping only 0.8 ms runs the blocks
            // faster and gives the threads more chances to meet.
            std::this_thread::sleep_for (std::chrono::microseconds (800));
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        // Each command comes up ten times. Retargeting goes to `b` when i is a multiple of 8 and
        // to `a` at 4, 12, 20 and so on, while the gain cycles through −4, −8 and 0 dB.
        switch (i % 4)
        {
            case 0: p.filePlaybackEngine.retargetTo (i % 8 == 0 ? b.file : a.file, 1.0, i % 8 == 0 ? 44100.0 : rate, 0.1, true); break;
            case 1: p.filePlaybackEngine.matchGainDb = (float) (i % 3) * -4.0f; break;
            case 2: p.auditionPath.channelSolo = i % 5; p.auditionPath.bandSolo = (i % 3) == 0; break;
            default: p.filePlaybackEngine.playFrom (0.5); break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (6));
        (void) p.filePlaybackEngine.positionSeconds.load();
        (void) p.filePlaybackEngine.appliedGainDb.load();
        (void) p.filePlaybackEngine.auditionAnalyzer.truePeakTracker.heldPeak.load();
        (void) p.auditionPath.engaged.load();
        (void) p.auditionPath.getBandMagnitudeDb (1000.0f);
    }
    // The thread uses `p` and `done` by reference, so it must be stopped and joined before they go
    // out of scope.
    done = true;
    audio.join();
}

TEST (AuditionMix, TheLiveSourceStopsFileAudition)
{
    ProcessorHarness h (rate, blockSize);
    h.start();
    auto& p = *h.processor;
    TempAudioFile dc (constant (0.5f, 1.0), rate);
    load (p, dc);
    p.filePlaybackEngine.play();
    // Both flags are set, so the switch to live has to clear a pending start as well as a running
    // one. The serial shows that it does so with exactly one command.
    p.filePlaybackEngine.playWhenReady = true;
    const auto serial = p.filePlaybackEngine.commandSerial.load();

    EXPECT_FALSE (p.setAnalysisSource (Processor::AnalysisSource::live));
    EXPECT_FALSE (p.filePlaybackEngine.playing.load());
    EXPECT_FALSE (p.filePlaybackEngine.playWhenReady.load());
    EXPECT_EQ (p.filePlaybackEngine.commandSerial.load(), serial + 1);
}

} // namespace
} // namespace AuditionMixTests
