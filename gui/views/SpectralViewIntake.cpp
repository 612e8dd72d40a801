#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    static_assert (HighResSpectrum::barCount == SpectralView::spectrogramImageWidth
                       && FileSpectrogram::barCount == SpectralView::spectrogramImageWidth,
                   "one image column per stored spectrogram bar");

    constexpr int rowBytes = SpectralView::spectrogramImageWidth;
    constexpr int imageRows = SpectralView::spectrogramImageHeight;

    /** Live powers below this (−130 dB) read as this: silence stays drawable. */
    constexpr float livePowerFloor = 1.0e-13f;
    constexpr float liveFloorDb = -130.0f;
    /** File spectra come floored at −100 dB; the stereo mean is floored the same. */
    constexpr float fileFloorDb = -100.0f;
    /** A file magnitude at or below this dB counts as nothing at all. */
    constexpr float fileSilentDb = -200.0f;
    /** The cursor probe measures a one-second window around the cursor for this view. */
    constexpr double probeWindowSeconds = 1.0;

    /** A hold falls this much per refresh: about 15 dB/s at the 33 ms tick. */
    constexpr float holdFallDb = 0.5f;

    // BARS: 48 bands of equal log width from 20 Hz to 20 kHz; the seven lowest sample eight
    // interpolated points across the band instead of taking bin maxima.
    constexpr double lowestBandHz = 20.0;
    constexpr double bandSpanRatio = 1000.0;
    constexpr int interpolatedBands = 7;
    constexpr int pointsPerInterpolatedBand = 8;

    float powerToDb (float power) noexcept
    {
        return 10.0f * std::log10 (std::max (power, livePowerFloor));
    }

    /** The ring row of stored row `row`, taken non-negative. */
    int imageRowOf (std::int64_t row) noexcept
    {
        const auto r = (int) (row % imageRows);
        return r < 0 ? r + imageRows : r;
    }

    /** The amplitude of a file spectrum value in dB; nothing at or below −200 dB. */
    double amplitudeOf (float db) noexcept
    {
        return db <= fileSilentDb ? 0.0 : std::pow (10.0, (double) db / 20.0);
    }
}

//==============================================================================
void SpectralView::refresh (double)
{
    // The strip row may have been re-parented and shown since the last tick: SPEED shows
    // only under LINE.
    refreshLineSpeed();
    ++refreshCount;

    const bool file = processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    if (file != showingFile)
    {
        showingFile = file;
        restartSpectrogramDisplay();
        plotCache.drop();
    }

    if (showingFile)
        refreshFile();
    else
        refreshLive();
}

//==============================================================================
bool SpectralView::liveResetPending() const noexcept
{
    return processor.liveSessionGeneration.load() != processor.liveSessionGenerationSeen.load();
}

void SpectralView::refreshLive()
{
    // Only the live line may be kept from here on: the file line shares lineDb and the bars.
    keptLine.answer.reset();
    const auto& live = processor.liveSpectrum;
    binHz = live.analysisRate / std::max (live.fftSize, 1);

    // A reset session empties the display once and then holds it empty until the audio
    // thread has taken the reset.
    const bool resetPending = liveResetPending();
    if (resetPending)
    {
        if (! liveResetSeen)
            emptyLiveDisplay();
        liveResetSeen = true;
    }
    else
    {
        liveResetSeen = false;
        refreshLiveSpectrogram();
    }

    if (showLine || showBars)
        refreshLiveLine (resetPending);
    if (showBars)
        refreshLiveBars (resetPending);

    if (showThirdOctave)
        updateThirdOctaveModel();
    repaintIfChanged();
}

void SpectralView::refreshLiveSpectrogram()
{
    const auto& live = processor.liveSpectrum;
    const int resets = live.spectrogramResets.load();
    if (resets != spectrogramResetsSeen)
    {
        spectrogramResetsSeen = resets;
        restartSpectrogramDisplay();
    }

    if (! spectrogramShown)
        return;

    const auto written = live.rowsWritten.load();
    if (written > (std::uint64_t) rowsRendered)
    {
        const auto count = std::min<std::uint64_t> (written - (std::uint64_t) rowsRendered, HighResSpectrum::maxRowsPerRefresh);
        colourLiveRows (written, (int) count);
        rowsRendered = (std::int64_t) written;
    }
    else if (written < (std::uint64_t) rowsRendered)
    {
        restartSpectrogramDisplay();
    }
}

bool SpectralView::readLinePower (bool fast, bool bothChannels, int bins)
{
    for (auto& power : linePower)
        power.resize ((size_t) std::max (bins, 1));

    HighResSpectrum::LineDestination destination;
    auto& channels = fast ? destination.fast : destination.slow;
    channels[0] = linePower[0].data();
    if (bothChannels)
        channels[1] = linePower[1].data();
    return processor.liveSpectrum.readLines (destination, bins);
}

void SpectralView::refreshLiveLine (bool resetPending)
{
    const auto& live = processor.liveSpectrum;
    const int binCount = std::max (live.binCount, 0);
    lineDb.resize ((size_t) std::max (binCount, 1), liveFloorDb);

    if (resetPending)
    {
        std::fill (lineDb.begin(), lineDb.end(), liveFloorDb);
        lineBins = binCount;
        keptLine.live = false;
        return;
    }

    const int bins = std::min ((int) lineDb.size(), binCount);
    lineBins = bins;

    // BARS always reads the slow line; LINE the fast one unless its response is Smooth.
    const bool fast = showLine && live.lineResponse.load() != SpectralViewConstants::smoothLineResponse;
    const bool stereo = live.stereoSum.load();
    // A failed copy leaves lineDb as the last refresh made it: converting it again would
    // treat dB values as powers.
    if (bins == 0 || ! readLinePower (fast, stereo, bins))
        return;

    const auto& p0 = linePower[0];
    const auto& p1 = linePower[1];
    const auto samePowers = [bins] (const std::vector<float>& now, const std::vector<float>& kept)
    {
        return kept.size() >= (size_t) bins && std::equal (now.begin(), now.begin() + bins, kept.begin());
    };
    if (keptLine.live && keptLine.bins == bins && keptLine.fast == fast && keptLine.stereo == stereo
        && samePowers (p0, keptLine.keptPower[0]) && (! stereo || samePowers (p1, keptLine.keptPower[1])))
        return;
    for (size_t k = 0; k < (size_t) bins; ++k)
    {
        float power = p0[k];
        if (stereo)
        {
            // Magnitudes, not powers, are averaged: energy in either channel shows even when
            // the two would cancel.
            const float magnitude = (std::sqrt (std::max (p0[k], 0.0f)) + std::sqrt (std::max (p1[k], 0.0f))) * 0.5f;
            power = magnitude * magnitude;
        }
        lineDb[k] = powerToDb (power);
    }

    // The powers just converted are kept by swapping buffers: the next copy overwrites the
    // older ones.
    std::swap (linePower[0], keptLine.keptPower[0]);
    if (stereo)
        std::swap (linePower[1], keptLine.keptPower[1]);
    keptLine.live = true;
    keptLine.bins = bins;
    keptLine.fast = fast;
    keptLine.stereo = stereo;
}

void SpectralView::refreshLiveBars (bool resetPending)
{
    computeBars (lineDb.data(), lineBins, binHz, bars);
    dualBarsValid = false;

    const auto& live = processor.liveSpectrum;
    if (live.activeChannels.load() == 2)
    {
        const int binCount = std::max (live.binCount, 0);
        leftLineDb.resize ((size_t) std::max (binCount, 1), liveFloorDb);
        rightLineDb.resize ((size_t) std::max (binCount, 1), liveFloorDb);

        int bins = binCount;
        if (resetPending)
        {
            std::fill (leftLineDb.begin(), leftLineDb.end(), liveFloorDb);
            std::fill (rightLineDb.begin(), rightLineDb.end(), liveFloorDb);
        }
        else
        {
            bins = std::min ((int) leftLineDb.size(), binCount);
            if (bins > 0 && readLinePower (false, true, bins))
                for (size_t k = 0; k < (size_t) bins; ++k)
                {
                    leftLineDb[k] = powerToDb (linePower[0][k]);
                    rightLineDb[k] = powerToDb (linePower[1][k]);
                }
        }

        if (bins > 0)
        {
            dualBarsValid = true;
            computeBars (leftLineDb.data(), bins, binHz, barsLeft);
            computeBars (rightLineDb.data(), bins, binHz, barsRight);
        }
    }

    stepHolds();
}

//==============================================================================
void SpectralView::refreshFile()
{
    keptLine.live = false;
    const int sessionIndex = processor.currentSession;
    const auto* session = processor.fileSessionAt (sessionIndex);

    // An absent batch or preview session asks about slot D's cursor and shows nothing.
    const double cursorSeconds = session != nullptr ? session->cursorSeconds
                                             : processor.fileSessions[QuillfenAudioProcessor::slotCount - 1].cursorSeconds;
    processor.fileCursorProbe.post (cursorSeconds, probeWindowSeconds);

    if (session == nullptr)
    {
        lineBins = 0;
        keptLine.answer.reset();
    }
    else
    {
        if (spectrogramShown)
            refreshFileSpectrogram (*session, sessionIndex);
        refreshFileLine (*session);
    }

    if (showThirdOctave)
        updateThirdOctaveModel();
    repaintIfChanged();
}

void SpectralView::refreshFileSpectrogram (const FileSession& session, int sessionIndex)
{
    auto& store = session.analysis.spectrogram;
    if (! store.ready.load())
    {
        if (lastFileRow != noFileRow)
            restartSpectrogramDisplay();
        return;
    }

    // Another session, or a new analysis in this one, must not inherit the picture.
    const auto analysisId = session.analysis.publication().analysisId;
    if (sessionIndex != fileSpectrogramSession || analysisId != fileSpectrogramAnalysisId)
    {
        fileSpectrogramSession = sessionIndex;
        fileSpectrogramAnalysisId = analysisId;
        if (lastFileRow != noFileRow)
            restartSpectrogramDisplay();
    }

    std::int64_t target = 1;
    int count = 0;
    {
        const juce::ScopedLock lock (store.lock);
        const auto rowCount = store.rowCount.load();

        // The rows up to the one at the cursor: at least row 0, at most all of them.
        const double rowSeconds = store.sampleRate > 0.0 ? store.hop / store.sampleRate : 0.0;
        // The span and time badges measure the file's rows in the file's own seconds.
        fileRowSeconds = rowSeconds;
        if (rowSeconds > 0.0)
        {
            const double rowAtCursor = std::round (session.cursorSeconds / rowSeconds);
            if (rowAtCursor >= 0.0)
                target = (std::int64_t) std::min (rowAtCursor, (double) (std::max<std::int64_t> (rowCount, 1) - 1)) + 1;
        }

        if (target == lastFileRow)
            return;

        // A step forward colours the new rows; a step back or a long jump the whole ring.
        count = imageRows;
        if (lastFileRow != noFileRow)
        {
            const auto step = target - lastFileRow;
            if (step >= 1 && step < imageRows)
                count = (int) step;
        }

        // An empty store is tried again next refresh.
        if (store.rows.empty())
            return;

        rowScratch.resize ((size_t) count * rowBytes);
        const auto storedRows = std::min<std::int64_t> (rowCount, (std::int64_t) (store.rows.size() / rowBytes));
        for (int i = 0; i < count; ++i)
        {
            const auto row = target - count + i;
            auto* destination = rowScratch.data() + (size_t) i * rowBytes;
            if (row >= 0 && row < storedRows)
                std::memcpy (destination, store.rows.data() + (size_t) row * rowBytes, rowBytes);
            else
                std::memset (destination, 0, rowBytes);
        }
    }

    colourScratchRows (target - count, count);
    lastFileRow = target;
    rowsRendered = target;
}

void SpectralView::refreshFileLine (const FileSession& session)
{
    // The probe's answer shows only while the session's own analysis is trusted; it need
    // not answer the latest cursor.
    const auto* analysed = session.trustedResult();
    const auto answer = processor.fileCursorProbe.latestResult();
    if (analysed == nullptr || answer == nullptr || ! (analysed->sampleRate > 0.0))
    {
        lineBins = 0;
        keptLine.answer.reset();
        return;
    }

    // The same answer for the same analysis, source and bars makes the same line and bars.
    const int source = processor.spectralSource;
    if (keptLine.answer == answer && keptLine.analysed == analysed && keptLine.source == source && keptLine.bars == showBars)
    {
        if (showBars)
            stepHolds();
        return;
    }

    const auto& r = *answer;
    const int bins = std::clamp (r.bins, 0, FileCursorProbe::maxSpectrumBins);
    lineBins = bins;
    lineDb.resize ((size_t) std::max (bins, 1));
    binHz = r.binHz;
    fileFftSize = r.fftSize;
    fileMono = r.mono;

    if (source <= 0 && ! fileMono)
    {
        const auto* left = r.spectrumDb[FileCursorProbe::leftSpectrum];
        const auto* right = r.spectrumDb[FileCursorProbe::rightSpectrum];
        for (size_t k = 0; k < (size_t) bins; ++k)
        {
            const double mean = (amplitudeOf (left[k]) + amplitudeOf (right[k])) * 0.5;
            lineDb[k] = mean > 0.0 ? std::max ((float) (20.0 * std::log10 (mean)), fileFloorDb) : fileFloorDb;
        }
        leftLineDb.assign (left, left + bins);
        rightLineDb.assign (right, right + bins);
        dualBarsValid = true;
    }
    else
    {
        // A mono file's stereo source is its mid plane.
        const int plane = source == 1 ? FileCursorProbe::leftSpectrum
                        : source == 2 ? FileCursorProbe::rightSpectrum
                        : source >= 4 ? FileCursorProbe::sideSpectrum
                                      : FileCursorProbe::midSpectrum;
        std::copy (r.spectrumDb[plane], r.spectrumDb[plane] + bins, lineDb.begin());
        dualBarsValid = false;
    }

    if (showBars)
    {
        computeBars (lineDb.data(), lineBins, binHz, bars);
        if (dualBarsValid)
        {
            computeBars (leftLineDb.data(), bins, binHz, barsLeft);
            computeBars (rightLineDb.data(), bins, binHz, barsRight);
        }
        stepHolds();
    }

    keptLine.answer = answer;
    keptLine.analysed = analysed;
    keptLine.source = source;
    keptLine.bars = showBars;
}

//==============================================================================
void SpectralView::stepHolds()
{
    const auto step = [] (const std::array<float, barCount>& levels, std::array<float, barCount>& holds)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            holds[i] = holds[i] <= levels[i] ? levels[i] : std::max (levels[i], holds[i] - holdFallDb);
    };

    step (bars, barHolds);
    if (dualBarsValid)
    {
        step (barsLeft, barHoldsLeft);
        step (barsRight, barHoldsRight);
    }
}

void SpectralView::computeBars (const float* db, int bins, double binHz, std::array<float, barCount>& out) noexcept
{
    out.fill (emptyBarDb);
    if (db == nullptr || bins < 2 || ! (binHz > 0.0))
        return;

    const double lastBin = bins - 1;
    const auto sampleAt = [&] (double hz)
    {
        if (binHz >= hz)
            return db[1];
        const double position = hz / binHz;
        const double below = std::floor (position);
        if (below >= lastBin)
            return db[bins - 1];
        const auto j = (size_t) below;
        const auto fraction = (float) (position - below);
        return db[j] * (1.0f - fraction) + db[j + 1] * fraction;
    };

    for (int band = 0; band < barCount; ++band)
    {
        const double lowHz = lowestBandHz * std::pow (bandSpanRatio, std::min ((double) band / barCount, 1.0));
        const double highHz = lowestBandHz * std::pow (bandSpanRatio, std::min ((double) (band + 1) / barCount, 1.0));

        float level = emptyBarDb;
        if (band < interpolatedBands)
        {
            for (int k = 0; k < pointsPerInterpolatedBand; ++k)
            {
                const double exponent = (2.0 * k + 1.0) / (2.0 * pointsPerInterpolatedBand);
                level = std::max (level, sampleAt (lowHz * std::pow (highHz / lowHz, exponent)));
            }
        }
        else
        {
            const auto first = (int) std::clamp (std::trunc (lowHz / binHz), 1.0, lastBin);
            const auto last = (int) std::clamp (std::trunc (highHz / binHz), (double) first, lastBin);
            for (int k = first; k <= last; ++k)
                level = std::max (level, db[k]);
        }
        out[(size_t) band] = std::clamp (level, emptyBarDb, 0.0f);
    }
}

//==============================================================================
void SpectralView::colourLiveRows (std::uint64_t written, int count)
{
    const auto& live = processor.liveSpectrum;
    rowScratch.resize ((size_t) count * rowBytes);
    const auto first = written - (std::uint64_t) count;
    for (int i = 0; i < count; ++i)
    {
        auto* destination = rowScratch.data() + (size_t) i * rowBytes;
        // A row not yet written, overwritten or from another restart stays transparent
        // rather than showing what its ring row held before.
        if (! live.readSpectrogramRow (spectrogramResetsSeen, first + (std::uint64_t) i, destination))
            std::memset (destination, 0, rowBytes);
    }
    colourScratchRows ((std::int64_t) first, count);
}

void SpectralView::colourScratchRows (std::int64_t firstRow, int count)
{
    // The palette's values go in as they are, not premultiplied: the faint fade-in just
    // above FLOOR composites a little brighter than premultiplied data would, which keeps
    // the quietest content visible.
    ++spectrogramRevision;
    const juce::Image::BitmapData pixels (spectrogramImage, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < count; ++i)
    {
        const auto* bytes = rowScratch.data() + (size_t) i * rowBytes;
        auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (imageRowOf (firstRow + i)));
        for (int bar = 0; bar < rowBytes; ++bar)
            line[bar] = spectrogramPalette[bytes[bar]];
    }
}
