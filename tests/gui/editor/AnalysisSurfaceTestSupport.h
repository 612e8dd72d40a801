#pragma once

#include "StatusBarTestSupport.h"

#include "gui/editor/AnalysisSurface.h"
#include "gui/views/LoudnessHistoryView.h"
#include "gui/views/SpectralView.h"
#include "processor/PluginProcessor.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillfen::test
{

/** The surface's size in the editor window at its minimum size. */
constexpr int surfaceWidth = 1256;
constexpr int surfaceHeight = 540;

/** A view of type `Base` whose strip items and reset the test decides, counting the calls the
    surface makes. */
template <typename Base>
class ScriptedView : public Base
{
public:
    using Base::Base;

    std::vector<AnalysisView::ControlStripItem> getControlStripItems() override { return items; }
    bool hasViewReset() const override { return offersReset; }
    void onViewReset() override { ++resets; }
    void refresh (double positionSeconds) override
    {
        ++refreshes;
        lastPosition = positionSeconds;
    }

    /** Replaces the strip controls and tells the surface, as a view does. */
    void changeStrip (std::vector<AnalysisView::ControlStripItem> newItems)
    {
        items = std::move (newItems);
        if (this->onControlStripChanged)
            this->onControlStripChanged();
    }

    std::vector<AnalysisView::ControlStripItem> items;
    bool offersReset = false;
    int resets = 0;
    int refreshes = 0;
    double lastPosition = -1.0;
};

/** Strip controls for scripted views: plain components the test owns. */
struct StripControls
{
    std::vector<std::unique_ptr<juce::Component>> owned;

    /** One item per width, each a new component. */
    std::vector<AnalysisView::ControlStripItem> make (std::initializer_list<int> widths)
    {
        std::vector<AnalysisView::ControlStripItem> result;
        for (int width : widths)
        {
            owned.push_back (std::make_unique<juce::Component>());
            result.push_back ({ owned.back().get(), width });
        }
        return result;
    }
};

/** Puts `replacement` where the surface's view `index` was, wired as the surface wires its own
    views, and shows the current view again. Never the WAVE view: it owns toolbar chips. */
template <typename View>
View& replaceView (AnalysisSurface& surface, int index, std::unique_ptr<View> replacement)
{
    // The strip controls of the view going away leave the surface before it does.
    for (auto* component : surface.stripComponents)
        surface.removeChildComponent (component);
    surface.stripComponents.clear();

    auto& view = *replacement;
    view.onControlStripChanged = [&surface] { surface.applyView(); };
    surface.addChildComponent (view);
    surface.views[(size_t) index] = std::move (replacement);
    if constexpr (std::is_base_of_v<SpectralView, View>)
        surface.spectralView = &view;
    surface.applyView();
    return view;
}

/** A surface on a quiet processor at the editor's minimum size. Declared after the processor
    so that it goes first. */
class AnalysisSurfaceTest : public ::testing::Test
{
protected:
    explicit AnalysisSurfaceTest (std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor())
        : processor (std::move (p)), surface (std::make_unique<AnalysisSurface> (*processor))
    {
        surface->setBounds (0, 0, surfaceWidth, surfaceHeight);
    }

    /** Shows view `index` as the editor does from elsewhere. */
    void showView (int index)
    {
        surface->currentView = index;
        surface->viewSelector.selectedIndex = index;
        surface->viewSelector.updateAccessibleDescription();
        surface->applyView();
    }

    std::unique_ptr<QuillfenAudioProcessor> processor;
    std::unique_ptr<AnalysisSurface> surface;
};

class PluginAnalysisSurfaceTest : public AnalysisSurfaceTest
{
protected:
    PluginAnalysisSurfaceTest() : AnalysisSurfaceTest (makeQuietPluginProcessor()) {}
};

/** A left click in the middle of a toolbar chip, delivered to its handlers. */
inline void clickChip (ChipButton& chip)
{
    const auto event = mouseEventOn (chip, chip.getLocalBounds().getCentre().toFloat());
    chip.mouseDown (event);
    chip.mouseUp (event);
}

/** A click on segment `index` of `bar` with `buttons` held (a left click by default). */
inline void clickBarSegment (SegmentedBar& bar, int index,
                             juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    const auto event = mouseEventOn (bar, bar.segmentBounds (index).getCentre(), buttons);
    bar.mouseDown (event);
    bar.mouseUp (event);
}

/** The surface's toolbar over slots filled with analysed tones. */
class SurfaceToolbarTest : public AnalysisSurfaceTest
{
protected:
    using AnalysisSurfaceTest::AnalysisSurfaceTest;

    FileSession& slot (int index) { return processor->fileSessions[(size_t) index]; }

    /** Analyses a tone of `seconds` into slot `index`; returns the file. */
    juce::File fill (int index, const juce::String& name, double seconds = 0.5)
    {
        const auto file = writeTone (folder, name, seconds);
        EXPECT_TRUE (analyseInSlot (*processor, index, file)) << index;
        return file;
    }

    /** Points the playback engine at the current session, as the editor's tick does once its
        analysis is ready. */
    void bindPlayback()
    {
        if (const auto* session = processor->fileSessionAt (processor->currentSession); session != nullptr && session->isAnalysed())
            processor->filePlaybackEngine.setFile (session->analysis.file, session->analysis.result.seconds,
                                                   session->analysis.result.sampleRate);
    }

    TemporaryFolder folder;
};

class PluginSurfaceToolbarTest : public SurfaceToolbarTest
{
protected:
    PluginSurfaceToolbarTest() : SurfaceToolbarTest (makeQuietPluginProcessor()) {}
};

} // namespace quillfen::test
