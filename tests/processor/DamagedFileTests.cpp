// Damaged audio files never pass as good ones: every format the analysis reads, cut at
// several points, ends the way its damage says, in the application's pass and through
// quillfen-measure.
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "processor/FileAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace DamagedFileTests
{
namespace
{

using namespace quillfen::test;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int frames = 72000; // 1.5 s: four full chunks and a short one
    constexpr double levelDb = -6.0;

    enum class Outcome { refused, failed, ready };

    /** One cut of a file (and perhaps one byte changed in what is left) and how the pass
        must end on it. */
    struct Cut
    {
        juce::String name;
        std::int64_t bytes = 0;
        Outcome outcome = Outcome::ready;
        /** failed: the first frame the cut file does not hold completely. */
        std::int64_t firstMissingFrame = -1;
        /** failed: how far the failure may move, for formats that decode in blocks. */
        std::int64_t tolerance = 0;
        /** ready: the frames the analysis must report. */
        std::int64_t readyFrames = 0;
        /** A byte inverted in the copy; -1 for none. */
        std::int64_t changedByte = -1;
        juce::File file;
    };

    struct Format
    {
        const char* name;
        const char* extension;
        int bits; // 32: floating point
    };

    const Format formats[] = {
        { "Wav16", ".wav", 16 },  { "Wav24", ".wav", 24 },  { "WavFloat", ".wav", 32 },
        { "Aiff16", ".aiff", 16 }, { "Aiff24", ".aif", 24 }, { "Flac16", ".flac", 16 },
        { "Flac24", ".flac", 24 }, { "Mp3", ".mp3", 16 },
    };

    std::int64_t chunkStartOf (std::int64_t frame) { return frame / FileAnalysis::chunkFrames * FileAnalysis::chunkFrames; }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return data;
    }

    /** Where a FLAC stream's frames begin: after "fLaC" and its metadata blocks, each a
        byte with the last-block flag, a 24-bit length and the block. */
    std::int64_t flacFramesStart (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
        std::int64_t position = 4;
        for (bool last = false; ! last && position + 4 <= (std::int64_t) data.getSize();)
        {
            last = (bytes[position] & 0x80) != 0;
            position += 4 + ((std::int64_t) bytes[position + 1] << 16 | (std::int64_t) bytes[position + 2] << 8 | bytes[position + 3]);
        }
        return position;
    }

    /** The frames ffmpeg decodes from a file: the complete frames of a cut FLAC stream. */
    std::int64_t framesFfmpegDecodes (const juce::File& file)
    {
        const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + ".raw");
        const auto output = runCommand ({ "ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", file.getFullPathName(), "-f", "s16le", "-ac", "2",
                                          raw.getFullPathName() }, 60000);
        const auto decoded = raw.getSize() / 4;
        raw.deleteFile();
        return decoded;
    }

    juce::File writeCut (const TemporaryFolder& folder, const juce::MemoryBlock& original, const Format& format, Cut& cut)
    {
        cut.file = folder.file (juce::String (format.name) + "-" + cut.name.replaceCharacter (' ', '-') + format.extension);
        juce::MemoryBlock copy (original.getData(), (size_t) cut.bytes);
        if (cut.changedByte >= 0)
            static_cast<std::uint8_t*> (copy.getData())[cut.changedByte] ^= 0xff;
        EXPECT_TRUE (writeBytes (cut.file, copy.getData(), copy.getSize()));
        return cut.file;
    }

    /** The original file of a format and its cuts, with the outcome each must have. */
    struct CutTable
    {
        juce::File original;
        std::vector<Cut> cuts;

        CutTable (const TemporaryFolder& folder, const Format& format)
        {
            const auto signal = makeSine (rate, 2, 997.0, levelDb, frames / rate);
            const bool mp3 = juce::String (format.extension) == ".mp3";
            original = folder.file (juce::String (format.name) + "-original" + format.extension);
            if (mp3)
            {
                const auto source = folder.file ("mp3-source.wav");
                EXPECT_TRUE (writeAudioFile (source, signal, rate, 16));
                EXPECT_TRUE (encodeMp3 (source, original)) << "ffmpeg could not encode an MP3";
            }
            else
            {
                EXPECT_TRUE (writeAudioFile (original, signal, rate, format.bits));
            }

            const auto data = contentOf (original);
            const auto size = (std::int64_t) data.getSize();
            if (juce::String (format.extension) == ".flac")
                addFlacCuts (folder, format, data);
            else if (mp3)
                addMp3Cuts (data);
            else
            {
                // The sound data is the container's last chunk: it starts where the frames
                // end, counted back from the end of the file.
                const int bytesPerFrame = 2 * format.bits / 8;
                const auto dataStart = size - (std::int64_t) frames * bytesPerFrame;
                cuts = {
                    { "inside the format chunk", 24, Outcome::refused },
                    { "inside the data chunk header", dataStart - 4, Outcome::refused },
                    { "just after the header", dataStart, Outcome::failed, 0 },
                    { "in the middle", dataStart + (std::int64_t) bytesPerFrame * frames / 2 + 1, Outcome::failed, frames / 2 },
                    { "one byte short", size - 1, Outcome::failed, frames - 1 },
                };
                // A format tag the container's own reader does not know: the file is
                // refused, never handed to another format that might find frames in it.
                if (juce::String (format.extension) == ".wav")
                {
                    Cut unknownTag { "format tag unknown", size, Outcome::refused };
                    const auto* first = static_cast<const char*> (data.getData());
                    const char fmtId[] = "fmt ";
                    const auto* fmtChunk = std::search (first, first + size, fmtId, fmtId + 4);
                    EXPECT_NE (fmtChunk, first + size) << "no format chunk";
                    unknownTag.changedByte = (fmtChunk - first) + 8; // the format tag's low byte
                    if (fmtChunk != first + size)
                        cuts.push_back (unknownTag);
                }
            }
            if (! mp3)
                cuts.push_back ({ "uncut", size, Outcome::ready, -1, 0, frames });

            for (auto& cut : cuts)
                writeCut (folder, data, format, cut);
        }

        void addFlacCuts (const TemporaryFolder& folder, const Format& format, const juce::MemoryBlock& data)
        {
            // A frame holds at most 4608 frames at the framework's compression levels.
            constexpr std::int64_t flacBlock = 4608;
            const auto framesStart = flacFramesStart (data);
            const auto size = (std::int64_t) data.getSize();
            cuts = {
                { "inside the stream information", 20, Outcome::refused },
                { "inside the metadata", framesStart - 2, Outcome::refused },
                { "just after the header", framesStart, Outcome::failed, 0, flacBlock },
                { "in the middle", size / 2, Outcome::failed, -1, flacBlock },
                { "one byte short", size - 1, Outcome::failed, -1, flacBlock },
            };
            for (auto& cut : cuts)
                if (cut.outcome == Outcome::failed && cut.firstMissingFrame < 0)
                    cut.firstMissingFrame = framesFfmpegDecodes (writeCut (folder, data, format, cut));

            // One byte of audio changed: the frame's checksum no longer matches, and the
            // frames before it are those a cut at that byte leaves whole.
            Cut changed { "one audio byte changed", size, Outcome::failed, -1, flacBlock };
            changed.changedByte = size / 2 + 7;
            Cut before { "before the changed byte", changed.changedByte, Outcome::failed };
            changed.firstMissingFrame = framesFfmpegDecodes (writeCut (folder, data, format, before));
            cuts.push_back (changed);
        }

        void addMp3Cuts (const juce::MemoryBlock& data)
        {
            // The encoder writes an ID3v2 tag, a tag frame without audio, then frames of
            // 144 × 320000 / 48000 = 960 bytes (no padding at 48 kHz), 1152 frames each.
            constexpr std::int64_t frameBytes = 960;
            const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
            const std::int64_t id3End = 10 + ((std::int64_t) bytes[6] << 21 | (std::int64_t) bytes[7] << 14 | (std::int64_t) bytes[8] << 7 | bytes[9]);
            const auto audioStart = id3End + frameBytes;
            const auto size = (std::int64_t) data.getSize();
            EXPECT_EQ (bytes[audioStart], 0xff);
            EXPECT_EQ ((size - audioStart) % frameBytes, 0);
            const auto completeFrames = [&] (std::int64_t cut) { return (cut - audioStart) / frameBytes * 1152; };
            // A frame whose header is damaged, with whole frames after it: the stream is
            // damaged there, not cut, and reads fail from that frame on.
            Cut damaged { "a frame header damaged", size, Outcome::failed, completeFrames (audioStart + 40 * frameBytes), 1152 };
            damaged.changedByte = audioStart + 40 * frameBytes;
            cuts = {
                { "inside the ID3 tag", 20, Outcome::refused },
                { "inside the tag frame", audioStart - 100, Outcome::refused },
                { "just after the tag frame", audioStart, Outcome::refused },
                { "in the middle of a frame", audioStart + 30 * frameBytes + 480, Outcome::ready, -1, 0, completeFrames (audioStart + 30 * frameBytes) },
                { "one byte short", size - 1, Outcome::ready, -1, 0, completeFrames (size - 1) },
                damaged,
                { "uncut", size, Outcome::ready, -1, 0, completeFrames (size) },
            };
        }
    };

    class DamagedFile : public ::testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override { table = std::make_unique<CutTable> (folder, GetParam()); }

        TemporaryFolder folder;
        std::unique_ptr<CutTable> table;
    };

    std::string formatName (const ::testing::TestParamInfo<Format>& info) { return info.param.name; }
    void PrintTo (const Format& format, std::ostream* out) { *out << format.name; }
}

//==============================================================================
// Refused: the header is incomplete, so there is nothing to read. Failed: the read error
// rule, at the chunk holding the first frame the file lacks, with the result and the
// stores left as a failure leaves them. Ready: the length is what the file holds, never
// more; for MP3 that is its complete frames, without the decoder's guesses past them.
TEST_P (DamagedFile, EveryCutEndsAsItsDamageSays)
{
    const bool mp3 = juce::String (GetParam().extension) == ".mp3";
    auto waveform = std::make_unique<ProgrammeWaveform>();
    FileAnalysis analysis (*waveform);

    for (const auto& cut : table->cuts)
    {
        SCOPED_TRACE (cut.name + ", " + juce::String (cut.bytes) + " bytes");
        const auto idBefore = analysis.publication().analysisId;
        analysis.analyse (cut.file, FileAnalysis::Mode::full);
        ASSERT_TRUE (waitUntil ([&] { return ! analysis.isThreadRunning(); }, std::chrono::seconds (60)));
        const auto word = analysis.publication();
        const auto& r = analysis.result;

        if (cut.outcome == Outcome::ready)
        {
            ASSERT_EQ (word.phase, Phase::ready);
            EXPECT_DOUBLE_EQ (r.seconds * r.sampleRate, (double) cut.readyFrames);
            EXPECT_NEAR (r.integratedLufs, levelDb, 0.1);
            EXPECT_NEAR (r.truePeakDbtp, levelDb, mp3 ? 0.1 : 0.02);
            // The last column holds the sine's own peaks: nothing silent at the end. (An MP3
            // ends in the encoder's padding; its exact length and level say the same.)
            ASSERT_FALSE (r.wave.empty());
            if (! mp3)
            {
                EXPECT_NEAR (r.wave.back().max, juce::Decibels::decibelsToGain (levelDb), 0.01);
            }
            continue;
        }

        EXPECT_EQ (word.phase, Phase::failed);
        EXPECT_EQ (word.analysisId, idBefore);
        EXPECT_FALSE (r.hasResult);
        EXPECT_FALSE (analysis.spectrogram.ready.load());
        EXPECT_EQ (analysis.spectrogram.rowCount.load(), 0);
        EXPECT_FALSE (analysis.history.ready.load());

        const auto failingFrame = analysis.failingFrame.load();
        if (cut.outcome == Outcome::refused)
        {
            EXPECT_EQ (failingFrame, -1);
            continue;
        }
        EXPECT_EQ (failingFrame % FileAnalysis::chunkFrames, 0);
        // The chunk holds the first missing frame, or a frame within one reader block of it.
        EXPECT_LE (failingFrame, cut.firstMissingFrame + cut.tolerance) << "first missing frame " << cut.firstMissingFrame;
        EXPECT_GT (failingFrame + FileAnalysis::chunkFrames, cut.firstMissingFrame - cut.tolerance) << "first missing frame " << cut.firstMissingFrame;
        if (cut.tolerance == 0)
        {
            EXPECT_EQ (failingFrame, chunkStartOf (cut.firstMissingFrame));
        }
    }
}

// The same cuts through quillfen-measure: a damaged copy exits non-zero with "error" and,
// for a read error, the frame of the failing chunk; a readable one exits 0 with its length.
TEST_P (DamagedFile, MeasureToolReportsEveryDamagedCopyAsAnError)
{
#ifndef QUILLFEN_MEASURE_TOOL
    GTEST_SKIP() << "quillfen-measure is not built (QUILLFEN_BUILD_BENCHMARKS is off)";
#else
    for (const auto& cut : table->cuts)
    {
        SCOPED_TRACE (cut.name);
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { QUILLFEN_MEASURE_TOOL, cut.file.getFullPathName() }, juce::ChildProcess::wantStdOut));
        const auto output = tool.readAllProcessOutput();
        ASSERT_TRUE (tool.waitForProcessToFinish (60000));
        const auto json = juce::JSON::parse (output);
        ASSERT_TRUE (json.isObject()) << output;

        if (cut.outcome == Outcome::ready)
        {
            EXPECT_EQ (tool.getExitCode(), 0u);
            EXPECT_FALSE (json.hasProperty ("error"));
            EXPECT_DOUBLE_EQ ((double) json["seconds"] * rate, (double) cut.readyFrames);
            continue;
        }

        EXPECT_NE (tool.getExitCode(), 0u);
        EXPECT_TRUE (json["error"].toString().isNotEmpty()) << output;
        EXPECT_EQ (json["phase"].toString(), "failed");
        if (cut.outcome == Outcome::refused)
        {
            EXPECT_FALSE (json.hasProperty ("failingFrame")) << output;
        }
        else
        {
            EXPECT_EQ ((juce::int64) json["failingFrame"] % FileAnalysis::chunkFrames, 0) << output;
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, DamagedFile, ::testing::ValuesIn (formats), formatName);

} // namespace
} // namespace DamagedFileTests
