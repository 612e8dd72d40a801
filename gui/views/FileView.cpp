#include "gui/views/FileView.h"

#include "processor/FileAnalysis.h"

namespace
{
    // The card the view draws its facts on: darker than a panel, with a softer outline.
    const juce::Colour cardFill { 0xff070707 };
    const juce::Colour cardOutline { 0xff1e1e1e };
    constexpr float cardCorner = 3.0f;
}

FileView::FileView (QuillfenAudioProcessor& p)
    : processor (p)
{
    setComponentID ("file-view");
}

FileView::~FileView() = default;

void FileView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (cardFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cardCorner);
    g.setColour (cardOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cardCorner, 1.0f);
}

juce::String FileView::getViewName() const
{
    return "REFERENCE";
}

juce::String FileView::getViewKey() const
{
    return "analysis";
}

juce::String FileView::getShortViewName() const
{
    return "REFR";
}

juce::String FileView::getViewTooltip() const
{
    return "The loaded reference: what the file is, and what the scan found.\nDrop a WAV, AIFF, FLAC or MP3 anywhere on "
           "the plugin to load one, or use + on the audition row. Choosing which program is shown and heard is that "
           "row; playing and navigating it are on WAVE, beside the waveform they act on.";
}

void FileView::refresh (double)
{
    repaint();
}

juce::String FileView::getTooltip()
{
    return {};
}

void FileView::openPicker()
{
    const PickerRequest request { "Choose an audio file to analyze", FileAnalysis::wildcardFilter(), pickerFlags };
    juce::Component::SafePointer<FileView> self (this);
    auto answer = [self] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->pickerFinished (chosen);
    };

    if (launchPicker)
    {
        launchPicker (request, answer);
        return;
    }

    // macOS shows its own dialog; elsewhere the framework's dialog is used, so the program
    // does not depend on whichever helper programs a desktop happens to have.
   #if JUCE_MAC
    constexpr bool useNativeDialog = true;
   #else
    constexpr bool useNativeDialog = false;
   #endif
    chooser = std::make_unique<juce::FileChooser> (request.title, juce::File(), request.pattern, useNativeDialog,
                                                   false, nullptr);
    chooser->launchAsync (request.flags, [answer] (const juce::FileChooser& finished) { answer (finished.getResult()); });
}

void FileView::pickerFinished (const juce::File& chosen)
{
    processor.requestFileAnalysis (chosen);
}
