// The delivery page and its Batch QC wiring: the LIVE / FILE / BATCH bar, the workspace's
// place and visibility, the fourteen callbacks the workspace drives the processor through,
// and the callbacks the editor installs on its children. Real files are analysed into the
// slots, the batch session and an AAC preview session.
#include "EditorTestSupport.h"

#include "app/QuillfenPreferences.h"
#include "gui/views/DeliveryView.h"
#include "gui/views/FileView.h"
#include "gui/views/SpectralView.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

namespace QuillfenAudioProcessorEditorDeliveryTests
{
namespace
{

using namespace quillfen::test;
using Source = QuillfenAudioProcessor::AnalysisSource;
using Slot = BatchQcWorkspace::ComparisonSlot;

namespace
{
    // Positions of the segments in the scope bar. A plug-in's bar has just the first two, so the
    // batch position names a visible segment in the standalone editor alone.
    constexpr int liveSegment = 0, fileSegment = 1, batchSegment = 2;
    constexpr int batchSession = QuillfenAudioProcessor::batchSessionIndex;
    constexpr int aacSession = QuillfenAudioProcessor::aacSessionIndex;
    constexpr double toneSeconds = 1.0;

    bool isFileSource (const QuillfenAudioProcessor& p) { return p.analysisSource == (int) Source::file; }

    // Counts a requested start as running too, so a test does not have to wait for the engine to
    // begin producing sound before it checks that a play was asked for.
    bool auditionRuns (const QuillfenAudioProcessor& p)
    {
        return p.filePlaybackEngine.playing.load() || p.filePlaybackEngine.playWhenReady.load();
    }
}

// Gives the tests an editor on a real processor, with helpers that bring a slot, the batch session
// or an AAC preview into a known state. The helpers write into the processor and editor members
// directly, so a test can set up one condition without going through the controls that normally
// lead to it.
class DeliveryEditorTest : public ::testing::Test
{
protected:
    // The kind of editor is fixed when the fixture is built, so a derived class chooses it through
    // this argument and not in SetUp.
    explicit DeliveryEditorTest (bool standalone = true) : fixture (standalone) {}

    QuillfenAudioProcessor& p() { return *fixture.processor; }
    QuillfenAudioProcessorEditor& e() { return *fixture.editor; }

    // Creates the workspace on first use and returns the same one afterwards. It dereferences the
    // pointer, so it must not be called in a plug-in fixture, where the workspace stays null.
    BatchQcWorkspace& workspace()
    {
        e().ensureBatchQcWorkspace();
        return *e().batchQcWorkspace;
    }

    /** A tone analysed in `slot`. */
    juce::File analysed (int slot, const juce::String& name)
    {
        // A failed analysis is reported with EXPECT, so the file is still returned and the test
        // goes on with the failure on record.
        auto file = writeTone (folder, name, toneSeconds);
        EXPECT_TRUE (analyseInSlot (p(), slot, file)) << name;
        return file;
    }

    /** `file` listed in the workspace as a judged track with wave data. */
    void listTrack (const juce::File& file)
    {
        // Fills the entry by hand rather than running a batch. The wave gets 16 equal peaks from
        // -0.1 to 0.1, and length and rate match the tone, so the track has data to draw and a
        // time range to seek in.
        auto& ws = workspace();
        ws.addEntry (file, "PASS", {});
        auto& entry = ws.entries.back();
        entry.wave.assign (16, FileAnalysisResult::WavePeak { -0.1f, 0.1f });
        entry.seconds = toneSeconds;
        entry.rate = 44100.0;
    }

    /** Makes `slot` current with the playback engine bound to its file, as the tick's
        playback binding does once an analysis is ready. */
    void selectBound (int slot)
    {
        // Steps to the neighbouring slot first, so the second call is a real change even when
        // `slot` was already current. Slot 0 goes by way of slot 1, and the last slot wraps round
        // to slot 0.
        p().selectFileSession ((slot + 1) % QuillfenAudioProcessor::slotCount, false);
        p().selectFileSession (slot, false);
    }

    void showDelivery() { e().makeViewCurrent (e().deliveryViewIndex()); }

    /** The batch session holds a finished analysis of `file`. */
    bool batchSessionReady (const juce::File& file)
    {
        // The session is created on demand, so null is tested first. The file is compared as well,
        // because a finished analysis of an earlier track would otherwise end the wait too soon.
        return waitUntil ([&] {
            return p().batchSession != nullptr && p().batchSession->isAnalysed() && p().batchSession->analysis.file == file;
        });
    }

    /** A batch audition of `file` current and playing, as the workspace asks for it. */
    void auditionInBatchSession (const juce::File& file)
    {
        // Goes through the full sequence: preparing starts the analysis, the sync makes the
        // finished session current, and playing starts it. Playing before the sync would test a
        // waiting play instead. The ASSERTs return from this helper alone, so a caller carries on
        // after a failure here.
        auto& ws = workspace();
        ws.prepareAudition (file);
        ASSERT_TRUE (batchSessionReady (file));
        p().syncBatchAudition();
        ws.playAudition (file, 0.0);
        ASSERT_EQ (p().currentSession, batchSession);
        ASSERT_TRUE (auditionRuns (p()));
    }

    /** A decoded AAC preview of `source` in the workspace, its session analysed and ready. */
    std::shared_ptr<FileSession> aacPreviewOf (const juce::File& source)
    {
        // Builds the preview by hand, with a plain tone in place of a decoded file, so no encoder
        // is needed. The session is analysed separately from the processor's slots and batch
        // session.
        auto preview = std::make_unique<BatchQcAacPreview> (source, 44100.0, toneSeconds);
        preview->decodedFile = writeTone (folder, "AAC preview.wav", toneSeconds);
        preview->session = std::make_shared<FileSession>();
        preview->session->analysis.analyse (preview->decodedFile, FileAnalysis::Mode::full);
        EXPECT_TRUE (waitUntil ([&] { return preview->session->isAnalysed(); }));
        // A second owner, taken before the preview is moved into the workspace. Tests pass it to
        // the processor and can still reach it once the workspace has released the preview.
        auto session = preview->session;
        auto& ws = workspace();
        ws.aacPreview = std::move (preview);
        ws.aacReady = true;
        return session;
    }

    // Declared before the fixture and so destroyed after it: the files stay on disk until the
    // processor that reads them is gone.
    TemporaryFolder folder;
    EditorFixture fixture;
};

// The same helpers on an editor built as a plug-in, where Batch QC is not offered.
class PluginDeliveryEditorTest : public DeliveryEditorTest
{
protected:
    PluginDeliveryEditorTest() : DeliveryEditorTest (false) {}
};

//==============================================================================
// The scope bar.

TEST_F (DeliveryEditorTest, ScopeBarShowsOnlyOnDeliveryAtTheSurfacesScopeBoxInEditorCoordinates)
{
    // The page is refreshed by explicit calls to updateDeliveryWorkspace() in these tests, so a
    // check does not depend on when the editor's timer last ran.
    auto& bar = e().deliveryScopeBar;
    auto& surface = e().analysisSurface;
    EXPECT_EQ (e().deliveryViewIndex(), AnalysisSurface::deliveryIndex);

    e().makeViewCurrent (AnalysisSurface::waveIndex);
    e().updateDeliveryWorkspace();
    EXPECT_FALSE (bar.isVisible());

    showDelivery();
    e().updateDeliveryWorkspace();
    ASSERT_TRUE (bar.isVisible());
    ASSERT_FALSE (surface.deliveryScopeBounds.isEmpty());
    // The surface gives the box in its own coordinates while the bar is placed in the editor's, so
    // the surface's position has to be added. A surface at (10, 50) with a box at (5, 0) puts the
    // bar at (15, 50).
    EXPECT_EQ (bar.getBounds(), surface.deliveryScopeBounds + surface.getPosition());
    EXPECT_EQ (bar.getBounds().getWidth(), AnalysisSurface::deliveryScopeWidthStandalone);

    // A resize carries the bar along with the surface.
    e().setSize (1600, 1000);
    EXPECT_EQ (bar.getBounds(), surface.deliveryScopeBounds + surface.getPosition());
}

// Tries the two ways of enabling FILE one at a time, a focused track and an analysed slot, after
// checking that neither gives a disabled segment.
TEST_F (DeliveryEditorTest, FileIsDisabledUntilSomethingIsAnalysedOrATrackIsFocusedAndBatchIsAlwaysOffered)
{
    auto& bar = e().deliveryScopeBar;
    showDelivery();
    e().updateDeliveryWorkspace();
    // Makes sure there is a flag for each of the three segments before their states are read.
    ASSERT_GE (bar.disabledItems.size(), 3u);
    EXPECT_TRUE (bar.isSegmentDisabled (fileSegment));
    EXPECT_FALSE (bar.isSegmentDisabled (batchSegment));
    EXPECT_FALSE (bar.isSegmentDisabled (liveSegment));

    e().batchTrackFocus = true;
    e().updateDeliveryWorkspace();
    EXPECT_FALSE (bar.isSegmentDisabled (fileSegment));

    // The focus is cleared first, so the segment can be enabled by the analysis alone.
    e().batchTrackFocus = false;
    analysed (2, "Slot C.wav");
    e().updateDeliveryWorkspace();
    EXPECT_FALSE (bar.isSegmentDisabled (fileSegment));
}

// Walks through combinations of the two flags and the source and reads the segment each one
// selects. The counter replaces the editor's own handler, so a selection that reported itself as a
// click would show up as a change.
TEST_F (DeliveryEditorTest, SelectionFollowsTheFlagsAndTheSourceWithoutCallingOnChange)
{
    // Needed for the rows with the file source, which is refused while nothing is analysed.
    analysed (0, "A.wav");
    auto& bar = e().deliveryScopeBar;
    int changes = 0;
    bar.onChange = [&] (int) { ++changes; };
    showDelivery();

    // The overview wins over the source: with the file source and the overview flag set, BATCH is
    // selected. A focused track selects FILE even on the live source. The last row repeats the
    // first, to show that nothing sticks from the rows between.
    struct Case { bool overview, focus, file; int selected; };
    for (const auto& c : { Case { false, false, false, liveSegment }, Case { false, false, true, fileSegment },
                           Case { false, true, false, fileSegment }, Case { true, false, true, batchSegment },
                           Case { false, false, false, liveSegment } })
    {
        e().batchOverview = c.overview;
        e().batchTrackFocus = c.focus;
        p().setAnalysisSource (c.file ? Source::file : Source::live);
        e().updateDeliveryWorkspace();
        EXPECT_EQ (bar.selectedIndex, c.selected) << c.overview << c.focus << c.file;
        // The description is checked along with the index, so what assistive tools read out stays
        // in step with a selection made in code.
        EXPECT_EQ (bar.getDescription(), "Selected: " + bar.items[c.selected]);
    }
    EXPECT_EQ (changes, 0);
}

TEST_F (DeliveryEditorTest, ChoosingFileWithNothingAnalysedKeepsLiveAndTheBarReturnsToLive)
{
    showDelivery();
    auto& bar = e().deliveryScopeBar;
    bar.selectedIndex = fileSegment; // as the bar's own click leaves it before reporting
    // The source cannot change here, so the handler has to pull the bar back itself; otherwise
    // FILE would stay selected over a live programme.
    bar.onChange (fileSegment);
    EXPECT_FALSE (isFileSource (p()));
    EXPECT_EQ (bar.selectedIndex, liveSegment);

    analysed (1, "B.wav");
    bar.onChange (fileSegment);
    EXPECT_TRUE (isFileSource (p()));
    EXPECT_EQ (bar.selectedIndex, fileSegment);

    bar.onChange (liveSegment);
    EXPECT_FALSE (isFileSource (p()));
    EXPECT_EQ (bar.selectedIndex, liveSegment);
}

// Separates permission from visibility. Either batch flag withdraws the permission, while the file
// source leaves it in place and hides the bar all the same.
TEST_F (DeliveryEditorTest, DeliveryViewsOwnScopeBarOnlyWithoutBatchFlagsAndOutsideFileMode)
{
    analysed (0, "A.wav");
    showDelivery();
    // The surface stores its views by a common base type, so the cast is needed to reach the
    // delivery view's own bar.
    auto* view = dynamic_cast<DeliveryView*> (e().analysisSurface.views[(size_t) AnalysisSurface::deliveryIndex].get());
    ASSERT_NE (view, nullptr);

    struct Case { bool overview, focus, file, allowed, shown; };
    for (const auto& c : { Case { false, false, false, true, true }, Case { false, false, true, true, false },
                           Case { true, false, false, false, false }, Case { false, true, false, false, false } })
    {
        e().batchOverview = c.overview;
        e().batchTrackFocus = c.focus;
        p().setAnalysisSource (c.file ? Source::file : Source::live);
        e().updateDeliveryWorkspace();
        EXPECT_EQ (view->scopeBarAllowed, c.allowed) << c.overview << c.focus << c.file;
        EXPECT_EQ (view->scopeBar.isVisible(), c.shown) << c.overview << c.focus << c.file;
    }
}

//==============================================================================
// The workspace on the delivery page.

TEST_F (DeliveryEditorTest, WorkspaceIsCreatedOnceHiddenBehindTheQuestionCardsOverTheBatchFile)
{
    // Nothing has asked for the workspace yet, so the pointer is still null; it is built on demand
    // and not with the editor.
    EXPECT_EQ (e().batchQcWorkspace, nullptr);
    e().ensureBatchQcWorkspace();
    auto* ws = e().batchQcWorkspace.get();
    ASSERT_NE (ws, nullptr);
    e().ensureBatchQcWorkspace();
    // A second call must keep the existing object, since other parts hold its address and its
    // entries would be lost with it.
    EXPECT_EQ (e().batchQcWorkspace.get(), ws);

    EXPECT_FALSE (ws->isVisible());
    EXPECT_EQ (ws->getParentComponent(), &e());
    // Children with a higher index are painted in front. An index one below the slot load card
    // puts the workspace directly behind the first question card, and the next two lines put it in
    // front of the meters and the badge.
    EXPECT_EQ (e().getIndexOfChildComponent (ws) + 1, e().getIndexOfChildComponent (&e().slotLoadOverlay));
    EXPECT_LT (e().getIndexOfChildComponent (&e().meterColumn), e().getIndexOfChildComponent (ws));
    EXPECT_LT (e().getIndexOfChildComponent (&e().updateBadge), e().getIndexOfChildComponent (ws));
    // With an external transport the workspace hides its own play button and time, which would
    // otherwise duplicate the controls on the surface.
    EXPECT_TRUE (ws->externalTransport);
    EXPECT_FALSE (ws->playButton.isVisible());
    EXPECT_FALSE (ws->timeLabel.isVisible());
    EXPECT_EQ (ws->batchFile, QuillfenPreferences::productSettingsOptions().getDefaultFile()
                                  .getSiblingFile ("Quillfen-BatchQC-DesignTest.json"));
    // Compares addresses: the workspace reads the processor's own engine and has none of its own.
    EXPECT_EQ (ws->playbackEngine, &p().filePlaybackEngine);

    // Every one of the fourteen callbacks is filled.
    EXPECT_TRUE (ws->onTrackFocusChanged && ws->getComparisonSlot && ws->loadIntoSlot && ws->prepareAudition
                 && ws->analyseSingleFile && ws->playAudition && ws->setAuditionCursor && ws->stopAudition
                 && ws->switchAudition && ws->isAuditionPlaying && ws->clearAudition && ws->isAuditionSource
                 && ws->isPendingAuditionPlay && ws->isAuditionPending);
}

// Sets the view through the selector, which saves it, and then opens Batch QC, which must change
// what is shown and leave both the saved view and the session's change count alone.
TEST_F (DeliveryEditorTest, ShowBatchQcShowsTheOverviewOnDeliveryWithoutTouchingTheSavedView)
{
    e().analysisSurface.viewSelector.onChange (AnalysisSurface::waveIndex);
    ASSERT_EQ (p().viewIndex, AnalysisSurface::waveIndex);
    // Read after the selector has been used, since that choice is itself a counted change.
    const auto changes = p().sessionChangeCount;

    e().showBatchQc();
    auto& surface = e().analysisSurface;
    EXPECT_EQ (surface.currentView, AnalysisSurface::deliveryIndex);
    EXPECT_EQ (surface.viewSelector.selectedIndex, AnalysisSurface::deliveryIndex);
    EXPECT_EQ (surface.viewSelector.getDescription(), "Selected: DELIVERY");
    EXPECT_TRUE (surface.views[(size_t) AnalysisSurface::deliveryIndex]->isVisible());
    EXPECT_EQ (p().viewIndex, AnalysisSurface::waveIndex);
    EXPECT_EQ (p().sessionChangeCount, changes);

    EXPECT_TRUE (e().batchOverview);
    EXPECT_FALSE (e().batchTrackFocus);
    ASSERT_NE (e().batchQcWorkspace, nullptr);
    auto& ws = *e().batchQcWorkspace;
    EXPECT_TRUE (ws.isVisible());
    EXPECT_EQ (ws.trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    EXPECT_EQ (ws.getBounds(), surface.viewBounds + surface.getPosition());
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, batchSegment);
    // The overview has no single track to play, so the surface is given no batch transport.
    EXPECT_EQ (surface.batchTransport, nullptr);
}

// Checks the painted result, not just the flags: the accent colour must appear inside the BATCH
// segment and in neither of the others.
TEST_F (DeliveryEditorTest, BatchOverviewCoversTheDeliveryViewUnderTheScopeBarWithBatchUnderlined)
{
    e().showBatchQc();
    ImageProbe shot (paintOver (e(), QuillfenAudioProcessorEditor::defaultWidth, QuillfenAudioProcessorEditor::defaultHeight,
                                KestovarGUIPalette::background));
    shot.save();

    const auto& bar = e().deliveryScopeBar;
    // Segment bounds are fractional and local to the bar. Rounding outwards keeps a thin line on
    // the edge inside the box, and adding the bar's position moves it into the image's
    // coordinates.
    const auto segment = [&] (int index) { return bar.segmentBounds (index).getSmallestIntegerContainer() + bar.getPosition(); };
    EXPECT_GT (shot.countOf (KestovarGUIPalette::accent, 0, segment (batchSegment)), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 0, segment (liveSegment)), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 0, segment (fileSegment)), 0);

    // The workspace, not the delivery view, fills the view area; the surface's toolbar stays.
    const auto& ws = *e().batchQcWorkspace;
    EXPECT_TRUE (e().getLocalBounds().contains (ws.getBounds()));
    // The workspace may touch the bar but not overlap it: with the bar's bottom at 80, a top of 80
    // passes and 79 fails.
    EXPECT_GT (ws.getY(), bar.getBottom() - 1);
    EXPECT_TRUE (ws.getBounds().intersects (e().analysisSurface.getBounds()));
    EXPECT_FALSE (ws.getBounds().intersects (e().analysisSurface.toolbarBounds + e().analysisSurface.getPosition()));
}

// The overview flag is kept while another view is showing, and that is what brings the workspace
// back on return.
TEST_F (DeliveryEditorTest, LeavingDeliveryHidesBarAndWorkspaceAndTheOverviewReturnsWithIt)
{
    showDelivery();
    e().deliveryScopeBar.onChange (batchSegment);
    ASSERT_NE (e().batchQcWorkspace, nullptr);
    auto& ws = *e().batchQcWorkspace;
    ASSERT_TRUE (ws.isVisible());

    // No explicit refresh follows, so the selector's handler itself has to hide the bar and the
    // workspace.
    e().analysisSurface.viewSelector.onChange (AnalysisSurface::waveIndex);
    EXPECT_FALSE (ws.isVisible());
    EXPECT_FALSE (e().deliveryScopeBar.isVisible());
    EXPECT_TRUE (e().batchOverview);

    e().analysisSurface.viewSelector.onChange (AnalysisSurface::deliveryIndex);
    EXPECT_TRUE (ws.isVisible());
    EXPECT_TRUE (e().deliveryScopeBar.isVisible());
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, batchSegment);
}

// Tries the different ways into Batch QC one after another, including a BATCH report the plug-in's
// bar has no segment for. None may create the workspace or leave a flag behind.
TEST_F (PluginDeliveryEditorTest, APlugInNeverBuildsTheWorkspaceAndOffersLiveAndFileOnly)
{
    showDelivery();
    e().showBatchQc();
    e().ensureBatchQcWorkspace();
    e().deliveryScopeBar.onChange (batchSegment);
    e().updateDeliveryWorkspace();
    EXPECT_EQ (e().batchQcWorkspace, nullptr);
    EXPECT_FALSE (e().batchOverview);
    EXPECT_FALSE (e().batchTrackFocus);
    EXPECT_EQ (e().deliveryScopeBar.items, (juce::StringArray { "LIVE", "FILE" }));
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, liveSegment);
    EXPECT_EQ (e().deliveryScopeBar.getWidth(), AnalysisSurface::deliveryScopeWidthPlugin);
}

TEST_F (DeliveryEditorTest, FileSourceOnAListedTrackShowsThatTrackWithNeitherFlagAndDrivesTheSurfaceTransport)
{
    const auto master = analysed (0, "Master.wav");
    // Listed ahead of the master, so that picking the first entry by mistake would be noticed.
    listTrack (writeTone (folder, "Other.wav", toneSeconds));
    listTrack (master);
    auto& ws = *e().batchQcWorkspace;
    auto& surface = e().analysisSurface;
    showDelivery();

    e().updateDeliveryWorkspace();
    EXPECT_FALSE (ws.isVisible()) << "the live source shows no track";

    ASSERT_TRUE (p().setAnalysisSource (Source::file));
    e().updateDeliveryWorkspace();
    EXPECT_TRUE (ws.isVisible());
    // Tracks are numbered from 2 in list order, so Other has id 2 and Master id 3.
    EXPECT_EQ (ws.trackSelector.getSelectedId(), 3);
    EXPECT_FALSE (e().batchOverview || e().batchTrackFocus);
    EXPECT_TRUE (ws.timeline.isVisible());
    // The surface now points at the workspace, so its transport controls act on the listed track.
    // This pointer has to be cleared when the track leaves the page, as the steps below check.
    EXPECT_EQ (surface.batchTransport, &ws);
    auto* view = dynamic_cast<DeliveryView*> (surface.views[(size_t) AnalysisSurface::deliveryIndex].get());
    EXPECT_FALSE (view->scopeBar.isVisible());

    // The overview takes the page: the surface's transport is the file's again.
    e().batchOverview = true;
    // The selector is changed silently, so showSelection() must be called to bring the page into
    // line with it.
    ws.trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::dontSendNotification);
    ws.showSelection();
    e().updateDeliveryWorkspace();
    EXPECT_TRUE (ws.isVisible());
    EXPECT_EQ (surface.batchTransport, nullptr);

    // Off the delivery page nothing of Batch QC shows or drives the transport.
    e().batchOverview = false;
    e().makeViewCurrent (AnalysisSurface::waveIndex);
    e().updateDeliveryWorkspace();
    EXPECT_FALSE (ws.isVisible());
    EXPECT_EQ (surface.batchTransport, nullptr);
}

TEST_F (DeliveryEditorTest, ATracksDecodedAacPreviewIsNamedAfterItsSourceAndSelectedAsAac)
{
    // The preview's own file has a different name, so reading the name from the wrong file would
    // fail the first check.
    const auto source = writeTone (folder, "Track.wav", toneSeconds);
    listTrack (source);
    auto session = aacPreviewOf (source);
    auto& ws = *e().batchQcWorkspace;
    auto& surface = e().analysisSurface;

    // Makes the preview current from the start without playing it; this also moves the processor
    // to the file source.
    p().requestAacAudition (session, 0.0, false);
    ASSERT_EQ (p().currentSession, aacSession);
    ASSERT_TRUE (isFileSource (p()));

    // The value serves as a marker: -1.0 afterwards means the selection was rebuilt, while 0.25
    // means it was left alone.
    ws.timeline.selectedSeconds = 0.25; // showSelection forgets it
    e().updateDeliveryWorkspace();
    EXPECT_EQ (surface.aacPreviewName, "Track.wav");
    EXPECT_TRUE (ws.aacSelected);
    EXPECT_EQ (ws.timeline.selectedSeconds, -1.0);

    // Nothing changed: the selection is not rebuilt again.
    ws.timeline.selectedSeconds = 0.25;
    e().updateDeliveryWorkspace();
    EXPECT_EQ (ws.timeline.selectedSeconds, 0.25);

    // While a batch audition waits the variant is left as it is.
    ws.aacSelected = false;
    // Set by hand while the AAC session is still current, a state in which the refresh would
    // otherwise select the AAC variant again.
    p().batchAuditionPending = true;
    e().updateDeliveryWorkspace();
    EXPECT_FALSE (ws.aacSelected);
    p().batchAuditionPending = false;

    // The preview released: no name.
    ws.clearAacPreview();
    e().updateDeliveryWorkspace();
    EXPECT_EQ (surface.aacPreviewName, juce::String());
}

//==============================================================================
// The fourteen callbacks.

TEST_F (DeliveryEditorTest, ComparisonSlotTellsLoadedHereBusyLoadedElsewhereAndFree)
{
    // The four slots are put in different states: slot 0 holds the track, slot 1 misses its file,
    // slot 2 has a queued path and slot 3 is empty.
    const auto inA = analysed (0, "In A.wav");
    const auto nowhere = writeTone (folder, "Nowhere.wav", toneSeconds);
    p().fileSessions[1].missingPath = "/gone/Old.wav";
    p().queuedSlotFiles[2] = folder.file ("Queued.wav").getFullPathName();
    auto& ask = workspace().getComparisonSlot;

    struct Case { int slot; juce::File file; Slot expected; };
    // What the slot itself holds is decided before the rest is searched. Slot 1 answers occupied
    // for In A although slot 0 has that file, while the empty slot 3 answers loadedElsewhere.
    // Indexes outside the slots, -1 and 4, count as empty and do not fail.
    const Case cases[] {
        { 0, inA, Slot::alreadyLoaded },     { 1, inA, Slot::occupied },  { 2, inA, Slot::occupied },
        { 3, inA, Slot::loadedElsewhere },   { 3, nowhere, Slot::free },  { 0, nowhere, Slot::occupied },
        { -1, nowhere, Slot::free },         { -1, inA, Slot::loadedElsewhere }, { 4, nowhere, Slot::free },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ask (c.slot, c.file), c.expected) << "slot " << c.slot << " " << c.file.getFileName();

    // A file changed on disk since its analysis is loaded nowhere.
    ASSERT_TRUE (inA.appendText ("x"));
    EXPECT_EQ (ask (0, inA), Slot::occupied);
    EXPECT_EQ (ask (3, inA), Slot::free);
}

// Loading a track that its slot already holds is a plain selection: the file source takes over and
// the track focus is dropped, and an unrelated slot keeps the phase it had.
TEST_F (DeliveryEditorTest, LoadIntoSlotSelectsASlotAlreadyHoldingTheTrack)
{
    const auto inC = analysed (2, "In C.wav");
    e().batchTrackFocus = true;
    showDelivery();
    const auto before = p().fileSessions[3].analysis.publication().phase;

    workspace().loadIntoSlot (2, inC);
    EXPECT_EQ (p().currentSession, 2);
    EXPECT_TRUE (isFileSource (p()));
    EXPECT_FALSE (e().batchTrackFocus);
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, fileSegment);
    EXPECT_EQ (p().fileSessions[3].analysis.publication().phase, before);
}

// Goes through the refusals first, one broken condition per row, and then makes the one load that
// meets them all.
TEST_F (DeliveryEditorTest, LoadIntoSlotStartsAnAnalysisOnlyUnderAllItsConditionsAndKeepsTheSource)
{
    const auto inA = analysed (0, "In A.wav");
    const auto fresh = writeTone (folder, "Fresh.wav", toneSeconds);
    const auto text = folder.file ("Notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    p().fileSessions[2].missingPath = "/gone/Old.wav";
    p().queuedSlotFiles[3] = folder.file ("Queued.wav").getFullPathName();
    auto& load = workspace().loadIntoSlot;

    struct Case { int slot; juce::File file; const char* why; };
    const Case refused[] {
        { 1, inA, "ready in another slot" },   { 0, fresh, "slot holds a result" },
        { 2, fresh, "slot misses its file" },  { 3, fresh, "slot has a queued path" },
        { 1, folder.path(), "a folder" },      { 1, folder.file ("Absent.wav"), "no such file" },
        { 1, text, "not a supported type" },   { -1, fresh, "no slot" }, { 4, fresh, "no slot" },
    };
    for (const auto& c : refused)
    {
        // Slot 1 is the free slot, so its idle phase also shows that a refused load is not
        // diverted into it. The change count and the current slot show that the refusal leaves no
        // other trace.
        const auto changes = p().sessionChangeCount;
        load (c.slot, c.file);
        EXPECT_EQ (p().fileSessions[1].analysis.publication().phase, FileAnalysis::AnalysisPhase::idle) << c.why;
        EXPECT_EQ (p().sessionChangeCount, changes) << c.why;
        EXPECT_EQ (p().currentSession, 0) << c.why;
    }

    ASSERT_FALSE (p().pendingFileSource);
    load (1, fresh);
    // Compared with idle and not with a particular phase, because the analysis runs in the
    // background and may be at any later stage by now.
    EXPECT_NE (p().fileSessions[1].analysis.publication().phase, FileAnalysis::AnalysisPhase::idle);
    EXPECT_EQ (p().fileSessions[1].analysis.file, fresh);
    EXPECT_FALSE (p().pendingFileSource) << "the finished analysis must not switch the source";
    EXPECT_TRUE (waitUntil ([&] { return p().fileSessions[1].isAnalysed(); }));
    // Gives the processor a pass with the finished result at hand, which is where a pending switch
    // to the file source would take effect.
    QuillfenAudioProcessorTestProbe::runSlowPass (p());
    EXPECT_FALSE (isFileSource (p()));
}

// Follows both routes of preparing: a track already in a slot is used from there, and any other
// track is analysed in the batch session and waits.
TEST_F (DeliveryEditorTest, PrepareAuditionUsesASlotHoldingTheTrackOrStartsTheBatchSession)
{
    const auto inB = analysed (1, "In B.wav");
    auto& ws = workspace();

    // Left over on purpose, as if an earlier audition were still waiting. Taking the slot's route
    // has to cancel it, or the old track could take over later.
    p().batchAuditionPending = p().batchAuditionPlay = true;
    ws.prepareAudition (inB);
    EXPECT_EQ (p().currentSession, 1);
    EXPECT_TRUE (isFileSource (p()));
    EXPECT_EQ (p().batchReadySlot, 1);
    EXPECT_FALSE (p().batchAuditionPending || p().batchAuditionPlay);

    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    ws.prepareAudition (track);
    // The slot chosen for the previous track is forgotten, so a later stop does not treat that
    // slot as the batch's own.
    EXPECT_EQ (p().batchReadySlot, -1);
    ASSERT_NE (p().batchSession, nullptr);
    EXPECT_EQ (p().batchSession->analysis.file, track);
    EXPECT_TRUE (p().batchAuditionPending);
    // Preparing must not ask for sound. A waiting play has its own flag, which stays off here.
    EXPECT_FALSE (p().batchAuditionPlay);

    // Once analysed, the pending audition makes the batch session current without playing.
    ASSERT_TRUE (batchSessionReady (track));
    p().syncBatchAudition();
    EXPECT_EQ (p().currentSession, batchSession);
    EXPECT_FALSE (auditionRuns (p()));
}

TEST_F (DeliveryEditorTest, AuditionRequestsPassSecondsAndPlayInTheirOwnPlaces)
{
    // Seconds of 0 with play on, and a non-zero time with play off: swapping the two
    // arguments turns either into the other.
    const auto inA = analysed (0, "In A.wav");
    const auto source = writeTone (folder, "Track.wav", toneSeconds);
    listTrack (source);
    auto aac = aacPreviewOf (source);
    auto& ws = *e().batchQcWorkspace;
    // Binds the engine to slot 0 before the requests, so a later binding does not reset the
    // cursors they set.
    selectBound (0);

    struct Case { const char* request; double seconds; bool play; };
    for (const auto& c : { Case { "play", 0.0, true }, Case { "switch", 0.0, true }, Case { "switch", 0.6, false },
                           Case { "switch AAC", 0.0, true }, Case { "switch AAC", 0.6, false } })
    {
        SCOPED_TRACE (juce::String (c.request) + " at " + juce::String (c.seconds));
        // Ends the previous row's audition, so that a row with play off cannot pass or fail on
        // sound left running.
        p().stopAudition();
        const juce::String request (c.request);
        if (request == "play")
            ws.playAudition (inA, c.seconds);
        else if (request == "switch")
            ws.switchAudition (inA, c.seconds, c.play, nullptr);
        else
            ws.switchAudition (source, c.seconds, c.play, aac);

        // The last argument picks the variant: null plays the file itself, and a preview session
        // plays that session. The first gives slot 0 as the current session and the second the AAC
        // session.
        const bool onAac = request == "switch AAC";
        EXPECT_EQ (p().currentSession, onAac ? aacSession : 0);
        // The lookup by index covers the slots and the sessions beyond them, so the same checks
        // serve both variants.
        const auto* session = p().fileSessionAt (p().currentSession);
        ASSERT_NE (session, nullptr);
        EXPECT_NEAR (session->cursorSeconds, c.seconds, 1.0e-9);
        EXPECT_EQ (auditionRuns (p()), c.play);
        EXPECT_TRUE (isFileSource (p()));
    }
}

// Checks where a moved cursor is written: to the slot that plays the file, to the batch session
// while it waits, or nowhere for an unrelated file.
TEST_F (DeliveryEditorTest, AuditionCursorMovesThePlayingSourceOrTheWaitingBatchSession)
{
    const auto inA = analysed (0, "In A.wav");
    // The tick after the analysis binds the slot (its cursor starting at 0), as the running
    // editor's timer does; bound now, a later tick cannot reset the cursor set below. No
    // tick runs after that: one that came after the batch analysis ended would make the
    // batch session current, and the waiting state below would depend on its timing.
    e().timerCallback();
    e().stopTimer();
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    auto& ws = workspace();

    // The slot plays the file: the cursor is the processor's.
    ws.prepareAudition (inA);
    ws.setAuditionCursor (inA, 0.4);
    EXPECT_NEAR (p().fileSessions[0].cursorSeconds, 0.4, 1.0e-9);

    // The batch session holds the track but is not current: its own cursor, and the start
    // of a waiting play with it.
    ws.prepareAudition (track);
    ASSERT_TRUE (batchSessionReady (track));
    // Preparing leaves this flag off, so it is set here to stand for a play that is waiting for
    // the analysis.
    p().batchAuditionPlay = true;
    ws.setAuditionCursor (track, 0.7);
    EXPECT_EQ (p().batchSession->cursorSeconds, 0.7);
    EXPECT_EQ (p().batchAuditionStartSeconds, 0.7);
    EXPECT_NEAR (p().fileSessions[0].cursorSeconds, 0.4, 1.0e-9);

    // With no play waiting, the session's cursor moves to 0.2 while the stored start stays at 0.7.
    p().batchAuditionPlay = false;
    ws.setAuditionCursor (track, 0.2);
    EXPECT_EQ (p().batchSession->cursorSeconds, 0.2);
    EXPECT_EQ (p().batchAuditionStartSeconds, 0.7);

    // Any other file moves nothing.
    ws.setAuditionCursor (folder.file ("Else.wav"), 0.9);
    EXPECT_EQ (p().batchSession->cursorSeconds, 0.2);
}

// Slot 0 plays In A in each row, and what differs is the slot the batch chose and the file named
// in the stop. A stop meant for something else must leave the user's own playback running, yet it
// still cancels a waiting audition.
TEST_F (DeliveryEditorTest, StopAuditionStopsOnlyWhatTheBatchPlays)
{
    const auto inA = analysed (0, "In A.wav");
    const auto inB = analysed (1, "In B.wav");
    auto& ws = workspace();

    // The second row stops although it names In B: the ready slot is 0, the slot that is playing,
    // and that is enough. In the third row the named file is the one playing, which is enough
    // without a ready slot.
    struct Case { const char* what; int readySlot; juce::File stopped; bool stops; };
    const Case cases[] {
        { "a slot the batch did not choose, another file", -1, inB, false },
        { "the slot the batch chose", 0, inB, true },
        { "the file that plays", -1, inA, true },
    };
    for (const auto& c : cases)
    {
        selectBound (0);
        p().setAnalysisSource (Source::file);
        p().startFileAudition();
        ASSERT_TRUE (auditionRuns (p())) << c.what;
        // Set after the playback has started, so that starting it cannot change the state this row
        // is about.
        p().batchReadySlot = c.readySlot;
        p().batchAuditionPending = p().batchAuditionPlay = true;

        ws.stopAudition (c.stopped);
        EXPECT_EQ (auditionRuns (p()), ! c.stops) << c.what;
        EXPECT_FALSE (p().batchAuditionPending || p().batchAuditionPlay) << c.what;
        EXPECT_EQ (p().batchReadySlot, -1) << c.what;
    }

    // With the batch session current, an empty file stops whatever the batch plays.
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    auditionInBatchSession (track);
    // An empty file names no track, so this stop rests on the batch session being current.
    ws.stopAudition (juce::File());
    EXPECT_FALSE (auditionRuns (p()));
}

// Reads the answers first on the live source and then on the file source, so the same file gives
// both results.
TEST_F (DeliveryEditorTest, QueryCallbacksReadTheProcessor)
{
    const auto inA = analysed (0, "In A.wav");
    const auto other = writeTone (folder, "Other.wav", toneSeconds);
    auto& ws = workspace();

    EXPECT_FALSE (ws.isAuditionSource (inA));
    EXPECT_FALSE (ws.isAuditionPlaying (inA));
    ASSERT_TRUE (p().setAnalysisSource (Source::file));
    EXPECT_TRUE (ws.isAuditionSource (inA));
    // No play has been requested in this test; moving to the file source with In A in the current
    // slot is enough for both answers.
    EXPECT_TRUE (ws.isAuditionPlaying (inA));
    EXPECT_FALSE (ws.isAuditionSource (other));
    EXPECT_FALSE (ws.isAuditionPlaying (juce::File()));

    // The two mixed rows matter most: with one flag on and the other off, queries that read each
    // other's flag would fail.
    struct Case { bool pending, play; };
    for (const auto& c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        p().batchAuditionPending = c.pending;
        p().batchAuditionPlay = c.play;
        EXPECT_EQ (ws.isAuditionPending(), c.pending);
        EXPECT_EQ (ws.isPendingAuditionPlay(), c.play);
    }

    // A single file from Batch QC goes into the current slot as a dropped one would.
    p().batchAuditionPending = p().batchAuditionPlay = false;
    // Picks a slot other than the one holding In A, so the check can tell that the file went to
    // the current slot and not to a fixed one.
    p().selectFileSession (2, false);
    EXPECT_TRUE (ws.analyseSingleFile (other));
    EXPECT_EQ (p().fileSessions[2].analysis.file, other);
    EXPECT_FALSE (ws.analyseSingleFile (folder.file ("Absent.wav")));
}

// Starts from a playing batch audition with no slot to fall back on, so clearing has to end on the
// live source.
TEST_F (DeliveryEditorTest, ClearAuditionFromTheBatchSessionWithNoSlotAnalysedReturnsToLive)
{
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    auditionInBatchSession (track);
    // Placed here, and the cursor moved off zero, so the checks below see a real release and a
    // real reset instead of values that were already clear.
    p().aacSession = std::make_shared<FileSession>();
    p().batchSession->cursorSeconds = 0.5;
    const auto changes = p().sessionChangeCount;

    workspace().clearAudition();
    EXPECT_FALSE (isFileSource (p()));
    EXPECT_FALSE (auditionRuns (p()));
    // The batch session is not one of the slots, so the processor goes back to the slot last
    // selected.
    EXPECT_EQ (p().currentSession, p().selectedSlot);
    // Selecting the slot and leaving the file source each count as a change.
    EXPECT_EQ (p().sessionChangeCount, changes + 2);
    EXPECT_EQ (p().hostFollowSession, -1);
    EXPECT_EQ (p().aacSession, nullptr);
    // The session object is kept and emptied, not destroyed: its analysis is idle again and its
    // cursor is at the start.
    ASSERT_NE (p().batchSession, nullptr);
    EXPECT_EQ (p().batchSession->analysis.publication().phase, FileAnalysis::AnalysisPhase::idle);
    EXPECT_EQ (p().batchSession->cursorSeconds, 0.0);
    EXPECT_FALSE (p().batchAuditionPending || p().batchAuditionPlay);
    EXPECT_EQ (p().batchReadySlot, -1);
}

// The counterpart to the test before it: slot 0 still has a result, so the file source stays and
// moves to that slot, with playback stopped.
TEST_F (DeliveryEditorTest, ClearAuditionKeepsAnAnalysedSlotAsTheSource)
{
    analysed (0, "In A.wav");
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    auditionInBatchSession (track);

    workspace().clearAudition();
    EXPECT_EQ (p().currentSession, 0);
    EXPECT_TRUE (isFileSource (p()));
    EXPECT_FALSE (auditionRuns (p()));
}

// Calls the workspace's report directly. The two flags must be opposites after every call, and the
// third pass shows that a track can be focused again after the overview.
TEST_F (DeliveryEditorTest, TrackFocusSwitchesBetweenTrackAndOverview)
{
    auto& ws = workspace();
    showDelivery();
    for (bool focused : { true, false, true })
    {
        ws.onTrackFocusChanged (focused);
        EXPECT_EQ (e().batchTrackFocus, focused);
        EXPECT_EQ (e().batchOverview, ! focused);
        EXPECT_TRUE (ws.isVisible());
        EXPECT_EQ (e().deliveryScopeBar.selectedIndex, focused ? fileSegment : batchSegment);
    }
}

// The processor outlives the editor here, so an audition left running would go on with nothing on
// screen to stop it.
TEST_F (DeliveryEditorTest, DeletingAnEditorWhoseWorkspaceAuditionsStopsTheAudition)
{
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    auditionInBatchSession (track);

    // The workspace goes after the panels; its stop reaches the processor alone.
    fixture.editor.reset();
    EXPECT_FALSE (auditionRuns (p()));
    EXPECT_EQ (p().batchReadySlot, -1);
}

//==============================================================================
// The control callbacks.

TEST_F (DeliveryEditorTest, BatchOnTheScopeBarShowsTheOverviewWithoutReportingATrackChange)
{
    const auto track = writeTone (folder, "Track.wav", toneSeconds);
    listTrack (track);
    auto& ws = *e().batchQcWorkspace;
    showDelivery();
    // Id 2 is the one listed track. It is selected silently, so the page starts on a track without
    // a report.
    ws.trackSelector.setSelectedId (2, juce::dontSendNotification);
    int focusReports = 0;
    // Takes the place of the editor's handler. A report would be counted here, and the flags below
    // must come from the scope bar's handler and not from such a report.
    ws.onTrackFocusChanged = [&] (bool) { ++focusReports; };
    e().batchTrackFocus = true;

    e().deliveryScopeBar.onChange (batchSegment);
    EXPECT_TRUE (e().batchOverview);
    EXPECT_FALSE (e().batchTrackFocus);
    EXPECT_EQ (ws.trackSelector.getSelectedId(), BatchQcWorkspace::overviewItemId);
    EXPECT_EQ (focusReports, 0);
    EXPECT_TRUE (ws.isVisible());
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, batchSegment);

    // LIVE leaves Batch QC for the live programme.
    e().deliveryScopeBar.onChange (liveSegment);
    EXPECT_FALSE (e().batchOverview || e().batchTrackFocus);
    EXPECT_FALSE (ws.isVisible());
    EXPECT_EQ (e().deliveryScopeBar.selectedIndex, liveSegment);
}

// Puts values that differ from the reset state into the live and the file side, resets once, and
// checks that the live side is cleared while the file side keeps its readings.
TEST_F (DeliveryEditorTest, ResetSessionResetsTheLiveSessionOnceAndTheDisplaysAtOnce)
{
    auto& loudness = e().loudnessModule;
    loudness.frozen = true;
    ASSERT_NE (loudness.freezeButton, nullptr);
    loudness.freezeButton->toggleState = true;
    loudness.resetAtSeconds = 12.0;
    auto& column = e().meterColumn;
    column.liveReading.heldL = -3.0f;
    column.liveReading.truePeakMax = 0.5f;
    column.liveReading.overLatched = true;
    column.liveReading.levelL = -9.0f;
    column.fileReading.heldL = -4.0f;
    column.displays[(size_t) MeterColumn::liveDisplay].left = -6.0f;
    column.displays[(size_t) MeterColumn::fileDisplay].left = -7.0f;
    auto* spectral = e().analysisSurface.spectralView;
    ASSERT_NE (spectral, nullptr);
    const auto presentation = spectral->getPresentationGeneration();
    const int generation = p().liveSessionGeneration.load();
    // The editor remembers the generation it last handled. A reset from the status bar leaves this
    // number behind on purpose, so the next tick still sees a new generation.
    const int seen = e().lastLiveSessionGeneration;

    e().statusBar.onResetSession();
    EXPECT_EQ (p().liveSessionGeneration.load(), generation + 1);
    EXPECT_EQ (e().lastLiveSessionGeneration, seen) << "the tick applies the resets once more";
    EXPECT_FALSE (loudness.frozen);
    EXPECT_FALSE (loudness.freezeButton->toggleState);
    EXPECT_EQ (loudness.resetAtSeconds, 0.0);
    EXPECT_EQ (column.liveReading.heldL, MeterColumn::noLevelDb);
    EXPECT_EQ (column.liveReading.truePeakMax, MeterColumn::noLevelDb);
    EXPECT_FALSE (column.liveReading.overLatched);
    // The present level is a running measurement and not a held maximum, so it stays at -9 while
    // the held level, the peak and the latch are cleared.
    EXPECT_EQ (column.liveReading.levelL, -9.0f);
    EXPECT_EQ (column.displays[(size_t) MeterColumn::liveDisplay].left, MeterColumn::noLevelDb);
    EXPECT_EQ (column.fileReading.heldL, -4.0f);
    EXPECT_EQ (column.displays[(size_t) MeterColumn::fileDisplay].left, -7.0f);
    // Asks for an increase and not for a fixed step, since how many times the view counts up
    // during one reset does not matter here.
    EXPECT_GT (spectral->getPresentationGeneration(), presentation);
}

// Turning solo off comes first, while WAVE is showing, to prove that the handler looks at the
// state. Turning it on then shows SPECTRAL without saving it, so the saved view is still WAVE.
TEST_F (DeliveryEditorTest, BandSoloOnShowsSpectralDirectlyAndOffChangesNoView)
{
    auto& surface = e().analysisSurface;
    surface.viewSelector.onChange (AnalysisSurface::waveIndex);
    const auto changes = p().sessionChangeCount;

    p().auditionPath.bandSolo.store (false);
    e().statusBar.onSoloChanged();
    EXPECT_EQ (surface.currentView, AnalysisSurface::waveIndex);

    p().auditionPath.bandSolo.store (true);
    e().statusBar.onSoloChanged();
    EXPECT_EQ (surface.currentView, AnalysisSurface::spectralIndex);
    EXPECT_EQ (surface.viewSelector.selectedIndex, AnalysisSurface::spectralIndex);
    EXPECT_TRUE (surface.views[(size_t) AnalysisSurface::spectralIndex]->isVisible());
    EXPECT_EQ (p().viewIndex, AnalysisSurface::waveIndex);
    EXPECT_EQ (p().sessionChangeCount, changes);
}

TEST_F (DeliveryEditorTest, DeliveryChipClearsTheBatchFlagsAndShowsDeliveryDirectly)
{
    // The master is in a slot and in the batch list, so the same track can later be shown through
    // the file source.
    const auto master = analysed (0, "Master.wav");
    listTrack (master);
    auto& ws = *e().batchQcWorkspace;
    e().showBatchQc();
    // Chosen through the selector, so HISTORY is the saved view, and the chip's direct jump must
    // leave it so.
    e().analysisSurface.viewSelector.onChange (AnalysisSurface::historyIndex);
    const auto changes = p().sessionChangeCount;

    e().statusBar.onDeliveryClicked();
    EXPECT_EQ (e().analysisSurface.currentView, AnalysisSurface::deliveryIndex);
    EXPECT_EQ (p().viewIndex, AnalysisSurface::historyIndex);
    EXPECT_EQ (p().sessionChangeCount, changes);
    EXPECT_FALSE (e().batchOverview || e().batchTrackFocus);
    EXPECT_FALSE (ws.isVisible()) << "the live source is no listed track";

    // With the listed track as the file source the workspace stays.
    ASSERT_TRUE (p().setAnalysisSource (Source::file));
    // Set again so the chip has a flag to clear. The workspace stays even so, because a listed
    // track that is the file source is shown without either flag.
    e().batchTrackFocus = true;
    e().statusBar.onDeliveryClicked();
    EXPECT_FALSE (e().batchTrackFocus);
    EXPECT_TRUE (ws.isVisible());
}

TEST_F (DeliveryEditorTest, ViewSourceAndTransportCallbacksKeepTheirState)
{
    auto& surface = e().analysisSurface;
    const auto changes = p().sessionChangeCount;
    // A choice on the selector is the user's own, so it is saved and counts as one change, unlike
    // the direct jumps tested above.
    surface.viewSelector.onChange (AnalysisSurface::referenceIndex);
    EXPECT_EQ (p().viewIndex, AnalysisSurface::referenceIndex);
    EXPECT_EQ (p().sessionChangeCount, changes + 1);

    // A change of source leaves Batch QC altogether, so it drops the overview too. A transport
    // change ends a track focus and keeps the overview.
    struct Case { const char* callback; bool overviewAfter; };
    for (const auto& c : { Case { "source", false }, Case { "transport", true } })
    {
        // The flags are set one at a time, the overview here and the focus further down, so each
        // result can be traced to a single flag.
        e().batchOverview = true;
        e().batchTrackFocus = false;
        if (juce::String (c.callback) == "source")
            e().statusBar.onSourceChanged();
        else
            surface.onTransportChanged();
        EXPECT_EQ (e().batchOverview, c.overviewAfter) << c.callback;
        EXPECT_FALSE (e().batchTrackFocus) << c.callback;

        e().batchOverview = false;
        e().batchTrackFocus = true;
        if (juce::String (c.callback) == "source")
            e().statusBar.onSourceChanged();
        else
            surface.onTransportChanged();
        EXPECT_FALSE (e().batchTrackFocus) << c.callback;
    }
}

// Solo is on so that the status row has a band to describe. The edges are then moved twice, with
// the callback after each move, since storing new edges alone does not notify the editor.
TEST_F (DeliveryEditorTest, BandEdgesMovedRefreshTheStatusRow)
{
    p().auditionPath.bandSolo.store (true);
    p().auditionPath.setBandEdges (300.0f, 3000.0f);
    auto* spectral = e().analysisSurface.spectralView;
    ASSERT_NE (spectral, nullptr);
    spectral->onBandSoloChanged();
    const auto before = e().statusBar.statusText;
    EXPECT_TRUE (before.contains ("BAND") && before.contains ("300 Hz")) << before;

    p().auditionPath.setBandEdges (500.0f, 5000.0f);
    spectral->onBandSoloChanged();
    // The match cannot come from the upper edge: a text with 5000 Hz has 000 Hz before its end and
    // does not contain 500 Hz. The second check makes sure the old edge was replaced and not added
    // to.
    EXPECT_TRUE (e().statusBar.statusText.contains ("500 Hz")) << e().statusBar.statusText;
    EXPECT_FALSE (e().statusBar.statusText.contains ("300 Hz")) << e().statusBar.statusText;
}

// Replaces the file dialog with a function that notes the title and keeps the reply, so the test
// can answer at a time of its own choosing and no native window opens.
TEST_F (DeliveryEditorTest, LoadReferenceOpensTheReferenceChooser)
{
    auto* fileView = e().analysisSurface.fileView;
    ASSERT_NE (fileView, nullptr);
    juce::StringArray titles;
    std::function<void (const juce::File&)> answer;
    fileView->launchPicker = [&] (const FileView::PickerRequest& request, std::function<void (const juce::File&)> done)
    {
        titles.add (request.title);
        answer = std::move (done);
    };

    e().analysisSurface.onLoadReference();
    EXPECT_EQ (titles, juce::StringArray { "Choose an audio file to analyze" });
    // Calling an empty std::function throws, so the test stops here if the chooser was not opened.
    ASSERT_TRUE (answer);
    const auto chosen = writeTone (folder, "Chosen.wav", toneSeconds);
    answer (chosen);
    // The answer goes through the normal load into the current session, just as a file picked by
    // hand would.
    EXPECT_EQ (p().fileSessions[(size_t) p().currentSession].analysis.file, chosen);
}

TEST_F (DeliveryEditorTest, BackToSourceActsOnlyWhileTheTracksDecodedPreviewPlays)
{
    const auto source = writeTone (folder, "Track.wav", toneSeconds);
    listTrack (source);
    // Held for the whole test, so the session survives the case that drops the processor's pointer
    // and can be put back afterwards.
    auto aac = aacPreviewOf (source);
    auto& ws = *e().batchQcWorkspace;
    auto& back = e().analysisSurface.onReturnToOriginal;

    /** Clicks the chip and tells whether anything changed. */
    const auto clickChanges = [&]
    {
        // Cleared before the click, so a true value afterwards can come from the click alone. The
        // session and the source are compared as well, because turning back may show in any of the
        // three.
        ws.aacSelected = false;
        const int session = p().currentSession;
        const int sourceBefore = p().analysisSource;
        back();
        return ws.aacSelected || p().currentSession != session || p().analysisSource != sourceBefore;
    };

    // Not yet current: nothing.
    EXPECT_FALSE (e().isDecodedAacPreviewCurrent());
    EXPECT_FALSE (clickChanges());
    p().requestAacAudition (aac, 0.0, false);
    ASSERT_EQ (p().currentSession, aacSession);
    EXPECT_TRUE (e().isDecodedAacPreviewCurrent());

    // Each entry breaks one condition of a current preview and knows how to restore it. The other
    // conditions hold meanwhile, so a refusal can be put down to the broken one.
    struct Case { const char* broken; std::function<void()> breakIt, mend; };
    const Case cases[] {
        { "live source", [&] { p().analysisSource = (int) Source::live; }, [&] { p().analysisSource = (int) Source::file; } },
        { "AAC not ready", [&] { ws.aacReady = false; }, [&] { ws.aacReady = true; } },
        { "another decoded file", [&] { ws.aacPreview->decodedFile = folder.file ("Else.wav"); },
          [&] { ws.aacPreview->decodedFile = aac->analysis.file; } },
        { "another session current", [&] { p().currentSession = 0; }, [&] { p().currentSession = aacSession; } },
        { "no AAC session", [&] { p().aacSession.reset(); }, [&] { p().aacSession = aac; } },
    };
    for (const auto& c : cases)
    {
        c.breakIt();
        EXPECT_FALSE (e().isDecodedAacPreviewCurrent()) << c.broken;
        EXPECT_FALSE (clickChanges()) << c.broken;
        c.mend();
        // Confirms the repair before the next entry; without it a condition left broken would make
        // the later refusals pass for the wrong reason.
        EXPECT_TRUE (e().isDecodedAacPreviewCurrent()) << c.broken << " mended";
    }

    // All six hold: the workspace is asked to turn back to the source.
    EXPECT_TRUE (clickChanges());

    // Covers the remaining condition, that a preview exists at all. It comes last because the
    // released preview is not put back.
    ws.clearAacPreview();
    EXPECT_FALSE (e().isDecodedAacPreviewCurrent()) << "after the preview was released";
    EXPECT_FALSE (clickChanges());
}

// Follows one real load, which reaches the editor through the processor's callback, and then
// reports a second file for the same slot directly.
TEST_F (DeliveryEditorTest, SlotLoadStartedKeepsTheLatestFilePerSlot)
{
    const auto first = writeTone (folder, "First.wav", toneSeconds);
    const auto second = writeTone (folder, "Second.wav", toneSeconds);
    p().selectFileSession (3, false);
    ASSERT_TRUE (p().requestFileAnalysis (first));
    EXPECT_EQ (e().pendingBatchReferencePaths[3], first);
    // The later file replaces the earlier one, so a finished analysis is matched with the latest
    // request. The other three slots must still hold an empty file, which shows that the entry is
    // stored by slot.
    p().onSlotLoadStarted (3, second);
    EXPECT_EQ (e().pendingBatchReferencePaths[3], second);
    for (int slot : { 0, 1, 2 })
        EXPECT_EQ (e().pendingBatchReferencePaths[(size_t) slot], juce::File()) << slot;
}

} // namespace
} // namespace QuillfenAudioProcessorEditorDeliveryTests
