/*
 * Fills in how the two histograms are sized and emptied; both get the same ring length, so they
 * cover the same stretch of file.
 */
#include "FileHistograms.h"

#include <algorithm>
#include <cmath>

void FileHistograms::configureForFile (double durationSeconds)
{
    // A 10 s file gives 12 / 0.2 = 60 slots; a negative duration still gives 5.
    const int ringSize = std::max (1, (int) std::ceil (std::max (durationSeconds + 2.0, 1.0) / intervalSeconds));
    loudness.configure (bins, -60.0f, 0.0f, intervalSeconds, ringSize);
    crest.configure (bins, 0.0f, 30.0f, intervalSeconds, ringSize);
}

void FileHistograms::reset() noexcept
{
    loudness.reset();
    crest.reset();
}
