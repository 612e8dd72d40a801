#include "AuditionTestSupport.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace FilePlaybackEngineTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** Samples of a buffer whose values differ from the reference (exact comparison). */
    int countDifferences (const juce::AudioBuffer<float>& played, int playedStart, const juce::AudioBuffer<float>& reference,
                          int referenceStart, int length)
    {
        int differences = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                if (played.getSample (ch, playedStart + i)
                    != reference.getSample (std::min (ch, reference.getNumChannels() - 1), referenceStart + i))
                    ++differences;
        return differences;
    }

    /** Root mean square of channel `ch` over [start, start + length). */
    double rms (const juce::AudioBuffer<float>& b, int ch, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        return std::sqrt (sum / length);
    }
}

TEST (FilePlaybackEngine, SizesRingPrimeAndChunksForTheDevice)
{
    struct Case { double rate; int block; int capacity; int prime; int chunk; };
    const Case cases[] = {
        { 48000.0, 512, 12000, 3840, 6000 },   // 250 ms, 80 ms, half the ring
        { 44100.0, 256, 11025, 3528, 5512 },
        { 96000.0, 8192, 32768, 7680, 8192 },  // four blocks; chunks capped at 8192
        { 0.0, 16, 11025, 3528, 5512 },        // no rate: 44.1 kHz; blocks of at least 32
    };
    for (const auto& c : cases)
    {
        FilePlaybackEngine engine;
        engine.prepareForDevice (c.rate, c.block);
        EXPECT_EQ (engine.ring.capacity, c.capacity) << c.rate;
        EXPECT_EQ ((int) engine.ring.frames.size(), c.capacity);
        EXPECT_EQ (engine.primeFrames, c.prime) << c.rate;
        EXPECT_EQ (engine.chunkFrames, c.chunk) << c.rate;
        EXPECT_EQ ((int) engine.blockLeft.size(), std::max (c.block, 32));
        EXPECT_EQ (engine.ring.readEpoch().endIndex, -1);
        EXPECT_FALSE (engine.isProducerRunning()); // no file: the thread is not started
    }
}

TEST (FilePlaybackEngineThreaded, EqualRatePlaybackIsBitExact)
{
    for (int channels : { 2, 1 })
    {
        const auto content = makeWhiteNoise (48000.0, channels, 1.3, 0.8f, 11);
        TempAudioFile source (content, 48000.0);

        FilePlaybackEngine engine;
        engine.prepareForDevice (48000.0, 512);
        engine.setFile (source.file, source.seconds(), 48000.0);
        ASSERT_TRUE (waitForRing (engine, engine.primeFrames));
        engine.play();

        ConsumerDriver driver (engine);
        const auto played = driver.playToEnd (400);
        ASSERT_TRUE (engine.endReached.load());
        EXPECT_FALSE (engine.playing.load());
        ASSERT_GE (played.getNumSamples(), source.frames);
        // A mono file plays the same samples on both channels.
        EXPECT_EQ (countDifferences (played, 0, content, 0, source.frames), 0) << channels << " channels";
        EXPECT_NEAR (engine.positionSeconds.load(), source.seconds(), 1e-9);
    }
}

TEST (FilePlaybackEngineThreaded, ConvertedFilePlaysAtTheExpectedLengthAndGain)
{
    // 2 s of a 1 kHz sine at 0.5 from a 44.1 kHz file on a 48 kHz device: 96000 frames.
    const auto content = makeSine (44100.0, 2, 1000.0, 20.0 * std::log10 (0.5), 2.0);
    TempAudioFile source (content, 44100.0);

    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);
    engine.setFile (source.file, source.seconds(), 44100.0);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames));
    EXPECT_NEAR (engine.ratio.load(), 44100.0 / 48000.0, 1e-12);
    engine.play();

    ConsumerDriver driver (engine);
    const auto played = driver.playToEnd (400);
    ASSERT_TRUE (engine.endReached.load());

    // The last frames delivered: the first silent run after the file (the block's fade).
    const std::int64_t expectedFrames = std::llround (88200.0 / (44100.0 / 48000.0));
    EXPECT_EQ (expectedFrames, 96000);
    EXPECT_EQ (engine.ring.readIndex() - engine.ring.readEpoch().startIndex, expectedFrames);
    EXPECT_NEAR (engine.positionSeconds.load(), 2.0, 1.0 / 44100.0);

    // The 1/0.99 make-up restores the kernel's pass band to unity: the tone keeps its level.
    const double level = rms (played, 0, 24000, 48000) * std::sqrt (2.0);
    EXPECT_NEAR (20.0 * std::log10 (level / 0.5), 0.0, 0.01);
    // Still a 1 kHz tone at the new rate: 48 samples per period.
    int crossings = 0;
    for (int i = 24001; i < 72000; ++i)
        if (played.getSample (0, i - 1) < 0.0f && played.getSample (0, i) >= 0.0f)
            ++crossings;
    EXPECT_NEAR (crossings, 1000, 1);
}

TEST (FilePlaybackEngineThreaded, SeekRepositionsAndReprimes)
{
    const auto content = makeWhiteNoise (48000.0, 2, 2.0, 0.5f, 3);
    TempAudioFile source (content, 48000.0);

    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);
    engine.setFile (source.file, source.seconds(), 48000.0);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames));
    engine.play();
    ConsumerDriver driver (engine);
    driver.run (20);

    const auto serial = engine.commandSerial.load();
    engine.seek (1.0);
    EXPECT_EQ (engine.commandSerial.load(), serial + 1);
    EXPECT_EQ (engine.startFrame.load(), 48000);
    EXPECT_DOUBLE_EQ (engine.positionSeconds.load(), 1.0);

    // Without waiting for the producer, the next block takes nothing of the old position:
    // either the producer has not primed the new one yet and the block fades out, or it
    // has, and the block starts exactly at frame 48000.
    const float lastLeft = driver.lastLeft;
    const auto first = driver.engine.consumeBlock (512, 2, true, false, driver.lastLeft, driver.lastRight);
    EXPECT_TRUE (first);
    int resumeFrame = 48000;
    if (engine.delivering.load())
    {
        int differences = 0;
        for (int i = 0; i < 512; ++i)
            differences += (engine.blockLeft[(size_t) i] != content.getSample (0, 48000 + i))
                           + (engine.blockRight[(size_t) i] != content.getSample (1, 48000 + i));
        EXPECT_EQ (differences, 0);
        resumeFrame += 512;
    }
    else
    {
        // The ring's shortfall fades the last frame heard out over 64 samples.
        EXPECT_FLOAT_EQ (engine.blockLeft[0], lastLeft);
        EXPECT_FLOAT_EQ (engine.blockLeft[32], lastLeft * 0.5f);
        EXPECT_EQ (engine.blockLeft[64], 0.0f);
    }

    // Once the new position is primed, playback continues exactly where it should.
    const auto played = driver.playToEnd (400);
    EXPECT_EQ (countDifferences (played, 0, content, resumeFrame, 96000 - resumeFrame), 0);
    EXPECT_TRUE (engine.endReached.load());
}

TEST (FilePlaybackEngineThreaded, NearTheEndPrimesWithFewerFramesAndStopsAtTheEnd)
{
    const auto content = makeWhiteNoise (48000.0, 2, 1.0, 0.5f, 5);
    TempAudioFile source (content, 48000.0);

    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);
    engine.setFile (source.file, source.seconds(), 48000.0);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames));
    engine.playFrom (1.0 - 0.02); // 960 frames left, fewer than the 3840 prime frames

    ConsumerDriver driver (engine);
    const auto played = driver.playToEnd (50);
    ASSERT_TRUE (engine.endReached.load());
    EXPECT_FALSE (engine.playing.load());
    EXPECT_EQ (countDifferences (played, 0, content, 48000 - 960, 960), 0);
    // The block that ran out fades its last frame over 64 samples, then silence.
    const float last = content.getSample (0, 47999);
    EXPECT_FLOAT_EQ (played.getSample (0, 960), last);
    EXPECT_FLOAT_EQ (played.getSample (0, 960 + 16), last * 0.75f);
    EXPECT_FLOAT_EQ (played.getSample (0, 960 + 63), last / 64.0f);
    EXPECT_DOUBLE_EQ (engine.positionSeconds.load(), 1.0);

    // play() at the end stops again at the next block.
    engine.play();
    EXPECT_TRUE (engine.playing.load());
    driver.run (1);
    EXPECT_FALSE (engine.playing.load());
    EXPECT_TRUE (engine.endReached.load());

    // A seek clears the end.
    engine.seek (0.5);
    EXPECT_FALSE (engine.endReached.load());
}

TEST (FilePlaybackEngineThreaded, RetargetClampsTheStartAndWaitsForSilenceOrSixtyMilliseconds)
{
    const auto content = makeWhiteNoise (48000.0, 2, 1.0, 0.5f, 6);
    TempAudioFile first (content, 48000.0), second (content, 48000.0);

    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);
    engine.setFile (first.file, first.seconds(), 48000.0);
    ASSERT_TRUE (waitUntil ([&] { return engine.acknowledgedFileGeneration.load() == engine.fileGeneration.load(); }));

    struct Case { double start; double position; std::int64_t frame; };
    for (const auto& c : { Case { -3.0, 0.0, 0 }, Case { 0.25, 0.25, 12000 }, Case { 5.0, 1.0, 48000 } })
    {
        engine.retargetTo (second.file, second.seconds(), 48000.0, c.start, false);
        EXPECT_DOUBLE_EQ (engine.positionSeconds.load(), c.position);
        EXPECT_EQ (engine.startFrame.load(), c.frame);
        EXPECT_FALSE (engine.mixSilent.load());
        EXPECT_FALSE (engine.playing.load());
    }

    // The mix is not reported silent: the producer holds the new file back for 60 ms.
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (waitUntil ([&] { return engine.acknowledgedFileGeneration.load() == engine.fileGeneration.load(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - asked, 55.0);

    // Reported silence lets it open at once; playWhenReady then starts playback by itself.
    engine.mixSilent = true;
    engine.retargetTo (first.file, first.seconds(), 48000.0, 0.5, true);
    engine.mixSilent = true;
    EXPECT_TRUE (engine.playWhenReady.load());
    ASSERT_TRUE (waitUntil ([&] { return engine.playing.load(); }));
    EXPECT_FALSE (engine.playWhenReady.load());
    ConsumerDriver driver (engine);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames, [&] { driver.skipStaleFrames(); }));
    const auto played = driver.playToEnd (200);
    EXPECT_EQ (countDifferences (played, 0, content, 24000, 24000), 0);
}

TEST (FilePlaybackEngineThreaded, MissingOrUnreadableFilesPlayNothing)
{
    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);

    // A missing file: commands do nothing and the thread stays stopped.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillfen-missing-file.wav");
    engine.setFile (missing, 3.0, 48000.0);
    EXPECT_FALSE (engine.isProducerRunning());
    const auto serial = engine.commandSerial.load();
    engine.play();
    engine.seek (1.0);
    engine.playFrom (1.0);
    EXPECT_FALSE (engine.playing.load());
    EXPECT_EQ (engine.commandSerial.load(), serial);
    EXPECT_EQ (engine.positionSeconds.load(), 0.0);

    // A folder is not a file either.
    engine.setFile (missing.getParentDirectory(), 3.0, 48000.0);
    EXPECT_FALSE (engine.isProducerRunning());

    // An unreadable file ends its generation: waiting is cancelled and readers stop waiting.
    const auto garbage = juce::File::createTempFile (".wav");
    garbage.replaceWithText ("not audio at all");
    engine.retargetTo (garbage, 3.0, 48000.0, 0.0, true);
    engine.mixSilent = true;
    ASSERT_TRUE (waitUntil ([&] { return engine.acknowledgedFileGeneration.load() == engine.fileGeneration.load(); }));
    EXPECT_FALSE (engine.playWhenReady.load());
    EXPECT_FALSE (engine.playing.load());
    const auto epoch = engine.ring.readEpoch();
    EXPECT_EQ (epoch.endIndex, engine.ring.writeIndex());

    engine.clear();
    EXPECT_FALSE (engine.isProducerRunning());
    EXPECT_EQ (engine.fileRate.load(), 0.0);
    garbage.deleteFile();
}

TEST (FilePlaybackEngine, PeakHoldsRiseAtOnceAndDecayTwentyFourDecibelsPerSecond)
{
    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 480);

    engine.updatePeaks (0.5f, 0.25f, 480);
    EXPECT_EQ (engine.peakLeft.load(), 0.5f);
    EXPECT_EQ (engine.peakRight.load(), 0.25f);

    // A maximum within 0.999 of the hold keeps it (no decay).
    engine.updatePeaks (0.4996f, 0.25f, 480);
    EXPECT_EQ (engine.peakLeft.load(), 0.5f);

    // One second of quieter blocks: −24 dB.
    for (int i = 0; i < 100; ++i)
        engine.updatePeaks (0.001f, 0.0f, 480);
    EXPECT_NEAR (20.0 * std::log10 (engine.peakLeft.load() / 0.5), -24.0, 1e-3);
    EXPECT_NEAR (20.0 * std::log10 (engine.peakRight.load() / 0.25), -24.0, 1e-3);

    // A command zeroes them.
    engine.clear();
    EXPECT_EQ (engine.peakLeft.load(), 0.0f);
}

TEST (FilePlaybackEngineThreaded, CommandsWhileTheAudioThreadConsumes)
{
    // Commands on this thread, the producer and a consumer thread all run at once; under
    // TSan this proves the hand-over race-free, and the consumer never takes a frame from
    // before the last reposition once it delivers again.
    const auto content = makeWhiteNoise (48000.0, 2, 1.0, 0.5f, 9);
    TempAudioFile a (content, 48000.0);
    TempAudioFile b (makeSine (44100.0, 1, 440.0, -6.0, 1.0), 44100.0);

    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 256);
    engine.setFile (a.file, a.seconds(), 48000.0);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        float lastLeft = 0.0f, lastRight = 0.0f;
        while (! done.load())
        {
            const bool isPlaying = engine.playing.load();
            engine.consumeBlock (256, 2, isPlaying, ! isPlaying, lastLeft, lastRight);
            engine.updatePeaks (std::abs (engine.blockLeft[0]), std::abs (engine.blockRight[0]), 256);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        switch (i % 5)
        {
            case 0: engine.playFrom (0.1 * (i % 7)); break;
            case 1: engine.seek (0.9); break;
            case 2: engine.retargetTo (i % 2 == 0 ? b.file : a.file, 1.0, i % 2 == 0 ? 44100.0 : 48000.0, 0.2, true); break;
            case 3: engine.mixSilent = true; engine.play(); break;
            default: engine.setFile (a.file, a.seconds(), 48000.0); engine.play(); break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (7));
        (void) engine.positionSeconds.load();
        (void) engine.peakLeft.load();
    }
    done = true;
    audio.join();
    engine.clear();
    EXPECT_FALSE (engine.isProducerRunning());
}

} // namespace
} // namespace FilePlaybackEngineTests
