/*
 * Follows each use of the SPECTRAL view's control strip from the pressed chip or chosen segment
 * into the processor's settings, the live spectrum's requests and the view's caches, then back out
 * to captions, tooltips and enablement. The foreground, the spectrogram layer and the source
 * together decide which controls are enabled and which source bar takes the eighth place. Captions
 * and widths come in a full and a compact tier, and the widths are measured once and shared, also
 * between threads. Within a test one view and one processor carry their state from step to step,
 * so the order of steps and table rows matters. The last tests lay the controls out in a row,
 * paint it and sample its pixels.
 */
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/ThirdOctaveDisplay.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace SpectralViewStripTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Foreground = SpectralView::Foreground;

    /** A view on a quiet processor, counting the strip changes it reports. */
    struct StripFixture : ::testing::Test
    {
        // The callback is set in the constructor's body, when stripChanges is already 0 and the
        // view is complete, so nothing the view does while it is being built is counted.
        StripFixture()
        {
            view.onControlStripChanged = [this] { ++stripChanges; };
        }

        // Has to stay above the view: members are initialised in this order and destroyed in
        // reverse, and the view is built on the processor.
        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        SpectralView view { *processor };
        int stripChanges = 0;
    };

    // Measures a caption in the strip's label font and rounds up to a whole pixel, the way the
    // expected widths are formed. The default height suits chips and segments; the floor slider's
    // caption is measured at 9.5.
    int captionWidth (const juce::String& caption, float height = 8.5f)
    {
        return (int) std::ceil (KestovarGUI::textWidth (Theme::label (height), caption));
    }

    /** A bar's width: each segment as wide as the widest caption plus `pad`, at least 16. */
    int barWidth (const juce::StringArray& captions, int pad)
    {
        int widest = 0;
        for (const auto& caption : captions)
            widest = std::max (widest, captionWidth (caption));
        // All segments share the widest one's width. A widest caption of 30 px with a pad of 8
        // gives two segments of 38, 76 px in all; a 7 px letter with a pad of 6 would give 13 and
        // is raised to 16, so five letters take 80 px.
        return std::max (widest + pad, 16) * captions.size();
    }

    // The typographic minus used in the tooltips, which is a different character from the ASCII
    // hyphen.
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    // A chip's inside: the accent's lit tint over the strip's panel, or the idle pill fill.
    const juce::Colour litFill = KestovarGUIPalette::panel.overlaidWith (KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0x29));
    const juce::Colour idleFill { 0xff161616 };

    /** The strip row as the surface lays it out: items left to right from 4 px in, 3 px down,
        20 px high, each 8 px wider than it asks with 8 px gaps. The view stays their owner. */
    struct StripRow : juce::Component
    {
        // Takes the strip's components from the view for as long as the row lives, since a JUCE
        // component has one parent at a time.
        explicit StripRow (SpectralView& v) : view (v)
        {
            for (const auto& item : view.getControlStripItems())
            {
                addAndMakeVisible (item.component);
                // addAndMakeVisible has just shown the item, so the speed chip must be hidden
                // again when LINE is not the foreground.
                item.component->setVisible (item.component != &view.speedChip || view.showLine);
            }
            int x = 4;
            for (const auto& item : view.getControlStripItems())
            {
                // An item that asks for 30 px is placed from x 4 to x 42 and the next one starts
                // at x 50: 8 px of extra width plus an 8 px gap make the step of width + 16.
                item.component->setBounds (x, 3, item.width + 8, 20);
                x += item.width + 16;
            }
            setSize (x, 26);
        }

        // Gives the components back to the view without changing their visibility. The list is
        // asked for anew here, and its eighth entry depends on the foreground, so the foreground
        // must not change while a row exists or a different source bar would be handed back.
        ~StripRow() override
        {
            for (const auto& item : view.getControlStripItems())
                view.addChildComponent (item.component);
        }

        // Fills the row with the panel colour, against which the pixel checks look for anything
        // drawn.
        void paint (juce::Graphics& g) override { g.fillAll (KestovarGUIPalette::panel); }

        // Must outlive the row, whose destructor still calls it.
        SpectralView& view;
    };
}

//==============================================================================
TEST_F (StripFixture, ForegroundChipsSwitchWriteTheSettingsAndReportTheStrip)
{
    // The chip is a pointer to member, so the table can name it without a view; it is applied to
    // the fixture's view when the step runs.
    struct Step { ChipButton SpectralView::*chip; Foreground expected; bool bars, thirdOctave; };
    // Each step starts from the foreground the one before it left. A press on an unlit chip
    // switches to it, and a press on the lit chip goes to none, so inserting or reordering steps
    // changes what the later ones should expect.
    const Step steps[] = {
        { &SpectralView::barsChip, Foreground::bars, true, false },
        { &SpectralView::thirdOctaveChip, Foreground::thirdOctave, false, true },
        { &SpectralView::thirdOctaveChip, Foreground::none, false, false },
        { &SpectralView::lineChip, Foreground::line, false, false },
        { &SpectralView::barsChip, Foreground::bars, true, false },
        { &SpectralView::barsChip, Foreground::none, false, false },
        { &SpectralView::thirdOctaveChip, Foreground::thirdOctave, false, true },
        { &SpectralView::lineChip, Foreground::line, false, false },
        { &SpectralView::lineChip, Foreground::none, false, false },
    };

    int step = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (step);
        const auto generation = view.getPresentationGeneration();
        // Filled before each press, so that the check for a dropped cache below speaks of this
        // press and not of an earlier one.
        fillPlotCache (view);
        press (view.*s.chip);

        EXPECT_EQ (view.showLine, s.expected == Foreground::line);
        EXPECT_EQ (view.showBars, s.expected == Foreground::bars);
        EXPECT_EQ (view.showThirdOctave, s.expected == Foreground::thirdOctave);
        EXPECT_EQ (view.lineChip.toggleState, view.showLine);
        EXPECT_EQ (view.barsChip.toggleState, view.showBars);
        EXPECT_EQ (view.thirdOctaveChip.toggleState, view.showThirdOctave);
        // LINE and no foreground both leave these two settings false, so the settings alone do not
        // tell them apart; the view's own flags above do.
        EXPECT_EQ (processor->spectralBars, s.bars);
        EXPECT_EQ (processor->spectralThirdOctave, s.thirdOctave);
        // Exactly one report for each press. The increment also moves on the number that
        // SCOPED_TRACE shows for the next step.
        EXPECT_EQ (stripChanges, ++step);
        EXPECT_GT (view.getPresentationGeneration(), generation);
        EXPECT_TRUE (plotCacheDropped (view));

        // Item 8 is the 1/3 OCT source bar exactly while 1/3 OCT is shown.
        const auto items = view.getControlStripItems();
        EXPECT_EQ (items[7].component, view.showThirdOctave ? static_cast<juce::Component*> (&view.thirdOctaveSourceBar)
                                                            : static_cast<juce::Component*> (&view.sourceBar));
        EXPECT_EQ (view.thirdOctaveSourceBar.isVisible(), view.showThirdOctave);
        EXPECT_EQ (view.sourceBar.isVisible(), ! view.showThirdOctave);
    }
}

TEST_F (StripFixture, ChoosingBarsEmptiesAllThreeHoldArrays)
{
    // A level of -3 marks the arrays, so that a hold left untouched by the press shows up against
    // the empty level of -72.
    for (auto* holds : { &view.barHolds, &view.barHoldsLeft, &view.barHoldsRight })
        holds->fill (-3.0f);
    view.bars.fill (-3.0f);

    press (view.barsChip);
    for (auto* holds : { &view.barHolds, &view.barHoldsLeft, &view.barHoldsRight })
        for (float level : *holds)
            ASSERT_EQ (level, -72.0f);
    EXPECT_EQ (view.bars[5], -3.0f) << "the bars themselves stay";
}

TEST_F (StripFixture, ChoosingThirdOctaveRebuildsItsModel)
{
    // Written straight to the processor, past the bars that normally set them, so the model can
    // learn of scope 1 and source 3 just by being rebuilt when the chip is pressed.
    processor->thirdOctaveScope = 1;
    processor->thirdOctaveSource = 3;
    press (view.thirdOctaveChip);
    EXPECT_TRUE (view.thirdOctaveModel.programme);
    EXPECT_EQ (view.thirdOctaveModel.source, 3);
}

TEST_F (StripFixture, SpectrogramChipTogglesTheLayerThroughTheProcessorFlag)
{
    // The layer is on to begin with, so the first press turns it off. The span bar's enablement
    // has to follow the layer each time.
    for (const bool expected : { false, true, false })
    {
        const auto generation = view.getPresentationGeneration();
        fillPlotCache (view);
        press (view.spectrogramChip);
        EXPECT_EQ (processor->spectralSpectrogram.load(), expected);
        EXPECT_EQ (view.spectrogramShown, expected);
        EXPECT_EQ (view.spectrogramChip.toggleState, expected);
        EXPECT_EQ (view.spanBar.enabled, expected);
        EXPECT_TRUE (plotCacheDropped (view));
        // Exactly one step per press, whereas the tests for foreground and source merely require
        // that the number grows.
        EXPECT_EQ (view.getPresentationGeneration(), generation + 1);
    }
    EXPECT_EQ (stripChanges, 0) << "the layer does not change the strip's controls";
}

TEST_F (StripFixture, SourceChangeRestartsTheLiveSpectrumOnceAndClearsTheHistory)
{
    auto& live = processor->liveSpectrum;
    // Read beforehand because the view may already have asked for restarts while it was set up;
    // the difference is what counts.
    const int resets = live.resetRequests.load();
    fillSpectrogram (view);
    view.barHolds.fill (-1.0f);
    const auto generation = view.getPresentationGeneration();

    // Index 3 is M in the order ST, L, R, M, S, a single-channel source.
    choose (view.sourceBar, 3);

    EXPECT_EQ (processor->spectralSource, 3);
    EXPECT_EQ (live.requestedSource.load(), 3);
    EXPECT_FALSE (live.requestedDual.load());
    EXPECT_EQ (live.resetRequests.load(), resets + 1);
    // The history and the holds were measured on the former source and would mix two signals if
    // they were kept.
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.barHolds[0], -72.0f);
    EXPECT_GT (view.getPresentationGeneration(), generation);
    EXPECT_EQ (stripChanges, 0);

    // BARS with a mono source: the channel layout waits for the stereo source.
    press (view.barsChip);
    EXPECT_FALSE (view.channelLayoutBar.enabled);
    EXPECT_EQ (view.channelLayoutBar.getTooltip(),
               "Draw one combined spectrum or a separate lane per channel. Applies when the source is stereo.");
}

TEST_F (StripFixture, CombAndDualWithTheStereoSourceOnlyRewriteTheDualRequest)
{
    auto& live = processor->liveSpectrum;
    press (view.barsChip);
    fillSpectrogram (view);
    // Read after BARS is pressed, so that a restart asked for by that press is not charged to the
    // layout choices below.
    const int resets = live.resetRequests.load();

    choose (view.channelLayoutBar, 1);
    EXPECT_TRUE (processor->spectralBarsDual);
    EXPECT_TRUE (live.requestedDual.load());
    // The source is still index 0, stereo, which is the condition for the channel layout to apply
    // at all.
    EXPECT_EQ (live.requestedSource.load(), 0);

    choose (view.channelLayoutBar, 0);
    EXPECT_FALSE (processor->spectralBarsDual);
    EXPECT_FALSE (live.requestedDual.load());

    EXPECT_EQ (live.resetRequests.load(), resets) << "the live spectrum is not restarted";
    EXPECT_FALSE (spectrogramIsClear (view)) << "the spectrogram is kept";
}

TEST_F (StripFixture, ASourceWhoseChannelCountTheAudioThreadHasNotTakenIsRequestedAgain)
{
    auto& live = processor->liveSpectrum;
    choose (view.sourceBar, 1);
    // Read after the choice, so its own restart is already included and the next check sees just
    // the repeated request.
    const int resets = live.resetRequests.load();

    // Still two channels analysed for the left source: the request stands, the restart is asked again.
    view.applySource();
    EXPECT_EQ (live.resetRequests.load(), resets + 1);

    // No audio runs in this test, so the channel count that the audio thread would publish is set
    // by hand. Once it matches the one-channel source, applying the same source again must not
    // restart anything.
    live.activeChannels = 1; // the audio thread took it
    view.applySource();
    EXPECT_EQ (live.resetRequests.load(), resets + 1);
}

TEST_F (StripFixture, ColourScopeAndThirdOctaveSourceBarsWriteTheirSettings)
{
    choose (view.colorModeBar, 1);
    EXPECT_EQ (processor->colorMode, 1);
    choose (view.colorModeBar, 0);
    EXPECT_EQ (processor->colorMode, 0);

    // The scope is written to the processor and the model is rebuilt at once, with no refresh in
    // between.
    choose (view.thirdOctaveScopeBar, 1);
    EXPECT_EQ (processor->thirdOctaveScope, 1);
    EXPECT_TRUE (view.thirdOctaveModel.programme);

    choose (view.thirdOctaveSourceBar, 4);
    EXPECT_EQ (processor->thirdOctaveSource, 4);
    EXPECT_EQ (view.thirdOctaveModel.source, 4);
    EXPECT_EQ (view.thirdOctaveSourceBar.selectedIndex, 4);
    // The description names the selected segment by its caption, so it changes with the items as
    // well as with the index.
    EXPECT_EQ (view.thirdOctaveSourceBar.getDescription(), "Selected: S");

    const int resets = processor->liveSpectrum.resetRequests.load();
    choose (view.spanBar, 0);
    EXPECT_EQ (view.spanBar.selectedIndex, 0);
    EXPECT_EQ (processor->liveSpectrum.resetRequests.load(), resets) << "the span only repaints";
    EXPECT_EQ (stripChanges, 0);
}

TEST_F (StripFixture, FloorSliderRecoloursAndResetsToItsDefaultOnDoubleClick)
{
    // A stored byte b is b / 255 * 126 - 120 dB: byte 161 is -40.45 dB, 162 is -39.95 dB.
    view.floorSlider.value = -40.0f;
    // Sets the value and calls the handler by hand, as a drag of the slider would leave them.
    view.floorSlider.onChange (-40.0f);
    // Entries below the floor are zero, fully transparent, and the first one at or above it is
    // not. The two neighbouring bytes pin the exact place of the cut, and the top entry must still
    // be the end of the ramp.
    EXPECT_EQ (view.spectrogramPalette[161], 0u);
    EXPECT_NE (view.spectrogramPalette[162], 0u);
    EXPECT_EQ (view.spectrogramPalette[255], SpectralView::colourForT (1.0f).getARGB());

    // Byte 48 is -96.28 dB, 49 is -95.79 dB.
    view.floorSlider.mouseDoubleClick (mouseEventOn (view.floorSlider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (view.floorSlider.value, -96.0f);
    EXPECT_EQ (view.spectrogramPalette[48], 0u);
    EXPECT_NE (view.spectrogramPalette[49], 0u);
    EXPECT_EQ (stripChanges, 0);
}

TEST (SpectralViewPalette, RampEndsAtTheNearClipPinkAndFadesInOverTheLowestEighth)
{
    EXPECT_EQ (SpectralView::colourForT (1.0f).getARGB(), 0xfff0b8b8u);
    // Opacity rises linearly over the lowest eighth: 0.1 / 0.125 = 0.8. From 0.125 on the colour
    // is opaque.
    EXPECT_EQ (SpectralView::colourForT (0.1f).getAlpha(), 204); // 0.8 x 255
    EXPECT_EQ (SpectralView::colourForT (0.125f).getAlpha(), 255);
    // Alpha is set to full on the result so that just the colour is compared.
    EXPECT_EQ (SpectralView::colourForT (0.58f).withAlpha (1.0f), juce::Colour (0xff3d7ce0));
    EXPECT_EQ (SpectralView::colourForT (0.93f).withAlpha (1.0f), juce::Colours::white);
    // NaN compares false with everything, so it slips through an ordinary range check; it has to
    // come out transparent.
    EXPECT_EQ (SpectralView::colourForT (std::nanf ("")).getAlpha(), 0);
}

//==============================================================================
TEST_F (StripFixture, EnablementAndTooltipsFollowForegroundLayerAndSource)
{
    const juce::String layout ("Draw one combined spectrum or a separate lane per channel.");
    const juce::String scopeDisabled ("Average over the moment or the whole program. Applies to 1/3 OCT.");
    // The five flags give the expected enablement of the colour, layout, scope, span and floor
    // controls, in that order.
    struct Case
    {
        Foreground foreground; bool spectrogram; int source;
        bool colour, channelLayout, scope, span, floor;
        juce::String colourTip, layoutTip, spanTip;
    };
    const juce::String colourOn ("Color treatment for the bars."), colourOff ("Color treatment for the bars. Applies to BARS and 1/3 OCT.");
    const juce::String spanOn ("How much spectrogram history is shown."), spanOff ("Spectrogram history span. Turn on SPECTROGRAM to adjust it.");
    // The rules behind the rows: colour needs BARS or 1/3 OCT, the channel layout needs BARS with
    // source 0, the scope needs 1/3 OCT and the span needs the spectrogram. The floor needs LINE,
    // 1/3 OCT or the spectrogram, so it is off for BARS alone and for an empty plot. The layout's
    // tooltip names the condition still unmet: under BARS that is just the source.
    const Case cases[] = {
        { Foreground::line, true, 0, false, false, false, true, true, colourOff, layout + " Applies to BARS with a stereo source.", spanOn },
        { Foreground::line, false, 0, false, false, false, false, true, colourOff, layout + " Applies to BARS with a stereo source.", spanOff },
        { Foreground::bars, true, 0, true, true, false, true, true, colourOn, layout, spanOn },
        { Foreground::bars, false, 0, true, true, false, false, false, colourOn, layout, spanOff },
        { Foreground::bars, false, 2, true, false, false, false, false, colourOn, layout + " Applies when the source is stereo.", spanOff },
        { Foreground::thirdOctave, false, 0, true, false, true, false, true, colourOn, layout + " Applies to BARS with a stereo source.", spanOff },
        { Foreground::none, true, 4, false, false, false, true, true, colourOff, layout + " Applies to BARS with a stereo source.", spanOn },
        { Foreground::none, false, 0, false, false, false, false, false, colourOff, layout + " Applies to BARS with a stereo source.", spanOff },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (index++);
        // Source and layer are set directly, without their handlers, and must be in place before
        // applyForeground, which brings the strip's enablement up to date from them.
        processor->spectralSource = c.source;
        view.spectrogramShown = c.spectrogram;
        view.applyForeground (c.foreground);

        EXPECT_EQ (view.colorModeBar.enabled, c.colour);
        EXPECT_EQ (view.channelLayoutBar.enabled, c.channelLayout);
        EXPECT_EQ (view.thirdOctaveScopeBar.enabled, c.scope);
        EXPECT_EQ (view.spanBar.enabled, c.span);
        EXPECT_EQ (view.floorSlider.enabled, c.floor);
        EXPECT_EQ (view.colorModeBar.getTooltip(), c.colourTip);
        EXPECT_EQ (view.channelLayoutBar.getTooltip(), c.layoutTip);
        EXPECT_EQ (view.spanBar.getTooltip(), c.spanTip);
        // Checked just while the bar is disabled, since an enabled scope bar keeps its segments'
        // text, as the end of this test shows.
        if (! c.scope)
        {
            EXPECT_EQ (view.thirdOctaveScopeBar.getTooltip(), scopeDisabled);
        }
        EXPECT_EQ (view.speedChip.isVisible(), c.foreground == Foreground::line);
    }

    // Enabled, the scope bar keeps whatever its segments last said.
    view.applyForeground (Foreground::thirdOctave);
    view.thirdOctaveScopeBar.setTooltip ("segment text");
    // Run a second time with the bar still enabled: refreshing must not replace the text with one
    // of its own.
    view.refreshStripEnablement();
    EXPECT_EQ (view.thirdOctaveScopeBar.getTooltip(), "segment text");
}

TEST_F (StripFixture, SpeedCaptionFollowsTheLineResponse)
{
    // Values 3 and -1 lie outside the three responses and must read as BALANCED instead of
    // indexing past the captions.
    struct Case { int response; const char* caption; };
    for (const auto& c : { Case { 0, "SPEED: FAST" }, Case { 1, "SPEED: BALANCED" }, Case { 2, "SPEED: SMOOTH" },
                           Case { 3, "SPEED: BALANCED" }, Case { -1, "SPEED: BALANCED" } })
    {
        processor->liveSpectrum.lineResponse = c.response;
        // The response was changed behind the view's back, and the refresh is where the caption
        // catches up with it.
        view.refresh (0.0);
        EXPECT_EQ (view.speedChip.text, c.caption) << c.response;
    }

    EXPECT_EQ (view.speedChip.getTitle(), "Line response speed");
    EXPECT_EQ (view.speedChip.getTooltip(), "Choose Fast, Balanced, or Smooth for the Line graph.");
    EXPECT_TRUE (view.speedChip.textOnly);
    EXPECT_EQ (view.speedChip.fontHeight, 8.5f);
    EXPECT_EQ (view.speedChip.textJustification, 36);
}

TEST_F (StripFixture, RefreshHidesASpeedChipThatTheSurfaceShowedUnderAnotherForeground)
{
    press (view.barsChip);
    view.speedChip.setVisible (true); // the surface shows every strip item it places
    view.refresh (0.0);
    EXPECT_FALSE (view.speedChip.isVisible());
}

//==============================================================================
TEST_F (StripFixture, SpeedMenuOffersTheThreeResponsesWithTheCurrentOneTicked)
{
    for (int response = 0; response < 3; ++response)
    {
        // Set before the menu is built, because the tick is decided at that moment.
        processor->liveSpectrum.lineResponse = response;
        const auto menu = view.lineSpeedMenu();

        juce::StringArray texts;
        std::vector<int> ids;
        std::vector<bool> ticked, headers;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            texts.add (it.getItem().text);
            ids.push_back (it.getItem().itemID);
            ticked.push_back (it.getItem().isTicked);
            headers.push_back (it.getItem().isSectionHeader);
        }
        EXPECT_EQ (texts, juce::StringArray ({ "Line Response", "Fast", "Balanced", "Smooth" }));
        EXPECT_EQ (headers, (std::vector<bool> { true, false, false, false }));
        // Item ids are the response plus one. JUCE reports 0 for a dismissed menu, so 0 cannot
        // stand for Fast.
        EXPECT_EQ (ids[1], 1);
        EXPECT_EQ (ids[2], 2);
        EXPECT_EQ (ids[3], 3);
        EXPECT_EQ (ticked, (std::vector<bool> { false, response == 0, response == 1, response == 2 })) << response;
    }
}

TEST_F (StripFixture, ChoosingASpeedSetsTheResponseMarksTheSessionAndDropsTheLineCaches)
{
    const auto changes = processor->sessionChangeCount;
    fillPlotCache (view);

    // Runs the menu's result handler directly, so no menu has to open. Id 3 is response 2, Smooth.
    view.lineSpeedMenuCallback() (3);
    EXPECT_EQ (processor->liveSpectrum.lineResponse.load(), 2);
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    EXPECT_TRUE (plotCacheDropped (view));
    EXPECT_EQ (view.speedChip.text, "SPEED: SMOOTH");

    // A dismissed menu changes nothing.
    fillPlotCache (view);
    view.lineSpeedMenuCallback() (0);
    EXPECT_EQ (processor->liveSpectrum.lineResponse.load(), 2);
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    EXPECT_FALSE (plotCacheDropped (view));

    view.lineSpeedMenuCallback() (1);
    EXPECT_EQ (processor->liveSpectrum.lineResponse.load(), 0);
    EXPECT_EQ (processor->sessionChangeCount, changes + 2);
    EXPECT_EQ (view.speedChip.text, "SPEED: FAST");
}

TEST (SpectralViewSpeedMenu, AChoiceArrivingAfterTheViewIsGoneChangesNothing)
{
    auto processor = makeQuietProcessor();
    auto view = std::make_unique<SpectralView> (*processor);
    // The handler is taken while the view lives and called after it is gone, as happens when the
    // view closes under an open menu. It must notice this and leave the view alone.
    auto callback = view->lineSpeedMenuCallback();
    const auto changes = processor->sessionChangeCount;
    view.reset();

    callback (3);
    // The processor is still alive and can be read: the response stays at 1, Balanced, where a
    // fresh one starts, though id 3 would have made it 2.
    EXPECT_EQ (processor->liveSpectrum.lineResponse.load(), 1);
    EXPECT_EQ (processor->sessionChangeCount, changes);
}

//==============================================================================
TEST_F (StripFixture, FullTierCaptionsTitlesAndTooltips)
{
    // The tier was never set here, so these are the captions a new view starts with.
    EXPECT_EQ (view.lineChip.text, "LINE");
    EXPECT_EQ (view.barsChip.text, "BARS");
    EXPECT_EQ (view.thirdOctaveChip.text, "1/3 OCT");
    EXPECT_EQ (view.spectrogramChip.text, "SPECTROGRAM");
    for (auto* chip : { &view.lineChip, &view.barsChip, &view.thirdOctaveChip, &view.spectrogramChip })
        EXPECT_EQ (chip->fontHeight, 10.0f);
    for (auto* bar : { &view.sourceBar, &view.spanBar, &view.colorModeBar, &view.channelLayoutBar,
                       &view.thirdOctaveScopeBar, &view.thirdOctaveSourceBar })
    {
        EXPECT_TRUE (bar->underlineStyle);
        EXPECT_EQ (bar->fontHeight, 9.5f);
    }

    // The order of the captions is part of the contract, because the index of the chosen segment
    // is what the processor stores: RAINBOW is colorMode 1 and PROGRAM is thirdOctaveScope 1.
    EXPECT_EQ (view.colorModeBar.items, juce::StringArray ({ "KESTOVAR", "RAINBOW" }));
    EXPECT_EQ (view.channelLayoutBar.items, juce::StringArray ({ "COMB", "DUAL" }));
    EXPECT_EQ (view.thirdOctaveScopeBar.items, juce::StringArray ({ "MOMENT", "PROGRAM" }));
    EXPECT_EQ (view.sourceBar.items, juce::StringArray ({ "ST", "L", "R", "M", "S" }));
    // Same order as the bar above, but the first entry reads LR instead of ST.
    EXPECT_EQ (view.thirdOctaveSourceBar.items, juce::StringArray ({ "LR", "L", "R", "M", "S" }));

    EXPECT_EQ (view.lineChip.getTitle(), "LINE");
    // The title gives the name in full where the caption is shortened.
    EXPECT_EQ (view.thirdOctaveChip.getTitle(), "1/3 OCTAVE");
    EXPECT_EQ (view.spectrogramChip.getTitle(), "SPECTROGRAM");
    EXPECT_EQ (view.colorModeBar.getTitle(), "Color treatment, KESTOVAR or RAINBOW");
    EXPECT_EQ (view.channelLayoutBar.getTitle(), "Channel layout, COMB or DUAL");
    EXPECT_EQ (view.thirdOctaveScopeBar.getTitle(), "Averaging scope, MOMENT or PROGRAM");
    EXPECT_EQ (view.sourceBar.getTitle(), "Analysis channel");
    EXPECT_EQ (view.thirdOctaveSourceBar.getTitle(), "Analysis channel");
    EXPECT_EQ (view.spanBar.getTitle(), "History span");
    EXPECT_EQ (view.floorSlider.getTitle(), "FLOOR");

    EXPECT_EQ (view.thirdOctaveChip.getTooltip(), ThirdOctaveDisplay::foregroundTooltip());
    EXPECT_EQ (view.spectrogramChip.getTooltip(), "Frequency content over time, newest on the right, from the raw analysis frames.");
    // Just the beginning is compared, so the rest of the text can be reworded without touching
    // this test.
    EXPECT_TRUE (view.floorSlider.getTooltip().startsWith ("Hides content below this level in LINE, SPECTROGRAM and 1/3 OCT;"));
    EXPECT_TRUE (view.colorModeBar.itemTooltips[0].startsWith ("Each band fills from accent blue"));
    EXPECT_EQ (view.thirdOctaveScopeBar.itemTooltips[1], ThirdOctaveDisplay::programmeTooltip());
    EXPECT_EQ (view.sourceBar.itemTooltips[4], "Analyze Side, (L " + minus + " R) / 2 -- everything that is not mono.");
    EXPECT_TRUE (view.thirdOctaveSourceBar.itemTooltips[4].startsWith ("S: Side, (L " + minus + " R) / 2,"));
    EXPECT_EQ (view.spanBar.itemTooltips[2], "Show the last 60 seconds.");
}

TEST_F (StripFixture, CompactTierShortensCaptionsAndNamesThemInTheTooltips)
{
    // Selections are moved off index 0 first; otherwise a tier change that reset them to the first
    // segment would go unnoticed.
    choose (view.colorModeBar, 1);
    choose (view.thirdOctaveScopeBar, 1);
    choose (view.channelLayoutBar, 1);

    view.setControlStripCompact (true);
    EXPECT_EQ (view.labelTier, SpectralView::LabelTier::compact);

    EXPECT_EQ (view.thirdOctaveChip.text, "1/3");
    EXPECT_EQ (view.spectrogramChip.text, "SGRAM");
    EXPECT_EQ (view.colorModeBar.items, juce::StringArray ({ "KEST", "RBOW" }));
    EXPECT_EQ (view.thirdOctaveScopeBar.items, juce::StringArray ({ "MOM", "PROG" }));
    EXPECT_EQ (view.floorSlider.label, "FLR");
    EXPECT_TRUE (view.floorSlider.valueText.isEmpty());

    // Unchanged: LINE, BARS, COMB/DUAL, and every selection.
    EXPECT_EQ (view.lineChip.text, "LINE");
    EXPECT_EQ (view.barsChip.text, "BARS");
    EXPECT_EQ (view.channelLayoutBar.items, juce::StringArray ({ "COMB", "DUAL" }));
    EXPECT_EQ (view.colorModeBar.selectedIndex, 1);
    EXPECT_EQ (view.thirdOctaveScopeBar.selectedIndex, 1);
    EXPECT_EQ (view.channelLayoutBar.selectedIndex, 1);
    // The index is kept but the caption under it changed, so the description has to follow the new
    // items.
    EXPECT_EQ (view.colorModeBar.getDescription(), "Selected: RBOW");

    // A shortened caption no longer explains itself, so its tooltip opens with the full name and a
    // full stop.
    EXPECT_EQ (view.colorModeBar.itemTooltips[0],
               "KESTOVAR. Each band fills from accent blue at its base through white, easing into the near-clip pink over "
               "the last 10 dB before full scale -- the same ramp the level meters use.");
    EXPECT_TRUE (view.colorModeBar.itemTooltips[1].startsWith ("RAINBOW. Band color is a function of frequency alone"));
    EXPECT_EQ (view.thirdOctaveScopeBar.itemTooltips[0], "MOMENT. " + ThirdOctaveDisplay::momentTooltip());
    EXPECT_EQ (view.thirdOctaveScopeBar.itemTooltips[1], "PROGRAM. " + ThirdOctaveDisplay::programmeTooltip());
    EXPECT_EQ (view.thirdOctaveChip.getTooltip(), "1/3 OCTAVE. " + ThirdOctaveDisplay::foregroundTooltip());
    EXPECT_EQ (view.spectrogramChip.getTooltip(),
               "SPECTROGRAM. Frequency content over time, newest on the right, from the raw analysis frames.");
    EXPECT_TRUE (view.floorSlider.getTooltip().startsWith ("FLOOR. Hides content below this level"));

    // The tier in force again: nothing is touched.
    view.thirdOctaveChip.text = "touched";
    view.setControlStripCompact (true);
    EXPECT_EQ (view.thirdOctaveChip.text, "touched");

    // Back to full.
    view.setControlStripCompact (false);
    EXPECT_EQ (view.thirdOctaveChip.text, "1/3 OCT");
    EXPECT_EQ (view.colorModeBar.items, juce::StringArray ({ "KESTOVAR", "RAINBOW" }));
    EXPECT_EQ (view.colorModeBar.selectedIndex, 1);
    EXPECT_EQ (view.floorSlider.label, "FLOOR");
    // The prefix must disappear again, which shows that it is put before the original text anew
    // and does not pile up.
    EXPECT_EQ (view.thirdOctaveChip.getTooltip(), ThirdOctaveDisplay::foregroundTooltip());
}

TEST (SpectralViewTooltips, FullNameGoesFirstOnlyWhenCompact)
{
    EXPECT_EQ (SpectralView::withFullName ("FLOOR", "Text.", false), "Text.");
    EXPECT_EQ (SpectralView::withFullName ("FLOOR", "Text.", true), "FLOOR. Text.");
}

//==============================================================================
TEST (SpectralViewStripWidths, EachTierFollowsItsCaptionsInTheStripFonts)
{
    struct Tier
    {
        // The pad is the room added to a segment's caption, 8 px in the full tier and 6 px in the
        // compact one. Chips get 16 px in both.
        SpectralView::LabelTier tier; int pad;
        const char* thirdOctave; const char* spectrogram; juce::StringArray colours, scopes; const char* floor;
    };
    for (const auto& t : { Tier { SpectralView::LabelTier::full, 8, "1/3 OCT", "SPECTROGRAM", { "KESTOVAR", "RAINBOW" }, { "MOMENT", "PROGRAM" }, "FLOOR" },
                           Tier { SpectralView::LabelTier::compact, 6, "1/3", "SGRAM", { "KEST", "RBOW" }, { "MOM", "PROG" }, "FLR" } })
    {
        SCOPED_TRACE ((int) t.tier);
        const auto& w = SpectralView::stripWidths (t.tier);
        EXPECT_EQ (w.line, captionWidth ("LINE") + 16);
        EXPECT_EQ (w.bars, captionWidth ("BARS") + 16);
        EXPECT_EQ (w.thirdOctave, captionWidth (t.thirdOctave) + 16);
        EXPECT_EQ (w.spectrogram, captionWidth (t.spectrogram) + 16);
        EXPECT_EQ (w.colorMode, barWidth (t.colours, t.pad));
        EXPECT_EQ (w.channelLayout, barWidth ({ "COMB", "DUAL" }, t.pad));
        EXPECT_EQ (w.thirdOctaveScope, barWidth (t.scopes, t.pad));
        // The two source bars take turns in one place of the strip, so a single width has to hold
        // the wider of them.
        EXPECT_EQ (w.source, std::max (barWidth ({ "ST", "L", "R", "M", "S" }, t.pad), barWidth ({ "LR", "L", "R", "M", "S" }, t.pad)));
        EXPECT_EQ (w.span, barWidth ({ "15s", "30s", "60s" }, t.pad));
        EXPECT_EQ (w.floor, captionWidth (t.floor, 9.5f) + 49);
        // Compares addresses: a second call must return the very same object and not an equal
        // copy.
        EXPECT_EQ (&w, &SpectralView::stripWidths (t.tier)) << "measured once";
    }

    // Single-letter segments are held at 16 px.
    EXPECT_GE (SpectralView::stripWidths (SpectralView::LabelTier::compact).source, 5 * 16);
}

TEST_F (StripFixture, StripItemsAreTheElevenControlsAtTheWidthsOfTheTierInForce)
{
    for (const bool compact : { false, true })
    {
        view.setControlStripCompact (compact);
        const auto& w = SpectralView::stripWidths (compact ? SpectralView::LabelTier::compact : SpectralView::LabelTier::full);
        const auto items = view.getControlStripItems();
        // Stops the test here if the count is wrong, since the loop below indexes both lists
        // together.
        ASSERT_EQ (items.size(), 11u);

        // The order is the one on screen. LINE is the foreground throughout, so the eighth entry
        // is the ordinary source bar.
        const std::vector<std::pair<juce::Component*, int>> expected {
            { &view.lineChip, w.line }, { &view.barsChip, w.bars }, { &view.thirdOctaveChip, w.thirdOctave },
            { &view.spectrogramChip, w.spectrogram }, { &view.colorModeBar, w.colorMode },
            { &view.channelLayoutBar, w.channelLayout }, { &view.thirdOctaveScopeBar, w.thirdOctaveScope },
            { &view.sourceBar, w.source }, { &view.spanBar, w.span }, { &view.floorSlider, w.floor }, { &view.speedChip, 106 }
        };
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].component, expected[i].first) << i;
            EXPECT_EQ (items[i].width, expected[i].second) << i;
        }

        const int tenWidths = w.line + w.bars + w.thirdOctave + w.spectrogram + w.colorMode + w.channelLayout
                            + w.thirdOctaveScope + w.source + w.span + w.floor;
        // The 150 is the speed chip's 106 px plus eleven gaps of 4 px, one for each item: 106 +
        // 44.
        EXPECT_EQ (view.getControlStripWidthFor (compact), tenWidths + 150);
        // The widest width follows the tier in force and not the wider of the two tiers.
        EXPECT_EQ (view.getWidestControlStripWidth(), tenWidths + 150);
        // The default rule (each item and a 4 px gap) gives the same sum.
        EXPECT_EQ (view.AnalysisView::getWidestControlStripWidth(), tenWidths + 150);
    }

    const auto full = SpectralView::stripWidths (SpectralView::LabelTier::full).sum();
    const auto compact = SpectralView::stripWidths (SpectralView::LabelTier::compact).sum();
    EXPECT_LT (compact, full);
    // The loop leaves the view compact, so the full width can come just from the argument. The sum
    // covers the ten measured widths without the speed chip.
    EXPECT_EQ (view.getControlStripWidthFor (false), full + 150) << "whatever the tier in force";
}

//==============================================================================
TEST_F (StripFixture, StripRowDrawsTheLitForegroundAndTheDisabledControls)
{
    for (const bool compact : { false, true })
    {
        view.setControlStripCompact (compact);
        // Lives for one pass of the loop, so the components are back with the view before the next
        // tier is set.
        StripRow row (view);
        ImageProbe shot (paintOver (row, row.getWidth(), row.getHeight(), KestovarGUIPalette::panel),
                         currentTestName() + (compact ? "-compact" : "-full"));
        shot.save();

        // LINE is lit: the accent's tint inside, accent ink; BARS is not.
        const auto line = view.lineChip.getBoundsInParent();
        const auto bars = view.barsChip.getBoundsInParent();
        // Four pixels in from the left is inside the chip's margin, clear of the caption, so the
        // sample hits plain fill. A tolerance of 2 absorbs rounding in the blended tint.
        EXPECT_TRUE (shot.pixelIs (line.getX() + 4, line.getCentreY(), litFill, 2));
        EXPECT_TRUE (shot.pixelIs (bars.getX() + 4, bars.getCentreY(), idleFill, 2));
        EXPECT_GT (shot.countOf (KestovarGUIPalette::accent, 8, line), 0);
        EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 8, bars), 0);
        // The SPEED caption is drawn at the right end, and nothing else there is lit.
        EXPECT_FALSE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 2, view.speedChip.getBoundsInParent()).isEmpty());
        // The span bar is enabled (SPECTROGRAM on): its 30s segment carries the accent underline.
        EXPECT_GT (shot.countOf (KestovarGUIPalette::accent, 8, view.spanBar.getBoundsInParent()), 10);
        // The colour bar is disabled under LINE: no accent at all.
        EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 8, view.colorModeBar.getBoundsInParent()), 0);
    }
}

TEST_F (StripFixture, StripRowUnderThirdOctaveShowsItsSourceBarAndNoSpeed)
{
    // Both presses come before the row is built, because the row takes whichever source bar the
    // list holds at that time. The spectrogram starts on, so its press switches it off.
    press (view.thirdOctaveChip);
    press (view.spectrogramChip);
    StripRow row (view);
    ImageProbe shot (paintOver (row, row.getWidth(), row.getHeight(), KestovarGUIPalette::panel));
    shot.save();

    const auto thirdOctave = view.thirdOctaveChip.getBoundsInParent();
    EXPECT_TRUE (shot.pixelIs (thirdOctave.getX() + 4, thirdOctave.getCentreY(), litFill, 2));
    const auto line = view.lineChip.getBoundsInParent();
    EXPECT_TRUE (shot.pixelIs (line.getX() + 4, line.getCentreY(), idleFill, 2));
    EXPECT_GT (shot.countOf (KestovarGUIPalette::accent, 8, view.thirdOctaveScopeBar.getBoundsInParent()), 10);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 8, view.spanBar.getBoundsInParent()), 0) << "span waits for SPECTROGRAM";
    // The hidden chip still has its bounds, so its place can be examined and must show bare panel.
    EXPECT_TRUE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 2, view.speedChip.getBoundsInParent()).isEmpty());
    // Children are added in the order of the items, so index 7 is the eighth control.
    EXPECT_EQ (row.getChildComponent (7), &view.thirdOctaveSourceBar);
}

TEST (SpectralViewStripWidthsThreaded, ThreadsAskingAtOnceAllGetTheOneMeasurement)
{
    constexpr int threadCount = 4;
    std::array<const SpectralView::StripWidths*, threadCount> full {}, compact {};
    // Start gate: each thread counts itself in and spins until all four have arrived, which makes
    // their calls overlap as closely as possible.
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([&, i]
        {
            ready.fetch_add (1);
            while (ready.load() < threadCount) {}
            // Each thread writes to its own slot, so the arrays need no lock; the index is
            // captured by value because the loop goes on changing it.
            full[(size_t) i] = &SpectralView::stripWidths (SpectralView::LabelTier::full);
            compact[(size_t) i] = &SpectralView::stripWidths (SpectralView::LabelTier::compact);
        });
    // Joining makes the slots' contents visible to this thread, so they must not be read before.
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < threadCount; ++i)
    {
        // Equal addresses show that no thread was handed a measurement of its own.
        EXPECT_EQ (full[(size_t) i], &SpectralView::stripWidths (SpectralView::LabelTier::full));
        EXPECT_EQ (compact[(size_t) i], &SpectralView::stripWidths (SpectralView::LabelTier::compact));
    }
    // Also checks the content, since a shared address says nothing about whether the measurement
    // was finished.
    EXPECT_EQ (full[0]->line, captionWidth ("LINE") + 16);
}

} // namespace
} // namespace SpectralViewStripTests
