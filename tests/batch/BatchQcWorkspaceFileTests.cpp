/*
 * Checks that a workspace's batch of tracks comes back from its JSON file at the next start, and
 * what is left after a failed save or a damaged file. The tests either let a workspace save or
 * write the batch file themselves, then drop the workspace and build a new one over the same path.
 * Saves and loads end some time after the call that starts them, so a look at the file or at the
 * restored entries has to follow filesSettled, which addTrack and restart wait for.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcFile.h"

#include <gtest/gtest.h>

#include <random>

namespace BatchQcWorkspaceFileTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // The status text that tells a failed save from a good one; nothing else in the workspace is
    // asked about a failure here.
    const juce::String saveFailure = "Scan finished. Could not save the last batch.";

    /** A workspace over a batch file in a fresh folder, rebuilt as the next start would. */
    struct BatchFileTest : ::testing::Test
    {
        TemporaryFolder folder;
        // The config folder is not created here, so the first save has to make it, and a test can
        // tell that nothing was written by its absence.
        juce::File batchFile = folder.file ("config/Quillfen-BatchQC-DesignTest.json");
        // Declared after the folder, so it is destroyed first and the workspace is gone before its
        // files are.
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);

        void restart() { restart (batchFile); }
        /** The next start: the stored batch is in place once the writer has read it. */
        void restart (const juce::File& file)
        {
            // Dropped before the new one is built. A plain assignment would build the new
            // workspace while the old one is still alive over the same file.
            ws.reset();
            ws = std::make_unique<BatchQcWorkspace> (nullptr, file);
            EXPECT_TRUE (filesSettled (*ws));
        }

        /** Adds an analysed track as a slot analysis does (which saves), and waits until the
            save has ended. */
        juce::File addTrack (const juce::String& name, double seconds = 1.0)
        {
            // A second call with the same name works on the same path, so it is the same track
            // again and not another one.
            const auto file = writeTone (folder, name, seconds, 48000.0);
            ws->addAnalysedReference (file, analysedResult (seconds));
            EXPECT_TRUE (filesSettled (*ws));
            return file;
        }

        juce::MemoryBlock bytesOf (const juce::File& file) const
        {
            // EXPECT, because ASSERT returns without a value and cannot be used in a function that
            // has a result. If the read fails the block may be empty, and the test goes on.
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes));
            return bytes;
        }

        // Puts a batch file in place as if an earlier run had left it. A failed ASSERT leaves only
        // this helper, not the test that called it. The size is passed separately, so the data may
        // hold zero bytes.
        void writeBatchFile (const void* data, size_t size)
        {
            ASSERT_TRUE (batchFile.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (writeBytes (batchFile, data, size));
        }
        void writeBatchFile (const std::string& text) { writeBatchFile (text.data(), text.size()); }

        // The overview takes one item and each track one more, so an empty batch gives 1 and three
        // tracks give 4.
        int selectorItems() const { return ws->trackSelector.getNumItems(); }
    };
}

TEST_F (BatchFileTest, ASavedBatchComesBackAtTheNextStartWithoutAScan)
{
    const auto first = addTrack ("01 first.wav", 2.0);
    const auto second = addTrack ("02 second.wav", 1.0);
    ASSERT_TRUE (batchFile.existsAsFile());
    // Set without a notification and padded with blanks: the text comes back trimmed after the
    // restart.
    ws->creditEditor.setText (juce::String::fromUTF8 ("  Mastered by Åsa – Studio B  "), false);
    addTrack ("03 third.wav", 1.5); // the credit is stored with the next save
    // A copy, since restart destroys the workspace that holds the originals.
    const auto saved = ws->entries;
    ASSERT_EQ (saved.size(), 3u);

    restart();
    ASSERT_EQ (ws->entries.size(), 3u);
    EXPECT_EQ (ws->creditEditor.getText(), juce::String::fromUTF8 ("Mastered by Åsa – Studio B"));
    EXPECT_FALSE (ws->isScanning());
    EXPECT_EQ (selectorItems(), 4);
    // Index 0 is the overview, so index 1 is the first track. Ids run one ahead of the index: the
    // third track is at index 3 with id 4.
    EXPECT_EQ (ws->trackSelector.getItemText (1), "01 first.wav");
    EXPECT_EQ (ws->trackSelector.getItemId (3), 4);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    for (size_t i = 0; i < saved.size(); ++i)
    {
        EXPECT_EQ (ws->entries[i].path, saved[i].path);
        EXPECT_EQ (ws->entries[i].verdict, saved[i].verdict);
        EXPECT_EQ (ws->entries[i].report, saved[i].report);
        EXPECT_EQ (ws->entries[i].bytes, saved[i].bytes);
        EXPECT_EQ (ws->entries[i].modified, saved[i].modified);
        EXPECT_EQ (ws->entries[i].seconds, saved[i].seconds);
        // For the wave and the markers only the number of elements is compared, not their values.
        EXPECT_EQ (ws->entries[i].wave.size(), saved[i].wave.size());
        EXPECT_EQ (ws->entries[i].markers.size(), saved[i].markers.size());
    }
    EXPECT_EQ (ws->entries[0].path, first);
    EXPECT_EQ (ws->entries[1].path, second);

    // The restored track is still the file on disk: picking it again adds nothing new.
    ws->addAnalysedReference (first, analysedResult (2.0));
    EXPECT_EQ (ws->entries.size(), 3u);
}

TEST_F (BatchFileTest, QueuedAndScanningTracksComeBackAsStoredWithoutAScan)
{
    // The paths need not exist for the tracks to load, and the keys left out are optional. Both
    // verdicts stand for unfinished work, yet loading them must not start it.
    writeBatchFile ("{\"version\": 1, \"credit\": \"\", \"tracks\": ["
                    "{\"path\": \"/masters/a.wav\", \"verdict\": \"QUEUED\"},"
                    "{\"path\": \"/masters/b.wav\", \"verdict\": \"SCANNING\"}]}");
    restart();
    ASSERT_EQ (ws->entries.size(), 2u);
    EXPECT_EQ (ws->entries[0].verdict, "QUEUED");
    EXPECT_EQ (ws->entries[1].verdict, "SCANNING");
    EXPECT_EQ (ws->creditEditor.getText(), "");
    EXPECT_FALSE (ws->isScanning());
}

TEST_F (BatchFileTest, ASkippedFolderIsSavedAsItsOnlyTrack)
{
    const auto empty = folder.file ("empty masters");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    // A folder without files still gives one entry, which stands for the folder itself and says
    // why it was skipped.
    ws->addInputs ({ empty.getFullPathName() });
    ASSERT_EQ (ws->entries.size(), 1u);
    ASSERT_TRUE (filesSettled (*ws));

    // Reads the stored JSON itself rather than a restored workspace, so that the key names and the
    // missing keys are checked too.
    juce::var root;
    ASSERT_TRUE (juce::JSON::parse (batchFile.loadFileAsString(), root).wasOk());
    ASSERT_EQ (root["tracks"].size(), 1);
    const auto track = root["tracks"][0];
    EXPECT_EQ (track["path"].toString(), empty.getFullPathName());
    EXPECT_EQ (track["verdict"].toString(), "SKIPPED");
    EXPECT_EQ (track["report"].toString(), "No files at the top level of this folder.");
    // A track that was never measured has no such keys at all; a stored 0 would read as a measured
    // value.
    EXPECT_FALSE (track.hasProperty ("integratedLufs"));
    EXPECT_FALSE (track.hasProperty ("truePeak"));
}

TEST_F (BatchFileTest, AnEmptyBatchOrAnEmptyPathWritesNothing)
{
    // No inputs means no entries and no save, so not even the config folder appears.
    ws->addInputs ({});
    EXPECT_TRUE (ws->entries.empty());
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (batchFile.exists());
    EXPECT_FALSE (batchFile.getParentDirectory().exists());

    // An empty path turns saving off. The batch still works in memory, and having nowhere to save
    // must not be reported as a failed save.
    restart (juce::File());
    const auto empty = folder.file ("empty masters");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    ws->addInputs ({ empty.getFullPathName() });
    EXPECT_EQ (ws->entries.size(), 1u);
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_NE (ws->statusLabel.getText(), saveFailure);
    EXPECT_FALSE (batchFile.getParentDirectory().exists());
}

TEST_F (BatchFileTest, AFailedSaveKeepsTheLastGoodBatchAndTheNextSaveTriesAgain)
{
    addTrack ("01 first.wav");
    const auto good = bytesOf (batchFile);

    // The first two report success although bytes are missing: of a 1000-byte batch they write 500
    // and 999. The return value alone would let them through, so a save has to notice the short
    // file as well.
    const SafeTextFile::WriteBytes failures[] = {
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size / 2); return true; },
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size - 1); return true; },
        [] (juce::OutputStream&, const void*, size_t) { return false; },
    };
    for (const auto& failure : failures)
    {
        ws->writeBytes = failure;
        // Cleared so that the message of the round before cannot satisfy the check below.
        ws->statusLabel.setText ({}, juce::dontSendNotification);
        addTrack ("02 second.wav");
        EXPECT_EQ (ws->statusLabel.getText(), saveFailure);
        EXPECT_EQ (bytesOf (batchFile), good);
        // The one child is the batch file, so a failed save leaves no partial file beside it. The
        // second count includes hidden files, which the first would miss.
        EXPECT_EQ (batchFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                         | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ (batchFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        touch (folder.file ("02 second.wav")); // so that the next add is a change
    }

    // Without a replacement function the ordinary write is used again.
    ws->writeBytes = nullptr;
    addTrack ("02 second.wav");
    EXPECT_NE (bytesOf (batchFile), good);
    restart();
    // The second track was added four times but is listed once: a changed file replaces its entry.
    EXPECT_EQ (ws->entries.size(), 2u);
}

TEST_F (BatchFileTest, UnwritablePlacesShowTheFailureAndStayAsTheyWere)
{
    // Two ways for a path to be unwritable: its parent is a plain file, so the folder cannot be
    // made, or a folder already has the file's name.
    const auto plain = folder.file ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    const auto folderTarget = folder.file ("Quillfen-BatchQC-DesignTest.json");
    ASSERT_TRUE (folderTarget.createDirectory().wasOk());

    for (const auto& target : { plain.getChildFile ("Quillfen-BatchQC-DesignTest.json"), folderTarget })
    {
        restart (target);
        EXPECT_TRUE (ws->entries.empty());
        addTrack ("01 first.wav");
        EXPECT_EQ (ws->statusLabel.getText(), saveFailure) << target.getFullPathName();
    }
    EXPECT_EQ (plain.loadFileAsString(), "not a folder");
    EXPECT_TRUE (folderTarget.isDirectory());
}

TEST_F (BatchFileTest, AForeignOrDamagedFileIsIgnoredAndReplacedByTheNextSave)
{
    // In turn: another version, no version, tracks that are an object instead of an array, and
    // text that is not JSON. Each rejects the whole file, even where the track in it looks valid.
    const std::string files[] = {
        "{\"version\": 2, \"credit\": \"x\", \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\"}]}",
        "{\"credit\": \"x\", \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\"}]}",
        "{\"version\": 1, \"credit\": \"x\", \"tracks\": {\"path\": \"/a.wav\", \"verdict\": \"PASS\"}}",
        "this is not JSON",
    };
    for (const auto& text : files)
    {
        // The workspace of the round before is still alive here. Restart drops it and loads this
        // text, and the check below that the text is unchanged covers both steps.
        writeBatchFile (text);
        restart();
        EXPECT_TRUE (ws->entries.empty()) << text;
        EXPECT_EQ (selectorItems(), 1);
        EXPECT_EQ (batchFile.loadFileAsString().toStdString(), text); // a restore never writes

        addTrack ("01 first.wav");
        // The track now differs from what was saved, yet it is still listed after the restart.
        touch (folder.file ("01 first.wav"));
        restart();
        EXPECT_EQ (ws->entries.size(), 1u) << text;
    }
}

TEST_F (BatchFileTest, AFolderAtThePathRestoresNothingAndStays)
{
    // Makes a folder with the batch file's own name, so there is something at the path that cannot
    // be read as a file.
    ASSERT_TRUE (batchFile.createDirectory().wasOk());
    restart();
    EXPECT_TRUE (ws->entries.empty());
    EXPECT_TRUE (batchFile.isDirectory());
}

TEST_F (BatchFileTest, DamagedFilesRestoreNothingOrWhatIsValidWithoutACrash)
{
    addTrack ("01 first.wav", 2.0);
    addTrack ("02 second.wav", 1.0);
    const auto good = bytesOf (batchFile);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Cut short anywhere: never more than the whole batch, and never a crash.
    for (size_t cut = 0; cut < good.getSize(); cut += 1 + good.getSize() / 97)
    {
        writeBatchFile (goodBytes, cut);
        restart();
        EXPECT_TRUE (ws->entries.empty()) << cut; // a cut file is no JSON
    }

    // Bytes flipped at random: whatever loads is a listed track.
    std::mt19937 random (47);
    for (int round = 0; round < 40; ++round)
    {
        // Starts from the good bytes in each round, so the damage does not add up. At most 8 bytes
        // differ, as a position can come up twice or get the value it had.
        juce::MemoryBlock damaged (good);
        auto* bytes = static_cast<char*> (damaged.getData());
        for (int flips = 0; flips < 8; ++flips)
            bytes[random() % damaged.getSize()] = (char) (random() & 0xff);
        writeBatchFile (damaged.getData(), damaged.getSize());
        restart();
        // An upper limit only: a flip inside a string can leave the file valid, while one in the
        // structure can lose everything.
        EXPECT_LE (ws->entries.size(), 2u);
        EXPECT_EQ (selectorItems(), 1 + (int) ws->entries.size());
    }

    // Binary noise, deep nesting, a zero byte, too long numbers, a 50 MB file.
    std::string noise (100000, '\0');
    for (auto& c : noise)
        c = (char) (random() & 0xff);
    const std::string cases[] = {
        noise,
        std::string (100000, '['),
        std::string (100000, '{'),
        "{\"version\": 1, \"tracks\": " + std::string (40, '[') + std::string (40, ']') + "}",
        std::string ("{\"version\": 1, \"credit\": \"a\0b\", \"tracks\": []}", 44),
        "{\"version\": 1, \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"bytes\": 123456789012345678901234567890}]}",
        "{\"version\": 1, \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"seconds\": 1e99999999999}]}",
        "\xef\xbb\xbf{\"version\": 1, \"tracks\": []}",
        "{\"version\": 1, \"tracks\": [{\"path\": \"/a\xff.wav\", \"verdict\": \"PASS\"}]}",
        "{\"version\": 1, \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"report\": \"\\ud800\"}]}",
        std::string (50 * 1024 * 1024, ' '),
    };
    // Whether a case loads its track is left open. What counts is that loading ends, with no more
    // than the one track a case can hold and a selector that agrees with the list.
    for (const auto& text : cases)
    {
        writeBatchFile (text);
        restart();
        // Only the first 60 characters go into the message, since a case can be 50 MB long.
        EXPECT_LE (ws->entries.size(), 1u) << text.substr (0, 60);
        EXPECT_EQ (selectorItems(), 1 + (int) ws->entries.size());
    }
}

TEST_F (BatchFileTest, LargeAndOddlyTypedFilesRestoreWhatIsValid)
{
    // A 50 MB report is a valid (if unusual) track.
    const std::string longReport (50 * 1024 * 1024, 'x');
    writeBatchFile ("{\"version\": 1, \"tracks\": [{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"report\": \"" + longReport + "\"}]}");
    restart();
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].report.length(), (int) longReport.size());
    // Without a credit key the default is used, while a stored empty credit stays empty, as an
    // earlier test shows.
    EXPECT_EQ (ws->creditEditor.getText(), BatchQcFile::defaultCredit);

    // Wrong types everywhere: the tracks with an absolute path and a verdict load.
    writeBatchFile ("{\"version\": 1.0, \"credit\": [1, 2], \"tracks\": ["
                    "{\"path\": [\"/x\"], \"verdict\": {\"a\": 1}},"
                    "{\"path\": \"/b.wav\", \"verdict\": \"PASS\", \"report\": {}, \"aacReport\": [], \"format\": null,"
                    " \"container\": false, \"bits\": {}, \"channels\": [], \"waveCode\": null, \"integratedLufs\": {},"
                    " \"truePeak\": false, \"seconds\": [], \"rate\": {}, \"bytes\": \"12 bytes\", \"modified\": true,"
                    " \"wave\": [{}, [], \"x\", null, 0.5], \"markers\": [{}, {}, [], 7, null, null]},"
                    "true, 1, \"x\", null, [], {}]}");
    restart();
    ASSERT_EQ (ws->entries.size(), 1u);
    const auto& e = ws->entries[0];
    EXPECT_EQ (ws->creditEditor.getText(), BatchQcFile::defaultCredit);
    EXPECT_EQ (e.path, juce::File ("/b.wav"));
    EXPECT_EQ (e.report, "");
    // A value of the wrong type falls back for its own field alone and does not cost the track.
    EXPECT_EQ (e.waveCode, -1);
    // Text is read up to its first non-digit, so "12 bytes" gives 12, while true gives 0 and not
    // 1.
    EXPECT_EQ (e.bytes, 12);
    EXPECT_EQ (e.modified, 0);
    // Two values make one element, so five give two and the last 0.5 is left over.
    EXPECT_EQ (e.wave.size(), 2u);
    ASSERT_EQ (e.markers.size(), 3u);
    // Markers are stored as a time followed by a label. The six values pair up as {} with {}, []
    // with 7, and null with null, so the second label is "7".
    EXPECT_EQ (e.markers[1].label, "7");
    EXPECT_EQ (selectorItems(), 2);
}

} // namespace
} // namespace BatchQcWorkspaceFileTests
