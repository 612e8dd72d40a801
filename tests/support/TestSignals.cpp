/*
 * Synthesises repeatable test audio and feeds it to an analyzer. Lengths given in seconds are
 * rounded to the nearest whole sample, and the random generators start from the given seed, so
 * equal arguments give equal buffers. The noise programmes are built in stages: raw samples first,
 * then filtering and level changes, and where a peak level is promised a scaling pass at the end,
 * because the peak is known only once all samples exist. The results can then be pushed block by
 * block or cut with slice.
 */
#include "support/TestSignals.h"

#include "engine/KestovarAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace quillfen::test
{

juce::AudioBuffer<float> makeTones (double sampleRate, int numChannels, const std::vector<ToneSegment>& segments)
{
    // The total adds up the segments rounded one by one, as the writing loop does; rounding the
    // summed seconds instead could give a buffer that is a sample too short or too long.
    std::int64_t total = 0;
    for (const auto& s : segments)
        total += (std::int64_t) std::llround (s.seconds * sampleRate);

    juce::AudioBuffer<float> out (numChannels, (int) total);
    std::int64_t position = 0;
    double phase = 0.0;
    for (const auto& s : segments)
    {
        const auto length = (std::int64_t) std::llround (s.seconds * sampleRate);
        const double amplitude = std::pow (10.0, s.levelDbfs / 20.0);
        const double increment = 2.0 * juce::MathConstants<double>::pi * s.frequencyHz / sampleRate;
        for (std::int64_t i = 0; i < length; ++i)
        {
            const float v = s.frequencyHz > 0.0 ? (float) (amplitude * std::sin (phase)) : 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                out.setSample (ch, (int) (position + i), v);
            // Carrying the phase over keeps a frequency change free of a jump, and the wrap at 2
            // pi keeps it small in long signals. A silent segment adds 0, so the next tone resumes
            // at the held phase.
            phase = std::fmod (phase + increment, 2.0 * juce::MathConstants<double>::pi);
        }
        position += length;
    }
    return out;
}

juce::AudioBuffer<float> makeSine (double sampleRate, int numChannels, double frequencyHz, double levelDbfs, double seconds,
                                   double phaseRadians)
{
    const int length = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (numChannels, length);
    const double amplitude = std::pow (10.0, levelDbfs / 20.0);
    for (int i = 0; i < length; ++i)
    {
        const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate + phaseRadians));
        for (int ch = 0; ch < numChannels; ++ch)
            out.setSample (ch, i, v);
    }
    return out;
}

juce::AudioBuffer<float> makeWhiteNoise (double sampleRate, int numChannels, double seconds, float amplitude, std::uint32_t seed)
{
    const int length = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (numChannels, length);
    juce::Random random ((juce::int64) seed);
    // The channels draw one after another from the same generator, so the samples of channel 1
    // depend on the length of channel 0.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            out.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return out;
}

juce::AudioBuffer<float> makeSteppedNoise (double sampleRate, int numChannels, double seconds, std::uint32_t seed,
                                           double stepSeconds)
{
    auto out = makeWhiteNoise (sampleRate, numChannels, seconds, 1.0f, seed);
    // Gains come from a second generator, so the level steps are the same for any channel count;
    // seed 7 gives 222 here.
    juce::Random random ((juce::int64) seed * 31 + 5);
    const int step = (int) std::llround (stepSeconds * sampleRate);
    float state[2] = { 0.0f, 0.0f };
    for (int start = 0; start < out.getNumSamples(); start += step)
    {
        // Uniform in decibels from -35 to -5; a draw of 0.5 gives -20 dB, a gain of 0.1.
        const float gain = std::pow (10.0f, (-35.0f + 30.0f * random.nextFloat()) / 20.0f);
        const int length = std::min (step, out.getNumSamples() - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* d = out.getWritePointer (ch, start);
            for (int i = 0; i < length; ++i)
            {
                // One-pole low-pass tilts the spectrum towards programme material.
                state[ch & 1] = 0.85f * state[ch & 1] + 0.15f * d[i];
                d[i] = gain * 2.5f * state[ch & 1];
            }
        }
    }
    return out;
}

juce::AudioBuffer<float> makePinkDrivenIntoClipping (double sampleRate, double seconds, double driveDb, std::uint32_t seed)
{
    const int length = (int) std::llround (seconds * sampleRate);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    struct Pink
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        double next (double w)
        {
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            return (b0 + b1 + b2 + w * 0.1848) * 0.25;
        }
    } shared, left, right;
    std::vector<double> l ((size_t) length), r ((size_t) length);
    double peak = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double c = shared.next (white (rng));
        // The weights 0.8 and 0.6 satisfy 0.64 + 0.36 = 1, so each channel keeps the power of one
        // source, and the shared part gives a correlation of about 0.64.
        l[(size_t) i] = 0.8 * c + 0.6 * left.next (white (rng));
        r[(size_t) i] = 0.8 * c + 0.6 * right.next (white (rng));
        peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
    }
    // Puts the peak driveDb above 1.0: at 6 dB it lands near 1.995 and the clamp below flattens
    // it. A silent or empty signal has peak 0 and takes a factor of 1, which avoids the division.
    const double drive = peak > 0.0 ? std::pow (10.0, driveDb / 20.0) / peak : 1.0;
    juce::AudioBuffer<float> out (2, length);
    for (int i = 0; i < length; ++i)
    {
        out.setSample (0, i, (float) std::clamp (drive * l[(size_t) i], -1.0, 1.0));
        out.setSample (1, i, (float) std::clamp (drive * r[(size_t) i], -1.0, 1.0));
    }
    return out;
}

juce::AudioBuffer<float> makeBenchmarkProgramme (double sampleRate, double seconds, bool hot, std::uint64_t seed)
{
    // xorshift64*, uniform in [0, 1).
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    // The shift by 11 keeps the top 53 bits, as many as a double holds exactly, and the factor is
    // 2^-53, so the result stays below 1. A state of 0 would stay 0 for good; the + 1 above keeps
    // seed 0 from starting there.
    const auto uniform = [&state]
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (double) ((state * 2685821657736338717ULL) >> 11) * (1.0 / 9007199254740992.0);
    };
    const auto white = [&uniform] { return 2.0 * uniform() - 1.0; };

    // Three-pole "economy" pink filter per source: a shared one and one per channel.
    struct Pink { double b0 = 0.0, b1 = 0.0, b2 = 0.0; };
    const auto pink = [&white] (Pink& p)
    {
        const double w = white();
        p.b0 = 0.99765 * p.b0 + w * 0.0990460;
        p.b1 = 0.96300 * p.b1 + w * 0.2965164;
        p.b2 = 0.57000 * p.b2 + w * 1.0526913;
        return (p.b0 + p.b1 + p.b2 + w * 0.1848) * 0.25;
    };

    const int rate = (int) sampleRate;
    const auto n = (std::int64_t) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, (int) n);
    Pink common, left, right;
    double levelDb = -20.0, targetDb = -20.0;
    // Decay per sample for a 0.2 s time constant, about 0.999896 at 48 kHz, so the level glides to
    // a new target rather than jumping.
    const double smooth = std::exp (-1.0 / (0.2 * sampleRate));
    std::int64_t nextStep = 0, nextBurst = (std::int64_t) (7.0 * sampleRate), burstLeft = 0;
    double peak = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (i >= nextStep)
        {
            targetDb = -32.0 + 28.0 * uniform();
            nextStep = i + (std::int64_t) ((2.0 + 10.0 * uniform()) * sampleRate);
        }
        levelDb = targetDb + (levelDb - targetDb) * smooth;
        const double g = std::pow (10.0, levelDb / 20.0);
        const double c = pink (common), l = pink (left), r = pink (right);
        double xl = g * (0.8 * c + 0.6 * l), xr = g * (0.8 * c + 0.6 * r);
        if (i >= nextBurst)
        {
            // A burst lasts 1/200 s, 240 samples at 48 kHz. The first comes at 7 s, so a shorter
            // programme has none; later ones follow 5 to 9 s apart.
            burstLeft = rate / 200;
            nextBurst = i + (std::int64_t) ((5.0 + 4.0 * uniform()) * sampleRate);
        }
        if (burstLeft > 0)
        {
            const double b = 0.5 * white();
            xl += b;
            xr -= 0.7 * b;
            --burstLeft;
        }
        out.setSample (0, (int) i, (float) xl);
        out.setSample (1, (int) i, (float) xr);
        peak = std::max ({ peak, std::abs (xl), std::abs (xr) });
    }

    float gain = (float) (0.97 / peak);
    if (hot)
    {
        // Dividing by the peak makes the drive 14 dB whatever level the synthesis reached: the
        // largest sample enters tanh at about 5.01 and leaves at about 0.9999. The final gain is
        // then taken from the peak measured after tanh.
        const double drive = std::pow (10.0, 14.0 / 20.0) / peak;
        double hotPeak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto x = (float) std::tanh (drive * out.getSample (ch, i));
                out.setSample (ch, i, x);
                hotPeak = std::max (hotPeak, (double) std::abs (x));
            }
        gain = (float) (0.989 / hotPeak);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i, out.getSample (ch, i) * gain);
    return out;
}

void pushInBlocks (KestovarAnalyzer& analyzer, const juce::AudioBuffer<float>& signal, int blockSize)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        // Wraps the signal's own samples without copying, which needs the cast. The last block may
        // be shorter: 1000 frames in blocks of 512 give 512 and 488.
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, length);
        analyzer.pushBlock (view);
    }
}

// The requested range must lie within the signal.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& signal, int start, int length)
{
    juce::AudioBuffer<float> out (signal.getNumChannels(), length);
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, signal, ch, start, length);
    return out;
}

} // namespace quillfen::test
