// The SPECTRAL view's drawing, rendered headless: the FILE card, the empty state, the
// spectrogram's ring and layout with its badges, the level scale, BARS in one and two rows,
// the readout line and the offline badge. Colours are probed where nothing else is drawn.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "gui/views/ThirdOctaveDisplay.h"
#include "gui/views/ViewFrame.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SpectralViewPaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Foreground = SpectralView::Foreground;

    constexpr int viewWidth = 1256, viewHeight = 466; // the view inside the 1360 × 900 editor
    const juce::Colour viewFill { 0xff070707 };
    const juce::Colour cardFill { 0xff101010 };
    const juce::Colour outside { 0xff00ff00 };

    /** Whether column `x` of a view `width` wide lies at least `margin` px from every rule of
        the frequency grid. */
    bool clearOfGrid (float x, int width, int height, float margin = 3.0f)
    {
        const juce::Rectangle<float> content { 1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f };
        for (int i = 0; i < Axis::frequencyGridRuleCount; ++i)
            if (std::abs (Axis::frequencyGridRule (content, i, false).line.getStartX() - x) < margin)
                return false;
        return true;
    }

    /** The first column at or right of `x` clear of the grid. */
    int columnClearOfGrid (int x, int width, int height)
    {
        while (! clearOfGrid ((float) x, width, height))
            ++x;
        return x;
    }

    /** Sets the live row period to hop / rate seconds. */
    void setRowPeriod (QuillfenAudioProcessor& p, int hop, double rate)
    {
        p.liveSpectrum.hopSize = hop;
        p.liveSpectrum.analysisRate = rate;
    }

    /** Paints image rows [first, first + count) of the spectrogram in one colour. */
    void paintRows (SpectralView& view, int first, int count, juce::Colour colour)
    {
        juce::Graphics g (view.spectrogramImage);
        g.setColour (colour);
        g.fillRect (0, first, SpectralView::spectrogramImageWidth, count);
        ++view.spectrogramRevision;
    }

    struct SpectralPaint : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<SpectralView> view;

        void SetUp() override
        {
            p->liveSpectrum.prepare (48000.0, 512);
            view = std::make_unique<SpectralView> (*p);
        }

        ImageProbe render (int width = viewWidth, int height = viewHeight, const juce::String& name = currentTestName())
        {
            return ImageProbe (paintOver (*view, width, height, outside), name);
        }
    };
}

//==============================================================================
TEST_F (SpectralPaint, FileCardReplacesTheWholeViewUnlessThirdOctaveIsShown)
{
    struct Case { Foreground foreground; bool card; };
    for (const auto& c : { Case { Foreground::line, true }, Case { Foreground::bars, true }, Case { Foreground::none, true },
                           Case { Foreground::thirdOctave, false } })
    {
        view->applyForeground (c.foreground);
        fillSpectrogram (*view); // a white history that must not show under the card
        view->showingFile = true;
        view->lineBins = 0;
        const juce::Rectangle<float> before { 7.0f, 8.0f, 9.0f, 10.0f };
        view->plotArea = before;
        view->historyBadgeText = "kept";

        const auto shot = render (viewWidth, viewHeight, currentTestName() + juce::String ((int) c.foreground));
        if (c.card)
        {
            EXPECT_TRUE (shot.pixelIs (viewWidth / 2, viewHeight - 20, cardFill));
            EXPECT_TRUE (shot.pixelIs (0, viewHeight / 2, KestovarGUIPalette::border, 40)) << "the card's outline";
            EXPECT_EQ (shot.countOf (juce::Colours::white, 8), 0) << "no spectrogram under the card";
            EXPECT_EQ (view->plotArea, before);
            EXPECT_EQ (view->historyBadgeText, "kept") << "no member written";
            if (c.foreground == Foreground::line)
                shot.save();
        }
        else
        {
            EXPECT_FALSE (shot.pixelIs (viewWidth / 2, viewHeight - 20, cardFill));
            EXPECT_EQ (view->plotArea, (juce::Rectangle<float> (1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f)));
        }
    }
}

TEST_F (SpectralPaint, EmptyStateNamesWhatCanFillTheView)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String drop = "DROP A WAV / AIFF / FLAC / MP3 HERE";
    struct Case { bool plugin; int inputState; bool hook; juce::String expected; };
    for (const auto& c : { Case { false, QuillfenAudioProcessor::off, true, "NOTHING TO SHOW YET" + dot + "USE LIVE INPUT" + dot + "OR " + drop },
                           Case { false, QuillfenAudioProcessor::chooseInput, true, "NOTHING TO SHOW YET" + dot + "USE LIVE INPUT" + dot + "OR " + drop },
                           Case { false, QuillfenAudioProcessor::off, false, "NO REFERENCE LOADED" + dot + drop + dot + "OR CHOOSE ONE ON REFERENCE" },
                           Case { false, QuillfenAudioProcessor::running, true, "NO REFERENCE LOADED" + dot + drop + dot + "OR CHOOSE ONE ON REFERENCE" },
                           Case { true, QuillfenAudioProcessor::off, false, "NO PROGRAM MEASURED YET" + dot + "PLAY AUDIO THROUGH THE PLUGIN" + dot + "OR " + drop } })
    {
        auto processor = c.plugin ? makeQuietPluginProcessor() : makeQuietProcessor();
        processor->liveInputState = c.inputState;
        if (c.hook)
            processor->setLiveInputEnabled = [] (bool) {};
        SpectralView shown (*processor);
        EXPECT_EQ (shown.emptyStateText(), c.expected) << c.plugin << " " << c.inputState << " " << c.hook;
    }

    // Drawn in the middle of the plot while nothing is rendered, with no history badge.
    view->applyForeground (Foreground::none);
    const auto shot = render();
    // Text is far lighter than the grid's rules.
    juce::Rectangle<int> text;
    for (int y = 150; y < 300; ++y)
        for (int x = 100; x < viewWidth - 100; ++x)
            if (shot.image.getPixelAt (x, y).getRed() > 60)
                text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });
    EXPECT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 1 + (viewWidth - 2) / 2, 5);
    EXPECT_NEAR (text.getCentreY(), 1 + (viewHeight - 14) / 2, 5);
    EXPECT_TRUE (view->historyBadgeText.isEmpty());
    shot.save();
}

//==============================================================================
TEST_F (SpectralPaint, TenRowsOfAThirtySecondSpanFillTheTopAndWaitForTheRest)
{
    view->applyForeground (Foreground::none);
    setRowPeriod (*p, 1920, 48000.0); // 0.04 s
    paintRows (*view, 0, 10, juce::Colours::white);
    view->rowsRendered = 10;

    const int height = 466; // plot 452 high
    const auto shot = render (viewWidth, height);
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, 452.0f };
    const auto l = view->spectrogramLayout (plot);
    EXPECT_EQ (l.rowsInSpan, 750);
    EXPECT_EQ (l.visible, 10);
    EXPECT_FLOAT_EQ (l.filledHeight, 452.0f * 10.0f / 750.0f);
    EXPECT_EQ (l.ageSeconds, 0);

    EXPECT_EQ (view->historyBadgeText, juce::String::fromUTF8 ("BUILDING HISTORY \xc2\xb7 0s / 30s"));
    EXPECT_EQ (view->historyBadgeArea, (juce::Rectangle<float> (1.0f, 1.0f + l.filledHeight, plot.getWidth(), 34.0f)));

    // The history: the top 6 px white; the guide lines every 10 s (150.67 px) below it.
    const int x = columnClearOfGrid (300, viewWidth, height);
    EXPECT_TRUE (shot.pixelIs (x, 3, juce::Colours::white));
    EXPECT_TRUE (shot.pixelIs (x, 100, viewFill));
    for (const float seconds : { 10.0f, 20.0f })
    {
        const int y = (int) std::floor (1.0f + seconds * 452.0f / 30.0f);
        EXPECT_FALSE (shot.pixelIs (x, y, viewFill)) << "a guide at " << seconds << " s";
    }
    shot.save();
}

TEST_F (SpectralPaint, AWrappedRingDrawsItsNewestRowAtTheTop)
{
    view->applyForeground (Foreground::none);
    setRowPeriod (*p, 24000, 48000.0); // 0.5 s: a 15 s span is 30 rows
    choose (view->spanBar, 0);

    // 1546 rows: the newest ten in ring rows 0..9, the twenty before them in 1516..1535.
    const juce::Colour newest { 0xffff0000 }, recent { 0xff00c000 }, older { 0xff0000ff }, oldest { 0xffffff00 };
    paintRows (*view, 0, 9, recent);
    paintRows (*view, 9, 1, newest);
    paintRows (*view, 1516, 1, oldest);
    paintRows (*view, 1517, 19, older);
    view->rowsRendered = 1546;

    const int height = 464; // plot 450 high: 15 px per row
    const auto shot = render (viewWidth, height);
    const int x = columnClearOfGrid (41, viewWidth, height);
    EXPECT_TRUE (shot.pixelIs (x, 8, newest));
    EXPECT_TRUE (shot.pixelIs (x, 80, recent));
    EXPECT_TRUE (shot.pixelIs (x, 300, older));
    EXPECT_TRUE (shot.pixelIs (x, 445, oldest));
    EXPECT_TRUE (view->historyBadgeText.isEmpty()) << "the span is full";
    shot.save();

    // Drawn scaled (a high-density display), the ring is drawn straight into the view in
    // the same order.
    ImageProbe magnified (paintMagnified (*view, viewWidth, height, outside, 2), currentTestName() + "-magnified");
    EXPECT_TRUE (magnified.pixelIs (2 * x, 16, newest, 2));
    EXPECT_TRUE (magnified.pixelIs (2 * x, 160, recent, 2));
    EXPECT_TRUE (magnified.pixelIs (2 * x, 600, older, 2));
    EXPECT_TRUE (magnified.pixelIs (2 * x, 890, oldest, 2));
}

TEST_F (SpectralPaint, UnfilledHeightAboveTwentyFourPixelsGetsGuidesAndTheBadge)
{
    view->applyForeground (Foreground::none);
    struct Case { int hop; double rate; int spanSegment; std::int64_t rows; int height; juce::String badge; };
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    // 15 / 1024 s rows make a 15 s span 1024 rows: 512 of them fill half the plot.
    for (const auto& c : { Case { 15, 1024.0, 0, 512, 62, {} },                                  // 24 px unfilled: nothing
                           Case { 15, 1024.0, 0, 512, 64, "BUILDING HISTORY" + dot + "8s / 15s" }, // 25 px; 7.5 s to even
                           Case { 480, 48000.0, 1, 5000, 466, "BUILDING HISTORY" + dot + "15s / 30s" } }) // 3000 rows needed
    {
        setRowPeriod (*p, c.hop, c.rate);
        choose (view->spanBar, c.spanSegment);
        fillSpectrogram (*view);
        view->rowsRendered = c.rows;
        const auto shot = render (viewWidth, c.height, currentTestName() + juce::String (c.height));
        EXPECT_EQ (view->historyBadgeText, c.badge) << c.height;

        // A guide line lies in the unfilled part exactly when the badge shows.
        const auto l = view->spectrogramLayout (view->plotArea);
        const int x = columnClearOfGrid (600, viewWidth, c.height);
        const auto below = juce::Rectangle<int> (x, (int) std::ceil (1.0f + l.filledHeight) + 1, 1,
                                                 (int) (view->plotArea.getBottom() - l.filledHeight) - 3);
        EXPECT_EQ (shot.boundsOfAllBut (viewFill, 0, below).isEmpty(), c.badge.isEmpty()) << c.height;
    }
}

TEST_F (SpectralPaint, AgeBadgeReadsAnEnDashBeforeTheSeconds)
{
    EXPECT_EQ (SpectralView::ageBadgeText (30), juce::String::fromUTF8 ("\xe2\x80\x93" "30s"));
    EXPECT_EQ (SpectralView::ageBadgeText (0)[0], (juce::juce_wchar) 0x2013);

    // A full 30 s span is 30 s old.
    view->rowsRendered = 1534;
    setRowPeriod (*p, 960, 48000.0); // 0.02 s: 1500 rows fill the span
    EXPECT_EQ (view->spectrogramLayout ({ 1.0f, 1.0f, 1254.0f, 452.0f }).ageSeconds, 30);
}

TEST_F (SpectralPaint, FileModeLaysOutTheHistoryInTheFilesOwnRowPeriod)
{
    view->showingFile = true;
    view->lineBins = 100;
    view->fileRowSeconds = 0.01; // the live period stays 8192-point hops at 48 kHz
    view->rowsRendered = 500;
    const auto l = view->spectrogramLayout ({ 1.0f, 1.0f, 1254.0f, 452.0f });
    EXPECT_EQ (l.rowsInSpan, 3000);
    EXPECT_EQ (l.visible, 500);
    EXPECT_EQ (l.ageSeconds, 5);

    // A period of 0 is raised to 0.0001 s.
    view->fileRowSeconds = 0.0;
    EXPECT_EQ (view->spectrogramLayout ({ 1.0f, 1.0f, 1254.0f, 452.0f }).rowsInSpan, 300000);
}

//==============================================================================
TEST_F (SpectralPaint, LevelScaleRulesFollowTheRangeAndOnlyAForeground)
{
    // Columns and rows of one view: rules are found as rows in a column clear of the grid,
    // right of the labels, that differ from the fill.
    const int height = 446; // plot 432 high
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, 432.0f };
    struct Case { Foreground foreground; float floorDb; std::vector<float> rules; };
    for (const auto& c : { Case { Foreground::line, -96.0f, { 0, -24, -48, -72 } },
                           Case { Foreground::line, -40.0f, { 0, -12, -24, -36 } },
                           Case { Foreground::bars, -96.0f, { 0, -12, -24, -36, -48, -60 } },
                           Case { Foreground::none, -96.0f, {} } })
    {
        p->spectralSpectrogram = false;
        view->syncSpectrogramLayer();
        view->applyForeground (c.foreground);
        view->floorSlider.value = c.floorDb;
        view->lineBins = 0;

        const auto shot = render (viewWidth, height, currentTestName() + juce::String ((int) c.foreground) + juce::String (c.floorDb));
        const int x = columnClearOfGrid (700, viewWidth, height);
        // Rows 0 to 2 belong to the frame; a rule there (0 dB under BARS) is not looked for.
        constexpr int firstRow = 3;
        // Each rule covers one or two rows; its centre is the middle of the run.
        std::vector<float> found;
        int runStart = -1;
        for (int y = firstRow; y < (int) plot.getBottom() - 3; ++y)
        {
            const bool differs = ! shot.pixelIs (x, y, viewFill, 0);
            if (differs && runStart < 0)
                runStart = y;
            if (! differs && runStart >= 0)
            {
                found.push_back ((float) (runStart + y) / 2.0f);
                runStart = -1;
            }
        }

        const float lo = c.foreground == Foreground::bars ? -72.0f : c.floorDb;
        const float hi = c.foreground == Foreground::bars ? 0.0f : 6.0f;
        std::vector<float> expected;
        for (const float db : c.rules)
            if (const float y = plot.getBottom() - plot.getHeight() * (db - lo) / (hi - lo); y >= (float) firstRow)
                expected.push_back (y);
        ASSERT_EQ (found.size(), expected.size()) << (int) c.foreground << " " << c.floorDb;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], expected[i], 0.75f);
    }
}

TEST_F (SpectralPaint, ScaleLabelsHaveBackingsOnlyOverTheSpectrogram)
{
    const int height = 446;
    const float ruleY = 1.0f + 432.0f * 6.0f / 102.0f; // 0 dB under LINE at the default floor
    for (const bool layer : { true, false })
    {
        p->spectralSpectrogram = layer;
        view->syncSpectrogramLayer();
        view->lineBins = 0;
        const auto shot = render (viewWidth, height, currentTestName() + (layer ? "1" : "0"));
        const auto backing = viewFill.overlaidWith (juce::Colour (0x9e0a0a0a));
        // Right of the "0" and inside the backing.
        EXPECT_EQ (shot.pixelIs (24, (int) ruleY + 5, backing, 0), layer);
        EXPECT_EQ (shot.pixelIs (24, (int) ruleY + 5, viewFill, 0), ! layer);
    }
}

//==============================================================================
TEST_F (SpectralPaint, BarsFillFromTheirLevelInBothColourTreatments)
{
    p->spectralSpectrogram = false;
    view->syncSpectrogramLayer();
    view->applyForeground (Foreground::bars);

    // 25 px slots on a 1200 px plot, 432 px high from y = 1.
    const int width = 1202, height = 446;
    const float bottom = 433.0f;
    view->bars.fill (0.0f);
    view->barHolds.fill (0.0f);
    view->bars[3] = -72.0f;  // empty: zero height
    view->barHolds[3] = -36.0f;

    int bar = 10;
    while (! clearOfGrid (1.0f + 25.0f * (float) bar + 12.5f, width, height, 5.0f))
        ++bar;
    view->bars[(size_t) bar] = -36.0f; // half height
    view->barHolds[(size_t) bar] = -18.0f;
    const int x = 1 + 25 * bar + 12;

    for (const int mode : { 0, 1 })
    {
        p->colorMode = mode;
        const auto shot = render (width, height, currentTestName() + juce::String (mode));
        const auto hue = juce::Colour::fromHSV (0.8f * (float) bar / 47.0f, 0.85f, 1.0f, 1.0f);
        if (mode == 0)
            EXPECT_TRUE (shot.pixelIs (x, (int) bottom - 1, juce::Colour (0xff1b3a6b), 6)) << "the gradient's dark foot";
        else
        {
            EXPECT_TRUE (shot.pixelIs (x, (int) bottom - 50, hue, 1));
            EXPECT_TRUE (shot.pixelIs (1 + 12, (int) bottom - 50, juce::Colour::fromHSV (0.0f, 0.85f, 1.0f, 1.0f), 1)) << "bar 0 red";
        }
        // Nothing above the bar but its hold mark, 2 px high at −18 dB.
        const int holdTop = (int) (bottom - 0.75f * 432.0f) - 1;
        const auto mark = viewFill.overlaidWith (mode == 0 ? juce::Colour (0xe6ffe0ff) : hue.withAlpha ((juce::uint8) 0xe6));
        EXPECT_TRUE (shot.pixelIs (x, holdTop, mark, 1));
        EXPECT_TRUE (shot.pixelIs (x, holdTop + 1, mark, 1));
        EXPECT_TRUE (shot.pixelIs (x, holdTop - 1, viewFill));
        EXPECT_TRUE (shot.pixelIs (x, holdTop + 2, viewFill));
        EXPECT_TRUE (shot.pixelIs (x, (int) bottom - 0.5f * 432.0f - 3, viewFill)) << "the bar stops at −36 dB";

        // Bar 3 at −72 dB has no height: only its hold mark halfway up.
        const int x3 = 1 + 25 * 3 + 12;
        EXPECT_TRUE (shot.pixelIs (x3, (int) bottom - 4, viewFill));
        shot.save();
    }
}

TEST_F (SpectralPaint, DualLayoutNeedsBarsDualTheStereoSourceAndCurrentChannelBars)
{
    view->applyForeground (Foreground::bars);
    p->spectralSpectrogram = false;
    view->syncSpectrogramLayer();
    const int height = 447; // plot 433: rows 213.5 high, the divider on row 217
    const int x = columnClearOfGrid (600, viewWidth, height);
    for (auto* levels : { &view->barsLeft, &view->barsRight, &view->barHoldsLeft, &view->barHoldsRight })
        levels->fill (SpectralView::emptyBarDb);

    struct Case { bool dual; int source; bool valid; bool twoRows; };
    for (const auto& c : { Case { true, 0, true, true }, Case { true, 0, false, false }, Case { true, 1, true, false },
                           Case { false, 0, true, false } })
    {
        p->spectralBarsDual = c.dual;
        p->spectralSource = c.source;
        view->dualBarsValid = c.valid;
        EXPECT_EQ (view->dualBarsShown(), c.twoRows);
        const auto shot = render (viewWidth, height, currentTestName() + juce::String (c.dual ? 1 : 0) + juce::String (c.source) + juce::String (c.valid ? 1 : 0));
        EXPECT_EQ (shot.pixelIs (x, 217, KestovarGUIPalette::border), c.twoRows) << "the divider";
        // The L badge's backing, left of its letter.
        EXPECT_EQ (shot.pixelIs (20, 15, viewFill.overlaidWith (juce::Colour (0xc70a0a0a))), c.twoRows) << "the L badge";
        EXPECT_EQ (shot.pixelIs (20, 233, viewFill.overlaidWith (juce::Colour (0xc70a0a0a))), c.twoRows) << "the R badge";
        if (c.twoRows)
            shot.save();
    }
}

//==============================================================================
TEST_F (SpectralPaint, ReadoutLineNamesResolutionSizeAndSource)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (view->readoutText(), "5.86 Hz/bin" + dot + "8192 pt" + dot + "STEREO") << "the live spectrum at 48 kHz";

    p->liveSpectrum.fftSize = 2048;
    EXPECT_EQ (view->readoutText(), "23.44 Hz/bin" + dot + "2048 pt" + dot + "STEREO");

    struct Case { int segment; bool bars, dual; juce::String word; };
    for (const auto& c : { Case { 1, false, false, "LEFT" }, Case { 2, false, false, "RIGHT" }, Case { 3, true, true, "MID" },
                           Case { 4, false, false, "SIDE" }, Case { 0, true, true, "STEREO L/R" }, Case { 0, false, true, "STEREO" } })
    {
        view->applyForeground (c.bars ? Foreground::bars : Foreground::line);
        p->spectralBarsDual = c.dual;
        view->sourceBar.selectedIndex = c.segment;
        view->dualBarsValid = false; // the layout itself need not be drawn
        EXPECT_EQ (view->readoutText(), "23.44 Hz/bin" + dot + "2048 pt" + dot + c.word) << c.segment;
    }

    // A one-channel file reads MONO whatever the source bar shows, at its own resolution.
    view->showingFile = true;
    view->fileMono = true;
    view->binHz = 44100.0 / 16384.0;
    view->fileFftSize = 16384;
    view->sourceBar.selectedIndex = 1;
    EXPECT_EQ (view->readoutText(), "2.69 Hz/bin" + dot + "16384 pt" + dot + "MONO");

    view->applyForeground (Foreground::thirdOctave);
    EXPECT_EQ (view->readoutText(), ThirdOctaveDisplay::contractLine (view->thirdOctaveModel));
}

TEST_F (SpectralPaint, OfflineBadgeShowsInLiveAndFileModeWhileRenderingOffline)
{
    const juce::Colour outline { 0xffe0a83d };
    for (const bool file : { false, true })
        for (const bool offline : { false, true })
        {
            view->showingFile = file;
            view->lineBins = 100;
            view->binHz = 10.0;
            view->lineDb.assign (100, -200.0f);
            p->liveAnalyzer.offlineRender = offline;
            const auto shot = render (viewWidth, viewHeight, currentTestName() + juce::String (file ? 1 : 0) + juce::String (offline ? 1 : 0));
            EXPECT_EQ (shot.pixelIs (9, 12, outline, 2), offline) << file;
            if (file && offline)
                shot.save();
        }
}

TEST_F (SpectralPaint, KeptSpectrogramLayerFollowsNewRowsRecolouringAndSize)
{
    // The scaled history is kept between paints; new rows, recoloured rows and a new size
    // each reach the picture.
    view->applyForeground (Foreground::none);
    setRowPeriod (*p, 24000, 48000.0); // 0.5 s: a 15 s span is 30 rows, 15 px each
    choose (view->spanBar, 0);
    const juce::Colour blue { 0xff0000ff }, red { 0xffff0000 };
    paintRows (*view, 0, 1536, blue);
    view->rowsRendered = 100;

    const int height = 464;
    const int x = columnClearOfGrid (300, viewWidth, height);
    EXPECT_TRUE (render (viewWidth, height).pixelIs (x, 8, blue));

    paintRows (*view, 100, 1, red);
    view->rowsRendered = 101;
    EXPECT_TRUE (render (viewWidth, height, currentTestName() + "new").pixelIs (x, 8, red)) << "a new row at the top";

    // A FLOOR change recolours rows in place, with the same row count.
    paintRows (*view, 0, 1536, juce::Colours::white);
    EXPECT_TRUE (render (viewWidth, height, currentTestName() + "recoloured").pixelIs (x, 8, juce::Colours::white));

    // Taller: 30 rows in a 600 px plot are 20 px each; the oldest row ends at the bottom.
    paintRows (*view, 71, 1, red);
    const auto taller = render (viewWidth, 614, currentTestName() + "taller");
    EXPECT_TRUE (taller.pixelIs (x, 590, red, 8));
    EXPECT_TRUE (taller.pixelIs (x, 570, juce::Colours::white, 8));
    taller.save();
}

TEST_F (SpectralPaint, KeptLayerMatchesTheRingScaledByTheFramework)
{
    // The reference is the framework's own scaling of the ring: two sub-images drawn
    // flipped at medium quality, split where the ring wraps, the newest row at the top.
    view->applyForeground (Foreground::none);
    setRowPeriod (*p, 960, 48000.0); // 0.02 s: 1500 rows in the 30 s span
    {
        const juce::Image::BitmapData pixels (view->spectrogramImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 1536; ++y)
            for (int x = 0; x < 384; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (x * 255 / 383), (juce::uint8) (y / 6),
                                                           (juce::uint8) (128 + 100 * std::sin (x / 20.0)), (juce::uint8) 255));
    }
    ++view->spectrogramRevision;
    view->rowsRendered = 2000; // rows 0..463 newest, then 466..1535

    const auto shot = render();
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f };
    const auto l = view->spectrogramLayout (plot);
    ASSERT_EQ (l.visible, 1500);
    ASSERT_EQ (l.start, 500);

    juce::Image reference (juce::Image::ARGB, viewWidth, viewHeight, true);
    {
        juce::Graphics g (reference);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        const auto chunk = [&] (int row, int count, float top)
        {
            const float h = (float) count * l.rowHeight;
            g.drawImageTransformed (view->spectrogramImage.getClippedImage ({ 0, row, 384, count }),
                                    juce::AffineTransform::scale (plot.getWidth() / 384.0f, -h / (float) count)
                                        .translated (plot.getX(), top + h));
        };
        chunk (0, l.visible - l.first, plot.getY());
        chunk (l.start, l.first, plot.getY() + (float) (l.visible - l.first) * l.rowHeight);
    }

    const float wrapY = plot.getY() + (float) (l.visible - l.first) * l.rowHeight;
    int compared = 0, differing = 0;
    for (int y = 30; y < (int) l.filledHeight - 2; y += 5)
    {
        if (std::abs ((float) y - wrapY) < 3.0f)
            continue;
        for (int x = 60; x < viewWidth - 60; x += 11)
        {
            if (! clearOfGrid ((float) x, viewWidth, viewHeight))
                continue;
            ++compared;
            const auto expected = viewFill.overlaidWith (reference.getPixelAt (x, y));
            if (! coloursMatch (shot.image.getPixelAt (x, y), expected, 3))
            {
                if (++differing < 5)
                    ADD_FAILURE() << x << "," << y << ": " << shot.image.getPixelAt (x, y).toDisplayString (true)
                                  << " vs " << expected.toDisplayString (true);
            }
        }
    }
    EXPECT_GT (compared, 1000);
    EXPECT_EQ (differing, 0);
    shot.save();
}

TEST_F (SpectralPaint, KeptLayerLeavesThePixelsOfABlendOverTheFrame)
{
    // The kept layer is drawn as an opaque interior plus the translucent pixels around it;
    // the picture must be the one the framework leaves when it blends the whole translucent
    // history over the view's frame, outline and corners included.
    view->applyForeground (Foreground::none);
    setRowPeriod (*p, 24000, 48000.0); // 0.5 s: a 15 s span is 30 rows
    choose (view->spanBar, 0);
    for (const auto colour : { juce::Colour (0x80204060), juce::Colour (0xff3080c0), juce::Colour (0x10ffffff) })
    {
        view->spectrogramImage.clear (view->spectrogramImage.getBounds(), colour);
        ++view->spectrogramRevision;
        view->rowsRendered = 7;

        const auto shot = render (viewWidth, viewHeight, currentTestName() + colour.toString());
        const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f };
        const auto l = view->spectrogramLayout (plot);
        const int wholeRows = (int) std::floor (l.filledHeight); // fully covered pixel rows

        juce::Image history (juce::Image::ARGB, (int) plot.getWidth(), (int) plot.getHeight(), true);
        history.clear ({ 0, 0, history.getWidth(), wholeRows }, colour);
        juce::Image reference (juce::Image::ARGB, viewWidth, viewHeight, true);
        {
            juce::Graphics g (reference);
            g.fillAll (outside);
            ViewFrame::paint (g, viewWidth, viewHeight, viewFill);
            g.drawImageAt (history, 1, 1);
        }

        // Every pixel of the filled rows, but for the grid's rules, the two time badges, the
        // readout line's text (its row, right of the middle) and the controls over the plot.
        const auto overControl = [&] (juce::Point<int> pixel)
        {
            for (auto* child : view->getChildren())
                if (child->isVisible() && child->getBounds().expanded (1).contains (pixel))
                    return true;
            return false;
        };
        const auto badge = [&] (float top)
        { return juce::Rectangle<float> (plot.getRight() - 37.0f, top, 34.0f, 11.0f).expanded (2.0f); };
        const auto nowBadge = badge (plot.getY() + 17.0f), ageBadge = badge (plot.getY() + l.filledHeight - 13.0f);
        const juce::Rectangle<float> readout { viewWidth / 2.0f, 0.0f, viewWidth / 2.0f, 16.0f };
        int compared = 0, differing = 0;
        for (int y = 0; y < 1 + wholeRows; ++y)
            for (int x = 0; x < viewWidth; ++x)
            {
                const juce::Point<float> centre { (float) x + 0.5f, (float) y + 0.5f };
                if (! clearOfGrid ((float) x, viewWidth, viewHeight, 2.0f) || nowBadge.contains (centre) || ageBadge.contains (centre)
                    || readout.contains (centre) || overControl ({ x, y }))
                    continue;
                ++compared;
                if (shot.image.getPixelAt (x, y) != reference.getPixelAt (x, y) && ++differing < 5)
                    ADD_FAILURE() << x << "," << y << ": " << describeColour (shot.image.getPixelAt (x, y)) << " vs "
                                  << describeColour (reference.getPixelAt (x, y));
            }
        EXPECT_GT (compared, 100000);
        EXPECT_EQ (differing, 0) << colour.toString();
    }
}

} // namespace
} // namespace SpectralViewPaintTests
