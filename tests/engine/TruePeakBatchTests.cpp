// The batch evaluation of many intervals at once against the one-interval observer, and the
// wider instances of it and of the screen against the baseline: they must agree bit for bit.
#include "engine/CanonicalTruePeakBatch.h"
#include "engine/CanonicalTruePeakObserver.h"
#include "engine/CanonicalTruePeakScreen.h"
#include "support/AvailableInstructionSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace TruePeakBatchTests
{
namespace
{

using kestovar::dsp::CanonicalTruePeakBatch;
using kestovar::dsp::CanonicalTruePeakObserver;

namespace
{
    // Comparing the bytes is stricter than ==: 0.0 and -0.0 count as different here, while two
    // NaNs with the same bits count as equal.
    bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    /** Signals that give intervals with one, several or no humps, ties and silence. */
    std::vector<double> makeSignal (int kind, int length, std::mt19937& rng)
    {
        constexpr double pi = 3.14159265358979323846;
        std::vector<double> x ((size_t) length, 0.0);
        std::normal_distribution<double> gauss (0.0, 0.35);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        // Frequency and phase are drawn for every kind, including those that use neither, and
        // noise draws again per sample. The generator is shared across calls, so adding, removing
        // or reordering a draw changes every signal made after it.
        const double frequency = 0.02 + 0.46 * unit (rng); // cycles per sample, up to near Nyquist
        const double phase = 2.0 * pi * unit (rng);
        for (int i = 0; i < length; ++i)
        {
            double& v = x[(size_t) i];
            switch (kind)
            {
                case 0: v = std::tanh (gauss (rng)); break;                                       // limited noise
                case 1: v = std::sin (2.0 * pi * frequency * i + phase); break;                   // full-scale sine
                case 2: v = std::sin (2.0 * pi * (19000.0 / 48000.0) * i); break;                 // steady high sine
                case 3: v = std::clamp (1.4 * std::sin (2.0 * pi * frequency * i + phase), -1.0, 1.0); break; // clipped
                case 4: v = i % 61 == 0 ? 1.0 : 0.0; break;                                        // impulses and silence
                // Integer division holds each level for seven samples: indices 0 to 6 give 0.5, 7
                // to 13 give -0.5, and index 14 starts over.
                case 5: v = (i / 7) % 2 == 0 ? 0.5 : -0.5; break;                                  // square, equal plateaus
                case 6: v = i < 40 ? 0.0 : 0.9995; break;                                          // step to a constant
                default: v = 0.0; break;                                                            // silence
            }
        }
        return x;
    }

    struct Reference
    {
        double peak = 0.0, mu = 0.0;
    };

    // Runs the one-interval observer from a cleared state to get the expected values. The pointer
    // must have at least historyLength - 1 readable samples before it, because the history is
    // filled backwards from it.
    Reference observe (const double* newestSample)
    {
        CanonicalTruePeakObserver o;
        o.clear();
        // The history is stored newest first: entry 0 is the sample pointed at, entry 1 the one
        // before it. It has to be complete before the coefficients are computed, and those before
        // the search.
        for (int k = 0; k < CanonicalTruePeakObserver::historyLength; ++k)
            o.history[k] = newestSample[-k];
        o.computeCoefficients();
        Reference r;
        // The search takes mu first and the peak second, the reverse of the output order of the
        // batch's evaluate.
        o.searchBestMu (r.mu, r.peak);
        return r;
    }
}

// The observer's results are computed once per kind and serve as the reference for every instance,
// which is then checked twice: in batches of growing size and in a single request.
TEST (TruePeakBatch, EveryInstanceMatchesTheObserverBitForBit)
{
    // The fixed seed makes a run repeatable with the same standard library. The distributions may
    // turn the same generator output into other values under another library.
    std::mt19937 rng (20240611);
    constexpr int kinds = 8;
    constexpr int intervalsPerKind = 150;

    const auto instances = quillfen::test::availableInstances();

    int compared = 0;
    for (int kind = 0; kind < kinds; ++kind)
    {
        // The 95 extra samples are the past of the first interval. With 150 intervals the signal
        // has 245 samples, and the newest indices run from 95 to 244, the last element.
        const auto signal = makeSignal (kind, 95 + intervalsPerKind, rng);

        std::vector<int> newest;
        std::vector<Reference> expected;
        for (int k = 0; k < intervalsPerKind; ++k)
        {
            newest.push_back (95 + k);
            expected.push_back (observe (signal.data() + 95 + k));
        }

        for (const auto instance : instances)
        {
            // Batches of every size from 1 up, so that every lane width and padding occurs.
            int first = 0;
            for (int size = 1; first < intervalsPerKind; ++size)
            {
                // The sizes run 1, 2, 3 up to 16, which covers 136 intervals; the next batch would
                // be 17 but is cut to the 14 that remain.
                const int count = std::min (size, intervalsPerKind - first);
                // The outputs start at -1.0 so that an entry the batch fails to write does not
                // pass as a zero result, which silence could otherwise hide.
                std::vector<double> peaks ((size_t) count, -1.0), mus ((size_t) count, -1.0);
                // The entries of newest are indices into the whole signal, so only the index list
                // moves on by first while the signal pointer stays at the start.
                CanonicalTruePeakBatch::evaluate (signal.data(), newest.data() + first, count, peaks.data(), mus.data(), instance);
                for (int i = 0; i < count; ++i)
                {
                    const auto& e = expected[(size_t) (first + i)];
                    ASSERT_TRUE (sameBits (peaks[(size_t) i], e.peak))
                        << "kind " << kind << " interval " << first + i << " instance " << (int) instance
                        << ": " << peaks[(size_t) i] << " vs " << e.peak;
                    ASSERT_TRUE (sameBits (mus[(size_t) i], e.mu)) << "kind " << kind << " interval " << first + i;
                    ++compared;
                }
                first += count;
            }

            // And the whole signal in one request.
            std::vector<double> peaks ((size_t) intervalsPerKind), mus ((size_t) intervalsPerKind);
            CanonicalTruePeakBatch::evaluate (signal.data(), newest.data(), intervalsPerKind, peaks.data(), mus.data(), instance);
            for (int i = 0; i < intervalsPerKind; ++i)
            {
                ASSERT_TRUE (sameBits (peaks[(size_t) i], expected[(size_t) i].peak)) << "kind " << kind << " interval " << i;
                ASSERT_TRUE (sameBits (mus[(size_t) i], expected[(size_t) i].mu)) << "kind " << kind << " interval " << i;
                ++compared;
            }
        }
    }
    // Each instance compares every interval twice, 2 * 8 * 150 = 2400 times, so a batch loop that
    // stopped early or skipped intervals would show up here.
    EXPECT_EQ (compared, 2 * kinds * intervalsPerKind * (int) instances.size());
}

// The newest indices fall from 494 to 104 in steps of 13, so the 31 intervals are neither adjacent
// nor ascending. The call names no instance and so takes the default.
TEST (TruePeakBatch, ScatteredIntervalsAndAnEmptyRequest)
{
    std::mt19937 rng (7);
    const auto signal = makeSignal (0, 95 + 400, rng);
    std::vector<int> newest;
    for (int k = 399; k >= 0; k -= 13)
        newest.push_back (95 + k);

    std::vector<double> peaks (newest.size()), mus (newest.size());
    CanonicalTruePeakBatch::evaluate (signal.data(), newest.data(), (int) newest.size(), peaks.data(), mus.data());
    for (size_t i = 0; i < newest.size(); ++i)
    {
        const auto e = observe (signal.data() + newest[i]);
        EXPECT_TRUE (sameBits (peaks[i], e.peak)) << i;
        EXPECT_TRUE (sameBits (mus[i], e.mu)) << i;
        // The peak may not fall below the magnitude of the sample 47 places before the newest, for
        // example index 447 when the newest is 494. The small tolerance allows for rounding.
        EXPECT_GE (peaks[i], std::abs (signal[(size_t) newest[i] - 47]) - 1.0e-12);
    }

    // A count of zero must write nothing, so one marker value can stand in for both outputs.
    double untouched = 123.0;
    CanonicalTruePeakBatch::evaluate (signal.data(), newest.data(), 0, &untouched, &untouched);
    EXPECT_EQ (untouched, 123.0);
}

// Each bound of the screen, in every instance the processor runs, for blocks of every lane
// remainder: the same bits as the baseline.
TEST (TruePeakScreen, EveryInstanceMatchesTheBaselineBitForBit)
{
    using kestovar::dsp::CanonicalTruePeakScreen;
    using kestovar::dsp::InstructionSet;
    // The comparison loop starts at index 1. With a single instance it would compare nothing and
    // the final check on the count would fail, hence the skip.
    const auto instances = quillfen::test::availableInstances();
    if (instances.size() < 2)
        GTEST_SKIP() << "no wider instance on this processor";

    struct Bounds
    {
        std::vector<double> quartic, coarse, middles, fromValues;
    };
    const auto boundsOf = [] (const std::vector<double>& signal, int count, InstructionSet instance)
    {
        // The initialisers follow the order of the members, so reordering the struct's fields
        // needs no change here only while all four have the same size.
        Bounds b { std::vector<double> ((size_t) count), std::vector<double> ((size_t) count),
                   std::vector<double> ((size_t) count), std::vector<double> ((size_t) count) };
        std::vector<double> scratch ((size_t) CanonicalTruePeakScreen::scratchSize (count)), maxima ((size_t) count);
        const double* block = signal.data() + 95;
        CanonicalTruePeakScreen::upperBoundBlockWith (block, count, b.quartic.data(), scratch.data(), instance);
        // The maxima are needed by both calls below, and the middles from coarseBounds go into
        // quarticBoundsFromValues, so this order must stay. No instance is passed here, unlike in
        // the other three calls.
        CanonicalTruePeakScreen::windowMaxima (block, count, maxima.data(), scratch.data());
        CanonicalTruePeakScreen::coarseBounds (block, count, maxima.data(), b.coarse.data(), b.middles.data(), instance);
        CanonicalTruePeakScreen::quarticBoundsFromValues (block, count, maxima.data(), b.middles.data(), b.fromValues.data(), instance);
        return b;
    };

    std::mt19937 rng (99);
    int compared = 0;
    for (int kind = 0; kind < 8; ++kind)
    {
        // With eight lanes, 1 and 7 never fill a vector, 8, 16 and 64 fill whole ones, 13 leaves
        // five over and 17 leaves one.
        for (const int count : { 1, 7, 8, 13, 16, 17, 64, 301 })
        {
            const auto signal = makeSignal (kind, 95 + count, rng);
            const auto baseline = boundsOf (signal, count, InstructionSet::baseline);
            for (size_t i = 1; i < instances.size(); ++i)
            {
                const auto wide = boundsOf (signal, count, instances[i]);
                for (int k = 0; k < count; ++k)
                {
                    const auto n = (size_t) k;
                    ASSERT_TRUE (sameBits (baseline.quartic[n], wide.quartic[n])) << "instance " << (int) instances[i] << " kind " << kind << " count " << count << " k " << k;
                    ASSERT_TRUE (sameBits (baseline.coarse[n], wide.coarse[n])) << "instance " << (int) instances[i] << " kind " << kind << " count " << count << " k " << k;
                    ASSERT_TRUE (sameBits (baseline.middles[n], wide.middles[n])) << "instance " << (int) instances[i] << " kind " << kind << " count " << count << " k " << k;
                    ASSERT_TRUE (sameBits (baseline.fromValues[n], wide.fromValues[n])) << "instance " << (int) instances[i] << " kind " << kind << " count " << count << " k " << k;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT (compared, 0);
}

// A limit keeps every dispatch to the narrower instances, as on a processor without the wider
// units, and lifting it gives the processor's own choice back.
TEST (InstructionSets, LimitKeepsDispatchToTheNarrowerInstances)
{
    using kestovar::dsp::InstructionSet;
    using kestovar::dsp::InstructionSets;
    // Read before any limit is set, since the later checks use it as the processor's unrestricted
    // choice.
    const auto own = InstructionSets::resolve (InstructionSet::automatic);

    InstructionSets::limitTo (InstructionSet::baseline);
    EXPECT_FALSE (InstructionSets::hasAvx2());
    EXPECT_FALSE (InstructionSets::hasAvx512());
    EXPECT_EQ (InstructionSets::resolve (InstructionSet::automatic), InstructionSet::baseline);
    // The limit also narrows an explicit request for a wider instance, not just the automatic
    // choice.
    EXPECT_EQ (InstructionSets::resolve (InstructionSet::avx512), InstructionSet::baseline);

    InstructionSets::limitTo (InstructionSet::avx2);
    EXPECT_FALSE (InstructionSets::hasAvx512());
    // A limit is only a ceiling. Where the processor's own choice is the baseline, the result
    // stays there; where it is wider, the request for avx512 comes down to avx2. This also shows
    // that the new limit replaces the baseline one.
    EXPECT_EQ (InstructionSets::resolve (InstructionSet::avx512), own == InstructionSet::baseline ? InstructionSet::baseline : InstructionSet::avx2);

    // The limit outlasts the call that sets it, so it has to be lifted before later tests run. The
    // checks above are EXPECT rather than ASSERT, so a failure among them still reaches this line.
    InstructionSets::limitTo (InstructionSet::automatic);
    EXPECT_EQ (InstructionSets::resolve (InstructionSet::automatic), own);
}

} // namespace
} // namespace TruePeakBatchTests
