#include "app/SessionController.h"
#include "app/SessionFileFormat.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Session files stay on the message thread: they hold four slots and the workspace, a few
// hundred bytes whatever the slots' files are. What a save and an open keep the message
// thread, with all four slots holding analysed two-minute files: the save (the state
// gathered, written beside the file, flushed to the disk and renamed) and the open (the file
// read and checked, then applySession, which stops whatever the slots still analyse and
// starts the restored files' analyses).

namespace
{
/** Four two-minute stereo files, made once. */
const juce::Array<juce::File>& slotFiles (const quillfen::test::TemporaryFolder& folder)
{
    static juce::Array<juce::File> files;
    if (files.isEmpty())
    {
        juce::AudioBuffer<float> programme (2, 48000 * 120);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < programme.getNumSamples(); ++i)
                programme.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i + 100 * c)));
        for (int slot = 0; slot < 4; ++slot)
        {
            files.add (folder.file ("Slot " + juce::String (slot) + ".wav"));
            quillfen::test::writeAudioFile (files.getLast(), programme, 48000.0, 24);
        }
    }
    return files;
}

void BM_SessionSaveOnTheMessageThread (benchmark::State& state)
{
    const quillfen::test::TemporaryFolder folder;
    auto processor = quillfen::test::makeQuietProcessor();
    for (int slot = 0; slot < 4; ++slot)
        if (! quillfen::test::analyseInSlot (*processor, slot, slotFiles (folder)[slot]))
            state.SkipWithError ("a slot was not analysed");
    SessionController controller (*processor, nullptr);
    const auto target = folder.file ("Mix.qfnsession");

    for (auto _ : state)
        if (! controller.saveAs (target))
            state.SkipWithError ("the session was not written");
    state.SetLabel ("4 analysed slots");
}
BENCHMARK (BM_SessionSaveOnTheMessageThread)->Unit (benchmark::kMillisecond)->Iterations (20);

void BM_SessionOpenOnTheMessageThread (benchmark::State& state)
{
    const quillfen::test::TemporaryFolder folder;
    auto processor = quillfen::test::makeQuietProcessor();
    SessionController controller (*processor, nullptr);
    const auto target = folder.file ("Mix.qfnsession");
    for (int slot = 0; slot < 4; ++slot)
        quillfen::test::analyseInSlot (*processor, slot, slotFiles (folder)[slot]);
    controller.saveAs (target);

    for (auto _ : state)
    {
        // The slots are busy as the session opens: the first file is being analysed.
        state.PauseTiming();
        processor->startAnalysisInSlot (0, slotFiles (folder)[0]);
        quillfen::test::waitUntil ([&] { return processor->fileSessions[0].analysis.progress.load() > 0.0f; });
        state.ResumeTiming();

        const auto read = SessionFileFormat::readFile (target);
        processor->applySession (read.state);

        state.PauseTiming();
        for (auto& session : processor->fileSessions)
            session.analysis.clear();
        state.ResumeTiming();
    }
    state.SetLabel ("4 slots, the first analysing");
}
BENCHMARK (BM_SessionOpenOnTheMessageThread)->Unit (benchmark::kMillisecond)->Iterations (10);
}
