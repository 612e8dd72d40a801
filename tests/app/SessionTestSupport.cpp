/*
 * Gives session tests a temporary folder that lasts as long as its object, a generated sine WAV,
 * and a blocking analysis of a file in one processor slot. Failures come back as an empty File or
 * false, so callers must check.
 */
#include "SessionTestSupport.h"

#include "support/processor/ProcessorHarness.h"

#include <cmath>

namespace quillfen::test
{

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("quillfen-session-test", {}, false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    // Clears read-only flags recursively first, since they can make the deletion fail.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

juce::File writeSineWav (const juce::File& destination, double seconds, double rate)
{
    const int frames = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> signal (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto value = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate);
        signal.setSample (0, i, value);
        signal.setSample (1, i, value);
    }

    // FileOutputStream appends to an existing file, so old content must go first.
    destination.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (destination), rate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (signal, 0, frames))
        return {};
    return destination;
}

bool analyseInSlot (QuillfenAudioProcessor& processor, int slot, const juce::File& file)
{
    auto& analysis = processor.fileSessions[(size_t) slot].analysis;
    analysis.analyse (file, FileAnalysis::Mode::full);
    // A stopped thread alone doesn't prove success, so the session must also report itself
    // analysed; a 60 second timeout gives false.
    return waitUntil ([&analysis] { return ! analysis.isThreadRunning(); }, std::chrono::seconds (60))
        && processor.fileSessions[(size_t) slot].isAnalysed();
}

} // namespace quillfen::test
