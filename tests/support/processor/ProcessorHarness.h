#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quillfen::test
{

/** Polls `condition` on the calling thread, pumping the message loop when it is the message
    thread, until it holds or `timeout` passes. Returns whether it held. The default bound is
    for conditions that will come: generous, because a sanitizer build on a loaded two-core
    machine is many times slower than an idle one, and free when the condition comes. */
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds (60));

/** The threads this process has now, from /proc: a test compares the count before and after
    the work whose threads must all have ended. */
int threadsOfThisProcess();

/** A device that never touches hardware: open() records the channels, start() prepares
    the callback, and runBlocks() delivers input blocks to it from a thread of its own (the
    "audio thread"), capturing what the callback leaves in the output. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (int numInputs = 2, int numOutputs = 2, double rate = 48000.0, int blockSize = 512);
    ~FakeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override;
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return current != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Delivers `input` (any length; the last block may be short) to the callback in device
        blocks, on a separate thread, and returns what it wrote to the outputs. */
    juce::AudioBuffer<float> runBlocks (const juce::AudioBuffer<float>& input);

private:
    int numInputs, numOutputs;
    double sampleRate;
    int blockSize;
    bool opened = false;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* current = nullptr;
};

/** A processor created as the standalone wrapper creates it, hosted by the framework's
    processor player on a fake device. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 48000.0, int blockSize = 512, int numInputs = 2);
    ~ProcessorHarness();

    /** Starts the device: the player prepares the processor at the device's rate. */
    void start();

    /** Runs `input` through the processor on the device thread; returns the output. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input) { return device.runBlocks (input); }

    std::unique_ptr<QuillfenAudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    FakeAudioDevice device;
};

/** Runs a command (an argument list, no shell) to completion and returns its output. */
juce::String runCommand (const juce::StringArray& command, int timeoutMs = 10000);

/** True when scripts/test has started a JACK dummy server for the end-to-end tests. */
bool jackServerConfigured();

/** Holds the lock that lets one test at a time use the JACK server as the client
    "Quillfen" (a second client of that name would be renamed by the server). The lock is
    the server's own: test runs on their own servers do not wait for each other. A child
    process started while the turn is held (a death test's) shares it. */
class JackServerTurn
{
public:
    JackServerTurn();
    ~JackServerTurn();
    bool isHeld() const noexcept { return held; }

private:
    juce::InterProcessLock lock;
    bool held = false, owned = false;
};

/** The JACK ports whose names contain `pattern`. */
juce::StringArray jackPorts (const juce::String& pattern);

/** Creates a processor as the standalone wrapper does. */
std::unique_ptr<QuillfenAudioProcessor> makeStandaloneProcessor();

/** Analyses `file` in slot `slot` directly through its FileAnalysis (full mode) and waits
    for the pass to end; true when the slot then holds a finished analysis. */
bool analyseInSlot (QuillfenAudioProcessor& processor, int slot, const juce::File& file);

} // namespace quillfen::test
