/*
 * Turns audio into K-weighted mean energies and derives the loudness readings from them.
 * processChunk() filters and squares samples into 100 ms sums, and closeSubBlock() appends one
 * energy over the last four sums and one over the last thirty to fixed-capacity stores. An entry
 * is written before its raised count is released, so a reader that acquires the count sees the
 * entries below it. fullReset() changes a generation number, which the integrated and range
 * readers check before and after reading to reject values that straddle a reset.
 */
#include "LoudnessTracker.h"

#include <limits>

namespace kestovar::dsp
{

namespace
{
    // Pre-filter constants: the shelf and high-pass analog prototypes expressed as
    // Ω = π·f / fs with their Q and gains, as in the published design.
    constexpr double shelfOmegaTimesRate = 5284.078578647624;   // π · 1681.974450955533 Hz
    constexpr double shelfQ = 0.7071752369554193;
    constexpr double shelfVh = 1.5848647011302448;              // +4 dB high-frequency gain
    constexpr double shelfVb = 1.2587209302323195;
    constexpr double highPassOmegaTimesRate = 119.8061151453059; // π · 38.13547087602444 Hz
    constexpr double highPassQ = 0.5003270373238773;

    // The design is computed in double and narrowed only here. The state is cleared because delay
    // values built up with other coefficients do not fit the new ones.
    void assign (BiquadSection& section, const KWeightingDesign::Coefficients& c) noexcept
    {
        section.b0 = (float) c.b0;
        section.b1 = (float) c.b1;
        section.b2 = (float) c.b2;
        section.a1 = (float) c.a1;
        section.a2 = (float) c.a2;
        section.clearState();
    }

    bool isFinite (float v) noexcept { return std::isfinite (v); }
}

// Bilinear-transform design with K = tan(π·f / fs), about 0.1105 for the shelf at 48 kHz. The
// denominators are divided by a0, so the sections need no a0 of their own. The rate must exceed
// twice the shelf frequency (about 3364 Hz), where the tangent has its pole.
KWeightingDesign designKWeighting (double fs) noexcept
{
    KWeightingDesign d {};

    {
        const double K = std::tan (shelfOmegaTimesRate / fs);
        const double a0 = 1.0 + K / shelfQ + K * K;
        // These terms give a gain of 1 at DC (both coefficient sums are 4K²/a0) and of shelfVh at
        // Nyquist (4·shelfVh/a0 over 4/a0).
        d.shelf.b0 = (shelfVh + shelfVb * K / shelfQ + K * K) / a0;
        d.shelf.b1 = 2.0 * (K * K - shelfVh) / a0;
        d.shelf.b2 = (shelfVh - shelfVb * K / shelfQ + K * K) / a0;
        d.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        d.shelf.a2 = (1.0 - K / shelfQ + K * K) / a0;
    }
    {
        const double K = std::tan (highPassOmegaTimesRate / fs);
        const double a0 = 1.0 + K / highPassQ + K * K;
        // The numerator stays 1, −2, 1: the published pre-filter has unity passband gain
        // with this form, and normalising it by a0 would read every programme low.
        d.highPass.b0 = 1.0;
        d.highPass.b1 = -2.0;
        d.highPass.b2 = 1.0;
        d.highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        d.highPass.a2 = (1.0 - K / highPassQ + K * K) / a0;
    }
    return d;
}

// Finds the smallest float energy that passes the gate, so that comparing energies decides exactly
// as comparing their LUFS values would, without a logarithm per entry. This relies on
// energyToLufs() never falling as the energy rises.
float minimumEnergyAtOrAbove (double gateLufs) noexcept
{
    // If even zero energy passes, the threshold has to admit every energy.
    if (energyToLufs (0.0) >= gateLufs)
        return -std::numeric_limits<float>::infinity();

    const auto passes = [gateLufs] (float e) { return energyToLufs ((double) e) >= gateLufs; };
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Inverts LUFS = −0.691 + 10·log10(energy): a gate of −70 gives about 1.17e-7. Rounding can
    // land on either side of the true limit, so the loops step up to a passing float, then down to
    // the lowest one.
    float t = (float) std::pow (10.0, (gateLufs + 0.691) / 10.0);
    while (! passes (t) && t < inf)
        t = std::nextafter (t, inf);
    while (t > 0.0f && passes (std::nextafter (t, 0.0f)))
        t = std::nextafter (t, 0.0f);
    return t;
}

// Needs `v` in ascending order and `energySum` as the sum of the energies behind those same
// values, because the gate is relative to the mean energy and not to the mean of the LUFS values.
float loudnessRangeOfSorted (const std::vector<double>& v, double energySum) noexcept
{
    if (v.empty())
        return 0.0f;

    constexpr double relativeGateLu = -20.0;
    const double gate = energyToLufs (energySum / (double) v.size()) + relativeGateLu;
    const auto first = std::lower_bound (v.begin(), v.end(), gate);
    const auto m = (size_t) std::distance (first, v.end());
    if (m < 2)
        return 0.0f;

    const auto offset = (size_t) std::distance (v.begin(), first);
    // Interpolates linearly between neighbours of the gated part. With m = 11, the 0.95 point is x
    // = 9.5, halfway between entries 9 and 10, and the 0.10 point is entry 1.
    const auto percentile = [&] (double p)
    {
        const double x = p * (double) (m - 1);
        const auto lo = (size_t) std::floor (x);
        const auto hi = (size_t) std::ceil (x);
        if (lo == hi)
            return v[offset + lo];
        const double f = x - (double) lo;
        return (1.0 - f) * v[offset + lo] + f * v[offset + hi];
    };
    return (float) (percentile (0.95) - percentile (0.10));
}

//==============================================================================
template <int Size>
double LoudnessTracker::SubBlockRing<Size>::energy() const noexcept
{
    // Sums every record whatever `filled` says, so callers check for a full ring first. The
    // channel means are added, not averaged; −1 means no samples, which keeps that case apart from
    // silence at 0.
    double sumL = 0.0, sumR = 0.0;
    long long n = 0;
    for (const auto& r : records)
    {
        sumL += r.sumL;
        sumR += r.sumR;
        n += r.count;
    }
    return n > 0 ? sumL / (double) n + sumR / (double) n : -1.0;
}

void LoudnessTracker::prepare (double sampleRate)
{
    const auto design = designKWeighting (sampleRate);
    for (auto& s : shelf)
        assign (s, design.shelf);
    for (auto& s : highPass)
        assign (s, design.highPass);

    // 4800 samples at 48 kHz. The minimum of 1 keeps processChunk() advancing at tiny rates.
    samplesPer100ms = std::max (1, (int) std::lround (0.1 * sampleRate));
    capacity = storeCapacity;

    // Atomics cannot be moved, so a size change builds new vectors; an unchanged size keeps the
    // storage in place and only zeroes it.
    if (blockEnergies.size() != (size_t) capacity)
    {
        blockEnergies = std::vector<std::atomic<float>> ((size_t) capacity);
        shortTermEnergies = std::vector<std::atomic<float>> ((size_t) capacity);
    }
    else
    {
        for (auto& e : blockEnergies)
            e.store (0.0f, std::memory_order_relaxed);
        for (auto& e : shortTermEnergies)
            e.store (0.0f, std::memory_order_relaxed);
    }

    fullReset();
}

// Drops filter memory and partial sums but leaves the published entries and counts alone.
void LoudnessTracker::clearRunningState() noexcept
{
    for (auto& s : shelf)
        s.clearState();
    for (auto& s : highPass)
        s.clearState();
    subBlockSums = {};
    subBlockCount = 0;
    momentaryRing.clear();
    shortTermRing.clear();
}

void LoudnessTracker::fullReset() noexcept
{
    clearRunningState();
    // The old energies stay in the stores; a zero count is what hides them from readers.
    blockCount.store (0, std::memory_order_relaxed);
    shortTermCount.store (0, std::memory_order_relaxed);
    capacityReached.store (false, std::memory_order_relaxed);
    // Entries written after this point belong to the new generation; the fence orders the
    // generation change before them for readers that validate with an acquire fence.
    generation.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
}

// A NaN or infinity in a recursive filter would feed back into every later output. Both sections
// of the affected channel are cleared, since one feeds the other; the other channel keeps its
// state.
void LoudnessTracker::guardFilterStates() noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& a = shelf[ch];
        auto& b = highPass[ch];
        if (! (isFinite (a.z1) && isFinite (a.z2) && isFinite (b.z1) && isFinite (b.z2)))
        {
            a.clearState();
            b.clearState();
        }
    }
}

void LoudnessTracker::processChunk (const float* const* channels, int numChannels, int numFrames) noexcept
{
    if (numFrames <= 0 || numChannels <= 0 || samplesPer100ms <= 0)
        return;

    guardFilterStates();

    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : nullptr;
    int position = 0;

    while (position < numFrames)
    {
        // Stops at the sub-block boundary, so the 100 ms grid does not depend on chunk sizes. With
        // 4600 of 4800 samples collected, a 512-frame chunk runs 200 frames, closes the sub-block,
        // then runs 312.
        const int run = std::min (numFrames - position, samplesPer100ms - subBlockCount);
        double sumL = 0.0, sumR = 0.0;

        // The loops work on copies of the filter state, which can stay in registers; without the
        // write-back below, the next run would continue from stale state.
        auto sL = shelf[0], hL = highPass[0];
        if (right != nullptr)
        {
            auto sR = shelf[1], hR = highPass[1];
            for (int i = position; i < position + run; ++i)
            {
                const double yL = hL.process (sL.process (left[i]));
                const double yR = hR.process (sR.process (right[i]));
                sumL += yL * yL;
                sumR += yR * yR;
            }
            shelf[1] = sR;
            highPass[1] = hR;
        }
        else
        {
            // sumR stays 0 here, so one channel reads about 3 LU below the same signal fed to
            // both.
            for (int i = position; i < position + run; ++i)
            {
                const double yL = hL.process (sL.process (left[i]));
                sumL += yL * yL;
            }
        }
        shelf[0] = sL;
        highPass[0] = hL;

        subBlockSums[0] += sumL;
        subBlockSums[1] += sumR;
        subBlockCount += run;
        position += run;

        if (subBlockCount >= samplesPer100ms)
            closeSubBlock();
    }
}

// Once the rings are full, each closed sub-block yields one new entry per store: 100 sub-blocks
// (10 s) give 97 four-part and 71 thirty-part energies. A full store takes no more entries and
// raises capacityReached instead.
void LoudnessTracker::closeSubBlock() noexcept
{
    const SubBlock closed { subBlockSums[0], subBlockSums[1], subBlockCount };

    momentaryRing.records[(size_t) momentaryRing.writeIndex] = closed;
    shortTermRing.push (closed);

    const int stCount = shortTermCount.load (std::memory_order_relaxed);
    if (stCount < capacity)
    {
        if (shortTermRing.filled == 30)
        {
            const double e = shortTermRing.energy();
            if (e >= 0.0)
            {
                shortTermEnergies[(size_t) stCount].store ((float) e, std::memory_order_relaxed);
                shortTermCount.store (stCount + 1, std::memory_order_release);
            }
        }
    }
    else
    {
        capacityReached.store (true, std::memory_order_relaxed);
    }

    momentaryRing.writeIndex = (momentaryRing.writeIndex + 1) % 4;
    momentaryRing.filled = std::min (momentaryRing.filled + 1, 4);
    subBlockSums = {};
    subBlockCount = 0;

    const int bCount = blockCount.load (std::memory_order_relaxed);
    if (bCount >= capacity)
    {
        capacityReached.store (true, std::memory_order_relaxed);
    }
    else if (momentaryRing.filled == 4)
    {
        // Read after the new record is in place, so it covers the newest 400 ms; consecutive
        // values share three of their four sub-blocks.
        const double e = momentaryRing.energy();
        if (e >= 0.0)
        {
            blockEnergies[(size_t) bCount].store ((float) e, std::memory_order_relaxed);
            blockCount.store (bCount + 1, std::memory_order_release);
        }
    }
}

//==============================================================================
float LoudnessTracker::computeIntegratedLufs() const noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int gen = generation.load (std::memory_order_acquire);
        const int count = blockCount.load (std::memory_order_acquire);
        if (count <= 0)
            return -144.0f;
        // Entries below the count do not change within a generation, so generation and count
        // identify the result. The cache itself is unsynchronised, which is why only one reader
        // may call at a time.
        if (integratedCache.generation == gen && integratedCache.blockCount == count)
            return integratedCache.lufs;

        const float lufs = gatedIntegratedLufs ([this] (int i) { return getBlockEnergy (i); }, count);

        // Keeps the relaxed entry reads ahead of the second generation check.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (generation.load (std::memory_order_relaxed) != gen)
            continue; // a reset overlapped the read: what we summed may mix generations

        integratedCache = { gen, count, lufs };
        return lufs;
    }
    return -144.0f;
}

// Works incrementally: the sorted values persist between calls and only new entries are merged in.
// After four attempts disturbed by resets it gives up and returns 0.
float LoudnessTracker::getLoudnessRangeDb() const
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int gen = generation.load (std::memory_order_acquire);
        const int n = shortTermCount.load (std::memory_order_acquire);

        if (rangeGeneration != gen)
        {
            rangeGeneration = gen;
            rangeValues.clear();
            // Reserving the full store size up front spares later insertions a reallocation.
            rangeValues.reserve ((size_t) storeCapacity);
            rangeEnergySum = 0.0;
            rangeProcessed = 0;
            rangeCache.shortTermCount = -1;
        }
        if (n == 0)
            return 0.0f;

        // Taken from the list size, not rangeProcessed, because entries below −70 LUFS are
        // processed but not kept.
        const auto firstNew = rangeValues.size();
        // Each single insertion shifts the tail of the list, so a large backlog is appended,
        // sorted and merged once instead.
        const bool bulk = n - rangeProcessed > 64;
        for (int i = rangeProcessed; i < n; ++i)
        {
            const double e = (double) getShortTermEnergy (i);
            const double l = energyToLufs (e);
            if (l < -70.0)
                continue;
            rangeEnergySum += e;
            if (bulk)
                rangeValues.push_back (l);
            else
                rangeValues.insert (std::upper_bound (rangeValues.begin(), rangeValues.end(), l), l);
        }
        if (bulk)
        {
            const auto middle = rangeValues.begin() + (std::ptrdiff_t) firstNew;
            std::sort (middle, rangeValues.end());
            std::inplace_merge (rangeValues.begin(), middle, rangeValues.end());
        }
        rangeProcessed = n;

        std::atomic_thread_fence (std::memory_order_acquire);
        if (generation.load (std::memory_order_relaxed) != gen)
        {
            rangeGeneration = -1; // merged values may mix generations: start over
            continue;
        }

        // The count alone is enough as a key, since a generation change sets it to −1 above.
        if (rangeCache.shortTermCount == n)
            return rangeCache.lu;

        const float lu = loudnessRangeOfSorted (rangeValues, rangeEnergySum);
        rangeCache = { n, lu };
        return lu;
    }
    return 0.0f;
}

// Reports the newest stored entry, so the reading holds its last value once the store is full.
float LoudnessTracker::getMomentaryLufs() const noexcept
{
    const int count = getBlockCount();
    return count > 0 ? (float) energyToLufs (getBlockEnergy (count - 1)) : -144.0f;
}

float LoudnessTracker::getShortTermLufs() const noexcept
{
    const int count = getShortTermCount();
    return count > 0 ? (float) energyToLufs (getShortTermEnergy (count - 1)) : -144.0f;
}

} // namespace kestovar::dsp
