#include "gui/views/FileView.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;

    struct FileViewPicker : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<FileView> view = std::make_unique<FileView> (*p);
        TemporaryFolder folder;

        std::optional<FileView::PickerRequest> asked;
        std::function<void (const juce::File&)> answer;

        void SetUp() override
        {
            view->launchPicker = [this] (const FileView::PickerRequest& request, std::function<void (const juce::File&)> callback)
            {
                asked = request;
                answer = std::move (callback);
            };
        }

        Phase slotPhase (int slot) const { return p->fileSessions[(size_t) slot].analysis.publication().phase; }
    };
}

TEST_F (FileViewPicker, AsksForOneSupportedAudioFile)
{
    view->openPicker();
    ASSERT_TRUE (asked.has_value());
    EXPECT_EQ (asked->title, "Choose an audio file to analyze");
    EXPECT_EQ (asked->pattern, FileAnalysis::wildcardFilter());
    EXPECT_EQ (asked->pattern, "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    EXPECT_EQ (asked->flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (view->chooser, nullptr); // the test answers instead of the framework's dialog
}

TEST_F (FileViewPicker, ChosenFileGoesToTheProcessorsFileAnalysis)
{
    const auto tone = writeTone (folder, "Chosen.wav", 0.3);
    view->openPicker();
    ASSERT_TRUE (answer);
    answer (tone);

    EXPECT_NE (slotPhase (p->currentSession), Phase::idle);
    EXPECT_EQ (p->fileSessions[(size_t) p->currentSession].analysis.file, tone);
    EXPECT_TRUE (waitUntil ([&] { return slotPhase (p->currentSession) == Phase::ready; }, std::chrono::seconds (60)));
}

TEST_F (FileViewPicker, CancelledOrRefusedChoiceStartsNothing)
{
    const auto notAudio = folder.file ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
    for (const auto& chosen : { juce::File(), notAudio, folder.file ("missing.wav"), folder.path() })
    {
        view->openPicker();
        answer (chosen);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ (slotPhase (slot), Phase::idle) << chosen.getFullPathName();
    }
}

TEST_F (FileViewPicker, AnswerAfterTheViewIsGoneIsDropped)
{
    const auto tone = writeTone (folder, "Late.wav", 0.3);
    view->openPicker();
    view.reset();
    answer (tone);
    EXPECT_EQ (slotPhase (0), Phase::idle);
}
