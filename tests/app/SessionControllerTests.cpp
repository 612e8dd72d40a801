// Saving sessions, the change count and the recent-session settings.

#include "app/SessionController.h"
#include "app/SessionFileFormat.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

namespace SessionControllerTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Gives each test its own processor, in-memory settings and scratch folder, so no change count
    // or recent list passes from one test to the next.
    struct ControllerFixture : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> processor = makeStandaloneProcessor();
        juce::PropertySet settings;
        // Declared after the processor and the settings it refers to, so it is destroyed before
        // them.
        SessionController controller { *processor, &settings };
        TemporaryFolder scratch;

        // Goes through getRecentSessions(), so it shows the list as the controller reads it back,
        // while the raw "recentSessions" text is checked on its own where its form matters.
        juce::StringArray recentPaths() const
        {
            juce::StringArray paths;
            for (const auto& f : controller.getRecentSessions())
                paths.add (f.getFullPathName());
            return paths;
        }
    };

    // Lists entries whose name starts with a dot, in this folder only and not below it. A failed
    // save that left a temporary file of that kind beside its target would show up here.
    juce::StringArray hiddenLeftovers (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().startsWithChar ('.'))
                names.add (entry.getFile().getFileName());
        return names;
    }
}

TEST_F (ControllerFixture, SaveGivesTheFileTheSessionExtension)
{
    // The last extension is replaced, whatever it is: "Take.2" becomes "Take.qfnsession" because
    // ".2" counts as one. A session extension in other letter case is kept as typed, and missing
    // parent folders are created, as "nested/folder/Deep" shows.
    const struct { const char* chosen; const char* written; } cases[] = {
        { "Mix", "Mix.qfnsession" },
        { "Mix.xml", "Mix.qfnsession" },
        { "Take.2", "Take.qfnsession" },
        { "Loud.QFNSESSION", "Loud.QFNSESSION" },
        { "nested/folder/Deep", "nested/folder/Deep.qfnsession" },
    };
    for (const auto& c : cases)
    {
        // Starts from a count other than zero, so the reset to 0 after the save is visible in
        // every round.
        processor->sessionChangeCount = 3;
        ASSERT_TRUE (controller.saveAs (scratch.file (c.chosen))) << c.chosen;
        const auto written = scratch.file (c.written);
        EXPECT_TRUE (written.existsAsFile()) << c.written;
        EXPECT_EQ (controller.currentSessionFile, written);
        EXPECT_EQ (processor->sessionChangeCount, 0u);
        EXPECT_EQ (settings.getValue ("lastSessionPath"), written.getFullPathName());
        EXPECT_EQ (recentPaths()[0], written.getFullPathName());
        // Saving must not alter what would be captured: the text captured after the save equals
        // the text in the file.
        EXPECT_EQ (written.loadFileAsString(), SessionFileFormat::toText (controller.captureSession()));
    }
    // An empty File has no place to write to and is refused.
    EXPECT_FALSE (controller.saveAs (juce::File()));
}

// Ready slots whose file still exists and slots waiting for a missing file are written; a
// slot whose file vanished after its analysis and empty slots are not.
TEST_F (ControllerFixture, CapturedSessionHoldsWhatCanBeReopened)
{
    const auto kept = writeTone (scratch, "kept.wav", 0.5, 48000.0);
    const auto gone = writeTone (scratch, "gone.wav", 0.5, 48000.0);
    ASSERT_TRUE (analyseInSlot (*processor, 0, kept));
    ASSERT_TRUE (analyseInSlot (*processor, 2, gone));
    // The file goes away only after slot 2 has been analysed, so the slot is ready but could not
    // be reopened, and it must be missing from the text.
    ASSERT_TRUE (gone.deleteFile());
    processor->fileSessions[0].cursorSeconds = 0.25;
    processor->fileSessions[1].missingPath = "/elsewhere/missing.wav";
    processor->fileSessions[1].missingName = "Missing take";
    // A negative cursor is written as 0.0, as the expected slot 1 below shows.
    processor->fileSessions[1].cursorSeconds = -4.0;
    // Slot 3 has neither a file nor a missing path, so it is left out and its NaN never reaches
    // the text.
    processor->fileSessions[3].cursorSeconds = std::numeric_limits<double>::quiet_NaN();

    processor->currentSession = 4; // the batch session: the last slot and "live" are written
    processor->selectedSlot = 1;
    processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    processor->referenceSlot = 0;
    processor->loudnessMatch = true;
    processor->positionLink = false;
    processor->linkedCursorSeconds = -1.0;
    processor->liveSpectrum.lineResponse = 2;
    // An index past either end is written as a real view: 9 gives "delivery" here, and -2 gives
    // "spectral" further down.
    processor->viewIndex = 9;

    // Built by hand and not captured, so the test does not depend on the code it checks. Fields
    // left alone keep their defaults: slots 2 and 3 stay empty, the source stays live and the
    // linked cursor stays 0.0 although the processor holds -1.0.
    SessionState expected;
    expected.slots[0] = { kept.getFullPathName(), "kept.wav", 0.25 };
    expected.slots[1] = { "/elsewhere/missing.wav", "Missing take", 0.0 };
    expected.selectedSlot = 1;
    expected.referenceSlot = 0;
    expected.match = true;
    expected.positionLink = false;
    expected.liveLineResponse = 2;
    expected.view = "delivery";

    const auto file = scratch.file ("capture.qfnsession");
    ASSERT_TRUE (controller.saveAs (file));
    EXPECT_EQ (file.loadFileAsString(), SessionFileFormat::toText (expected));

    // The current slot itself, with the file source on, is written as such.
    processor->currentSession = 0;
    processor->viewIndex = -2;
    // With currentSession back in the range of the slots it decides the written slot, 0, although
    // selectedSlot still holds 1.
    expected.selectedSlot = 0;
    expected.fileSource = true;
    expected.view = "spectral";
    ASSERT_TRUE (controller.saveAs (file));
    EXPECT_EQ (file.loadFileAsString(), SessionFileFormat::toText (expected));
}

// A write that stops short (or fails) never replaces the good file and changes nothing.
TEST_F (ControllerFixture, FailedWriteKeepsTheOldFileAndTheState)
{
    const auto file = scratch.file ("Keep.qfnsession");
    ASSERT_TRUE (controller.saveAs (file));
    const auto goodBytes = file.loadFileAsString();
    const auto savedAt = settings.getValue ("lastSessionSavedAt");
    const auto recent = settings.getValue ("recentSessions");

    // The first two writers drop half of the data or its last byte and still report success, so
    // the controller has to find the short file itself. The third writes nothing and reports
    // failure.
    const std::function<bool (juce::OutputStream&, const void*, size_t)> failures[] = {
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size / 2); return true; },
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size - 1); return true; },
        [] (juce::OutputStream&, const void*, size_t) { return false; },
    };
    processor->viewIndex = 3; // the new content would differ
    for (const auto& failure : failures)
    {
        controller.writeBytes = failure;
        // The state is set afresh for each writer, so a change made by one failing save cannot be
        // hidden by the next.
        controller.currentSessionFile = file;
        processor->sessionChangeCount = 5;
        // A marker in place of a real time: any new stamp differs from it, even one made within
        // the same millisecond as the first save.
        settings.setValue ("lastSessionSavedAt", "earlier");

        EXPECT_FALSE (controller.saveAs (file));
        EXPECT_FALSE (controller.saveAs (scratch.file ("Other")));
        EXPECT_EQ (file.loadFileAsString(), goodBytes);
        // For a name that had no file before, a failed write must not leave a partial one behind.
        EXPECT_FALSE (scratch.file ("Other.qfnsession").exists());
        EXPECT_EQ (controller.currentSessionFile, file);
        EXPECT_EQ (processor->sessionChangeCount, 5u);
        EXPECT_EQ (settings.getValue ("lastSessionSavedAt"), "earlier");
        EXPECT_EQ (settings.getValue ("recentSessions"), recent);
        EXPECT_TRUE (hiddenLeftovers (scratch.path()).isEmpty()) << hiddenLeftovers (scratch.path()).joinIntoString (",");
    }
    juce::ignoreUnused (savedAt);

    // An empty writeBytes goes back to the ordinary way of writing.
    controller.writeBytes = nullptr;
    ASSERT_TRUE (controller.saveAs (file));
    // Proves that the new content did differ, without which the comparisons with goodBytes above
    // would show nothing.
    EXPECT_NE (file.loadFileAsString(), goodBytes);
}

TEST_F (ControllerFixture, UnwritablePlacesFailWithoutChanges)
{
    processor->sessionChangeCount = 2;
    const auto folderTarget = scratch.file ("Folder.qfnsession");
    ASSERT_TRUE (folderTarget.createDirectory());
    const auto underAFile = scratch.file ("plain.txt");
    ASSERT_TRUE (underAFile.replaceWithText ("x"));

    // Three ways for a target to be impossible: a folder already has the name, the parent is a
    // plain file, and the parent folder cannot be created under /proc.
    for (const auto& target : { folderTarget, underAFile.getChildFile ("Inside.qfnsession"),
                                juce::File ("/proc/quillfen-test/Nope.qfnsession") })
    {
        EXPECT_FALSE (controller.saveAs (target)) << target.getFullPathName();
        EXPECT_EQ (controller.currentSessionFile, juce::File());
        EXPECT_EQ (processor->sessionChangeCount, 2u);
        EXPECT_FALSE (settings.containsKey ("recentSessions"));
        EXPECT_FALSE (settings.containsKey ("lastSessionPath"));
    }
    // The folder that has the target's name must not be removed to make room for the file.
    EXPECT_TRUE (folderTarget.isDirectory());
}

TEST_F (ControllerFixture, ReadOnlyFolderKeepsTheExistingFile)
{
    // The superuser can write into a read-only folder, so the save below would succeed and the
    // test would fail for no reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";

    const auto folder = scratch.file ("locked");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Locked.qfnsession");
    ASSERT_TRUE (controller.saveAs (file));
    const auto bytes = file.loadFileAsString();
    // Locks the folder and not the file: putting a new file in place of the old one needs write
    // access to the folder.
    ASSERT_TRUE (folder.setReadOnly (true));
    processor->sessionChangeCount = 1;
    processor->viewIndex = 2;

    EXPECT_FALSE (controller.saveAs (file));
    EXPECT_EQ (file.loadFileAsString(), bytes);
    EXPECT_EQ (processor->sessionChangeCount, 1u);
    // Write access comes back so that the scratch folder can be removed afterwards.
    folder.setReadOnly (false);
}

//==============================================================================
TEST_F (ControllerFixture, RecentListKeepsTenDistinctSessionsMostRecentFirst)
{
    for (int i = 0; i < 12; ++i)
        controller.rememberLastSession (juce::File ("/s/Session" + juce::String (i) + ".qfnsession"));
    auto paths = recentPaths();
    // Twelve sessions, 0 to 11, were remembered one after the other. The list stops at ten, so 11
    // comes first, 2 comes last, and 0 and 1 have dropped out.
    ASSERT_EQ (paths.size(), 10);
    EXPECT_EQ (paths[0], "/s/Session11.qfnsession");
    EXPECT_EQ (paths[9], "/s/Session2.qfnsession");

    // Remembering an entry again, in other letter case, moves it to the front once.
    controller.rememberLastSession (juce::File ("/S/session5.QFNSESSION"));
    paths = recentPaths();
    ASSERT_EQ (paths.size(), 10);
    EXPECT_EQ (paths[0], "/S/session5.QFNSESSION");
    EXPECT_FALSE (paths.contains ("/s/Session5.qfnsession"));
    EXPECT_EQ (settings.getValue ("recentSessions").upToFirstOccurrenceOf ("\n", false, false), "/S/session5.QFNSESSION");
    // Entries are separated by a line feed alone, without a carriage return.
    EXPECT_FALSE (settings.getValue ("recentSessions").contains ("\r"));

    // The time stamp: ISO 8601 with milliseconds and the local offset.
    const std::regex iso (R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))");
    EXPECT_TRUE (std::regex_match (settings.getValue ("lastSessionSavedAt").toStdString(), iso))
        << settings.getValue ("lastSessionSavedAt");

    // New Session forgets the last path only.
    const auto savedAt = settings.getValue ("lastSessionSavedAt");
    // An empty File stands for a session without a file: the last path is removed, while the time
    // stamp and the list stay as they were.
    controller.rememberLastSession (juce::File());
    EXPECT_FALSE (settings.containsKey ("lastSessionPath"));
    EXPECT_EQ (settings.getValue ("lastSessionSavedAt"), savedAt);
    EXPECT_EQ (recentPaths().size(), 10);
}

TEST_F (ControllerFixture, RecentListReadsLinesAsStoredWithoutExistenceCheck)
{
    // Traces each rule for a line: the carriage return after One is trimmed, the empty and blank
    // lines are skipped, "/A/one.qfnsession" repeats the first entry in other letter case, and a
    // relative path is dropped. "/c/Three" stays although it has no session extension and need not
    // exist.
    settings.setValue ("recentSessions", "/a/One.qfnsession\r\n\n   \n/b/Two.qfnsession\n/A/one.qfnsession\nrelative.qfnsession\n/c/Three");
    const juce::StringArray expected { "/a/One.qfnsession", "/b/Two.qfnsession", "/c/Three" };
    EXPECT_EQ (recentPaths(), expected);

    juce::Array<juce::File> files { juce::File ("/x/A.qfnsession"), juce::File ("/y/B.qfnsession") };
    controller.writeRecent (files);
    // The separator stands between entries only, with none after the last.
    EXPECT_EQ (settings.getValue ("recentSessions"), "/x/A.qfnsession\n/y/B.qfnsession");
}

TEST (SessionController, WithoutSettingsNothingIsRecordedButSavingWorks)
{
    auto processor = makeStandaloneProcessor();
    // Null settings are allowed: the recording calls do nothing, the list reads as empty, and
    // saving still writes the file.
    SessionController controller (*processor, nullptr);
    TemporaryFolder scratch;
    controller.rememberLastSession (juce::File ("/a/B.qfnsession"));
    controller.writeRecent ({ juce::File ("/a/B.qfnsession") });
    EXPECT_TRUE (controller.getRecentSessions().isEmpty());
    EXPECT_TRUE (controller.saveAs (scratch.file ("Plain")));
    EXPECT_TRUE (scratch.file ("Plain.qfnsession").existsAsFile());
}

} // namespace
} // namespace SessionControllerTests
