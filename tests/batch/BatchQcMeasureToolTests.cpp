/*
 * Starts the measure tool on one generated file at a time and checks the single JSON object it
 * prints and its exit code. Each test builds its signal from `cleanSine`, untouched or with
 * deliberate damage, writes it to a temporary folder and hands the path to `measured`. Together
 * they cover a file that passes, one with findings, and files the tool refuses to measure. Without
 * `QUILLFEN_MEASURE_TOOL` the tests still exist but report themselves as skipped.
 */
#include "BatchQcTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace BatchQcMeasureToolTests
{
namespace
{

namespace
{
#ifdef QUILLFEN_MEASURE_TOOL
/** Runs quillfen-measure on one file as a user would and parses its JSON. */
juce::var measured (const juce::File& file, juce::uint32& exitCode)
{
    juce::ChildProcess tool;
    // Failing to start or to finish in time gives a void value and leaves `exitCode` untouched.
    // Callers preset it to 99 and assert that the result is an object before reading it.
    if (! tool.start (juce::StringArray { QUILLFEN_MEASURE_TOOL, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};
    // The output is drained before the wait so that a long report cannot block the child on a full
    // pipe.
    const auto output = tool.readAllProcessOutput();
    if (! tool.waitForProcessToFinish (120000))
        return {};
    exitCode = tool.getExitCode();
    return juce::JSON::parse (output);
}

/** A stereo 997 Hz sine at −23 LUFS: a full-scale sine in one channel reads −3.01 LUFS and a
    second identical channel adds 3.01 dB, so amplitude 10^(−23/20) reads −23 LUFS. */
juce::AudioBuffer<float> cleanSine (double rate, double seconds)
{
    const int frames = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (2, frames);
    // About 0.0708. As both channels are identical, the peak of the sine in dB and its loudness in
    // LUFS come out as the same number, -23.
    const double amplitude = std::pow (10.0, -23.0 / 20.0);
    for (int i = 0; i < frames; ++i)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    return buffer;
}
#endif

TEST (BatchQcMeasureTool, CleanSineReadsPassWithItsFormatTagAndReport)
{
#ifndef QUILLFEN_MEASURE_TOOL
    GTEST_SKIP() << "quillfen-measure is not built (QUILLFEN_BUILD_BENCHMARKS is off)";
#else
    quillfen::test::TemporaryFolder folder;
    const auto file = folder.file ("clean.wav");
    ASSERT_TRUE (quillfen::test::writeAudioFile (file, cleanSine (48000.0, 10.0), 48000.0, 24));

    juce::uint32 exitCode = 99;
    const auto json = measured (file, exitCode);
    ASSERT_TRUE (json.isObject());
    EXPECT_EQ (exitCode, 0u);

    EXPECT_EQ (json["verdict"].toString(), "PASS");
    EXPECT_EQ (json["mainFinding"].toString(), "Checks passed");
    // 1 is the WAV format tag for integer PCM.
    EXPECT_EQ ((int) json["waveCode"], 1);
    EXPECT_NEAR ((double) json["integratedLufs"], -23.0, 0.1);
    const auto report = json["report"].toString();
    // The duration comes from the frames: 480000 at 48000 Hz is 10.000 s.
    EXPECT_TRUE (report.startsWith (".wav / 48000 Hz / 24-bit / 2 ch / 10.000 s\n")) << report;
    // Matched only up to the decimal point, which leaves the digits after it free.
    EXPECT_TRUE (report.contains ("\nTRUE PEAK   PASS   -23.")) << report;
    // The type is checked first because a missing key would also have size 0.
    ASSERT_TRUE (json["markers"].isArray());
    EXPECT_EQ (json["markers"].size(), 0);
    // The keys that were there before stay.
    EXPECT_TRUE (json.hasProperty ("truePeakDbtp") && json.hasProperty ("gapCandidates") && json.hasProperty ("mode"));
#endif
}

TEST (BatchQcMeasureTool, FindingsAreListedAsSortedSecondsAndLabels)
{
#ifndef QUILLFEN_MEASURE_TOOL
    GTEST_SKIP() << "quillfen-measure is not built (QUILLFEN_BUILD_BENCHMARKS is off)";
#else
    // A loud sine with a 50 ms digital-zero hole at 4 s and a near-full-scale burst at 2 s.
    const double rate = 44100.0;
    auto signal = cleanSine (rate, 8.0);
    // Eight times the amplitude adds about 18 dB, giving a peak near 0.57 and about -4.9 LUFS.
    // That is loud, yet leaves the burst clearly above the sine.
    signal.applyGain (8.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        // About 2205 frames from frame 176400 on, set to exact zero in both channels in the middle
        // of a loud signal.
        for (int i = (int) (4.0 * rate); i < (int) (4.05 * rate); ++i)
            signal.setSample (ch, i, 0.0f);
        // Forty frames, 88200 to 88239, that alternate between full scale up and down, less than a
        // millisecond in all.
        for (int i = (int) (2.0 * rate); i < (int) (2.0 * rate) + 40; ++i)
            signal.setSample (ch, i, i % 2 == 0 ? 1.0f : -1.0f);
    }
    quillfen::test::TemporaryFolder folder;
    const auto file = folder.file ("faults.wav");
    ASSERT_TRUE (quillfen::test::writeAudioFile (file, signal, rate, 16));

    juce::uint32 exitCode = 99;
    const auto json = measured (file, exitCode);
    ASSERT_TRUE (json.isObject());
    EXPECT_EQ (json["verdict"].toString(), "ATTENTION") << json["report"].toString();

    const auto labels = quillfen::test::markerLabelsInTimeOrder (json["markers"]);
    ASSERT_GE (labels.size(), 2);
    // Looked up by label rather than by position, so further findings on the same signal do not
    // break the test.
    EXPECT_TRUE (labels.contains ("Suspected digital gap")) << labels.joinIntoString (", ");
    EXPECT_TRUE (labels.contains ("Highest true peak")) << labels.joinIntoString (", ");
    EXPECT_TRUE (labels.contains ("Near full scale")) << labels.joinIntoString (", ");
#endif
}

// The tool's error says why the file was not measured, as the slot and Batch QC do.
TEST (BatchQcMeasureTool, RefusedFilesAreErrorsThatSayWhy)
{
#ifndef QUILLFEN_MEASURE_TOOL
    GTEST_SKIP() << "quillfen-measure is not built (QUILLFEN_BUILD_BENCHMARKS is off)";
#else
    quillfen::test::TemporaryFolder folder;
    const auto wave = folder.file ("wave.wav");
    ASSERT_TRUE (quillfen::test::writeAudioFile (wave, cleanSine (48000.0, 1.0), 48000.0, 16));
    const auto misnamed = folder.file ("misnamed.mp3");
    // Only the name changes, the content stays WAV. After the move `wave` no longer points to an
    // existing file, so the case below uses `misnamed`.
    ASSERT_TRUE (wave.moveFileTo (misnamed));
    auto poisoned = cleanSine (48000.0, 1.0);
    // One bad sample in one channel is enough to refuse the whole file. The error names the start
    // of the chunk that holds it, frame 16384, not frame 20000 itself.
    poisoned.setSample (1, 20000, std::numeric_limits<float>::infinity());
    const auto infinite = folder.file ("infinite.wav");
    // Written with 32 bits because infinity has no integer PCM value and must survive in the file
    // for the tool to meet it.
    ASSERT_TRUE (quillfen::test::writeAudioFile (infinite, poisoned, 48000.0, 32));

    // A void `failingFrame` means the key is expected to be absent, as reading a missing property
    // also gives void.
    struct Case { juce::File file; juce::String error; juce::var failingFrame; };
    const Case cases[] = {
        { misnamed, "could not analyze: content is a WAV file, not MP3 as its extension says", {} },
        { infinite, "could not analyze: decoder output is not finite in chunk starting at source frame 16384", 16384 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::uint32 exitCode = 99;
        const auto json = measured (c.file, exitCode);
        ASSERT_TRUE (json.isObject());
        // A file that cannot be measured gives exit code 1, but the JSON object is still printed,
        // so the reason can be read from stdout.
        EXPECT_EQ (exitCode, 1u);
        EXPECT_EQ (json["phase"].toString(), "failed");
        EXPECT_EQ (json["error"].toString(), c.error);
        EXPECT_EQ (json["failingFrame"], c.failingFrame);
        // A refused file must not carry a loudness figure that could be taken for a result.
        EXPECT_FALSE (json.hasProperty ("integratedLufs"));
    }
#endif
}
} // namespace

} // namespace
} // namespace BatchQcMeasureToolTests
