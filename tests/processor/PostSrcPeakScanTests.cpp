#include "AuditionTestSupport.h"
#include "processor/PostSrcPeakScan.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PostSrcPeakScanTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A sine of `amplitude` with 20 ms raised-cosine fades, between 50 ms of silence on
        each side: no onset or cut adds overshoot, so its true peak is the amplitude. */
    juce::AudioBuffer<float> fadedSine (double rate, int channels, double frequency, double amplitude, double seconds,
                                        double phase = 0.0)
    {
        const int silence = (int) std::llround (0.05 * rate);
        const int fade = (int) std::llround (0.02 * rate);
        const int tone = (int) std::llround (seconds * rate);
        juce::AudioBuffer<float> b (channels, tone + 2 * silence);
        b.clear();
        for (int i = 0; i < tone; ++i)
        {
            const int edge = std::min (i, tone - 1 - i);
            const double shape = edge < fade ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fade) : 1.0;
            const double x = amplitude * shape * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + phase);
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, silence + i, (float) x);
        }
        return b;
    }

    bool finished (const PostSrcPeakScan& scan)
    {
        return ! scan.isThreadRunning();
    }
}

TEST (PostSrcPeakScanThreaded, MeasuresTheTruePeakBetweenSamplesAtEqualRates)
{
    // 6 kHz at 48 kHz, 22.5° off its peaks: samples reach 0.924 of the amplitude (−0.69 dB),
    // the true peak is the amplitude, −6.02 dBTP.
    TempAudioFile source (fadedSine (48000.0, 2, 6000.0, 0.5, 2.0, juce::MathConstants<double>::pi / 8.0), 48000.0);
    PostSrcPeakScan scan;
    scan.request (source.file, 48000.0, 48000.0, 7);
    ASSERT_TRUE (waitUntil ([&] { return finished (scan); }));
    ASSERT_TRUE (scan.hasResultFor (7, 48000.0));
    EXPECT_NEAR (scan.truePeakDbtp.load(), 20.0 * std::log10 (0.5), 0.02);
}

TEST (PostSrcPeakScanThreaded, MeasuresWhatIsHeardAfterConversion)
{
    // 997 Hz at −6.02 dBFS from 44.1 kHz, heard at 48 kHz at the same level (the 1/0.99
    // make-up restores the kernel's pass band).
    TempAudioFile source (fadedSine (44100.0, 2, 997.0, 0.5, 2.0), 44100.0);
    PostSrcPeakScan scan;
    scan.request (source.file, 44100.0, 48000.0, 3);
    ASSERT_TRUE (waitUntil ([&] { return finished (scan); }));
    ASSERT_TRUE (scan.hasResultFor (3, 48000.0));
    EXPECT_NEAR (scan.truePeakDbtp.load(), 20.0 * std::log10 (0.5), 0.02);

    // The same peak as the playback engine's output of that file, measured sample by sample
    // (a low tone at 48 kHz: samples reach the peak within 0.01 dB).
    FilePlaybackEngine engine;
    engine.prepareForDevice (48000.0, 512);
    engine.setFile (source.file, source.seconds(), 44100.0);
    ConsumerDriver driver (engine);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames));
    engine.play();
    const auto played = driver.playToEnd (400);
    EXPECT_NEAR (20.0 * std::log10 (peakFrom (played)), scan.truePeakDbtp.load(), 0.01);
}

TEST (PostSrcPeakScanThreaded, ResultsBelongToTheirRequestOnly)
{
    TempAudioFile source (fadedSine (44100.0, 1, 1000.0, 0.25, 0.5), 44100.0);
    PostSrcPeakScan scan;
    EXPECT_FALSE (scan.hasResultFor (0, 0.0) && scan.truePeakDbtp.load() > -140.0f);

    scan.request (source.file, 44100.0, 48000.0, 11);
    ASSERT_TRUE (waitUntil ([&] { return finished (scan); }));
    EXPECT_TRUE (scan.hasResultFor (11, 48000.0));
    EXPECT_TRUE (scan.hasResultFor (11, 48000.4));  // within 0.5 Hz
    EXPECT_FALSE (scan.hasResultFor (11, 48000.6));
    EXPECT_FALSE (scan.hasResultFor (12, 48000.0));
    EXPECT_TRUE (scan.isCurrentFor (11, 48000.0));

    // A reset (or a new request) makes the earlier result invalid.
    EXPECT_TRUE (scan.reset());
    EXPECT_FALSE (scan.hasResultFor (11, 48000.0));
    EXPECT_EQ (scan.analysisId, 0u);
    EXPECT_EQ (scan.deviceRate, 0.0);
    EXPECT_FALSE (scan.isCurrentFor (11, 48000.0));

    // With nothing held a reset changes nothing: the display asks for one on every tick.
    const auto serial = scan.requestSerial.load();
    EXPECT_TRUE (scan.reset());
    EXPECT_EQ (scan.requestSerial.load(), serial);
}

TEST (PostSrcPeakScanThreaded, UnreadableOrUnsuitableFilesPublishNothing)
{
    const auto garbage = juce::File::createTempFile (".wav");
    garbage.replaceWithText ("not audio");
    TempAudioFile threeChannels (makeSine (44100.0, 3, 1000.0, -6.0, 0.5), 44100.0);
    const auto missing = garbage.getSiblingFile ("quillfen-no-such-file.wav");

    PostSrcPeakScan scan;
    for (const auto& file : { garbage, threeChannels.file, missing })
    {
        scan.request (file, 44100.0, 48000.0, 5);
        ASSERT_TRUE (waitUntil ([&] { return finished (scan); }));
        EXPECT_FALSE (scan.hasResultFor (5, 48000.0)) << file.getFileName();
    }
    // No positive rate: the thread is not started at all.
    scan.request (threeChannels.file, 0.0, 48000.0, 6);
    EXPECT_FALSE (scan.isThreadRunning());
    garbage.deleteFile();
}

TEST (PostSrcPeakScanThreaded, StopsARunningScanWithinTheTimeOut)
{
    // A minute of audio converted to 96 kHz: far longer than the 50 ms the test waits.
    TempAudioFile source (makeWhiteNoise (44100.0, 2, 60.0, 0.5f, 2), 44100.0, 16);
    PostSrcPeakScan scan;
    scan.request (source.file, 44100.0, 96000.0, 9);
    ASSERT_TRUE (waitUntil ([&] { return scan.isThreadRunning(); }, std::chrono::seconds (2)));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (scan.reset()) << "the scan had to be killed";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) PostSrcPeakScan::stopTimeoutMs);
    EXPECT_FALSE (scan.hasResultFor (9, 96000.0));
    EXPECT_EQ (scan.truePeakDbtp.load(), -144.0f);
}

} // namespace
} // namespace PostSrcPeakScanTests
