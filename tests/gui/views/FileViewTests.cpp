// The REFERENCE view: its picker (what it asks, which answers it passes on), its buttons and
// their places, the faces it shows for each phase of the current session, and their texts.
// The faces' drawing is probed in FileViewPaintTests.cpp, the real dialog and the tooltip on
// the test display in FileViewWindowTests.cpp.
#include "gui/views/FileView.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <optional>

namespace FileViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;
    using Face = FileView::Face;

    // Needed for texts with a middle dot, multiplication sign or arrow: juce::String takes a plain
    // char pointer as ASCII, so bytes above 127 must be decoded explicitly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Stands in for the file dialog: opening the picker only records the request and keeps the
    // callback, and the test then plays the user by calling `answer` with a file of its choice.
    struct FileViewPicker : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        // Held by pointer, unlike in the other fixtures, so that a test can destroy the view while
        // the processor and the stored callback live on.
        std::unique_ptr<FileView> view = std::make_unique<FileView> (*p);
        TemporaryFolder folder;

        // Empty until the picker is first opened, and then keeps the latest request; `opened` is
        // what tells a second request from the first.
        std::optional<FileView::PickerRequest> asked;
        std::function<void (const juce::File&)> answer;
        int opened = 0;

        void SetUp() override
        {
            // Replaces the launcher before any test body runs. Capturing `this` holds because the
            // fixture owns the view and outlives it.
            view->launchPicker = [this] (const FileView::PickerRequest& request, std::function<void (const juce::File&)> callback)
            {
                asked = request;
                // Moved into the fixture because the callback is called after this function has
                // returned, just as a real dialog answers later.
                answer = std::move (callback);
                ++opened;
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
    // The literal list is checked besides the analysis's own filter: comparing the two sources
    // alone would not notice a format lost from both.
    EXPECT_EQ (asked->pattern, "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    // No flag for multiple selection or for directories, so the dialog can yield one file at most.
    EXPECT_EQ (asked->flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (view->chooser, nullptr); // the test answers instead of the framework's dialog
}

TEST_F (FileViewPicker, BothButtonsOpenIt)
{
    for (auto* button : { &view->chooseButton, &view->replaceButton })
    {
        const int before = opened;
        // Calling an empty std::function throws, so a button without a handler has to stop the
        // test here.
        ASSERT_TRUE (button->onClick);
        button->onClick();
        // Counted against the value before the click, since `asked` still holds the first button's
        // request when the second is pressed.
        EXPECT_EQ (opened, before + 1) << button->text;
        EXPECT_EQ (asked->title, "Choose an audio file to analyze");
    }
}

TEST_F (FileViewPicker, ChosenFileGoesToTheProcessorsFileAnalysis)
{
    const auto tone = writeTone (folder, "Chosen.wav", 0.3);
    view->openPicker();
    ASSERT_TRUE (answer);
    answer (tone);

    // Checked right after the answer, so the analysis must have been started within that call.
    // With so short a file the phase may already be past analysing, hence "not idle" instead of
    // one particular phase.
    EXPECT_NE (slotPhase (p->currentSession), Phase::idle);
    EXPECT_EQ (p->fileSessions[(size_t) p->currentSession].analysis.file, tone);
    EXPECT_TRUE (waitUntil ([&] { return slotPhase (p->currentSession) == Phase::ready; }, std::chrono::seconds (60)));
}

TEST_F (FileViewPicker, CancelledOrRefusedChoiceStartsNothing)
{
    const auto notAudio = folder.file ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
    // An empty File is what a cancelled dialog answers. The others are an unsupported extension, a
    // supported one on a file that does not exist, and a folder.
    for (const auto& chosen : { juce::File(), notAudio, folder.file ("missing.wav"), folder.path() })
    {
        view->openPicker();
        answer (chosen);
        // All four slots are looked at, not just the current one, so a choice that started an
        // analysis in a different session would be noticed too.
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ (slotPhase (slot), Phase::idle) << chosen.getFullPathName();
    }
}

TEST_F (FileViewPicker, CancellingLeavesTheCurrentFileUntouched)
{
    const auto tone = writeTone (folder, "Current.wav", 0.3);
    ASSERT_TRUE (analyseInSlot (*p, 0, tone));
    // Kept for comparison: the name and the ready phase alone would look the same if the file had
    // been analysed afresh, while the id tells one analysis from another.
    const auto id = p->fileSessions[0].analysisId();

    // The handler is called directly; the view has never been refreshed here, so the button need
    // not be visible for it.
    view->replaceButton.onClick();
    answer (juce::File());

    EXPECT_EQ (slotPhase (0), Phase::ready);
    EXPECT_EQ (p->fileSessions[0].analysisId(), id);
    EXPECT_EQ (p->fileSessions[0].analysis.file, tone);
    // The face is worked out from the session when asked, so it is right even though no refresh
    // has run.
    EXPECT_EQ (view->currentFace(), Face::ready);
}

TEST_F (FileViewPicker, AnswerAfterTheViewIsGoneIsDropped)
{
    const auto tone = writeTone (folder, "Late.wav", 0.3);
    view->openPicker();
    // The callback outlives the view in the fixture and must cope with that without touching it.
    // The tone is a valid file, accepted in the test above, so only the missing view can explain
    // why nothing starts.
    view.reset();
    answer (tone);
    EXPECT_EQ (slotPhase (0), Phase::idle);
}

//==============================================================================
namespace
{
    constexpr int viewWidth = 1256, viewHeight = 540 - 38; // the surface at the editor's minimum size, without a strip row

    struct FileViewFaces : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        FileView view { *p };
        TemporaryFolder folder;

        FileSession& slot (int index) { return p->fileSessions[(size_t) index]; }

        void showSession (int index)
        {
            // Accepts any session index, including 4 and 5, which `slot` is not used for. The
            // refresh must come after the switch, since it sets which button is visible.
            p->currentSession = index;
            view.setBounds (0, 0, viewWidth, viewHeight);
            view.refresh (0.0);
        }

        /** Writes `channels` × `seconds` of a −20 dBFS sine and analyses it in `index`. */
        void analyse (int index, int channels, double seconds, double rate = 48000.0, int bits = 24,
                      const juce::String& name = "take.wav")
        {
            // Calls that leave the name at its default write to the same file, so a test that
            // needs two files at once has to name them.
            const auto file = folder.file (name);
            ASSERT_TRUE (writeAudioFile (file, makeSine (rate, channels, 997.0, -20.0, seconds), rate, bits));
            slot (index).analysis.analyse (file, FileAnalysis::Mode::full);
            // Waits for the thread to end, not for success, because some callers want a refusal.
            // Each caller checks the outcome itself.
            ASSERT_TRUE (waitUntil ([&] { return ! slot (index).analysis.isThreadRunning(); }, std::chrono::seconds (60)));
        }
    };
}

TEST_F (FileViewFaces, ButtonsAreBuiltHiddenWithTheirTextsAndTooltips)
{
    EXPECT_EQ (view.getComponentID(), "file-view");
    EXPECT_EQ (view.getViewName(), "REFERENCE");
    EXPECT_EQ (view.getShortViewName(), "REFR");
    // The key differs from the visible name, REFERENCE: the two are separate strings, and changing
    // the one does not change the other.
    EXPECT_EQ (view.getViewKey(), "analysis");
    EXPECT_FALSE (view.hasViewReset());
    EXPECT_FALSE (view.ownsCursorProbe());
    EXPECT_TRUE (view.getControlStripItems().empty());

    EXPECT_EQ (view.chooseButton.text, "CHOOSE FILE");
    EXPECT_EQ (view.chooseButton.fontHeight, 9.5f);
    EXPECT_EQ (view.chooseButton.getTooltip(),
               "Choose a WAV, AIFF, FLAC or MP3 to analyze at its own sample rate, without touching the live session.");
    EXPECT_EQ (view.replaceButton.text, "REPLACE FILE");
    EXPECT_EQ (view.replaceButton.fontHeight, 9.0f);
    EXPECT_EQ (view.replaceButton.getTooltip(),
               "Analyze a different file; the current analysis is discarded and the live session is untouched.");
    for (auto* button : { &view.chooseButton, &view.replaceButton })
    {
        EXPECT_EQ (button->getParentComponent(), &view);
        // No refresh has run yet. Until one has chosen a face, neither button may show.
        EXPECT_FALSE (button->isVisible());
    }
}

TEST_F (FileViewFaces, FaceAndButtonFollowThePhaseOfTheCurrentSession)
{
    analyse (1, 3, 0.5, 48000.0, 16, "three-channels.wav");   // refused: neither mono nor stereo
    ASSERT_EQ (slot (1).analysis.publication().phase, Phase::failed);
    analyse (2, 2, 0.5);
    ASSERT_TRUE (slot (2).isAnalysed());
    // No thread backs this word, so the slot stays in the analysing phase for as long as the test
    // needs it.
    slot (3).analysis.status.store ((std::uint64_t) Phase::analysing); // the word alone says a pass runs

    // At 1256 × 502 the content is 1220 × 470: the card is 460 wide, centred.
    const juce::Rectangle<int> onCard (18 + 380 + 164, 16 + 170 + 56, 132, 26);
    // The button ends at the content's right edge: 18 + 1220 - 116 = 1122. It is 22 high in a name
    // row of 26 that starts at y = 38, so centring puts it at 40.
    const juce::Rectangle<int> besideName (18 + 1220 - 116, 16 + 14 + 8 + 2, 116, 22);

    struct Case { int session; Face face; bool choose; bool replace; };
    // Session 0 stands first and last: the second visit comes straight after the ready face and
    // shows that the REPLACE button is hidden again and the CHOOSE button comes back.
    const Case cases[] {
        { 0, Face::idle, true, false },
        { 4, Face::idle, true, false },      // no batch session
        { 5, Face::idle, true, false },      // no AAC session
        { 1, Face::failed, true, false },
        { 3, Face::analysing, false, false },
        { 2, Face::ready, false, true },
        { 0, Face::idle, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.session);
        showSession (c.session);
        EXPECT_EQ (view.currentFace(), c.face);
        EXPECT_EQ (view.chooseButton.isVisible(), c.choose);
        EXPECT_EQ (view.replaceButton.isVisible(), c.replace);
        // Bounds are compared only for a button that shows; where a hidden one lies is left open.
        if (c.choose)
        {
            EXPECT_EQ (view.chooseButton.getBounds(), onCard);
        }
        if (c.replace)
        {
            EXPECT_EQ (view.replaceButton.getBounds(), besideName);
        }
    }
    // Takes the planted word back before the fixture is torn down.
    slot (3).analysis.status.store (0);
}

TEST_F (FileViewFaces, AReadyWordWhoseResultDoesNotCarryItsIdShowsNothingYet)
{
    analyse (0, 2, 0.5);
    showSession (0);
    ASSERT_EQ (view.currentFace(), Face::ready);

    auto& result = slot (0).analysis.result;
    // Moves the result's id off the one published with the ready word. The view must then treat
    // the result as not yet its own, although every measured value is still there.
    result.analysisId += 1;
    // Needed for the buttons, whose visibility is set by a refresh; the face checked further down
    // follows the result without one.
    view.refresh (0.0);
    EXPECT_EQ (view.currentFace(), Face::unconfirmed);
    EXPECT_FALSE (view.chooseButton.isVisible());
    EXPECT_FALSE (view.replaceButton.isVisible());

    result.analysisId -= 1;
    // With the id put right again, the missing result flag alone must be enough to withhold the
    // ready face.
    result.hasResult = false;
    EXPECT_EQ (view.currentFace(), Face::unconfirmed);
    result.hasResult = true;
    EXPECT_EQ (view.currentFace(), Face::ready);
}

TEST_F (FileViewFaces, ButtonsMoveWithTheSize)
{
    showSession (0);
    struct Size { int w, h; juce::Rectangle<int> choose; };
    // The card is 460 x 130 and centred: at 600 x 300 it starts at 18 + 52 and 16 + 69. At 200 x
    // 100 it narrows to the content's 164 but keeps its height, so it starts 31 px above the
    // content and the button lands at 34, 41.
    const Size sizes[] {
        { 600, 300, { 18 + 52 + 164, 16 + 69 + 56, 132, 26 } },      // content 564 × 268
        { 200, 100, { 18 + 0 + 16, 16 - 31 + 56, 132, 26 } },         // the card is the content: 164 wide, taller than it
        { 201, 101, { 34, 42, 132, 26 } },                             // 34.5 and 41.5: halves go to the even pixel
    };
    for (const auto& s : sizes)
    {
        // Resizing alone must move the button; no refresh runs inside this loop.
        view.setSize (s.w, s.h);
        EXPECT_EQ (view.chooseButton.getBounds(), s.choose) << s.w << " x " << s.h;
    }

    analyse (0, 2, 0.5);
    // Brings in the ready face, and with it the REPLACE button, before the size is changed.
    view.refresh (0.0);
    view.setSize (100, 40); // content 64 × 8: the caption takes all the height
    // The button keeps its 116 x 22 and overhangs. It is centred on the 64 px of content, 18 + 32
    // - 58 = -8, and on a name row squeezed to no height at y = 24, so its top is at 13.
    EXPECT_EQ (view.replaceButton.getBounds(), juce::Rectangle<int> (18 + 64 - 64 - 26, 16 + 8 - 11, 116, 22));
}

//==============================================================================
TEST (FileViewTexts, CardsNameTheStateAndTheCause)
{
    const auto idle = FileView::cardTexts (false);
    EXPECT_EQ (idle.title, "NO REFERENCE LOADED");
    EXPECT_EQ (idle.line, "Load a reference to view its file analysis.");
    EXPECT_EQ (idle.hint, "Drop a WAV, AIFF, FLAC or MP3 anywhere on Quillfen. It is analyzed completely, at its own "
                          "sample rate, without touching the live session.");

    const auto failed = FileView::cardTexts (true);
    EXPECT_EQ (failed.title, "COULD NOT ANALYZE");
    // Without a known cause the line has to cover both an unreadable file and an unsupported
    // channel count.
    EXPECT_EQ (failed.line, "The file could not be read, or is neither mono nor stereo.");
    EXPECT_EQ (failed.hint, "Multichannel files are refused rather than measured on two of their channels.");

    // A failure whose cause the analysis knows shows that cause; an idle card has none.
    const auto refused = FileView::cardTexts (true, "Content is an Ogg file, not MP3 as its extension says.");
    EXPECT_EQ (refused.title, "COULD NOT ANALYZE");
    EXPECT_EQ (refused.line, "Content is an Ogg file, not MP3 as its extension says.");
    // The hint changes along with the line: advice about multichannel files would not fit a
    // refusal over the file's content.
    EXPECT_EQ (refused.hint, "A file is refused rather than measured when its content is not what its extension says "
                             "or its decoded samples are not numbers.");
    // A cause passed along with an idle state is ignored.
    EXPECT_EQ (FileView::cardTexts (false, "Content is an Ogg file, not MP3 as its extension says.").line, idle.line);
}

TEST (FileViewTexts, ProgressRoundsHalvesToEven)
{
    struct Case { float progress; const char* text; };
    // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true halves: the first goes down
    // to 12 and the second up to 38, the even neighbour each time.
    const Case cases[] {
        { 0.37f, "37% \xc2\xb7 the live session keeps measuring throughout" },
        { 0.0f, "0% \xc2\xb7 the live session keeps measuring throughout" },
        { 0.125f, "12% \xc2\xb7 the live session keeps measuring throughout" },
        { 0.375f, "38% \xc2\xb7 the live session keeps measuring throughout" },
        { 1.0f, "100% \xc2\xb7 the live session keeps measuring throughout" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileView::progressText (c.progress), utf8 (c.text)) << c.progress;
}

TEST (FileViewTexts, IdentityAndScanValues)
{
    EXPECT_EQ (FileView::sampleRateText (44100.0), "44.1 kHz");
    EXPECT_EQ (FileView::sampleRateText (48000.0), "48.0 kHz");
    EXPECT_EQ (FileView::sampleRateText (88200.0), "88.2 kHz");
    // One decimal is shown in every case, so 22.05 kHz reads 22.1 and a whole 48 reads 48.0.
    EXPECT_EQ (FileView::sampleRateText (22050.0), "22.1 kHz");

    EXPECT_EQ (FileView::channelsText (1), "MONO");
    EXPECT_EQ (FileView::channelsText (2), "STEREO");
    // Above two channels the text falls back to the count. The analysis itself refuses such files,
    // so this checks the text function alone.
    EXPECT_EQ (FileView::channelsText (6), "6 CH");

    EXPECT_EQ (FileView::bitDepthText (24), "24-bit");
    EXPECT_EQ (FileView::bitDepthText (16), "16-bit");

    EXPECT_EQ (FileView::scanTimeText (1234.4), "1234 ms");
    EXPECT_EQ (FileView::scanTimeText (1234.5), "1234 ms"); // halves to even
    EXPECT_EQ (FileView::scanTimeText (1235.5), "1236 ms");
    // 87.5 lies halfway and 88 is its even neighbour, so the speed agrees with the rounding of the
    // scan time.
    EXPECT_EQ (FileView::scanSpeedText (87.5), utf8 ("88\xc3\x97 realtime"));
    EXPECT_EQ (FileView::scanSpeedText (212.2), utf8 ("212\xc3\x97 realtime"));

    EXPECT_EQ (FileView::auditionRateText (48000.0, 44100.0), utf8 ("48.0 kHz \xe2\x86\x92 44.1 kHz"));
    EXPECT_EQ (FileView::auditionNoteText(),
               utf8 ("converted for monitoring only \xc2\xb7 every measurement above is at the file's own rate"));
    EXPECT_EQ (FileView::bitDepthTip(),
               "The file's declared bit depth, read from its container format. Not a measurement of the audio's actual "
               "resolution -- a 24-bit file recorded or processed at a lower effective resolution still reports 24.");

    struct Rates { double file, device; bool converts; };
    // The rates count as equal within a tiny tolerance: 0.0000001 Hz apart is no conversion, 0.001
    // Hz apart is one. A file rate of 0 never converts, whatever the device runs at.
    const Rates rates[] {
        { 48000.0, 44100.0, true }, { 44100.0, 48000.0, true }, { 44100.0, 44100.0, false },
        { 48000.0, 48000.0 + 1e-7, false }, { 48000.0, 48000.001, true }, { 0.0, 44100.0, false },
    };
    for (const auto& r : rates)
        EXPECT_EQ (FileView::auditionConverts (r.file, r.device), r.converts) << r.file << " " << r.device;
}

//==============================================================================
namespace
{
    struct FileViewFooter : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        FileView view { *p };

        /** A live session window that has counted `seconds` of audio. */
        void measureLiveSession (double seconds)
        {
            auto& analyzer = p->liveAnalyzer;
            const double rate = analyzer.getSampleRate();
            kestovar::DeliveryBlockFacts block;
            // The window counts frames, not seconds, so the time is turned into frames at the
            // analyzer's own rate; at 48 kHz, 65.4 s would be 3139200 frames. A different rate
            // here would distort the clock in the footer.
            block.frames = (std::int64_t) std::llround (rate * seconds);
            block.rate = rate;
            analyzer.sessionWindow.foldInBlock (block);
            // Folding only gathers the block; publishing is what makes the new total available to
            // readers such as the footer.
            analyzer.sessionWindow.publish();
        }
    };
}

TEST_F (FileViewFooter, SaysWhetherTheLiveInputIsMeasuredMeanwhile)
{
    using State = QuillfenAudioProcessor::LiveInputState;
    const auto tail = utf8 (" \xc2\xb7 play and navigate this file on WAVE");
    const auto noLive = "NO LIVE MEASUREMENT" + tail;
    const auto useLive = utf8 ("NO LIVE MEASUREMENT \xc2\xb7 USE LIVE INPUT TO COMPARE") + tail;

    measureLiveSession (65.4);
    // While a session reset is pending the footer shows 00:00, so the 01:05 expected below depends
    // on a valid window.
    ASSERT_TRUE (p->liveAnalyzer.sessionWindowIsValid());

    struct Case { State state; bool hook; juce::String text; };
    // The hook makes a difference only for `off` and `chooseInput`, where it adds the invitation.
    // A running input ignores it, and without a device, without permission or after a failure the
    // invitation stays away even when the hook is set.
    const Case cases[] {
        { State::running, false, utf8 ("LIVE STILL MEASURING \xc2\xb7 SESSION 01:05") + tail },
        { State::running, true, utf8 ("LIVE STILL MEASURING \xc2\xb7 SESSION 01:05") + tail },
        { State::off, true, useLive },
        { State::chooseInput, true, useLive },
        { State::off, false, noLive },
        { State::chooseInput, false, noLive },
        { State::noDevice, true, noLive },
        { State::awaitingPermission, true, noLive },
        { State::failed, true, noLive },
    };
    for (const auto& c : cases)
    {
        p->liveInputState = c.state;
        // Only whether the function is set matters here, so an empty lambda will do; nullptr
        // clears what the previous case left behind.
        p->setLiveInputEnabled = c.hook ? std::function<void (bool)> ([] (bool) {}) : nullptr;
        EXPECT_EQ (view.footerText(), c.text) << (int) c.state << " " << c.hook;
    }
}

TEST_F (FileViewFooter, SessionTimeIsZeroWhileASessionResetIsPending)
{
    p->liveInputState = QuillfenAudioProcessor::running;
    measureLiveSession (3725.0);
    // 3725 s is 1 h, 2 min and 5 s. The hour appears only once there is one: 65.4 s above reads
    // 01:05.
    EXPECT_EQ (view.footerText(), utf8 ("LIVE STILL MEASURING \xc2\xb7 SESSION 1:02:05 \xc2\xb7 play and navigate this file on WAVE"));

    p->liveAnalyzer.reset(); // asks the (absent) audio thread for a session reset
    // The request stays open because nothing consumes it here, so the window still holds the old
    // 3725 s while no longer counting as valid.
    ASSERT_FALSE (p->liveAnalyzer.sessionWindowIsValid());
    // Only the clock falls back to zero; the wording follows the input state, which is still
    // running.
    EXPECT_EQ (view.footerText(), utf8 ("LIVE STILL MEASURING \xc2\xb7 SESSION 00:00 \xc2\xb7 play and navigate this file on WAVE"));
}

} // namespace
} // namespace FileViewTests
