/*
 * Turns a stream of window mean energies into running counts, one worst window and a bounded table
 * of regions with heavy mono fold-down loss. A reading starts with beginReading, which adopts the
 * analyzer's generation and header. Windows from the ring then go through take, which turns away
 * those of another generation, and on to accept, which judges them. Regions enter the table only
 * through closeOpenRegion, so a run still open is absent from it until something interrupts the
 * run or finishFile ends the signal.
 */
#include "MonoFoldConsequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

using kestovar::dsp::MonoFoldWindowAnalyzer;

//==============================================================================
double MonoFoldConsequence::foldCoefficientOf (double meanLL, double meanRR, double meanLR) noexcept
{
    const double energy = meanLL + meanRR;
    // The negated test also sends NaN to 0. For LL = RR = 0.5 and LR = −0.25 the result is 2 ·
    // (−0.25) / 1 = −0.5.
    if (! (std::isfinite (energy) && energy > 0.0))
        return 0.0;
    return 2.0 * meanLR / energy;
}

double MonoFoldConsequence::excessLossDb (double foldCoefficient) noexcept
{
    const double onePlusR = 1.0 + foldCoefficient;
    // NaN fails this comparison too and yields infinity. An r of −0.5 gives about 3.01 dB, while
    // any positive r would give a negative loss and is raised to 0.
    if (! (onePlusR > 0.0))
        return std::numeric_limits<double>::infinity();
    return std::max (0.0, -10.0 * std::log10 (onePlusR));
}

double MonoFoldConsequence::normalisedCorrelationOf (double meanLL, double meanRR, double meanLR) noexcept
{
    const double root = std::sqrt (meanLL * meanRR);
    // One silent channel makes the root 0; NaN keeps that undefined case apart from a true
    // correlation of 0.
    if (! (std::isfinite (root) && root > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double correlation = meanLR / root;
    return std::isfinite (correlation) ? correlation : std::numeric_limits<double>::quiet_NaN();
}

bool MonoFoldConsequence::isLessSevere (const MonoFoldEventRegion& a, const MonoFoldEventRegion& b) noexcept
{
    const double ra = foldCoefficientOf (a.worstLL, a.worstRR, a.worstLR);
    const double rb = foldCoefficientOf (b.worstLL, b.worstRR, b.worstLR);
    if (ra != rb)
        return ra > rb;
    const auto durationA = a.endSample - a.startSample;
    const auto durationB = b.endSample - b.startSample;
    if (durationA != durationB)
        return durationA < durationB;
    if (a.startSample != b.startSample)
        return a.startSample > b.startSample;
    // Serials differ between the closed regions of one record, so two of them never tie and the
    // choice of the least severe is unambiguous.
    return a.serial > b.serial;
}

//==============================================================================
void MonoFoldConsequence::accept (const Window& window) noexcept
{
    // These tallies overlap: one window may raise several of them.
    ++windowsSeen;
    if (window.nonFinite)
        ++nonFiniteWindows;
    if (window.outOfRange)
        ++outOfRangeWindows;
    if (! window.foldValid)
        ++foldInvalidWindows;

    // Unusable means end the current run, so a region never bridges a window that could not be
    // judged.
    if (! std::isfinite (window.meanLL) || ! std::isfinite (window.meanRR)
        || ! std::isfinite (window.meanLR) || window.meanLL < 0.0 || window.meanRR < 0.0)
    {
        ++invalidWindows;
        closeOpenRegion (false);
        return;
    }

    // Flagged windows are counted above but never judged.
    if (window.nonFinite || window.outOfRange)
    {
        closeOpenRegion (false);
        return;
    }

    const double energy = window.meanLL + window.meanRR;
    // Negated so that a sum that overflowed to infinity is rejected along with quiet windows.
    if (! (std::isfinite (energy) && energy >= energyFloor))
    {
        closeOpenRegion (false);
        return;
    }
    // Not clamped: the severity order works on the raw coefficient.
    const double r = 2.0 * window.meanLR / energy;
    if (! std::isfinite (r))
    {
        closeOpenRegion (false);
        return;
    }

    ++qualifyingWindows;
    // Only a strictly lower r replaces the worst window, so the earliest of equals stays.
    if (! hasWorst || worstFoldCoefficient() > r)
    {
        hasWorst = true;
        worstLL = window.meanLL;
        worstRR = window.meanRR;
        worstLR = window.meanLR;
        worstNonFinite = window.nonFinite;
        worstOutOfRange = window.outOfRange;
        worstPartial = window.partial;
        worstStartSample = window.startSample;
    }

    // A window exactly at the threshold still belongs to a region. With LL = RR = 0.5, LR = −0.2
    // gives r = −0.4 and qualifies, while LR = −0.1 gives −0.2 and closes the region.
    if (r > regionThreshold)
    {
        closeOpenRegion (false);
        return;
    }

    const auto takeWorstOf = [&window] (MonoFoldEventRegion& region)
    {
        region.worstLL = window.meanLL;
        region.worstRR = window.meanRR;
        region.worstLR = window.meanLR;
        region.worstFlags = { window.nonFinite, window.outOfRange, window.partial };
        region.worstStartSample = window.startSample;
    };

    // Consecutive windows overlap (or touch) and extend the open region.
    if (regionOpen && window.startSample <= openRegion.endSample)
    {
        openRegion.endSample = std::max (openRegion.endSample, window.endSample);
        if (foldCoefficientOf (openRegion.worstLL, openRegion.worstRR, openRegion.worstLR) > r)
            takeWorstOf (openRegion);
        return;
    }

    closeOpenRegion (false);
    openRegion = {};
    openRegion.startSample = window.startSample;
    openRegion.endSample = window.endSample;
    takeWorstOf (openRegion);
    openRegion.generation = window.generation;
    regionOpen = true;
    ++regionsOpened;
}

void MonoFoldConsequence::closeOpenRegion (bool truncated) noexcept
{
    // Callers need not check first; without an open region nothing changes.
    if (! regionOpen)
        return;

    regionOpen = false;
    ++regionsClosed;
    // Taken after the increment, so serials start at 1 and follow the order of closing.
    openRegion.serial = regionsClosed;
    openRegion.truncated = truncated;

    if (regionCount < maxRegions)
    {
        regions[(std::size_t) regionCount] = openRegion;
        ++regionCount;
    }
    else
    {
        // Full: the new region only replaces the least severe one when it is more severe.
        // Its serial is the highest, so it never wins a tie on serial alone.
        auto& least = regions[(std::size_t) leastSevereIndex];
        if (isLessSevere (least, openRegion))
            least = openRegion;
        // Counts every closing that finds the table full, whether the new region or the stored one
        // is discarded, so regionsClosed equals regionCount plus regionsDisplaced.
        ++regionsDisplaced;
    }

    // Rescanned after each closing because the stored set may have changed. The next closing on a
    // full table relies on this index. Replacement reuses slots, so the table is not in time
    // order.
    int least = 0;
    for (int i = 1; i < regionCount; ++i)
        if (isLessSevere (regions[(std::size_t) i], regions[(std::size_t) least]))
            least = i;
    leastSevereIndex = least;

    openRegion = {};
}

void MonoFoldConsequence::take (const Window& window) noexcept
{
    if (window.generation == generation)
    {
        accept (window);
        return;
    }
    // Stale windows are left out of windowsSeen, and their positions count from another restart,
    // so they cannot extend the open region.
    ++staleWindows;
    closeOpenRegion (false);
}

//==============================================================================
bool MonoFoldConsequence::beginReading (const MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                                        double readerSampleRate) noexcept
{
    const auto analyzerGeneration = analyzer.getGeneration();
    const bool newGeneration = analyzerGeneration != generation;
    // The reset must come before the header fields are written, as it wipes the whole record; it
    // keeps tallies of two generations from mixing.
    if (newGeneration)
    {
        *this = MonoFoldConsequence {};
        generation = analyzerGeneration;
    }

    const double analyzerRate = analyzer.getSampleRate();
    enabled = monoFoldEnabled;
    configured = analyzer.getWindowSamples() > 0;
    windowSeconds = (double) analyzer.getWindowSamples() / analyzerRate;
    hopSeconds = (double) analyzer.getHopSamples() / analyzerRate;
    sampleRate = readerSampleRate;
    // Lengths go through seconds to reach the reader's rate: 19200 samples at 48000 Hz are 0.4 s,
    // or 17640 samples at 44100 Hz.
    windowSamples = std::llround (windowSeconds * readerSampleRate);
    hopSamples = std::llround (hopSeconds * readerSampleRate);
    startSample = analyzer.getStartSample();
    samplesSeen = analyzer.getSamplesSeen();
    return newGeneration;
}

void MonoFoldConsequence::readRing (MonoFoldWindowAnalyzer& analyzer) noexcept
{
    analyzer.readWindows ([this] (const Window& window) { take (window); });
}

void MonoFoldConsequence::takeFileDropCounts (const MonoFoldWindowAnalyzer& analyzer) noexcept
{
    const auto written = analyzer.getWriteCount();
    const auto consumed = analyzer.getReadCount();
    const auto behind = written - consumed;
    // Whatever lies more than one ring behind the writer counts as dropped, the rest as pending.
    // If ringSize were 64, with 100 written and 30 consumed, 6 would be dropped and 64 pending.
    // Both totals are assigned, not added, so repeated calls do not count twice.
    const auto beyondRing = behind > MonoFoldWindowAnalyzer::ringSize ? behind - MonoFoldWindowAnalyzer::ringSize : 0;
    droppedWindows = (std::int64_t) (analyzer.getDroppedCount() + beyondRing);
    pendingWindows = (std::int32_t) std::min<std::uint64_t> (behind, MonoFoldWindowAnalyzer::ringSize);
}

void MonoFoldConsequence::fillFromFile (MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                                        double fileSampleRate) noexcept
{
    // Must precede readRing, or the windows of a new generation would all be counted stale.
    beginReading (analyzer, monoFoldEnabled, fileSampleRate);
    readRing (analyzer);
    takeFileDropCounts (analyzer);
}

void MonoFoldConsequence::finishFile (MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                                      double fileSampleRate) noexcept
{
    // Comes first so that the read below also picks up the final window.
    const auto ending = analyzer.publishFinalWindow();

    beginReading (analyzer, monoFoldEnabled, fileSampleRate);
    analyzer.readWindows ([this] (const Window& window)
    {
        const bool accepted = window.generation == generation;
        take (window);
        // Records the partial window even when accept found it too quiet to judge.
        if (accepted && window.partial)
        {
            partialWindowSeen = true;
            partialWindowStart = window.startSample;
        }
    });

    finalWindowPublished = ending.covered;
    shorterThanWindow = ending.shorter;
    // Only after the read, since the final window may still extend the region. A region that the
    // final window itself interrupted is already closed and stays unmarked as truncated.
    closeOpenRegion (true);
    samplesSeen = analyzer.getSamplesSeen();
    // Taken after the read so that windows just consumed are not reported as pending.
    takeFileDropCounts (analyzer);
}
