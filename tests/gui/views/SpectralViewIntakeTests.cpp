// What SpectralView::refresh takes in: the live line, BARS and spectrogram rows from the
// processor's live spectrum, and in file mode the session's spectrogram store and the cursor
// probe's spectra; plus the BARS bands, the peak holds and the spectrogram palette.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/SpectralViewConstants.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace SpectralViewIntakeTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Bars = std::array<float, SpectralView::barCount>;

    // A low rate keeps rows cheap: 2048-point transforms, a row every 512 samples.
    constexpr double liveRate = 8000.0;
    constexpr int liveBlock = 512;
    constexpr int rowBytes = SpectralView::spectrogramImageWidth;
    constexpr int imageRows = SpectralView::spectrogramImageHeight;

    /** The image's stored 32-bit word at (x, y), as refresh wrote it. */
    std::uint32_t pixelWord (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        return reinterpret_cast<const std::uint32_t*> (pixels.getLinePointer (y))[x];
    }

    /** Writes `word` into every pixel of image row `y`. */
    void fillImageRow (juce::Image& image, int y, std::uint32_t word)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (y));
        std::fill (line, line + image.getWidth(), word);
    }

    bool imageRowIs (const juce::Image& image, int y, const std::uint32_t* expected)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto* line = reinterpret_cast<const std::uint32_t*> (pixels.getLinePointer (y));
        return std::equal (line, line + image.getWidth(), expected);
    }

    bool imageRowAll (const juce::Image& image, int y, std::uint32_t word)
    {
        std::vector<std::uint32_t> row ((size_t) image.getWidth(), word);
        return imageRowIs (image, y, row.data());
    }

    /** The level of stored byte b and the palette entry a FLOOR of `floorDb` gives it. */
    double byteLevelDb (int b) { return b / 255.0 * 126.0 - 120.0; }

    std::uint32_t expectedEntry (int b, double floorDb)
    {
        const double t = (byteLevelDb (b) - floorDb) / std::max (6.0 - floorDb, 1.0);
        return t <= 0.0 ? 0u : SpectralView::colourForT ((float) std::min (t, 1.0)).getARGB();
    }

    /** The pixels a stored row gives under a FLOOR. */
    std::vector<std::uint32_t> colouredRow (const std::uint8_t* bytes, double floorDb)
    {
        std::vector<std::uint32_t> row ((size_t) rowBytes);
        for (int bar = 0; bar < rowBytes; ++bar)
            row[(size_t) bar] = expectedEntry (bytes[bar], floorDb);
        return row;
    }

    void setFloor (SpectralView& view, float floorDb)
    {
        view.floorSlider.value = floorDb;
        view.floorSlider.onChange (floorDb);
    }

    /** A live view on a quiet processor whose live spectrum runs at a low rate. */
    struct LiveIntake : ::testing::Test
    {
        LiveIntake()
        {
            p->liveSpectrum.prepare (liveRate, liveBlock);
        }

        /** Feeds `signal` block by block, as the audio thread does. */
        void feed (const juce::AudioBuffer<float>& signal)
        {
            for (int start = 0; start < signal.getNumSamples(); start += liveBlock)
                p->liveSpectrum.process (slice (signal, start, std::min (liveBlock, signal.getNumSamples() - start)));
        }

        /** Feeds a −12 dBFS 1 kHz sine until at least `rows` more rows are written. Each
            piece holds a whole number of cycles, so the pieces join without a click. */
        void feedRows (std::uint64_t rows)
        {
            const auto target = p->liveSpectrum.rowsWritten.load() + rows;
            const auto piece = makeSine (liveRate, 2, 1000.0, -12.0, (double) p->liveSpectrum.hopSize * 64 / liveRate);
            while (p->liveSpectrum.rowsWritten.load() < target)
                feed (piece);
        }

        /** The stored bytes of live row `row`. */
        std::vector<std::uint8_t> liveRow (std::uint64_t row) const
        {
            std::vector<std::uint8_t> bytes ((size_t) rowBytes);
            EXPECT_TRUE (p->liveSpectrum.readSpectrogramRow (p->liveSpectrum.spectrogramResets.load(), row, bytes.data())) << row;
            return bytes;
        }

        /** Whether image ring row (row mod 1536) holds live row `row` coloured at `floorDb`. */
        bool showsLiveRow (std::uint64_t row, double floorDb = SpectralView::floorDefaultDb) const
        {
            const auto bytes = liveRow (row);
            return imageRowIs (view.spectrogramImage, (int) (row % imageRows), colouredRow (bytes.data(), floorDb).data());
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        SpectralView view { *p };
    };

    /** Reads the live spectrum's lines the way any reader can, for references. */
    struct ReferenceLines
    {
        explicit ReferenceLines (const HighResSpectrum& live) : bins (live.binCount)
        {
            for (auto* v : { &slow0, &slow1, &fast0, &fast1 })
                v->resize ((size_t) bins);
            HighResSpectrum::LineDestination d;
            d.slow = { slow0.data(), slow1.data() };
            d.fast = { fast0.data(), fast1.data() };
            ok = live.readLines (d, bins);
        }

        int bins;
        bool ok = false;
        std::vector<float> slow0, slow1, fast0, fast1;
    };

    double powerDb (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-13)); }
    double stereoPower (double a, double b)
    {
        const double m = (std::sqrt (std::max (a, 0.0)) + std::sqrt (std::max (b, 0.0))) * 0.5;
        return m * m;
    }
}

//==============================================================================
TEST_F (LiveIntake, SpectrogramColoursOnlyTheNewestRowsWithinTheRefreshLimit)
{
    view.refresh (0.0); // takes the spectrum's restart
    feedRows (1700);
    const auto written = p->liveSpectrum.rowsWritten.load();
    ASSERT_GT (written, (std::uint64_t) imageRows);

    view.refresh (0.0);
    EXPECT_EQ (view.rowsRendered, (std::int64_t) written);
    // The newest 1534 rows in their ring rows; the two ring rows before them stay empty.
    for (auto row = written - HighResSpectrum::maxRowsPerRefresh; row < written; row += 97)
        EXPECT_TRUE (showsLiveRow (row)) << row;
    EXPECT_TRUE (showsLiveRow (written - 1));
    for (const auto skipped : { written - HighResSpectrum::maxRowsPerRefresh - 1, written - HighResSpectrum::maxRowsPerRefresh - 2 })
        EXPECT_TRUE (imageRowAll (view.spectrogramImage, (int) (skipped % imageRows), 0u)) << skipped;
    // The tone makes some bars visible.
    EXPECT_FALSE (imageRowAll (view.spectrogramImage, (int) ((written - 1) % imageRows), 0u));
    {
        juce::Image shown (juce::Image::RGB, rowBytes, imageRows, true);
        juce::Graphics g (shown);
        g.fillAll (KestovarGUIPalette::background);
        g.drawImageAt (view.spectrogramImage, 0, 0);
        ImageProbe (shown).save();
    }

    // Rows coloured once are not coloured again: a marked ring row keeps its mark.
    constexpr std::uint32_t mark = 0xff123456;
    const int markedRow = (int) ((written - 3) % imageRows);
    fillImageRow (view.spectrogramImage, markedRow, mark);
    feedRows (10);
    const auto later = p->liveSpectrum.rowsWritten.load();
    view.refresh (0.0);
    EXPECT_EQ (view.rowsRendered, (std::int64_t) later);
    EXPECT_TRUE (imageRowAll (view.spectrogramImage, markedRow, mark));
    for (auto row = written; row < later; ++row)
        EXPECT_TRUE (showsLiveRow (row)) << row;

    // A hidden layer colours nothing and keeps its count.
    p->spectralSpectrogram = false;
    view.syncSpectrogramLayer();
    const int nextRow = (int) (later % imageRows);
    fillImageRow (view.spectrogramImage, nextRow, mark);
    feedRows (5);
    view.refresh (0.0);
    EXPECT_EQ (view.rowsRendered, (std::int64_t) later);
    EXPECT_TRUE (imageRowAll (view.spectrogramImage, nextRow, mark));
}

TEST_F (LiveIntake, SpectrogramClearsWhenTheRowCountGoesBackOrTheSpectrumRestarts)
{
    view.refresh (0.0);
    feedRows (20);
    view.refresh (0.0);
    ASSERT_GT (view.rowsRendered, 0);

    // A count the view has never seen reached means the ring started again.
    fillSpectrogram (view);
    view.rowsRendered = (std::int64_t) p->liveSpectrum.rowsWritten.load() + 100;
    auto generation = view.presentationGeneration;
    view.refresh (0.0);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.presentationGeneration, generation + 1);

    // A restart by the audio thread (here a new preparation) empties the history.
    view.refresh (0.0);
    fillSpectrogram (view);
    view.rowsRendered = 1;
    const int resets = p->liveSpectrum.spectrogramResets.load();
    p->liveSpectrum.prepare (liveRate, liveBlock);
    generation = view.presentationGeneration;
    view.refresh (0.0);
    EXPECT_EQ (view.spectrogramResetsSeen, resets + 1);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.presentationGeneration, generation + 1);
}

TEST_F (LiveIntake, ARowTheSpectrumRefusesIsMadeTransparent)
{
    view.refresh (0.0);
    feedRows (30);
    view.refresh (0.0);
    fillSpectrogram (view);

    // Recolouring against a restart the spectrum has left behind: every row is refused.
    --view.spectrogramResetsSeen;
    setFloor (view, -60.0f);
    const auto written = p->liveSpectrum.rowsWritten.load();
    for (auto row = written - 30; row < written; ++row)
        EXPECT_TRUE (imageRowAll (view.spectrogramImage, (int) (row % imageRows), 0u)) << row;
}

TEST_F (LiveIntake, PendingLiveResetEmptiesTheDisplayOnceAndHoldsItUntilTaken)
{
    view.applyForeground (SpectralView::Foreground::bars);
    view.refresh (0.0);
    feedRows (40);
    view.refresh (0.0);
    ASSERT_GT (view.rowsRendered, 0);
    ASSERT_TRUE (view.dualBarsValid);

    for (auto* levels : { &view.bars, &view.barHolds, &view.barsLeft, &view.barHoldsLeft, &view.barsRight, &view.barHoldsRight })
        levels->fill (-3.0f);
    ++p->liveSessionGeneration;

    const auto generation = view.presentationGeneration;
    view.refresh (0.0);
    EXPECT_TRUE (view.liveResetSeen);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.presentationGeneration, generation + 1);

    const auto checkHeld = [&]
    {
        EXPECT_EQ (view.lineBins, p->liveSpectrum.binCount);
        EXPECT_TRUE (std::all_of (view.lineDb.begin(), view.lineDb.begin() + view.lineBins, [] (float v) { return v == -130.0f; }));
        for (const auto* levels : { &view.bars, &view.barHolds, &view.barsLeft, &view.barHoldsLeft, &view.barsRight, &view.barHoldsRight })
            EXPECT_TRUE (std::all_of (levels->begin(), levels->end(), [] (float v) { return v == SpectralView::emptyBarDb; }));
        EXPECT_TRUE (spectrogramIsClear (view));
    };
    checkHeld();

    // Held while pending, through new rows and a FLOOR change, without invalidating again.
    feedRows (10);
    view.refresh (0.0);
    setFloor (view, -80.0f);
    checkHeld();
    EXPECT_EQ (view.presentationGeneration, generation + 1);

    // Taken: the newest rows come back.
    p->liveSessionGenerationSeen = p->liveSessionGeneration.load();
    view.refresh (0.0);
    EXPECT_FALSE (view.liveResetSeen);
    EXPECT_EQ (view.rowsRendered, (std::int64_t) p->liveSpectrum.rowsWritten.load());
    EXPECT_TRUE (showsLiveRow (p->liveSpectrum.rowsWritten.load() - 1, -80.0));
}

TEST_F (LiveIntake, LineIsTheFastOrSlowLineCombinedAsMagnitudesAndFloored)
{
    // Different content per channel, then a drop in level, so that the fast and slow lines
    // and the two channels all differ.
    const double seconds = 1.0;
    auto signal = makeSine (liveRate, 2, 1000.0, -6.0, seconds);
    const auto right = makeSine (liveRate, 1, 2500.0, -20.0, seconds);
    signal.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
    feed (signal);
    signal.applyGain (0.1f);
    feed (slice (signal, 0, 2048));

    struct Case { SpectralView::Foreground foreground; int response; bool fast; };
    for (const auto& c : { Case { SpectralView::Foreground::line, 0, true }, Case { SpectralView::Foreground::line, 1, true },
                           Case { SpectralView::Foreground::line, 2, false }, Case { SpectralView::Foreground::bars, 0, false } })
    {
        view.applyForeground (c.foreground);
        p->liveSpectrum.lineResponse = c.response;
        view.refresh (0.0);

        const ReferenceLines reference (p->liveSpectrum);
        ASSERT_TRUE (reference.ok);
        const auto& a = c.fast ? reference.fast0 : reference.slow0;
        const auto& b = c.fast ? reference.fast1 : reference.slow1;
        ASSERT_GT (std::abs (reference.fast0[256] - reference.slow0[256]), 1.0e-4f) << "the lines must differ";

        ASSERT_EQ (view.lineBins, reference.bins);
        EXPECT_EQ (view.binHz, liveRate / 2048.0);
        for (int k = 0; k < reference.bins; ++k)
        {
            const double expected = powerDb (stereoPower (a[(size_t) k], b[(size_t) k]));
            ASSERT_NEAR (view.lineDb[(size_t) k], expected, 1.0e-3) << k << " response " << c.response;
        }
        // The 1 kHz and 2.5 kHz tones stand out.
        EXPECT_GT (view.lineDb[256], -40.0f);
        EXPECT_GT (view.lineDb[640], -60.0f);
    }
}

TEST_F (LiveIntake, UnchangedLinesAreKeptAndConvertedAgainAfterAResetOrAnotherResponse)
{
    auto signal = makeSine (liveRate, 2, 1000.0, -6.0, 1.0);
    feed (signal);
    signal.applyGain (0.1f);
    feed (slice (signal, 0, 2048));   // the fast and slow lines differ

    const auto expectedFrom = [&] (bool fast)
    {
        const ReferenceLines reference (p->liveSpectrum);
        EXPECT_TRUE (reference.ok);
        std::vector<double> db ((size_t) reference.bins);
        for (size_t k = 0; k < db.size(); ++k)
            db[k] = fast ? powerDb (stereoPower (reference.fast0[k], reference.fast1[k]))
                         : powerDb (stereoPower (reference.slow0[k], reference.slow1[k]));
        return db;
    };
    const auto matches = [&] (const std::vector<double>& expected)
    {
        if (view.lineBins != (int) expected.size())
            return false;
        for (size_t k = 0; k < expected.size(); ++k)
            if (std::abs (view.lineDb[k] - expected[k]) > 1.0e-3)
                return false;
        return true;
    };

    view.applyForeground (SpectralView::Foreground::line);
    p->liveSpectrum.lineResponse = 0;
    view.refresh (0.0);
    const auto fast = expectedFrom (true);
    ASSERT_TRUE (matches (fast));

    // Nothing new: the line stays what it was.
    view.refresh (0.0);
    EXPECT_TRUE (matches (fast));

    // A pending reset floors it; once taken, the same powers make the same line again.
    ++p->liveSessionGeneration;
    view.refresh (0.0);
    EXPECT_TRUE (std::all_of (view.lineDb.begin(), view.lineDb.begin() + view.lineBins, [] (float v) { return v == -130.0f; }));
    p->liveSessionGenerationSeen = p->liveSessionGeneration.load();
    view.refresh (0.0);
    EXPECT_TRUE (matches (fast));

    // The Smooth response reads the slow line from the same spectrum.
    p->liveSpectrum.lineResponse = SpectralViewConstants::smoothLineResponse;
    view.refresh (0.0);
    EXPECT_TRUE (matches (expectedFrom (false)));
    p->liveSpectrum.lineResponse = 0;
    view.refresh (0.0);
    EXPECT_TRUE (matches (fast));

    // New samples make a new line.
    feed (slice (signal, 0, 4096));
    view.refresh (0.0);
    EXPECT_TRUE (matches (expectedFrom (true)));
    EXPECT_FALSE (matches (fast));
}

TEST_F (LiveIntake, OneChannelSourceCopiesChannelZeroAndHasNoDualBars)
{
    view.applyForeground (SpectralView::Foreground::bars);
    feed (makeSine (liveRate, 2, 1000.0, -6.0, 0.5));
    view.refresh (0.0);
    ASSERT_TRUE (view.dualBarsValid);
    {
        const ReferenceLines reference (p->liveSpectrum);
        ASSERT_TRUE (reference.ok);
        std::vector<float> leftDb ((size_t) reference.bins), rightDb ((size_t) reference.bins);
        for (int k = 0; k < reference.bins; ++k)
        {
            leftDb[(size_t) k] = (float) powerDb (reference.slow0[(size_t) k]);
            rightDb[(size_t) k] = (float) powerDb (reference.slow1[(size_t) k]);
            ASSERT_NEAR (view.leftLineDb[(size_t) k], leftDb[(size_t) k], 1.0e-3) << k;
        }
        Bars left {}, right {};
        SpectralView::computeBars (leftDb.data(), reference.bins, view.binHz, left);
        SpectralView::computeBars (rightDb.data(), reference.bins, view.binHz, right);
        for (int i = 0; i < SpectralView::barCount; ++i)
        {
            EXPECT_NEAR (view.barsLeft[(size_t) i], left[(size_t) i], 1.0e-3) << i;
            EXPECT_NEAR (view.barsRight[(size_t) i], right[(size_t) i], 1.0e-3) << i;
        }
    }

    // The left channel alone: one channel analysed, its power copied as it is.
    p->liveSpectrum.requestedSource = HighResSpectrum::left;
    ++p->liveSpectrum.resetRequests;
    auto signal = makeSine (liveRate, 2, 1000.0, -6.0, 0.5);
    signal.clear (1, 0, signal.getNumSamples());
    feed (signal);
    ASSERT_EQ (p->liveSpectrum.activeChannels.load(), 1);
    ASSERT_FALSE (p->liveSpectrum.stereoSum.load());

    view.barHoldsLeft.fill (-1.0f);
    view.refresh (0.0);
    EXPECT_FALSE (view.dualBarsValid);
    EXPECT_EQ (view.barHoldsLeft[0], -1.0f) << "per-channel holds rest without dual bars";
    const ReferenceLines reference (p->liveSpectrum);
    for (int k = 0; k < reference.bins; k += 7)
        ASSERT_NEAR (view.lineDb[(size_t) k], powerDb (reference.slow0[(size_t) k]), 1.0e-3) << k;
    EXPECT_GT (view.lineDb[256], -12.0f);
}

TEST_F (LiveIntake, HoldsFallHalfADecibelPerRefreshAndNeverBelowTheirBar)
{
    view.applyForeground (SpectralView::Foreground::bars);
    feed (makeSine (liveRate, 2, 1000.0, -6.0, 0.5));
    view.refresh (0.0);
    ASSERT_TRUE (view.dualBarsValid);
    const auto bars = view.bars;

    // Holds above their bars fall by 0.5 dB, stopping at the bar; holds below jump to it.
    for (auto* holds : { &view.barHolds, &view.barHoldsLeft, &view.barHoldsRight })
        for (int i = 0; i < SpectralView::barCount; ++i)
            (*holds)[(size_t) i] = i % 2 == 0 ? bars[(size_t) i] + 0.3f : -80.0f;
    view.barHolds[1] = 0.0f;
    view.refresh (0.0);
    for (int i = 0; i < SpectralView::barCount; ++i)
    {
        const float bar = view.bars[(size_t) i];
        const float before = i == 1 ? 0.0f : i % 2 == 0 ? bars[(size_t) i] + 0.3f : -80.0f;
        const float expected = before <= bar ? bar : std::max (bar, before - 0.5f);
        EXPECT_EQ (view.barHolds[(size_t) i], expected) << i;
        EXPECT_GE (view.barHolds[(size_t) i], bar);
        EXPECT_GE (view.barHoldsLeft[(size_t) i], view.barsLeft[(size_t) i]);
        EXPECT_GE (view.barHoldsRight[(size_t) i], view.barsRight[(size_t) i]);
    }
    EXPECT_EQ (view.barHolds[1], std::max (view.bars[1], -0.5f));
}

TEST_F (LiveIntake, FloorChangeRecoloursTheNewestRowsAtOnceEvenWhileHidden)
{
    view.refresh (0.0);
    feedRows (50);
    view.refresh (0.0);
    const auto written = p->liveSpectrum.rowsWritten.load();
    ASSERT_TRUE (showsLiveRow (written - 1, -96.0));

    p->spectralSpectrogram = false;
    view.syncSpectrogramLayer();
    setFloor (view, -40.0f);
    for (auto row = written - 50; row < written; ++row)
        ASSERT_TRUE (showsLiveRow (row, -40.0)) << row;

    // At −40 every byte at or below −40 dB is transparent: the tone's row has both kinds.
    const auto bytes = liveRow (written - 1);
    int transparent = 0, coloured = 0;
    for (int bar = 0; bar < rowBytes; ++bar)
    {
        const auto word = pixelWord (view.spectrogramImage, bar, (int) ((written - 1) % imageRows));
        if (byteLevelDb (bytes[(size_t) bar]) <= -40.0)
        {
            EXPECT_EQ (word, 0u) << bar;
        }
        (word == 0 ? transparent : coloured)++;
    }
    EXPECT_GT (transparent, 0);
    EXPECT_GT (coloured, 0);
}

//==============================================================================
TEST (SpectralViewPalette, FloorSetsWhereTheRampStartsAndItEndsAtPlusSixDecibels)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    for (const float floorDb : { -40.0f, -96.0f, -120.0f })
    {
        setFloor (view, floorDb);
        for (int b = 0; b < 256; ++b)
        {
            ASSERT_EQ (view.spectrogramPalette[(size_t) b], expectedEntry (b, floorDb)) << b << " at " << floorDb;
            if (byteLevelDb (b) <= floorDb)
            {
                ASSERT_EQ (view.spectrogramPalette[(size_t) b], 0u) << b;
            }
        }
        EXPECT_EQ (view.spectrogramPalette[255], 0xfff0b8b8u);
    }
    // Half-way up the −96..+6 dB range: the byte nearest −45 dB.
    setFloor (view, -96.0f);
    EXPECT_EQ (view.spectrogramPalette[152], SpectralView::colourForT ((float) ((byteLevelDb (152) + 96.0) / 102.0)).getARGB());
}

//==============================================================================
TEST (SpectralViewBars, BandsFollowInterpolatedPointsBelowBandSevenAndBinMaximaAbove)
{
    // 48 kHz, 16384 points: 2.9296875 Hz per bin, 8192 bins. The spectrum rises linearly
    // over the lowest 40 bins, so that each of the seven lowest bands reads its highest
    // point, lo × (hi / lo)^(15/16), in closed form; above that it is pseudo-random.
    constexpr double binHz = 48000.0 / 16384.0;
    constexpr int bins = 8192;
    std::vector<float> db ((size_t) bins);
    std::mt19937 random (39);
    std::uniform_real_distribution<float> level (-90.0f, 8.0f);
    for (int k = 0; k < bins; ++k)
        db[(size_t) k] = k <= 40 ? -70.0f + 0.5f * (float) k : level (random);

    Bars out {};
    SpectralView::computeBars (db.data(), bins, binHz, out);

    for (int band = 0; band < 48; ++band)
    {
        const double lo = 20.0 * std::pow (1000.0, band / 48.0);
        const double hi = 20.0 * std::pow (1000.0, (band + 1) / 48.0);
        double expected = -72.0;
        if (band < 7)
        {
            expected = -70.0 + 0.5 * (lo * std::pow (hi / lo, 15.0 / 16.0)) / binHz;
        }
        else
        {
            // Every bin whose cell [k, k + 1) × binHz meets the band.
            for (int k = 1; k < bins; ++k)
                if ((k + 1) * binHz > lo && k * binHz <= hi)
                    expected = std::max (expected, (double) db[(size_t) k]);
        }
        EXPECT_NEAR (out[(size_t) band], std::clamp (expected, -72.0, 0.0), 1.0e-4) << band;
    }
    EXPECT_EQ (out[47], 0.0f) << "the random levels above 0 dB clamp";
}

TEST (SpectralViewBars, PointsBelowTheFirstBinReadBinOne)
{
    std::vector<float> db (240, -50.0f);
    db[0] = -1.0f;
    db[1] = -9.0f;
    Bars out {};
    SpectralView::computeBars (db.data(), (int) db.size(), 100.0, out);
    for (int band = 0; band < 7; ++band)
        EXPECT_EQ (out[(size_t) band], -9.0f) << band;
    EXPECT_EQ (out[30], -50.0f);
}

TEST (SpectralViewBars, TooFewBinsNoValuesOrNoBinWidthGiveEmptyBands)
{
    std::vector<float> db (4096, -10.0f);
    struct Case { const float* values; int bins; double binHz; };
    for (const auto& c : { Case { db.data(), 1, 2.93 }, Case { db.data(), 0, 2.93 }, Case { nullptr, 4096, 2.93 },
                           Case { db.data(), 4096, 0.0 }, Case { db.data(), 4096, -2.93 }, Case { db.data(), 4096, std::nan ("") } })
    {
        Bars out;
        out.fill (5.0f);
        SpectralView::computeBars (c.values, c.bins, c.binHz, out);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == SpectralView::emptyBarDb; }))
            << c.bins << " " << c.binHz;
    }
}

} // namespace
} // namespace SpectralViewIntakeTests
