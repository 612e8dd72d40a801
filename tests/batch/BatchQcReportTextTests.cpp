/*
 * Pins the exact wording, order and spacing of the batch QC texts, so a change to a single space
 * or line break in them fails here. The first tests build entries by hand and compare the overview
 * and per-track texts, on screen and as a report, with literal strings. Long guidance text and
 * page addresses are partly read from the delivery reference rows, so those parts follow the
 * table. The last group drives a real workspace through its selectors and button, and checks that
 * the editor shows what the text functions give for the same entries and reference id.
 */
#include "batch/BatchQcReportText.h"
#include "batch/BatchQcDeliveryReference.h"
#include "BatchQcTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace BatchQcReportTextTests
{
namespace
{

using namespace quillfen::test;

namespace
{
using Entry = BatchQcWorkspace::Entry;

// Sets just the fields the overview tests vary and leaves the rest of the entry at its defaults.
// The file need not exist, since the path serves for its name.
Entry listed (const char* path, const char* verdict, double seconds = 0.0, const char* format = "")
{
    Entry e;
    e.path = juce::File (path);
    e.verdict = verdict;
    e.seconds = seconds;
    e.format = format;
    return e;
}

// Takes the reference id last so that it can default to 1, which adds no closing block; the
// wrapped function takes it second. Both flags are plain bools, so keep their order in mind:
// report first, then listTracks.
std::string overview (const std::vector<Entry>& entries, bool report, bool listTracks, int referenceId = 1)
{
    return BatchQcReportText::overview (entries, referenceId, report, listTracks).toStdString();
}

const std::string header = "Built-in delivery policy\n\n";

// The guidance wording is spelled out while both addresses come from row 6. The std::string around
// the first address is needed for + to join text; the neighbouring literals are merged before any
// + is applied.
const std::string spotifyBlock =
    "\nDELIVERY REFERENCE   Spotify\n"
    "Spotify prefers native-resolution stereo FLAC and accepts qualifying PCM WAV at 44.1 kHz or higher. Its normal "
    "playback target is -14 LUFS. The mastering headroom recommendations are advisory.\n"
    + std::string (BatchQcDeliveryReference::row (6).address) + "\n"
    "Spotify loudness normalization\n"
    + BatchQcDeliveryReference::row (6).extra.address + "\n";
} // namespace

TEST (BatchQcOverview, AnEmptyBatchGivesTheBareHeader)
{
    // With no entries the verdict line is empty but keeps its line break, which is why three
    // breaks follow the runtime instead of one.
    EXPECT_EQ (overview ({}, false, false), "BATCH QC\nBuilt-in delivery policy\n\n0 inputs   |   0:00 scanned runtime\n\n\n");
    EXPECT_EQ (overview ({}, false, true), "BATCH QC\nBuilt-in delivery policy\n\n0 inputs   |   0:00 scanned runtime\n\n\n");
    EXPECT_EQ (overview ({}, true, true),
               "Batch QC report\nBuilt-in delivery policy\n\n0 inputs   |   0:00 scanned runtime\n\n\nTRACK\tFINDING STATUS\n");
}

TEST (BatchQcOverview, VerdictPiecesFollowTheFixedWordOrder)
{
    // The lengths add up to 59.4 + 0.4 + 120 = 179.8 s, shown as 3:00. Rounding each entry first
    // would give 59 + 0 + 120 = 179 s, and dropping the fraction of the sum would too, so either
    // change shows up as 2:59.
    const std::vector<Entry> four { listed ("/m/d.wav", "SKIPPED"), listed ("/m/a.wav", "PASS", 59.4),
                                    listed ("/m/b.wav", "REVIEW", 0.4), listed ("/m/c.wav", "PASS", 120.0) };
    EXPECT_EQ (overview (four, false, false),
               "BATCH QC\n" + header + "4 inputs   |   3:00 scanned runtime\n2 PASS   /   1 REVIEW   /   1 SKIPPED\n\n");

    // Every counted word, listed backwards, with words that are not counted ("pass", "").
    const char* backwards[] = { "SCANNING", "QUEUED", "CANCELLED", "SKIPPED", "SCAN ERROR", "NOT MEASURED",
                                "INCOMPLETE", "ATTENTION", "REVIEW", "PASS", "pass", "", "QUEUED" };
    std::vector<Entry> all;
    for (const auto* verdict : backwards)
        all.push_back (listed ("/m/x.wav", verdict));
    // The input count covers all 13 entries, while the pieces add up to 11, because "pass" and the
    // empty verdict match no counted word. Matching is therefore case-sensitive, and QUEUED
    // collects its two separated entries into one piece.
    EXPECT_EQ (overview (all, false, false),
               "BATCH QC\n" + header + "13 inputs   |   0:00 scanned runtime\n"
               "1 PASS   /   1 REVIEW   /   1 ATTENTION   /   1 INCOMPLETE   /   1 NOT MEASURED   /   1 SCAN ERROR   /   "
               "1 SKIPPED   /   1 CANCELLED   /   2 QUEUED   /   1 SCANNING\n\n");
}

TEST (BatchQcOverview, RuntimeRoundsHalvesAwayFromZero)
{
    // Minutes are never carried into hours: 4365 s is 72 * 60 + 45, so 72:45. The cases 0.5 and
    // 4364.5 tell rounding away from zero apart from rounding to even, which would give 0:00 and
    // 72:44. NaN and negative lengths come out as 0:00.
    const std::pair<double, const char*> cases[] {
        { 0.0, "0:00" }, { 0.49, "0:00" }, { 0.5, "0:01" }, { 59.49, "0:59" }, { 59.5, "1:00" }, { 187.0, "3:07" },
        { 4365.0, "72:45" }, { 4364.5, "72:45" }, { 36000.0, "600:00" }, { std::nan (""), "0:00" }, { -3.0, "0:00" } };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ (BatchQcReportText::runtime (seconds), expected) << seconds;

    // The header adds the entries' lengths before rounding.
    const std::vector<Entry> halves { listed ("/m/a.wav", "PASS", 29.75), listed ("/m/b.wav", "PASS", 29.75) };
    EXPECT_NE (overview (halves, false, false).find ("2 inputs   |   1:00 scanned runtime\n"), std::string::npos);
}

TEST (BatchQcOverview, MixedFormatsAreListedInOrderOfFirstAppearance)
{
    const char* wav = "wav / 48000 Hz / 24-bit / 2 ch";
    const char* flac = "flac / 44100 Hz / 16-bit / 2 ch";
    // FLAC comes first because the first entry has it, and its second appearance is not repeated.
    // The skipped entry has an empty format, which must not add an empty item to the list.
    const std::vector<Entry> mixed { listed ("/m/a.flac", "PASS", 1.0, flac), listed ("/m/b.wav", "PASS", 1.0, wav),
                                     listed ("/m/x.mp4", "SKIPPED"), listed ("/m/c.flac", "PASS", 1.0, flac) };
    EXPECT_EQ (overview (mixed, false, false),
               "BATCH QC\n" + header + "4 inputs   |   0:03 scanned runtime\n3 PASS   /   1 SKIPPED\n"
               "Mixed file formats: flac / 44100 Hz / 16-bit / 2 ch; wav / 48000 Hz / 24-bit / 2 ch\n\n");

    // Two equal formats plus one empty one count as a single format, so the line is left out
    // altogether.
    const std::vector<Entry> single { listed ("/m/a.wav", "PASS", 1.0, wav), listed ("/m/b.wav", "PASS", 1.0, wav),
                                      listed ("/m/x.mp4", "SKIPPED") };
    EXPECT_EQ (overview (single, false, false).find ("Mixed"), std::string::npos);
}

TEST (BatchQcOverview, TheReportTableCutsLongNamesByCharacters)
{
    // 60 characters without the extension, one of them a two-byte letter.
    const auto sixty = juce::String::fromUTF8 ("\xc3\xa9") + juce::String::repeatedString ("a", 59);
    const auto sixtyOne = sixty + "b";
    // This name is 60 characters but 61 bytes in UTF-8, so a limit counted in bytes would wrongly
    // shorten it. The two lengths checked here sit on either side of the limit.
    ASSERT_EQ (sixty.length(), 60);
    ASSERT_EQ (sixtyOne.length(), 61);

    // The paths are placeholders, replaced below because the helper takes plain character pointers
    // and the long names are built as juce::String.
    std::vector<Entry> entries { listed ("/m/keep.wav", "PASS", 1.0), listed ("/m/keep.wav", "SKIPPED"),
                                 listed ("/m/keep.wav", "REVIEW", 2.0) };
    entries[0].path = juce::File ("/m/" + sixty + ".wav");
    entries[1].path = juce::File ("/m/" + sixtyOne + ".flac");
    // Just the last extension is dropped, so the table shows "Side A.01" and the inner dot
    // survives.
    entries[2].path = juce::File ("/m/Side A.01.aiff");

    // A name over the limit keeps its first 57 characters and gains three dots, which brings it
    // back to exactly 60.
    const auto cut = sixtyOne.substring (0, 57) + "...";
    ASSERT_EQ (cut.length(), 60);
    EXPECT_EQ (overview (entries, true, true),
               "Batch QC report\n" + header + "3 inputs   |   0:03 scanned runtime\n1 PASS   /   1 REVIEW   /   1 SKIPPED\n\n"
               "TRACK\tFINDING STATUS\n" + sixty.toStdString() + "\tPASS\n" + cut.toStdString() + "\tSKIPPED\nSide A.01\tREVIEW\n");

    // The report heading stands alone without the track list.
    EXPECT_EQ (overview (entries, true, false),
               "Batch QC report\n" + header + "3 inputs   |   0:03 scanned runtime\n1 PASS   /   1 REVIEW   /   1 SKIPPED\n\n"
               "TRACK\tFINDING STATUS\n");
}

TEST (BatchQcOverview, TheScreenListNumbersTracksWithTheirFullNames)
{
    // The screen list counts from 1 and keeps the extension, unlike the tab-separated report
    // table, which has no numbers and drops it.
    const std::vector<Entry> entries { listed ("/m/One.wav", "PASS", 1.0), listed ("/m/Two.flac", "QUEUED") };
    EXPECT_EQ (overview (entries, false, true),
               "BATCH QC\n" + header + "2 inputs   |   0:01 scanned runtime\n1 PASS   /   1 QUEUED\n\n"
               "1.   PASS   One.wav\n2.   QUEUED   Two.flac\n");
}

TEST (BatchQcOverview, TheChosenReferenceClosesTheOverview)
{
    const std::vector<Entry> entries { listed ("/m/One.wav", "PASS", 1.0) };
    const std::string plain = "BATCH QC\n" + header + "1 inputs   |   0:01 scanned runtime\n1 PASS\n\n";

    EXPECT_EQ (overview (entries, false, false, 1), plain);
    // Ids outside 1 to 10 must give the same text as reference 1 and not reach for a row that does
    // not exist.
    for (const int outside : { 0, -1, 11 })
        EXPECT_EQ (overview (entries, false, false, outside), plain) << outside;

    EXPECT_EQ (overview (entries, false, false, 6), plain + spotifyBlock);
    EXPECT_EQ (overview (entries, true, true, 6),
               "Batch QC report\n" + header + "1 inputs   |   0:01 scanned runtime\n1 PASS\n\nTRACK\tFINDING STATUS\nOne\tPASS\n"
               + spotifyBlock);

    // A row with a second page adds that page's title and address after the first address. The
    // block starts with its own line break, on top of the blank line that already ends the plain
    // overview.
    const auto& apple = BatchQcDeliveryReference::row (2);
    EXPECT_EQ (overview (entries, false, false, 2),
               plain + "\nDELIVERY REFERENCE   Apple Digital Masters\n" + apple.note + "\n" + apple.address
               + "\nApple technology brief\n" + apple.extra.address + "\n");

    // This row closes with one address, so no second title or empty line may follow it.
    const auto& video = BatchQcDeliveryReference::row (9);
    EXPECT_EQ (overview (entries, false, false, 9),
               plain + "\nDELIVERY REFERENCE   YouTube Video\n"
               "YouTube recommends 48 kHz upload audio and lists AAC-LC, Opus and Eclipsa Audio. This reference compares "
               "the source sample rate. It does not inspect the final video or its audio stream.\n" + video.address + "\n");

    // The codec references name their page too, though they add no track notes.
    const auto& opus = BatchQcDeliveryReference::row (5);
    EXPECT_EQ (overview (entries, false, false, 5),
               plain + "\nDELIVERY REFERENCE   Opus\n" + opus.note + "\n" + opus.address + "\n");
}

//==============================================================================
namespace
{
/** A scanned 16-bit 44.1 kHz stereo FLAC at 44.1 kHz with an AAC text. */
Entry scannedTrack()
{
    // The AAC text stays unset here, so tests that need it add it to a copy.
    auto e = listed ("/m/Master.flac", "REVIEW", 180.0, "flac / 44100 Hz / 16-bit / 2 ch");
    e.report = "flac / 44100 Hz / 16-bit / 2 ch / 180.000 s\nTRUE PEAK   REVIEW";
    e.container = "FLAC file";
    e.bits = 16;
    e.channels = 2;
    e.rate = 44100.0;
    // These two values feed the Spotify notes checked below: -14 - (-9.6) gives the -4.4 dB
    // playback change, and a peak of -0.8 lies above the -2 dBTP recommendation.
    e.integratedLufs = -9.6f;
    e.truePeak = -0.8f;
    return e;
}

std::string trackText (const Entry& entry, int referenceId, bool report)
{
    return BatchQcReportText::trackText (entry, referenceId, report).toStdString();
}
} // namespace

TEST (BatchQcTrackText, NotesFollowTheReportOnScreenAndLeadInTheReport)
{
    const auto entry = scannedTrack();
    const std::string notes = "Source matches the published CD-quality FLAC tier.";

    // On screen the notes come last under their own heading. In the report they follow the file
    // name and verdict without that heading, ahead of the scan text.
    EXPECT_EQ (trackText (entry, 7, false), entry.report.toStdString() + "\n\nDELIVERY REFERENCE\n" + notes);
    EXPECT_EQ (trackText (entry, 7, true), "Master.flac\nREVIEW\n\n" + notes + "\n\n" + entry.report.toStdString());

    auto withAac = entry;
    withAac.aacReport = "AAC PREVIEW   REVIEW\nDecoded true peak -0.20 dBTP";
    // The AAC text sits directly before the scan text in both forms, so in the report the notes
    // still come ahead of the two.
    EXPECT_EQ (trackText (withAac, 7, false),
               withAac.aacReport.toStdString() + "\n\n" + entry.report.toStdString() + "\n\nDELIVERY REFERENCE\n" + notes);
    EXPECT_EQ (trackText (withAac, 7, true),
               "Master.flac\nREVIEW\n\n" + notes + "\n\n" + withAac.aacReport.toStdString() + "\n\n" + entry.report.toStdString());

    // The Spotify notes keep their line breaks inside the block.
    EXPECT_EQ (trackText (entry, 6, false),
               entry.report.toStdString() + "\n\nDELIVERY REFERENCE\n"
               "Measured source fields match the published format guidance.\n"
               "16-bit delivery applies when no higher-bit-depth master exists.\n"
               "Normal playback target | nominal -4.4 dB to reach -14 LUFS. Actual gain can depend on headroom and album mode.\n"
               "Mastering advisory | measured -0.80 dBTP, at or above Spotify's -2 dBTP recommendation for this loudness.");
}

TEST (BatchQcTrackText, WithoutNotesTheReportStandsAlone)
{
    auto skipped = listed ("/m/Broken.wav", "SCAN ERROR");
    skipped.report = "The file could not be read.";
    // The range takes in one id below and one above the references. An entry without scan results
    // gets no notes from any of them, and no empty heading either.
    for (int id = 0; id <= 11; ++id)
    {
        EXPECT_EQ (trackText (skipped, id, false), "The file could not be read.") << id;
        EXPECT_EQ (trackText (skipped, id, true), "Broken.wav\nSCAN ERROR\n\nThe file could not be read.") << id;
    }

    const auto entry = scannedTrack();
    // A fully scanned track gets no notes for these ids, so the text must not end in a heading or
    // stray blank lines.
    for (const int id : { 1, 3, 4, 5, 0 })
    {
        EXPECT_EQ (trackText (entry, id, false), entry.report.toStdString()) << id;
        EXPECT_EQ (trackText (entry, id, true), "Master.flac\nREVIEW\n\n" + entry.report.toStdString()) << id;
    }
}

//==============================================================================
namespace
{
// GoogleTest builds a new fixture for each test, so the selection, the entries and the recorded
// addresses start afresh every time.
struct BatchQcReferenceWorkspaceTest : ::testing::Test
{
    TemporaryFolder folder;
    // Must stay declared after the folder: its initialiser asks the folder for a file, and reverse
    // destruction order ends the workspace before the folder.
    std::unique_ptr<BatchQcWorkspace> ws
        = std::make_unique<BatchQcWorkspace> (nullptr, folder.file ("Quillfen-BatchQC-DesignTest.json"));
    std::vector<std::string> opened;

    BatchQcReferenceWorkspaceTest()
    {
        // Records the address in place of opening a page, so a test can check exactly what a click
        // asked for.
        ws->openGuidelinePage = [this] (const juce::String& address) { opened.push_back (address.toStdString()); };
    }

    /** Chooses a reference as the user does. */
    void choose (int id) { ws->referenceSelector.setSelectedId (id, juce::sendNotificationSync); }
};
} // namespace

TEST_F (BatchQcReferenceWorkspaceTest, TheSelectorListsTheTenReferencesAndStartsOnGeneralQc)
{
    juce::StringArray items;
    for (int i = 0; i < ws->referenceSelector.getNumItems(); ++i)
        items.add (juce::String (ws->referenceSelector.getItemId (i)) + " " + ws->referenceSelector.getItemText (i));
    // Ids do not follow the display order: Spotify is third in the list but has id 6. Code must
    // look references up by id, not by position.
    EXPECT_EQ (items, juce::StringArray ({ "1 General QC", "2 Apple Digital Masters", "6 Spotify", "7 TIDAL / HiRes FLAC",
                                           "8 YouTube Music / Art Tracks", "9 YouTube Video", "10 Bandcamp",
                                           "3 Apple Lossless (ALAC)", "4 MP3 (MPEG Audio Layer III)", "5 Opus" }));
    EXPECT_EQ (ws->referenceSelector.getSelectedId(), 1);
    EXPECT_EQ (ws->referenceSelector.getComponentID(), "batch-reference");
    EXPECT_EQ (ws->guidelinesButton.getButtonText(), "Open guidelines");
    EXPECT_FALSE (ws->guidelinesButton.isEnabled());
    EXPECT_EQ (ws->reportEditor.getText(), ws->overview (false, false));
    EXPECT_EQ (ws->reportEditor.getText(), "BATCH QC\nBuilt-in delivery policy\n\n0 inputs   |   0:00 scanned runtime\n\n\n");
}

TEST_F (BatchQcReferenceWorkspaceTest, TheGuidelinesClickOpensTheChosenRowsPage)
{
    ws->openGuidelines();
    EXPECT_TRUE (opened.empty()) << "General QC has no page";

    for (int id = 2; id <= 10; ++id)
    {
        // The synchronous notification runs the selector's handlers before this returns, so the
        // button state can be checked at once.
        choose (id);
        EXPECT_TRUE (ws->guidelinesButton.isEnabled()) << id;
        // Clearing before each click makes the comparison prove that one click opens exactly one
        // page.
        opened.clear();
        ws->guidelinesButton.onClick();
        EXPECT_EQ (opened, std::vector<std::string> { BatchQcDeliveryReference::row (id).address }) << id;
    }

    choose (1);
    EXPECT_FALSE (ws->guidelinesButton.isEnabled());
    opened.clear();
    // Calling the handler directly bypasses the disabled state of the button, so this checks that
    // the handler itself opens nothing for General QC.
    ws->guidelinesButton.onClick();
    EXPECT_TRUE (opened.empty());

    // No item selected: nothing to open.
    ws->referenceSelector.setSelectedId (0, juce::sendNotificationSync);
    ws->guidelinesButton.onClick();
    EXPECT_TRUE (opened.empty());
}

TEST_F (BatchQcReferenceWorkspaceTest, TheReportEditorFollowsTheReferenceAndTheShownTrack)
{
    auto entry = scannedTrack();
    ws->entries.push_back (entry);
    // Item id 1 stands for the overview, so the first entry, at index 0, takes id 2.
    ws->trackSelector.addItem ("Master.flac", 2);

    choose (6);
    EXPECT_EQ (ws->overview (false, false), BatchQcReportText::overview (ws->entries, 6, false, false));
    EXPECT_EQ (ws->reportEditor.getText(), ws->overview (false, false));
    EXPECT_TRUE (ws->reportEditor.getText().contains ("DELIVERY REFERENCE   Spotify\n"));

    ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ws->reportEditor.getText(), BatchQcReportText::trackText (entry, 6, false));
    EXPECT_TRUE (ws->reportEditor.getText().endsWith ("recommendation for this loudness."));

    // Changing the reference while a track is shown rewrites that track's text and does not jump
    // back to the overview.
    choose (9);
    EXPECT_EQ (ws->reportEditor.getText(), entry.report + "\n\nDELIVERY REFERENCE\nSource is 44100 Hz. YouTube recommends 48 kHz for video.");
    EXPECT_EQ (ws->trackText (entry, true), BatchQcReportText::trackText (entry, 9, true));

    // Back in the overview a new size writes the overview again.
    ws->trackSelector.setSelectedId (1, juce::sendNotificationSync);
    // Plants a text that the workspace would not write, so the comparison passes only if the
    // resize rewrote it. JUCE reports a resize only when the size really changes, so 900 by 600
    // must differ from the current size.
    ws->reportEditor.setText ("stale", false);
    ws->setSize (900, 600);
    EXPECT_EQ (ws->reportEditor.getText(), ws->overview (false, false));
}

} // namespace
} // namespace BatchQcReportTextTests
