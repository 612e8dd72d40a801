#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class KestovarAnalyzer;

namespace quillfen::test
{

/** One segment of a test programme: a sine (or silence when frequency is 0) at a peak
    level in dBFS, on the given channels. */
struct ToneSegment
{
    double seconds = 1.0;
    double levelDbfs = -23.0;
    double frequencyHz = 1000.0;
};

/** A sine programme made of consecutive segments, phase-continuous, identical on every
    channel. */
juce::AudioBuffer<float> makeTones (double sampleRate, int numChannels, const std::vector<ToneSegment>& segments);

/** A single sine of `seconds` at `levelDbfs` peak. */
juce::AudioBuffer<float> makeSine (double sampleRate, int numChannels, double frequencyHz, double levelDbfs, double seconds,
                                   double phaseRadians = 0.0);

/** Deterministic white noise, uniform in ±amplitude, independent per channel. */
juce::AudioBuffer<float> makeWhiteNoise (double sampleRate, int numChannels, double seconds, float amplitude,
                                         std::uint32_t seed = 1);

/** Deterministic programme-like noise with level steps, for comparisons with other meters. */
juce::AudioBuffer<float> makeSteppedNoise (double sampleRate, int numChannels, double seconds, std::uint32_t seed = 7,
                                           double stepSeconds = 0.7);

/** The reference benchmark programmes, short: pink-ish stereo noise (inter-channel
    correlation about 0.6) whose level moves in random steps between −32 and −4 dB, with
    short full-band bursts, scaled to a 0.97 sample peak; or, `hot`, the same driven 14 dB
    into a tanh soft clipper and scaled to a 0.989 sample peak, a loud limited master with
    many near-full-scale samples and true-peak overs. Deterministic; the same synthesis as
    the benchmark's long programmes. */
juce::AudioBuffer<float> makeBenchmarkProgramme (double sampleRate, double seconds, bool hot, std::uint64_t seed = 1);

/** Pink noise (three-pole economy filter on white noise), the two channels sharing part of
    it (correlation about 0.6), scaled so that its peak lies `driveDb` above full scale and
    clipped at full scale: a master driven into clipping. Deterministic. */
juce::AudioBuffer<float> makePinkDrivenIntoClipping (double sampleRate, double seconds, double driveDb, std::uint32_t seed = 1);

/** Pushes a buffer through an analyzer in blocks of `blockSize` frames. */
void pushInBlocks (KestovarAnalyzer& analyzer, const juce::AudioBuffer<float>& signal, int blockSize);

/** Copies frames [start, start + length) of a buffer. */
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& signal, int start, int length);

} // namespace quillfen::test
