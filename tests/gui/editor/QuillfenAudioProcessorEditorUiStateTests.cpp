// The window's state written for outside tools: only when a path is named, at most every
// 100 ms, always one whole JSON object, with the bounds and texts the window shows.
#include "EditorTestSupport.h"

#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

using namespace quillfen::test;

namespace
{
    juce::var readState (const juce::File& file)
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (file.loadFileAsString(), parsed);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return parsed;
    }

    juce::Rectangle<int> boundsIn (const juce::var& array)
    {
        return { (int) array[0], (int) array[1], (int) array[2], (int) array[3] };
    }
}

TEST (QuillfenAudioProcessorEditorUiState, NothingIsWrittenWithoutAPath)
{
    EditorFixture f;
    EXPECT_EQ (f.editor->uiStateFile, juce::File());
    f.editor->timerCallback();
    EXPECT_EQ (f.editor->ticks, 1);
}

TEST (QuillfenAudioProcessorEditorUiState, WritesBoundsAndShownStateAsOneParsableObjectDuringResizes)
{
    EditorFixture f;
    auto& e = *f.editor;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ui-state", "");
    ASSERT_TRUE (folder.createDirectory());
    e.uiStateFile = folder.getChildFile ("state.json");
    e.stopTimer();

    e.logoButton.onClick();
    e.timerCallback();
    ASSERT_TRUE (e.uiStateFile.existsAsFile());
    const auto state = readState (e.uiStateFile);
    EXPECT_EQ (boundsIn (state["editor"]).getWidth(), 1360);
    EXPECT_EQ (boundsIn (state["bounds"]["statusBar.bandChip"]), e.statusBar.bandChip.getScreenBounds());
    EXPECT_EQ (boundsIn (state["bounds"]["aboutCard.closeButton"]).getWidth(), 80);
    EXPECT_FALSE (state["bounds"]["analysisSurface.slotSelector.1"].isVoid());
    EXPECT_TRUE (state["bounds"]["updateBadge"].isVoid());   // hidden
    EXPECT_TRUE ((bool) state["state"]["aboutCard"]["visible"]);
    EXPECT_EQ (state["state"]["aboutCard"]["lines"][0].toString(), "QUILLFEN.");
    EXPECT_EQ (state["state"]["source"].toString(), "live");
    EXPECT_EQ (state["state"]["batchWorkspace"].toString(), "absent");
    EXPECT_EQ ((int) state["state"]["ticks"], 1);
    EXPECT_EQ ((int) state["state"]["sessionChangeCount"], 0);
    EXPECT_TRUE ((bool) state["state"]["tooltips"]);

    // At most every 100 ms: a tick right after writes nothing new.
    e.timerCallback();
    EXPECT_EQ ((int) readState (e.uiStateFile)["state"]["ticks"], 1);

    // The counts and switches follow the window once the next write is due.
    e.audioProcessor.sessionChangeCount = 3;
    e.tooltipWindow.tipsEnabled = false;
    EXPECT_TRUE (waitUntil ([&]
    {
        e.timerCallback();
        const auto later = readState (e.uiStateFile)["state"];
        return (int) later["sessionChangeCount"] == 3 && ! (bool) later["tooltips"];
    }, std::chrono::seconds (10)));

    for (int width = 1360; width <= 2400; width += 260)
    {
        e.setSize (width, 900 + (width - 1360) / 2);
        EXPECT_TRUE (waitUntil ([&] { e.timerCallback(); return boundsIn (readState (e.uiStateFile)["editor"]).getWidth() == width; },
                                std::chrono::seconds (10)));
    }
    folder.deleteRecursively();
}

TEST (QuillfenAudioProcessorEditorUiState, SlotsPlaybackAndBatchFollowTheProcessor)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    f.processor->setRateAndBufferSizeDetails (48000.0, 512);
    TemporaryFolder folder;
    const auto stateFile = folder.file ("state.json");
    e.uiStateFile = stateFile;

    e.timerCallback();
    auto state = readState (stateFile)["state"];
    ASSERT_EQ (state["slots"].size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (state["slots"][i]["phase"].toString(), "idle") << i;
        EXPECT_EQ (state["slots"][i]["file"].toString(), "") << i;
        EXPECT_EQ (state["slots"][i]["caption"].toString(), e.analysisSurface.slotSelector.items[i + 1]) << i;
    }
    EXPECT_FALSE ((bool) state["playing"]);
    EXPECT_EQ ((int) state["batchEntries"], 0);

    // Slot B analysed and the engine playing: both show at the next due write.
    const auto tone = writeTone (folder, "tone.wav", 0.5, 48000.0);
    ASSERT_TRUE (analyseInSlot (*f.processor, 1, tone));
    f.processor->filePlaybackEngine.playing.store (true);
    EXPECT_TRUE (waitUntil ([&]
    {
        e.timerCallback();
        state = readState (stateFile)["state"];
        return (bool) state["playing"];
    }, std::chrono::seconds (10)));
    EXPECT_EQ (state["slots"][1]["phase"].toString(), "ready");
    EXPECT_EQ (state["slots"][1]["file"].toString(), tone.getFullPathName());
    EXPECT_EQ (state["slots"][1]["tooltip"].toString(), e.analysisSurface.slotSelector.itemTooltips[2]);
    EXPECT_EQ (state["slots"][0]["phase"].toString(), "idle");
    f.processor->filePlaybackEngine.playing.store (false);
}

TEST (QuillfenAudioProcessorEditorUiState, TheBatchWorkspaceShowsItsFaceTextsEntriesAndControls)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    TemporaryFolder folder;
    const auto stateFile = folder.file ("state.json");
    e.uiStateFile = stateFile;

    e.timerCallback();
    EXPECT_TRUE (readState (stateFile)["state"]["batch"].isVoid()) << "no workspace, nothing to describe";

    e.showBatchQc();
    ASSERT_NE (e.batchQcWorkspace, nullptr);
    auto& w = *e.batchQcWorkspace;
    const auto readWhenDue = [&]
    {
        juce::Thread::sleep (110);   // past the write interval
        e.timerCallback();
        return readState (stateFile);
    };

    auto root = readWhenDue();
    auto batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "overview");
    EXPECT_EQ (batch["shown"].toString(), "");
    EXPECT_EQ (batch["entries"].size(), 0);
    EXPECT_EQ (batch["status"].toString(), w.statusLabel.getText());
    EXPECT_EQ (batch["report"].toString(), w.reportEditor.getText());
    EXPECT_EQ (batch["aac"].toString(), "none");
    EXPECT_FALSE ((bool) batch["scanning"]);
    EXPECT_EQ (boundsIn (root["bounds"]["batchQcWorkspace.chooseFolderButton"]), w.chooseFolderButton.getScreenBounds());
    EXPECT_TRUE (root["bounds"]["batchQcWorkspace.backButton"].isVoid()) << "hidden on the overview";

    // A slot's analysis becomes a track; shown, the face turns to it.
    const auto tone = writeTone (folder, "Master.wav", 0.5, 48000.0);
    ASSERT_TRUE (analyseInSlot (*f.processor, 0, tone));
    w.addAnalysedReference (tone, *f.processor->fileSessions[0].trustedResult());
    ASSERT_EQ (w.entries.size(), 1u);
    w.trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId + 1, juce::dontSendNotification);
    w.showSelection();

    root = readWhenDue();
    batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "track");
    EXPECT_EQ (batch["shown"].toString(), tone.getFullPathName());
    ASSERT_EQ (batch["entries"].size(), 1);
    EXPECT_EQ (batch["entries"][0]["path"].toString(), tone.getFullPathName());
    EXPECT_EQ (batch["entries"][0]["verdict"].toString(), w.entries[0].verdict);
    EXPECT_FALSE (w.entries[0].verdict.isEmpty());
    EXPECT_EQ (batch["badge"].toString(), w.verdictBadge.text);
    EXPECT_EQ (batch["trackTitle"].toString(), w.trackTitle.getText());
    EXPECT_TRUE (batch["trackTitle"].toString().startsWith ("Master"));
    EXPECT_EQ (batch["listHeading"].toString(), w.listHeading.getText());
    EXPECT_EQ ((double) batch["playheadSeconds"], w.playheadSeconds);
    EXPECT_EQ ((double) batch["selectedSeconds"], w.timeline.selectedSeconds);
    EXPECT_EQ (boundsIn (root["bounds"]["batchQcWorkspace.backButton"]), w.backButton.getScreenBounds());
}
