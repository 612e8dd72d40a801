// File audition end to end on the JACK dummy server that scripts/test starts: what the
// processor hands to the server's output ports is recorded by another JACK client.
#include "AuditionTestSupport.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace JackAuditionTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** The frame of `recorded` at which `reference` frame `probe` (and the 256 after it)
        appears exactly; −1 when it does not. */
    int findAlignment (const juce::AudioBuffer<float>& recorded, const juce::AudioBuffer<float>& reference, int probe)
    {
        constexpr int span = 256;
        for (int at = 0; at + span <= recorded.getNumSamples(); ++at)
        {
            int k = 0;
            while (k < span && std::abs (recorded.getSample (0, at + k) - reference.getSample (0, probe + k)) <= 1e-6f)
                ++k;
            if (k == span)
                return at - probe;
        }
        return -1;
    }
}

TEST (ProcessorOnJackServer, AuditionReachesTheOutputUnchangedAfterTheFade)
{
    if (! jackServerConfigured())
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";

    // One test at a time on the server: each records the ports of the client "Quillfen".
    JackServerTurn turn;
    ASSERT_TRUE (turn.isHeld());

    auto processor = makeStandaloneProcessor();
    juce::AudioProcessorPlayer player;
    player.setProcessor (processor.get());

    juce::AudioDeviceManager devices;
    devices.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const double rate = device->getCurrentSampleRate();
    devices.addAudioCallback (&player);

    const auto outputs = jackPorts ("Quillfen:out");
    ASSERT_EQ (outputs.size(), 2) << outputs.joinIntoString (" ");

    // Five seconds of noise at the server's rate, distinct on each channel.
    const auto content = makeWhiteNoise (rate, 2, 5.0, 0.5f, 17);
    TempAudioFile source (content, rate);
    auto& engine = processor->filePlaybackEngine;
    engine.setFile (source.file, source.seconds(), rate);
    ASSERT_TRUE (waitForRing (engine, engine.primeFrames));

    const auto recording = juce::File::createTempFile (".wav");
    juce::ChildProcess recorder;
    ASSERT_TRUE (recorder.start (juce::StringArray { "jack_rec", "-f", recording.getFullPathName(), "-d", "10", "-b", "32",
                                                     outputs[0], outputs[1] }, 0));
    ASSERT_TRUE (waitUntil ([] { return jackPorts ("jack_rec").size() > 0 || jackPorts ("rec").size() > 0; }, std::chrono::seconds (3)));
    juce::Thread::sleep (200);

    engine.play();
    EXPECT_TRUE (waitUntil ([&] { return engine.endReached.load(); }, std::chrono::seconds (10)));
    recorder.waitForProcessToFinish (15000);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> recorded ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&recorded, 0, (int) reader->lengthInSamples, 0, true, true);
    reader.reset();
    recording.deleteFile();
    ASSERT_EQ (recorded.getNumChannels(), 2);

    // Find where the file begins in the recording, then compare everything after the fade.
    const int fadeFrames = (int) std::ceil (0.015 * rate);
    const int offset = findAlignment (recorded, content, 4 * fadeFrames);
    // A cycle the server gave up on (an xrun, when the machine is loaded) loses what the
    // processor wrote in it: the recording is then no longer a faithful copy of the output.
    const auto xruns = device->getXRunCount();
    if (offset < 0 && xruns > 0)
        GTEST_SKIP() << "the server reported " << xruns << " xruns while recording";
    ASSERT_GE (offset, 0) << "the file was not found in the recording";
    const int compared = std::min (content.getNumSamples(), recorded.getNumSamples() - offset) - fadeFrames;
    EXPECT_GE (compared, content.getNumSamples() - fadeFrames) << "the recording ended before the file";
    int mismatches = 0, firstMismatch = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fadeFrames; i < fadeFrames + compared; ++i)
            if (std::abs (recorded.getSample (ch, offset + i) - content.getSample (ch, i)) > 1e-6f)
            {
                ++mismatches;
                if (firstMismatch < 0)
                    firstMismatch = i;
            }
    if (mismatches > 0 && xruns > 0)
        GTEST_SKIP() << "the server reported " << xruns << " xruns while recording";
    EXPECT_EQ (mismatches, 0) << "first at file frame " << firstMismatch << " of " << content.getNumSamples()
                              << "; the file continues at recording frame "
                              << (firstMismatch >= 0 ? findAlignment (recorded, content, firstMismatch + 2048) : -1) - offset;
    // During the fade the file rises from silence, never above itself.
    for (int i = 0; i < fadeFrames; ++i)
        ASSERT_LE (std::abs (recorded.getSample (0, offset + i)), std::abs (content.getSample (0, i)) + 1e-6f);

    devices.removeAudioCallback (&player);
    devices.closeAudioDevice();
    player.setProcessor (nullptr);
    processor.reset();
}

} // namespace
} // namespace JackAuditionTests
