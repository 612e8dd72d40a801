#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quillfen::test
{

/** A fresh folder under the system's temporary folder, deleted with its content. */
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

/** Writes a short stereo 24-bit sine WAV file of `seconds` at `rate`. */
juce::File writeSineWav (const juce::File& destination, double seconds, double rate = 48000.0);

/** Analyses `file` in slot `slot` directly through its FileAnalysis and waits for the end. */
bool analyseInSlot (QuillfenAudioProcessor& processor, int slot, const juce::File& file);

} // namespace quillfen::test
