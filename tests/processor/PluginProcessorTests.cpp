/*
 * Checks the processor as a host drives it: what a fresh one holds, which bus layouts it takes,
 * and what the live measurement does as blocks pass through. The measuring tests start a
 * ProcessorHarness, set liveInputState by hand, feed it generated signals and then read the
 * published values. A session reset takes two steps: resetLiveSession sets liveSessionGeneration
 * and liveSessionGenerationSeen apart, and they meet again only once a block is measured with the
 * input running. The last two tests watch the audio path itself, for allocations and for reads and
 * resets made while it runs.
 */
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "support/allocation/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace PluginProcessorTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
    // Compares exactly, with no tolerance: the smallest residue counts as sound, and so does a
    // NaN, which is unequal to zero. A buffer without channels or samples counts as silent.
    bool isDigitalSilence (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (b.getSample (ch, i) != 0.0f)
                    return false;
        return true;
    }
}

TEST (QuillfenAudioProcessor, FreshProcessorHasItsDefaults)
{
    auto p = makeStandaloneProcessor();
    EXPECT_EQ (p->getName(), "Quillfen");
    EXPECT_TRUE (p->isStandalone());
    EXPECT_TRUE (p->spectralSpectrogram);
    EXPECT_TRUE (p->positionLink);
    EXPECT_EQ (p->referenceSlot, -1);
    EXPECT_EQ (p->batchReadySlot, -1);
    EXPECT_EQ (p->matchPartnerSession, -1);
    EXPECT_EQ (p->hostFollowSession, -1);
    EXPECT_EQ (p->auditionLowHz, 200.0f);
    EXPECT_EQ (p->auditionHighHz, 2000.0f);
    EXPECT_EQ (p->liveInputState.load(), Processor::off);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi() || p->producesMidi() || p->isMidiEffect());
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_TRUE (p->hasEditor());
    // One combined check: a single callback that is already set makes it fail, without telling
    // which one.
    EXPECT_FALSE (p->switchDeviceSampleRate || p->setLiveInputEnabled || p->promptSlotLoad || p->onSlotLoadStarted
                  || p->promptClearRecent || p->promptSaveSession || p->showSessionMessage);

    // The two buses: one stereo input named "Input", one stereo output named "Output".
    ASSERT_EQ (p->getBusCount (true), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);

    // In a plug-in host the live input always runs.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    // The AudioProcessor constructor takes its wrapper type from the value set just before, so
    // this object has to be built between the two calls.
    Processor hosted;
    // Put back at once, because the setting outlives this test and would reach later processors
    // that do not set their own.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (hosted.liveInputState.load(), Processor::running);
}

TEST (QuillfenAudioProcessor, AcceptsMonoOrStereoOutputOnly)
{
    auto p = makeStandaloneProcessor();
    const auto layoutWithOutput = [] (juce::AudioChannelSet set)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::create5point1()); // the input is not examined
        l.outputBuses.add (set);
        return l;
    };
    EXPECT_TRUE (p->isBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p->isBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::mono())));
    // The same 5.1 input was accepted twice above, so this refusal can only come from the output
    // set.
    EXPECT_FALSE (p->isBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::create5point1())));
}

TEST (QuillfenAudioProcessor, FileSourceIsRefusedWithoutAnAnalysedSession)
{
    auto p = makeStandaloneProcessor();
    // A refused switch must leave nothing half done, so the return value, the source, the metering
    // flag and the change count are all checked.
    EXPECT_FALSE (p->setAnalysisSource (Processor::AnalysisSource::file));
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_FALSE (p->auditionMeteringActive.load());
    EXPECT_EQ (p->sessionChangeCount, 0u); // the source did not change
}

TEST (QuillfenAudioProcessor, MeasuresTheInputAndKeepsTheOutputSilent)
{
    ProcessorHarness h;
    h.start();
    auto& p = *h.processor;
    p.liveInputState = Processor::running;

    // A stereo 1 kHz sine with its peaks at −23 dBFS reads −23 LUFS, so the level passed in is
    // also the expected loudness. Ten seconds at 48 kHz give the 480000 samples expected below.
    const auto out = h.run (makeSine (48000.0, 2, 1000.0, -23.0, 10.0));
    EXPECT_NEAR (p.liveAnalyzer.getIntegratedLufs(), -23.0, 0.1);
    EXPECT_TRUE (isDigitalSilence (out));
    EXPECT_EQ (p.liveSamplesProcessed.load(), 480000);
    EXPECT_EQ (p.liveSessionGenerationSeen.load(), p.liveSessionGeneration.load());

    // With the live input off nothing is measured, but the sample clock keeps counting.
    p.liveInputState = Processor::off;
    // Taken before the second run, so that the comparison shows whether even one loudness block
    // was added while the input was off.
    const int blocks = p.liveAnalyzer.loudness.getBlockCount();
    // 13 dB louder than the first tone: if it were measured, the integrated value would rise well
    // beyond the 0.1 tolerance.
    const auto offOut = h.run (makeSine (48000.0, 2, 1000.0, -10.0, 2.0));
    EXPECT_EQ (p.liveAnalyzer.loudness.getBlockCount(), blocks);
    EXPECT_NEAR (p.liveAnalyzer.getIntegratedLufs(), -23.0, 0.1);
    EXPECT_EQ (p.liveSamplesProcessed.load(), 480000 + 96000);
    EXPECT_TRUE (isDigitalSilence (offOut));
}

TEST (QuillfenAudioProcessor, ResetLiveSessionBlanksValuesUntilANewBlockIsMeasured)
{
    ProcessorHarness h;
    h.start();
    auto& p = *h.processor;
    p.liveInputState = Processor::running;
    h.run (makeSine (48000.0, 2, 1000.0, -20.0, 1.0));
    ASSERT_EQ (p.liveSessionGenerationSeen.load(), p.liveSessionGeneration.load());

    // No block follows before the checks, so they see the state in which the reset is requested
    // but no audio of the new session has been measured.
    p.resetLiveSession();
    EXPECT_NE (p.liveSessionGenerationSeen.load(), p.liveSessionGeneration.load());
    EXPECT_FALSE (p.liveAnalyzer.metersAreValid());

    // With the live input off the pair stays apart: the meters stay blank.
    p.liveInputState = Processor::off;
    h.run (makeSine (48000.0, 2, 1000.0, -20.0, 0.5));
    EXPECT_NE (p.liveSessionGenerationSeen.load(), p.liveSessionGeneration.load());

    p.liveInputState = Processor::running;
    h.run (makeSine (48000.0, 2, 1000.0, -20.0, 0.5));
    EXPECT_EQ (p.liveSessionGenerationSeen.load(), p.liveSessionGeneration.load());
    EXPECT_TRUE (p.liveAnalyzer.metersAreValid());
    // Loudness blocks last 400 ms and start every 100 ms, so half a second completes two, at 0.4 s
    // and 0.5 s. The first second alone would have completed seven, so anything left from the old
    // session would show here.
    EXPECT_EQ (p.liveAnalyzer.loudness.getBlockCount(), 2); // 0.5 s of the new session
}

TEST (QuillfenAudioProcessor, MonoInputIsMeasuredAsIdenticalChannels)
{
    ProcessorHarness h;
    h.start();
    auto& p = *h.processor;
    p.liveInputState = Processor::running;
    p.liveInputChannels = 1;

    auto input = makeSine (48000.0, 2, 440.0, -12.0, 2.0);
    // With the second channel silent, a correlation of 1 and equal DC means are possible only if
    // the first input is measured on both sides.
    input.clear (1, 0, input.getNumSamples()); // only the first input carries signal
    h.run (input);
    EXPECT_NEAR (p.liveAnalyzer.getCorrelation(), 1.0, 1e-6);
    EXPECT_EQ (p.liveAnalyzer.dcMeanL.load(), p.liveAnalyzer.dcMeanR.load());
}

TEST (QuillfenAudioProcessor, PublishesThirdOctaveCapturesEvery800SamplesAt48k)
{
    // 800 is not a multiple of 512, so captures fall inside blocks. A processor that captured only
    // at block ends would miss the exact sample counts below.
    ProcessorHarness h (48000.0, 512);
    h.start();
    auto& p = *h.processor;

    auto first = p.thirdOctavePublisher.read();
    EXPECT_EQ (first.scope, ThirdOctaveSnapshot::Scope::live);
    EXPECT_EQ (first.momentStatus, 5);
    EXPECT_EQ (first.programmeStatus, 5);
    EXPECT_EQ (first.epoch, 0u);
    EXPECT_EQ (first.sequence, 0u);
    EXPECT_EQ (first.publication, 1u);

    p.liveInputState = Processor::running;
    h.run (makeWhiteNoise (48000.0, 2, 1.0, 0.1f)); // 48000 samples: 60 captures
    const auto later = p.thirdOctavePublisher.read();
    // One publication was there before any audio, and 48000 / 800 = 60 captures follow, which
    // makes 61.
    EXPECT_EQ (later.publication, 61u);
    EXPECT_EQ (later.samplesSinceEpoch % 800, 0);
    EXPECT_EQ (later.samplesSinceEpoch, 48000);

    // A reset requested while the input is off is applied at the next block.
    p.liveInputState = Processor::off;
    p.resetLiveSession();
    // 0.02 s are 960 samples, enough for one capture if the input were measured. The sample count
    // of 0 below shows that only the reset was published.
    h.run (makeWhiteNoise (48000.0, 2, 0.02, 0.1f));
    const auto afterReset = p.thirdOctavePublisher.read();
    EXPECT_EQ (afterReset.epoch, 1u);
    EXPECT_EQ (afterReset.sequence, 1u);
    EXPECT_EQ (afterReset.samplesSinceEpoch, 0);
}

TEST (QuillfenAudioProcessor, WithoutAnEditorFactoryCreatesTheGenericEditorAndInstallsNoHooks)
{
    auto p = makeStandaloneProcessor();
    // Declared after the processor, so it is destroyed first: an editor refers to its processor
    // until its own destructor has run.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_FALSE (p->promptSlotLoad || p->onSlotLoadStarted || p->promptClearRecent
                  || p->showSessionMessage || p->promptSaveSession);
}

TEST (QuillfenAudioProcessor, ProcessBlockAllocatesNothingAtAnyRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorHarness h (rate, 512);
        h.start();
        auto& p = *h.processor;
        p.liveInputState = Processor::running;
        h.run (makeWhiteNoise (rate, 2, 0.5, 0.2f)); // warm up: the true-peak workers start

        // 512 / rate × 40 seconds is 40 blocks of 512 samples at any of the rates. The signal and
        // the MIDI buffer are made before the counter starts, so their own allocations are not
        // counted.
        auto block = makeWhiteNoise (rate, 2, 512.0 / rate * 40, 0.3f, 4);
        juce::MidiBuffer midi;
        ScopedAllocationCounter allocations;
        for (int start = 0; start + 512 <= block.getNumSamples(); start += 512)
        {
            // The view only points into the signal, and for two channels it needs no heap memory
            // of its own, so the count is that of processBlock.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, start, 512);
            p.processBlock (view, midi);
        }
        EXPECT_EQ (allocations.count(), 0);
    }
}

// The message thread polls published values and resets the session while the audio thread
// measures: run under TSan this proves the hand-over is race-free.
TEST (QuillfenAudioProcessorThreaded, MessageThreadReadsWhileTheAudioThreadMeasures)
{
    ProcessorHarness h (48000.0, 256);
    h.start();
    auto& p = *h.processor;
    p.liveInputState = Processor::running;

    // Set by the audio thread after its last block and polled below. It ends the polling loop,
    // while join is what ends the thread.
    std::atomic<bool> done { false };
    // Blocks are handed over without pausing between them, faster than a device would ask for
    // them. A last part shorter than 256 samples is left out.
    std::thread audio ([&]
    {
        auto input = makeSteppedNoise (48000.0, 2, 3.0, 2);
        juce::MidiBuffer midi;
        for (int start = 0; start + 256 <= input.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, start, 256);
            p.processBlock (view, midi);
        }
        done = true;
    });

    int resets = 0;
    while (! done)
    {
        (void) p.liveAnalyzer.getIntegratedLufs();
        (void) p.thirdOctavePublisher.read();
        (void) p.liveSessionGenerationSeen.load();
        (void) p.lastCallbackTicks.load();
        // Runs the message loop for about 2 ms, which paces the polling and lets pending messages
        // be handled while audio is measured.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        // Resets on every 20th pass, so many reads fall between two resets and both kinds of
        // access meet the running audio thread.
        if (++resets % 20 == 0)
            p.resetLiveSession();
    }
    // Must come before the locals go: the thread uses the processor and the flag by reference, and
    // destroying a thread that was not joined ends the program. An ASSERT that returns early may
    // therefore not be placed between its start and this line.
    audio.join();
    EXPECT_GT (p.liveSamplesProcessed.load(), 0);
}

} // namespace
} // namespace PluginProcessorTests
