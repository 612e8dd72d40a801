/*
 * Points a slot whose audio file has gone missing at a file the user picks, and starts a new
 * analysis from it. open builds the dialog from requestFor and returns at once; the answer arrives
 * later in relink, which tests the slot again because its state may have changed while the dialog
 * was up. The chosen file goes through the path, existence and type checks before it is opened for
 * reading, so the costliest test runs last.
 */
#include "gui/editor/RelinkChooser.h"

#include "gui/editor/OverlayFrame.h"
#include "processor/FileChooserPolicy.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    bool looksForMissingFile (const QuillfenAudioProcessor& processor, int slot)
    {
        // isSlot has to come first: it short-circuits the array access for an index that is not a
        // slot.
        return QuillfenAudioProcessor::isSlot (slot) && processor.fileSessions[(size_t) slot].missingPath.isNotEmpty();
    }

    /** Whether the framework reads `file` as audio with at least one sample at a positive rate. */
    bool readsAsAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // createReaderFor passes ownership to the caller and gives null when no registered format
        // accepts the file.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return reader != nullptr && reader->lengthInSamples >= 1 && reader->sampleRate > 0.0;
    }
}

RelinkChooser::RelinkChooser (QuillfenAudioProcessor& processorToRelink)
    : processor (processorToRelink)
{
}

RelinkChooser::~RelinkChooser() = default;

std::optional<RelinkChooser::Request> RelinkChooser::requestFor (const QuillfenAudioProcessor& processor, int slot)
{
    if (! looksForMissingFile (processor, slot))
        return std::nullopt;

    Request request;
    request.title = "Relink slot " + OverlayFrame::slotLetter (slot) + " -- choose its audio file";

    // The folder the file was last seen in, when it is still there.
    const auto& missingPath = processor.fileSessions[(size_t) slot].missingPath;
    // Without a separator the whole string comes back: "kick.wav" stays "kick.wav" and fails the
    // absolute-path test, which also keeps a relative path out of juce::File. "/kick.wav" gives an
    // empty folder.
    const auto folder = missingPath.upToLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
        request.initialLocation = juce::File (folder);

    request.pattern = FileAnalysis::wildcardFilter();
    request.flags = chooserFlags;
    return request;
}

void RelinkChooser::open (int slot)
{
    const auto request = requestFor (processor, slot);
    if (! request)
        return;

    // Held in a member because the asynchronous dialog must outlive this call.
    chooser = std::make_unique<juce::FileChooser> (request->title, request->initialLocation, request->pattern,
                                                   FileChooserPolicy::useNativeDialog, false, nullptr);

    auto& processorToRelink = processor;
    chooser->launchAsync (request->flags, [&processorToRelink, slot] (const juce::FileChooser& finished)
    {
        relink (processorToRelink, slot, finished.getResult());
    });
}

bool RelinkChooser::relink (QuillfenAudioProcessor& processor, int slot, const juce::File& chosen)
{
    if (! looksForMissingFile (processor, slot))
        return false;
    if (chosen.getFullPathName().isEmpty() || ! chosen.existsAsFile() || ! FileAnalysis::isSupported (chosen)
        || ! readsAsAudio (chosen))
        return false;

    return processor.startAnalysisInSlot (slot, chosen);
}
