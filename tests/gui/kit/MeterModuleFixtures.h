#pragma once

#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillfen::test
{

/** A standalone processor at 48 kHz with its live input running and its housekeeping timer
    stopped, for the meter modules' tests: blocks are measured on the calling thread and a
    slow pass (which feeds the live histograms) runs only when the test asks for it. */
struct MeterModuleProcessor
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    MeterModuleProcessor();

    /** Measures `signal` in device blocks on the calling thread, with a slow pass after every
        0.2 s of audio when `slowPasses` is set, as the housekeeping timer would. After a
        block that left a true-peak worker's ring half full it waits (at most 2 s) for the
        workers, so that a feed faster than real time loses no true-peak input, as a device's
        never would. */
    void feed (const juce::AudioBuffer<float>& signal, bool slowPasses = true);

    /** One slow pass of the housekeeping timer. */
    void slowPass() { QuillfenAudioProcessorTestProbe::runSlowPass (processor); }

    /** Writes `signal` as a 32-bit float WAV into a fresh file, loads it into the current
        slot through the processor and waits until it is analysed. Returns the session, or
        null (with a test failure) when the analysis did not finish. */
    FileSession* analyse (const juce::AudioBuffer<float>& signal);

    void waitForTruePeakWorkers();

    ProcessorHarness harness { rate, blockSize };
    QuillfenAudioProcessor& processor;
    TemporaryFolder folder;
    int filesWritten = 0;
};

/** A stereo square wave at `levelDbfs` peak (its crest factor is 0 dB). */
juce::AudioBuffer<float> makeSquare (double sampleRate, double frequencyHz, double levelDbfs, double seconds);

/** The buffers one after the other (same channel count). */
juce::AudioBuffer<float> joined (const std::vector<juce::AudioBuffer<float>>& parts);

/** The en dash the modules show for a reading with no value. */
inline const juce::String dash = juce::String::fromUTF8 ("\u2013");

} // namespace quillfen::test
