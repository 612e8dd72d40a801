/*
 * Each test builds a real workspace on a quiet processor, puts it into a state, and checks its
 * entries, its selector, its visible components and the callbacks it fires. Tracks come in through
 * addInputs, addAnalysedReference or a bare addEntry, and several tests then overwrite members
 * such as wave, rate or verdict to reach states that would otherwise need a scan. A
 * CallbackRecorder attached to the workspace logs its callbacks as strings, so the order of calls
 * can be compared as one list. Tests clear that log after a setup selection, because picking a
 * track fires callbacks of its own. Selector ids are the entry index plus 2, id 1 being the
 * overview.
 */
#include "BatchQcTestSupport.h"

#include "processor/FileIdentity.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace BatchQcWorkspaceTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    // Members are destroyed in reverse order, so the workspace goes first, while the processor
    // that owns its playback engine and the folder that holds its batch file still exist. Keep ws
    // declared last.
    struct BatchQcWorkspaceTest : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        // The workspace gets a bare pointer to the engine inside the processor. The batch file
        // does not exist yet in the new folder, so the workspace starts with no entries.
        std::unique_ptr<BatchQcWorkspace> ws
            = std::make_unique<BatchQcWorkspace> (&p->filePlaybackEngine, folder.file ("Quillfen-BatchQC-DesignTest.json"));

        /** A tone file analysed in a slot and handed to the workspace as the editor does. */
        juce::File addTrack (const juce::String& name, double seconds = 1.0)
        {
            // The file has to be on disk before it is handed over, because the workspace reads its
            // size and modification time at that moment and later compares them to tell whether
            // the entry is still current.
            const auto file = writeTone (folder, name, seconds, 48000.0);
            ws->addAnalysedReference (file, analysedResult (seconds));
            return file;
        }

        /** Picks entry `index` in the track selector, as the user does. */
        void pick (int index) { ws->trackSelector.setSelectedId (index + 2, juce::sendNotificationSync); }

        // Joins each id and its text into one string, such as "2 Track 1.wav", so a single
        // comparison covers ids, names, order and count.
        juce::StringArray selectorItems() const
        {
            juce::StringArray items;
            for (int i = 0; i < ws->trackSelector.getNumItems(); ++i)
                items.add (juce::String (ws->trackSelector.getItemId (i)) + " " + ws->trackSelector.getItemText (i));
            return items;
        }
    };
}

TEST_F (BatchQcWorkspaceTest, StartsOnTheEmptyOverview)
{
    EXPECT_EQ (ws->getName(), "Batch QC");
    EXPECT_TRUE (ws->isOpaque());
    EXPECT_EQ (&ws->getLookAndFeel(), &ws->lookAndFeel);
    // The body is the sole direct child; the timeline and the play button hang below it, so they
    // are laid out and shown within the body.
    EXPECT_EQ (ws->getNumChildComponents(), 1);
    EXPECT_EQ (ws->getChildComponent (0), &ws->body);
    EXPECT_EQ (ws->timeline.getParentComponent(), &ws->body);
    EXPECT_EQ (ws->playButton.getParentComponent(), &ws->body);

    EXPECT_EQ (selectorItems(), juce::StringArray ({ "1 Batch overview" }));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    EXPECT_TRUE (ws->entries.empty());
    EXPECT_EQ (ws->playbackEngine, &p->filePlaybackEngine);
    EXPECT_EQ (ws->batchFile, folder.file ("Quillfen-BatchQC-DesignTest.json"));
    EXPECT_FALSE (ws->externalTransport);
    EXPECT_FALSE (ws->aacReady || ws->aacSelected || ws->aacPreview != nullptr);
    EXPECT_FALSE (ws->isScanning());

    EXPECT_TRUE (ws->trackSelector.isVisible());
    // These belong to a shown track, so none of them may be visible while the overview is
    // selected.
    for (auto* hidden : std::initializer_list<juce::Component*> { &ws->backButton, &ws->timeline, &ws->playButton,
                                                                  &ws->timeLabel, &ws->aacSourceBar })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");
    EXPECT_EQ (ws->backButton.getButtonText(), "Back to batch");

    // A new workspace has no callbacks at all. One that is set would make the whole chain true and
    // fail the check, so a new callback should be added here too.
    EXPECT_FALSE (ws->onTrackFocusChanged || ws->getComparisonSlot || ws->loadIntoSlot || ws->prepareAudition
                  || ws->analyseSingleFile || ws->playAudition || ws->setAuditionCursor || ws->stopAudition
                  || ws->switchAudition || ws->isAuditionPlaying || ws->clearAudition || ws->isAuditionSource
                  || ws->isPendingAuditionPlay || ws->isAuditionPending);
    // Pins the numeric values, so inserting or reordering an enumerator shows up here.
    EXPECT_EQ ((int) BatchQcWorkspace::ComparisonSlot::free, 0);
    EXPECT_EQ ((int) BatchQcWorkspace::ComparisonSlot::occupied, 1);
    EXPECT_EQ ((int) BatchQcWorkspace::ComparisonSlot::alreadyLoaded, 2);
    EXPECT_EQ ((int) BatchQcWorkspace::ComparisonSlot::loadedElsewhere, 3);
}

TEST_F (BatchQcWorkspaceTest, InputsAreListedWithFoldersExpandedInNaturalOrder)
{
    const auto masters = folder.file ("masters");
    ASSERT_TRUE (masters.createDirectory());
    // Created out of order and with mixed case, so the expected 1, 2, 10 needs a comparison that
    // ignores case and reads digits as numbers; plain text order would put 10 before 2. The
    // contents are not audio, which does not matter for listing: the extension decides. The hidden
    // file must not be listed.
    for (const char* name : { "Track 10.wav", "track 2.wav", "Track 1.wav", ".hidden.wav" })
        ASSERT_TRUE (masters.getChildFile (name).replaceWithText ("x"));
    ASSERT_TRUE (masters.getChildFile ("sub").createDirectory());
    // A folder is expanded one level deep, so this file must not appear among the entries.
    ASSERT_TRUE (masters.getChildFile ("sub").getChildFile ("deep.wav").replaceWithText ("x"));
    const auto emptyFolder = folder.file ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("x"));
    const auto missing = folder.file ("missing.wav");

    // The last input is already listed through its folder and must not add a second row. Five
    // inputs therefore give six entries: three from the folder and one each for the text file, the
    // missing file and the empty folder.
    ws->addInputs ({ masters.getFullPathName(), notes.getFullPathName(), missing.getFullPathName(),
                     emptyFolder.getFullPathName(), masters.getChildFile ("track 2.wav").getFullPathName() });

    struct Expected { juce::File path; const char* verdict; const char* report; };
    // The scan starts within addInputs, so the first usable file is already SCANNING when the call
    // returns and the others wait as QUEUED. Inputs that cannot be scanned keep their place in the
    // list and carry the reason as their report.
    const Expected expected[] = {
        { masters.getChildFile ("Track 1.wav"), "SCANNING", "" },
        { masters.getChildFile ("track 2.wav"), "QUEUED", "" },
        { masters.getChildFile ("Track 10.wav"), "QUEUED", "" },
        { notes, "SKIPPED", "Unsupported file extension." },
        { missing, "SKIPPED", "File is unavailable." },
        { emptyFolder, "SKIPPED", "No files at the top level of this folder." },
    };
    // Has to stop the test on a mismatch, since the loop below indexes the expected array by the
    // number of entries.
    ASSERT_EQ (ws->entries.size(), std::size (expected));
    for (size_t i = 0; i < ws->entries.size(); ++i)
    {
        EXPECT_EQ (ws->entries[i].path, expected[i].path) << i;
        EXPECT_EQ (ws->entries[i].verdict, expected[i].verdict) << i;
        EXPECT_EQ (ws->entries[i].report, expected[i].report) << i;
        EXPECT_TRUE (ws->entries[i].wave.empty());
    }
    // Skipped inputs get a selector item as well, so index and id stay in step: entry 5, the empty
    // folder, has id 7.
    EXPECT_EQ (selectorItems(), juce::StringArray ({ "1 Batch overview", "2 Track 1.wav", "3 track 2.wav", "4 Track 10.wav",
                                                     "5 notes.txt", "6 missing.wav", "7 empty" }));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);

    // Once the scan is over a new batch replaces the old one and stops what the batch played.
    ws->cancelScanButton.onClick();
    // Must hold before the next addInputs, because inputs that arrive during a scan join the
    // current batch instead of replacing it.
    ASSERT_FALSE (ws->isScanning());
    CallbackRecorder recorder (*ws);
    pick (0);
    // Drops what the pick itself caused, so the list checked below holds just the calls made by
    // addInputs.
    recorder.calls.clear();
    ws->addInputs ({ notes.getFullPathName() });
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].path, notes);
    EXPECT_EQ (selectorItems(), juce::StringArray ({ "1 Batch overview", "2 notes.txt" }));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    // The selector falls back to the overview here without a focus callback; stopping the audition
    // is the one call made.
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) });
}

TEST_F (BatchQcWorkspaceTest, AnalysedReferenceAddsOrRefreshesTheTrack)
{
    const auto tone = writeTone (folder, "Master.wav", 1.5, 44100.0);
    const auto queued = folder.file ("Queued.wav");
    // 4800 frames at 48000 Hz last 0.1 s, the length handed over for this file further down.
    ASSERT_TRUE (writeAudioFile (queued, juce::AudioBuffer<float> (2, 4800), 48000.0, 16));
    ws->addEntry (queued, "QUEUED", {});
    ASSERT_EQ (ws->entries.size(), 1u);

    // An unknown file is appended with what the slot measured.
    const auto result = analysedResult (1.5, 44100.0);
    ws->addAnalysedReference (tone, result);
    ASSERT_EQ (ws->entries.size(), 2u);
    const auto identity = FileIdentity::read (tone);
    {
        // The reference is confined to this block because later calls change the entries and could
        // leave it dangling.
        const auto& added = ws->entries[1];
        EXPECT_EQ (added.path, tone);
        EXPECT_EQ (added.seconds, 1.5);
        EXPECT_EQ (added.rate, 44100.0);
        EXPECT_EQ (added.bytes, identity.sizeBytes);
        EXPECT_EQ (added.modified, identity.modifiedMs);
        // Without this, two failed reads that both gave zero would pass the comparisons above.
        EXPECT_GT (added.bytes, 0);
        ASSERT_EQ (added.wave.size(), result.wave.size());
        EXPECT_EQ (added.wave.back().max, result.wave.back().max);
    }
    EXPECT_EQ (selectorItems(), juce::StringArray ({ "1 Batch overview", "2 Queued.wav", "3 Master.wav" }));

    // A listed file is refreshed in place: position and selector item kept, no longer queued.
    ws->addAnalysedReference (queued, analysedResult (0.1));
    ASSERT_EQ (ws->entries.size(), 2u);
    EXPECT_EQ (ws->entries[0].path, queued);
    EXPECT_NE (ws->entries[0].verdict, "QUEUED");
    EXPECT_EQ (ws->entries[0].seconds, 0.1);
    EXPECT_FALSE (ws->entries[0].wave.empty());
    EXPECT_EQ (ws->trackSelector.getNumItems(), 3);

    // The same unchanged file with wave data is already current.
    ws->addAnalysedReference (tone, analysedResult (9.0));
    // Size, modification time and wave data all say the entry is current, so the new result is
    // ignored and 1.5 stays instead of 9.0.
    EXPECT_EQ (ws->entries[1].seconds, 1.5);

    // A file re-saved since is rebuilt.
    ws->entries[1].markers.push_back ({ 0.5, "Highest true peak" });
    // The file is touched after a marker was planted by hand. The stale time forces a rebuild, and
    // the missing marker afterwards shows that the findings were replaced along with the length.
    touch (tone);
    ws->addAnalysedReference (tone, analysedResult (9.0));
    EXPECT_EQ (ws->entries[1].seconds, 9.0);
    EXPECT_EQ (ws->entries[1].modified, FileIdentity::read (tone).modifiedMs);
    EXPECT_TRUE (ws->entries[1].markers.empty());

    // The scan owns a track while it scans it.
    ws->entries[1].verdict = "SCANNING";
    // Touching the file makes the entry stale again, so the SCANNING verdict is the one thing left
    // that can keep the 3.0 s result out.
    touch (tone);
    ws->addAnalysedReference (tone, analysedResult (3.0));
    EXPECT_EQ (ws->entries[1].seconds, 9.0);
    EXPECT_EQ (ws->entries[1].verdict, "SCANNING");
}

TEST_F (BatchQcWorkspaceTest, FileThatCannotBeExaminedIsNeverCurrent)
{
    const auto gone = folder.file ("Gone.wav");
    // The file is never created, so its identity reads as size 0 and time 0, and the entry is
    // added all the same.
    ws->addAnalysedReference (gone, analysedResult (2.0));
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].bytes, 0);
    EXPECT_EQ (ws->entries[0].modified, 0);

    // Both reads give the same zeros, which would look like an unchanged file if they were simply
    // compared. Zeros must not count as a match, so the length goes from 2.0 to 3.0 in the same
    // entry.
    ws->addAnalysedReference (gone, analysedResult (3.0));
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].seconds, 3.0);
}

TEST_F (BatchQcWorkspaceTest, DisplayFileKeepsSelectsOrRefusesWithoutNotifying)
{
    const auto a = addTrack ("A.wav");
    const auto noWave = folder.file ("NoWave.wav");
    ws->addEntry (noWave, "SKIPPED", "File is unavailable.");
    const auto c = addTrack ("C.wav");
    // addEntry does not look for duplicates, so C is now listed at index 2 and index 3.
    ws->addEntry (c, "QUEUED", {});
    std::swap (ws->entries[2].wave, ws->entries[3].wave); // listed twice, only the second with wave data
    CallbackRecorder recorder (*ws);

    EXPECT_TRUE (ws->displayFile (c));
    // The lookup has to pass over entry 2, which has the right path but no wave data, and settle
    // on entry 3, giving id 5.
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3 + 2);
    EXPECT_TRUE (ws->timeline.isVisible());

    EXPECT_TRUE (ws->displayFile (c)); // already shown
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3 + 2);

    // A refusal leaves the selection where it was, as the id check after these three calls shows.
    EXPECT_FALSE (ws->displayFile (noWave)); // listed, but no wave data
    EXPECT_FALSE (ws->displayFile (folder.file ("Other.wav")));
    EXPECT_FALSE (ws->displayFile (juce::File()));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3 + 2);

    EXPECT_TRUE (ws->displayFile (a));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 0 + 2);
    EXPECT_TRUE (recorder.calls.empty()); // neither a focus change nor an audition is asked
}

TEST_F (BatchQcWorkspaceTest, DisplayFileFindsTheTrackOfADecodedAacPreview)
{
    const auto a = addTrack ("A.wav");
    const auto b = addTrack ("B.wav");
    const auto decoded = folder.file ("AAC preview.wav");
    ws->aacPreview = std::make_unique<BatchQcAacPreview> (b, 48000.0, 1.0);
    // Set by hand, so no encoding has to run. The preview was built for B, which is why the
    // decoded file must lead to B's entry at index 1.
    ws->aacPreview->decodedFile = decoded;

    // Having a preview with a matching file is not enough; aacReady must be set as well.
    EXPECT_FALSE (ws->displayFile (decoded)); // the preview is not accepted yet
    ws->aacReady = true;
    EXPECT_TRUE (ws->displayFile (decoded));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1 + 2);

    // While the decoded variant of the shown track is selected, its file is the track.
    ws->aacSelected = true;
    EXPECT_TRUE (ws->displayFile (decoded));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1 + 2);
    EXPECT_TRUE (ws->displayFile (a));
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 0 + 2);
}

TEST_F (BatchQcWorkspaceTest, TrackSelectorStopsPreparesAndReportsFocusInThatOrder)
{
    const auto a = addTrack ("A.wav");
    const auto b = addTrack ("B.wav");
    const auto noRate = addTrack ("NoRate.wav");
    // Cleared after the track was added, so the entry still has wave data and a current file and
    // lacks just the rate.
    ws->entries[2].rate = 0.0;
    CallbackRecorder recorder (*ws);
    ws->aacSelected = true;
    const auto stop = CallbackRecorder::named ("stopAudition", {});

    pick (0);
    // The old audition stops before the new track is prepared, and the focus change is reported
    // last, when the preparation has already been asked for. The pick also resets aacSelected,
    // which was set by hand above.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stop, CallbackRecorder::named ("prepareAudition", a),
                                                           "onTrackFocusChanged 1" }));
    EXPECT_FALSE (ws->aacSelected);

    // Moves the file's modification time away from the one stored in the entry, so its audio may
    // no longer match what was analysed.
    touch (b);
    recorder.calls.clear();
    pick (1); // changed on disk since it was analysed: shown, never prepared
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stop, "onTrackFocusChanged 1" }));
    EXPECT_TRUE (ws->timeline.isVisible());

    recorder.calls.clear();
    pick (2); // no rate: nothing to audition
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stop, "onTrackFocusChanged 1" }));

    recorder.calls.clear();
    ws->trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::sendNotificationSync);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stop, "onTrackFocusChanged 0" }));

    pick (0);
    recorder.calls.clear();
    ws->backButton.onClick();
    EXPECT_EQ (ws->trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    // The back button returns to the overview and reports the lost focus, but asks for no stop,
    // unlike the same move made through the selector.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "onTrackFocusChanged 0" }));
    EXPECT_FALSE (ws->backButton.isVisible());
}

TEST_F (BatchQcWorkspaceTest, ShowSelectionShowsTheTrackFaceItsWaveAllows)
{
    addTrack ("Wave.wav", 2.5);
    ws->addEntry (folder.file ("Skipped.wav"), "SKIPPED", "File is unavailable.");
    ws->entries[0].markers.push_back ({ 1.25, "Highest true peak" });

    // The first three fields set up the state: entry index with -1 for the overview, external
    // transport, and whether the workspace has an engine. The last three say what must then be
    // shown or enabled.
    struct Case { int index; bool external; bool engine; bool timeline; bool transport; bool playEnabled; };
    const Case cases[] = {
        { -1, false, true, false, false, false },  // the overview
        { 0, false, true, true, true, true },
        { 0, true, true, true, false, true },      // the surface's transport drives the track
        { 0, false, false, true, true, false },    // no engine: nothing can play
        { 1, false, true, false, false, false },   // no wave data
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " " + juce::String ((int) c.external) + " " + juce::String ((int) c.engine));
        BatchQcWorkspace& w = *ws;
        std::unique_ptr<BatchQcWorkspace> engineless;
        // The engine is handed over at construction, so the case without one needs a workspace of
        // its own, filled with the same track.
        if (! c.engine)
        {
            engineless = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
            engineless->addAnalysedReference (ws->entries[0].path, analysedResult (2.5));
        }
        auto& target = c.engine ? w : *engineless;
        target.externalTransport = c.external;
        // The selection is changed silently so that showSelection alone produces the state checked
        // below. Index -1 gives id 1, the overview.
        target.trackSelector.setSelectedId (c.index + 2, juce::dontSendNotification);
        target.showSelection();

        EXPECT_EQ (target.backButton.isVisible(), c.index >= 0);
        EXPECT_EQ (target.timeline.isVisible(), c.timeline);
        EXPECT_EQ (target.playButton.isVisible(), c.transport);
        EXPECT_EQ (target.timeLabel.isVisible(), c.transport);
        EXPECT_EQ (target.playButton.isEnabled(), c.playEnabled);
        EXPECT_EQ (target.body.trackView, c.timeline);
        // The overview list and the track view are not opposites: for the skipped track both are
        // false.
        EXPECT_EQ (target.body.overviewList, c.index < 0);
        EXPECT_EQ (target.timeline.playheadSeconds, 0.0);
        EXPECT_EQ (target.timeline.selectedSeconds, -1.0);
        if (c.timeline)
        {
            EXPECT_EQ (target.timeline.seconds, 2.5);
            // The timeline points at the entry's own wave and markers instead of copying them, so
            // whatever moves or replaces entries has to renew or clear these pointers.
            EXPECT_EQ (target.timeline.wave, &target.entries[0].wave);
            EXPECT_EQ (target.timeline.markers, &target.entries[0].markers);
        }
        else
        {
            // The last case follows ones that showed a track on this same workspace, so it also
            // proves that the old pointers and length are cleared.
            EXPECT_EQ (target.timeline.seconds, 0.0);
            EXPECT_EQ (target.timeline.wave, nullptr);
            EXPECT_EQ (target.timeline.markers, nullptr);
        }
    }
}

TEST_F (BatchQcWorkspaceTest, SpaceTogglesPlaybackOnlyOnAShownTimelineWithAnEngine)
{
    const auto a = addTrack ("A.wav");
    ws->addEntry (folder.file ("Skipped.wav"), "SKIPPED", "File is unavailable.");
    CallbackRecorder recorder (*ws);
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    // The recorded call carries the file and then the start position, here the beginning of the
    // track.
    const auto play = CallbackRecorder::named ("playAudition", a) + " 0.000";

    EXPECT_FALSE (ws->keyPressed (space)); // the overview

    pick (1); // no wave data, no timeline
    EXPECT_FALSE (ws->keyPressed (space));

    pick (0);
    recorder.calls.clear();
    // Space counts as the play key just when it comes without a modifier; with one, the key is
    // left unhandled.
    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                 juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (ws->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys (modifier), ' ')));
    EXPECT_FALSE (ws->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (ws->keyPressed (juce::KeyPress ('p')));
    EXPECT_TRUE (recorder.calls.empty());

    EXPECT_TRUE (ws->keyPressed (space));
    EXPECT_EQ (recorder.calls, std::vector<std::string> { play });

    BatchQcWorkspace engineless (nullptr, juce::File());
    engineless.addAnalysedReference (a, analysedResult (1.0));
    CallbackRecorder enginelessRecorder (engineless);
    engineless.trackSelector.setSelectedId (2, juce::sendNotificationSync);
    // Makes sure the refusal below comes from the missing engine and not from a hidden timeline.
    ASSERT_TRUE (engineless.timeline.isVisible());
    enginelessRecorder.calls.clear();
    EXPECT_FALSE (engineless.keyPressed (space));
    EXPECT_TRUE (enginelessRecorder.calls.empty());
}

TEST_F (BatchQcWorkspaceTest, DestroyingStopsAuditionOnceWithAnEmptyFile)
{
    addTrack ("A.wav");
    pick (0);
    CallbackRecorder recorder (*ws);
    // The callback lives inside the workspace that is about to be destroyed, so the list is shared
    // and outlives it.
    auto calls = std::make_shared<std::vector<std::string>>();
    ws->stopAudition = [calls] (const juce::File& f) { calls->push_back (CallbackRecorder::named ("stopAudition", f)); };

    ws.reset();
    EXPECT_EQ (*calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) });
    // The recorder's stopAudition was replaced above, so an empty log means that destruction fired
    // none of the other recorded callbacks.
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (BatchQcWorkspaceTest, ListRowsAreTheTracksOrTheShownTracksFindings)
{
    addTrack ("A.wav");
    addTrack ("B.wav");
    ws->entries[1].markers = { { 0.2, "Near full scale" }, { 0.7, "Inter-sample over" } };
    EXPECT_EQ (ws->getNumRows(), 2);
    pick (1);
    // Two tracks and two findings give the same count here; the next pick tells them apart, since
    // A has no findings and must give 0.
    EXPECT_EQ (ws->getNumRows(), 2);
    pick (0);
    EXPECT_EQ (ws->getNumRows(), 0);
}

TEST_F (BatchQcWorkspaceTest, SingleDroppedFileGoesToTheSlotsEverythingElseToTheBatch)
{
    const auto tone = writeTone (folder, "Single.wav", 0.2);
    CallbackRecorder recorder (*ws);
    EXPECT_TRUE (ws->isInterestedInFileDrag ({ tone.getFullPathName() }));
    EXPECT_FALSE (ws->isInterestedInFileDrag ({}));

    // One file goes to the slot analysis callback and leaves the batch untouched.
    ws->filesDropped ({ tone.getFullPathName() }, 10, 10);
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("analyseSingleFile", tone) });
    EXPECT_TRUE (ws->entries.empty());

    // A folder goes to the batch even though it holds a single file.
    ws->filesDropped ({ folder.path().getFullPathName() }, 10, 10);
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].path, tone);

    // The folder's scan is running, so the file joins it, where it is listed already.
    ws->analyseSingleFile = nullptr;
    ws->filesDropped ({ tone.getFullPathName() }, 10, 10);
    // The file is neither added twice nor reset: its running scan keeps the SCANNING verdict.
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].verdict, "SCANNING");
}

TEST_F (BatchQcWorkspaceTest, AnalysedReferenceIsJudgedWithSortedFindings)
{
    const auto tone = writeTone (folder, "Master.wav", 1.5, 44100.0);
    auto result = analysedResult (1.5, 44100.0);
    result.formatName = "WAV file";
    result.bitsPerSample = 16;
    result.delivery.truePeakValid = true;
    result.delivery.complete = true;
    result.delivery.truePeakDbtp = -0.5f;
    result.delivery.truePeakSeconds = 1.0;
    result.eventSnapshot.valid = true;
    // This event lies at 0.25 s, before the highest peak at 1.0 s, so the markers must come out
    // with "Inter-sample over" first.
    result.events[0] = { KestovarAnalyzer::DeliveryEvent::truePeakOver, 0.25, 0.0, false, 0.001, -0.6f, false, true };
    result.eventCount = 1;

    ws->addAnalysedReference (tone, result);
    ASSERT_EQ (ws->entries.size(), 1u);
    {
        const auto& entry = ws->entries[0];
        EXPECT_EQ (entry.verdict, "REVIEW");
        EXPECT_EQ (entry.waveCode, 1); // read from the file the framework wrote
        EXPECT_EQ (entry.container, "WAV file");
        // The report opens with a format line built from the extension, the rate, the bit depth,
        // the channels and the length to three decimals.
        EXPECT_TRUE (entry.report.startsWith (".wav / 44100 Hz / 16-bit / 2 ch / 1.500 s\n")) << entry.report;
        ASSERT_EQ (entry.markers.size(), 2u);
        EXPECT_EQ (entry.markers[0].label, "Inter-sample over");
        EXPECT_EQ (entry.markers[1].label, "Highest true peak");
    }

    // Rebuilt after a re-save: the old AAC report goes with the old judgement.
    ws->entries[0].aacReport = "AAC ROUND TRIP   REVIEW";
    // The touch makes the entry stale; without it the second call would keep the entry and the
    // planted AAC report.
    touch (tone);
    ws->addAnalysedReference (tone, result);
    EXPECT_TRUE (ws->entries[0].aacReport.isEmpty());
    // Still two and not four: a rebuild replaces the findings instead of appending to them.
    EXPECT_EQ (ws->entries[0].markers.size(), 2u);
}

} // namespace
} // namespace BatchQcWorkspaceTests
