#pragma once

// The two states an analysis view's tick benchmarks run in, beside rest: the live programme
// measured as the audio thread measures it, and an analysed file auditioned with its cursor
// moving. Each tick's feeding runs untimed, before the tick (TickOptions::beforeTick).

#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quillfen::bench
{

/** The sizes of the view and of the analysis surface in the 1360 × 900 editor. */
constexpr int viewWidth = 1256, viewHeight = 466;
constexpr int surfaceWidth = 1256, surfaceHeight = 540;

/** The rate the view benchmarks run their programmes at. */
constexpr double benchRate = 48000.0;

/** A standalone processor measuring its live input: prepared at 48 kHz with 512-sample
    blocks, the input running, and `feedTick` putting one editor tick's worth (33 ms) of
    stepped noise through processBlock on the calling thread, as the audio thread would. */
struct LiveProgramme
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;
    static constexpr int samplesPerTick = 1600;   // 33.3 ms at 48 kHz

    /** Prepared and running, with `warmSeconds` of programme already measured. */
    explicit LiveProgramme (double warmSeconds = 12.0)
    {
        processor->prepareToPlay (rate, block);
        processor->liveInputState.store (QuillfenAudioProcessor::running);
        feed ((int) (warmSeconds * rate));
    }

    ~LiveProgramme() { processor->releaseResources(); }

    /** `samples` of the programme through processBlock in blocks of at most 512. */
    void feed (int samples)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        while (samples > 0)
        {
            const int n = std::min ({ samples, block, programme.getNumSamples() - position });
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, programme, ch, position, n);
            processor->processBlock (buffer, midi);
            position = (position + n) % programme.getNumSamples();
            samples -= n;
        }
    }

    void feedTick() { feed (samplesPerTick); }

    std::unique_ptr<QuillfenAudioProcessor> processor = quillfen::test::makeQuietProcessor();
    juce::AudioBuffer<float> programme = quillfen::test::makeSteppedNoise (rate, 2, 20.0);
    int position = 0;
};

/** A standalone processor with a 60 s programme of stepped noise analysed in slot B, shown
    as the file source with its cursor at 40 s. `moveCursor` advances the cursor by one tick
    and first waits (at most a second) for the cursor probe to answer the request the last
    tick posted, as it does while a file plays. */
struct AnalysedFile
{
    static constexpr double rate = 48000.0;
    static constexpr int slot = 1;

    AnalysedFile()
    {
        const auto wav = folder.file ("programme.wav");
        analysed = quillfen::test::writeAudioFile (wav, quillfen::test::makeSteppedNoise (rate, 2, 60.0), rate, 24)
                   && quillfen::test::analyseInSlot (*processor, slot, wav);
        processor->selectFileSession (slot, false);
        processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        session().cursorSeconds = 40.0;
    }

    FileSession& session() { return processor->fileSessions[(size_t) slot]; }

    /** Waits for the cursor probe to answer its latest request; false after a second. */
    bool waitForProbe()
    {
        auto& probe = processor->fileCursorProbe;
        if (probe.requestSerial.load() == 0)
            return true;
        return quillfen::test::waitUntil ([&probe]
        {
            const auto result = probe.latestResult();
            return result != nullptr && probe.isCurrent (*result);
        }, std::chrono::seconds (1));
    }

    void moveCursor()
    {
        waitForProbe();
        session().cursorSeconds += 1.0 / 30.0;
    }

    std::unique_ptr<QuillfenAudioProcessor> processor = quillfen::test::makeQuietProcessor();
    quillfen::test::TemporaryFolder folder;
    bool analysed = false;
};

/** The source a view's tick benchmark reads, with what each tick's untimed feeding does
    (`beforeTick`): the live input at rest (12 s measured, then stopped) or running, or the
    analysed file paused (each tick waits for the cursor probe), playing (the cursor moves a
    tick on) or only shown (nothing fed, for a view that reads no cursor). `processor` stays null, and the benchmark is skipped, when the file could not
    be analysed. Built in place: `beforeTick` refers to it. */
struct TickSource
{
    enum Kind { liveAtRest, liveRunning, filePaused, filePlaying, fileShown };

    TickSource (benchmark::State& state, Kind kind)
    {
        if (kind == liveAtRest || kind == liveRunning)
        {
            live = std::make_unique<LiveProgramme>();
            processor = live->processor.get();
            if (kind == liveAtRest)
                processor->liveInputState.store (QuillfenAudioProcessor::off);
            else
                beforeTick = [this] { live->feedTick(); };
            return;
        }
        file = std::make_unique<AnalysedFile>();
        if (! file->analysed)
        {
            state.SkipWithError ("the programme could not be analysed");
            return;
        }
        processor = file->processor.get();
        if (kind == filePlaying)
            beforeTick = [this] { file->moveCursor(); };
        else if (kind == filePaused)
            beforeTick = [this] { file->waitForProbe(); };
    }

    TickSource (const TickSource&) = delete;
    TickSource& operator= (const TickSource&) = delete;

    std::unique_ptr<LiveProgramme> live;
    std::unique_ptr<AnalysedFile> file;
    QuillfenAudioProcessor* processor = nullptr;
    std::function<void()> beforeTick;
};

} // namespace quillfen::bench
