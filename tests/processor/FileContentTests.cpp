// A file is measured only when its content is what its name promises: random bytes and
// other containers named ".mp3", and MPEG audio or another container under a PCM name, end
// failed with a text that names the content; real MP3 files of every common kind keep their
// loudness as ffmpeg's ebur128 filter measures it; decoded samples that are not finite fail
// the pass.
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "processor/FileAnalysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace FileContentTests
{
namespace
{

using namespace quillfen::test;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    constexpr double rate = 44100.0;
    constexpr double programmeSeconds = 3.0;
    /** ffmpeg prints the integrated loudness to a tenth; both decoders see the same frames. */
    constexpr double loudnessToleranceLu = 0.3;

    /** Runs ffmpeg (an argument list, no shell) quietly; true when it succeeded. */
    bool ffmpeg (const juce::StringArray& arguments)
    {
        juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command, 0))
            return false;
        if (! process.waitForProcessToFinish (60000))
        {
            process.kill();
            return false;
        }
        return process.getExitCode() == 0;
    }

    /** The integrated loudness of ffmpeg's ebur128 filter, a mono file measured as dual mono
        (the file pass copies its channel to both sides); NaN when there is none. */
    double ffmpegIntegratedLufs (const juce::File& file)
    {
        const auto output = runCommand ({ "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                          "-af", "ebur128=dualmono=true:framelog=verbose", "-f", "null", "-" }, 60000);
        const auto summary = output.fromLastOccurrenceOf ("Integrated loudness:", false, false);
        const auto value = summary.fromFirstOccurrenceOf ("I:", false, false).trimStart().upToFirstOccurrenceOf (" ", false, false);
        return value.containsOnly ("-.0123456789") && value.isNotEmpty() ? value.getDoubleValue()
                                                                         : std::numeric_limits<double>::quiet_NaN();
    }

    juce::MemoryBlock randomBytes (int length, std::int64_t seed)
    {
        juce::MemoryBlock bytes ((size_t) length);
        juce::Random random (seed);
        auto* data = static_cast<std::uint8_t*> (bytes.getData());
        for (int i = 0; i < length; ++i)
            data[i] = (std::uint8_t) random.nextInt (256);
        return bytes;
    }

    bool writeRandom (const juce::File& file, int length, std::int64_t seed)
    {
        const auto bytes = randomBytes (length, seed);
        return writeBytes (file, bytes.getData(), bytes.getSize());
    }

    /** `prefix` followed by the bytes of `source`. */
    bool writeAfter (const juce::File& file, const juce::MemoryBlock& prefix, const juce::File& source)
    {
        juce::MemoryBlock bytes (prefix);
        juce::MemoryBlock rest;
        if (! source.loadFileAsData (rest))
            return false;
        bytes.append (rest.getData(), rest.getSize());
        return writeBytes (file, bytes.getData(), bytes.getSize());
    }

    /** The source files every encoded row starts from, written once. */
    struct Sources
    {
        TemporaryFolder folder;
        juce::File stereo = folder.file ("stereo.wav");
        juce::File mono = folder.file ("mono.wav");
        juce::File clip = folder.file ("clip.wav");
        juce::File cbr = folder.file ("cbr.mp3");

        bool make()
        {
            auto programme = makeBenchmarkProgramme (rate, programmeSeconds, false);
            auto single = programme;
            single.setSize (1, single.getNumSamples(), true);
            return writeAudioFile (stereo, programme, rate, 16) && writeAudioFile (mono, single, rate, 16)
                && writeAudioFile (clip, makeSine (rate, 2, 997.0, -12.0, 0.02), rate, 16)
                && encode (stereo, cbr, { "-b:a", "192k", "-id3v2_version", "0" });
        }

        /** An MP3 of `source` with ffmpeg's encoder and the given options. */
        static bool encode (const juce::File& source, const juce::File& destination, const juce::StringArray& options)
        {
            juce::StringArray arguments { "-i", source.getFullPathName(), "-codec:a", "libmp3lame" };
            arguments.addArray (options);
            arguments.addArray ({ "-f", "mp3", destination.getFullPathName() });
            return ffmpeg (arguments);
        }

        /** Another container of the stereo source, with ffmpeg. */
        bool convert (const juce::File& destination, const juce::StringArray& options) const
        {
            juce::StringArray arguments { "-i", stereo.getFullPathName() };
            arguments.addArray (options);
            arguments.add (destination.getFullPathName());
            return ffmpeg (arguments);
        }

        /** The stereo source through the framework's writer for `extension`. */
        bool write (const juce::File& destination, const juce::String& extension, int bits = 16) const
        {
            const auto written = folder.file ("written" + extension);
            auto programme = makeBenchmarkProgramme (rate, programmeSeconds, false);
            return writeAudioFile (written, programme, rate, bits) && written.moveFileTo (destination);
        }
    };

    enum class Ends
    {
        refusedNamingContent, // failed at opening, with the content named
        refused,              // failed at opening, without a known cause
        notFinite,            // failed at the chunk that holds a sample that is not finite
        ready                 // measured: as loud as ffmpeg says, a clip at least read
    };

    struct Row
    {
        juce::String name;
        std::function<bool (const Sources&, const juce::File&)> make;
        Ends ends;
        juce::String detail;         // failureDetail() of a failed row
        std::int64_t failingFrame = -1;
        bool compareLoudness = true; // ready: a clip too short to gate is only read
    };

    juce::File floatWavWith (const Sources& sources, const juce::File& file, int frame, float value, bool& ok)
    {
        auto programme = makeBenchmarkProgramme (rate, programmeSeconds, false);
        programme.setSample (1, frame, value);
        const auto written = sources.folder.file ("float.wav");
        ok = writeAudioFile (written, programme, rate, 32) && written.moveFileTo (file);
        return file;
    }

    juce::MemoryBlock emptyId3Tag()
    {
        const std::uint8_t header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0 };
        return { header, sizeof (header) };
    }

    std::vector<Row> rows()
    {
        using S = const Sources&;
        using F = const juce::File&;
        const auto copyOf = [] (juce::File Sources::*member) { return [member] (S s, F f) { return (s.*member).copyFileTo (f); }; };
        const auto random = [] (int length, std::int64_t seed) { return [=] (S, F f) { return writeRandom (f, length, seed); }; };
        const auto encoded = [] (juce::File Sources::*member, juce::StringArray options)
        {
            return [member, options] (S s, F f) { return Sources::encode (s.*member, f, options); };
        };
        const auto notMp3 = [] (const char* content) { return "content is " + juce::String (content) + ", not MP3 as its extension says"; };
        const juce::String mpegNot = "content is MPEG audio, not ";

        std::vector<Row> table {
            // Random bytes: each of these seeds used to be taken for MPEG frames and measured.
            { "random 4 KiB seed 8.mp3", random (4096, 8), Ends::refused },
            { "random 4 KiB seed 10.mp3", random (4096, 10), Ends::refused },
            { "random 64 KiB seed 2.mp3", random (65536, 2), Ends::refused },
            { "random 64 KiB seed 3.mp3", random (65536, 3), Ends::refused },
            { "random 64 KiB seed 4.mp3", random (65536, 4), Ends::refused },
            { "random 1 MiB seed 1.mp3", random (1 << 20, 1), Ends::refused },

            // Other containers under an MP3 name.
            { "wav.mp3", [] (S s, F f) { return s.write (f, ".wav"); }, Ends::refusedNamingContent, notMp3 ("a WAV file") },
            { "rf64.mp3", [] (S s, F f) { return s.convert (f, { "-rf64", "always", "-f", "wav" }); }, Ends::refusedNamingContent, notMp3 ("a WAV file") },
            { "aiff.mp3", [] (S s, F f) { return s.write (f, ".aiff"); }, Ends::refusedNamingContent, notMp3 ("an AIFF file") },
            { "aifc.mp3", [] (S s, F f) { return s.convert (f, { "-c:a", "pcm_f32be", "-f", "aiff" }); }, Ends::refusedNamingContent, notMp3 ("an AIFF file") },
            { "flac.mp3", [] (S s, F f) { return s.write (f, ".flac"); }, Ends::refusedNamingContent, notMp3 ("a FLAC file") },
            { "flac after an ID3v2 tag.mp3", [] (S s, F f)
              {
                  const auto flac = s.folder.file ("tagged source.flac");
                  return s.write (flac, ".flac") && writeAfter (f, emptyId3Tag(), flac);
              }, Ends::refusedNamingContent, notMp3 ("a FLAC file") },
            { "vorbis.mp3", [] (S s, F f) { return s.convert (f, { "-c:a", "libvorbis", "-f", "ogg" }); }, Ends::refusedNamingContent, notMp3 ("an Ogg file") },
            { "aac.mp3", [] (S s, F f) { return s.convert (f, { "-c:a", "aac", "-f", "mp4" }); }, Ends::refusedNamingContent, notMp3 ("an MP4 file") },

            // MPEG audio and other containers under PCM names.
            { "mpeg.wav", copyOf (&Sources::cbr), Ends::refusedNamingContent, mpegNot + "WAV as its extension says" },
            { "mpeg.aiff", copyOf (&Sources::cbr), Ends::refusedNamingContent, mpegNot + "AIFF as its extension says" },
            { "mpeg.flac", copyOf (&Sources::cbr), Ends::refusedNamingContent, mpegNot + "FLAC as its extension says" },
            { "flac.wav", [] (S s, F f) { return s.write (f, ".flac"); }, Ends::refusedNamingContent, "content is a FLAC file, not WAV as its extension says" },
            { "vorbis.wav", [] (S s, F f) { return s.convert (f, { "-c:a", "libvorbis", "-f", "ogg" }); }, Ends::refusedNamingContent, "content is an Ogg file, not WAV as its extension says" },
            { "wav.aif", [] (S s, F f) { return s.write (f, ".wav"); }, Ends::refusedNamingContent, "content is a WAV file, not AIFF as its extension says" },
            { "aiff.flac", [] (S s, F f) { return s.write (f, ".aiff"); }, Ends::refusedNamingContent, "content is an AIFF file, not FLAC as its extension says" },

            // Real MP3 files.
            { "cbr.mp3", copyOf (&Sources::cbr), Ends::ready },
            { "vbr 48 kHz.mp3", encoded (&Sources::stereo, { "-q:a", "2", "-ar", "48000", "-id3v2_version", "0" }), Ends::ready },
            { "id3v2 tag.mp3", encoded (&Sources::stereo, { "-b:a", "256k", "-metadata", "title=Master", "-metadata", "artist=Quillfen" }), Ends::ready },
            { "mono.mp3", encoded (&Sources::mono, { "-b:a", "128k" }), Ends::ready },
            { "32 kHz.mp3", encoded (&Sources::stereo, { "-b:a", "128k", "-ar", "32000" }), Ends::ready },
            { "no tag frame.mp3", encoded (&Sources::stereo, { "-b:a", "160k", "-write_xing", "0", "-id3v2_version", "0" }), Ends::ready },
            { "id3v1 tag.mp3", encoded (&Sources::stereo, { "-b:a", "192k", "-write_id3v1", "1", "-metadata", "title=Master" }), Ends::ready },
            { "junk before the frames.mp3", [] (S s, F f) { return writeAfter (f, randomBytes (20000, 5), s.cbr); }, Ends::ready },
            { "clip of two frames.mp3", encoded (&Sources::clip, { "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0" }), Ends::ready, {}, -1, false },
            { "clip of two frames and a tag frame.mp3", encoded (&Sources::clip, { "-b:a", "128k" }), Ends::ready, {}, -1, false },
            { "clip of two frames and an id3v1 tag.mp3", encoded (&Sources::clip, { "-b:a", "128k", "-write_xing", "0", "-write_id3v1", "1", "-metadata", "title=Clip" }),
              Ends::ready, {}, -1, false },

            // Further into the file than the framework's decoder looks for a first frame.
            { "junk past the bound.mp3", [] (S s, F f) { return writeAfter (f, randomBytes (40000, 5), s.cbr); }, Ends::refused },
        };

        // Samples that are not numbers, in the second chunk and in the first.
        table.push_back ({ "nan.wav", [] (S s, F f) { bool ok = false; floatWavWith (s, f, 20000, std::numeric_limits<float>::quiet_NaN(), ok); return ok; },
                           Ends::notFinite, "decoder output is not finite in chunk starting at source frame 16384", 16384 });
        table.push_back ({ "infinity.wav", [] (S s, F f) { bool ok = false; floatWavWith (s, f, 100, std::numeric_limits<float>::infinity(), ok); return ok; },
                           Ends::notFinite, "decoder output is not finite in chunk starting at source frame 0", 0 });
        return table;
    }
}

//==============================================================================
TEST (FileContent, AFileIsMeasuredOnlyWhenItsContentIsWhatItsNamePromises)
{
    Sources sources;
    ASSERT_TRUE (sources.make()) << "ffmpeg (one of scripts/install-deps) could not make the sources";

    auto waveform = std::make_unique<ProgrammeWaveform>();
    FileAnalysis analysis (*waveform);
    const int threadsBefore = threadsOfThisProcess();

    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.name);
        const auto file = sources.folder.file (row.name);
        ASSERT_TRUE (row.make (sources, file)) << "could not make the file";

        // Batch mode where the file is measured: the same reader and loudness without the
        // stores, which only slow the sanitizer runs. A refusal happens before either.
        const auto idBefore = analysis.publication().analysisId;
        analysis.analyse (file, row.ends == Ends::ready ? FileAnalysis::Mode::batch : FileAnalysis::Mode::full);
        ASSERT_TRUE (waitUntil ([&] { return ! analysis.isThreadRunning(); }, std::chrono::seconds (120)));
        const auto word = analysis.publication();

        if (row.ends == Ends::ready)
        {
            ASSERT_EQ (word.phase, Phase::ready) << analysis.failureDetail();
            EXPECT_TRUE (analysis.result.hasResult);
            EXPECT_EQ (analysis.failureDetail(), "");
            EXPECT_GT (analysis.result.seconds, 0.0);
            if (row.compareLoudness)
            {
                const auto reference = ffmpegIntegratedLufs (file);
                ASSERT_FALSE (std::isnan (reference)) << "ffmpeg gave no integrated loudness";
                EXPECT_NEAR (analysis.result.integratedLufs, reference, loudnessToleranceLu);
            }
            continue;
        }

        EXPECT_EQ (word.phase, Phase::failed);
        EXPECT_EQ (word.analysisId, idBefore);
        EXPECT_FALSE (analysis.result.hasResult);
        EXPECT_EQ (analysis.failingFrame.load(), row.failingFrame);
        EXPECT_EQ (analysis.failureDetail(), row.detail);
        if (row.detail.isNotEmpty())
        {
            EXPECT_EQ (analysis.failureSentence(), row.detail.substring (0, 1).toUpperCase() + row.detail.substring (1) + ".");
        }
    }

    // A pass's thread is gone once its function has returned and the system has reaped it.
    EXPECT_TRUE (waitUntil ([&] { return threadsOfThisProcess() <= threadsBefore; }));
}

} // namespace
} // namespace FileContentTests
