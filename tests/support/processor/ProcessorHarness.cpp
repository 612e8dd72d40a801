/*
 * Supports processor tests with a polling wait, a device driven by the test, command helpers and a
 * lock shared between test processes. A ProcessorHarness opens the device and hands its processor
 * to the player; start() then connects the player to the device, and each runBlocks() call pushes
 * audio through that chain on a short-lived thread. Without a started callback, the same call
 * returns silence. JackServerTurn stands apart from this chain: it combines an inter-process lock
 * with an environment variable that child processes inherit.
 */
#include "support/processor/ProcessorHarness.h"

#include <cstdlib>
#include <thread>

namespace quillfen::test
{

namespace
{
    // A death test's child runs the test again from the start while its parent, which holds
    // the turn, waits for it: the child takes the parent's turn over.
    constexpr const char* turnHeldByParent = "QUILLFEN_JACK_TURN_HELD";
    constexpr int turnWaitMs = 15 * 60 * 1000;
}

JackServerTurn::JackServerTurn()
    : lock (juce::File::createLegalFileName ("QuillfenJackEndToEnd-" + juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default")))
{
    // The mark means the turn is already held above this object, so it counts as held without
    // touching the lock. Only the object that entered the lock sets `owned`, and so only that one
    // releases it.
    if (juce::SystemStats::getEnvironmentVariable (turnHeldByParent, {}) == "1")
        held = true;
    // The whole end-to-end run holds the turn for minutes on a slow machine; a test waiting
    // behind it waits as long, and is free the moment the turn comes.
    else if ((held = owned = lock.enter (turnWaitMs)))
        ::setenv (turnHeldByParent, "1", 1);
}

JackServerTurn::~JackServerTurn()
{
    // A turn taken over from a parent leaves both the mark and the lock alone. The owner clears
    // the mark before releasing the lock, so the mark never outlasts the lock.
    if (owned)
    {
        ::unsetenv (turnHeldByParent);
        lock.exit();
    }
}

int threadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm != nullptr && mm->isThisTheMessageThread();

    while (! condition())
    {
        // The condition gets one last look after the deadline, so a result that arrived during the
        // final pause still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        // Sleeping here on the message thread would hold back the very messages the condition may
        // depend on.
        if (onMessageThread)
            mm->runDispatchLoopUntil (5);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

//==============================================================================
FakeAudioDevice::FakeAudioDevice (int inputs, int outputs, double rate, int size)
    : juce::AudioIODevice ("Fake device", "Fake"), numInputs (inputs), numOutputs (outputs), sampleRate (rate), blockSize (size)
{
}

FakeAudioDevice::~FakeAudioDevice() { stop(); }

juce::StringArray FakeAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < numOutputs; ++i)
        names.add ("Out " + juce::String (i + 1));
    return names;
}

juce::StringArray FakeAudioDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < numInputs; ++i)
        names.add ("In " + juce::String (i + 1));
    return names;
}

// A rate or buffer size of zero or less keeps the current value. The empty string returned is the
// framework's sign of success.
juce::String FakeAudioDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize)
{
    activeInputs = inputs;
    activeOutputs = outputs;
    if (rate > 0.0)
        sampleRate = rate;
    if (bufferSize > 0)
        blockSize = bufferSize;
    opened = true;
    return {};
}

void FakeAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    // The previous callback is told it has stopped before the new one is prepared, and `current`
    // is set only after that preparation. A null callback just leaves the device stopped.
    stop();
    if (callback != nullptr)
    {
        callback->audioDeviceAboutToStart (this);
        current = callback;
    }
}

void FakeAudioDevice::stop()
{
    // Clearing `current` before the call makes a repeated stop harmless, as when the destructor
    // follows an explicit stop.
    if (auto* previous = std::exchange (current, nullptr))
        previous->audioDeviceStopped();
}

juce::AudioBuffer<float> FakeAudioDevice::runBlocks (const juce::AudioBuffer<float>& input)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (numOutputs, total);
    output.clear();
    if (current == nullptr)
        return output;

    // With 1000 samples and a block size of 512, the callback receives 512 and then 488 samples. A
    // mono input feeds every device input, because the channel index is clamped to the last one
    // present. The join lets the lambda use the locals by reference.
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> in (std::max (1, numInputs), blockSize), out (std::max (1, numOutputs), blockSize);
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            for (int ch = 0; ch < numInputs; ++ch)
                in.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), start, n);
            // Without this, samples the callback leaves unwritten would repeat the previous block.
            out.clear();
            current->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numInputs, out.getArrayOfWritePointers(),
                                                      numOutputs, n, {});
            for (int ch = 0; ch < numOutputs; ++ch)
                output.copyFrom (ch, start, out, ch, 0, n);
        }
    });
    audioThread.join();
    return output;
}

//==============================================================================
juce::String runCommand (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

bool jackServerConfigured()
{
    return juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isNotEmpty();
}

juce::StringArray jackPorts (const juce::String& pattern)
{
    // Trimming removes the final newline, which would otherwise become an empty last entry.
    return juce::StringArray::fromLines (runCommand ({ "jack_lsp", pattern }).trim());
}

//==============================================================================
std::unique_ptr<QuillfenAudioProcessor> makeStandaloneProcessor()
{
    // The framework's base constructor picks this type up, so it must be set before construction
    // and reset afterwards, or later processors would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<QuillfenAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

bool analyseInSlot (QuillfenAudioProcessor& processor, int slot, const juce::File& file)
{
    auto& session = processor.fileSessions[(size_t) slot];
    session.analysis.analyse (file, FileAnalysis::Mode::full);
    return waitUntil ([&session] { return ! session.analysis.isThreadRunning(); }, std::chrono::seconds (60))
        && session.isAnalysed();
}

ProcessorHarness::ProcessorHarness (double rate, int blockSize, int numInputs)
    : processor (makeStandaloneProcessor()), device (numInputs, 2, rate, blockSize)
{
    // The mask sets one bit per input: two inputs give (1 << 2) - 1 = 3, channels 0 and 1. The
    // outputs are fixed at the same two bits.
    device.open (juce::BigInteger ((1 << numInputs) - 1), juce::BigInteger (3), rate, blockSize);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    player.setProcessor (processor.get());
}

ProcessorHarness::~ProcessorHarness()
{
    // The player must hear of the stop while it still has its processor; it then lets go of the
    // processor before the members are destroyed.
    device.stop();
    player.setProcessor (nullptr);
}

void ProcessorHarness::start() { device.start (&player); }

} // namespace quillfen::test
