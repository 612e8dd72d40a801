/*
 * Runs the AAC preview with a real ffmpeg instead of scripts and checks what comes out. A loud
 * programme is written in several source formats, encoded and decoded by the preview, and the
 * decoded file is then read for its format and analysed through the preview's own session. The
 * analysis feeds the report text, whose lines are compared with the measured values. A last test
 * gives a sample rate that the encoder does not take.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcAacPreview.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BatchQcAacRoundTripTests
{
namespace
{

using namespace quillfen::test;

// The round trip through Debian's ffmpeg, as the user's machine runs it.

namespace
{
    const juce::String ffmpegPath { "/usr/bin/ffmpeg" };

    // Only the ffmpeg list is replaced. The converter keeps its default path, so the ffmpeg status
    // expected below also means that the converter did not deliver a result.
    BatchQcAacPreview::Tools debianFfmpeg()
    {
        BatchQcAacPreview::Tools tools;
        tools.ffmpegCandidates = { ffmpegPath };
        return tools;
    }

    struct Decoded
    {
        double rate = 0.0;
        juce::int64 frames = 0;
        int bits = 0;
        bool floatingPoint = false;
    };

    Decoded readDecoded (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // An unreadable file gives zeros, so the caller's comparisons fail with a message instead
        // of the test crashing on a null reader.
        if (reader == nullptr)
            return {};
        return { reader->sampleRate, reader->lengthInSamples, (int) reader->bitsPerSample, reader->usesFloatingPointData };
    }

    /** A programme loud enough for overs after the encode: a full-scale square-ish burst. */
    juce::AudioBuffer<float> hotProgramme (double rate, double seconds)
    {
        auto signal = makeSine (rate, 2, 997.0, -1.0, seconds);
        // Tripling and then clamping flattens each sample that was beyond 0.33 either way, since 3
        // x 0.33 is 0.99. The steep, flat-topped wave is what makes the lossy encode overshoot.
        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (channel, i, juce::jlimit (-0.99f, 0.99f, 3.0f * signal.getSample (channel, i)));
        return signal;
    }

    bool analyseFully (FileSession& session, const juce::File& file)
    {
        session.analysis.analyse (file, FileAnalysis::Mode::full);
        // Leaving the analysing phase can also mean failure, so the session is asked afterwards
        // whether it really has a result. On a timeout the second check is not reached.
        return waitUntil ([&session] { return session.analysis.publication().phase != FileAnalysis::AnalysisPhase::analysing; },
                          std::chrono::seconds (120))
            && session.isAnalysed();
    }
}

TEST (BatchQcAacRoundTrip, DebianFfmpegRoundTripsEachSourceFormat)
{
    // A missing ffmpeg is a failure and not a skip, so a machine that was set up incompletely
    // cannot pass by running nothing.
    if (! BatchQcAacPreview::isRegularFile (ffmpegPath))
        GTEST_FAIL() << "ffmpeg is installed by scripts/install-deps";

    TemporaryFolder folder;
    struct Case
    {
        const char* name;
        double rate;
        int bits;
        bool mp3;
    };
    // All rates are at most 48000, so the preview does not resample and the decoded rate can be
    // compared with the source's own. The MP3 case goes through a 16-bit WAV first and does not
    // use its bits value.
    const std::vector<Case> cases {
        { "master.wav", 44100.0, 16, false }, { "master-24.wav", 48000.0, 24, false },
        { "master.flac", 44100.0, 24, false }, { "master.aiff", 48000.0, 16, false },
        { "master.mp3", 44100.0, 16, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double seconds = 3.0;
        auto source = folder.file (c.name);
        if (c.mp3)
        {
            const auto wav = folder.file ("for-mp3.wav");
            ASSERT_TRUE (writeAudioFile (wav, hotProgramme (c.rate, seconds), c.rate, 16));
            ASSERT_TRUE (encodeMp3 (wav, source));
        }
        else
            ASSERT_TRUE (writeAudioFile (source, hotProgramme (c.rate, seconds), c.rate, c.bits));

        auto preview = std::make_unique<BatchQcAacPreview> (source, c.rate, seconds, debianFfmpeg());
        ASSERT_TRUE (waitUntil ([&preview] { return preview->status.load() != BatchQcAacPreview::running; },
                                std::chrono::seconds (120)));
        ASSERT_EQ (preview->status.load(), BatchQcAacPreview::ffmpegEncoder);

        // Only the decoded file is left once the thread ended.
        EXPECT_FALSE (preview->tempFolder.getChildFile ("source.caf").exists());
        EXPECT_FALSE (preview->tempFolder.getChildFile ("preview.m4a").exists());
        EXPECT_EQ (preview->decodedFile.getFileName(), "AAC preview.wav");

        const auto decoded = readDecoded (preview->decodedFile);
        EXPECT_EQ (decoded.rate, c.rate);
        // 32-bit float can hold samples beyond full scale, so the overshoot from the encode is
        // still there to be measured.
        EXPECT_EQ (decoded.bits, 32);
        EXPECT_TRUE (decoded.floatingPoint);
        // Three seconds make 132300 frames at 44100 and 144000 at 48000.
        const auto sourceFrames = (juce::int64) std::llround (c.rate * seconds);
        if (c.mp3)
        {
            // MP3 coding adds delay and padding, so the length may differ by a tenth of a second,
            // which is 4410 frames at 44100.
            EXPECT_NEAR ((double) decoded.frames, (double) sourceFrames, 0.1 * c.rate);
        }
        else
        {
            // AAC works in whole blocks and would pad the end; the exact match depends on the
            // length given to the decode step.
            EXPECT_EQ (decoded.frames, sourceFrames);
        }

        ASSERT_TRUE (analyseFully (*preview->session, preview->decodedFile));
        // A reference into the session, so it must not be used once the last holder has let go at
        // the end of the loop.
        const auto& result = preview->session->analysis.result;
        ASSERT_TRUE (result.delivery.truePeakValid);

        BatchQcWorkspace::Entry entry;
        entry.path = source;
        entry.seconds = seconds;
        entry.rate = c.rate;
        // Set by hand and not measured, so the report's source line has a known text, -0.50 dBTP,
        // with two decimals.
        entry.truePeak = -0.5f;
        const auto report = BatchQcWorkspace::aacReportText (preview->status.load(), result, entry);
        const auto lines = juce::StringArray::fromLines (report);
        // Stops the test here if the report is too short, because the next checks index the first
        // three lines.
        ASSERT_GE (lines.size(), 3);
        EXPECT_EQ (lines[0], "AAC ROUNDTRIP | FFmpeg AAC-LC, 256 kbps target");
        EXPECT_EQ (lines[1], "Decoded true peak " + juce::String (result.delivery.truePeakDbtp, 2) + " dBTP at "
                                 + juce::String (result.delivery.truePeakSeconds, 3) + " s | "
                                 + juce::String ((int) result.delivery.truePeakOverEvents) + " over events.");
        EXPECT_EQ (lines[2], "Source true peak -0.50 dBTP.");
        // The exact line count is checked only where the decoded length equals the source's.
        if (! c.mp3)
        {
            EXPECT_EQ (lines.size(), 3) << report;
        }
        // A hot square-ish programme overshoots after the lossy encode.
        EXPECT_GT (result.delivery.truePeakDbtp, -0.5f);

        // Copied because the preview that owns the path is destroyed before the folder is checked.
        const auto tempFolder = preview->tempFolder;
        auto holder = preview->session;
        preview.reset();
        EXPECT_TRUE (tempFolder.isDirectory());
        holder.reset();
        EXPECT_FALSE (tempFolder.exists());
    }
}

TEST (BatchQcAacRoundTrip, ARateTheEncoderRefusesFails)
{
    TemporaryFolder folder;
    const auto source = folder.file ("odd.wav");
    // 37800 is not one of AAC's standard sampling rates, and it is below 48000. The WAV itself is
    // valid, so the failure comes from the encode and not from the source.
    ASSERT_TRUE (writeAudioFile (source, makeSine (37800.0, 2, 997.0, -6.0, 1.0), 37800.0, 16));
    BatchQcAacPreview preview (source, 37800.0, 1.0, debianFfmpeg());
    ASSERT_TRUE (waitUntil ([&preview] { return preview.status.load() != BatchQcAacPreview::running; },
                            std::chrono::seconds (60)));
    EXPECT_EQ (preview.status.load(), BatchQcAacPreview::failed);
    EXPECT_FALSE (preview.tempFolder.getChildFile ("preview.m4a").exists());
}

} // namespace
} // namespace BatchQcAacRoundTripTests
