/*
 * Drives an audio processor by hand for tests and builds the signals to put through it. Once the
 * constructor has stopped the timer and started the harness, live audio goes through processBlock
 * block by block, each followed by a bounded wait for the true-peak workers and, at intervals, a
 * slow pass. Offline analysis takes another route: the signal is written to disk, handed over as a
 * file and polled until its session is done.
 */
#include "MeterModuleFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace quillfen::test
{

MeterModuleProcessor::MeterModuleProcessor()
    : processor (*harness.processor)
{
    // The timer stops first, so that no slow pass of its own comes between those a test asks for.
    QuillfenAudioProcessorTestProbe::stopTimer (processor);
    harness.start();
    processor.liveInputState = QuillfenAudioProcessor::running;
}

void MeterModuleProcessor::feed (const juce::AudioBuffer<float>& signal, bool slowPasses)
{
    // This is 9600 samples. The count is checked at block ends only, so with 512-sample blocks a
    // pass follows every 19th block, at 9728 samples.
    const int samplesPerPass = (int) std::lround (0.2 * rate);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);
    int sinceSlowPass = 0;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        // The view refers to the memory of block, so a short last block is processed at its true
        // length.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), 0, length);
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            view.copyFrom (ch, 0, signal, ch, start, length);
        processor.processBlock (view, midi);
        waitForTruePeakWorkers();

        sinceSlowPass += length;
        if (slowPasses && sinceSlowPass >= samplesPerPass)
        {
            sinceSlowPass = 0; // the next pass a full 0.2 s of audio later, or it is too soon
            slowPass();
        }
    }
}

void MeterModuleProcessor::waitForTruePeakWorkers()
{
    const auto* runner = processor.liveAnalyzer.truePeakTracker.getRunner();
    if (runner == nullptr)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    // Half a ring of headroom is far more than one block needs.
    auto crowded = [runner]
    {
        for (int ch = 0; ch < runner->getChannelCount(); ++ch)
            if (runner->queuedSamples (ch) > runner->getRingCapacity() / 2)
                return true;
        return false;
    };
    while (crowded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

FileSession* MeterModuleProcessor::analyse (const juce::AudioBuffer<float>& signal)
{
    const auto file = folder.file ("programme-" + juce::String (++filesWritten) + ".wav");
    if (! writeAudioFile (file, signal, rate, 32))
    {
        ADD_FAILURE() << "could not write " << file.getFullPathName();
        return nullptr;
    }

    auto* session = processor.fileSessionAt (processor.currentSession);
    if (! processor.requestFileAnalysis (file))
    {
        ADD_FAILURE() << "the processor refused " << file.getFullPathName();
        return nullptr;
    }
    // Waits for the thread to end as well as for the result, so the caller gets a session its
    // analysis thread no longer works on.
    if (! waitUntil ([&] { return session->isAnalysed() && ! session->analysis.isThreadRunning(); }, std::chrono::seconds (120)))
    {
        ADD_FAILURE() << "the analysis of " << file.getFullPathName() << " did not finish";
        return nullptr;
    }
    return session;
}

juce::AudioBuffer<float> makeSquare (double sampleRate, double frequencyHz, double levelDbfs, double seconds)
{
    const int length = (int) std::llround (seconds * sampleRate);
    const auto amplitude = (float) std::pow (10.0, levelDbfs / 20.0);
    // At 48 kHz and 1 kHz this is 24: samples 0 to 23 are positive, 24 to 47 negative. It stays
    // fractional, so the rounding of one edge does not carry into the next.
    const double halfPeriod = sampleRate / frequencyHz / 2.0;
    juce::AudioBuffer<float> out (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = ((int) std::floor (i / halfPeriod)) % 2 == 0 ? amplitude : -amplitude;
        out.setSample (0, i, v);
        out.setSample (1, i, v);
    }
    return out;
}

juce::AudioBuffer<float> joined (const std::vector<juce::AudioBuffer<float>>& parts)
{
    int total = 0;
    for (const auto& part : parts)
        total += part.getNumSamples();

    // Without parts there is no front() to ask, so the result is an empty stereo buffer.
    juce::AudioBuffer<float> out (parts.empty() ? 2 : parts.front().getNumChannels(), total);
    int position = 0;
    for (const auto& part : parts)
    {
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, position, part, ch, 0, part.getNumSamples());
        position += part.getNumSamples();
    }
    return out;
}

} // namespace quillfen::test
