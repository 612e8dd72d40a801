/*
 * Samples a tracker's running band averages at a fixed frame interval and packs them into 16-bit
 * rows allocated once at the start. After start(), feed() cuts the incoming frames at row
 * boundaries, capture() writes the row at `count`, and finish() compares the rows taken with the
 * rows expected. A start that fails leaves the builder inactive, so frames still reach the tracker
 * but no rows are written. Split builders share one store, each with its own counters and band
 * range, and must be joined before finish().
 */
#include "ThirdOctaveMomentStore.h"

#include <algorithm>
#include <cmath>
#include <new>

using Builder = ThirdOctaveMomentStore::Builder;

Builder Builder::start (const ThirdOctaveStereoTracker& tracker, std::int64_t lengthSamples) noexcept
{
    Builder b;

    auto* created = new (std::nothrow) ThirdOctaveMomentStore();
    if (created == nullptr)
        return b;
    try
    {
        b.store.reset (created); // deletes `created` itself when the control block fails
    }
    catch (const std::bad_alloc&)
    {
        return b;
    }

    auto& s = *b.store;
    const double rate = tracker.leftBank.sampleRate;
    s.sampleRate = rate;
    s.lengthSamples = lengthSamples;

    if (! tracker.prepared || ! (rate > 0.0))
    {
        s.state = notPrepared;
        return b;
    }

    // 48000 Hz gives 4800 frames per row, and 11025 Hz rounds 1102.5 up to 1103. The minimum of 1
    // keeps the division below valid at rates under 5 Hz.
    s.interval = std::max<std::int64_t> (1, std::llround (rate / rowsPerSecond));
    for (int k = 0; k < bandCount; ++k)
        if (tracker.leftBank.bandEnabled[(size_t) k])
            s.bandMask |= 1u << k;

    if (lengthSamples < 0)
    {
        s.state = tooLarge;
        return b;
    }

    // Row 0 before the first frame, one per whole interval, one for a partial last interval.
    const std::int64_t expected = lengthSamples / s.interval + (lengthSamples % s.interval != 0 ? 1 : 0) + 1;
    // With an interval of 4800, 10000 frames need 2 whole rows, 1 partial and row 0, so 4.
    if (expected > maxRows)
    {
        s.state = tooLarge;
        return b;
    }

    try
    {
        // Sized in full here, so capture() never allocates and split builders can write through
        // stable pointers.
        s.rows.assign ((size_t) (expected * valuesPerRow), 0);
    }
    catch (const std::bad_alloc&)
    {
        std::vector<std::int16_t>().swap (s.rows);
        s.state = allocationFailed;
        return b;
    }

    b.capacity = expected;
    b.count = 0;
    b.active = true;
    b.capture (tracker);
    return b;
}

void Builder::capture (const ThirdOctaveStereoTracker& tracker) noexcept
{
    if (! active || count >= capacity)
        return;

    auto& s = *store;
    const auto& bank = tracker.leftBank;
    std::int16_t* row = s.rows.data() + count * valuesPerRow;

    for (int k = firstBand; k < endBand; ++k)
    {
        const auto band = (size_t) k;
        const double g = bank.bandGain[band];
        const double energies[sourceCount] = {
            0.5 * (tracker.leftAverage[band] + tracker.rightAverage[band]) * g,
            g * tracker.leftAverage[band],
            g * tracker.rightAverage[band],
            g * tracker.midAverage[band],
            g * tracker.sideAverage[band]
        };

        for (int source = 0; source < sourceCount; ++source)
        {
            // Source 2, band 5 lands at 2 · 31 + 5 = 67 within the row.
            std::int16_t& value = row[source * bandCount + k];
            const double e = energies[source];

            // The mask was fixed by start(), so absence is the same in every row. The negated
            // comparison below also sends NaN to noValue before the logarithm.
            if ((s.bandMask & (1u << k)) == 0)
                value = bandAbsent;
            else if (! bank.bandEnabled[band] || ! (e > 0.0))
                value = noValue;
            else
            {
                // An energy of 0.001 becomes -3000, that is -30.00 dB. The range is tested while
                // the level is still a double, because converting an out-of-range value to 16 bits
                // would be undefined. Zero energy shares the noValue code but is not counted as an
                // underflow.
                const double level = std::rint (1000.0 * std::log10 (e));
                if (level < -largestLevel)
                {
                    value = noValue;
                    ++underflows;
                }
                else if (level > largestLevel)
                {
                    value = overflow;
                    ++overflows;
                }
                else
                {
                    value = (std::int16_t) level;
                }
            }
        }
    }
    ++count;
}

void Builder::feed (ThirdOctaveStereoTracker& tracker, const float* left, const float* right, int numFrames) noexcept
{
    const std::int64_t interval = store != nullptr ? store->interval : 0;

    for (int done = 0; done < numFrames;)
    {
        // With interval 4800 and 4000 frames since the last row, a 1024-frame call is fed as 800,
        // a row, then 224. Rows therefore fall on the same frames whatever the caller's block
        // size.
        const std::int64_t room = interval > 0 ? interval - framesSinceRow : numFrames - done;
        const int chunk = (int) std::min<std::int64_t> (numFrames - done, room);

        tracker.processBlock (left + done, right + done, chunk);
        done += chunk;

        if (interval > 0)
        {
            framesSinceRow += chunk;
            if (framesSinceRow >= interval)
            {
                capture (tracker);
                framesSinceRow = 0;
            }
        }
    }
}

void Builder::endOfSignal (const ThirdOctaveStereoTracker& tracker) noexcept
{
    // Zero here means the length was a whole number of intervals and feed() already took the last
    // row.
    if (framesSinceRow > 0)
        capture (tracker);
    framesSinceRow = 0;
}

Builder Builder::splitHighBands() noexcept
{
    Builder high = *this;
    high.firstBand = ThirdOctaveStereoTracker::lowBandCount;
    high.endBand = bandCount;
    // Counts made before the split stay with this builder, so joining does not add them twice.
    high.overflows = high.underflows = 0;
    firstBand = 0;
    endBand = ThirdOctaveStereoTracker::lowBandCount;
    return high;
}

bool Builder::joinHighBands (Builder& high) noexcept
{
    if (high.store != store || high.count != count || high.framesSinceRow != framesSinceRow)
        return false;
    overflows += high.overflows;
    underflows += high.underflows;
    firstBand = 0;
    endBand = bandCount;
    // Drops the second reference to the store, so the high builder cannot write to it after
    // finish().
    high = Builder {};
    return true;
}

std::shared_ptr<const ThirdOctaveMomentStore> Builder::finish (std::uint64_t analysisId) noexcept
{
    if (store == nullptr)
        return {};

    auto& s = *store;
    s.analysisId = analysisId;
    s.overflowCount += overflows;
    s.underflowCount += underflows;
    overflows = underflows = 0;
    // An inactive builder keeps the failure state that start() recorded.
    if (active)
    {
        if (count == capacity)
        {
            s.momentCount = count;
            s.state = complete;
        }
        else
        {
            std::vector<std::int16_t>().swap (s.rows);
            s.state = notCaptured;
        }
    }
    // Cleared before the store leaves, since capture() dereferences it whenever the builder is
    // active.
    active = false;
    return std::move (store);
}
