// SpectralView::refresh in file mode: the cursor-probe requests it posts, the probe answers
// it trusts and the planes it takes from them, and the spectrogram rows it colours from the
// session's store.
#include "SpectralViewTestSupport.h"

#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SpectralViewFileIntakeTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int rowBytes = SpectralView::spectrogramImageWidth;
    constexpr int imageRows = SpectralView::spectrogramImageHeight;
    constexpr int fileSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    std::uint32_t pixelWord (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        return reinterpret_cast<const std::uint32_t*> (pixels.getLinePointer (y))[x];
    }

    void fillImage (juce::Image& image, std::uint32_t word)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (y));
            std::fill (line, line + image.getWidth(), word);
        }
    }

    /** The byte stored in every bar of file row k: distinct for neighbouring rows, never 0. */
    std::uint8_t rowByte (std::int64_t k) { return (std::uint8_t) (60 + k % 190); }

    constexpr std::uint32_t mark = 0xff123456;

    /** Counts the image rows whose first pixel still holds the mark. */
    int markedRows (const SpectralView& view)
    {
        int marked = 0;
        for (int y = 0; y < imageRows; ++y)
            marked += pixelWord (view.spectrogramImage, 0, y) == mark ? 1 : 0;
        return marked;
    }

    /** A file view whose sessions' spectrogram stores are filled by hand: 3000 rows, a row
        every 0.125 s (6000 frames at 48 kHz). The probe is not bound, so its result is
        whatever a test puts there. */
    struct FileIntake : ::testing::Test
    {
        static constexpr std::int64_t storedRows = 3000;
        static constexpr double rowSeconds = 0.125;

        FileIntake()
        {
            for (const int slot : { 2, 3 })
                fillStore (slot, slot == 2 ? 0 : 7);
            p->analysisSource = fileSource;
            p->currentSession = 2;
        }

        void fillStore (int slot, std::int64_t offset)
        {
            auto& store = p->fileSessions[(size_t) slot].analysis.spectrogram;
            const juce::ScopedLock lock (store.lock);
            store.rows.resize ((size_t) storedRows * rowBytes);
            for (std::int64_t k = 0; k < storedRows; ++k)
                std::fill_n (store.rows.begin() + k * rowBytes, rowBytes, rowByte (k + offset));
            store.hop = 6000;
            store.sampleRate = 48000.0;
            store.rowCount = storedRows;
            store.ready = true;
        }

        FileSpectrogram& store() { return p->fileSessions[2].analysis.spectrogram; }

        /** Refreshes with the cursor at row `row`'s time. */
        void refreshAtRow (std::int64_t row)
        {
            p->fileSessions[(size_t) p->currentSession].cursorSeconds = (double) row * rowSeconds;
            view.refresh (0.0);
        }

        /** Whether ring row (k mod 1536) shows file row k (or nothing, for a row outside the store). */
        bool showsFileRow (std::int64_t k, std::int64_t offset = 0) const
        {
            const int y = (int) (((k % imageRows) + imageRows) % imageRows);
            const std::uint32_t expected = k < 0 || k >= storedRows ? 0u : view.spectrogramPalette[rowByte (k + offset)];
            for (const int x : { 0, 191, rowBytes - 1 })
                if (pixelWord (view.spectrogramImage, x, y) != expected)
                    return false;
            return true;
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        SpectralView view { *p };
    };

    /** A probe result with four distinguishable planes, as the probe would publish it. */
    std::shared_ptr<FileCursorProbe::Result> makeResult (int bins, bool mono)
    {
        auto r = std::make_shared<FileCursorProbe::Result>();
        r->bins = bins;
        r->fftSize = 2 * bins;
        r->binHz = 48000.0 / r->fftSize;
        r->mono = mono;
        for (int k = 0; k < bins; ++k)
        {
            r->spectrumDb[FileCursorProbe::leftSpectrum][k] = -10.0f - 0.01f * (float) k;
            r->spectrumDb[FileCursorProbe::rightSpectrum][k] = -20.0f;
            r->spectrumDb[FileCursorProbe::midSpectrum][k] = -30.0f;
            r->spectrumDb[FileCursorProbe::sideSpectrum][k] = -40.0f;
        }
        return r;
    }

    void publish (FileCursorProbe& probe, std::shared_ptr<const FileCursorProbe::Result> r)
    {
        const juce::SpinLock::ScopedLockType lock (probe.resultLock);
        probe.result = std::move (r);
    }
}

//==============================================================================
TEST_F (FileIntake, CursorRowSetsHowManyRowsAreShownAndHowManyAreColoured)
{
    // At the start, and before it, only row 0 is shown, the 1535 rows before it empty.
    for (const double cursor : { 0.0, -3.0, 0.06 })
    {
        view.lastFileRow = SpectralView::noFileRow;
        fillImage (view.spectrogramImage, mark);
        p->fileSessions[2].cursorSeconds = cursor;
        view.refresh (0.0);
        EXPECT_EQ (view.lastFileRow, 1) << cursor;
        EXPECT_EQ (view.rowsRendered, 1);
        EXPECT_EQ (markedRows (view), 0);
        EXPECT_TRUE (showsFileRow (0));
        EXPECT_TRUE (showsFileRow (-1) && showsFileRow (-700) && showsFileRow (-1535));
    }

    // Halves round away from zero: 1.5 rows in shows rows 0 to 2.
    p->fileSessions[2].cursorSeconds = 1.5 * rowSeconds;
    view.refresh (0.0);
    EXPECT_EQ (view.lastFileRow, 3);

    // Forward by ten rows colours exactly those ten.
    refreshAtRow (1989);
    EXPECT_EQ (view.lastFileRow, 1990);
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (1999);
    EXPECT_EQ (view.lastFileRow, 2000);
    EXPECT_EQ (markedRows (view), imageRows - 10);
    for (std::int64_t k = 1990; k < 2000; ++k)
        EXPECT_TRUE (showsFileRow (k)) << k;

    // Back by one redraws the whole ring, ending at the new cursor row.
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (1998);
    EXPECT_EQ (view.lastFileRow, 1999);
    EXPECT_EQ (markedRows (view), 0);
    for (std::int64_t k = 1999 - imageRows; k < 1999; k += 31)
        EXPECT_TRUE (showsFileRow (k)) << k;
    EXPECT_TRUE (showsFileRow (1998));

    // The same row again colours nothing.
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (1998);
    EXPECT_EQ (markedRows (view), imageRows);

    // A jump of 1536 rows or more redraws everything; past the end stops at the last row.
    refreshAtRow (100);
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (100 + imageRows);
    EXPECT_EQ (view.lastFileRow, 101 + imageRows);
    EXPECT_EQ (markedRows (view), 0);
    refreshAtRow (1000000000);
    EXPECT_EQ (view.lastFileRow, storedRows);
    EXPECT_TRUE (showsFileRow (storedRows - 1));
}

TEST_F (FileIntake, EmptyOrWithdrawnStoreAndAnotherSession)
{
    refreshAtRow (100);
    ASSERT_EQ (view.lastFileRow, 101);

    // A ready store without rows changes nothing; the next refresh tries again.
    {
        const juce::ScopedLock lock (store().lock);
        store().rows.clear();
    }
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (200);
    EXPECT_EQ (view.lastFileRow, 101);
    EXPECT_EQ (markedRows (view), imageRows);

    // A store that stops being ready clears the image once.
    store().ready = false;
    const auto generation = view.presentationGeneration;
    view.refresh (0.0);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.presentationGeneration, generation + 1);
    view.refresh (0.0);
    EXPECT_EQ (view.presentationGeneration, generation + 1);

    // Another session at the same row shows its own rows.
    fillStore (2, 0);
    refreshAtRow (100);
    ASSERT_TRUE (showsFileRow (99));
    p->currentSession = 3;
    refreshAtRow (100);
    EXPECT_TRUE (showsFileRow (99, 7));
    EXPECT_TRUE (showsFileRow (0, 7));

    // A hidden layer reads no rows.
    p->spectralSpectrogram = false;
    view.syncSpectrogramLayer();
    fillImage (view.spectrogramImage, mark);
    refreshAtRow (150);
    EXPECT_EQ (view.lastFileRow, 101);
    EXPECT_EQ (markedRows (view), imageRows);
}

TEST_F (FileIntake, FloorChangeRedrawsTheFileHistoryAtTheNextRefresh)
{
    refreshAtRow (500);
    const auto generation = view.presentationGeneration;
    view.floorSlider.value = -50.0f;
    view.floorSlider.onChange (-50.0f);
    EXPECT_EQ (view.lastFileRow, SpectralView::noFileRow);
    EXPECT_EQ (view.presentationGeneration, generation + 1);
    fillImage (view.spectrogramImage, mark);
    view.refresh (0.0);
    EXPECT_EQ (markedRows (view), 0);
    EXPECT_TRUE (showsFileRow (499));
}

//==============================================================================
TEST_F (FileIntake, RequestIsPostedOncePerDistinctCursor)
{
    auto& probe = p->fileCursorProbe;
    p->fileSessions[2].cursorSeconds = 4.25;
    const auto serial = probe.requestSerial.load();
    view.refresh (0.0);
    EXPECT_EQ (probe.requestSerial.load(), serial + 1);
    {
        const juce::ScopedLock lock (probe.requestLock);
        EXPECT_TRUE (probe.requestPending);
        EXPECT_EQ (probe.requestCursorSeconds, 4.25);
        EXPECT_EQ (probe.requestWindowSeconds, 1.0);
    }
    view.refresh (0.0);
    EXPECT_EQ (probe.requestSerial.load(), serial + 1) << "a repeat posts nothing";
    p->fileSessions[2].cursorSeconds = 5.0;
    view.refresh (0.0);
    EXPECT_EQ (probe.requestSerial.load(), serial + 2);

    // An absent batch session asks about slot D's cursor and shows no line.
    p->fileSessions[3].cursorSeconds = 7.5;
    p->currentSession = QuillfenAudioProcessor::batchSessionIndex;
    ASSERT_EQ (p->fileSessionAt (p->currentSession), nullptr);
    publish (probe, makeResult (64, false));
    view.lineBins = 9;
    view.refresh (0.0);
    EXPECT_EQ (probe.requestSerial.load(), serial + 3);
    {
        const juce::ScopedLock lock (probe.requestLock);
        EXPECT_EQ (probe.requestCursorSeconds, 7.5);
    }
    EXPECT_EQ (view.lineBins, 0);
}

TEST_F (FileIntake, AnswerIsUsedOnlyForATrustedAnalysisAndKeepsTheBarsOtherwise)
{
    // Slot 2 holds no analysis: an answer alone is not enough.
    publish (p->fileCursorProbe, makeResult (512, false));
    view.applyForeground (SpectralView::Foreground::bars);
    view.bars.fill (-7.0f);
    view.barHolds.fill (-6.0f);
    view.lineBins = 12;
    view.refresh (0.0);
    EXPECT_EQ (view.lineBins, 0);
    EXPECT_TRUE (std::all_of (view.bars.begin(), view.bars.end(), [] (float v) { return v == -7.0f; }));
    EXPECT_TRUE (std::all_of (view.barHolds.begin(), view.barHolds.end(), [] (float v) { return v == -6.0f; }));
}

/** Slot B holding an analysed second of tone, shown from the file source. The probe stays
    unbound: its answer is whatever a test publishes. */
struct AnalysedToneInSlotB
{
    AnalysedToneInSlotB()
    {
        analysed = analyseInSlot (*p, 1, writeTone (folder, "tone.wav", 1.0, 48000.0));
        p->currentSession = 1;
        p->analysisSource = fileSource;
    }

    TemporaryFolder folder;
    std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
    bool analysed = false;
};

TEST (SpectralViewFileIntake, PlanesFollowTheSourceAndAMonoFileShowsMidAndSide)
{
    AnalysedToneInSlotB slot;
    ASSERT_TRUE (slot.analysed);
    auto& p = slot.p;
    SpectralView view (*p);
    view.applyForeground (SpectralView::Foreground::bars);

    constexpr int bins = 1024;
    // Each bin's stereo mean of magnitudes, 10^(L/20) and 10^(−1) averaged, in dB.
    const auto stereoMean = [] (int k) { return 20.0 * std::log10 ((std::pow (10.0, (-10.0 - 0.01 * k) / 20.0) + 0.1) * 0.5); };

    struct Case { bool mono; int source; int plane; bool dual; };
    for (const auto& c : { Case { false, 0, -1, true }, Case { false, -2, -1, true }, Case { false, 1, 0, false },
                           Case { false, 2, 1, false }, Case { false, 3, 2, false }, Case { false, 4, 3, false },
                           Case { false, 9, 3, false }, Case { true, 0, 2, false }, Case { true, 4, 3, false } })
    {
        const auto r = makeResult (bins, c.mono);
        publish (p->fileCursorProbe, r);
        p->spectralSource = c.source;
        view.refresh (0.0);

        ASSERT_EQ (view.lineBins, bins);
        EXPECT_EQ (view.binHz, r->binHz);
        EXPECT_EQ (view.fileFftSize, 2 * bins);
        EXPECT_EQ (view.fileMono, c.mono);
        EXPECT_EQ (view.dualBarsValid, c.dual) << c.mono << " " << c.source;
        for (int k = 0; k < bins; k += 17)
        {
            const double expected = c.plane < 0 ? stereoMean (k) : r->spectrumDb[c.plane][k];
            ASSERT_NEAR (view.lineDb[(size_t) k], expected, 1.0e-4) << k << " source " << c.source << " mono " << c.mono;
        }

        std::array<float, SpectralView::barCount> expectedBars {};
        SpectralView::computeBars (view.lineDb.data(), bins, r->binHz, expectedBars);
        EXPECT_EQ (view.bars, expectedBars);
        if (c.dual)
        {
            EXPECT_TRUE (std::equal (view.leftLineDb.begin(), view.leftLineDb.begin() + bins, r->spectrumDb[0]));
            EXPECT_TRUE (std::equal (view.rightLineDb.begin(), view.rightLineDb.begin() + bins, r->spectrumDb[1]));
            SpectralView::computeBars (r->spectrumDb[0], bins, r->binHz, expectedBars);
            EXPECT_EQ (view.barsLeft, expectedBars);
        }
    }

    // The stereo mean: silence in one channel halves the other's magnitude, silence in both
    // and anything below −100 dB read −100 dB.
    auto r = makeResult (bins, false);
    r->spectrumDb[0][0] = r->spectrumDb[1][0] = -250.0f;
    r->spectrumDb[0][1] = -250.0f;
    r->spectrumDb[1][1] = -6.0f;
    r->spectrumDb[0][2] = r->spectrumDb[1][2] = -120.0f;
    publish (p->fileCursorProbe, r);
    p->spectralSource = 0;
    view.refresh (0.0);
    EXPECT_EQ (view.lineDb[0], -100.0f);
    EXPECT_NEAR (view.lineDb[1], -6.0 + 20.0 * std::log10 (0.5), 1.0e-4);
    EXPECT_EQ (view.lineDb[2], -100.0f);

    // An analysis with no sample rate is not trusted.
    view.bars.fill (-5.0f);
    p->fileSessions[1].analysis.result.sampleRate = 0.0;
    view.refresh (0.0);
    EXPECT_EQ (view.lineBins, 0);
    EXPECT_EQ (view.bars[0], -5.0f);
}

TEST (SpectralViewFileIntake, AnUnchangedAnswerKeepsItsLineUntilTheSourceBarsOrLiveSourceChangeIt)
{
    AnalysedToneInSlotB slot;
    ASSERT_TRUE (slot.analysed);
    auto& p = slot.p;
    p->spectralSource = 0;
    SpectralView view (*p);
    view.applyForeground (SpectralView::Foreground::line);

    constexpr int bins = 1024;
    const auto r = makeResult (bins, false);
    publish (p->fileCursorProbe, r);

    // What a view that has seen nothing else makes of the answer, for each source and
    // foreground.
    struct Made { std::vector<float> line; std::array<float, SpectralView::barCount> bars; double binHz; int lineBins; };
    const auto freshly = [&] (int source, bool bars)
    {
        p->spectralSource = source;
        SpectralView fresh (*p);
        fresh.applyForeground (bars ? SpectralView::Foreground::bars : SpectralView::Foreground::line);
        fresh.refresh (0.0);
        return Made { std::vector<float> (fresh.lineDb.begin(), fresh.lineDb.begin() + fresh.lineBins), fresh.bars, fresh.binHz, fresh.lineBins };
    };
    const auto showsAsFresh = [&] (int source, bool bars)
    {
        const auto made = freshly (source, bars);
        EXPECT_EQ (view.lineBins, made.lineBins);
        EXPECT_EQ (view.binHz, made.binHz);
        EXPECT_TRUE (std::equal (made.line.begin(), made.line.end(), view.lineDb.begin())) << "source " << source << " bars " << bars;
        if (bars)
        {
            EXPECT_EQ (view.bars, made.bars) << "source " << source;
        }
    };

    p->spectralSource = 0;
    view.refresh (0.0);
    view.refresh (0.0);
    showsAsFresh (0, false);

    // Another source, the bars, the live source in between: each makes its own line again
    // from the same answer.
    p->spectralSource = 4;
    view.refresh (0.0);
    showsAsFresh (4, false);

    p->spectralSource = 4;
    view.applyForeground (SpectralView::Foreground::bars);
    view.refresh (0.0);
    showsAsFresh (4, true);

    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    view.refresh (0.0);
    ASSERT_NE (view.binHz, r->binHz);
    p->analysisSource = fileSource;
    p->spectralSource = 4;
    view.refresh (0.0);
    showsAsFresh (4, true);

    // While the answer stays, the holds keep falling to their bars.
    view.barHolds.fill (0.0f);
    p->spectralSource = 4;
    view.refresh (0.0);
    EXPECT_EQ (view.barHolds[20], std::max (view.bars[20], -0.5f));
}

TEST (SpectralViewFileIntake, BoundProbeAnswersWithTheFilesSpectrum)
{
    TemporaryFolder folder;
    // A stereo −20 dBFS sine at 997 Hz. The probe's spectra are twice the magnitude over
    // the FFT length; under its Hann window a sine of amplitude A reads A / 2, so the tone
    // reads −26.02 dB, less a little scalloping off the bin centre.
    const auto tone = writeTone (folder, "tone.wav", 3.0, 48000.0, 997.0);
    auto p = makeQuietProcessor();
    ASSERT_TRUE (analyseInSlot (*p, 1, tone));
    p->selectFileSession (1, false);
    p->analysisSource = fileSource;
    p->fileSessions[1].cursorSeconds = 1.5;

    SpectralView view (*p);
    view.refresh (0.0);
    auto& probe = p->fileCursorProbe;
    ASSERT_TRUE (waitUntil ([&] { const auto r = probe.latestResult(); return r != nullptr && probe.isCurrent (*r); }));
    view.refresh (0.0);

    const auto r = probe.latestResult();
    ASSERT_EQ (view.lineBins, r->bins);
    EXPECT_EQ (view.fileFftSize, 8192);
    EXPECT_FALSE (view.fileMono);
    EXPECT_TRUE (view.dualBarsValid);
    const int toneBin = (int) std::lround (997.0 / view.binHz);
    const float peak = *std::max_element (view.lineDb.begin() + toneBin - 2, view.lineDb.begin() + toneBin + 3);
    EXPECT_NEAR (peak, -20.0 + 20.0 * std::log10 (0.5), 0.5);
    EXPECT_LT (view.lineDb[(size_t) toneBin * 4], -80.0f);
    // The spectrogram of the analysed file is shown up to the cursor's row.
    EXPECT_GT (view.lastFileRow, 1);
}

} // namespace
} // namespace SpectralViewFileIntakeTests
