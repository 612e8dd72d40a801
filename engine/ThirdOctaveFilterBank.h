#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

/** One audio channel measured in the 31 base-10 third-octave bands, 20 Hz to 20 kHz.

    Band k has the nominal centre 1000 · 10^((k − 17) / 10) Hz and the nominal edges
    centre · 10^(∓1/20). Each band has its own 12th-order band-pass filter: a 6th-order
    Butterworth low-pass prototype turned into a band-pass, discretised by the bilinear
    transform with pre-warped edges and split into six second-order sections, each with
    unit gain at the nominal centre. A band whose upper edge is not below Nyquist gets no
    filter and reads as absent.

    A plain value with no pointers and no heap memory: the stereo tracker designs one bank
    and copies it whole for the other channel. The running state is cleared by the owner;
    tick() allocates nothing, divides nothing and branches only for the clean-up that
    keeps denormal numbers out of silent bands every 256 ticks.

    The arrays are section-major and band-minor, so the loops over bands are contiguous
    and the compiler evaluates neighbouring bands together in vector registers. The section
    arrays have one lane more than there are bands, always zero, so that the 32 lanes
    split evenly into vectors; on processors with AVX2 or AVX-512 a wider instance of the
    same loops runs, with the same operations in the same order for every band. */
class ThirdOctaveFilterBank
{
public:
    static constexpr int bandCount = 31;
    static constexpr int sectionCount = 6;
    static constexpr int cleanUpInterval = 256;
    /** Lanes of the section arrays: the bands and one idle lane. */
    static constexpr int laneCount = 32;

    using BandValues = std::array<double, bandCount>;
    using LaneValues = std::array<double, laneCount>;
    using SectionValues = std::array<LaneValues, sectionCount>;

    /** Nominal centre and edges of band k (0..30), in Hz. */
    static double nominalCentreHz (int band) noexcept;
    static double nominalLowerEdgeHz (int band) noexcept;
    static double nominalUpperEdgeHz (int band) noexcept;

    /** The design of one band: six sections g (1 − z⁻²) / (1 + a1 z⁻¹ + a2 z⁻²), ordered
        from the lowest-frequency pole pair up, with the figures derived from them. */
    struct BandDesign
    {
        std::array<double, sectionCount> gain {}, a1 {}, a2 {};
        double bandGain = 0.0;     // nominal bandwidth / equivalent noise bandwidth
        double gramianNorm = 0.0;  // ‖W‖F of the cascade's observability Gramian
        double maxPoleRadius = 0.0;
    };

    /** Designs one band at a sample rate from its nominal centre and edges. Returns false
        (and leaves `out` unspecified) when the band cannot have a stable filter at that
        rate: an edge at or above Nyquist, a degenerate pre-warp, or an energy that does
        not converge. Runs in double precision; expensive for low bands at high rates. */
    static bool designBand (double sampleRate, double centreHz, double lowerEdgeHz, double upperEdgeHz,
                            BandDesign& out) noexcept;

    /** Clears the design: no band has a filter and the bank is not prepared. */
    void clearDesign() noexcept;

    /** Clears the design, then designs every band at `sampleRate` (finite and > 0, checked
        by the caller). Prepared afterwards even when no band could have a filter. */
    void design (double sampleRate) noexcept;

    /** Zeroes the filter states, outputs, sums and counters; keeps the design. */
    void clearRunningState() noexcept;

    /** Feeds one finite sample through all 31 band filters. Bands without a filter have
        zero coefficients and yield 0. Real-time safe. */
    void tick (double x) noexcept;

    /** The body of tick(), for callers that compile it into their own wider instance.
        Only lanes FirstLane..EndLane − 1 are run (and only their bands cleaned up): a caller
        may split the bands between threads, each lane's results being the same either way. */
    template <int FirstLane = 0, int EndLane = laneCount>
    [[gnu::always_inline]] inline void tickInline (double x) noexcept
    {
        static_assert (0 <= FirstLane && FirstLane < EndLane && EndLane <= laneCount);
        constexpr int endBand = EndLane < bandCount ? EndLane : bandCount;
        alignas (64) LaneValues v;
        v.fill (x);

        for (std::size_t s = 0; s < (std::size_t) sectionCount; ++s)
        {
            const auto& g = sectionGain[s];
            const auto& a1 = sectionA1[s];
            const auto& a2 = sectionA2[s];
            auto& s1 = state1[s];
            auto& s2 = state2[s];

            for (std::size_t k = FirstLane; k < (std::size_t) EndLane; ++k)
            {
                const double y = g[k] * v[k] + s1[k];
                s1[k] = s2[k] - a1[k] * y;
                s2[k] = -g[k] * v[k] - a2[k] * y;
                v[k] = y;
            }
        }

        for (std::size_t k = FirstLane; k < (std::size_t) endBand; ++k)
        {
            bandOutput[k] = v[k];
            sumSquares[k] += v[k] * v[k];
        }

        if (++tickCount % cleanUpInterval == 0)
            cleanUpSilentBands (FirstLane, endBand);
    }

    /** Eight lanes of a run; the instances lower it to their own vector width. */
    typedef double RunLanes __attribute__ ((vector_size (64)));

    [[gnu::always_inline]] static inline void loadLanes (RunLanes& v, const double* p) noexcept
    {
        std::memcpy (&v, p, sizeof (v));
    }

    [[gnu::always_inline]] static inline void storeLanes (double* p, const RunLanes& v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    /** tick() for `count` samples of two banks at once (the two channels of a stereo
        tracker), section by section instead of sample by sample: `a[i]` and `b[i]` hold
        sample i spread over every lane and receive its band outputs. Each band sees the
        same operations in the same order as from tick(), so the results are identical;
        within a section the samples of both banks form independent chains that overlap.
        The run must not cross a clean-up: tickCount + count may reach the next multiple
        of cleanUpInterval but not pass it. Only lanes FirstLane..EndLane − 1 are run, as in
        tickInline(). For callers that compile it into their own instance. */
    template <int FirstLane = 0, int EndLane = laneCount>
    [[gnu::always_inline]] static inline void tickRunInline (ThirdOctaveFilterBank& bankA, LaneValues* __restrict a,
                                                             ThirdOctaveFilterBank& bankB, LaneValues* __restrict b, int count) noexcept
    {
        // Sixteen lanes of both banks at a time: four independent chains, few enough that
        // their coefficients and states stay in registers.
        using Lanes = RunLanes;
        constexpr std::size_t lanes = sizeof (Lanes) / sizeof (double);
        static_assert (0 <= FirstLane && FirstLane < EndLane && EndLane <= laneCount
                       && FirstLane % (2 * lanes) == 0 && EndLane % (2 * lanes) == 0);
        constexpr int endBand = EndLane < bandCount ? EndLane : bandCount;

        for (std::size_t s = 0; s < (std::size_t) sectionCount; ++s)
            for (std::size_t first = FirstLane; first < (std::size_t) EndLane; first += 2 * lanes)
            {
                const std::size_t second = first + lanes;
                Lanes gA[2];
                loadLanes (gA[0], &bankA.sectionGain[s][first]);
                loadLanes (gA[1], &bankA.sectionGain[s][second]);
                const Lanes negGA[2] { -gA[0], -gA[1] };
                Lanes a1A[2];
                loadLanes (a1A[0], &bankA.sectionA1[s][first]);
                loadLanes (a1A[1], &bankA.sectionA1[s][second]);
                Lanes a2A[2];
                loadLanes (a2A[0], &bankA.sectionA2[s][first]);
                loadLanes (a2A[1], &bankA.sectionA2[s][second]);
                Lanes gB[2];
                loadLanes (gB[0], &bankB.sectionGain[s][first]);
                loadLanes (gB[1], &bankB.sectionGain[s][second]);
                const Lanes negGB[2] { -gB[0], -gB[1] };
                Lanes a1B[2];
                loadLanes (a1B[0], &bankB.sectionA1[s][first]);
                loadLanes (a1B[1], &bankB.sectionA1[s][second]);
                Lanes a2B[2];
                loadLanes (a2B[0], &bankB.sectionA2[s][first]);
                loadLanes (a2B[1], &bankB.sectionA2[s][second]);
                Lanes s1A[2];
                loadLanes (s1A[0], &bankA.state1[s][first]);
                loadLanes (s1A[1], &bankA.state1[s][second]);
                Lanes s2A[2];
                loadLanes (s2A[0], &bankA.state2[s][first]);
                loadLanes (s2A[1], &bankA.state2[s][second]);
                Lanes s1B[2];
                loadLanes (s1B[0], &bankB.state1[s][first]);
                loadLanes (s1B[1], &bankB.state1[s][second]);
                Lanes s2B[2];
                loadLanes (s2B[0], &bankB.state2[s][first]);
                loadLanes (s2B[1], &bankB.state2[s][second]);

                for (int i = 0; i < count; ++i)
                {
                    double* vA = a[i].data();
                    double* vB = b[i].data();
                    for (int h = 0; h < 2; ++h)
                    {
                        // tick()'s section: y = g v + s1, s1 = s2 - a1 y, s2 = -g v - a2 y.
                        const std::size_t k = h == 0 ? first : second;
                        Lanes xA, xB;
                        loadLanes (xA, vA + k);
                        loadLanes (xB, vB + k);
                        const Lanes yA = gA[h] * xA + s1A[h];
                        const Lanes yB = gB[h] * xB + s1B[h];
                        s1A[h] = s2A[h] - a1A[h] * yA;
                        s1B[h] = s2B[h] - a1B[h] * yB;
                        s2A[h] = negGA[h] * xA - a2A[h] * yA;
                        s2B[h] = negGB[h] * xB - a2B[h] * yB;
                        storeLanes (vA + k, yA);
                        storeLanes (vB + k, yB);
                    }
                }

                for (int h = 0; h < 2; ++h)
                {
                    const std::size_t k = h == 0 ? first : second;
                    storeLanes (&bankA.state1[s][k], s1A[h]);
                    storeLanes (&bankA.state2[s][k], s2A[h]);
                    storeLanes (&bankB.state1[s][k], s1B[h]);
                    storeLanes (&bankB.state2[s][k], s2B[h]);
                }
            }

        const std::pair<ThirdOctaveFilterBank*, const LaneValues*> banks[2] { { &bankA, a }, { &bankB, b } };
        for (const auto& [bankPointer, v] : banks)
        {
            auto& bank = *bankPointer;
            for (int i = 0; i < count; ++i)
                for (std::size_t k = FirstLane; k < (std::size_t) endBand; ++k)
                    bank.sumSquares[k] += v[i][k] * v[i][k];
            for (std::size_t k = FirstLane; k < (std::size_t) endBand; ++k)
                bank.bandOutput[k] = v[count - 1][k];
            bank.tickCount += (std::uint64_t) count;
            if (bank.tickCount % cleanUpInterval == 0)
                bank.cleanUpSilentBands (FirstLane, endBand);
        }
    }

    /** Copies the signed band outputs of the latest tick into 31 doubles: a quiet NaN for
        a band without a filter. A null pointer writes nothing. */
    void writeSigned (double* destination) const noexcept
    {
        if (destination == nullptr)
            return;

        for (std::size_t k = 0; k < (std::size_t) bandCount; ++k)
            destination[k] = bandEnabled[k] ? bandOutput[k] : std::numeric_limits<double>::quiet_NaN();
    }

    /** Σ of the squares of band k's 12 state values. */
    double stateEnergy (int band) const noexcept;

    //==============================================================================
    // Design data, written only by design().
    alignas (64) SectionValues sectionGain {};
    SectionValues sectionA1 {};
    SectionValues sectionA2 {};
    BandValues bandGain {};
    BandValues gramianNorm {};
    std::array<bool, bandCount> bandEnabled {};
    double sampleRate = 0.0;
    int enabledCount = 0;
    std::int64_t decaySamples = 0;
    bool prepared = false;

    // Running state, cleared by clearRunningState().
    alignas (64) SectionValues state1 {};
    SectionValues state2 {};
    BandValues bandOutput {};
    BandValues sumSquares {};
    std::uint64_t nonFiniteInputs = 0;
    std::uint64_t tickCount = 0;

    /** Whether tick() and the stereo tracker run their AVX2 instances on this processor. */
    static bool usesAvx2() noexcept;

    /** Sets band states that have decayed below 1e-30 to exactly zero; tick() does so every
        cleanUpInterval ticks. */
    void cleanUpSilentBands() noexcept { cleanUpSilentBands (0, bandCount); }

    /** cleanUpSilentBands() for bands firstBand..endBand − 1 only. */
    void cleanUpSilentBands (int firstBand, int endBand) noexcept;
};
