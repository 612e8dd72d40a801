// The REFERENCE view's faces rendered headless: the idle and failed cards, the progress, the
// ready facts of a WAV and of an MP3 with their tip zone, the AUDITION RATE row, and the
// frame alone while a ready word does not yet vouch for its result.
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/FileView.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <limits>

namespace FileViewPaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;

    // Leaves a content area of 1220 x 470 once the margins of 18 at each side and 16 above and
    // below are taken off; the expected positions in the tests follow from those numbers.
    constexpr int viewWidth = 1256, viewHeight = 502;

    // The ground of every ink search here: a pixel counts as drawn when it differs from this
    // colour, so a changed card fill would make blank areas look full.
    const juce::Colour cardFill { 0xff070707 };
    const juce::Colour quietInk { 0xff8a8a86 };
    const juce::Colour scanInk { 0xffa8a8a4 };
    const juce::Colour trackFill { 0xff1e1e1e };

    // The view keeps working on the processor it is built with, so `p` is declared before `view`:
    // members are built in this order and destroyed in reverse, and the view is gone before its
    // processor.
    struct FileViewPaint : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        FileView view { *p };
        TemporaryFolder folder;

        FileSession& slot (int index) { return p->fileSessions[(size_t) index]; }

        ImageProbe render()
        {
            // Size first, then refresh, then paint: the refresh takes up whatever a test has just
            // planted in the processor, so tests change the state and simply render again, without
            // notifying the view.
            view.setBounds (0, 0, viewWidth, viewHeight);
            view.refresh (0.0);
            return ImageProbe (paintOver (view, viewWidth, viewHeight, KestovarGUIPalette::background));
        }

        /** Whether anything other than the card's fill is drawn in `area`. */
        static bool drawsIn (const ImageProbe& shot, juce::Rectangle<float> area)
        {
            // The tolerance of 6 lets near-fill pixels pass as blank. An empty rectangle means
            // that nothing in the area stood out from the fill.
            return ! shot.boundsOfAllBut (cardFill, 6, area.toNearestInt()).isEmpty();
        }

        void analyseInSlot0 (const juce::File& file)
        {
            // A failed ASSERT leaves only this helper, not the test that called it: the session is
            // then not switched and the test runs on, so its later checks may fail as well.
            ASSERT_TRUE (analyseInSlot (*p, 0, file));
            p->currentSession = 0;
        }

        /** The red level of the brightest pixel in `area`: small grey text never covers a
            pixel whole, so its colour shows as a ceiling rather than as exact pixels. */
        static int brightestRed (const ImageProbe& shot, juce::Rectangle<float> area)
        {
            // Stays 0 when the area lies wholly outside the picture, because the intersection is
            // then empty and no pixel is read. The clipping also keeps getPixelAt within the image
            // for areas that overhang it.
            int brightest = 0;
            const auto pixels = area.toNearestInt().getIntersection (shot.image.getBounds());
            for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                    brightest = std::max (brightest, (int) shot.image.getPixelAt (x, y).getRed());
            return brightest;
        }

        /** Text in the quiet grey 0xff8a8a86: bright enough to be read, never brighter. */
        static ::testing::AssertionResult quietTextIn (const ImageProbe& shot, juce::Rectangle<float> area)
        {
            // Accepts a brightest red from 96 (0x60) to 140 (0x8a is 138, plus 2). A blank card
            // gives 7 and fails below the range; brighter text anywhere in the area fails above
            // it. One channel is enough because the grey is nearly neutral.
            const int red = brightestRed (shot, area);
            if (red >= 0x60 && red <= quietInk.getRed() + 2)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "brightest red " << red << " in " << area.toString();
        }

        // The expected places come from the same static layout function that FileViewLayout checks
        // against literal numbers, so a paint test that fails while that one passes points at the
        // drawing.
        static FileView::ReadyLayout ready() { return FileView::readyLayout (viewWidth, viewHeight); }
    };
}

TEST_F (FileViewPaint, IdleCardInvitesAFileInTheBrandColour)
{
    // Nothing has been analysed in a fresh processor, so the current session shows the idle card
    // without any setup.
    auto shot = render();
    shot.save();

    const auto card = FileView::cardLayout (viewWidth, viewHeight);
    EXPECT_TRUE (shot.pixelIs (viewWidth / 2, 4, cardFill));
    // Checked as a pair with the next line: some brand colour and no warning colour in the title
    // tells the idle card from the failed one, which has the same layout. The tolerance of 24
    // takes in pixels softened at the edges of letters.
    EXPECT_GT (shot.countOf (KestovarGUIPalette::brandPink, 24, card.title.toNearestInt()), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::clipWarning, 24, card.title.toNearestInt()), 0);
    EXPECT_GT (shot.countOf (KestovarGUIPalette::textPrimary, 24, card.line.toNearestInt()), 0);
    EXPECT_TRUE (quietTextIn (shot, card.hint));
    EXPECT_TRUE (view.chooseButton.isVisible());
    EXPECT_TRUE (drawsIn (shot, view.chooseButton.getBounds().toFloat())) << "the button on the card";

    // Two lines of hint at most, inside the card's 130 px.
    const auto hint = shot.boundsOfAllBut (cardFill, 6, card.hint.withHeight (60.0f).toNearestInt());
    // The search goes 60 px down from the top of the hint whatever height the layout gives it, so
    // a line spilling out of the card would be found. One pixel is allowed for rounding. An empty
    // result would pass too, but the quiet text check above has already found ink.
    EXPECT_LE (hint.getBottom(), (int) card.card.getBottom() + 1);
    EXPECT_TRUE (view.tipZones.isEmpty());
}

TEST_F (FileViewPaint, FailedCardNamesTheRefusalInTheWarningColour)
{
    const auto file = folder.file ("three-channels.wav");
    ASSERT_TRUE (writeAudioFile (file, makeSine (48000.0, 3, 997.0, -20.0, 0.5), 48000.0, 16));
    // Session 0 is analysed without setting `currentSession`; the failed face expected below
    // therefore also relies on a new processor starting on that session.
    slot (0).analysis.analyse (file, FileAnalysis::Mode::full);
    // Waits for the thread to end rather than for a ready phase, which a refused file never
    // reaches. The phase is read only after that, when it can no longer change.
    ASSERT_TRUE (waitUntil ([&] { return ! slot (0).analysis.isThreadRunning(); }, std::chrono::seconds (30)));
    ASSERT_EQ (slot (0).analysis.publication().phase, Phase::failed);

    auto shot = render();
    shot.save();
    EXPECT_EQ (view.currentFace(), FileView::Face::failed);
    const auto card = FileView::cardLayout (viewWidth, viewHeight);
    EXPECT_GT (shot.countOf (KestovarGUIPalette::clipWarning, 24, card.title.toNearestInt()), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::brandPink, 24, card.title.toNearestInt()), 0);
    EXPECT_TRUE (view.chooseButton.isVisible());
    EXPECT_FALSE (view.replaceButton.isVisible());
}

// A file refused for what it holds, or for samples that are not numbers: the card's line is
// the analysis's own reason, whole within the card, and the hint stays inside the card.
TEST_F (FileViewPaint, RefusedFileCardSaysWhy)
{
    const auto wave = folder.file ("wave.wav");
    ASSERT_TRUE (writeAudioFile (wave, makeSine (48000.0, 2, 997.0, -20.0, 0.5), 48000.0, 16));
    const auto misnamed = folder.file ("misnamed.mp3");
    // Only the name changes: the bytes are still those of a WAV, so extension and content
    // disagree. `wave.wav` no longer exists after this.
    ASSERT_TRUE (wave.moveFileTo (misnamed));
    auto poisoned = makeSine (48000.0, 2, 997.0, -20.0, 0.5);
    // Half a second at 48 kHz is 24000 frames, so frame 20000 exists. It lies 3616 frames into the
    // chunk that starts at 16384, which is the chunk the expected sentence names.
    poisoned.setSample (0, 20000, std::numeric_limits<float>::quiet_NaN());
    const auto notANumber = folder.file ("nan.wav");
    // Written with 32 bits, unlike the 16 of the other file, because 16-bit integer samples have
    // no way to hold a NaN.
    ASSERT_TRUE (writeAudioFile (notANumber, poisoned, 48000.0, 32));

    struct Case { juce::File file; const char* line; };
    const Case cases[] {
        { misnamed, "Content is a WAV file, not MP3 as its extension says." },
        { notANumber, "Decoder output is not finite in chunk starting at source frame 16384." },
    };
    // Both files go through slot 0 in turn, so the second round also shows that a new failure
    // replaces the sentence of the one before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        slot (0).analysis.analyse (c.file, FileAnalysis::Mode::full);
        ASSERT_TRUE (waitUntil ([&] { return ! slot (0).analysis.isThreadRunning(); }, std::chrono::seconds (30)));
        ASSERT_EQ (slot (0).analysis.publication().phase, Phase::failed);
        EXPECT_EQ (slot (0).analysis.failureSentence(), c.line);

        auto shot = render();
        // The extension without its dot, `mp3` or `wav`, keeps the pictures of the two rounds
        // apart.
        shot.save (c.file.getFileExtension().substring (1));
        EXPECT_EQ (view.currentFace(), FileView::Face::failed);
        const auto card = FileView::cardLayout (viewWidth, viewHeight);
        EXPECT_GT (shot.countOf (KestovarGUIPalette::clipWarning, 24, card.title.toNearestInt()), 0);
        // Centred and not cut short: ink on the line, with a margin on either side.
        const auto line = shot.boundsOfAllBut (cardFill, 6, card.line.toNearestInt());
        // Stops here if the line is blank, since the edges of an empty rectangle say nothing about
        // margins.
        ASSERT_FALSE (line.isEmpty());
        EXPECT_GT (line.getX(), (int) card.line.getX() + 4);
        EXPECT_LT (line.getRight(), (int) card.line.getRight() - 4);
        EXPECT_TRUE (quietTextIn (shot, card.hint));
        const auto hint = shot.boundsOfAllBut (cardFill, 6, card.hint.withHeight (60.0f).toNearestInt());
        EXPECT_LE (hint.getBottom(), (int) card.card.getBottom() + 1);
        EXPECT_TRUE (view.chooseButton.isVisible());
    }
}

TEST_F (FileViewPaint, AnalysingShowsTheNameAndTheProgressWithoutAButton)
{
    // The fields are planted by hand and no thread runs, so the progress stands still at 37% while
    // the picture is taken. The phase word goes in last, once name and progress are in place.
    slot (0).analysis.fileName = "Long master.wav";
    slot (0).analysis.progress = 0.37f;
    slot (0).analysis.status.store ((std::uint64_t) Phase::analysing);

    auto shot = render();
    shot.save();
    // The picture is already taken, so the word can be cleared before the checks. The buttons keep
    // the visibility of the render, because no refresh follows.
    slot (0).analysis.status.store (0);

    const auto layout = FileView::progressLayout (viewWidth, viewHeight);
    // The track starts at y = 68 and is probed at its middle, y = 72. At 37% the fill is 155.4 px
    // long and ends near x = 173, so x = 171 must be pink and x = 175 still bare track.
    EXPECT_EQ (layout.track, juce::Rectangle<float> (18.0f, 16.0f + 14.0f + 10.0f + 18.0f + 10.0f, 420.0f, 8.0f));
    const int middle = (int) layout.track.getCentreY();
    EXPECT_TRUE (shot.pixelIs ((int) (18.0f + 420.0f * 0.2f), middle, KestovarGUIPalette::brandPink));
    EXPECT_TRUE (shot.pixelIs ((int) (18.0f + 420.0f * 0.37f) - 2, middle, KestovarGUIPalette::brandPink));
    EXPECT_TRUE (shot.pixelIs ((int) (18.0f + 420.0f * 0.37f) + 2, middle, trackFill));
    EXPECT_TRUE (shot.pixelIs ((int) (18.0f + 420.0f * 0.9f), middle, trackFill));

    EXPECT_GT (shot.countOf (KestovarGUIPalette::brandPink, 24, layout.caption.toNearestInt()), 0) << "ANALYZING";
    EXPECT_GT (shot.countOf (KestovarGUIPalette::textPrimary, 24, layout.fileName.toNearestInt()), 0);
    EXPECT_TRUE (quietTextIn (shot, layout.text));
    EXPECT_FALSE (view.chooseButton.isVisible());
    EXPECT_FALSE (view.replaceButton.isVisible());
}

TEST_F (FileViewPaint, ReadyWavShowsItsIdentityWithTheBitDepthTip)
{
    const auto file = folder.file ("Stereo master.wav");
    ASSERT_TRUE (writeAudioFile (file, makeSine (44100.0, 2, 997.0, -20.0, 2.5), 44100.0, 24));
    analyseInSlot0 (file);
    const auto& result = slot (0).analysis.result;
    // The decoded facts are asserted before the picture is judged, so a wrong fixture file is not
    // mistaken for a drawing error.
    ASSERT_EQ (result.bitsPerSample, 24);
    ASSERT_EQ (result.numChannels, 2);
    ASSERT_EQ (result.sampleRate, 44100.0);

    auto shot = render();
    shot.save();

    // The file lasts 2.5 s; the half second does not show.
    EXPECT_EQ (Theme::mmss (result.seconds), "00:02");
    EXPECT_EQ (FileView::sampleRateText (result.sampleRate), "44.1 kHz");
    EXPECT_EQ (FileView::channelsText (result.numChannels), "STEREO");
    EXPECT_EQ (FileView::bitDepthText (result.bitsPerSample), "24-bit");

    const auto layout = ready();
    EXPECT_GT (shot.countOf (KestovarGUIPalette::textPrimary, 24, layout.fileName.toNearestInt()), 0);
    for (const auto& row : layout.identityRows)
        EXPECT_TRUE (drawsIn (shot, row)) << row.toString();
    // The quiet grey is 30 levels darker than this ink, outside the tolerance of 16, so text drawn
    // in that grey would not satisfy the check.
    EXPECT_GT (shot.countOf (scanInk, 16, layout.scanRows[0].toNearestInt()), 0);
    EXPECT_GT (shot.countOf (scanInk, 16, layout.scanRows[1].toNearestInt()), 0);
    EXPECT_FALSE (drawsIn (shot, layout.scanRows[2])) << "the quiet device plays at the file's rate";
    EXPECT_TRUE (drawsIn (shot, layout.footer));
    EXPECT_TRUE (view.replaceButton.isVisible());
    EXPECT_TRUE (drawsIn (shot, view.replaceButton.getBounds().toFloat()));

    const auto& zones = view.tipZones.getZones();
    // Asserted, not expected, because the lines below index the first zone.
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0].area, layout.identityRows[3]);
    EXPECT_EQ (zones[0].text, FileView::bitDepthTip());
    EXPECT_EQ (view.tipZones.textAt (layout.identityRows[3].getCentre()), FileView::bitDepthTip());
    EXPECT_EQ (view.tipZones.textAt (layout.identityRows[2].getCentre()), juce::String());
}

TEST_F (FileViewPaint, ReadyMp3HasNoBitDepthRowAndNoTip)
{
    const auto wav = writeTone (folder, "source.wav", 2.0);
    const auto mp3 = folder.file ("Encoded.mp3");
    ASSERT_TRUE (encodeMp3 (wav, mp3)) << "ffmpeg is one of scripts/install-deps";
    analyseInSlot0 (mp3);
    // An MP3 reports a bit depth of 0, and that zero is what leaves the fourth identity row and
    // its tip out.
    ASSERT_EQ (slot (0).analysis.result.bitsPerSample, 0);

    auto shot = render();
    shot.save();

    const auto layout = ready();
    EXPECT_TRUE (drawsIn (shot, layout.identityRows[2]));
    EXPECT_FALSE (drawsIn (shot, layout.identityRows[3]));
    EXPECT_TRUE (view.tipZones.isEmpty());
}

TEST_F (FileViewPaint, AuditionRateAndItsNoteOnlyWhileAuditionConverts)
{
    const auto file = folder.file ("At 48k.wav");
    ASSERT_TRUE (writeAudioFile (file, makeSine (48000.0, 2, 997.0, -20.0, 1.0), 48000.0, 16));
    analyseInSlot0 (file);
    const auto layout = ready();
    auto& playback = p->filePlaybackEngine;

    // Both rates are planted straight into the engine, so no device has to be opened at 44.1 kHz.
    playback.fileRate = 48000.0;
    playback.deviceRate = 44100.0;
    auto converted = render();
    converted.save ("-converted");
    // Cuts off the left 60% of the row: 204 of its 340 px go, leaving x from 602 to 738, where the
    // value stands without its caption.
    const auto rateValue = layout.scanRows[2].withTrimmedLeft (layout.scanRows[2].getWidth() * 0.6f);
    EXPECT_TRUE (quietTextIn (converted, rateValue)) << "the value; its caption is in the caption grey";
    EXPECT_TRUE (quietTextIn (converted, layout.rateNote));

    playback.deviceRate = 48000.0;
    auto same = render();
    same.save ("-same");
    EXPECT_FALSE (drawsIn (same, layout.scanRows[2]));
    EXPECT_FALSE (drawsIn (same, layout.rateNote));

    playback.fileRate = 0.0; // nothing auditioned yet
    // The device rate goes back to 44.1 kHz so that the two rates differ again; only the zero file
    // rate can then explain the missing row.
    playback.deviceRate = 44100.0;
    EXPECT_FALSE (drawsIn (render(), layout.scanRows[2]));
}

TEST_F (FileViewPaint, ReadyWordNotVouchingForItsResultDrawsTheFrameAlone)
{
    analyseInSlot0 (writeTone (folder, "tone.wav", 0.5));
    // The status word still says ready, but its id no longer matches the one in the result, which
    // is how a result not yet confirmed looks to the view.
    slot (0).analysis.result.analysisId += 7;

    auto shot = render();
    EXPECT_EQ (view.currentFace(), FileView::Face::unconfirmed);
    // Tolerance 0: inside a margin of 4 px, which leaves out the frame, each pixel must be exactly
    // the card's fill.
    EXPECT_TRUE (shot.boundsOfAllBut (cardFill, 0, { 4, 4, viewWidth - 8, viewHeight - 8 }).isEmpty());
    EXPECT_TRUE (view.tipZones.isEmpty());
}

TEST (FileViewLayout, ReadyRowsFollowTheTable)
{
    const auto layout = FileView::readyLayout (1256.0f, 502.0f);
    // Content 1220 × 470: caption 14, gap 8, name 26, gap 16, then the section.
    EXPECT_EQ (layout.fileCaption, juce::Rectangle<float> (18.0f, 16.0f, 1220.0f, 14.0f));
    // The name gives up 128 px on the right: the REPLACE button is 116 wide, and 12 stay free
    // between them.
    EXPECT_EQ (layout.fileName, juce::Rectangle<float> (18.0f, 38.0f, 1220.0f - 128.0f, 26.0f));
    EXPECT_EQ (layout.identityHeader, juce::Rectangle<float> (18.0f, 80.0f, 340.0f, 12.0f));
    EXPECT_EQ (layout.scanHeader, juce::Rectangle<float> (18.0f + 340.0f + 40.0f, 80.0f, 340.0f, 12.0f));
    // Rows start 6 px below the header, at 80 + 12 + 6 = 98, and the four of them end at 186.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout.identityRows[(size_t) i], juce::Rectangle<float> (18.0f, 98.0f + 22.0f * (float) i, 340.0f, 22.0f)) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (layout.scanRows[(size_t) i], juce::Rectangle<float> (398.0f, 98.0f + 22.0f * (float) i, 340.0f, 22.0f)) << i;
    // Sits 2 px under the third scan row, 98 + 3 x 22 + 2 = 166, and ends at 180, still within the
    // section.
    EXPECT_EQ (layout.rateNote, juce::Rectangle<float> (398.0f, 98.0f + 66.0f + 2.0f, 340.0f, 14.0f));
    // The section is 130 high from 80; the footer follows 18 below it.
    EXPECT_EQ (layout.footer, juce::Rectangle<float> (18.0f, 80.0f + 130.0f + 18.0f, 1220.0f, 20.0f));

    // Narrow: the right column gets what is left after the left column and the gap.
    const auto narrow = FileView::readyLayout (36.0f + 360.0f, 502.0f);
    // The content is 360 wide here. The left column keeps its full 340, and the remaining 20 all
    // go to the gap, which would like 40, so the right column starts at 378 with no width.
    EXPECT_EQ (narrow.identityRows[0].getWidth(), 340.0f);
    EXPECT_EQ (narrow.scanRows[0].getX(), 18.0f + 340.0f + 20.0f);
    EXPECT_EQ (narrow.scanRows[0].getWidth(), 0.0f);

    // Low: rows shrink to what is left, never below nothing.
    const auto low = FileView::readyLayout (1256.0f, 32.0f + 100.0f);
    // The content is 100 high and ends at y = 116. The header still fits whole; the first row,
    // from 98, gets 18 of its 22 px, and what follows gets none.
    EXPECT_EQ (low.identityHeader.getY(), 80.0f);
    EXPECT_EQ (low.identityHeader.getHeight(), 12.0f);
    EXPECT_EQ (low.identityRows[0].getHeight(), 18.0f); // 100 − 64 − 12 − 6 = 18 left
    EXPECT_EQ (low.identityRows[1].getHeight(), 0.0f);
    EXPECT_EQ (low.footer.getHeight(), 0.0f);
}

} // namespace
} // namespace FileViewPaintTests
