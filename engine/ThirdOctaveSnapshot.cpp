/*
 * Turns a tracker's running filter, average and sum state into one self-contained record. The
 * counters and flags are copied first, then each of the two value sets gets its own status, and
 * only a set marked valid is filled in; everything else keeps the NaN it was constructed with.
 */
#include "ThirdOctaveSnapshot.h"

#include <cstddef>

ThirdOctaveSnapshot ThirdOctaveSnapshot::withStatus (std::int32_t status) noexcept
{
    ThirdOctaveSnapshot s;
    s.momentStatus = status;
    s.programmeStatus = status;
    return s;
}

ThirdOctaveSnapshot ThirdOctaveSnapshot::capture (const ThirdOctaveStereoTracker& tracker, Scope scope,
                                                  std::uint64_t epoch, std::uint64_t sequence,
                                                  std::int64_t samplesSinceEpoch) noexcept
{
    ThirdOctaveSnapshot s;
    s.scope = scope;
    s.epoch = epoch;
    s.sequence = sequence;
    s.samplesSinceEpoch = samplesSinceEpoch;

    const auto& leftBank = tracker.leftBank;
    const auto& rightBank = tracker.rightBank;

    s.sampleRate = tracker.prepared ? leftBank.sampleRate : 0.0;
    s.samplesProcessed = tracker.samplesProcessed;
    s.flushSamples = tracker.flushSamples;
    s.nonFiniteLeft = leftBank.nonFiniteInputs;
    s.nonFiniteRight = rightBank.nonFiniteInputs;
    s.bankSamples = { leftBank.tickCount, rightBank.tickCount };
    s.flushed = tracker.flushed;
    s.flushSettled = tracker.flushSettled;
    // 31 bands fit the 32-bit mask: with only bands 0 and 2 enabled it is 1 + 4 = 5.
    for (int k = 0; k < bandCount; ++k)
        if (leftBank.bandEnabled[(std::size_t) k])
            s.bandMask |= 1u << k;

    if (! tracker.prepared)
    {
        s.momentStatus = s.programmeStatus = notPrepared;
        return s;
    }

    // Counts compare as signed numbers.
    const bool programmeEmpty = (std::int64_t) s.samplesProcessed <= 0;
    // The first failing test wins, so an empty programme reports noSamples even when it was never
    // flushed.
    if (scope == Scope::programme)
    {
        s.momentStatus = notProduced;
        s.programmeStatus = programmeEmpty       ? noSamples
                          : ! tracker.flushed      ? notClosed
                          : ! tracker.flushSettled ? notSettled
                                                   : valid;
    }
    else
    {
        // The two statuses are independent: after restartProgramme() the sample count is 0 while
        // the averages run on, so moments can be valid beside an empty programme.
        s.momentStatus = samplesSinceEpoch <= 0 ? noSamples : valid;
        s.programmeStatus = programmeEmpty ? noSamples : valid;
    }

    for (size_t k = 0; k < (std::size_t) bandCount; ++k)
    {
        if (! leftBank.bandEnabled[k])
            continue;

        // The tracker accumulates squares of unscaled band outputs, so the gain is applied here,
        // once per value.
        const double g = leftBank.bandGain[k];

        if (s.momentStatus == valid)
        {
            // This averages energies, not signals: outputs 2 and 0 held steady at gain 1 give (4 +
            // 0) / 2 = 2, while mid gives 1.
            s.moment[ThirdOctaveStereoTracker::lr][k] = 0.5 * (tracker.leftAverage[k] + tracker.rightAverage[k]) * g;
            s.moment[ThirdOctaveStereoTracker::left][k] = tracker.leftAverage[k] * g;
            s.moment[ThirdOctaveStereoTracker::right][k] = tracker.rightAverage[k] * g;
            s.moment[ThirdOctaveStereoTracker::mid][k] = tracker.midAverage[k] * g;
            s.moment[ThirdOctaveStereoTracker::side][k] = tracker.sideAverage[k] * g;
        }

        if (s.programmeStatus == valid)
        {
            // Programme values are sums, not divided by the sample count.
            const double leftEnergy = g * leftBank.sumSquares[k];
            // A NaN here also makes the lr value NaN, while left keeps its number.
            const double rightEnergy = rightBank.bandEnabled[k] ? rightBank.bandGain[k] * rightBank.sumSquares[k] : noValue;
            s.programme[ThirdOctaveStereoTracker::lr][k] = 0.5 * (leftEnergy + rightEnergy);
            s.programme[ThirdOctaveStereoTracker::left][k] = leftEnergy;
            s.programme[ThirdOctaveStereoTracker::right][k] = rightEnergy;
            s.programme[ThirdOctaveStereoTracker::mid][k] = g * tracker.midSum[k];
            s.programme[ThirdOctaveStereoTracker::side][k] = g * tracker.sideSum[k];
        }
    }
    return s;
}
