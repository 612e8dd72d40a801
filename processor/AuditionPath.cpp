/*
 * Solos one channel, mid or side, or one frequency band of the signal in place, faded against the
 * untouched signal. Requests are kept in atomics that process reads in each block; it moves the
 * ramps, redesigns the filters when the edges have moved, applies the solo and mixes it with a dry
 * copy. prepare must run first, since it sizes the dry buffer and the filter state. With nothing
 * requested and the fade finished, process leaves the buffer alone.
 */
#include "AuditionPath.h"

#include "processor/FallbackRates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double soloFadeSeconds = 0.015;
    constexpr double edgeGlideSeconds = 0.03;
    constexpr float lowestUserEdgeHz = 20.0f;
    constexpr float highestUserEdgeHz = 20000.0f;
    /** The high edge stays at least this factor above the low edge. */
    constexpr float minimumEdgeRatio = 1.05f;
    /** Edges move by less than this share of the designed value without a redesign. */
    constexpr float redesignShare = 0.001f;
    /** Design edges stay below this share of the rate: at the Nyquist frequency and above,
        the bilinear designs have poles on or outside the unit circle. */
    constexpr double highestEdgeShareOfRate = 0.49;
    constexpr float lowestDesignEdgeHz = 1.0f;
    constexpr float magnitudeFloorDb = -120.0f;

    /** d_k = 2 cos((2k − 1)π/16), k = 1..4: the damping of each section of an 8th-order
        Butterworth response. */
    std::array<float, AuditionPath::sectionsPerFilter> butterworthDampings() noexcept
    {
        std::array<float, AuditionPath::sectionsPerFilter> d {};
        for (int k = 1; k <= AuditionPath::sectionsPerFilter; ++k)
            d[(size_t) k - 1] = (float) (2.0 * std::cos ((2 * k - 1) * juce::MathConstants<double>::pi / 16.0));
        return d;
    }

    // std::clamp would pass a NaN through and the tangent would carry it into the coefficients, so
    // a non-finite edge becomes 1 Hz first.
    float designEdge (float edgeHz, double rate) noexcept
    {
        if (! std::isfinite (edgeHz))
            edgeHz = lowestDesignEdgeHz;
        return std::clamp (edgeHz, lowestDesignEdgeHz, AuditionPath::highestDesignEdgeHz (rate));
    }

    // Writes into the existing object, so a redesign during playback allocates nothing here and
    // the filter that shares it sees the new values.
    void assign (juce::dsp::IIR::Coefficients<float>& target, const AuditionPath::Biquad& c) noexcept
    {
        std::copy (c.begin(), c.end(), target.getRawCoefficients());
    }

    juce::dsp::IIR::Coefficients<float>::Ptr identityCoefficients()
    {
        return new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    }
}

//==============================================================================
void AuditionPath::LinearRamp::reset (double seconds, double rate) noexcept
{
    length = (int) std::floor (seconds * rate);
    jumpTo (target);
}

void AuditionPath::LinearRamp::jumpTo (float value) noexcept
{
    current = target = value;
    countdown = 0;
}

// Asking again for the same target, as process does for the edges, must not restart the countdown.
// A real change starts from the current value, so a fade turned round halfway does not jump.
void AuditionPath::LinearRamp::setTarget (float value) noexcept
{
    const float tolerance = std::max (std::numeric_limits<float>::min(),
                                      std::numeric_limits<float>::epsilon() * std::max (std::abs (value), std::abs (target)));
    if (std::abs (value - target) <= tolerance)
        return;
    if (length <= 0)
    {
        jumpTo (value);
        return;
    }
    target = value;
    countdown = length;
    step = (target - current) / (float) length;
}

// The last step returns the target itself, not the sum of steps: a rounding rest above 0 would
// keep process engaged after the fade-out.
float AuditionPath::LinearRamp::nextValue() noexcept
{
    if (countdown <= 0)
        return target;
    --countdown;
    current = countdown == 0 ? target : current + step;
    return current;
}

// A glide of 1440 steps in blocks of 512 leaves 928, then 416, and the third block lands on the
// target.
void AuditionPath::LinearRamp::skip (int numSamples) noexcept
{
    if (countdown <= numSamples)
    {
        jumpTo (target);
        return;
    }
    current += step * (float) numSamples;
    countdown -= numSamples;
}

//==============================================================================
AuditionPath::AuditionPath()
{
    useIdentitySections();
}

void AuditionPath::useIdentitySections()
{
    // Each section has its own coefficient object, held both by the filter and by the array, which
    // is how designSections reaches it. This allocates, so process does not call it.
    for (auto& channel : channels)
        for (int k = 0; k < sectionsPerFilter; ++k)
        {
            channel.highPassCoefficients[(size_t) k] = identityCoefficients();
            channel.lowPassCoefficients[(size_t) k] = identityCoefficients();
            channel.highPass[(size_t) k].coefficients = channel.highPassCoefficients[(size_t) k];
            channel.lowPass[(size_t) k].coefficients = channel.lowPassCoefficients[(size_t) k];
        }
}

AuditionPath::~AuditionPath() = default;

// At 48000 Hz the limit is 23520 Hz; at 32000 it is 15680, below the highest edge a user may set.
float AuditionPath::highestDesignEdgeHz (double rate) noexcept
{
    return (float) (highestEdgeShareOfRate * (rate > 0.0 ? rate : FallbackRates::device));
}

void AuditionPath::prepare (double rate, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : FallbackRates::device;

    useIdentitySections();
    for (auto& channel : channels)
        for (int k = 0; k < sectionsPerFilter; ++k)
        {
            // The first call sizes the state for the section's order; later calls find it sized.
            channel.highPass[(size_t) k].processSample (0.0f);
            channel.lowPass[(size_t) k].processSample (0.0f);
            channel.highPass[(size_t) k].reset();
            channel.lowPass[(size_t) k].reset();
        }

    dryBuffer.setSize (2, std::max (1, blockSize));
    dryBuffer.clear();

    soloMix.reset (soloFadeSeconds, sampleRate);
    lowEdge.reset (edgeGlideSeconds, sampleRate);
    highEdge.reset (edgeGlideSeconds, sampleRate);
    soloMix.jumpTo (0.0f);
    lowEdge.jumpTo (bandLowHz.load());
    highEdge.jumpTo (bandHighHz.load());

    channelSolo.store (stereo);
    bandSolo.store (false);
    soloMixOn = false;
    appliedBandSolo = false;
    appliedSolo = stereo;
    engaged.store (false);
    // A negative edge marks that nothing is designed yet and makes the first band solo design its
    // filters.
    designedLowHz = designedHighHz = -1.0f;
}

void AuditionPath::setBandEdges (float lowHz, float highHz) noexcept
{
    const auto clampEdge = [] (float hz) { return std::isfinite (hz) ? std::clamp (hz, lowestUserEdgeHz, highestUserEdgeHz) : lowestUserEdgeHz; };
    const float low = clampEdge (lowHz);
    float high = clampEdge (highHz);
    // A low of 1000 with a high of 1010 gives 1050. At a low of 20000 the cap wins and both edges
    // are equal.
    if (high < minimumEdgeRatio * low)
        high = std::min (minimumEdgeRatio * low, highestUserEdgeHz);
    bandLowHz.store (low);
    bandHighHz.store (high);
    lowEdge.jumpTo (low);
    highEdge.jumpTo (high);
}

//==============================================================================
std::array<AuditionPath::Biquad, AuditionPath::sectionsPerFilter> AuditionPath::designHighPass (float edgeHz, double rate) noexcept
{
    const auto d = butterworthDampings();
    // K is the edge on the warped scale of the bilinear transform, about 0.0655 for 1000 Hz at
    // 48000. Each section has a double zero at 0 Hz and a gain of 1 at the Nyquist frequency.
    const float K = (float) std::tan (juce::MathConstants<double>::pi * designEdge (edgeHz, rate) / rate);
    std::array<Biquad, sectionsPerFilter> sections {};
    for (size_t k = 0; k < sections.size(); ++k)
    {
        const float b0 = 1.0f / (1.0f + d[k] * K + K * K);
        sections[k] = { b0, -2.0f * b0, b0, 2.0f * b0 * (K * K - 1.0f), b0 * (1.0f - d[k] * K + K * K) };
    }
    return sections;
}

std::array<AuditionPath::Biquad, AuditionPath::sectionsPerFilter> AuditionPath::designLowPass (float edgeHz, double rate) noexcept
{
    const auto d = butterworthDampings();
    // The cotangent here, so 1 and K * K change places against the high-pass; each section has a
    // gain of 1 at 0 Hz.
    const float K = (float) (1.0 / std::tan (juce::MathConstants<double>::pi * designEdge (edgeHz, rate) / rate));
    std::array<Biquad, sectionsPerFilter> sections {};
    for (size_t k = 0; k < sections.size(); ++k)
    {
        const float b0 = 1.0f / (1.0f + d[k] * K + K * K);
        sections[k] = { b0, 2.0f * b0, b0, 2.0f * b0 * (1.0f - K * K), b0 * (1.0f - d[k] * K + K * K) };
    }
    return sections;
}

// Replaces the coefficients but keeps the filter memory, so the sound runs on while the edges
// glide. The edges are remembered as asked, before designEdge limits them, for process to compare
// with.
void AuditionPath::designSections (float lowHz, float highHz) noexcept
{
    const auto highPass = designHighPass (lowHz, sampleRate);
    const auto lowPass = designLowPass (highHz, sampleRate);
    for (auto& channel : channels)
        for (size_t k = 0; k < (size_t) sectionsPerFilter; ++k)
        {
            assign (*channel.highPassCoefficients[k], highPass[k]);
            assign (*channel.lowPassCoefficients[k], lowPass[k]);
        }
    designedLowHz = lowHz;
    designedHighHz = highHz;
}

//==============================================================================
void AuditionPath::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int requestedSolo = channelSolo.load (std::memory_order_relaxed);
    const bool requestedBand = bandSolo.load (std::memory_order_relaxed);

    // Without a request the applied solo stays, so the fade-out still sounds like it.
    const bool wantOn = requestedSolo != stereo || requestedBand;
    if (wantOn)
    {
        appliedSolo = requestedSolo;
        appliedBandSolo = requestedBand;
    }
    // Only switching on or off starts a fade; going from one solo to another changes the sound at
    // once at the present mix.
    if (wantOn != soloMixOn)
    {
        soloMixOn = wantOn;
        soloMix.setTarget (wantOn ? 1.0f : 0.0f);
    }

    // The countdown is tested too, because at the start of a fade-in current is still 0.
    const bool isEngaged = soloMix.countdown > 0 || soloMix.current > 0.0f;
    engaged.store (isEngaged, std::memory_order_relaxed);
    if (! isEngaged)
        return;

    const int usedChannels = std::min (buffer.getNumChannels(), 2);
    if (usedChannels <= 0 || numSamples <= 0)
        return;

    lowEdge.setTarget (bandLowHz.load (std::memory_order_relaxed));
    highEdge.setTarget (bandHighHz.load (std::memory_order_relaxed));
    lowEdge.skip (numSamples);
    highEdge.skip (numSamples);

    if (appliedBandSolo)
    {
        const float low = lowEdge.current;
        const float high = highEdge.current;
        // An edge designed at 1000 Hz must move by about 1 Hz before the tangents are computed
        // again.
        const bool unchanged = designedLowHz > 0.0f
                               && std::abs (low - designedLowHz) < redesignShare * designedLowHz
                               && std::abs (high - designedHighHz) < redesignShare * designedHighHz;
        if (! unchanged)
            designSections (low, high);
    }

    // The copy has to come before applyAudition, which overwrites the buffer.
    const int dryLength = std::min (dryBuffer.getNumSamples(), numSamples);
    for (int ch = 0; ch < usedChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, dryLength);

    applyAudition (buffer, usedChannels, numSamples);

    // One mix value serves both channels, so samples form the outer loop; a nextValue per channel
    // would run the fade of a stereo buffer at double speed.
    for (int i = 0; i < dryLength; ++i)
    {
        const float g = soloMix.nextValue();
        for (int ch = 0; ch < usedChannels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            out[i] = out[i] * g + dryBuffer.getSample (ch, i) * (1.0f - g);
        }
    }
}

void AuditionPath::applyAudition (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // A mono buffer skips the channel solo but can still be filtered.
    if (appliedSolo != stereo && numChannels >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        // With 0.6 left and 0.2 right, mid gives 0.4 in both channels and side gives 0.2.
        switch (appliedSolo)
        {
            case left:  std::copy_n (l, numSamples, r); break;
            case right: std::copy_n (r, numSamples, l); break;
            case mid:
                for (int i = 0; i < numSamples; ++i)
                    l[i] = r[i] = (l[i] + r[i]) * 0.5f;
                break;
            case side:
                for (int i = 0; i < numSamples; ++i)
                {
                    const float s = (l[i] - r[i]) * 0.5f;
                    l[i] = r[i] = s;
                }
                break;
            default:
                std::fill_n (l, numSamples, 0.0f);
                std::fill_n (r, numSamples, 0.0f);
                break;
        }
    }

    // Runs after the channel solo, so the band is cut from what that left. The high-pass and
    // low-pass sections follow in series, each channel with its own filter memory.
    if (appliedBandSolo)
        for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
        {
            auto& state = channels[(size_t) ch];
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                float x = data[i];
                for (auto& section : state.highPass)
                    x = section.processSample (x);
                for (auto& section : state.lowPass)
                    x = section.processSample (x);
                data[i] = x;
            }
        }
}

//==============================================================================
float AuditionPath::getBandMagnitudeDb (float frequencyHz) const
{
    // Describes the requested edges, not the gliding ones, and ignores the fade. Sections in
    // series multiply, so the gains are collected as a product: 0.5 becomes about -6 dB.
    if (! bandSolo.load (std::memory_order_relaxed))
        return 0.0f;

    double product = 1.0;
    const auto multiply = [&] (const std::array<Biquad, sectionsPerFilter>& sections)
    {
        for (const auto& c : sections)
        {
            const juce::dsp::IIR::Coefficients<float> coefficients (c[0], c[1], c[2], 1.0f, c[3], c[4]);
            product *= coefficients.getMagnitudeForFrequency ((double) frequencyHz, sampleRate);
        }
    };
    multiply (designHighPass (bandLowHz.load (std::memory_order_relaxed), sampleRate));
    multiply (designLowPass (bandHighHz.load (std::memory_order_relaxed), sampleRate));

    // Also catches a NaN, and keeps a product of 0 out of the logarithm.
    if (! (product > 0.0))
        return magnitudeFloorDb;
    return std::max ((float) (20.0 * std::log10 (product)), magnitudeFloorDb);
}
