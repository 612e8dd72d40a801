// Damaged copies of small valid files through the real file analysis: every copy ends ready
// or failed in time, none leaves its thread behind, and none that ends ready reads as more
// frames than the original holds. Run under ASan and UBSan, this is the analysis's fuzz test.
#include "support/processor/AudioFileFixtures.h"
#include "support/ByteMutator.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "processor/FileAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MutatedFileTests
{
namespace
{

using namespace quillfen::test;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    constexpr int copies = 300;
    /** Fixed, so that a failing copy is made again on the next run. */
    constexpr std::int64_t seed = 0x5eed18;
    constexpr double rate = 44100.0;

    struct MutatedFormat
    {
        const char* name;
        const char* extension;
        int bits;
    };

    const MutatedFormat formats[] = { { "Wav", ".wav", 16 }, { "Aiff", ".aiff", 24 }, { "Flac", ".flac", 16 }, { "Mp3", ".mp3", 16 } };

    class MutatedFile : public ::testing::TestWithParam<MutatedFormat>
    {
    };

    std::string formatName (const ::testing::TestParamInfo<MutatedFormat>& info) { return info.param.name; }
    void PrintTo (const MutatedFormat& format, std::ostream* out) { *out << format.name; }
}

TEST_P (MutatedFile, EveryCopyEndsReadyOrFailedAndNeverHoldsMoreFrames)
{
    const auto& format = GetParam();
    TemporaryFolder folder;
    // A twentieth of a second of a sine: small enough that the changed bytes often hit the
    // headers and that 300 passes stay quick under the sanitizers, long enough for a few
    // MP3 frames.
    const auto signal = makeSine (rate, 2, 997.0, -6.0, 0.05);
    const auto original = folder.file (juce::String ("original") + format.extension);
    if (juce::String (format.extension) == ".mp3")
    {
        const auto source = folder.file ("source.wav");
        ASSERT_TRUE (writeAudioFile (source, signal, rate, 16));
        ASSERT_TRUE (encodeMp3 (source, original)) << "ffmpeg could not encode an MP3";
    }
    else
    {
        ASSERT_TRUE (writeAudioFile (original, signal, rate, format.bits));
    }

    auto waveform = std::make_unique<ProgrammeWaveform>();
    FileAnalysis analysis (*waveform);
    const int threadsBefore = threadsOfThisProcess();
    const auto endsInTime = [&] { return analysis.waitForThreadToExit (30000); };

    analysis.analyse (original, FileAnalysis::Mode::full);
    ASSERT_TRUE (endsInTime());
    ASSERT_EQ (analysis.publication().phase, Phase::ready);
    const auto originalFrames = std::llround (analysis.result.seconds * analysis.result.sampleRate);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (original.loadFileAsData (bytes));
    ByteMutator mutator (seed);
    const auto copyFile = folder.file (juce::String ("copy") + format.extension);
    int ready = 0, failed = 0;

    for (int i = 0; i < copies; ++i)
    {
        const auto copy = mutator.next (bytes);
        ASSERT_TRUE (writeBytes (copyFile, copy.bytes.getData(), copy.bytes.getSize()));
        // Mostly the summary (batch mode); every 25th copy also builds every store, whose
        // set-up and end cost a short file far more than its pass.
        analysis.analyse (copyFile, i % 25 == 0 ? FileAnalysis::Mode::full : FileAnalysis::Mode::batch);
        ASSERT_TRUE (endsInTime()) << "copy " << i << " (" << copy.description << ") did not end";

        const auto phase = analysis.publication().phase;
        ASSERT_TRUE (phase == Phase::ready || phase == Phase::failed) << "copy " << i << " (" << copy.description << ")";
        if (phase == Phase::ready)
        {
            ++ready;
            EXPECT_LE (std::llround (analysis.result.seconds * analysis.result.sampleRate), originalFrames)
                << "copy " << i << " (" << copy.description << ")";
        }
        else
        {
            ++failed;
            EXPECT_FALSE (analysis.result.hasResult) << "copy " << i << " (" << copy.description << ")";
        }
    }

    // A pass's thread is gone once its function has returned and the system has reaped it.
    EXPECT_TRUE (waitUntil ([&] { return threadsOfThisProcess() <= threadsBefore; }));
    // The copies reach both ends: some survive their damage, some are caught by it.
    EXPECT_GT (ready, 0);
    EXPECT_GT (failed, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, MutatedFile, ::testing::ValuesIn (formats), formatName);

} // namespace
} // namespace MutatedFileTests
