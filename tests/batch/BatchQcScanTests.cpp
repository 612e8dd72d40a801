/*
 * Drives a `BatchQcWorkspace` through whole batches of real files and checks the verdicts,
 * reports, status text and saved batch file that result. Each test starts with a fresh private
 * folder and a workspace without an engine, puts files on disk, calls `addInputs`, `filesDropped`
 * or a button's `onClick`, and then pumps the message loop until the scan ends. Queueing happens
 * inside the call, so a test can look at the first state before the loop turns; results arrive
 * only as it turns. Saves end later still, so the batch file is read only after `filesSettled`.
 * The workspace's entries, `nextIndex` and controls are read directly, which ties these tests to
 * its internals.
 */
#include "BatchQcTestSupport.h"

#include "batch/BatchQcFile.h"
#include "support/TestSignals.h"
#include "support/gui/FileDialogs.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <limits>

namespace BatchQcScanTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    // True for the four verdicts that a completed analysis can give. The other words met in these
    // tests, QUEUED, SCANNING, SKIPPED, CANCELLED and SCAN ERROR, are not judgements. The
    // comparison respects case, so "Pass" would not count.
    bool isJudged (const juce::String& verdict)
    {
        return juce::StringArray { "PASS", "REVIEW", "ATTENTION", "INCOMPLETE" }.contains (verdict);
    }

    /** A workspace without an engine over a batch file in a private folder; the scan runs on
        the test's message loop. */
    struct BatchQcScanTest : ::testing::Test
    {
        // The order of these three members matters: `batchFile` is built from `folder`, and `ws`
        // from `batchFile`. Destruction runs the other way, so the workspace is gone before its
        // folder is.
        TemporaryFolder folder;
        juce::File batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);

        // The helpers that return a value use EXPECT, because a gtest ASSERT expands to a plain
        // `return;` and compiles only in a void function. After a failure they still return the
        // path, and the test goes on.
        juce::File makeFolder (const juce::String& name) const
        {
            const auto made = folder.file (name);
            EXPECT_TRUE (made.createDirectory());
            return made;
        }

        /** A one-second −20 dBFS stereo tone: judged, and quick to scan. */
        juce::File tone (const juce::File& parent, const juce::String& name, double seconds = 1.0) const
        {
            const auto file = parent.getChildFile (name);
            EXPECT_TRUE (writeAudioFile (file, makeSine (48000.0, 2, 997.0, -20.0, seconds), 48000.0, 16));
            return file;
        }

        // A file whose extension the scanner does not take. It becomes a SKIPPED entry at once,
        // which gives a test an entry without any scanning.
        juce::File text (const juce::String& name) const
        {
            const auto file = folder.file (name);
            EXPECT_TRUE (file.replaceWithText ("not audio"));
            return file;
        }

        /** Pumps the message loop until the scan is over; `eachTurn` sees every state between. */
        bool waitForScanEnd (const std::function<void()>& eachTurn = {})
        {
            // False means that the wait ran out with the scan still going, so callers assert the
            // result. `eachTurn` runs before the check, and therefore also on the turn that finds
            // the scan over; a callback has to cope with that final state.
            return waitUntil ([&]
            {
                if (eachTurn)
                    eachTurn();
                return ! ws->isScanning();
            });
        }

        const Entry* entryNamed (const juce::String& name) const
        {
            for (const auto& entry : ws->entries)
                if (entry.path.getFileName() == name)
                    return &entry;
            return nullptr;
        }

        juce::StringArray verdicts() const
        {
            juce::StringArray words;
            for (const auto& entry : ws->entries)
                words.add (entry.verdict);
            return words;
        }

        /** The verdicts in the batch file, once every save asked for has ended. */
        std::vector<juce::String> storedVerdicts()
        {
            std::vector<juce::String> words;
            // Reading before the saves have settled could find an older file or none. A batch file
            // that cannot be read gives an empty list, which then fails the caller's comparison.
            EXPECT_TRUE (filesSettled (*ws));
            if (const auto stored = BatchQcFile::readFile (batchFile))
                for (const auto& entry : stored->entries)
                    words.push_back (entry.verdict);
            return words;
        }
    };
}

//==============================================================================
// A folder gives its top-level files by name (digit runs by value, letters without case),
// equal names by their full paths; a path listed already (exactly) is not listed again,
// while a name that differs in case is another file.
TEST_F (BatchQcScanTest, FolderIsScannedInNaturalOrderOneFileAtATime)
{
    const auto masters = makeFolder ("masters");
    for (const char* name : { "Track 10.wav", "track 2.wav", "Track 1.wav", "mix.wav", "Mix.wav" })
        tone (masters, name);
    // Neither the hidden file nor the one inside `sub` may show up in the list: the folder gives
    // its visible top-level files and nothing deeper.
    ASSERT_TRUE (masters.getChildFile (".hidden.wav").replaceWithText ("x"));
    ASSERT_TRUE (masters.getChildFile ("sub").createDirectory());
    tone (masters.getChildFile ("sub"), "deep.wav");

    // Three inputs, six entries: the folder gives five, Mix.wav is listed already and adds none,
    // and TRACK 1.WAV differs in case from "Track 1.wav", so it is a sixth path. No such file
    // exists where names are case-sensitive, hence its SKIPPED verdict below.
    ws->addInputs ({ masters.getFullPathName(), masters.getChildFile ("Mix.wav").getFullPathName(),
                     masters.getChildFile ("TRACK 1.WAV").getFullPathName() });

    // "Mix.wav" and "mix.wav" are equal without case, so their full paths decide, and 'M' sorts
    // before 'm'. Among the tracks the digit runs compare as 1 < 2 < 10, where plain text order
    // would put 10 before 2. The last input stands at the end, since sorting applies within the
    // folder and not across inputs.
    const juce::StringArray expectedNames { "Mix.wav", "mix.wav", "Track 1.wav", "track 2.wav", "Track 10.wav", "TRACK 1.WAV" };
    ASSERT_EQ (ws->entries.size(), (size_t) expectedNames.size());
    for (int i = 0; i < expectedNames.size(); ++i)
        EXPECT_EQ (ws->entries[(size_t) i].path, masters.getChildFile (expectedNames[i])) << i;
    // The loop has not turned since `addInputs`, so this is the state that the call itself leaves:
    // the first entry is taken up and the unavailable one is settled without waiting its turn.
    EXPECT_EQ (verdicts(), juce::StringArray ({ "SCANNING", "QUEUED", "QUEUED", "QUEUED", "QUEUED", "SKIPPED" }));
    EXPECT_EQ (ws->entries.back().report, "File is unavailable.");
    EXPECT_TRUE (ws->isScanning());
    EXPECT_EQ (ws->nextIndex, 0);
    EXPECT_FALSE (batchFile.exists()) << "a scanning batch is saved when the scan ends";

    // Before the entry being scanned everything is judged, after it everything waits.
    int orderViolations = 0, turns = 0;
    const bool ended = waitForScanEnd ([&]
    {
        ++turns;
        // Only the five real files are followed, as the sixth was SKIPPED from the start. With
        // `nextIndex` at 2, for example, entries 0 and 1 must be judged, 2 must be SCANNING, and 3
        // and 4 must be QUEUED.
        for (int i = 0; i < 5; ++i)
        {
            const auto& verdict = ws->entries[(size_t) i].verdict;
            const bool expected = i < ws->nextIndex ? isJudged (verdict)
                                : i == ws->nextIndex ? verdict == "SCANNING"
                                                     : verdict == "QUEUED";
            // Violations are counted instead of expected one by one, so a broken order gives one
            // message and not one for every turn of the loop. The state after the scan has ended
            // is left to the checks below.
            if (ws->isScanning() && ! expected)
                ++orderViolations;
        }
    });
    ASSERT_TRUE (ended);
    EXPECT_EQ (orderViolations, 0) << "over " << turns << " turns";

    for (int i = 0; i < 5; ++i)
    {
        const auto& entry = ws->entries[(size_t) i];
        SCOPED_TRACE (entry.path.getFileName());
        EXPECT_TRUE (isJudged (entry.verdict)) << entry.verdict;
        EXPECT_FALSE (entry.wave.empty());
        // A 997 Hz sine at −20 dBFS in both channels: a full-scale one reads 0 LUFS.
        EXPECT_NEAR (entry.integratedLufs, -20.0, 0.1);
        EXPECT_NEAR (entry.truePeak, -20.0, 0.1);
        EXPECT_NEAR (entry.seconds, 1.0, 1e-9);
        EXPECT_EQ (entry.bytes, entry.path.getSize());
        EXPECT_GT (entry.modified, 0);
    }
    // The index ends at 6, past the skipped entry as well, and not at the last file that was
    // scanned.
    EXPECT_EQ (ws->nextIndex, (int) ws->entries.size());
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
    const auto listed = verdicts();
    EXPECT_EQ (storedVerdicts(), std::vector<juce::String> (listed.begin(), listed.end()));
}

TEST_F (BatchQcScanTest, InputsDuringAScanAreAppendedAndTheTotalGrows)
{
    const auto first = makeFolder ("first");
    // Long enough that the poll sees the first file being analysed.
    const auto longTrack = tone (first, "Long.wav", 60.0);
    tone (first, "Short.wav");
    const auto later = tone (makeFolder ("later"), "Later.wav");

    ws->addInputs ({ first.getFullPathName() });
    ASSERT_TRUE (ws->isScanning());
    // "Long.wav" sorts before "Short.wav", so the long file is the one in progress while more
    // inputs arrive.
    ASSERT_EQ (ws->entries[0].path, longTrack);
    // A track is selected before the second `addInputs`, so that a rebuilt selector falling back
    // to the overview would be noticed.
    ws->trackSelector.setSelectedId (3, juce::sendNotificationSync);

    // `addInputs` during a scan appends. The same call on an idle workspace replaces the batch, as
    // the next test shows, so the scan must still be running here.
    ws->addInputs ({ later.getFullPathName(), text ("notes.txt").getFullPathName() });
    EXPECT_EQ (verdicts(), juce::StringArray ({ "SCANNING", "QUEUED", "QUEUED", "SKIPPED" }));
    EXPECT_EQ (ws->nextIndex, 0);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3) << "appending keeps the shown track";
    // One item for each of the four entries, plus the overview.
    EXPECT_EQ (ws->trackSelector.getNumItems(), 5);

    // Collects the status text each time it changes. Equal neighbours are dropped, so the list
    // holds the sequence of texts and not one copy for every turn.
    std::vector<juce::String> lines;
    ASSERT_TRUE (waitForScanEnd ([&]
    {
        const auto line = ws->statusLabel.getText();
        if (lines.empty() || lines.back() != line)
            lines.push_back (line);
    }));

    // "Scanning N / 4   P%": the entry's place, the grown total, the percentage.
    bool sawFirstCounted = false;
    for (const auto& line : lines)
    {
        if (line.startsWith ("Scanning ") && line.endsWithChar ('%'))
        {
            // "Scanning 1 / 4   37%" splits into place "1", total "4" and, once the percent sign
            // is dropped, percentage "37". The three spaces before the percentage are the
            // separator, so a change of spacing in the label breaks this parsing.
            const auto place = line.fromFirstOccurrenceOf ("Scanning ", false, false).upToFirstOccurrenceOf (" / ", false, false);
            const auto total = line.fromFirstOccurrenceOf (" / ", false, false).upToFirstOccurrenceOf ("   ", false, false);
            const auto percent = line.fromFirstOccurrenceOf ("   ", false, false).dropLastCharacters (1);
            // The fourth entry is SKIPPED and is never the one being scanned, so only places 1 to
            // 3 can appear. `containsOnly` is true for an empty string, which is why the length is
            // checked too, and `isNotEmpty` for the percentage.
            EXPECT_TRUE (place.containsOnly ("123") && place.length() == 1) << line;
            EXPECT_EQ (total, "4") << line;
            EXPECT_TRUE (percent.containsOnly ("0123456789") && percent.isNotEmpty() && percent.getIntValue() <= 100) << line;
            // Rebuilding the whole line from its parts catches what the separate checks let
            // through, such as a leading zero in the place or extra text between the parts.
            EXPECT_EQ (line, "Scanning " + place + " / 4   " + percent + "%");
            sawFirstCounted = sawFirstCounted || place == "1";
        }
        else
        {
            // The only two texts allowed without a count: the one before progress is known and the
            // one at the end.
            EXPECT_TRUE (line == "Scanning files..." || line == "Scan finished") << line;
        }
    }
    // Without this the loop above could pass with no counted line at all. It relies on the
    // 60-second file lasting long enough for the label to show its progress.
    EXPECT_TRUE (sawFirstCounted);
    EXPECT_EQ (lines.back(), "Scan finished");
    EXPECT_TRUE (isJudged (ws->entries[0].verdict) && isJudged (ws->entries[1].verdict) && isJudged (ws->entries[2].verdict))
        << verdicts().joinIntoString (", ");
    EXPECT_EQ (storedVerdicts().size(), 4u);
}

TEST_F (BatchQcScanTest, NewInputsWhenIdleReplaceTheBatch)
{
    const auto masters = makeFolder ("masters");
    tone (masters, "One.wav");
    ws->addInputs ({ masters.getFullPathName() });
    ASSERT_TRUE (waitForScanEnd());
    ASSERT_EQ (ws->nextIndex, 1);

    CallbackRecorder recorder (*ws);
    ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
    // Selecting a track may itself call back, so the record is emptied here and what remains
    // belongs to `addInputs` alone.
    recorder.calls.clear();

    const auto notes = text ("notes.txt");
    // The workspace is idle, so this input takes the place of One.wav instead of joining it, and
    // the selector returns to the overview.
    ws->addInputs ({ notes.getFullPathName() });
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].path, notes);
    EXPECT_EQ (ws->nextIndex, 1) << "past the only entry, which is not queued";
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    EXPECT_EQ (ws->trackSelector.getNumItems(), 2);
    // The comparison is exact: replacing a batch stops the audition once and calls nothing else,
    // whereas clearing a batch also calls `clearAudition`.
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) });
}

TEST_F (BatchQcScanTest, BatchWithNothingToScanIsSavedAtOnce)
{
    const auto notes = text ("notes.txt");
    // The folder holds only a hidden file and a subfolder, so it has nothing to list. It still
    // gets an entry of its own, with the folder as the path, so the user sees why nothing came of
    // it.
    const auto empty = makeFolder ("empty");
    ASSERT_TRUE (empty.getChildFile (".DS_Store").replaceWithText ("x"));
    ASSERT_TRUE (empty.getChildFile ("nested").createDirectory());

    ws->addInputs ({ notes.getFullPathName(), empty.getFullPathName(), folder.file ("gone.wav").getFullPathName() });

    // Checked without turning the loop: when no entry is queued, the batch is finished within
    // `addInputs` itself.
    EXPECT_FALSE (ws->isScanning());
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
    EXPECT_EQ (verdicts(), juce::StringArray ({ "SKIPPED", "SKIPPED", "SKIPPED" }));
    EXPECT_EQ (ws->entries[0].report, "Unsupported file extension.");
    EXPECT_EQ (ws->entries[1].report, "No files at the top level of this folder.");
    EXPECT_EQ (ws->entries[1].path, empty);
    EXPECT_EQ (ws->entries[2].report, "File is unavailable.");
    EXPECT_EQ (storedVerdicts(), (std::vector<juce::String> { "SKIPPED", "SKIPPED", "SKIPPED" }));
}

TEST_F (BatchQcScanTest, RestoredBatchNeverScansByItself)
{
    const auto masters = makeFolder ("masters");
    const auto waiting = tone (masters, "Waiting.wav");
    // The first workspace goes before the batch file is written by hand, so the one built below is
    // the only one at work on that file.
    ws.reset();
    std::vector<Entry> stored (1);
    stored[0].path = waiting;
    stored[0].verdict = "QUEUED";
    ASSERT_TRUE (batchFile.replaceWithText (BatchQcFile::toText (stored, "Credit")));

    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    ASSERT_TRUE (filesSettled (*ws));
    ASSERT_EQ (ws->entries.size(), 1u);
    // Here running out of time is the good outcome: for 400 ms no scan may start and the verdict
    // must stay QUEUED. Every passing run spends that time in full.
    EXPECT_FALSE (waitUntil ([this] { return ws->isScanning() || ws->entries[0].verdict != "QUEUED"; },
                             std::chrono::milliseconds (400)));
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
}

//==============================================================================
// The file is compared with the version whose scan started when the scan ends: one
// millisecond of modification time is a change, as is a new size, a deletion or a folder
// in its place.
TEST_F (BatchQcScanTest, FileChangedDuringItsScanIsAScanError)
{
    // One way of disturbing a file while it is being scanned. `name` labels the failures and also
    // becomes part of the case's folder name, so it has to be a valid file name and differ from
    // the others.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> change;
    };
    const Case cases[] = {
        { "re-saved one millisecond later", [] (const juce::File& f) { moveModificationTime (f, 1); } },
        { "re-saved one millisecond earlier", [] (const juce::File& f) { moveModificationTime (f, -1); } },
        { "grown, same time", [] (const juce::File& f)
          {
              struct stat before {};
              // An ASSERT inside these lambdas leaves only the lambda. The failure is recorded,
              // but the test goes on with a file that may not have been changed.
              ASSERT_EQ (::stat (f.getFullPathName().toRawUTF8(), &before), 0);
              // The length is given because the text starts with a zero byte and would count as
              // empty without it.
              ASSERT_TRUE (f.appendData ("\0\0\0\0", 4));
              // Puts back both times with their full nanoseconds, so the size is the only
              // difference left to notice. Appending alone would also move the modification time
              // and repeat the cases above.
              const struct timespec times[2] = { before.st_atim, before.st_mtim };
              ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0);
          } },
        { "deleted", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); } },
        { "replaced by a folder", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); ASSERT_TRUE (f.createDirectory()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own folder, while the workspace is shared. It is idle again by the
        // next round, so `addInputs` replaces the batch and entry 0 is the new Changed.wav.
        const auto masters = folder.file (juce::String ("masters ") + c.name);
        ASSERT_TRUE (masters.createDirectory());
        const auto changed = tone (masters, "Changed.wav");
        tone (masters, "Kept.wav");

        ws->addInputs ({ masters.getFullPathName() });
        ASSERT_EQ (ws->entries[0].verdict, "SCANNING");
        // The poll runs on the message loop, which has not turned yet.
        c.change (changed);
        ASSERT_TRUE (waitForScanEnd());

        EXPECT_EQ (ws->entries[0].verdict, "SCAN ERROR");
        EXPECT_EQ (ws->entries[0].report, "Source changed or became unavailable during analysis.");
        EXPECT_TRUE (ws->entries[0].wave.empty());
        EXPECT_TRUE (isJudged (ws->entries[1].verdict)) << "a failed entry never stops the scan";
    }
}

//==============================================================================
namespace
{
    /** A WAV header that claims `claimedFrames` of 16-bit stereo at 48 kHz, followed by
        `presentFrames` of silence. */
    juce::File writeClaimingWav (const juce::File& file, std::uint32_t claimedFrames, std::uint32_t presentFrames)
    {
        juce::MemoryOutputStream out;
        const std::uint32_t dataBytes = claimedFrames * 4u;
        out.write ("RIFF", 4);
        // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
        // for the data chunk's header make 36. The cast keeps the bit pattern, and `writeInt`
        // writes little-endian as the format wants.
        out.writeInt ((int) (36u + dataBytes));
        out.write ("WAVEfmt ", 8);
        // The format chunk, field by field: its size of 16 bytes, PCM, two channels, the sample
        // rate, 192000 bytes a second, 4 bytes a frame and 16 bits a sample. These must agree with
        // the factor of 4 used for the data size.
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt (48000);
        out.writeInt (48000 * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        out.writeRepeatedByte (0, (size_t) presentFrames * 4u);
        EXPECT_TRUE (writeBytes (file, out.getData(), out.getDataSize()));
        return file;
    }

    // 2000 lines of 26 bytes make 52000 bytes, so a decoder has plenty to read and must refuse the
    // content, unlike the empty file.
    juce::File writeText (const juce::File& file)
    {
        const auto text = juce::String::repeatedString ("This is not audio at all.\n", 2000);
        EXPECT_TRUE (writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8()));
        return file;
    }
}

// Damaged and foreign files in one folder: each is listed once, as SCAN ERROR with the
// reason or as SKIPPED, and the scan goes on to the good file after them.
TEST_F (BatchQcScanTest, BadFilesEndAsScanErrorsAndTheScanGoesOn)
{
    // The number at the front of each name fixes the order of the entries. The table of expected
    // results is matched by position, so a new file needs a number and a row in the same place.
    const auto bad = makeFolder ("bad");
    const juce::String couldNot = "The scanner could not produce a complete mono or stereo result.";

    const auto truncated = bad.getChildFile ("01 truncated.wav");
    ASSERT_TRUE (writeAudioFile (truncated, makeSine (48000.0, 2, 997.0, -12.0, 1.0), 48000.0, 16));
    // 44-byte header, 4 bytes a frame: 20000 frames stay, so the second 16384-frame chunk fails.
    ASSERT_TRUE (truncateFile (truncated, 44 + 4 * 20000));
    // (writeBytes of nothing would delete the file: the framework's replaceWithData does.)
    ASSERT_TRUE (bad.getChildFile ("02 empty.wav").create());
    ASSERT_EQ (bad.getChildFile ("02 empty.wav").getSize(), 0);
    // A well-formed header with no frames behind it: the file opens but has nothing to measure.
    ASSERT_TRUE (writeAudioFile (bad.getChildFile ("03 header.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 16));
    writeText (bad.getChildFile ("04 text.wav"));
    writeText (bad.getChildFile ("05 text.flac"));
    writeText (bad.getChildFile ("06 text.aiff"));
    writeText (bad.getChildFile ("07 text.mp3"));
    ASSERT_TRUE (writeAudioFile (bad.getChildFile ("08 three.wav"), makeSine (48000.0, 3, 997.0, -12.0, 0.5), 48000.0, 16));
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here. A scanner that opened it like a file would hang, and the wait below would run
    // out.
    ASSERT_EQ (::mkfifo (bad.getChildFile ("09 pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // The header promises about a thousand million frames and 4800 follow, a tenth of a second.
    writeClaimingWav (bad.getChildFile ("10 absurd.wav"), 0x3FFFFFF0u, 4800);
    const auto take = folder.file ("take.wav");
    ASSERT_TRUE (writeAudioFile (take, makeSine (48000.0, 2, 997.0, -12.0, 0.5), 48000.0, 16));
    // Sound audio that is skipped for its extension alone, before any decoding.
    ASSERT_TRUE (take.moveFileTo (bad.getChildFile ("11 take.bwf")));
    // Real audio under another format's name, and samples that are not numbers.
    ASSERT_TRUE (tone (folder.path(), "wave.wav").moveFileTo (bad.getChildFile ("12 wave.mp3")));
    const auto flac = folder.file ("lossless.flac");
    ASSERT_TRUE (writeAudioFile (flac, makeSine (48000.0, 2, 997.0, -12.0, 0.5), 48000.0, 16));
    ASSERT_TRUE (flac.moveFileTo (bad.getChildFile ("13 lossless.wav")));
    // Half a second is 24000 frames, so frame 20000 exists and lies in the chunk that starts at
    // 16384, the one the report names. The file is written with 32 bits because 16-bit integer
    // samples cannot hold a NaN.
    auto poisoned = makeSine (48000.0, 2, 997.0, -12.0, 0.5);
    poisoned.setSample (0, 20000, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (writeAudioFile (bad.getChildFile ("14 nan.wav"), poisoned, 48000.0, 32));
    tone (bad, "15 good.wav");

    ws->addInputs ({ bad.getFullPathName() });
    ASSERT_TRUE (waitForScanEnd());

    // An empty `report` means that the exact text is not fixed. The loop below then accepts a
    // decoder failure at any frame or the general message, which only the absurd header needs.
    struct Expected { const char* name; const char* verdict; juce::String report; };
    const Expected expected[] = {
        { "01 truncated.wav", "SCAN ERROR", "Decoder failed in chunk starting at source frame 16384." },
        { "02 empty.wav", "SCAN ERROR", couldNot },
        { "03 header.wav", "SCAN ERROR", couldNot },
        { "04 text.wav", "SCAN ERROR", couldNot },
        { "05 text.flac", "SCAN ERROR", couldNot },
        { "06 text.aiff", "SCAN ERROR", couldNot },
        { "07 text.mp3", "SCAN ERROR", couldNot },
        { "08 three.wav", "SCAN ERROR", couldNot },
        // Not a regular file, so not the file whose scan started.
        { "09 pipe.wav", "SCAN ERROR", "Source changed or became unavailable during analysis." },
        { "10 absurd.wav", "SCAN ERROR", {} },
        { "11 take.bwf", "SKIPPED", "Unsupported file extension." },
        { "12 wave.mp3", "SCAN ERROR", "Content is a WAV file, not MP3 as its extension says." },
        { "13 lossless.wav", "SCAN ERROR", "Content is a FLAC file, not WAV as its extension says." },
        { "14 nan.wav", "SCAN ERROR", "Decoder output is not finite in chunk starting at source frame 16384." },
    };
    // Used only as the failure text of the size check, so that a missing or extra entry can be
    // told from the whole list.
    juce::StringArray listed;
    for (const auto& entry : ws->entries)
        listed.add (entry.path.getFileName() + " " + entry.verdict + " " + entry.report);
    // One more than the table, for the good file at the end. This has to be an ASSERT, since the
    // loop indexes `entries` by the table's length.
    ASSERT_EQ (ws->entries.size(), std::size (expected) + 1) << listed.joinIntoString ("\n");
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& entry = ws->entries[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (entry.path.getFileName(), expected[i].name);
        EXPECT_EQ (entry.verdict, expected[i].verdict);
        if (expected[i].report.isNotEmpty())
            EXPECT_EQ (entry.report, expected[i].report);
        else
            EXPECT_TRUE (entry.report.startsWith ("Decoder failed in chunk starting at source frame ") || entry.report == couldNot)
                << entry.report;
        // A failed entry keeps no partial results, even when its first chunk was decoded without
        // trouble, as with the truncated and NaN files.
        EXPECT_TRUE (entry.wave.empty());
        EXPECT_TRUE (entry.markers.empty());
    }
    EXPECT_TRUE (isJudged (ws->entries.back().verdict));
    // The last pass has published; its thread may still be on its way out, and must get there.
    EXPECT_TRUE (waitUntil ([this] { return ! ws->scanner.isThreadRunning(); }, std::chrono::seconds (10)));
    EXPECT_EQ (storedVerdicts().size(), ws->entries.size());
}

//==============================================================================
TEST_F (BatchQcScanTest, CancelEndsTheScanAndKeepsFinishedVerdicts)
{
    const auto masters = makeFolder ("masters");
    for (const char* name : { "1.wav", "2.wav", "3.wav" })
        tone (masters, name);
    ASSERT_TRUE (masters.getChildFile ("4.txt").replaceWithText ("x"));

    // Not scanning: the button does nothing, not even a save.
    ws->cancelScanButton.onClick();
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (batchFile.exists());

    ws->addInputs ({ masters.getFullPathName() });
    // Stops between two files: the first is judged and the second has just been taken up, so the
    // cancel below meets a finished, a running, a waiting and a skipped entry all at once.
    ASSERT_TRUE (waitUntil ([this] { return ws->nextIndex == 1; }));
    ASSERT_TRUE (ws->isScanning());
    ASSERT_EQ (ws->entries[1].verdict, "SCANNING");
    // Copies taken before the cancel, to show that it leaves a finished entry as it was.
    const auto firstVerdict = ws->entries[0].verdict;
    const auto firstReport = ws->entries[0].report;

    ws->cancelScanButton.onClick();

    // No turn of the loop lies between the click and these checks, so the cancel must have stopped
    // the scanner's thread by the time it returns. The idle phase shows that no result is left for
    // a later poll to pick up.
    EXPECT_FALSE (ws->isScanning());
    EXPECT_FALSE (ws->scanner.isThreadRunning());
    EXPECT_EQ (ws->scanner.publication().phase, FileAnalysis::AnalysisPhase::idle);
    // Both the running and the waiting entry become CANCELLED, while the judged and the skipped
    // one keep their verdicts.
    EXPECT_EQ (verdicts().joinIntoString (","), firstVerdict + ",CANCELLED,CANCELLED,SKIPPED");
    EXPECT_TRUE (isJudged (firstVerdict));
    EXPECT_EQ (ws->entries[0].report, firstReport);
    EXPECT_EQ (ws->entries[1].report, "");
    EXPECT_EQ (ws->entries[3].report, "Unsupported file extension.");
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
    EXPECT_FALSE (ws->cancelScanButton.isEnabled());
    EXPECT_EQ (storedVerdicts(), (std::vector<juce::String> { firstVerdict, "CANCELLED", "CANCELLED", "SKIPPED" }));

    // Nothing comes back by itself.
    EXPECT_FALSE (waitUntil ([this] { return ws->isScanning(); }, std::chrono::milliseconds (300)));
}

TEST_F (BatchQcScanTest, ClearForgetsTheBatchOnceItsFileIsGone)
{
    const auto masters = makeFolder ("masters");
    tone (masters, "One.wav");
    ws->addInputs ({ masters.getFullPathName(), text ("notes.txt").getFullPathName() });

    // While scanning the button does nothing.
    ws->clearBatchButton.onClick();
    EXPECT_EQ (ws->entries.size(), 2u);
    ASSERT_TRUE (waitForScanEnd());
    // The save made at the end of the scan must be on disk first, otherwise the check that
    // clearing removes the file would prove nothing.
    ASSERT_TRUE (filesSettled (*ws));
    ASSERT_TRUE (batchFile.existsAsFile());

    CallbackRecorder recorder (*ws);
    // Moves away from the overview, so that the return to it is visible after the clear.
    ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
    recorder.calls.clear();
    ws->clearBatchButton.onClick();

    EXPECT_TRUE (ws->entries.empty());
    EXPECT_FALSE (batchFile.exists());
    EXPECT_EQ (ws->nextIndex, 0);
    EXPECT_EQ (ws->trackSelector.getNumItems(), 1);
    EXPECT_EQ (ws->trackSelector.getItemText (0), "Batch overview");
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    // The order is part of the check: the audition is stopped before it is cleared.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}), "clearAudition" }));
    EXPECT_EQ (ws->statusLabel.getText(), "Drop a folder on Quillfen or choose a folder.");
    EXPECT_EQ (ws->clearBatchButton.getTooltip(), "Clear the saved batch results. Audio files and exported PDFs stay on disk.");

    // An empty batch: nothing to clear, and nothing is called.
    recorder.calls.clear();
    ws->clearBatchButton.onClick();
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (batchFile.exists()) << "the file is written again only by the next save";
}

TEST_F (BatchQcScanTest, ClearWithoutABatchFileTouchesNoDisk)
{
    // An empty `juce::File` stands for having no batch file. Clearing must then still succeed, and
    // not report that the file could not be deleted.
    ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
    ws->addInputs ({ text ("notes.txt").getFullPathName() });
    ASSERT_EQ (ws->entries.size(), 1u);
    ws->clearBatchButton.onClick();
    EXPECT_TRUE (ws->entries.empty());
    EXPECT_EQ (ws->statusLabel.getText(), "Drop a folder on Quillfen or choose a folder.");
}

// A folder in the batch file's place cannot be deleted (the tests may run as root, for whom
// a read-only folder is no obstacle).
TEST_F (BatchQcScanTest, ClearThatCannotDeleteTheFileKeepsTheBatch)
{
    ASSERT_TRUE (batchFile.createDirectory());
    // The content matters: an empty folder can be removed by an ordinary delete, one with a file
    // in it cannot. The last check of this test also shows that the clear does not delete
    // recursively.
    ASSERT_TRUE (batchFile.getChildFile ("inside.txt").replaceWithText ("x"));
    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    ws->addInputs ({ text ("notes.txt").getFullPathName() });
    ASSERT_EQ (ws->entries.size(), 1u);

    ws->clearBatchButton.onClick();

    // The entries stay when the delete fails, so what is shown and what is on disk do not part
    // ways.
    EXPECT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->trackSelector.getNumItems(), 2);
    EXPECT_EQ (ws->statusLabel.getText(), "Could not clear the saved batch.");
    EXPECT_TRUE (batchFile.getChildFile ("inside.txt").existsAsFile());
}

//==============================================================================
TEST_F (BatchQcScanTest, DropsGoToTheSlotsOnlyForOneRegularFile)
{
    const auto masters = makeFolder ("masters");
    const auto single = tone (masters, "Single.wav");
    const auto pipe = folder.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    CallbackRecorder recorder (*ws);

    // `toSlots` is true when the drop should reach `analyseSingleFile` and false when it should
    // become batch entries. Two paths go to the batch even though only one of them exists, so it
    // is the number dropped that counts there.
    struct Case { const char* name; juce::StringArray paths; bool toSlots; };
    const Case cases[] = {
        { "one regular file", { single.getFullPathName() }, true },
        { "a folder", { masters.getFullPathName() }, false },
        { "a missing file", { folder.file ("missing.wav").getFullPathName() }, false },
        { "a pipe", { pipe.getFullPathName() }, false },
        { "two files", { single.getFullPathName(), folder.file ("missing.wav").getFullPathName() }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before may have left a scan running. It is stopped first, because emptying
        // `entries` under a running scan would leave `nextIndex` pointing past the end. When
        // nothing is running the click does nothing.
        ws->cancelScanButton.onClick();
        recorder.calls.clear();
        ws->entries.clear();
        ws->filesDropped (c.paths, 10, 10);
        if (c.toSlots)
        {
            EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("analyseSingleFile", single) });
            EXPECT_TRUE (ws->entries.empty());
        }
        else
        {
            EXPECT_FALSE (ws->entries.empty());
            // `rfind` with position 0 can match only at the start, so this reads as "does not
            // begin with". Other calls, such as stopping the audition, are allowed here.
            for (const auto& call : recorder.calls)
                EXPECT_EQ (call.rfind ("analyseSingleFile", 0), std::string::npos) << call;
        }
    }

    // Without the callback even one regular file goes to the batch.
    ws->cancelScanButton.onClick();
    // Clearing the `std::function` also removes the recorder from this path, so the result is read
    // from the entries instead.
    ws->analyseSingleFile = nullptr;
    ws->filesDropped ({ single.getFullPathName() }, 0, 0);
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].path, single);
    ws->cancelScanButton.onClick();
}

TEST_F (BatchQcScanTest, ChooseFolderDoesNothingWhileAChooserIsOpen)
{
    // The flag is set by hand, so the guard can be tested without a dialog and without a display.
    ws->chooserOpen = true;
    ws->chooseFolderButton.onClick();
    EXPECT_EQ (ws->fileChooser, nullptr);
    EXPECT_TRUE (ws->chooserOpen);
}

// The framework's own dialog on the test display: its title, its start folder, the guard
// against a second chooser, and a cancel that adds nothing.
TEST_F (BatchQcScanTest, ChooseFolderOpensOneFolderDialogInDocuments)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
    JackServerTurn turn;
    // `openDialog` below waits for exactly one dialog, so one left over from earlier would spoil
    // the count.
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));

    const auto openDialog = []() -> juce::FileChooserDialogBox*
    {
        // The size is tested before the element is used, and a dialog that exists but is not yet
        // showing does not count. If the wait runs out the result is null, which the callers
        // check.
        if (! waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); },
                         std::chrono::seconds (10)))
            return nullptr;
        return openFileDialogs()[0];
    };

    ws->chooseFolderButton.onClick();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose a folder of masters");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_FALSE (browser->isSaveMode());
    // A Documents folder that does not exist (a bare test account) opens its parent.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (browser->getRoot(), documents.isDirectory() ? documents : documents.getParentDirectory());
    EXPECT_TRUE (ws->chooserOpen);

    // Compared by address only: the second click must neither replace the chooser nor open another
    // dialog. A second dialog would make `openDialog` run out of time and return null.
    auto* first = ws->fileChooser.get();
    ws->chooseFolderButton.onClick();
    EXPECT_EQ (ws->fileChooser.get(), first);
    EXPECT_EQ (openDialog(), dialog);

    auto* cancel = buttonWithText (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    // `triggerClick` posts the click to the message loop and returns at once, so the dialog closes
    // only while the wait below is pumping.
    cancel->triggerClick();
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
    EXPECT_FALSE (ws->chooserOpen);
    EXPECT_TRUE (ws->entries.empty());
    // Lets go of the chooser while `turn`, declared before it was opened, is still alive.
    ws->fileChooser.reset();
}

} // namespace
} // namespace BatchQcScanTests
