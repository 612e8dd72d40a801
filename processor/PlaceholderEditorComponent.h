#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plain 1360 × 900 window content that stands in until the real editor exists. It
    installs no processor hooks and shows only the product name, so that the standalone
    application has a window to open. */
class PlaceholderEditorComponent : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditorComponent (juce::AudioProcessor& processorToShow);

    void paint (juce::Graphics&) override;

    static constexpr int defaultWidth = 1360;
    static constexpr int defaultHeight = 900;
};
