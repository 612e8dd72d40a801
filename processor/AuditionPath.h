#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The last stage of the output: channel solo (one channel view on both outputs) and band
    solo (an 8th-order Butterworth high-pass at the low edge followed by an 8th-order
    Butterworth low-pass at the high edge).

    The user interface writes the requests (channelSolo, bandSolo, bandLowHz, bandHighHz);
    the audio thread takes them at the next block. Solo changes fade over 15 ms, edge moves
    glide over 30 ms with a coefficient update at most once per block, and `engaged` is set
    while any solo sounds.

    The filters are designed with both edges kept below the device's Nyquist frequency, so
    that edges chosen for a faster device never make them unstable; the requested edges stay
    as the user set them.

    process() allocates nothing and takes no lock: every buffer and filter state is sized by
    prepare(). */
class AuditionPath
{
public:
    enum ChannelSolo { stereo = 0, left = 1, right = 2, mid = 3, side = 4 };

    static constexpr int sectionsPerFilter = 4;

    /** The filters of one output channel. */
    struct ChannelState
    {
        std::array<juce::dsp::IIR::Filter<float>, sectionsPerFilter> highPass;
        std::array<juce::dsp::IIR::Filter<float>, sectionsPerFilter> lowPass;
        std::array<juce::dsp::IIR::Coefficients<float>::Ptr, sectionsPerFilter> highPassCoefficients;
        std::array<juce::dsp::IIR::Coefficients<float>::Ptr, sectionsPerFilter> lowPassCoefficients;
    };

    /** A value that moves linearly to a target over a fixed number of samples. */
    struct LinearRamp
    {
        float current = 0.0f;
        float target = 0.0f;
        int countdown = 0;
        float step = 0.0f;
        int length = 0;

        void reset (double seconds, double rate) noexcept;
        void jumpTo (float value) noexcept;
        void setTarget (float value) noexcept;
        float nextValue() noexcept;
        void skip (int numSamples) noexcept;
    };

    /** Biquad coefficients (b0, b1, b2, a1, a2) with a0 = 1. */
    using Biquad = std::array<float, 5>;

    AuditionPath();
    ~AuditionPath();

    AuditionPath (const AuditionPath&) = delete;
    AuditionPath& operator= (const AuditionPath&) = delete;

    /** Message thread, while no block is processed: prepares for `rate` (44100 when not
        positive) and blocks of at most `blockSize`, and turns every solo off. The band edges
        are set separately by setBandEdges(). Allocates. */
    void prepare (double rate, int blockSize);

    /** Message thread, after prepare(): the requested edges from the user's choice, each
        clamped to 20..20000 Hz, with the high edge at least 1.05 times the low one (within
        20 kHz). The edge ramps start there. */
    void setBandEdges (float lowHz, float highHz) noexcept;

    /** Audio thread: applies the solo in force to the first `numSamples` of `buffer`, with
        the crossfade between the untouched and the soloed signal. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Audio thread: the soloed ("wet") signal of one block, in place. */
    void applyAudition (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    /** Message thread: the band-solo response at `frequencyHz` for the requested edges, in dB
        (0 while band solo is off, never below −120). Uses its own coefficients. */
    float getBandMagnitudeDb (float frequencyHz) const;

    /** The four sections of a Butterworth high-pass (or low-pass) at `edgeHz` for `rate`,
        with the edge kept below the Nyquist frequency. */
    static std::array<Biquad, sectionsPerFilter> designHighPass (float edgeHz, double rate) noexcept;
    static std::array<Biquad, sectionsPerFilter> designLowPass (float edgeHz, double rate) noexcept;

    /** The highest edge the filters are designed for at `rate`. */
    static float highestDesignEdgeHz (double rate) noexcept;

    //==============================================================================
    std::array<ChannelState, 2> channels;
    juce::AudioBuffer<float> dryBuffer;
    double sampleRate = 44100.0;
    LinearRamp soloMix, lowEdge, highEdge;
    float designedLowHz = -1.0f;
    float designedHighHz = -1.0f;
    bool soloMixOn = false;
    bool appliedBandSolo = false;
    int appliedSolo = stereo;

    // Requests from the user interface.
    std::atomic<int> channelSolo { stereo };
    std::atomic<bool> bandSolo { false };
    std::atomic<float> bandLowHz { 200.0f };
    std::atomic<float> bandHighHz { 2000.0f };

    /** Set by the audio thread while a solo sounds or fades. */
    std::atomic<bool> engaged { false };

private:
    void designSections (float lowHz, float highHz) noexcept;
    /** Every section passes its input unchanged. */
    void useIdentitySections();
};
