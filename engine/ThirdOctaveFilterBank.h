#pragma once

#include <array>
#include <cstdint>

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
    and the compiler evaluates neighbouring bands together in vector registers. */
class ThirdOctaveFilterBank
{
public:
    static constexpr int bandCount = 31;
    static constexpr int sectionCount = 6;
    static constexpr int cleanUpInterval = 256;

    using BandValues = std::array<double, bandCount>;
    using SectionValues = std::array<BandValues, sectionCount>;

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

    /** Copies the signed band outputs of the latest tick into 31 doubles: a quiet NaN for
        a band without a filter. A null pointer writes nothing. */
    void writeSigned (double* destination) const noexcept;

    /** Σ of the squares of band k's 12 state values. */
    double stateEnergy (int band) const noexcept;

    //==============================================================================
    // Design data, written only by design().
    SectionValues sectionGain {};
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
    SectionValues state1 {};
    SectionValues state2 {};
    BandValues bandOutput {};
    BandValues sumSquares {};
    std::uint64_t nonFiniteInputs = 0;
    std::uint64_t tickCount = 0;

private:
    void cleanUpSilentBands() noexcept;
};
