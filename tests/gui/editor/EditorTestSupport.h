#pragma once

#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

/** A stand-in "xdg-open" first on PATH that writes each address it is given on a line of
    a log, for as long as it lives. */
struct RecordingOpener
{
    RecordingOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n",
                              false, false, "\n");
        script.setExecutePermission (true);
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~RecordingOpener()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** The addresses opened so far, once `count` have arrived (or what arrived in 10 s). */
    juce::StringArray opened (int count) const
    {
        waitUntil ([&] { return lines().size() >= count; }, std::chrono::seconds (10));
        return lines();
    }

    juce::StringArray lines() const
    {
        juce::StringArray result;
        if (log.existsAsFile())
            result.addLines (log.loadFileAsString().trimEnd());
        return result;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opener", "");
    juce::File log = folder.getChildFile ("opened.txt");
    juce::String previousPath;
};

} // namespace quillfen::test
