#include "engine/ThirdOctaveFilterBank.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ThirdOctaveFilterBankTests
{
namespace
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::unique_ptr<ThirdOctaveFilterBank> designedBank (double sampleRate)
    {
        auto bank = std::make_unique<ThirdOctaveFilterBank>();
        bank->design (sampleRate);
        bank->clearRunningState();
        return bank;
    }

    double maxAbsState (const ThirdOctaveFilterBank& bank, int band)
    {
        double m = 0.0;
        for (int s = 0; s < ThirdOctaveFilterBank::sectionCount; ++s)
            m = std::max ({ m, std::abs (bank.state1[(size_t) s][(size_t) band]), std::abs (bank.state2[(size_t) s][(size_t) band]) });
        return m;
    }
}

//==============================================================================
struct BandsAtRate { double sampleRate; int lastBand; };

class ThirdOctaveBandsAtRate : public ::testing::TestWithParam<BandsAtRate> {};

TEST_P (ThirdOctaveBandsAtRate, EveryBandBelowNyquistHasAFilterAndNoOtherDoes)
{
    const auto [rate, lastBand] = GetParam();
    const auto bank = designedBank (rate);

    EXPECT_TRUE (bank->prepared);
    EXPECT_EQ (bank->sampleRate, rate);
    EXPECT_EQ (bank->enabledCount, lastBand + 1);
    EXPECT_GT (bank->decaySamples, 0);
    EXPECT_EQ (bank->decaySamples % 256, 0);

    std::array<double, ThirdOctaveFilterBank::bandCount> signedOutputs {};
    bank->writeSigned (signedOutputs.data());

    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
    {
        SCOPED_TRACE (k);
        const bool expected = k <= lastBand;
        EXPECT_EQ (bank->bandEnabled[(size_t) k], expected);
        // The rule itself: the nominal upper edge must lie below Nyquist.
        EXPECT_EQ (ThirdOctaveFilterBank::nominalUpperEdgeHz (k) < rate / 2.0, expected);

        if (expected)
        {
            EXPECT_GT (bank->bandGain[(size_t) k], 0.98);
            EXPECT_GT (bank->gramianNorm[(size_t) k], 0.0);
            EXPECT_EQ (signedOutputs[(size_t) k], 0.0);
        }
        else
        {
            EXPECT_TRUE (std::isnan (signedOutputs[(size_t) k]));
            EXPECT_EQ (bank->bandGain[(size_t) k], 0.0);
            EXPECT_EQ (bank->gramianNorm[(size_t) k], 0.0);
            for (int s = 0; s < ThirdOctaveFilterBank::sectionCount; ++s)
            {
                EXPECT_EQ (bank->sectionGain[(size_t) s][(size_t) k], 0.0);
                EXPECT_EQ (bank->sectionA1[(size_t) s][(size_t) k], 0.0);
                EXPECT_EQ (bank->sectionA2[(size_t) s][(size_t) k], 0.0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, ThirdOctaveBandsAtRate,
                          ::testing::Values (BandsAtRate { 8000.0, 22 }, BandsAtRate { 16000.0, 25 },
                                             BandsAtRate { 32000.0, 28 }, BandsAtRate { 44100.0, 29 },
                                             BandsAtRate { 48000.0, 30 }, BandsAtRate { 96000.0, 30 },
                                             BandsAtRate { 192000.0, 30 }));

TEST (ThirdOctaveFilterBank, RateTooLowForAnyBandIsPreparedWithoutFilters)
{
    const auto bank = designedBank (40.0);
    EXPECT_TRUE (bank->prepared);
    EXPECT_EQ (bank->enabledCount, 0);
    EXPECT_EQ (bank->decaySamples, 0);

    bank->tick (0.5);
    std::array<double, ThirdOctaveFilterBank::bandCount> out {};
    bank->writeSigned (out.data());
    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
    {
        EXPECT_TRUE (std::isnan (out[(size_t) k]));
        EXPECT_EQ (bank->bandOutput[(size_t) k], 0.0);
    }
    bank->writeSigned (nullptr); // writes nothing, must not crash
}

TEST (ThirdOctaveFilterBank, CalibrationGainIsTheButterworthBandwidthRatio)
{
    const auto bank = designedBank (48000.0);

    // A 6th-order Butterworth prototype's noise bandwidth exceeds its −3 dB bandwidth by
    // (π/12) / sin(π/12); far below Nyquist the band-pass keeps that ratio.
    const double butterworthRatio = std::sin (pi / 12.0) / (pi / 12.0);
    for (int k = 0; k <= 17; ++k)
        EXPECT_NEAR (bank->bandGain[(size_t) k], butterworthRatio, 1.0e-5) << "band " << k;

    EXPECT_NEAR (bank->bandGain[17], 0.99, 0.005);
    EXPECT_GT (bank->bandGain[30], butterworthRatio + 1.0e-3);

    ThirdOctaveFilterBank::BandDesign d;
    ASSERT_TRUE (ThirdOctaveFilterBank::designBand (48000.0, 1000.0, 1000.0 * std::pow (10.0, -0.05),
                                                    1000.0 * std::pow (10.0, 0.05), d));
    EXPECT_LT (d.maxPoleRadius, 1.0);
    EXPECT_GT (d.maxPoleRadius, 0.99);
}

TEST (ThirdOctaveFilterBank, RefusesBandsAtOrAboveNyquistAndDegenerateEdges)
{
    ThirdOctaveFilterBank::BandDesign d;
    EXPECT_FALSE (ThirdOctaveFilterBank::designBand (48000.0, 20000.0, 18000.0, 24000.0, d)); // hi = Nyquist
    EXPECT_FALSE (ThirdOctaveFilterBank::designBand (48000.0, 1000.0, 0.0, 1100.0, d));
    EXPECT_FALSE (ThirdOctaveFilterBank::designBand (48000.0, 1000.0, 1100.0, 1100.0, d));
    EXPECT_FALSE (ThirdOctaveFilterBank::designBand (48000.0, 1000.0, std::nan (""), 1100.0, d));
    EXPECT_TRUE (ThirdOctaveFilterBank::designBand (48000.0, 1000.0, 900.0, 1100.0, d));
}

//==============================================================================
// In steady state a filter turns cos(ωn) and sin(ωn) into |H|·cos(ωn + φ) and
// |H|·sin(ωn + φ), so the sum of the two squared outputs is |H|² at every sample.
struct CentreCase { double sampleRate; int band; };

class ThirdOctaveCentreGain : public ::testing::TestWithParam<CentreCase> {};

TEST_P (ThirdOctaveCentreGain, SineAtTheNominalCentrePassesWithUnitGain)
{
    const auto [rate, band] = GetParam();
    const auto cosineBank = designedBank (rate);
    const auto sineBank = designedBank (rate);
    ASSERT_TRUE (cosineBank->bandEnabled[(size_t) band]);

    ThirdOctaveFilterBank::BandDesign d;
    ASSERT_TRUE (ThirdOctaveFilterBank::designBand (rate, ThirdOctaveFilterBank::nominalCentreHz (band),
                                                    ThirdOctaveFilterBank::nominalLowerEdgeHz (band),
                                                    ThirdOctaveFilterBank::nominalUpperEdgeHz (band), d));
    // Long enough for the slowest pole's transient to fall by 10 orders of magnitude.
    const auto settle = (std::int64_t) std::ceil (std::log (1.0e-10) / std::log (d.maxPoleRadius));

    const double amplitude = 0.5;
    const double omega = 2.0 * pi * ThirdOctaveFilterBank::nominalCentreHz (band) / rate;
    for (std::int64_t n = 0; n < settle + 64; ++n)
    {
        cosineBank->tick (amplitude * std::cos (omega * (double) n));
        sineBank->tick (amplitude * std::sin (omega * (double) n));
        if (n >= settle)
        {
            const double c = cosineBank->bandOutput[(size_t) band], s = sineBank->bandOutput[(size_t) band];
            ASSERT_NEAR ((c * c + s * s) / (amplitude * amplitude), 1.0, 1.0e-7) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, ThirdOctaveCentreGain,
                          ::testing::Values (CentreCase { 8000.0, 0 }, CentreCase { 8000.0, 5 }, CentreCase { 8000.0, 11 },
                                             CentreCase { 8000.0, 22 }, CentreCase { 44100.0, 29 },
                                             CentreCase { 48000.0, 17 }, CentreCase { 48000.0, 30 },
                                             CentreCase { 192000.0, 30 }));

//==============================================================================
// A maximum-length sequence of ±1 has an exactly flat periodic spectrum: over one whole
// period every frequency bin but DC holds the same power. It is white noise without the
// scatter of a random realisation, which over a minute would still spread the 20 Hz
// band's reading by about ±0.3 dB. The period here is 2^22 − 1 samples, 87 s at 48 kHz,
// which resolves even the 4.6 Hz wide lowest band into hundreds of bins.
TEST (ThirdOctaveFilterBank, WhiteNoisePowerInEveryBandEqualsDensityTimesBandwidth)
{
    constexpr double rate = 48000.0;
    constexpr int degree = 22;
    constexpr std::uint32_t period = (1u << degree) - 1u;
    constexpr std::uint32_t mask = period;
    const auto bank = designedBank (rate);

    // x^22 + x^21 + 1 is primitive: the register runs through every non-zero state.
    std::uint32_t lfsr = 1;
    const auto next = [&]
    {
        const std::uint32_t bit = ((lfsr >> 21) ^ (lfsr >> 20)) & 1u;
        lfsr = ((lfsr << 1) | bit) & mask;
        return (lfsr & 1u) != 0 ? 1.0 : -1.0;
    };

    // Three seconds let the slowest band's transient die out (its energy by over 100 dB).
    for (int i = 0; i < 3 * (int) rate; ++i)
        bank->tick (next());

    const auto before = bank->sumSquares;
    const std::uint32_t start = lfsr;
    for (std::uint32_t i = 0; i < period; ++i)
    {
        bank->tick (next());
        ASSERT_TRUE (lfsr != start || i == period - 1) << "sequence shorter than its period";
    }
    ASSERT_EQ (lfsr, start);

    // Unit variance; every non-DC bin carries (N + 1) / N² of it, so the one-sided density
    // is 2 (N + 1) / (N fs).
    const double n = (double) period;
    const double density = 2.0 * (n + 1.0) / (n * rate);

    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
    {
        const double meanPower = (bank->sumSquares[(size_t) k] - before[(size_t) k]) / n;
        const double ideal = density * (ThirdOctaveFilterBank::nominalUpperEdgeHz (k) - ThirdOctaveFilterBank::nominalLowerEdgeHz (k));
        EXPECT_NEAR (10.0 * std::log10 (meanPower * bank->bandGain[(size_t) k] / ideal), 0.0, 0.01) << "band " << k;
    }
}

//==============================================================================
TEST (ThirdOctaveFilterBank, ZeroInputFromZeroStateGivesZero)
{
    const auto bank = designedBank (48000.0);
    for (int i = 0; i < 1000; ++i)
        bank->tick (0.0);

    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
    {
        EXPECT_EQ (bank->bandOutput[(size_t) k], 0.0);
        EXPECT_EQ (bank->sumSquares[(size_t) k], 0.0);
        EXPECT_EQ (bank->stateEnergy (k), 0.0);
    }
    EXPECT_EQ (bank->tickCount, 1000u);
}

TEST (ThirdOctaveFilterBank, SilentBandStateBecomesExactlyZeroAtTheFirstCleanUpBelowThreshold)
{
    constexpr double rate = 8000.0;
    const auto bank = designedBank (rate);
    const auto noise = quillfen::test::makeWhiteNoise (rate, 1, 0.5, 0.9f);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        bank->tick (noise.getSample (0, i));

    std::array<bool, ThirdOctaveFilterBank::bandCount> zeroed {};
    const auto bound = (std::uint64_t) bank->decaySamples + 512;
    ThirdOctaveFilterBank uncleaned;

    while (bank->tickCount < (std::uint64_t) noise.getNumSamples() + bound)
    {
        const bool cleanUpTick = (bank->tickCount + 1) % 256 == 0;
        if (cleanUpTick)
        {
            // The same tick without the clean-up: a copy whose count is not at a boundary.
            uncleaned = *bank;
            uncleaned.tickCount = 1;
            uncleaned.tick (0.0);
        }
        bank->tick (0.0);

        for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
        {
            if (! bank->bandEnabled[(size_t) k])
                continue;

            for (int s = 0; s < ThirdOctaveFilterBank::sectionCount; ++s)
            {
                ASSERT_NE (std::fpclassify (bank->state1[(size_t) s][(size_t) k]), FP_SUBNORMAL);
                ASSERT_NE (std::fpclassify (bank->state2[(size_t) s][(size_t) k]), FP_SUBNORMAL);
            }

            const double largest = maxAbsState (*bank, k);
            if (zeroed[(size_t) k])
            {
                ASSERT_EQ (largest, 0.0) << "band " << k << " came back to life";
                continue;
            }
            if (cleanUpTick)
            {
                const bool belowThreshold = maxAbsState (uncleaned, k) < 1.0e-30;
                ASSERT_EQ (largest == 0.0, belowThreshold) << "band " << k << " at tick " << bank->tickCount;
                zeroed[(size_t) k] = belowThreshold;
            }
            else
            {
                ASSERT_GT (largest, 0.0) << "band " << k << " zeroed between clean-ups";
            }
        }
    }

    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
        EXPECT_EQ (zeroed[(size_t) k], bank->bandEnabled[(size_t) k]) << "band " << k;
}

TEST (ThirdOctaveFilterBank, ClearingTheRunningStateKeepsTheDesign)
{
    const auto bank = designedBank (44100.0);
    const auto design = *bank;
    for (int i = 0; i < 300; ++i)
        bank->tick (std::sin (0.1 * i));
    bank->nonFiniteInputs = 3;

    bank->clearRunningState();
    EXPECT_EQ (bank->tickCount, 0u);
    EXPECT_EQ (bank->nonFiniteInputs, 0u);
    for (int k = 0; k < ThirdOctaveFilterBank::bandCount; ++k)
    {
        EXPECT_EQ (bank->sumSquares[(size_t) k], 0.0);
        EXPECT_EQ (bank->bandOutput[(size_t) k], 0.0);
        EXPECT_EQ (bank->stateEnergy (k), 0.0);
    }
    EXPECT_EQ (bank->sectionGain, design.sectionGain);
    EXPECT_EQ (bank->bandGain, design.bandGain);
    EXPECT_EQ (bank->decaySamples, design.decaySamples);
    EXPECT_TRUE (bank->prepared);
}

} // namespace
} // namespace ThirdOctaveFilterBankTests
