#include "support/TestSignals.h"

#include "engine/KestovarAnalyzer.h"

#include <cmath>

namespace quillfen::test
{

juce::AudioBuffer<float> makeTones (double sampleRate, int numChannels, const std::vector<ToneSegment>& segments)
{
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
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < length; ++i)
            out.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return out;
}

juce::AudioBuffer<float> makeSteppedNoise (double sampleRate, int numChannels, double seconds, std::uint32_t seed,
                                           double stepSeconds)
{
    auto out = makeWhiteNoise (sampleRate, numChannels, seconds, 1.0f, seed);
    juce::Random random ((juce::int64) seed * 31 + 5);
    const int step = (int) std::llround (stepSeconds * sampleRate);
    float state[2] = { 0.0f, 0.0f };
    for (int start = 0; start < out.getNumSamples(); start += step)
    {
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

void pushInBlocks (KestovarAnalyzer& analyzer, const juce::AudioBuffer<float>& signal, int blockSize)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, length);
        analyzer.pushBlock (view);
    }
}

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& signal, int start, int length)
{
    juce::AudioBuffer<float> out (signal.getNumChannels(), length);
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, signal, ch, start, length);
    return out;
}

} // namespace quillfen::test
