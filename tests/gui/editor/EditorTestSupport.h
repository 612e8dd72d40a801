#pragma once

#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillfen::test
{

/** A quiet processor (standalone or in a plug-in wrapper) and its editor, built on the
    message thread with the private HOME's settings. */
struct EditorFixture
{
    explicit EditorFixture (bool standalone = true)
        : processor (standalone ? makeQuietProcessor() : makeQuietPluginProcessor()),
          editor (std::make_unique<QuillfenAudioProcessorEditor> (*processor))
    {
    }

    /** The user settings the editor reads. */
    static juce::PropertiesFile& userSettings()
    {
        static juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> settings;
        return *settings->getUserSettings();
    }

    std::unique_ptr<QuillfenAudioProcessor> processor;
    std::unique_ptr<QuillfenAudioProcessorEditor> editor;
};

} // namespace quillfen::test
