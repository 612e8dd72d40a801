// End to end on a real audio server: the JACK dummy backend that scripts/test starts.
// A tone from another JACK client reaches the processor's inputs; the output it hands
// back to the server is recorded.
#include "processor/SeparateOutputCallback.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace JackEndToEndTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Peak over all channels. An empty buffer gives 0, the same as silence, so a caller has to
    // check the length separately.
    float peakOf (const juce::AudioBuffer<float>& b)
    {
        return b.getNumSamples() > 0 ? b.getMagnitude (0, b.getNumSamples()) : 0.0f;
    }
}

TEST (ProcessorOnJackServer, MeasuresAConnectedToneAndKeepsTheOutputSilent)
{
    if (! jackServerConfigured())
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";

    // One test at a time on the server: each records the ports of the client "Quillfen".
    JackServerTurn turn;
    ASSERT_TRUE (turn.isHeld());

    auto processor = makeStandaloneProcessor();
    // Set before the callback is added, so the first device block already finds the live input
    // running.
    processor->liveInputState = QuillfenAudioProcessor::running;
    juce::AudioProcessorPlayer player;
    player.setProcessor (processor.get());

    juce::AudioDeviceManager devices;
    devices.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_EQ (devices.initialise (2, 2, nullptr, false), juce::String());
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getTypeName(), "JACK");
    // The device calls this wrapper rather than the player, so teardown has to remove this same
    // object.
    SeparateOutputCallback separateOutput (player);
    devices.addAudioCallback (&separateOutput);

    const auto inputs = jackPorts ("Quillfen:in");
    const auto outputs = jackPorts ("Quillfen:out");
    // Both port lists are indexed or looped over below, so a wrong count has to end the test here.
    ASSERT_EQ (inputs.size(), 2) << inputs.joinIntoString (" ");
    ASSERT_EQ (outputs.size(), 2) << outputs.joinIntoString (" ");

    // A beeping 1 kHz tone: the dummy server's own capture ports carry silence.
    juce::ChildProcess metro;
    // 600 beats a minute is one beep every 100 ms, each 80 ms long, so the 400 ms window of
    // momentary loudness spans about four beeps and the short gaps hardly lower the reading.
    ASSERT_TRUE (metro.start (juce::StringArray { "jack_metro", "-n", "qftone", "-b", "600", "-f", "1000", "-D", "80", "-A", "0.5" }, 0));
    ASSERT_TRUE (waitUntil ([] { return jackPorts ("qftone").size() > 0; }));
    const auto tonePort = jackPorts ("qftone")[0];

    const auto recording = juce::File::createTempFile (".wav");
    juce::ChildProcess recorder;
    // Recording starts before the tone is connected, so the moment the signal arrives is captured
    // too. 32 bits keep tiny values that a coarser format could round to zero.
    ASSERT_TRUE (recorder.start (juce::StringArray { "jack_rec", "-f", recording.getFullPathName(), "-d", "3", "-b", "32",
                                                     outputs[0], outputs[1] }, 0));

    for (const auto& in : inputs)
        runCommand ({ "jack_connect", tonePort, in });

    // The clock starts once both inputs are connected, so the limit covers the measurement and not
    // the start of the helper programs.
    const auto connected = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (waitUntil ([&] { return processor->liveAnalyzer.loudness.getMomentaryLufs() > -40.0f; }, std::chrono::milliseconds (1000)))
        << "momentary loudness stayed at " << processor->liveAnalyzer.loudness.getMomentaryLufs();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - connected, 1000.0);

    // The recorder stops by itself after its 3 seconds. The tone is killed only afterwards, so it
    // sounds for the rest of the recording.
    recorder.waitForProcessToFinish (10000);
    metro.kill();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> recorded ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&recorded, 0, (int) reader->lengthInSamples, 0, true, true);
    // An empty or cut-off recording would pass the silence check below. At 48 kHz this asks for
    // more than one of the three seconds.
    EXPECT_GT (recorded.getNumSamples(), 48000);
    // These only feed the failure message; −1 means no non-zero sample was found.
    int firstLoud = -1, lastLoud = -1, loudCount = 0;
    for (int i = 0; i < recorded.getNumSamples(); ++i)
        if (recorded.getSample (0, i) != 0.0f || recorded.getSample (recorded.getNumChannels() - 1, i) != 0.0f)
        {
            if (firstLoud < 0) firstLoud = i;
            lastLoud = i;
            ++loudCount;
        }
    EXPECT_EQ (peakOf (recorded), 0.0f) << "the live input must never reach the output: " << loudCount << " samples between "
                                        << firstLoud << " and " << lastLoud << " of " << recorded.getNumSamples();
    // The reader holds the file open, so it goes before the file is deleted.
    reader.reset();
    recording.deleteFile();

    // Tearing down joins every worker; nothing is left running or killed.
    devices.removeAudioCallback (&separateOutput);
    // Callback, device and player let go in this order, so nothing still calls the processor when
    // it is destroyed. Only that destruction is timed.
    devices.closeAudioDevice();
    player.setProcessor (nullptr);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
}

} // namespace
} // namespace JackEndToEndTests
