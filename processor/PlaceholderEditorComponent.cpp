/*
 * Fixes the window size at construction and paints one centred line of text on an opaque
 * background.
 */
#include "PlaceholderEditorComponent.h"

PlaceholderEditorComponent::PlaceholderEditorComponent (juce::AudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow)
{
    setResizable (false, false);
    // The framework expects an editor to have its size before construction ends.
    setSize (defaultWidth, defaultHeight);
}

void PlaceholderEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101216));
    g.setColour (juce::Colour (0xffd8dce3));
    g.setFont (28.0f);
    g.drawText ("QUILLFEN.", getLocalBounds(), juce::Justification::centred);
}
