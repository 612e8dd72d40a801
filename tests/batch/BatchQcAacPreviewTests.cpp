/*
 * Pins down how the AAC preview builds its command lines, picks a tool, reports its outcome and
 * cleans up. The command-line tests call the static step builders directly and start no process.
 * The other runs use small shell scripts as tools: a script logs its arguments or sleeps, the test
 * waits until the status leaves running, then compares the log, the status and the files left
 * behind. The lifetime tests also rely on the session being shared, since its last holder decides
 * when the temporary folder goes.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcAacPreview.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace BatchQcAacPreviewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A stand-in tool: logs its argv, one element a line and "---" after each call, then
        exits with `exitCode`, after writing its last argument when `writeLast`. */
    juce::File fakeTool (const TemporaryFolder& folder, const juce::String& name, const juce::File& log, int exitCode,
                         bool writeLast = false)
    {
        const auto tool = folder.file (name);
        juce::String script ("#!/bin/sh\n");
        // The tool's own path comes first, as in the argument lists of the step builders, so a
        // logged call compares directly with an expected one. One line per argument keeps a path
        // with spaces, such as /music/Hi Res.wav, in one piece. The single quotes let the log's
        // name hold spaces too.
        script << "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << log.getFullPathName() << "'\n"
               << "echo --- >> '" << log.getFullPathName() << "'\n";
        // The loop has an empty body and only leaves the last argument in a variable, which plain
        // sh has no direct way to name. For both ffmpeg steps that argument is the output path.
        if (writeLast)
            script << "for last in \"$@\"; do :; done; echo stand-in > \"$last\"\n";
        script << "exit " << exitCode << "\n";
        // JUCE writes CR LF line ends by default. The explicit newline keeps a carriage return out
        // of the #! line, where it would become part of the interpreter's name.
        EXPECT_TRUE (tool.replaceWithText (script, false, false, "\n"));
        EXPECT_EQ (::chmod (tool.getFullPathName().toRawUTF8(), 0700), 0);
        return tool;
    }

    /** The logged calls, one argument list each. */
    std::vector<juce::StringArray> loggedCalls (const juce::File& log)
    {
        // Starts with one empty call to fill. Each --- opens the next one, so the entry after the
        // final marker is always surplus and is dropped at the end; a log that is missing or empty
        // gives no calls.
        std::vector<juce::StringArray> calls (1);
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString().trimEnd()))
        {
            if (line == "---")
                calls.emplace_back();
            else
                calls.back().add (line);
        }
        calls.pop_back();
        return calls;
    }

    // True means only that the preview has finished, whether it worked or failed, so callers check
    // the status themselves. False means it was still running after 120 seconds.
    bool waitForStatus (const BatchQcAacPreview& preview)
    {
        return waitUntil ([&preview] { return preview.status.load() != BatchQcAacPreview::running; },
                          std::chrono::seconds (120));
    }
}

TEST (BatchQcAacPreview, TheDefaultToolsAreTheSystemConverterThenFfmpegInItsThreePlaces)
{
    const BatchQcAacPreview::Tools tools;
    EXPECT_EQ (tools.converter, "/usr/bin/afconvert");
    EXPECT_EQ (tools.ffmpegCandidates,
               (juce::StringArray { "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg" }));
    // Five minutes, counted for a single step and not for the whole preview.
    EXPECT_EQ (tools.stepLimitMs, 300000.0);
    EXPECT_EQ (tools.temporaryParent, juce::File());
}

TEST (BatchQcAacPreview, CommandLinesForEachRateClass)
{
    const juce::File source ("/music/Master 1.wav"), caf ("/tmp/q/source.caf"), m4a ("/tmp/q/preview.m4a"),
        decoded ("/tmp/q/AAC preview.wav");

    struct Case
    {
        double rate;
        const char* format;
        const char* toolRate;
        bool resamples;
    };
    // Rates up to 48000 keep their own rate, cut to a whole number: 44100.9 gives 44100. Higher
    // rates come down to the base rate of their family, so 352800 gives 44100 and 192000 gives
    // 48000. The limit is tested before the fraction is cut, which is why 48000.5 counts as
    // resampled although its tool rate is 48000 as well.
    const std::vector<Case> cases {
        { 44100.0, "0", "44100", false },          { 48000.0, "0", "48000", false },
        { 32000.0, "0", "32000", false },          { 44100.9, "0", "44100", false },
        { 88200.0, "LEF32@44100", "44100", true }, { 176400.0, "LEF32@44100", "44100", true },
        { 96000.0, "LEF32@48000", "48000", true }, { 192000.0, "LEF32@48000", "48000", true },
        { 48000.5, "LEF32@48000", "48000", true }, { 352800.0, "LEF32@44100", "44100", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (BatchQcAacPreview::converterFormat (c.rate), c.format);
        EXPECT_EQ (juce::String (BatchQcAacPreview::toolRate (c.rate)), c.toolRate);

        juce::StringArray first { "/usr/bin/afconvert", "/music/Master 1.wav", "/tmp/q/source.caf", "-d", c.format,
                                  "-f", "caff", "--soundcheck-generate" };
        // Only the first step changes the rate, so only it carries the resampler options. The
        // later steps read files that already have the new rate.
        if (c.resamples)
            first.addArray (juce::StringArray { "--src-complexity", "bats", "-r", "127" });
        // Each step reads what the one before wrote: source to source.caf, that to preview.m4a,
        // and that to the decoded WAV. A changed order or file name breaks the chain.
        const std::vector<juce::StringArray> converter {
            first,
            { "/usr/bin/afconvert", "/tmp/q/source.caf", "/tmp/q/preview.m4a", "-d", "aac", "-f", "m4af", "-u", "pgcm",
              "2", "--soundcheck-read", "-b", "256000", "-q", "127", "-s", "2" },
            { "/usr/bin/afconvert", "/tmp/q/preview.m4a", "/tmp/q/AAC preview.wav", "-d", "LEF32", "-f", "WAVE" },
        };
        EXPECT_EQ (BatchQcAacPreview::converterSteps ("/usr/bin/afconvert", source, caf, m4a, decoded, c.rate), converter);

        // The ffmpeg route needs no CAF file and encodes straight from the source. Its -ar is
        // given even when the rate stays the same, and -t cuts the decoded file to the source's
        // length, written with nine decimals.
        const std::vector<juce::StringArray> ffmpeg {
            { "/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "/music/Master 1.wav", "-map", "0:a:0", "-c:a",
              "aac", "-b:a", "256k", "-ar", c.toolRate, "/tmp/q/preview.m4a" },
            { "/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "/tmp/q/preview.m4a", "-t", "183.250000000",
              "-c:a", "pcm_f32le", "/tmp/q/AAC preview.wav" },
        };
        EXPECT_EQ (BatchQcAacPreview::ffmpegSteps ("/usr/bin/ffmpeg", source, m4a, decoded, c.rate, 183.25), ffmpeg);
    }
}

TEST (BatchQcAacPreview, TheLengthIsWrittenWithAPointWhateverTheLocale)
{
    const ScopedCommaDecimalLocale commaDecimals;
    if (! commaDecimals.active)
        return ScopedCommaDecimalLocale::reportMissing();
    const auto steps = BatchQcAacPreview::ffmpegSteps ("ffmpeg", juce::File ("/a.wav"), juce::File ("/b.m4a"),
                                                       juce::File ("/c.wav"), 44100.0, 1.0 / 3.0);
    // Index 8 is the value after -t. A formatter that follows the locale would write 0,333333333
    // here.
    EXPECT_EQ (steps[1][8], "0.333333333");
}

TEST (BatchQcAacPreview, RegularFilesOnlyCountAsTools)
{
    TemporaryFolder folder;
    const auto file = folder.file ("tool");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto dangling = folder.file ("dangling");
    // The link itself exists but its target does not, so a check that looked only at the directory
    // entry would wrongly accept it.
    ASSERT_EQ (::symlink (folder.file ("gone").getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (BatchQcAacPreview::isRegularFile (file.getFullPathName()));
    EXPECT_FALSE (BatchQcAacPreview::isRegularFile (folder.path().getFullPathName()));
    EXPECT_FALSE (BatchQcAacPreview::isRegularFile (dangling.getFullPathName()));
    EXPECT_FALSE (BatchQcAacPreview::isRegularFile ("/dev/null"));
    EXPECT_FALSE (BatchQcAacPreview::isRegularFile (""));
}

TEST (BatchQcAacPreview, StandInToolsSeeTheCommandLinesInOrder)
{
    TemporaryFolder folder;
    const juce::File source ("/music/Hi Res.wav");

    struct Case
    {
        const char* name;
        int converterExit;
        bool ffmpegFirstExists;
        int ffmpegExit;
        int expectedStatus;
        int expectedCalls;
    };
    // Three calls are expected in each case, made up differently: three converter steps; one
    // failed converter step and two ffmpeg steps; or one failed converter step and two failed
    // encodes.
    const std::vector<Case> cases {
        { "converter succeeds", 0, true, 0, BatchQcAacPreview::appleEncoder, 3 },
        { "converter fails, first ffmpeg succeeds", 1, true, 0, BatchQcAacPreview::ffmpegEncoder, 3 },
        { "converter fails, first ffmpeg missing", 1, false, 0, BatchQcAacPreview::ffmpegEncoder, 3 },
        { "everything fails", 1, true, 1, BatchQcAacPreview::failed, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own log, and the scripts are written again to point at it, so calls
        // from an earlier case cannot mix in.
        const auto log = folder.file (juce::String ("log-") + c.name);
        BatchQcAacPreview::Tools tools;
        tools.converter = fakeTool (folder, "afconvert", log, c.converterExit).getFullPathName();
        const auto ffmpeg = fakeTool (folder, "ffmpeg", log, c.ffmpegExit).getFullPathName();
        // The second candidate is a directory, which must be passed over without a call. With the
        // first one missing as well, the third is the one that runs.
        tools.ffmpegCandidates = { c.ffmpegFirstExists ? ffmpeg : folder.file ("missing").getFullPathName(),
                                   folder.path().getFullPathName(), ffmpeg };
        tools.temporaryParent = folder.path();

        BatchQcAacPreview preview (source, 96000.0, 12.5, tools);
        ASSERT_TRUE (waitForStatus (preview));
        EXPECT_EQ (preview.status.load(), c.expectedStatus);
        EXPECT_TRUE (preview.tempFolder.getFileName().startsWith ("Quillfen-AAC-preview-"));
        EXPECT_EQ (preview.decodedFile, preview.tempFolder.getChildFile ("AAC preview.wav"));

        const auto caf = preview.tempFolder.getChildFile ("source.caf");
        const auto m4a = preview.tempFolder.getChildFile ("preview.m4a");
        // The expected lists come from the same builders the preview uses, so this test is about
        // order and choice of tool; the literal arguments are checked in
        // CommandLinesForEachRateClass.
        const auto converter = BatchQcAacPreview::converterSteps (tools.converter, source, caf, m4a, preview.decodedFile, 96000.0);
        const auto ffmpegSteps = BatchQcAacPreview::ffmpegSteps (ffmpeg, source, m4a, preview.decodedFile, 96000.0, 12.5);

        std::vector<juce::StringArray> expected;
        if (c.converterExit == 0)
            expected = converter;
        else
        {
            // One failed step ends the converter's turn: its second and third steps must not be
            // logged.
            expected.push_back (converter[0]);
            expected.push_back (ffmpegSteps[0]);
            // A failed encode must not be followed by a decode. The preview goes on to the next
            // usable candidate instead.
            if (c.ffmpegExit == 0)
                expected.push_back (ffmpegSteps[1]);
            else
                expected.push_back (ffmpegSteps[0]); // the third candidate, the same tool again
        }
        EXPECT_EQ (loggedCalls (log), expected);
        EXPECT_EQ ((int) loggedCalls (log).size(), c.expectedCalls);
    }
}

TEST (BatchQcAacPreview, IntermediatesGoWhenTheThreadEndsAndTheFolderWithTheLastSessionHolder)
{
    TemporaryFolder folder;
    const auto log = folder.file ("log");
    BatchQcAacPreview::Tools tools;
    tools.converter = fakeTool (folder, "afconvert", log, 1, true).getFullPathName();
    tools.ffmpegCandidates = { fakeTool (folder, "ffmpeg", log, 0, true).getFullPathName() };
    tools.temporaryParent = folder.path();

    auto preview = std::make_unique<BatchQcAacPreview> (folder.file ("a.wav"), 44100.0, 1.0, tools);
    ASSERT_TRUE (waitForStatus (*preview));
    // The folder is listed right after the status changes, so the intermediates must be gone
    // before the preview publishes its result.
    EXPECT_EQ (preview->status.load(), BatchQcAacPreview::ffmpegEncoder);
    const auto tempFolder = preview->tempFolder;
    // The stand-ins wrote source.caf and preview.m4a; only the decoded file is left.
    EXPECT_EQ (tempFolder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    EXPECT_TRUE (preview->decodedFile.existsAsFile());

    // A second holder of the session, as a user of the decoded file would be. The folder must
    // outlive the preview while this is held and go when it is released.
    auto holder = preview->session;
    preview.reset();
    EXPECT_TRUE (tempFolder.isDirectory());
    holder.reset();
    EXPECT_FALSE (tempFolder.exists());
}

TEST (BatchQcAacPreview, AFolderThatCannotBeMadeFailsAtOnce)
{
    TemporaryFolder folder;
    const auto log = folder.file ("log");
    BatchQcAacPreview::Tools tools;
    tools.ffmpegCandidates = { fakeTool (folder, "ffmpeg", log, 0).getFullPathName() };
    const auto locked = folder.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    // Mode 0500 allows listing and entering the folder but not creating anything in it.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0500), 0);
    tools.temporaryParent = locked;

    BatchQcAacPreview preview (folder.file ("a.wav"), 44100.0, 1.0, tools);
    // Permission bits do not stop root, so the folder can be made there and the failure below
    // would not occur.
    if (::geteuid() == 0)
    {
        // root writes into a read-only folder; the path case at least must hold.
        EXPECT_TRUE (waitForStatus (preview));
        return;
    }
    // Read without waiting: the failure must already be set when the constructor returns, with no
    // thread started, no session made and no tool called.
    EXPECT_EQ (preview.status.load(), BatchQcAacPreview::failed);
    EXPECT_EQ (preview.tempFolder, juce::File());
    EXPECT_EQ (preview.decodedFile, juce::File());
    EXPECT_EQ (preview.session, nullptr);
    EXPECT_FALSE (preview.isThreadRunning());
    EXPECT_FALSE (log.exists());
}

TEST (BatchQcAacPreview, DestroyingARunningPreviewKillsTheToolPromptly)
{
    TemporaryFolder folder;
    const auto tool = folder.file ("slow");
    // With exec the shell is replaced by sleep, so killing the process the preview started ends
    // the sleep itself instead of leaving it behind as an orphan.
    ASSERT_TRUE (tool.replaceWithText ("#!/bin/sh\nexec sleep 30\n", false, false, "\n"));
    ASSERT_EQ (::chmod (tool.getFullPathName().toRawUTF8(), 0700), 0);
    BatchQcAacPreview::Tools tools;
    tools.ffmpegCandidates = { tool.getFullPathName() };
    tools.temporaryParent = folder.path();

    auto preview = std::make_unique<BatchQcAacPreview> (folder.file ("a.wav"), 44100.0, 1.0, tools);
    // Gives the preview's thread time to start the tool, so that the destructor meets a running
    // process.
    juce::Thread::sleep (100);
    EXPECT_EQ (preview->status.load(), BatchQcAacPreview::running);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    preview.reset();
    // The tool would sleep for 30 seconds; ending within one second shows the destructor does not
    // wait for it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (BatchQcAacPreview, AStepOverItsTimeLimitFails)
{
    TemporaryFolder folder;
    const auto tool = folder.file ("slow");
    ASSERT_TRUE (tool.replaceWithText ("#!/bin/sh\nexec sleep 30\n", false, false, "\n"));
    ASSERT_EQ (::chmod (tool.getFullPathName().toRawUTF8(), 0700), 0);
    BatchQcAacPreview::Tools tools;
    tools.ffmpegCandidates = { tool.getFullPathName() };
    // Far below the script's 30 seconds. If the limit were ignored, both steps would end with exit
    // code 0 after about 60 seconds, within the wait, and the status check would catch it.
    tools.stepLimitMs = 200.0;
    tools.temporaryParent = folder.path();

    BatchQcAacPreview preview (folder.file ("a.wav"), 44100.0, 1.0, tools);
    ASSERT_TRUE (waitForStatus (preview));
    EXPECT_EQ (preview.status.load(), BatchQcAacPreview::failed);
}

} // namespace
} // namespace BatchQcAacPreviewTests
