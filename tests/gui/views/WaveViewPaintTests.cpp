// The WAVE view's picture: its states, the header row, the overview and the live and file
// detail strips, painted headless on a quiet processor.
#include "gui/kit/Theme.h"
#include "gui/views/ViewFrame.h"
#include "gui/views/WaveView.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "gui/kit/TextWidth.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace WaveViewPaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr double rate = 48000.0;
    /** Frames per overview column and per detail column at 48 kHz: 5 ms, and 60 s over 12288. */
    constexpr int overviewColumnFrames = 240;
    // 60 s at 48 kHz are 2,880,000 frames, and 2,880,000 / 12288 = 234.375, cut to 234.
    constexpr int detailColumnFrames = 234;
    // Leaves 1244 × 454 of content inside a margin of 6 px. The pixel positions in the tests below
    // are worked out for this size.
    constexpr int viewWidth = 1256, viewHeight = 466;
    /** Files are written at a low rate: their analysis is quick even under a sanitizer. */
    constexpr double fileRate = 8000.0;

    const juce::Colour background = ViewFrame::plotFill;

    // The texts contain a middle dot as the two bytes c2 b7, which have to be read as UTF-8 to
    // become one character.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Pushes `signal` into `w` in blocks of 512 frames, as the audio thread does. */
    void pushAll (ProgrammeWaveform& w, const juce::AudioBuffer<float>& signal, bool alsoOverview = true)
    {
        constexpr int block = 512;
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            // The last block is cut to what is left of the signal, so its length need not be 512.
            const auto part = slice (signal, start, std::min (block, signal.getNumSamples() - start));
            w.pushBlock (part, alsoOverview);
        }
    }

    /** Stereo noise whose amplitude changes every `stepFrames` frames, so that neighbouring
        columns differ. */
    juce::AudioBuffer<float> steppedAmplitudeNoise (double seconds, int stepFrames, std::uint32_t seed)
    {
        auto noise = makeWhiteNoise (rate, 2, seconds, 1.0f, seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
            {
                const auto step = (std::uint32_t) (i / stepFrames);
                // The unsigned product wraps, which is well defined, and its remainder scatters
                // the steps over 0 to 999. Step 1 gives 761 and so 0.05 + 0.9 × 0.761 = 0.73 on
                // the left, while the offset of 97 makes it 858 and 0.82 on the right. The factor
                // stays below 0.95, so noise within ±1 does not reach the clip threshold.
                const float amplitude = 0.05f + 0.9f * (float) ((step * 2654435761u + (std::uint32_t) ch * 97u) % 1000u) / 1000.0f;
                noise.setSample (ch, i, noise.getSample (ch, i) * amplitude);
            }
        return noise;
    }

    /** How much of `line` (drawn over `under`) covers pixel (x, y): 0 for `under`, 1 for the
        line at full coverage, measured on the channel where the two differ most. A line
        that does not sit on whole pixels covers its pixels partly. */
    float coverage (const ImageProbe& shot, int x, int y, juce::Colour under, juce::Colour line)
    {
        // The caller has to pass an `under` and a `line` that give different colours, since the
        // result is divided by their difference. It is not clamped: other ink at the pixel can
        // push it below 0 or above 1.
        const auto actual = shot.image.getPixelAt (x, y);
        const auto full = under.overlaidWith (line);
        const int dr = full.getRed() - under.getRed(), dg = full.getGreen() - under.getGreen(), db = full.getBlue() - under.getBlue();
        // The channel with the largest difference is used because a pixel holds whole steps only.
        // On a channel that differs by 4, one step of rounding would already change the result by
        // a quarter.
        if (std::abs (dr) >= std::abs (dg) && std::abs (dr) >= std::abs (db))
            return (float) (actual.getRed() - under.getRed()) / (float) dr;
        if (std::abs (dg) >= std::abs (db))
            return (float) (actual.getGreen() - under.getGreen()) / (float) dg;
        return (float) (actual.getBlue() - under.getBlue()) / (float) db;
    }

    // The tests act on the processor's fields directly and call the paint code themselves, so no
    // audio device or window takes part. The processor is declared before the view that is
    // constructed from it.
    struct WaveViewPaint : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        WaveView view { *p };

        // The live waveform needs its sample rate before the first block. The column lengths of
        // 240 and 234 frames used by the tests hold for this rate.
        void SetUp() override { p->liveWaveform.prepare (rate); }

        juce::Image painted (int width = viewWidth, int height = viewHeight)
        {
            // Painting also updates the view: the column list, the overview's area and span and
            // the area for seeking. Tests that read those members have to paint first.
            return paintOver (view, width, height, KestovarGUIPalette::background);
        }

        WaveView::PictureLayout layout (int width = viewWidth, int height = viewHeight) const
        {
            return WaveView::pictureLayout (width, height);
        }

        /** Analyses `seconds` of a stereo −20 dBFS sine in slot 1 and shows it as the file
            source; with `bindProbe` the processor selects the slot, which points the cursor
            probe at the file, else the slot is only made current. */
        void showAnalysedFile (double seconds, bool bindProbe = true)
        {
            const auto file = writeTone (folder, "take one.wav", seconds, fileRate);
            // A failed assertion in a helper returns from the helper only. The test that called it
            // goes on, with the file source not yet selected.
            ASSERT_TRUE (analyseInSlot (*p, 1, file));
            if (bindProbe)
                p->selectFileSession (1, false);
            else
                p->currentSession = 1;
            // Set last, once the slot holds a finished analysis. Painting from here on shows the
            // file and not the live programme.
            p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        }

        // Slot 1 is the one filled by showAnalysedFile, so its cursor is the one that the picture
        // follows.
        FileSession& fileSession() { return p->fileSessions[1]; }
    };
}

//==============================================================================
TEST (WaveViewPaintShades, PictureDrawsInTheViewsShades)
{
    // The first two digits are the alpha. The window's fill has 0x29, about 16 %, so that the
    // columns stay visible through it, and its edge has 0xb2, about 70 %. Messages, captions and
    // the progress bar are opaque.
    EXPECT_EQ (WaveView::laneCentreColour, juce::Colour (0xff1e1e1e));
    EXPECT_EQ (WaveView::unmeasuredColour, juce::Colour (0x591e1e1e));
    EXPECT_EQ (WaveView::fileCursorColour, juce::Colour (0xe6ffe0ff));
    EXPECT_EQ (WaveView::endLineColour, juce::Colour (0xe6f0b8b8));
    EXPECT_EQ (WaveView::detailWindowFill, juce::Colour (0x293d7ce0));
    EXPECT_EQ (WaveView::detailWindowEdge, juce::Colour (0xb23d7ce0));
    EXPECT_EQ (WaveView::messageColour, juce::Colour (0xff8a8a86));
    EXPECT_EQ (WaveView::captionColour, juce::Colour (0xffa8a8a4));
    EXPECT_EQ (WaveView::fileTitleColour, juce::Colour (0xffffe0ff));
    EXPECT_EQ (WaveView::progressTrackColour, juce::Colour (0xff161616));
    EXPECT_EQ (WaveView::progressFillColour, juce::Colour (0xff3d7ce0));
    EXPECT_EQ (WaveView::stalledColour, juce::Colour (0xffd84a4a));
}

TEST (WaveViewPaintLayout, RowsFollowTheContentArea)
{
    // Compares with a tolerance because the heights come from 0.26 × 454 in float and the sums
    // below are rounded in a different order.
    const auto expectRect = [] (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << what;
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << what;
    };
    // 1256 × 466: content 1244 × 454; overview 0.26 × 454 = 118.04 high.
    const auto l = WaveView::pictureLayout (1256, 466);
    expectRect (l.content, juce::Rectangle<float> (6.0f, 6.0f, 1244.0f, 454.0f), "content");
    EXPECT_FLOAT_EQ (l.overviewHeight, 118.04f);
    expectRect (l.header, juce::Rectangle<float> (6.0f, 6.0f, 1244.0f, 12.0f), "header");
    // The overview's 118.04 px hold a header row and an axis row of 12 px each, which leaves 94.04
    // px for the lanes.
    expectRect (l.overviewLanes, juce::Rectangle<float> (6.0f, 18.0f, 1244.0f, 118.04f - 24.0f), "overviewLanes");
    expectRect (l.overviewAxis, juce::Rectangle<float> (6.0f, 6.0f + 118.04f - 12.0f, 1244.0f, 12.0f), "overviewAxis");
    // The detail strip starts 8 px below the overview, at y 132.04, and takes the remaining 327.96
    // px.
    const float dy = 6.0f + 118.04f + 8.0f, dh = 454.0f - 118.04f - 8.0f;
    expectRect (l.detailHeader, juce::Rectangle<float> (6.0f, dy, 1244.0f, 12.0f), "detailHeader");
    expectRect (l.scaleColumn, juce::Rectangle<float> (6.0f, dy + 12.0f, 24.0f, dh - 24.0f), "scaleColumn");
    // The plot starts after the 24 px scale column and a gap of 3 px, at x 33. The detail axis
    // below it has the same x and width, so that times line up with the columns.
    expectRect (l.plot, juce::Rectangle<float> (33.0f, dy + 12.0f, 1217.0f, dh - 24.0f), "plot");
    expectRect (l.detailAxis, juce::Rectangle<float> (33.0f, dy + dh - 12.0f, 1217.0f, 12.0f), "detailAxis");

    // A small view: the overview takes at least 72 px, or everything.
    const auto small = WaveView::pictureLayout (200, 150);
    // The content is 138 high and 26 % of it would be 35.88 px, so the minimum of 72 px applies.
    EXPECT_FLOAT_EQ (small.overviewHeight, 72.0f);
    const auto tiny = WaveView::pictureLayout (20, 40);
    // Only 28 px of content remain, less than the minimum, and the overview takes them all: 12 for
    // the header, 12 for the axis and 4 for the lanes.
    EXPECT_FLOAT_EQ (tiny.overviewHeight, 28.0f);
    EXPECT_FLOAT_EQ (tiny.overviewLanes.getHeight(), 4.0f);
    // With no room left the detail parts shrink to 0. A plain subtraction would make them
    // negative, for instance a detail axis of 8 - 27 = -19 px.
    EXPECT_FLOAT_EQ (tiny.detailHeader.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.plot.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.detailAxis.getWidth(), 0.0f);
}

//==============================================================================
TEST_F (WaveViewPaint, AnalyzingReplacesThePictureInBothSourcesWithNameProgressAndPercentage)
{
    // A live programme is present, so the picture could be drawn. Its absence further down is then
    // due to the analysis alone.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 2.0));

    // The fields are set by hand and no analysis runs, which keeps the progress at exactly a
    // quarter while the picture is taken.
    auto& analysis = p->fileSessions[0].analysis;
    analysis.fileName = "take one.wav";
    analysis.progress = 0.25f;
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::analysing;

    EXPECT_EQ (WaveView::analyzingText ("take one.wav"), utf8 ("ANALYZING \xc2\xb7 take one.wav"));

    // Content 1244 × 454: the box is 360 wide at x 448, y0 = 6 + (454 − 52) / 2 = 207.
    for (const int source : { 0, 1 })
    {
        // The analysed slot is the current one, 0. Its analysis takes over the view with the live
        // source selected as well as with the file source.
        p->analysisSource = source;
        EXPECT_EQ (WaveView::stateOf (view.shown()), WaveView::PaintState::analyzing) << source;

        ImageProbe shot (painted(), currentTestName() + "-" + juce::String (source));
        shot.save();
        const auto fill = background.overlaidWith (WaveView::progressFillColour);
        const auto track = background.overlaidWith (WaveView::progressTrackColour);
        // 90 px of fill (a quarter of 360), its rounded ends antialiased.
        const auto filled = shot.boundsOf (fill, 8, { 440, 220, 380, 10 });
        // The bar's left end is 6 + (1244 - 360) / 2 = 448, and a quarter of 360 px further it
        // ends at 538. One pixel of play allows for the rounded ends.
        EXPECT_NEAR (filled.getX(), 448, 1) << source;
        EXPECT_NEAR (filled.getRight(), 538, 1) << source;
        EXPECT_EQ (filled.getY(), 226) << source;
        EXPECT_EQ (filled.getHeight(), 4) << source;
        // The pixel at x 700 lies past the fill but inside the track, which runs to 448 + 360 =
        // 808.
        EXPECT_TRUE (shot.pixelIs (700, 227, track, 2)) << source;
        EXPECT_FALSE (shot.boundsOfAllBut (background, 40, { 448, 207, 360, 18 }).isEmpty()) << source;   // the name
        EXPECT_FALSE (shot.boundsOfAllBut (background, 40, { 448, 231, 360, 28 }).isEmpty()) << source;   // 25%
        // Nothing of the picture: no level colour anywhere.
        EXPECT_EQ (shot.countOf (background.overlaidWith (WaveView::levelColour), 4), 0) << source;
    }

    // The waveform was left untouched all along, so with the analysis idle and the live source
    // chosen the picture returns at once.
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::idle;
    p->analysisSource = 0;
    EXPECT_EQ (WaveView::stateOf (view.shown()), WaveView::PaintState::picture);
}

TEST_F (WaveViewPaint, EmptyStateNamesTheFirstReasonThatApplies)
{
    struct Case
    {
        const char* name;
        // Brings a fresh processor into the state of the case. The reasons are tested in order: a
        // missing file is named even though the live source is selected.
        std::function<void (QuillfenAudioProcessor&)> arrange;
        juce::String text;
    };
    const auto liveInput = [] (int state, bool hook)
    {
        // Captures by value because the inner function is stored in the case table and runs after
        // liveInput has returned, when its parameters are gone.
        return [=] (QuillfenAudioProcessor& q)
        {
            q.liveInputState = state;
            // The hook does nothing when called. The text depends on whether one is set, since
            // only then can the line offer to switch the input on.
            q.setLiveInputEnabled = hook ? std::function<void (bool)> ([] (bool) {}) : nullptr;
        };
    };
    const Case cases[] = {
        { "missing file, live source",
          [] (QuillfenAudioProcessor& q) { q.fileSessions[0].missingPath = "/music/gone.wav"; q.fileSessions[0].missingName = "gone.wav"; },
          utf8 ("FILE MISSING \xc2\xb7 gone.wav \xc2\xb7 /music/gone.wav") },
        { "empty slot, file source", [] (QuillfenAudioProcessor& q) { q.analysisSource = 1; }, "NO FILE ANALYZED" },
        { "absent batch session, file source", [] (QuillfenAudioProcessor& q) { q.analysisSource = 1; q.currentSession = 4; },
          "NO FILE ANALYZED" },
        { "live input off with the hook", liveInput (QuillfenAudioProcessor::off, true),
          Theme::emptySourceText (true, true) },
        { "live input to choose with the hook", liveInput (QuillfenAudioProcessor::chooseInput, true),
          Theme::emptySourceText (true, true) },
        { "live input off without the hook", liveInput (QuillfenAudioProcessor::off, false),
          Theme::emptySourceText (false, true) },
        { "live input running", liveInput (QuillfenAudioProcessor::running, true), Theme::emptySourceText (false, true) },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so that a missing path or a chosen source from one case
        // does not decide the text of the next.
        auto q = makeQuietProcessor();
        c.arrange (*q);
        WaveView v (*q);
        EXPECT_EQ (WaveView::stateOf (v.shown()), WaveView::PaintState::empty) << c.name;
        EXPECT_EQ (v.emptyText(), c.text) << c.name;
    }

    auto plugIn = makeQuietPluginProcessor();
    WaveView plugInView (*plugIn);
    // The second argument tells a standalone processor from a plug-in. The cases above pass true
    // with the quiet processor, and the plug-in's text is the one for false.
    EXPECT_EQ (plugInView.emptyText(), Theme::emptySourceText (false, false));

    // The line is drawn centred in the content area, and nothing else.
    ImageProbe shot (painted());
    shot.save();
    // The outermost 8 px are left out of the search, because the view's surround there is not the
    // plot fill and would count as ink.
    const auto drawn = shot.boundsOfAllBut (background, 40, { 8, 8, viewWidth - 16, viewHeight - 16 });
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_NEAR (drawn.getCentreX(), viewWidth / 2, 3);
    EXPECT_NEAR (drawn.getCentreY(), viewHeight / 2, 3);
    // Less than 14 px of ink means one line of text. A second line, or the frame of a picture,
    // would make it taller.
    EXPECT_LT (drawn.getHeight(), 14);
}

TEST_F (WaveViewPaint, PendingLiveResetKeepsTheEmptyStateUntilTheAudioThreadAcknowledgesIt)
{
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 2.0));
    EXPECT_EQ (WaveView::stateOf (view.shown()), WaveView::PaintState::picture);

    // A reset raises the generation, and the audio thread answers by copying it to
    // liveSessionGenerationSeen. Between the two the waveform still holds the old programme, which
    // must not be shown as if it were the new session.
    p->liveSessionGeneration = p->liveSessionGeneration.load() + 1;
    EXPECT_EQ (WaveView::stateOf (view.shown()), WaveView::PaintState::empty);
    ImageProbe shot (painted());
    EXPECT_EQ (shot.countOf (background.overlaidWith (WaveView::levelColour), 4), 0);

    // Stands in for the audio thread's answer. The test does not clear the waveform, so once the
    // two numbers agree the same data becomes a picture again.
    p->liveSessionGenerationSeen = p->liveSessionGeneration.load();
    EXPECT_EQ (WaveView::stateOf (view.shown()), WaveView::PaintState::picture);
}

//==============================================================================
TEST (WaveViewHeader, LegendItemsTakeAThirdOfWhatIsLeftUpTo58Pixels)
{
    // The legend has the last 190 px of the row. The first item takes min (58, 190 / 3) = 58, the
    // second (190 - 58) / 3 = 44 and the third (190 - 102) / 3 = 29.33. Each takes a third of what
    // the ones before it have left.
    const auto items = WaveView::legendItems (1244.0f, 12.0f);
    const float left = 6.0f + 1244.0f - 190.0f;
    EXPECT_FLOAT_EQ (items[0].getX(), left);
    EXPECT_FLOAT_EQ (items[0].getWidth(), 58.0f);
    EXPECT_FLOAT_EQ (items[1].getX(), left + 58.0f);
    EXPECT_FLOAT_EQ (items[1].getWidth(), 44.0f);
    EXPECT_FLOAT_EQ (items[2].getX(), left + 102.0f);
    EXPECT_NEAR (items[2].getWidth(), 88.0f / 3.0f, 1.0e-4f);

    // With less than 190 px the legend starts at the left margin and shares the 90 px that exist:
    // 30, then 60 / 3 = 20, then 40 / 3 = 13.33.
    const auto narrow = WaveView::legendItems (90.0f, 12.0f);
    EXPECT_FLOAT_EQ (narrow[0].getX(), 6.0f);
    EXPECT_FLOAT_EQ (narrow[0].getWidth(), 30.0f);
    EXPECT_FLOAT_EQ (narrow[1].getWidth(), 20.0f);
    EXPECT_NEAR (narrow[2].getWidth(), 40.0f / 3.0f, 1.0e-4f);
}

TEST_F (WaveViewPaint, LegendSwatchesShowTheBandColoursOnlyWithSpectralColouring)
{
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 2.0));
    // Swatch centres: 1 + 9 / 2 px into each item, at the header row's centre (y 12).
    const auto items = WaveView::legendItems (1244.0f, 12.0f);
    // In the order of the legend's items, because the loop below uses one index for both.
    const juce::Colour swatches[] = { WaveView::lowBandColour, WaveView::midBandColour, WaveView::highBandColour };

    for (const bool spectral : { false, true })
    {
        p->waveSpectralColour = spectral;
        ImageProbe shot (painted(), currentTestName() + (spectral ? "-SPECTRAL" : "-LEVEL"));
        shot.save();
        for (size_t i = 0; i < 3; ++i)
        {
            const int x = (int) (items[i].getX() + 4.5f);
            // The comparison with `spectral` tests both ways at once: the swatch must be there
            // with spectral colouring and must be missing without it.
            EXPECT_EQ (shot.pixelIs (x, 12, swatches[i], 2), spectral) << i;
        }
    }
}

TEST (WaveViewHeader, StatusChipTextsAndColoursFollowPlaybackAndTheLastCallback)
{
    // The time is taken once and handed to statusChip, so a callback's age is exactly what the
    // case says, however long the loop takes.
    const auto now = juce::Time::getHighResolutionTicks();
    const auto msAgo = [&] (double ms) { return (std::uint64_t) (now - juce::Time::secondsToHighResolutionTicks (ms / 1000.0)); };
    // 20 ms counts as a running callback and 250 ms as a stalled one. 0 means that no callback has
    // come yet. The value in the future would make an unsigned difference wrap, and it has to
    // count as stalled too.
    const auto fresh = msAgo (20.0), stale = msAgo (250.0), future = (std::uint64_t) (now + 1000), none = (std::uint64_t) 0;

    const auto pink = juce::Colour (0xffffe0ff), grey = juce::Colour (0xffa8a8a4), red = juce::Colour (0xffd84a4a);
    const auto paused = utf8 ("HOST PROCESSING PAUSED \xc2\xb7 START DAW PLAYBACK TO AUDITION");
    struct Case
    {
        bool standalone, playing, delivering;
        std::uint64_t lastTicks;
        juce::String text;
        juce::Colour colour;
    };
    // Standalone, a stall leaves the text alone and turns it red, and without playback it has no
    // effect at all. In a plug-in a stall during playback replaces the text, because there the
    // host has stopped processing.
    const Case cases[] = {
        { true, false, false, fresh, utf8 ("READY \xc2\xb7 PRESS PLAY TO AUDITION"), grey },
        { true, false, false, none, utf8 ("READY \xc2\xb7 PRESS PLAY TO AUDITION"), grey },
        { true, true, false, fresh, "BUFFERING", grey },
        { true, true, true, fresh, "HEARING FILE", pink },
        { true, true, false, stale, "BUFFERING", red },           // a stalled device, standalone
        { true, true, true, stale, "HEARING FILE", red },
        { true, true, true, none, "HEARING FILE", red },
        { true, true, true, future, "HEARING FILE", red },       // a clock behind the callback
        { false, false, false, fresh, "HEARING LIVE INPUT", grey },
        { false, true, true, fresh, "HEARING FILE", pink },
        { false, true, false, fresh, "BUFFERING", grey },
        { false, true, true, stale, paused, red },
        { false, true, false, none, paused, red },
        { false, true, true, future, paused, red },
    };
    for (const auto& c : cases)
    {
        // The kind of processor is fixed when it is made, so each case needs its own.
        auto q = c.standalone ? makeQuietProcessor() : makeQuietPluginProcessor();
        q->filePlaybackEngine.playing = c.playing;
        q->filePlaybackEngine.delivering = c.delivering;
        q->lastCallbackTicks = c.lastTicks;
        WaveView v (*q);
        const auto chip = v.statusChip (now);
        EXPECT_EQ (chip.text, c.text) << c.standalone << c.playing << c.delivering << " " << c.lastTicks;
        EXPECT_EQ (chip.colour, c.colour) << c.text;
    }
}

TEST (WaveViewHeader, ChipIsSizedToItsTextWithinItsRoom)
{
    // The text width is rounded up to 51 so that the last letter is not cut, and 17 px are added
    // for the dot and its spacing, which gives 68 px.
    EXPECT_FLOAT_EQ (WaveView::chipWidth (170.0f, 50.3f), 51.0f + 2.0f + 15.0f);
    // A text wider than the room does not widen the chip, and in the next two cases a narrow room
    // is filled to its edge.
    EXPECT_FLOAT_EQ (WaveView::chipWidth (170.0f, 400.0f), 170.0f);
    EXPECT_FLOAT_EQ (WaveView::chipWidth (20.0f, 50.0f), 20.0f);
    EXPECT_FLOAT_EQ (WaveView::chipWidth (10.0f, 50.0f), 10.0f);
}

TEST_F (WaveViewPaint, FileHeaderShowsTheChipDotRightOfTheTitleRoomAndTheTitle)
{
    // The chip's state does not depend on the cursor probe, so the probe stays unbound and no
    // thread of its own has to start for this picture.
    showAnalysedFile (1.0, false);
    p->waveSpectralColour = true;
    // The name is shown in capitals. The duration passed in does not appear in a file's title,
    // unlike in the live one.
    EXPECT_EQ (view.titleText (1.0), utf8 ("FILE \xc2\xb7 TAKE ONE.WAV"));

    const auto chip = view.statusChip (juce::Time::getHighResolutionTicks());
    // Measured with the chip's own font, since the chip's left edge and with it the dot's position
    // follow from the width of the text.
    const float textWidth = KestovarGUI::textWidth (Theme::label (9.5f), chip.text);
    const float titleW = 1244.0f - 190.0f;
    // The chip ends where the title row's room ends, at 6 + 1054 = 1060, and grows to the left
    // from there.
    const float chipX = 6.0f + titleW - WaveView::chipWidth (170.0f, textWidth);

    ImageProbe shot (painted());
    shot.save();
    // The dot: 7 × 7 at (chipX, 12 − 3.5), in the chip's colour.
    EXPECT_TRUE (shot.pixelIs ((int) chipX + 3, 12, background.overlaidWith (chip.colour), 6));
    // The title in pink at the left; nothing drawn between the title room and the chip's room.
    EXPECT_GT (shot.countOf (WaveView::fileTitleColour, 60, { 6, 6, 120, 12 }), 0);
    // The chip's room starts at 1060 - 170 = 890. The 40 px before it stay bare, so a long title
    // cannot run into the chip.
    EXPECT_TRUE (shot.boundsOfAllBut (background, 8, { (int) (6.0f + titleW - 170.0f) - 40, 6, 40, 12 }).isEmpty());
}

TEST_F (WaveViewPaint, LiveTitleNamesTheMeasuredDuration)
{
    // The duration uses the same text as elsewhere: minutes and seconds from a minute on, one
    // decimal below 10 s.
    EXPECT_EQ (view.titleText (222.0), utf8 ("LIVE SESSION \xc2\xb7 3:42 MEASURED"));
    EXPECT_EQ (view.titleText (7.26), utf8 ("LIVE SESSION \xc2\xb7 7.3s MEASURED"));
}

//==============================================================================
TEST_F (WaveViewPaint, ShortProgrammeFillsPartOfTheOverviewAndMarksTheRestNotMeasured)
{
    // 12 s of the at least 30 s span: 40 % of 1244 px.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 12.0));
    ImageProbe shot (painted());
    shot.save();

    // Written by the painting above. The overview spans at least 30 s, so a programme of 12 s is
    // not stretched over the whole width.
    EXPECT_DOUBLE_EQ (view.overviewSpanSeconds, 30.0);
    const auto l = layout();
    EXPECT_EQ (view.overviewArea, l.overviewLanes);

    // 12 / 30 of 1244 px are 497.6 px. Columns are whole pixels, hence 497 of them, while the end
    // line is placed at the exact 6 + 497.6.
    const float usedW = 1244.0f * 0.4f;   // 497.6
    const auto lanes = WaveView::lanesOf ({ 6.0f, l.overviewLanes.getY(), usedW, l.overviewLanes.getHeight() });
    const auto blue = background.overlaidWith (WaveView::levelColour);
    // Restricted to the upper lane. Over the full height of the view the search would also find
    // the detail strip's blue columns.
    const juce::Rectangle<int> laneRows { 0, (int) lanes.left.getY(), viewWidth, (int) lanes.left.getHeight() };
    const auto columns = shot.boundsOf (blue, 4, laneRows);
    // 497 columns from x 6; the end line half covers the last.
    EXPECT_EQ (columns.getX(), 6);
    EXPECT_GE (columns.getRight(), 6 + 496);
    EXPECT_EQ (shot.countOf (blue, 4, laneRows.withLeft (6 + 497)), 0);

    // The dim centre line across the rest, the caption in its middle, the end line at 503.6.
    const int centreRow = (int) l.overviewLanes.getCentreY();
    // The two rows around the centre are added up, because the line may lie between them and cover
    // each only in part.
    EXPECT_GT (coverage (shot, 560, centreRow - 1, background, WaveView::unmeasuredColour)
                   + coverage (shot, 560, centreRow, background, WaveView::unmeasuredColour),
               0.5f);   // a faint shade: a few levels over the background
    // The caption is centred between 503.6 and the right edge at 1250, about x 877, well inside
    // the searched range.
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, { 700, (int) l.overviewLanes.getY(), 400, (int) l.overviewLanes.getHeight() })
                      .isEmpty());
    // The end line at 503.6 covers pixel 503 whole (under the window's fill over part of it).
    EXPECT_GT (coverage (shot, 503, (int) lanes.left.getY() + 2, background, WaveView::endLineColour), 0.8f);

    // The live detail window: the last 12 s (all of them) with its left edge at x 6.
    EXPECT_TRUE (shot.pixelIs (300, (int) lanes.left.getY() + 1, background.overlaidWith (WaveView::detailWindowFill), 3));
}

TEST_F (WaveViewPaint, AlmostFullOverviewHasNoUnmeasuredMarkButAlwaysTheEndLine)
{
    // 29.9 s of 30: f = 0.9967, past 0.995.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -60.0, 29.9));
    // Ten seconds keep the detail window, from 19.9 s to the end, away from the start of the
    // overview. The tone is at -60 dB so that the columns are thin and leave the rest of the lanes
    // free.
    view.spanBar.selectedIndex = WaveView::tenSeconds;
    ImageProbe shot (painted());
    const auto l = layout();
    const auto lanes = l.overviewLanes;
    const auto dim = background.overlaidWith (WaveView::unmeasuredColour);
    // Two pixels right of the end line, which has a width and would otherwise be mistaken for ink
    // in the rest.
    const int rest = (int) (6.0f + 1244.0f * (29.9f / 30.0f)) + 2;
    EXPECT_EQ (shot.countOf (dim, 1, { rest, (int) lanes.getY(), 6 + 1244 - rest, (int) lanes.getHeight() }), 0);
    // The end line at 1245.85 covers most of pixel 1245.
    EXPECT_GT (coverage (shot, 1245, (int) lanes.getY() + 2, background, WaveView::endLineColour), 0.6f);
}

TEST_F (WaveViewPaint, OverviewAxisDropsTheTickNearItsRightEdgeWhileTheDetailAxisKeepsIt)
{
    // 60 s over 1244 px: ticks every 10 s; the 60 s tick lies on the right edge, so the
    // overview ends its axis at 50 s. The live detail strip's axis (0 to 60 s, one minute
    // span selected) runs to its right edge and labels 60 s there.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -20.0, 60.0));
    // The strip has to show the whole 60 s. With a shorter span its axis would not start at 0 and
    // the two axes could not be compared.
    view.spanBar.selectedIndex = WaveView::sixtySeconds;
    ImageProbe shot (painted());
    shot.save();
    const auto l = layout();

    const auto overviewAxis = l.overviewAxis.toNearestInt();
    // The overview gives 1244 px to 60 s, so the tick at 50 s lies at x 1042.7. Its label reaches
    // 26 px to each side, which is why the bare part is searched from 30 px on.
    const float x50 = 6.0f + 1244.0f * 50.0f / 60.0f;
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, overviewAxis.withLeft ((int) x50 - 20).withWidth (40)).isEmpty());
    EXPECT_TRUE (shot.boundsOfAllBut (background, 40, overviewAxis.withLeft ((int) x50 + 30)).isEmpty());

    const auto detailAxis = l.detailAxis.toNearestInt();
    // The label of the last tick is moved left until it ends at the edge, so its ink lies in the
    // last 30 px.
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, detailAxis.withLeft (detailAxis.getRight() - 30)).isEmpty());
}

TEST_F (WaveViewPaint, TooNarrowOverviewDrawsNoColumnsButTheHeaderEndLineAndAxis)
{
    // 40 px wide: 28 px of content, 1 s of 30 uses 0.93 px.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 1.0));
    // The list starts empty, so the blue searched for below could only come from columns built in
    // this painting. The used width is 28 × 1 / 30 = 0.93 px, less than one whole column.
    view.columns.clear();
    ImageProbe shot (painted (40, 300));
    shot.save();
    const auto l = layout (40, 300);
    const auto lanes = l.overviewLanes.toNearestInt();
    EXPECT_EQ (shot.countOf (background.overlaidWith (WaveView::levelColour), 4, lanes), 0);
    // The end line at 6.93 covers most of pixel 7.
    EXPECT_GT (coverage (shot, 7, lanes.getY() + 2, background, WaveView::endLineColour), 0.5f);
    EXPECT_FALSE (shot.boundsOfAllBut (background, 30, { 6, 6, 28, 12 }).isEmpty());                // the title
    EXPECT_FALSE (shot.boundsOfAllBut (background, 30, l.overviewAxis.toNearestInt()).isEmpty());   // "0.0s"
    // The span is stored even when no columns are drawn, as the end line and the axis need it.
    EXPECT_DOUBLE_EQ (view.overviewSpanSeconds, 30.0);
}

TEST_F (WaveViewPaint, OverviewPixelTakesTheMinimumAndMaximumOfItsColumns)
{
    // 20 s of noise whose amplitude steps every 1000 frames, over 300 pixel columns: 4000
    // overview columns, 13 or 14 per pixel.
    const auto signal = steppedAmplitudeNoise (20.0, 1000, 11);
    pushAll (p->liveWaveform, signal);
    const int count = p->liveWaveform.publishedOverviewCount;
    // 960,000 frames in columns of 240 make 4000. The blocks of 512 frames do not line up with the
    // columns, so a column collects its frames across blocks.
    ASSERT_EQ (count, (int) (20.0 * rate) / overviewColumnFrames);

    constexpr int n = 300;
    ASSERT_EQ (view.buildOverviewColumns (p->liveWaveform, n, false), n);
    ASSERT_EQ ((int) view.columns.size(), n);
    for (int i = 0; i < n; ++i)
    {
        // The same whole-number split as for drawing. Pixel 0 covers columns 0 to 12, pixel 1
        // columns 13 to 25 and pixel 2 columns 26 to 39, with no gap and no overlap. The max keeps
        // one column for a pixel when there are more pixels than columns.
        const int first = i * count / n, last = std::max (first, (i + 1) * count / n - 1);
        float minL = 0, maxL = 0, minR = 0, maxR = 0;
        // Goes back to the samples themselves, so the check covers the columns made while pushing
        // as well as their grouping into pixels.
        for (int f = first * overviewColumnFrames; f < (last + 1) * overviewColumnFrames; ++f)
        {
            minL = std::min (minL, signal.getSample (0, f));
            maxL = std::max (maxL, signal.getSample (0, f));
            minR = std::min (minR, signal.getSample (1, f));
            maxR = std::max (maxR, signal.getSample (1, f));
        }
        const auto& c = view.columns[(size_t) i];
        ASSERT_TRUE (c.valid) << i;
        // Compared without a tolerance: minimum and maximum select a sample and do not compute a
        // new value.
        EXPECT_EQ (c.minLeft, minL) << i;
        EXPECT_EQ (c.maxLeft, maxL) << i;
        EXPECT_EQ (c.minRight, minR) << i;
        EXPECT_EQ (c.maxRight, maxR) << i;
        EXPECT_EQ (c.colour, WaveView::levelColour) << i;
        EXPECT_FALSE (c.clipLeft || c.clipRight) << i;
    }
}

TEST_F (WaveViewPaint, OverviewClipFlagsAreSetAtFullScale)
{
    // One second at 0.5, then a single sample at 0.999 on the left and −1.0 on the right.
    auto signal = makeSine (rate, 2, 997.0, -6.0206, 2.0);
    signal.setSample (0, 60000, 0.999f);
    // The right sample is negative, so the flag has to look at the minimum as well as the maximum.
    signal.setSample (1, 60000, -1.0f);
    pushAll (p->liveWaveform, signal);
    const int count = p->liveWaveform.publishedOverviewCount;
    constexpr int n = 100;
    view.buildOverviewColumns (p->liveWaveform, n, false);
    // Frame 60000 is in column 250 of 400, and 250 × 100 / 400 = 62, the pixel that covers columns
    // 248 to 251. It alone may carry the flags, on both sides.
    const int clipped = (60000 / overviewColumnFrames) * n / count;
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (view.columns[(size_t) i].clipLeft, i == clipped) << i;
        EXPECT_EQ (view.columns[(size_t) i].clipRight, i == clipped) << i;
    }
}

TEST_F (WaveViewPaint, SpectralOverviewColumnTakesTheColourOfARangeWidenedByOnePercent)
{
    // 10 s of a 100 Hz tone with a 30 ms 8 kHz burst in the middle: 2000 overview columns,
    // widened by 20 on each side, over 1000 pixels.
    std::vector<ToneSegment> segments { { 5.0, -12.0, 100.0 }, { 0.03, -12.0, 8000.0 }, { 4.97, -12.0, 100.0 } };
    pushAll (p->liveWaveform, makeTones (rate, 2, segments));
    auto& w = p->liveWaveform;
    const int count = w.publishedOverviewCount;
    // Asserted because the widening of 20 columns and the two columns per pixel used below depend
    // on this count.
    ASSERT_EQ (count, 2000);
    constexpr int n = 1000;
    ASSERT_EQ (view.buildOverviewColumns (w, n, true), n);

    // Read once after all blocks are in. The references are kept by the waveform as it measures,
    // so reading them earlier would give other colours.
    const WaveView::SpectralMix::Triple reference { w.referenceBandDb[0].load(), w.referenceBandDb[1].load(), w.referenceBandDb[2].load() };
    // The expected colour for a range of columns: energies and frames are summed first and mixed
    // once. The range is cut at both ends of the programme, as pixel 0 asks for columns from -20.
    const auto colourOver = [&] (int from, int to)
    {
        WaveView::SpectralMix::Triple e {};
        double frames = 0.0;
        for (int j = std::max (from, 0); j <= std::min (to, count - 1); ++j)
        {
            e[0] += w.overviewValue (ProgrammeWaveform::lowEnergyPlane, j);
            e[1] += w.overviewValue (ProgrammeWaveform::midEnergyPlane, j);
            e[2] += w.overviewValue (ProgrammeWaveform::highEnergyPlane, j);
            frames += w.overviewValue (ProgrammeWaveform::framesPlane, j);
        }
        return WaveView::SpectralMix::colourOf (e, frames, reference);
    };

    // The middle of the burst is at column 1003, and with two columns per pixel that is pixel 501.
    const int burstPixel = (int) (5.015 * rate / overviewColumnFrames) / 2;   // columns 1000..1006
    for (const int i : { 0, burstPixel, n - 1 })
    {
        // Pixel 501 covers columns 1002 and 1003. With 20 more on each side the range is 982 to
        // 1023, of which only about six belong to the burst.
        const int first = i * count / n, last = (i + 1) * count / n - 1;
        EXPECT_EQ (view.columns[(size_t) i].colour, colourOver (first - 20, last + 20)) << i;
    }
    // The burst alone is coloured high; widened, its surroundings' low pulls it towards red.
    const auto own = colourOver (2 * burstPixel, 2 * burstPixel + 1);
    const auto widened = view.columns[(size_t) burstPixel].colour;
    // Without widening the burst is bluer than red. The comparison after it shows that the
    // surrounding 100 Hz tone changes the colour, so the widened range is really used.
    EXPECT_GT (own.getBlue(), own.getRed());
    EXPECT_GT (widened.getRed(), own.getRed());
}

TEST_F (WaveViewPaint, FileOverviewShowsTheCursorAndTheDetailWindowAroundIt)
{
    showAnalysedFile (40.0, false);
    fileSession().cursorSeconds = 20.0;
    // The window is centred on the cursor and has the selected length, here 15 to 25 s.
    view.spanBar.selectedIndex = WaveView::tenSeconds;

    ImageProbe shot (painted());
    shot.save();
    // A file longer than 30 s sets the span itself and fills the whole width.
    EXPECT_DOUBLE_EQ (view.overviewSpanSeconds, 40.0);
    const auto lanes = layout().overviewLanes;
    const int top = (int) lanes.getY() + 1;
    // Cursor at 6 + 1244 / 2 = 628; the window 15..25 s from 472.5 to 783.5 with its edge.
    const auto windowFill = background.overlaidWith (WaveView::detailWindowFill);
    // The line is centred on x 628, the border between pixels 627 and 628, so both are covered. It
    // lies on top of the window's fill, and that fill is the colour to measure against.
    EXPECT_GT (coverage (shot, 627, top, windowFill, WaveView::fileCursorColour), 0.6f);
    EXPECT_GT (coverage (shot, 628, top, windowFill, WaveView::fileCursorColour), 0.6f);
    EXPECT_TRUE (shot.pixelIs (600, top, background.overlaidWith (WaveView::detailWindowFill), 3));
    EXPECT_TRUE (shot.pixelIs (800, top, background, 3));
    // The left edge at 15 s is 6 + 1244 × 15 / 40 = 472.5, the middle of pixel 472.
    EXPECT_EQ (shot.boundsOf (background.overlaidWith (WaveView::detailWindowEdge), 30, { 400, top, 200, 1 }).getX(), 472);

    // Near the end the window stops at the end of the file.
    fileSession().cursorSeconds = 39.0;
    ImageProbe late (painted(), currentTestName() + "-late");
    // A window around 39 s would run to 44 s. It keeps its 10 s and is moved back to 30 to 40 s,
    // so its left edge is at 6 + 1244 × 0.75 = 939. The edge line straddles two pixels, one on the
    // bare background and one on the window's fill, hence the two different colours underneath.
    EXPECT_GT (coverage (late, 938, top, background, WaveView::detailWindowEdge), 0.4f);
    EXPECT_GT (coverage (late, 939, top, background.overlaidWith (WaveView::detailWindowFill), WaveView::detailWindowEdge), 0.4f);
    EXPECT_TRUE (late.pixelIs (937, top, background, 3));
}

TEST_F (WaveViewPaint, DetailWindowIsAtLeastTwoPixelsWide)
{
    // 0.02 s of a live programme: a window of 0.02 s over 30 s is less than 1 px, drawn
    // from x 6 to 8. Four times magnified: the edge line covers 22..26, the end line at
    // 6.83 covers 24.3..30.3, and the fill alone shows from 31 to 32.
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -60.0, 0.02));
    ImageProbe shot (paintMagnified (view, viewWidth, viewHeight, KestovarGUIPalette::background, 4));
    shot.save();
    // Two rows below the lanes' top and times four, because the picture is magnified. The tone is
    // at -60 dB and stays near the lane centres, away from this row.
    const int row = 4 * ((int) layout().overviewLanes.getY() + 2);
    EXPECT_TRUE (shot.pixelIs (31, row, background.overlaidWith (WaveView::detailWindowFill), 2));
    EXPECT_TRUE (shot.pixelIs (32, row, background, 2));
}

//==============================================================================
TEST_F (WaveViewPaint, FileDetailBeforeAnyResultReadsAndAlreadySeeks)
{
    // The probe is not bound: no result ever arrives.
    showAnalysedFile (20.0, false);
    fileSession().cursorSeconds = 3.0;
    // Each posted request raises the serial, so the number of requests can be counted from here.
    const auto serial = p->fileCursorProbe.requestSerial.load();

    ImageProbe shot (painted());
    shot.save();
    {
        // The request's fields are shared with the probe's thread and are read under its lock. The
        // inner block ends the lock before the next painting, which may post a request of its own.
        const juce::ScopedLock lock (p->fileCursorProbe.requestLock);
        EXPECT_TRUE (p->fileCursorProbe.requestPending);
        EXPECT_EQ (p->fileCursorProbe.requestCursorSeconds, 3.0);
        // The window asked for is the shorter of the selected span and the programme.
        EXPECT_EQ (p->fileCursorProbe.requestWindowSeconds, 20.0);   // the programme, shorter than 30 s
    }
    EXPECT_EQ (p->fileCursorProbe.requestSerial.load(), serial + 1);
    // Painting happens many times a second. Only a changed cursor or window may post a request,
    // otherwise the reading would start again and again.
    painted();
    EXPECT_EQ (p->fileCursorProbe.requestSerial.load(), serial + 1);   // the same request is not posted again

    EXPECT_EQ (WaveView::readingDetailHeader (20.0), utf8 ("DETAIL \xc2\xb7 20s \xc2\xb7 READING"));
    const auto l = layout();
    // The area, start and span are what a mouse press uses to find its time. They are set from the
    // requested window here, so seeking does not have to wait for a result.
    EXPECT_EQ (view.detailArea, l.plot);
    EXPECT_DOUBLE_EQ (view.detailStartSeconds, 0.0);
    EXPECT_DOUBLE_EQ (view.detailSpanSeconds, 20.0);
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, l.plot.reduced (400.0f, 60.0f).toNearestInt()).isEmpty());   // Reading…
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, l.scaleColumn.toNearestInt()).isEmpty());

    // A press on the plot's middle seeks to 10 s.
    view.mouseDown (mouseEventOn (view, { l.plot.getCentreX(), l.plot.getCentreY() }));
    // The plot is 1217 px wide for 20 s, about 0.016 s per pixel, so the tolerance is a little
    // more than one pixel.
    EXPECT_NEAR (fileSession().cursorSeconds, 10.0, 0.02);

    // A very short programme asks for 0.05 s; a long one for the span.
    showAnalysedFile (0.01, false);
    painted();
    {
        const juce::ScopedLock lock (p->fileCursorProbe.requestLock);
        // A window of 0.01 s would hold next to nothing, so the request is raised to 0.05 s.
        EXPECT_EQ (p->fileCursorProbe.requestWindowSeconds, 0.05);
    }
}

TEST (WaveViewDetailHeaders, TextsNameTheSpanCursorAndState)
{
    // The cursor's tenths are cut off, not rounded: 102.56 s reads 1:42.5. The last argument says
    // whether the result shown belongs to the present cursor, and without it the header adds
    // UPDATING.
    EXPECT_EQ (WaveView::fileDetailHeader (30.0, 102.56, true), utf8 ("DETAIL \xc2\xb7 30s \xc2\xb7 CURSOR 1:42.5"));
    EXPECT_EQ (WaveView::fileDetailHeader (10.0, 2.0, false), utf8 ("DETAIL \xc2\xb7 10s \xc2\xb7 CURSOR 0:02.0 \xc2\xb7 UPDATING"));
    // The span goes through the duration text, so 4.997 s reads 5.0s. A live strip that holds
    // slightly less than the round number is still labelled with it.
    EXPECT_EQ (WaveView::liveDetailHeader (4.997), utf8 ("DETAIL \xc2\xb7 5.0s \xc2\xb7 NOW AT RIGHT"));
    EXPECT_EQ (WaveView::liveDetailHeader (60.0), utf8 ("DETAIL \xc2\xb7 1:00 \xc2\xb7 NOW AT RIGHT"));
}

TEST_F (WaveViewPaint, FileDetailDrawsTheResultsColumnsAxisAndCursor)
{
    // The probe is bound to the file this time, since the test needs a real result.
    showAnalysedFile (40.0);
    fileSession().cursorSeconds = 20.0;
    view.spanBar.selectedIndex = WaveView::tenSeconds;

    // The first painting is what posts the request. Without it the wait below would have nothing
    // to wait for.
    painted();
    auto& probe = p->fileCursorProbe;
    ASSERT_TRUE (probe.isProbeRunning());
    // The result is made on another thread. Being present is not enough: it also has to be
    // current, that is, to belong to the request just posted.
    ASSERT_TRUE (waitUntil ([&] { const auto r = probe.latestResult(); return r != nullptr && probe.isCurrent (*r); }));
    const auto result = probe.latestResult();
    ASSERT_GT (result->columnCount, 0);

    ImageProbe shot (painted());
    shot.save();
    const auto l = layout();
    EXPECT_EQ (view.detailArea, l.plot);
    // Once a result is there, its own window is used and not the requested one. The columns are
    // cut to whole frames, so the two can differ slightly, and cursor, axis and seeking have to
    // match what is drawn.
    EXPECT_DOUBLE_EQ (view.detailStartSeconds, result->columnStartSeconds);
    EXPECT_DOUBLE_EQ (view.detailSpanSeconds, result->columnSpanSeconds);
    EXPECT_NEAR (result->columnSpanSeconds, 10.0, 0.05);

    // One column per pixel from the result's own columns.
    const int n = (int) l.plot.getWidth(), m = result->columnCount;
    ASSERT_EQ ((int) view.columns.size(), n);
    // Every 37th pixel is a sample of the whole width. The first and last column of each are found
    // with the same whole-number split as in the overview.
    for (int i = 0; i < n; i += 37)
    {
        const int first = i * m / n, last = std::max (first, (i + 1) * m / n - 1);
        float maxL = 0.0f, minR = 0.0f;
        for (int j = first; j <= last; ++j)
        {
            maxL = std::max (maxL, result->columns[FileCursorProbe::maxLPlane][j]);
            minR = std::min (minR, result->columns[FileCursorProbe::minRPlane][j]);
        }
        EXPECT_TRUE (view.columns[(size_t) i].valid) << i;
        EXPECT_EQ (view.columns[(size_t) i].maxLeft, maxL) << i;
        EXPECT_EQ (view.columns[(size_t) i].minRight, minR) << i;
    }

    // The −20 dBFS tone reaches 0.1 of the lanes' half height; the cursor line at 20 s.
    const auto lanes = WaveView::lanesOf (l.plot);
    const auto blue = background.overlaidWith (WaveView::levelColour);
    EXPECT_TRUE (shot.pixelIs (200, (int) lanes.left.getCentreY(), blue, 4));
    const float cursorX = l.plot.getX() + l.plot.getWidth() * (float) ((20.0 - result->columnStartSeconds) / result->columnSpanSeconds);
    // The line is wider than one pixel and lies at a fraction of a pixel. The sum of the two
    // pixels nearest to it is the same wherever it falls between them.
    EXPECT_GT (coverage (shot, (int) std::floor (cursorX - 0.5f), (int) lanes.left.getY() + 2, background, WaveView::fileCursorColour)
                   + coverage (shot, (int) std::floor (cursorX + 0.5f), (int) lanes.left.getY() + 2, background, WaveView::fileCursorColour),
               1.4f);
    // The axis labels the result's own window: its tick at 24 s.
    const float x24 = l.plot.getX() + l.plot.getWidth() * (float) ((24.0 - result->columnStartSeconds) / result->columnSpanSeconds);
    // The searched 20 px lie inside the label's 52, so there is ink only if a tick was placed at
    // 24 s of the result's window.
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, { (int) x24 - 10, (int) l.detailAxis.getY(), 20, 12 }).isEmpty());
}

TEST_F (WaveViewPaint, SpectralFileDetailColumnUsesItsOwnResultColumnsOnly)
{
    // Filled by hand, with the remaining planes left at zero, so no file or probe is needed and
    // each column's energy is known.
    FileCursorProbe::Result result {};
    result.columnCount = 10;
    for (int j = 0; j < 10; ++j)
    {
        // Column 4 alone has high energy and no low energy. If neighbouring columns took part, as
        // they do in the overview, pixel 1 would get some of it.
        result.columns[FileCursorProbe::lowEnergyPlane][j] = j == 4 ? 0.0f : 1.0f;
        result.columns[FileCursorProbe::highEnergyPlane][j] = j == 4 ? 1.0f : 0.0f;
        result.columns[FileCursorProbe::maxLPlane][j] = 0.1f * (float) j;
    }
    const WaveView::SpectralMix::Triple reference { -10.0, -10.0, -10.0 };
    ASSERT_EQ (view.buildFileDetailColumns (result, 5, true, reference), 5);
    // Pixel 2 holds columns 4 and 5: one high, one low.
    EXPECT_EQ (view.columns[2].colour, WaveView::SpectralMix::colourOf ({ 1.0, 0.0, 1.0 }, 2.0, reference));
    // Pixel 1 holds columns 2 and 3, both low, next to the high column 4. Its colour has no trace
    // of that column, and the frame count is 2, one for each result column.
    EXPECT_EQ (view.columns[1].colour, WaveView::SpectralMix::colourOf ({ 2.0, 0.0, 0.0 }, 2.0, reference));
    EXPECT_EQ (view.columns[2].maxLeft, 0.5f);

    // More pixels than columns: each pixel repeats its column.
    ASSERT_EQ (view.buildFileDetailColumns (result, 20, false, reference), 20);
    // Pixel 9 of 20 shows column 9 × 10 / 20 = 4, and pixel 19 shows column 9, the last one.
    EXPECT_EQ (view.columns[9].maxLeft, 0.4f);
    EXPECT_EQ (view.columns[19].maxLeft, 0.1f * 9.0f);
    EXPECT_EQ (view.columns[19].colour, WaveView::levelColour);
}

//==============================================================================
TEST_F (WaveViewPaint, LiveDetailIsDrawnOnlyFromAPreparedFilledRing)
{
    auto& w = p->liveWaveform;
    pushAll (w, makeSine (rate, 2, 997.0, -6.0, 2.0));
    const auto l = layout();

    ImageProbe shot (painted());
    shot.save();
    EXPECT_FALSE (shot.boundsOfAllBut (background, 40, l.detailHeader.toNearestInt()).isEmpty());
    // Searched in the plot only, since the overview above draws in the same blue.
    EXPECT_GT (shot.countOf (background.overlaidWith (WaveView::levelColour), 4, l.plot.toNearestInt()), 0);

    // A ring never prepared, and one prepared but empty, give no columns.
    auto unprepared = std::make_unique<ProgrammeWaveform>();
    // A column length of 0 marks a ring that was not prepared. It has to be caught before the
    // number of visible columns is worked out, because that divides by it.
    unprepared->detailColumnFrames = 0;
    EXPECT_EQ (view.buildLiveDetailColumns (*unprepared, 100, 1.0, false), 0);
    auto empty = std::make_unique<ProgrammeWaveform>();
    empty->prepare (rate);
    // The painting above left valid columns in the view's list. A build without data returns 0 and
    // must not leave them to be drawn as if they came from this ring, which the loop below checks.
    EXPECT_EQ (view.buildLiveDetailColumns (*empty, 100, 1.0, false), 0);
    for (const auto& c : view.columns)
        EXPECT_FALSE (c.valid);
}

TEST_F (WaveViewPaint, LiveDetailWithLessThanTheSpanShowsTheMeasuredSecondsAcrossTheWholePlot)
{
    pushAll (p->liveWaveform, makeSine (rate, 2, 997.0, -6.0, 5.0));
    const int count = p->liveWaveform.publishedDetailCount;
    // 240,000 / 234 = 1025.6. The unfinished last column is not published, so the count is 1025.
    ASSERT_EQ (count, (int) (5.0 * rate) / detailColumnFrames);
    // 1025 columns of 234 frames are 4.997 s, the time that the strip covers from edge to edge.
    const double held = (double) count * detailColumnFrames / rate;
    EXPECT_EQ (WaveView::liveDetailHeader (held), utf8 ("DETAIL \xc2\xb7 5.0s \xc2\xb7 NOW AT RIGHT"));

    ImageProbe shot (painted());
    shot.save();
    const auto l = layout();
    const int n = (int) l.plot.getWidth();
    ASSERT_EQ ((int) view.columns.size(), n);
    // With 1025 columns for 1217 pixels some columns fill two pixels. A pixel left invalid would
    // show as a gap in the strip.
    for (int j = 0; j < n; ++j)
        ASSERT_TRUE (view.columns[(size_t) j].valid) << j;
    // -6 dB is an amplitude of 0.501, and a detail column holds nearly five periods of 997 Hz,
    // enough to reach the peak. The first and the last pixel are checked to show that the data
    // reaches both edges.
    EXPECT_NEAR (view.columns.front().maxLeft, 0.5f, 0.01f);
    EXPECT_NEAR (view.columns.back().minRight, -0.5f, 0.01f);

    // The now line half a pixel inside the right edge; the live strip leaves the seek
    // members alone.
    const auto lanes = WaveView::lanesOf (l.plot);
    EXPECT_TRUE (shot.pixelIs ((int) l.plot.getRight() - 1, (int) lanes.left.getY() + 1,
                               background.overlaidWith (WaveView::endLineColour), 40));
    // An empty area means that a press on the live strip finds nothing to seek in.
    EXPECT_TRUE (view.detailArea.isEmpty());
    EXPECT_EQ (view.detailSpanSeconds, 0.0);
}

TEST_F (WaveViewPaint, LiveDetailMovesInWholePixelsAndAPixelKeepsItsAudio)
{
    auto& w = p->liveWaveform;
    // Twelve seconds are more than the window of ten, so the strip is full from the start and each
    // shift is due to new audio only.
    pushAll (w, steppedAmplitudeNoise (12.0, 500, 5));
    constexpr int n = 400;
    const double window = 10.0;
    const double visible = (double) std::llround (rate * window / detailColumnFrames);   // 2051
    // 2051 columns on 400 pixels make 5.1275 columns per pixel. As this is not a whole number,
    // pixels bound to the newest column would regroup their columns with each new one and the
    // strip would flicker.
    const double perPixel = visible / n;

    const auto snapshot = [&]
    {
        // The columns are returned as a copy, since the next build overwrites the view's list and
        // the test needs the picture from before.
        view.buildLiveDetailColumns (w, n, window, false);
        return view.columns;
    };
    // The number of whole pixels that the programme has filled since its start. Pixel borders are
    // tied to this running number, so a given stretch of audio keeps the same pixel grouping while
    // it moves left.
    const auto anchor = [&] { return (std::int64_t) std::floor ((double) w.publishedDetailColumnsTotal.load() / perPixel); };

    const auto before = snapshot();
    const auto anchorBefore = anchor();
    std::int64_t shift = 0;
    // Append a column at a time; whenever the anchor moves by d pixels, each pixel shows
    // what the pixel d to its right showed; otherwise nothing changes at all.
    auto previous = before;
    auto previousAnchor = anchorBefore;
    const auto more = steppedAmplitudeNoise (0.2, 500, 6);
    // Each block is exactly one column long. The first 12 s leave 126 frames pending, and each
    // block of 234 completes one column and leaves 126 again.
    for (int start = 0; start + detailColumnFrames <= more.getNumSamples(); start += detailColumnFrames)
    {
        w.pushBlock (slice (more, start, detailColumnFrames), true);
        const auto now = snapshot();
        const auto a = anchor();
        const auto d = a - previousAnchor;
        // The anchor may not go back. The comparison below relies on this too, since a negative d
        // would index before the start of the list.
        ASSERT_GE (d, 0);
        // Ends d pixels before the right edge, as the pixels that have just come in have no
        // counterpart in the picture before.
        for (int j = 0; j + d < n; ++j)
        {
            const auto& was = previous[(size_t) (j + d)];
            const auto& is = now[(size_t) j];
            ASSERT_EQ (is.valid, was.valid) << j << " after a shift of " << d;
            ASSERT_EQ (is.maxLeft, was.maxLeft) << j << " after a shift of " << d;
            ASSERT_EQ (is.minRight, was.minRight) << j << " after a shift of " << d;
        }
        shift += d;
        previous = now;
        previousAnchor = a;
    }
    // 0.2 s is 41 detail columns, 8 pixels of 5.1275 columns.
    EXPECT_EQ (shift, anchor() - anchorBefore);
    // The total goes from 2461 to 2502 columns. 2461 / 5.1275 = 479.96 and 2502 / 5.1275 = 487.96,
    // so the anchor goes from 479 to 487.
    EXPECT_EQ (shift, 8);
}

TEST_F (WaveViewPaint, SpectralLiveDetailWidensByOnePercentOfTheVisibleColumns)
{
    auto& w = p->liveWaveform;
    std::vector<ToneSegment> segments { { 6.0, -12.0, 100.0 }, { 0.02, -12.0, 8000.0 }, { 6.0, -12.0, 100.0 } };
    pushAll (w, makeTones (rate, 2, segments));
    const auto total = w.publishedDetailColumnsTotal.load();
    // While the ring has not wrapped, a running column number is also its position in the ring,
    // and colourOver can read the planes without a conversion.
    ASSERT_LT (total, ProgrammeWaveform::detailCapacity);   // not wrapped: slot = running index

    const WaveView::SpectralMix::Triple reference { w.referenceBandDb[0].load(), w.referenceBandDb[1].load(), w.referenceBandDb[2].load() };
    const auto colourOver = [&] (std::int64_t from, std::int64_t to)
    {
        WaveView::SpectralMix::Triple e {};
        double frames = 0.0;
        // Columns before the start and after the newest do not exist, so the widened range is cut
        // there. Pixel n - 1 needs this at its right end.
        for (auto j = std::max<std::int64_t> (from, 0); j <= std::min<std::int64_t> (to, total - 1); ++j)
        {
            e[0] += w.detailValue (ProgrammeWaveform::lowEnergyPlane, (int) j);
            e[1] += w.detailValue (ProgrammeWaveform::midEnergyPlane, (int) j);
            e[2] += w.detailValue (ProgrammeWaveform::highEnergyPlane, (int) j);
            frames += w.detailValue (ProgrammeWaveform::framesPlane, (int) j);
        }
        return WaveView::SpectralMix::colourOf (e, frames, reference);
    };

    // 10 s over 1000 pixels: v = 2051 columns, k2 = 21.
    constexpr int n = 1000;
    const double perPixel = 2051.0 / n;
    // The running number of the pixel just left of the strip's first one. 2465 columns / 2.051 =
    // 1201 whole pixels, less the 1000 shown, gives 201.
    const auto base = (std::int64_t) std::floor ((double) total / perPixel) - n;
    view.buildLiveDetailColumns (w, n, 10.0, true);
    const auto burstColumn = (std::int64_t) (6.01 * rate / detailColumnFrames);
    // The burst's middle lies in column 1232, which is pixel 1232 / 2.051 - 201 = 399 of the
    // strip.
    const int burstPixel = (int) ((double) burstColumn / perPixel - (double) base);
    for (const int j : { 0, burstPixel - 1, burstPixel, burstPixel + 1, n - 1 })
    {
        // The borders are rounded from running pixel numbers, and each pixel ends one column
        // before the next begins. Pixel 399 goes from round (600 × 2.051) = 1231 to round (601 ×
        // 2.051) - 1 = 1232. The max keeps at least one column for a pixel.
        const auto a = std::llround ((double) (base + j) * perPixel);
        const auto b = std::max (a, std::llround ((double) (base + j + 1) * perPixel) - 1);
        // 21 is 1 % of the 2051 visible columns, rounded.
        EXPECT_EQ (view.columns[(size_t) j].colour, colourOver (a - 21, b + 21)) << j;
        if (j == burstPixel)
        {
            // Away from the burst the tone is the same on all sides, and widening would hardly
            // show. At the burst the narrow and the widened colours have to differ, which proves
            // that the wider range is in use.
            EXPECT_NE (view.columns[(size_t) j].colour, colourOver (a, b));
        }
    }
}

TEST_F (WaveViewPaint, PictureScreenshotsLevelAndSpectral)
{
    std::vector<ToneSegment> segments { { 8.0, -14.0, 90.0 }, { 6.0, -6.0, 1200.0 }, { 5.0, -10.0, 6000.0 }, { 25.0, -3.0, 300.0 } };
    auto programme = makeTones (rate, 2, segments);
    // The four segments add up to 44 s and the noise is as long, so that adding
    // programme.getNumSamples() samples of it does not read beyond its end.
    auto noise = makeWhiteNoise (rate, 2, 44.0, 0.2f, 3);
    for (int ch = 0; ch < 2; ++ch)
        programme.addFrom (ch, 0, noise, ch, 0, programme.getNumSamples());
    pushAll (p->liveWaveform, programme);

    // The same programme is painted in both colourings, and the suffix in the name gives each
    // picture its own.
    for (const bool spectral : { false, true })
    {
        p->waveSpectralColour = spectral;
        ImageProbe shot (painted(), currentTestName() + (spectral ? "-SPECTRAL" : "-LEVEL"));
        shot.save();
        // The pictures are for looking at. The check itself only asks that the plain fill shows
        // somewhere, which holds for any picture that leaves part of the plot free.
        EXPECT_GT (shot.countOf (background, 0), 0);
    }
}

} // namespace
} // namespace WaveViewPaintTests
