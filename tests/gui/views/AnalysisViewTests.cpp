#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/AnalysisView.h"
#include "gui/views/DeliveryView.h"
#include "gui/views/FileView.h"
#include "gui/views/LoudnessHistoryView.h"
#include "gui/views/SpectralView.h"
#include "gui/views/WaveView.h"
#include "processor/SessionState.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace AnalysisViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A view that overrides only what the contract leaves pure, and lends the strip items
        a test gives it. */
    struct MinimalView : public AnalysisView
    {
        juce::String getViewName() const override { return "MINIMAL VIEW"; }
        juce::String getViewTooltip() const override { return "help"; }
        void refresh (double) override { ++refreshes; }
        // Counts calls of refresh, so that a test can show that using the defaults did not trigger
        // one.
        int refreshes = 0;
    };

    // Gives the default width calculation something to add up. The items hold plain pointers to
    // components owned by the test, so those components must outlive the use of the view.
    struct LendingView : public MinimalView
    {
        std::vector<ControlStripItem> getControlStripItems() override { return items; }

        /** Changes the lent controls and says so, as a view does. */
        void lend (std::vector<ControlStripItem> newItems)
        {
            // The new items are stored before the callback runs, because a callback may read
            // getControlStripItems at once and must find the new list.
            items = std::move (newItems);
            if (onControlStripChanged)
                onControlStripChanged();
        }

        std::vector<ControlStripItem> items;
    };

    /** The five views as the analysis surface builds them, in view-index order. */
    std::vector<std::unique_ptr<AnalysisView>> makeFiveViews (QuillfenAudioProcessor& p)
    {
        // The position in this vector is the view index that the tables below rely on. Moving one
        // push_back shifts the expectations for name, tooltip and colours onto the wrong view.
        std::vector<std::unique_ptr<AnalysisView>> views;
        views.push_back (std::make_unique<SpectralView> (p));
        views.push_back (std::make_unique<WaveView> (p));
        views.push_back (std::make_unique<LoudnessHistoryView> (p));
        views.push_back (std::make_unique<FileView> (p));
        views.push_back (std::make_unique<DeliveryView> (p));
        return views;
    }
}

TEST (AnalysisViewContract, EveryOperationHasItsDefault)
{
    MinimalView view;
    // The default key is the view name in lower case, while the default short name is the full
    // name unchanged.
    EXPECT_EQ (view.getViewKey(), "minimal view");
    EXPECT_EQ (view.getShortViewName(), "MINIMAL VIEW");
    EXPECT_FALSE (view.ownsCursorProbe());
    EXPECT_TRUE (view.getControlStripItems().empty());
    EXPECT_EQ (view.getWidestControlStripWidth(), 0);
    EXPECT_EQ (view.getControlStripWidthFor (false), 0);
    EXPECT_EQ (view.getPresentationGeneration(), 0u);
    EXPECT_FALSE (view.hasViewReset());
    EXPECT_TRUE (view.getViewResetTooltip().isEmpty());
    EXPECT_FALSE (view.onControlStripChanged);

    // The defaults that do nothing leave the view as it was.
    view.setControlStripCompact (true);
    view.onViewReset();
    EXPECT_EQ (view.getWidestControlStripWidth(), 0);
    EXPECT_EQ (view.getPresentationGeneration(), 0u);
    EXPECT_EQ (view.refreshes, 0);
}

TEST (AnalysisViewContract, DefaultStripWidthIsTheSumOfItemWidthsEachPlusFour)
{
    juce::Component a, b, third;
    struct Case { std::vector<AnalysisView::ControlStripItem> items; int width; };
    // Four pixels are added per item, not once per strip: 108 + 4, 92 + 4 and 68 + 4 give 280. An
    // item of width 0 still adds its 4, whereas an empty strip stays at 0.
    const Case cases[] = {
        { {}, 0 },
        { { { &a, 150 } }, 154 },
        { { { &a, 108 }, { &b, 92 }, { &third, 68 } }, 280 },
        { { { &a, 0 } }, 4 },
    };
    for (const auto& c : cases)
    {
        LendingView view;
        // The items are assigned directly instead of through lend, since only the widths matter
        // here and no callback is installed.
        view.items = c.items;
        EXPECT_EQ (view.getWidestControlStripWidth(), c.width);
        // The tier is ignored by default.
        EXPECT_EQ (view.getControlStripWidthFor (false), c.width);
        EXPECT_EQ (view.getControlStripWidthFor (true), c.width);
    }
}

TEST (AnalysisViewContract, ControlStripChangeReachesTheInstalledCallback)
{
    LendingView view;
    juce::Component control;
    view.lend ({ { &control, 40 } }); // nothing installed yet: nothing to reach, nothing breaks

    int calls = 0;
    std::vector<AnalysisView::ControlStripItem> seen;
    // The lambda captures by reference, so it sees the view's state at the moment of the call and
    // writes straight into the two locals above.
    view.onControlStripChanged = [&]
    {
        ++calls;
        seen = view.getControlStripItems();
    };
    // The width differs from the 40 lent earlier, so finding 60 in the callback proves that it
    // read the new list. A count of one also shows that the earlier change is not replayed when a
    // callback is installed.
    view.lend ({ { &control, 60 } });

    EXPECT_EQ (calls, 1);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].component, &control);
    EXPECT_EQ (seen[0].width, 60);
}

//==============================================================================
TEST (AnalysisViews, FiveViewsAnswerTheViewTable)
{
    // The views are built on this processor, so it is declared before them and destroyed after
    // them.
    auto p = makeQuietProcessor();
    const auto views = makeFiveViews (*p);

    struct Row
    {
        const char* name;
        const char* shortName;
        bool ownsProbe;
        bool reset;
        bool tooltipClient;
        const char* componentId;
        const char* tooltipStart;
    };
    // The last column holds only the start of each tooltip; the whole texts are compared in the
    // next test.
    const Row rows[] = {
        { "SPECTRAL", "SPEC", true, true, true, "", "Spectral analysis.\nChoose a foreground -- LINE" },
        { "WAVE", "WAVE", true, false, false, "wave-view", "Program waveform.\nEverything measured since the Session" },
        { "HISTORY", "HIST", false, true, false, "", "Loudness history.\nShort-term and integrated loudness" },
        { "REFERENCE", "REFR", false, false, true, "file-view", "The loaded reference: what the file is" },
        { "DELIVERY", "DLVR", false, false, true, "", "Delivery checks.\nEvery status is shown next to" },
    };

    // Both sizes are asserted before the loop, because the same index is then used for the views,
    // the rows and the session's view names.
    ASSERT_EQ (views.size(), 5u);
    ASSERT_EQ (SessionState::viewNames().size(), 5);
    for (size_t i = 0; i < views.size(); ++i)
    {
        auto& view = *views[i];
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (view.getViewName(), row.name);
        EXPECT_EQ (view.getShortViewName(), row.shortName);
        // The key has to equal the session state's name at the same index, which ties the order of
        // the views to the order of those names.
        EXPECT_EQ (view.getViewKey(), SessionState::viewNames()[(int) i]);
        EXPECT_EQ (view.ownsCursorProbe(), row.ownsProbe);
        EXPECT_EQ (view.hasViewReset(), row.reset);
        // Being a TooltipClient is an optional interface, so the cast yields null for a view that
        // does not implement it. Only WAVE and HISTORY are expected to give null.
        EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (&view) != nullptr, row.tooltipClient);
        EXPECT_EQ (view.getComponentID(), row.componentId);
        EXPECT_TRUE (view.getViewTooltip().startsWith (row.tooltipStart)) << view.getViewTooltip();
        // A reset tooltip must be present exactly when the view offers a reset.
        EXPECT_EQ (view.getViewResetTooltip().isNotEmpty(), row.reset);
        EXPECT_FALSE (view.onControlStripChanged);
    }
    // The REFERENCE view does not use the default key, which would be its name in lower case.
    EXPECT_EQ (views[3]->getViewKey(), "analysis");
}

TEST (AnalysisViews, TooltipsAreTheViewsOwnTexts)
{
    auto p = makeQuietProcessor();
    const auto views = makeFiveViews (*p);
    // One text per view, in the same order as makeFiveViews.
    const char* const tooltips[] = {
        "Spectral analysis.\nChoose a foreground -- LINE (a smoothed FFT curve), BARS (48 log-spaced FFT estimates) or "
        "1/3 OCT (a calibrated third-octave filter bank) -- with the spectrogram as an independent layer underneath any "
        "of them, or alone. All share one logarithmic frequency axis. Hover LINE or BARS for the frequency and level "
        "under the pointer; 1/3 OCT reads its own band instead.",
        "Program waveform.\nEverything measured since the Session began, as a peak envelope, with a detailed view of "
        "the most recent seconds below it. The waveform ends where the measurement ends -- nothing beyond that has "
        "been played through the plugin yet.",
        "Loudness history.\nShort-term and integrated loudness with true peak on one axis, so headroom reads as the "
        "gap between the traces. Crest factor and loudness range are plotted below.",
        "The loaded reference: what the file is, and what the scan found.\nDrop a WAV, AIFF, FLAC or MP3 anywhere on "
        "the plugin to load one, or use + on the audition row. Choosing which program is shown and heard is that "
        "row; playing and navigating it are on WAVE, beside the waveform they act on.",
        "Delivery checks.\nEvery status is shown next to the measurement and the threshold that produced it, never as "
        "a bare verdict. The current pass is judged by default; the session is kept as context.",
    };
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ (views[i]->getViewTooltip(), tooltips[i]) << views[i]->getViewName();

    EXPECT_EQ (views[0]->getViewResetTooltip(),
               "Clear the spectrogram history.\nOnly the spectrogram's scrolling history is cleared -- the LINE "
               "curve, BARS peak holds and 1/3 OCT are unaffected.");
    EXPECT_EQ (views[2]->getViewResetTooltip(),
               "Clear all plotted history.\nThe underlying loudness measurements are not restarted -- use the "
               "Session Reset in the header for that.");
}

TEST (AnalysisViews, EachViewDrawsItsFrameOverItsFill)
{
    auto p = makeQuietProcessor();
    const auto views = makeFiveViews (*p);
    // The fill expected near the corners and the colour expected on the outline.
    struct Probe { juce::Colour inside; juce::Colour edge; };
    const juce::Colour plot { 0xff070707 }, cardEdge { 0xff1e1e1e };
    const Probe probes[] = {
        { plot, KestovarGUIPalette::border },
        { plot, KestovarGUIPalette::border },
        { KestovarGUIPalette::panel, KestovarGUIPalette::border },
        { plot, cardEdge },
        { KestovarGUIPalette::panel, KestovarGUIPalette::border },
    };
    constexpr int w = 400, h = 240;
    // The loop below is bounded by the probes, so the count of views is checked first to keep
    // views[i] in range.
    ASSERT_EQ (views.size(), std::size (probes));
    // SPECTRAL draws its grid, level scale and empty state across its frame; its face is
    // tested with the view itself.
    for (size_t i = 1; i < std::size (probes); ++i)
    {
        auto& view = *views[i];
        SCOPED_TRACE (view.getViewName().toStdString());
        // Strip controls are lent to the surface; here they stay out of the picture.
        for (auto& item : view.getControlStripItems())
            item.component->setVisible (false);

        // Magenta lies behind the view, so pixels that the view leaves unpainted are easy to tell
        // from its dark fill.
        ImageProbe shot (paintOver (view, w, h, juce::Colours::magenta), view.getViewName());
        shot.save();
        // WAVE, HISTORY and REFERENCE draw their empty state's text in the middle, DELIVERY
        // its checks and log inside a 10 px margin; their faces are tested with the views
        // themselves, here only the frame and the fill near its corners.
        const bool fillsItsMargin = i == 4;
        // On the 400 by 240 image the probes are (30, 20) and (370, 220). For DELIVERY they move
        // out to (5, 20) and (395, 220), which lie within its 10 px margin, clear of its content.
        EXPECT_TRUE (shot.pixelIs (fillsItsMargin ? 5 : 30, 20, probes[i].inside));
        EXPECT_TRUE (shot.pixelIs (fillsItsMargin ? w - 5 : w - 30, h - 20, probes[i].inside));
        // The outline lies on the edge (half a pixel in, so antialiased), the rounded
        // corner leaves the very corner to what is behind.
        const int edge = i == 3 ? 0 : 1;
        // The middle of each side is probed, away from the rounded corners. With an inset of 1 the
        // points are (200, 1), (1, 120), (200, 238) and (398, 120); REFERENCE uses an inset of 0.
        for (const auto point : { juce::Point<int> (w / 2, edge), juce::Point<int> (edge, h / 2),
                                  juce::Point<int> (w / 2, h - 1 - edge), juce::Point<int> (w - 1 - edge, h / 2) })
        {
            const auto pixel = shot.image.getPixelAt (point.x, point.y);
            // The wide tolerance allows for the antialiased blend of outline and surroundings.
            // Because outline and fill are both dark, the next check also requires the pixel to
            // differ from the plain fill.
            EXPECT_TRUE (coloursMatch (pixel, probes[i].edge, 20)) << point.toString() << " " << pixel.toDisplayString (true);
            EXPECT_FALSE (coloursMatch (pixel, probes[i].inside, 4)) << point.toString();
        }
        // Magenta has a red of 0xff, the plot fill only 0x07 and the card edge 0x1e, so a value
        // above 0x80 means that the background still dominates in the corner.
        EXPECT_GT (shot.image.getPixelAt (0, 0).getRed(), 0x80);
    }
}

} // namespace
} // namespace AnalysisViewTests
