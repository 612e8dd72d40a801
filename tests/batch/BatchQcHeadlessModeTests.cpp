/*
 * Runs the measure tool as a child process in its `--batch-qc` mode and judges it only from
 * outside: exit code, one JSON value per output line, and the files it leaves on disk. Each test
 * gets a temporary folder from the fixture, writes synthetic signals into its `masters` subfolder,
 * and passes paths and options to `runBatchQc`. The returned lines are then checked by position:
 * the tracks come first, in the order of their names or arguments, and a closing line follows
 * them. Where a figure needs an outside opinion, ffmpeg measures the same audio. The tests exist
 * only when `QUILLFEN_MEASURE_TOOL` is defined, since that macro is the path of the program to
 * start.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcFile.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace BatchQcHeadlessModeTests
{
namespace
{

using namespace quillfen::test;

#ifdef QUILLFEN_MEASURE_TOOL
namespace
{
    struct ToolRun
    {
        // Stays -1 when the tool could not be started or was killed after the timeout. No test
        // expects -1, so such a run cannot pass for a success (0) or a refusal (2).
        int exitCode = -1;
        std::vector<juce::var> lines;
        // The raw text is kept beside the parsed lines so that a failed assertion can print what
        // the tool really said.
        juce::String output;
    };

    /** Runs `quillfen-measure --batch-qc` with `arguments` as a user would; one parsed JSON
        value per output line. */
    ToolRun runBatchQc (const juce::StringArray& arguments)
    {
        ToolRun run;
        juce::StringArray command { QUILLFEN_MEASURE_TOOL, "--batch-qc" };
        command.addArray (arguments);
        juce::ChildProcess tool;
        // Only stdout is requested. Anything the tool writes to stderr stays out of `output` and
        // so cannot upset the line counts.
        if (! tool.start (command, juce::ChildProcess::wantStdOut))
            return run;
        // Reading comes before waiting: it drains the pipe until the child closes it. A child with
        // much to print would otherwise block on a full pipe while the test waited for it to exit.
        run.output = tool.readAllProcessOutput();
        if (! tool.waitForProcessToFinish (300000))
        {
            tool.kill();
            return run;
        }
        run.exitCode = (int) tool.getExitCode();
        // Blank lines are dropped, but a line that is not JSON still adds a void value. Stray text
        // on stdout therefore shows up as a wrong line count in the tests.
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.trim().isNotEmpty())
                run.lines.push_back (juce::JSON::parse (line));
        return run;
    }

    struct LoudnessReference
    {
        double integratedLufs = 0.0;
        double truePeakDbtp = 0.0;
    };

    /** ffmpeg's ebur128 filter on `file` (integrated loudness and true peak, one decimal);
        nothing when ffmpeg is missing or printed no summary. */
    std::optional<LoudnessReference> ffmpegLoudness (const juce::File& file)
    {
        juce::ChildProcess ffmpeg;
        const juce::StringArray arguments { "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                            "-filter_complex", "ebur128=peak=true", "-f", "null", "-" };
        // ffmpeg logs the filter's results to stderr, so that stream must be captured here, unlike
        // in `runBatchQc`.
        if (! ffmpeg.start (arguments, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
            return std::nullopt;
        const auto output = ffmpeg.readAllProcessOutput();
        ffmpeg.waitForProcessToFinish (60000);
        // The filter also logs running values that have an `I:` field of their own. Cutting to the
        // text after the last `Summary:` makes the searches below find the final figures.
        const auto summary = output.fromLastOccurrenceOf ("Summary:", false, false);
        if (summary.isEmpty())
            return std::nullopt;
        LoudnessReference reference;
        // `getDoubleValue` reads the leading number and stops at the unit, so " -23.0 LUFS" gives
        // -23.0.
        reference.integratedLufs = summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
        // Two steps are needed: first the `True peak:` heading, then the `Peak:` line under it.
        // The search is case-sensitive, so the heading itself does not match `Peak:`.
        reference.truePeakDbtp = summary.fromFirstOccurrenceOf ("True peak:", false, false)
                                     .fromFirstOccurrenceOf ("Peak:", false, false).trim().getDoubleValue();
        return reference;
    }

    /** A sine at a quarter of the rate with a 45° phase: every sample lands 3 dB below the
        crest, so only a reconstructed (true) peak sees its level. */
    juce::AudioBuffer<float> quarterRateSine (double rate, double amplitude, double seconds)
    {
        // The rate sets only the number of frames. The tone is a quarter of whatever rate the file
        // is later written with, because the phase advances by a fixed 90° per frame.
        const int frames = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            // The phases are 45°, 135°, 225° and 315°, so the samples run +0.707, +0.707, -0.707,
            // -0.707 times the amplitude. With an amplitude of 0.944 (-0.5 dB) each sample has a
            // magnitude of about 0.668, or -3.5 dB.
            const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        return buffer;
    }

    // Gives each test its own folder, with the audio in `masters` and the batch file beside it, so
    // scanning `masters` never meets the batch file.
    struct BatchQcHeadlessMode : ::testing::Test
    {
        // Must stay the first member: the two paths below are built from it, and members are
        // initialised in the order they are declared.
        TemporaryFolder folder;
        // Only a path. Nothing is created here, and a test that wants a stored batch has to pass
        // it with `--batch-file`.
        juce::File batchFile = folder.file ("batch.json");
        juce::File masters = folder.file ("masters");

        void SetUp() override { ASSERT_TRUE (masters.createDirectory()); }

        // Writes a 24-bit file into `masters` and returns its path. `rate` must be the one the
        // signal was made with, or pitch and duration change. The check is an EXPECT because a
        // gtest ASSERT cannot be used in a function that returns a value.
        juce::File write (const juce::String& name, const juce::AudioBuffer<float>& signal, double rate = 48000.0)
        {
            const auto file = masters.getChildFile (name);
            EXPECT_TRUE (writeAudioFile (file, signal, rate, 24));
            return file;
        }
    };
}

// Covers a whole scan: the printed figures against ffmpeg, the skipped file, the stored batch, and
// a second run that only shows what was stored.
TEST_F (BatchQcHeadlessMode, ScansAFolderAndPrintsEachTrackWithFiguresLikeAnIndependentMeter)
{
    // The number prefixes fix the name order, which the checks below rely on when they match
    // output lines to files by index.
    const auto quiet = write ("01 quiet.wav", makeSine (48000.0, 2, 997.0, -26.0, 6.0));
    const auto hot = write ("02 hot.wav", quarterRateSine (48000.0, std::pow (10.0, -0.5 / 20.0), 6.0));
    const auto low = write ("03 low rate.wav", makeSine (44100.0, 2, 440.0, -14.0, 5.0), 44100.0);
    // A file that is not audio must still get a line of its own, marked as skipped, rather than
    // vanish from the list.
    ASSERT_TRUE (masters.getChildFile ("04 notes.txt").replaceWithText ("x"));

    const auto run = runBatchQc ({ "--batch-file", batchFile.getFullPathName(), "--reference", "3", "--credit",
                                   "Mastered in test", masters.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Four files plus the closing status line. This is an ASSERT because the lines are indexed
    // below.
    ASSERT_EQ (run.lines.size(), 5u) << run.output;

    const juce::File audio[] = { quiet, hot, low };
    for (int i = 0; i < 3; ++i)
    {
        const auto& line = run.lines[(size_t) i];
        SCOPED_TRACE (audio[i].getFileName());
        EXPECT_EQ (line["path"].toString(), audio[i].getFullPathName());
        const auto verdict = line["verdict"].toString();
        EXPECT_TRUE (juce::StringArray ({ "PASS", "REVIEW", "ATTENTION", "INCOMPLETE" }).contains (verdict)) << verdict;
        EXPECT_TRUE (line["mainFinding"].toString().isNotEmpty());
        EXPECT_TRUE (line["trackText"].toString().isNotEmpty());

        const auto reference = ffmpegLoudness (audio[i]);
        if (! reference)
            GTEST_SKIP() << "ffmpeg's ebur128 filter is not available";
        // The reference prints one decimal.
        EXPECT_NEAR ((double) line["integratedLufs"], reference->integratedLufs, 0.1);
        // Near a quarter of the rate the filter's own 4x reconstruction overshoots (it reads
        // the −0.5 dB crest below as +0.1); there the crest itself is the reference.
        if (audio[i] != hot)
        {
            EXPECT_NEAR ((double) line["truePeak"], reference->truePeakDbtp, 0.2);
        }
    }
    // The quarter-rate sine's samples sit 3 dB under its crest; the true peak is the crest.
    EXPECT_NEAR ((double) run.lines[1]["truePeak"], -0.5, 0.15);
    EXPECT_NE (run.lines[1]["verdict"].toString(), "PASS") << "a true peak above -1 dBTP is not a pass";

    EXPECT_EQ (run.lines[3]["verdict"].toString(), "SKIPPED");
    EXPECT_EQ (run.lines[3]["mainFinding"].toString(), "Unsupported file extension.");
    // A skipped track has no loudness key at all, so a reader cannot mistake a placeholder zero
    // for a measurement.
    EXPECT_FALSE (run.lines[3].hasProperty ("integratedLufs"));

    const auto& last = run.lines.back();
    EXPECT_EQ (last["status"].toString(), "Scan finished");
    EXPECT_TRUE (last["overview"].toString().isNotEmpty());
    EXPECT_TRUE (last["overviewReport"].toString().isNotEmpty());

    // What was printed is what was stored.
    const auto stored = BatchQcFile::readFile (batchFile);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->credit, "Mastered in test");
    // The closing line is not an entry, so the file holds one fewer than was printed.
    ASSERT_EQ (stored->entries.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (stored->entries[i].verdict, run.lines[i]["verdict"].toString()) << i;

    // Without paths the stored batch is shown as it is, never scanned again.
    const auto again = runBatchQc ({ "--batch-file", batchFile.getFullPathName() });
    ASSERT_EQ (again.exitCode, 0) << again.output;
    ASSERT_EQ (again.lines.size(), 5u);
    // Comparing the serialised text covers every field of a track line, not just the ones checked
    // above, so anything lost or rounded in storage shows up here.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (juce::JSON::toString (again.lines[i], true), juce::JSON::toString (run.lines[i], true)) << i;
}

// With a limit of one, the first track is measured and the other two are still listed, as
// CANCELLED. A cancelled scan is not an error: the exit code stays 0 and the closing line is the
// usual one.
TEST_F (BatchQcHeadlessMode, CancelAfterOneLeavesTheRestCancelled)
{
    for (const char* name : { "1.wav", "2.wav", "3.wav" })
        write (name, makeSine (48000.0, 2, 997.0, -20.0, 2.0));

    const auto run = runBatchQc ({ "--batch-file", batchFile.getFullPathName(), "--cancel-after", "1", masters.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (run.lines.size(), 4u) << run.output;
    EXPECT_EQ (run.lines[0]["verdict"].toString(), "PASS");
    EXPECT_EQ (run.lines[1]["verdict"].toString(), "CANCELLED");
    EXPECT_EQ (run.lines[2]["verdict"].toString(), "CANCELLED");
    EXPECT_EQ (run.lines[3]["status"].toString(), "Scan finished");
}

TEST_F (BatchQcHeadlessMode, WithoutABatchFileNothingIsStoredAndPathsAreTakenFromTheWorkingFolder)
{
    write ("Take.wav", makeSine (48000.0, 2, 997.0, -20.0, 1.0));
    juce::ChildProcess tool;
    // Relative paths resolve against the working folder, which the child inherits.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    // The working folder belongs to the whole test process, so it is changed only around the run.
    ASSERT_TRUE (folder.path().setAsCurrentWorkingDirectory());
    // The second path differs from the written file only in the case of one letter. It has to be
    // reported as unavailable, not matched to `Take.wav`.
    const auto run = runBatchQc ({ "masters/Take.wav", "masters/take.wav" });
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would then run in the wrong folder.
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (run.lines.size(), 3u) << run.output;
    EXPECT_EQ (run.lines[0]["path"].toString(), masters.getChildFile ("Take.wav").getFullPathName());
    EXPECT_EQ (run.lines[0]["verdict"].toString(), "PASS");
    EXPECT_EQ (run.lines[1]["verdict"].toString(), "SKIPPED");
    EXPECT_EQ (run.lines[1]["report"].toString(), "File is unavailable.");
    // The search is not recursive, so `masters/Take.wav` does not count, while a batch file left
    // in the working folder would.
    EXPECT_EQ (folder.path().findChildFiles (juce::File::findFiles, false).size(), 0);
}

TEST_F (BatchQcHeadlessMode, RefusesUnknownOptionsAndMissingValues)
{
    // The cases include values that are well formed but out of range: 11 is refused as a reference
    // although the first test uses 3, and `0x5` is a dump size with no width. The last case is an
    // option whose value is missing.
    for (const auto& arguments : { juce::StringArray { "--mode", "batch" }, juce::StringArray { "--repeat", "2" },
                                   juce::StringArray { "--reference", "11" }, juce::StringArray { "--reference", "x" },
                                   juce::StringArray { "--cancel-after", "-1" }, juce::StringArray { "--dump", "0x5", "/tmp" },
                                   juce::StringArray { "--batch-file" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto run = runBatchQc (arguments);
        // Exit code 2 marks refused arguments. Nothing may reach stdout, so a caller reading JSON
        // sees no half-finished result.
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.lines.empty());
    }
}

TEST_F (BatchQcHeadlessMode, DumpWritesEveryFaceWithItsControlsAndPdfIsWritten)
{
    write ("First.wav", makeSine (48000.0, 2, 997.0, -20.0, 2.0));
    ASSERT_TRUE (masters.getChildFile ("Second.txt").replaceWithText ("x"));
    const auto faces = folder.file ("faces");
    const auto pdf = folder.file ("report.pdf");

    const auto run = runBatchQc ({ "--dump", "1360x900", faces.getFullPathName(), "--pdf", pdf.getFullPathName(),
                                   masters.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Two track lines, one line with the PDF result, then three faces: 2 + 1 + 3 = 6. The faces
    // therefore start at index 3.
    ASSERT_EQ (run.lines.size(), 6u) << run.output;
    EXPECT_EQ (run.lines[2]["pdf"].toString(), "PDF saved.");
    EXPECT_TRUE (pdf.loadFileAsString().startsWith ("%PDF"));

    // The overview comes first, then the tracks in scan order, including the skipped one. The
    // position is also the number in the image's name, `face-0.png` to `face-2.png`.
    const char* expectedFaces[] = { "overview", "First.wav", "Second.txt" };
    for (int n = 0; n < 3; ++n)
    {
        const auto& face = run.lines[(size_t) n + 3];
        SCOPED_TRACE (expectedFaces[n]);
        EXPECT_EQ (face["face"].toString(), expectedFaces[n]);
        const juce::File png (face["png"].toString());
        EXPECT_EQ (png, faces.getChildFile ("face-" + juce::String (n) + ".png"));
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        // The image has exactly the size given to `--dump`, so the control bounds below can be
        // checked against the same 1360 by 900.
        EXPECT_EQ (image.getWidth(), 1360);
        EXPECT_EQ (image.getHeight(), 900);

        // Keyed by id for lookup. `operator[]` on a map adds a void value for an unknown id, which
        // would read as an invisible control, so presence is asserted with `count` first where a
        // control may be hidden.
        std::map<juce::String, juce::var> controls;
        for (const auto& control : *face["controls"].getArray())
            controls[control["id"].toString()] = control;
        ASSERT_TRUE (controls.count ("batch-track"));
        EXPECT_TRUE ((bool) controls["batch-track"]["visible"]);
        EXPECT_EQ (controls["batch-track"]["text"].toString(), n == 0 ? "Batch overview" : expectedFaces[n]);
        ASSERT_TRUE (controls.count ("batch-overview"));
        EXPECT_EQ ((bool) controls["batch-overview"]["visible"], n > 0) << "Back to batch";
        ASSERT_TRUE (controls.count ("timeline"));
        EXPECT_EQ ((bool) controls["timeline"]["visible"], n == 1) << "only a track with wave data has a timeline";
        EXPECT_EQ (controls["batch-details"]["text"].toString().isEmpty(), false);
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> shown;
        for (const auto& [id, control] : controls)
        {
            // Bounds are x, y, width and height. The limits apply to hidden controls too: the
            // timeline, for example, ends at 14 + 1332 = 1346, inside 1360.
            const auto bounds = control["bounds"];
            ASSERT_EQ (bounds.size(), 4) << id;
            EXPECT_GE ((int) bounds[0], 0) << id;
            EXPECT_LE ((int) bounds[0] + (int) bounds[2], 1360) << id;
            EXPECT_LE ((int) bounds[1] + (int) bounds[3], 900) << id;
            // Only visible controls join the overlap check, since a hidden one may share its place
            // with something that is shown.
            if ((bool) control["visible"])
                shown.push_back ({ id, { (int) bounds[0], (int) bounds[1], (int) bounds[2], (int) bounds[3] } });
        }

        // Each face is laid out: its controls have their places and none covers another.
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Needed besides the overlap check, because an empty rectangle never intersects
            // anything and a collapsed control would go unnoticed.
            EXPECT_FALSE (shown[i].second.isEmpty()) << shown[i].first;
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i].second.intersects (shown[j].second)) << shown[i].first << " and " << shown[j].first;
        }
        const auto placed = [&] (const char* id)
        {
            const auto b = controls[id]["bounds"];
            return juce::Rectangle<int> ((int) b[0], (int) b[1], (int) b[2], (int) b[3]);
        };
        // Exact places for the 1360 by 900 size; a deliberate layout change has to update them.
        // The overview's finding list ends at 14 + 1332 = 1346 and 245 + 641 = 886, which leaves
        // 14 pixels on the right and at the bottom.
        if (n == 0)
        {
            EXPECT_EQ (placed ("batch-track"), juce::Rectangle<int> (17, 17, 878, 26));
            EXPECT_EQ (placed ("savePdfButton"), juce::Rectangle<int> (1234, 17, 109, 26));
            EXPECT_EQ (placed ("batch-finding-list"), juce::Rectangle<int> (14, 245, 1332, 641));
        }
        else if (n == 1)
        {
            // The details end at 14 + 927 = 941 and the finding list starts at 951, a gap of 10.
            // Both end at 886.
            EXPECT_EQ (placed ("timeline"), juce::Rectangle<int> (14, 134, 1332, 105));
            EXPECT_EQ (placed ("verdictBadge"), juce::Rectangle<int> (1218, 82, 128, 25));
            EXPECT_EQ (placed ("batch-finding-list"), juce::Rectangle<int> (951, 315, 395, 571));
            EXPECT_EQ (placed ("batch-details"), juce::Rectangle<int> (14, 273, 927, 613));
        }
        else
        {
            // Without a timeline the details start at 134, where the timeline would be, and take
            // the full width.
            EXPECT_EQ (placed ("batch-details"), juce::Rectangle<int> (14, 134, 1332, 752));
        }
    }
}

TEST_F (BatchQcHeadlessMode, AacChecksEachEligibleTrackAfterTheScan)
{
    // Hot enough that the lossy round trip overshoots full scale.
    auto loud = makeSine (44100.0, 2, 997.0, -1.0, 4.0);
    // Tripling and then clamping flattens the crests. No source sample exceeds 0.98, about -0.18
    // dB, so a decoded peak above 0 dB cannot simply be a source sample passed through.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (ch, i, juce::jlimit (-0.98f, 0.98f, 3.0f * loud.getSample (ch, i)));
    const auto hot = write ("01 hot.wav", loud, 44100.0);
    const auto flac = masters.getChildFile ("02 quiet.flac");
    // A different rate from the first track, so the decoded rates checked below show that each
    // track keeps its own.
    ASSERT_TRUE (writeAudioFile (flac, makeSine (48000.0, 2, 440.0, -20.0, 3.0), 48000.0, 24));
    const auto mp3 = masters.getChildFile ("03 lossy.mp3");
    ASSERT_TRUE (encodeMp3 (hot, mp3));

    const auto run = runBatchQc ({ "--batch-file", batchFile.getFullPathName(), "--aac", masters.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (run.lines.size(), 4u) << run.output;

    const auto& hotLine = run.lines[0];
    EXPECT_EQ (hotLine["path"].toString(), hot.getFullPathName());
    const auto report = hotLine["aacReport"].toString();
    EXPECT_TRUE (report.startsWith ("AAC ROUNDTRIP | FFmpeg AAC-LC, 256 kbps target\nDecoded true peak ")) << report;
    EXPECT_EQ ((double) hotLine["aacDecodedRate"], 44100.0);
    // 0.02 s is 882 frames at 44100 Hz, less than one AAC frame of 1024 samples. A whole frame of
    // codec padding left in the decoded audio would fail.
    EXPECT_NEAR ((double) hotLine["aacDecodedSeconds"], 4.0, 0.02);
    const auto labels = markerLabelsInTimeOrder (hotLine["aacMarkers"]);
    ASSERT_GE (labels.size(), 1);
    EXPECT_TRUE (labels.contains ("Decoded AAC true peak"));

    // The decoded true peak against ffmpeg's own meter on a round trip the test makes by hand.
    const auto m4a = folder.file ("reference.m4a");
    juce::ChildProcess encode;
    // The bit rate matches the 256 kbps target named in the report, so the two round trips are
    // comparable. No stream is captured (flags 0), so there is no pipe to drain before waiting.
    ASSERT_TRUE (encode.start (juce::StringArray { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", hot.getFullPathName(),
                                                   "-c:a", "aac", "-b:a", "256k", m4a.getFullPathName() }, 0));
    ASSERT_TRUE (encode.waitForProcessToFinish (60000));
    if (const auto reference = ffmpegLoudness (m4a))
    {
        // The figure is read from the report text: the number follows the label, and parsing stops
        // at the unit.
        const auto decodedPeak = report.fromFirstOccurrenceOf ("Decoded true peak ", false, false).getDoubleValue();
        EXPECT_NEAR (decodedPeak, reference->truePeakDbtp, 0.3) << report;
        EXPECT_GT (decodedPeak, 0.0) << report;
    }

    // The FLAC track is checked too; the MP3 is not offered the check.
    EXPECT_TRUE (run.lines[1]["aacReport"].toString().startsWith ("AAC ROUNDTRIP | "));
    EXPECT_EQ ((double) run.lines[1]["aacDecodedRate"], 48000.0);
    // An unchecked track reads as an empty text, a rate of 0 and no markers. Absent keys would
    // read the same way through `var`.
    EXPECT_EQ (run.lines[2]["aacReport"].toString(), "");
    EXPECT_EQ ((double) run.lines[2]["aacDecodedRate"], 0.0);
    EXPECT_EQ (run.lines[2]["aacMarkers"].size(), 0);

    // The reports are stored.
    const auto stored = juce::JSON::parse (batchFile);
    EXPECT_EQ (stored["tracks"][0]["aacReport"].toString(), report);
}
#endif

} // namespace
} // namespace BatchQcHeadlessModeTests
