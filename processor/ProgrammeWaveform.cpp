/*
 * Turns a stream of audio frames into column summaries that other threads can read while it runs.
 * prepare() has to come first: it derives the filter coefficients and column lengths, measures the
 * reference levels and empties the stores. After that, pushBlock() splits each frame into bands
 * and adds it to one or two open columns, and a column that is full is copied into its store and
 * its count published. A full overview is halved in place, while the detail ring overwrites its
 * oldest slot. The sequence counter lets readOverview() discard a copy that overlapped a clear or
 * a merge.
 */
#include "ProgrammeWaveform.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
// The reference signal: 160 equal-amplitude partials spread logarithmically from 20 Hz to
// min(0.45 × rate, 20 kHz), started at multiples of the golden angle so that their peaks
// do not line up.
constexpr int referencePartials = 160;
constexpr double referenceLowestHz = 20.0;
constexpr double referenceHighestHz = 20000.0;
constexpr double referenceNyquistShare = 0.45;
constexpr double goldenAngle = 2.399963229728653;
// The partials together can never exceed 0.5 in magnitude: 160 × 0.003125.
constexpr double referenceAmplitude = 0.5 / referencePartials;
// The 200 Hz low-pass has a time constant of about 0.8 ms, so a quarter second leaves nothing of
// its start from zero.
constexpr double referenceSettlingSeconds = 0.25;

// At 48 kHz this gives 240 frames per column, so the 16384 columns hold about 82 seconds before
// the first merge.
constexpr double overviewColumnSeconds = 0.005;
// At 48 kHz, 60 × 48000 / 12288 = 234.4, rounded to 234 frames per column, so the ring spans about
// 59.9 seconds.
constexpr double detailRingSeconds = 60.0;
constexpr int minimumColumnFrames = 16;
} // namespace

// At 48 kHz, 200 Hz gives about 0.0258 and 3 kHz about 0.325. The rate must be positive; prepare()
// replaces any other value before calling this.
float ProgrammeWaveform::onePoleCoefficient (double cornerHz, double rate) noexcept
{
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / rate));
}

ProgrammeWaveform::ProgrammeWaveform()
{
    // 0 dB is neutral for a reader that subtracts these levels before prepare() has measured them.
    for (auto& level : referenceBandDb)
        level.store (0.0, std::memory_order_relaxed);
}

ProgrammeWaveform::~ProgrammeWaveform() = default;

//==============================================================================
ProgrammeWaveform::BandSplit::Energies ProgrammeWaveform::BandSplit::process (float left, float right) noexcept
{
    // Each state moves towards the input by its coefficient's share of the difference. The states
    // carry over from frame to frame, so frames must arrive in order and exactly once.
    state[0] += (left - state[0]) * coefficient200;
    state[1] += (right - state[1]) * coefficient200;
    state[2] += (left - state[2]) * coefficient3k;
    state[3] += (right - state[3]) * coefficient3k;

    // Low is the 200 Hz low-pass, mid the difference of the two low-passes and high what the 3 kHz
    // one leaves, so the three signals add up to the input again. Their energies need not add up
    // to the input's energy, because the gentle filter slopes overlap.
    const float lowL = state[0], lowR = state[1];
    const float midL = state[2] - state[0], midR = state[3] - state[1];
    const float highL = left - state[2], highR = right - state[3];

    return { (double) lowL * lowL + (double) lowR * lowR,
             (double) midL * midL + (double) midR * midR,
             (double) highL * highL + (double) highR * highR };
}

// Energies stay sums here rather than means, so columns can later be combined by plain addition;
// dividing by the frame count gives the mean.
void ProgrammeWaveform::accumulate (ColumnSummary& column, float left, float right, const BandSplit::Energies& energies) noexcept
{
    column.minL = std::min (column.minL, left);
    column.maxL = std::max (column.maxL, left);
    column.minR = std::min (column.minR, right);
    column.maxR = std::max (column.maxR, right);
    column.lowEnergy += energies.low;
    column.midEnergy += energies.mid;
    column.highEnergy += energies.high;
    column.frames += 1.0;
}

// The stores are relaxed and order nothing by themselves: the caller puts a release fence before
// them and publishes its count with release afterwards. The index is not checked and must lie
// below Columns.
template <std::size_t Columns>
void ProgrammeWaveform::storeColumn (std::array<std::array<std::atomic<float>, Columns>, planeCount>& planes, int index,
                                     const ColumnSummary& column) noexcept
{
    const auto i = (size_t) index;
    planes[minLPlane][i].store (column.minL, std::memory_order_relaxed);
    planes[maxLPlane][i].store (column.maxL, std::memory_order_relaxed);
    planes[minRPlane][i].store (column.minR, std::memory_order_relaxed);
    planes[maxRPlane][i].store (column.maxR, std::memory_order_relaxed);
    planes[lowEnergyPlane][i].store ((float) column.lowEnergy, std::memory_order_relaxed);
    planes[midEnergyPlane][i].store ((float) column.midEnergy, std::memory_order_relaxed);
    planes[highEnergyPlane][i].store ((float) column.highEnergy, std::memory_order_relaxed);
    planes[framesPlane][i].store ((float) column.frames, std::memory_order_relaxed);
}

//==============================================================================
void ProgrammeWaveform::prepare (double rate) noexcept
{
    prepared.store (false, std::memory_order_relaxed);

    // The comparison also sends a NaN rate to the default.
    const double r = rate > 0.0 ? rate : 44100.0;
    sampleRate.store (r, std::memory_order_relaxed);
    bands.coefficient200 = onePoleCoefficient (lowBandEdgeHz, r);
    bands.coefficient3k = onePoleCoefficient (highBandEdgeHz, r);

    // Reference levels: the partials' sum as both channels through the band split, from
    // zero state, after a quarter second of settling. Each partial advances by rotation.
    {
        // A copy takes the coefficients just set but keeps the measurement out of the live filter
        // state.
        BandSplit split = bands;
        split.state = {};

        std::array<std::complex<double>, referencePartials> phasor;
        std::array<std::complex<double>, referencePartials> step;
        // At 48 kHz the cap of 20 kHz applies; at 44.1 kHz the top partial lies at 19845 Hz.
        const double highestHz = std::min (referenceNyquistShare * r, referenceHighestHz);
        for (int i = 0; i < referencePartials; ++i)
        {
            // The first partial falls on 20 Hz and the last on highestHz. With 20 kHz at the top,
            // each is about 4.4 % above the one before.
            const double hz = referenceLowestHz * std::pow (highestHz / referenceLowestHz, (double) i / (referencePartials - 1));
            const double startPhase = std::fmod (i * goldenAngle, 2.0 * juce::MathConstants<double>::pi);
            phasor[(size_t) i] = std::polar (1.0, startPhase);
            step[(size_t) i] = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz / r);
        }

        // One second is measured after the settling time. At 48 kHz that makes 60000 samples of
        // 160 rotations each, so prepare() is far too costly to call for every block.
        const auto measured = (std::int64_t) std::llround (r);
        const auto settling = (std::int64_t) std::llround (referenceSettlingSeconds * r);
        std::array<double, 3> sums {};

        for (std::int64_t n = 0; n < measured + settling; ++n)
        {
            double value = 0.0;
            for (int i = 0; i < referencePartials; ++i)
            {
                // The imaginary part is the sine. It is read before the rotation, so the first
                // sample uses the start phases themselves.
                value += phasor[(size_t) i].imag();
                phasor[(size_t) i] *= step[(size_t) i];
            }
            const auto sample = (float) (referenceAmplitude * value);
            const auto energies = split.process (sample, sample);

            if (n >= settling)
            {
                sums[0] += energies.low;
                sums[1] += energies.mid;
                sums[2] += energies.high;
            }

            // Keeps the rotations on the unit circle over long runs.
            if ((n & 4095) == 4095)
                for (auto& p : phasor)
                    p /= std::abs (p);
        }

        // The mean energy per frame over both channels, in dB. The floor of 1e-30 turns silence
        // into −300 dB instead of minus infinity, and the divisor of at least 1 covers rates that
        // round to zero.
        for (int b = 0; b < 3; ++b)
            referenceBandDb[(size_t) b].store (10.0 * std::log10 (std::max (sums[(size_t) b] / (double) std::max<std::int64_t> (measured, 1), 1e-30)),
                                               std::memory_order_relaxed);
    }

    // Must be set before clear(), which copies it into the working and the published column
    // length.
    initialOverviewColumnFrames = std::max (minimumColumnFrames, (int) std::lround (overviewColumnSeconds * r));
    detailFramesPerColumn = std::max (minimumColumnFrames, (int) std::lround (detailRingSeconds * r / detailCapacity));
    detailColumnFrames.store (detailFramesPerColumn, std::memory_order_relaxed);

    clear();
    // Pairs with the acquire load in pushBlock(): whoever sees true also sees the coefficients,
    // column lengths and emptied stores.
    prepared.store (true, std::memory_order_release);
}

void ProgrammeWaveform::clear() noexcept
{
    // Makes the sequence odd. The fence keeps the stores below from becoming visible ahead of it,
    // so a reader that picks up a cleared value finds the sequence changed when it checks again.
    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (auto& plane : overview)
        for (auto& value : plane)
            value.store (0.0f, std::memory_order_relaxed);
    for (auto& plane : detail)
        for (auto& value : plane)
            value.store (0.0f, std::memory_order_relaxed);

    overviewColumn = {};
    detailColumn = {};
    bands.state = {};

    overviewCount = 0;
    overviewFill = 0;
    // Undoes the doublings of earlier merges.
    overviewColumnFrames = initialOverviewColumnFrames;
    detailCount = 0;
    detailFill = 0;
    detailWriteIndex = 0;
    detailColumnsTotal = 0;
    totalFrames = 0;

    publishedOverviewCount.store (0, std::memory_order_relaxed);
    publishedOverviewColumnFrames.store (initialOverviewColumnFrames, std::memory_order_relaxed);
    publishedDetailCount.store (0, std::memory_order_relaxed);
    publishedDetailWriteIndex.store (0, std::memory_order_relaxed);
    publishedDetailColumnsTotal.store (0, std::memory_order_relaxed);
    publishedTotalFrames.store (0, std::memory_order_relaxed);

    // Even again; the release makes everything cleared above visible to a reader that acquires
    // this value.
    sequence.fetch_add (1, std::memory_order_release);
}

//==============================================================================
void ProgrammeWaveform::pushBlock (const juce::AudioBuffer<float>& buffer, bool alsoOverview) noexcept
{
    if (! prepared.load (std::memory_order_acquire))
        return;

    const int numFrames = buffer.getNumSamples();
    if (numFrames <= 0 || buffer.getNumChannels() <= 0)
        return;

    // Only a difference counts, so several requests between two blocks lead to a single clear. An
    // empty block returns before this point and leaves the request pending.
    const int generation = resetGeneration.load (std::memory_order_acquire);
    if (generation != seenResetGeneration)
    {
        seenResetGeneration = generation;
        clear();
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;

    for (int i = 0; i < numFrames; ++i)
    {
        // Runs once per frame whether or not the overview is fed, so both stores share the same
        // filter history and energies.
        const auto energies = bands.process (left[i], right[i]);

        if (alsoOverview)
        {
            accumulate (overviewColumn, left[i], right[i], energies);
            // The fill carries over between blocks, so column edges do not depend on block size:
            // with 240-frame columns, a first block of 512 frames completes two and leaves 32
            // frames in the open one.
            if (++overviewFill >= overviewColumnFrames)
                completeOverviewColumn();
        }

        accumulate (detailColumn, left[i], right[i], energies);
        if (++detailFill >= detailFramesPerColumn)
            completeDetailColumn();
    }

    if (alsoOverview)
    {
        // Also counts the frames of the open column, so it can be ahead of what the published
        // columns hold.
        totalFrames += numFrames;
        publishedTotalFrames.store (totalFrames, std::memory_order_release);
    }
}

void ProgrammeWaveform::completeOverviewColumn() noexcept
{
    // The merge waits until a further column needs room, so a completely full store stays readable
    // until then. Afterwards overviewCount is a valid index again.
    if (overviewCount == overviewCapacity)
        mergeOverview();

    // Orders this column's stores after any earlier sequence change, so that a reader who
    // sees them also sees the merge or clear that invalidates its copy.
    std::atomic_thread_fence (std::memory_order_release);
    storeColumn (overview, overviewCount, overviewColumn);

    overviewColumn = {};
    ++overviewCount;
    // The release pairs with the acquire load in readOverview(): a reader that sees the new count
    // sees the whole column.
    publishedOverviewCount.store (overviewCount, std::memory_order_release);
    overviewFill = 0;
}

// Halves the overview in place: columns 0 and 1 become 0, 2 and 3 become 1, up to 16382 and 16383,
// which become 8191. Going upwards is essential, because a target never lies above its sources and
// so no column is overwritten before it has been read.
void ProgrammeWaveform::mergeOverview() noexcept
{
    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    constexpr int half = overviewCapacity / 2;
    for (int j = 0; j < half; ++j)
    {
        const auto a = (size_t) (2 * j), b = a + 1, target = (size_t) j;
        auto merged = [&] (Plane plane, auto combine)
        {
            auto& values = overview[(size_t) plane];
            values[target].store (combine (values[a].load (std::memory_order_relaxed), values[b].load (std::memory_order_relaxed)),
                                  std::memory_order_relaxed);
        };
        const auto lower = [] (float x, float y) { return std::min (x, y); };
        const auto upper = [] (float x, float y) { return std::max (x, y); };
        const auto sum = [] (float x, float y) { return x + y; };

        // Extremes combine by minimum and maximum, energies and frames by addition, so a merge
        // costs time resolution but keeps peaks and mean energies.
        merged (minLPlane, lower);
        merged (maxLPlane, upper);
        merged (minRPlane, lower);
        merged (maxRPlane, upper);
        merged (lowEnergyPlane, sum);
        merged (midEnergyPlane, sum);
        merged (highEnergyPlane, sum);
        merged (framesPlane, sum);
    }

    for (auto& plane : overview)
        for (int j = half; j < overviewCapacity; ++j)
            plane[(size_t) j].store (0.0f, std::memory_order_relaxed);

    overviewCount = half;
    overviewColumnFrames *= 2;
    publishedOverviewCount.store (overviewCount, std::memory_order_relaxed);
    publishedOverviewColumnFrames.store (overviewColumnFrames, std::memory_order_relaxed);

    sequence.fetch_add (1, std::memory_order_release);
}

void ProgrammeWaveform::completeDetailColumn() noexcept
{
    // As for the overview: a reader who sees the new values of a reused slot also sees
    // the counts that tell it the slot moved on.
    std::atomic_thread_fence (std::memory_order_release);
    // Once the ring is full, this overwrites the oldest column. The sequence stays unchanged, so
    // it cannot tell a reader of the ring about the overwrite.
    storeColumn (detail, detailWriteIndex, detailColumn);

    detailWriteIndex = (detailWriteIndex + 1) % detailCapacity;
    detailCount = std::min (detailCount + 1, detailCapacity);
    // Unlike the index and the count, this neither wraps nor stops at the capacity, which lets
    // reduceDetailLogicalAt() work out the oldest slot from this number alone.
    ++detailColumnsTotal;

    publishedDetailWriteIndex.store (detailWriteIndex, std::memory_order_release);
    publishedDetailCount.store (detailCount, std::memory_order_release);
    publishedDetailColumnsTotal.store (detailColumnsTotal, std::memory_order_release);

    detailColumn = {};
    detailFill = 0;
}

//==============================================================================
ProgrammeWaveform::ColumnSummary ProgrammeWaveform::reduceDetailLogicalAt (std::int64_t totalColumns, int first, int last) const noexcept
{
    ColumnSummary result;
    // Derived from the caller's total, not the published count, so several calls with the same
    // total refer to the same columns even while the writer appends.
    const auto kept = (int) std::min<std::int64_t> (totalColumns, detailCapacity);
    if (kept <= 0)
        return result;

    // Needs at least one kept column, hence the return above. A range beyond the end shrinks to
    // the newest column, and a reversed one to its first.
    first = std::clamp (first, 0, kept - 1);
    last = std::min (last, kept - 1);
    if (last < first)
        last = first;

    // A full ring's next write position is also its oldest slot. With a total of 12290 that is
    // slot 2, so logical column 0 reads slot 2 and column 12287 wraps round to slot 1.
    const int oldest = kept < detailCapacity ? 0 : (int) (totalColumns % detailCapacity);

    for (int logical = first; logical <= last; ++logical)
    {
        const auto slot = (size_t) ((oldest + logical) % detailCapacity);
        result.minL = std::min (result.minL, detail[minLPlane][slot].load (std::memory_order_relaxed));
        result.maxL = std::max (result.maxL, detail[maxLPlane][slot].load (std::memory_order_relaxed));
        result.minR = std::min (result.minR, detail[minRPlane][slot].load (std::memory_order_relaxed));
        result.maxR = std::max (result.maxR, detail[maxRPlane][slot].load (std::memory_order_relaxed));
        result.lowEnergy += detail[lowEnergyPlane][slot].load (std::memory_order_relaxed);
        result.midEnergy += detail[midEnergyPlane][slot].load (std::memory_order_relaxed);
        result.highEnergy += detail[highEnergyPlane][slot].load (std::memory_order_relaxed);
        result.frames += detail[framesPlane][slot].load (std::memory_order_relaxed);
    }
    return result;
}

int ProgrammeWaveform::readOverview (OverviewState& state, float* const* planes, int firstColumn, int maxColumns, int attempts) const noexcept
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const int before = sequence.load (std::memory_order_acquire);
        // An odd value means the store is being rewritten. Trying again uses up one of the
        // attempts, so the loop is bounded.
        if ((before & 1) != 0)
            continue;

        state.count = publishedOverviewCount.load (std::memory_order_acquire);
        state.columnFrames = publishedOverviewColumnFrames.load (std::memory_order_relaxed);
        state.totalFrames = publishedTotalFrames.load (std::memory_order_relaxed);

        // With 120 columns published, a request for 50 from column 100 copies 20, and one starting
        // at 200 copies none and returns 0, which still counts as success. A negative start is
        // treated as 0.
        const int start = std::max (firstColumn, 0);
        const int end = std::min (state.count, start + std::max (maxColumns, 0));
        const int copied = std::max (end - start, 0);

        for (int p = 0; p < planeCount; ++p)
            if (planes[p] != nullptr)
                for (int i = 0; i < copied; ++i)
                    planes[p][i] = overview[(size_t) p][(size_t) (start + i)].load (std::memory_order_relaxed);

        // Keeps the copying loads ahead of the second sequence reading, without which an
        // overlapping merge could go unnoticed. Appends during the copy do no harm, since they
        // only write beyond the count read above.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return copied;
    }
    return -1;
}
