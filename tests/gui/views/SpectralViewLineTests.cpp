// The LINE foreground: pixel columns from the bins, the nine-tap smoothing, the rise and
// fall per paint, the gliding peak hold with its restarts, and the colours of the fill and
// strokes with and without the spectrogram.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/Axis.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace SpectralViewLineTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    const juce::Colour viewFill { 0xff070707 };

    /** A view showing LINE over a spectrum of `bins` bins `binHz` apart, level −10 − 0.1 k dB
        at bin k (falling with frequency), with +50 dB at DC, which must never show. */
    struct LineFixture : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<SpectralView> view;

        void SetUp() override
        {
            p->liveSpectrum.prepare (48000.0, 512);
            view = std::make_unique<SpectralView> (*p);
            setSpectrum (1025, 23.4375); // 2048 points at 48 kHz
        }

        void setSpectrum (int bins, double binHz)
        {
            view->lineDb.resize ((size_t) bins);
            for (int k = 0; k < bins; ++k)
                view->lineDb[(size_t) k] = -10.0f - 0.1f * (float) k;
            view->lineDb[0] = 50.0f;
            view->lineBins = bins;
            view->binHz = binHz;
        }

        /** Makes the drawn curve `display` on `columns` columns, keyed to the view as it is. */
        void setDisplay (int columns, float display)
        {
            auto& cache = view->plotCache;
            cache.lineDisplay.assign ((size_t) columns, display);
            cache.lineDisplayKey = { columns, view->lineBins, view->binHz, view->showingFile, p->currentSession };
        }
    };

    double centreHz (int column, int columns)
    {
        return 20.0 * std::pow (1000.0, (column + 0.5) / columns);
    }
}

//==============================================================================
TEST_F (LineFixture, ColumnsInterpolateSharedBinsAndTakeThePeakOfCoveredOnes)
{
    constexpr int columns = 600;
    constexpr double binHz = 23.4375;
    view->lineDb[851] = 3.0f; // 19.95 kHz
    view->computeLineColumns (columns);
    const auto& values = view->plotCache.lineColumns;
    ASSERT_EQ (values.size(), (size_t) columns);

    for (int i = 0; i < columns; ++i)
        EXPECT_LT (values[(size_t) i], 40.0f) << "bin 0 read at column " << i;

    // Below bin 1's centre the columns hold bin 1; above it, up to bin 2, they lie on the
    // straight line between bins 1 and 2 at their centre frequency.
    EXPECT_FLOAT_EQ (values[0], -10.1f);
    EXPECT_FLOAT_EQ (values[5], -10.1f);
    for (const int i : { 20, 40, 60 })
    {
        ASSERT_LT (centreHz (i, columns), 2 * binHz);
        EXPECT_NEAR (values[(size_t) i], -10.0 - 0.1 * centreHz (i, columns) / binHz, 1.0e-4) << i;
    }

    // At the top a column covers about ten bins and shows the highest of them.
    const auto firstBin = [&] (int i) { return (int) (20.0 * std::pow (1000.0, (double) i / columns) / binHz); };
    EXPECT_FLOAT_EQ (values[598], -10.0f - 0.1f * (float) firstBin (598));
    EXPECT_GE (851 - firstBin (599), 0);
    EXPECT_FLOAT_EQ (values[599], 3.0f);
}

TEST_F (LineFixture, SmoothingWeighsNineTapsAndRepeatsTheEnds)
{
    auto& columns = view->plotCache.lineColumns;
    columns.assign (20, 0.0f);
    columns[0] = 5.0f;
    columns[10] = 10.0f;
    view->smoothLineColumns();
    const auto& target = view->plotCache.lineTarget;
    ASSERT_EQ (target.size(), 20u);

    const float expected[] = { 3.0f, 2.0f, 1.2f, 0.6f, 0.2f, 0.0f, 0.4f, 0.8f, 1.2f, 1.6f, 2.0f, 1.6f, 1.2f, 0.8f, 0.4f, 0.0f };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (target[i], expected[i], 1.0e-6f) << i;
}

TEST_F (LineFixture, LiveMovesAtTheBalancedRateWhateverTheSpeedAndFilesAtTheirOwn)
{
    struct Case { bool file; int response; float target; float share; };
    for (const auto& c : { Case { false, 0, -40.0f, 0.55f }, Case { false, 2, -40.0f, 0.55f }, Case { false, 0, -60.0f, 0.14f },
                           Case { true, 0, -40.0f, 1.0f }, Case { true, 0, -60.0f, 1.0f }, Case { true, 1, -40.0f, 0.55f },
                           Case { true, 2, -40.0f, 0.28f }, Case { true, 2, -60.0f, 0.07f }, Case { true, 7, -60.0f, 0.14f } })
    {
        view->showingFile = c.file;
        p->liveSpectrum.lineResponse = c.response;
        setDisplay (10, -50.0f);
        view->plotCache.lineTarget.assign (10, c.target);
        view->stepLineDisplay (10);
        EXPECT_NEAR (view->plotCache.lineDisplay[3], -50.0f + (c.target + 50.0f) * c.share, 1.0e-5f)
            << c.file << " " << c.response << " " << c.target;
    }
}

TEST_F (LineFixture, WideningByOnePixelSnapsTheCurveAndRestartsTheHold)
{
    paintOver (*view, 602, 466, viewFill);
    ASSERT_EQ (view->plotCache.lineDisplay.size(), 600u);

    // A louder spectrum: at the same width the curve moves toward it, one pixel wider it
    // jumps there and the hold starts again from it.
    for (auto& db : view->lineDb)
        db += 20.0f;
    ++view->refreshCount;
    paintOver (*view, 602, 466, viewFill);
    EXPECT_GT (std::abs (view->plotCache.lineDisplay[300] - view->plotCache.lineTarget[300]), 1.0f);

    for (auto& db : view->lineDb)
        db -= 40.0f;
    ++view->refreshCount;
    paintOver (*view, 603, 466, viewFill);
    const auto& cache = view->plotCache;
    ASSERT_EQ (cache.lineDisplay.size(), 601u);
    EXPECT_EQ (cache.lineDisplay, cache.lineTarget);
    EXPECT_EQ (cache.lineHold, cache.lineDisplay) << "not held at the louder level";
    EXPECT_EQ (cache.lineDisplayKey.columns, 601);
}

TEST_F (LineFixture, HeldPeakGlidesToTheCurveInFortyFiveRefreshes)
{
    setDisplay (10, -30.0f);
    view->stepLineHold (10); // starts at the curve
    auto& cache = view->plotCache;
    cache.lineDisplay.assign (10, -60.0f);

    view->stepLineHold (10);
    EXPECT_FLOAT_EQ (cache.lineHold[0], -30.0f) << "no refresh since the start";

    for (int refresh = 1; refresh <= 45; ++refresh)
    {
        ++view->refreshCount;
        view->stepLineHold (10);
        view->stepLineHold (10); // a second paint between refreshes changes nothing
        // The glide is linear: 30 dB over 45 refreshes.
        EXPECT_NEAR (cache.lineHold[4], -30.0f - 30.0f * (float) refresh / 45.0f, 1.0e-3f) << refresh;
        if (refresh < 45)
        {
            EXPECT_GT (cache.lineHold[4], -60.0f) << refresh;
        }
    }
    EXPECT_EQ (cache.lineHold[4], -60.0f);
    EXPECT_EQ (cache.lineHoldCountdown[4], 0.0f);

    // A new peak lifts the hold at once.
    cache.lineDisplay[2] = -20.0f;
    ++view->refreshCount;
    view->stepLineHold (10);
    EXPECT_EQ (cache.lineHold[2], -20.0f);
}

TEST_F (LineFixture, NewAnalysisInTheSameSlotRestartsTheHold)
{
    view->showingFile = true;
    p->currentSession = 1;
    auto& status = p->fileSessions[1].analysis.status;
    status = (5u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready;

    setDisplay (10, -30.0f);
    view->stepLineHold (10);
    auto& cache = view->plotCache;
    cache.lineDisplay.assign (10, -60.0f);
    ++view->refreshCount;
    view->stepLineHold (10);
    ASSERT_GT (cache.lineHold[0], -31.0f) << "gliding";

    status = (6u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready;
    view->stepLineHold (10);
    EXPECT_EQ (cache.lineHold[0], -60.0f);
    EXPECT_EQ (cache.lineHoldKey.analysisId, 6u);
    EXPECT_EQ (cache.lineHoldCountdown[0], 0.0f);
}

//==============================================================================
TEST_F (LineFixture, FillAndStrokesTakeTheirColoursFromTheLayerBeneath)
{
    // A flat −45 dB spectrum sits halfway up the default −96..+6 dB range: y = 227.
    constexpr int width = 1256, height = 466;
    int x = 1100;
    const juce::Rectangle<float> content { 1.0f, 1.0f, width - 2.0f, height - 2.0f };
    const auto nearRule = [&] (int column)
    {
        for (int i = 0; i < Axis::frequencyGridRuleCount; ++i)
            if (std::abs (Axis::frequencyGridRule (content, i, false).line.getStartX() - (float) column) < 4.0f)
                return true;
        return false;
    };
    while (nearRule (x))
        ++x;

    struct Case { bool layer; int bins; juce::uint32 fill; bool drawn; };
    for (const auto& c : { Case { true, 1025, 0x1a3d7ce0, true }, Case { false, 1025, 0x0f85beff, true },
                           Case { false, 1, 0, false }, Case { true, 0, 0, false } })
    {
        p->spectralSpectrogram = c.layer;
        view->syncSpectrogramLayer();
        setSpectrum (std::max (c.bins, 1), 23.4375);
        std::fill (view->lineDb.begin(), view->lineDb.end(), -45.0f);
        view->lineBins = c.bins;

        ImageProbe shot (paintOver (*view, width, height, viewFill), currentTestName() + (c.layer ? "1" : "0") + juce::String (c.bins));
        if (! c.drawn)
        {
            EXPECT_TRUE (shot.pixelIs (x, 400, viewFill)) << "no fill without a spectrum";
            continue;
        }

        EXPECT_TRUE (shot.pixelIs (x, 400, viewFill.overlaidWith (juce::Colour (c.fill)), 1));
        EXPECT_TRUE (shot.pixelIs (x, 150, viewFill)) << "nothing above the curve";

        // The 1.2 px stroke straddles rows 226 and 227: take the brighter.
        auto curve = shot.image.getPixelAt (x, 226);
        if (shot.image.getPixelAt (x, 227).getBrightness() > curve.getBrightness())
            curve = shot.image.getPixelAt (x, 227);
        if (c.layer)
        {
            EXPECT_GT (curve.getRed(), 120);
            EXPECT_NEAR (curve.getRed(), curve.getBlue(), 12) << "a neutral light grey";
        }
        else
        {
            EXPECT_GT (curve.getBlue(), 120);
            EXPECT_GT (curve.getBlue() - curve.getRed(), 40) << "light blue";
        }
        shot.save();
    }
}

//==============================================================================
TEST (SpectralLinePicture, LiveToneOverNoisePeaksAtItsFrequencyOverTheHistory)
{
    // Twelve seconds of noise with a 1 kHz tone, refreshed every 1600 samples (33 ms), as
    // the editor's tick would: LINE peaks at 1 kHz and the spectrogram builds its history.
    constexpr double rate = 48000.0;
    constexpr int block = 512, tick = 1600;
    auto p = makeQuietProcessor();
    p->liveSpectrum.prepare (rate, block);
    SpectralView view (*p);
    view.setBounds (0, 0, 1256, 466);

    auto signal = makeSteppedNoise (rate, 2, 12.0);
    const auto tone = makeSine (rate, 2, 1000.0, -12.0, 12.0);
    for (int channel = 0; channel < 2; ++channel)
    {
        signal.applyGain (channel, 0, signal.getNumSamples(), 0.25f);
        signal.addFrom (channel, 0, tone, channel, 0, signal.getNumSamples());
    }
    for (int start = 0; start + tick <= signal.getNumSamples(); start += tick)
    {
        for (int b = 0; b < tick; b += block)
            p->liveSpectrum.process (slice (signal, start + b, std::min (block, tick - b)));
        view.refresh (0.0);
        if (start % (tick * 10) == 0)
            paintOver (view, 1256, 466, viewFill); // paints between ticks move the curve
    }

    ImageProbe line (paintOver (view, 1256, 466, viewFill), currentTestName() + "-line");
    line.save();
    const auto& shown = view.plotCache.lineDisplay;
    ASSERT_EQ (shown.size(), 1254u);
    const auto peak = std::max_element (shown.begin(), shown.end()) - shown.begin();
    EXPECT_NEAR ((float) peak, Axis::xForFrequency (0.0f, 1254.0f, 1000.0f), 4.0f) << "the tone's column";
    EXPECT_TRUE (view.historyBadgeText.startsWith ("BUILDING HISTORY")) << "12 s of a 30 s span";
    EXPECT_GT (view.rowsRendered, 200);

    view.applyForeground (SpectralView::Foreground::bars);
    view.refresh (0.0);
    ImageProbe bars (paintOver (view, 1256, 466, viewFill), currentTestName() + "-bars");
    bars.save();
    // The bar holding 1 kHz stands highest.
    const auto highest = std::max_element (view.bars.begin(), view.bars.end()) - view.bars.begin();
    EXPECT_EQ (highest, (long) std::floor (48.0 * std::log (1000.0 / 20.0) / std::log (1000.0)));
}

} // namespace
} // namespace SpectralViewLineTests
