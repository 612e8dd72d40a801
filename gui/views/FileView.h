#pragma once

#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>

/** The REFERENCE view (view index 3, stored as "analysis"): the facts of the file in the
    processor's current file session, and the file picker that loads one.

    Message thread only. */
class FileView : public AnalysisView,
                 public juce::TooltipClient
{
public:
    explicit FileView (QuillfenAudioProcessor& processor);
    ~FileView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getViewKey() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    void refresh (double positionSeconds) override;

    /** The tooltip of the painted area under the mouse; empty elsewhere. */
    juce::String getTooltip() override;

    //==============================================================================
    /** What the picker asks: its title, its file pattern and the file browser's flags. */
    struct PickerRequest
    {
        juce::String title;
        juce::String pattern;
        int flags = 0;
    };

    /** Opens the asynchronous picker "Choose an audio file to analyze" for one supported
        audio file; the chosen file goes to pickerFinished. */
    void openPicker();

    /** The picker's answer: hands the file to the processor's requestFileAnalysis, which
        refuses the empty file of a cancelled picker. */
    void pickerFinished (const juce::File& chosen);

    /** Replaces the framework's dialog (tests answer through it); when empty, a
        juce::FileChooser is launched. */
    std::function<void (const PickerRequest&, std::function<void (const juce::File&)>)> launchPicker;

    static constexpr int pickerFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    //==============================================================================
    QuillfenAudioProcessor& processor;
    /** The picker most recently opened; opening another destroys it. */
    std::unique_ptr<juce::FileChooser> chooser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileView)
};
