/*
 * Checks how a spectral view and its audio processor keep each other in step. Tests build a quiet
 * processor, often write settings into it, then construct the view and read its chips, bars,
 * caches and image. Later ones drive the view by key presses, segment choices and direct calls,
 * and compare the result with the processor's fields and atomics. Two counters show whether work
 * was done: the presentation generation for a new picture, and the live spectrum's reset requests
 * for a restarted analysis. The view takes its settings during construction, so stored values must
 * be in the processor first.
 */
#include "SpectralViewTestSupport.h"

#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace SpectralViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // The enum values are cast once here because the tests assign them to the processor's
    // analysisSource as plain integers.
    constexpr int liveSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    constexpr int fileSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    using Foreground = SpectralView::Foreground;

    // Reduces the view's three layer flags to one value, so a test can compare the foreground in a
    // single expectation. No flag set gives Foreground::none.
    Foreground shownForeground (const SpectralView& view)
    {
        // Adding the flags as 0 or 1 exposes an overlap: bars and third-octave shown together
        // would give 2. The expectation below is non-fatal, so a value is still returned then,
        // with line taking precedence over bars and bars over third-octave.
        const int shown = (view.showLine ? 1 : 0) + (view.showBars ? 1 : 0) + (view.showThirdOctave ? 1 : 0);
        EXPECT_LE (shown, 1) << "at most one foreground";
        return view.showLine ? Foreground::line : view.showBars ? Foreground::bars
             : view.showThirdOctave ? Foreground::thirdOctave : Foreground::none;
    }
}

TEST (SpectralView, StartsWithTheProcessorsSpectrogramLayer)
{
    for (const bool shown : { true, false })
    {
        // A fresh processor for each pass keeps the first pass's view from influencing the
        // settings that the second one reads.
        auto p = makeQuietProcessor();
        p->spectralSpectrogram = shown;
        SpectralView view (*p);
        EXPECT_EQ (view.spectrogramShown, shown);
        EXPECT_EQ (view.spectrogramChip.toggleState, shown);
        EXPECT_FALSE (view.showingFile);
        EXPECT_FALSE (view.onBandSoloChanged);
    }
}

// Only third-octave and bars have a stored flag. Third-octave wins when both are set, and line is
// what remains when neither is, so { true, true } gives thirdOctave and { false, false } gives
// line.
TEST (SpectralView, ConstructionTakesTheForegroundThirdOctaveThenBarsThenLine)
{
    struct Case { bool thirdOctave, bars; Foreground expected; };
    for (const auto& c : { Case { true, true, Foreground::thirdOctave }, Case { true, false, Foreground::thirdOctave },
                           Case { false, true, Foreground::bars }, Case { false, false, Foreground::line } })
    {
        auto p = makeQuietProcessor();
        p->spectralThirdOctave = c.thirdOctave;
        p->spectralBars = c.bars;
        SpectralView view (*p);
        EXPECT_EQ (shownForeground (view), c.expected) << c.thirdOctave << c.bars;
        EXPECT_EQ (view.lineChip.toggleState, c.expected == Foreground::line);
        EXPECT_EQ (view.barsChip.toggleState, c.expected == Foreground::bars);
        EXPECT_EQ (view.thirdOctaveChip.toggleState, c.expected == Foreground::thirdOctave);
        // Reading the settings writes none of them back.
        EXPECT_EQ (p->spectralThirdOctave, c.thirdOctave);
        EXPECT_EQ (p->spectralBars, c.bars);
    }
}

// Out-of-range settings must still select a valid segment. The two source bars go to the nearest
// end: 9 and 7 become 4, -3 and -2 become 0. Colour mode and scope differ, since a stored 2
// selects segment 0 rather than 1; only a stored 1 selects segment 1.
TEST (SpectralView, ConstructionSelectsEachBarFromItsSettingClampedToItsSegments)
{
    struct Case { int colorMode, spectralSource; bool dual; int scope, thirdOctaveSource;
                  int colorSegment, sourceSegment, dualSegment, scopeSegment, thirdOctaveSourceSegment; };
    for (const auto& c : { Case { 0, 0, false, 0, 0, 0, 0, 0, 0, 0 },
                           Case { 1, 3, true, 1, 2, 1, 3, 1, 1, 2 },
                           Case { 2, 9, false, 2, 7, 0, 4, 0, 0, 4 },
                           Case { -1, -3, true, -1, -2, 0, 0, 1, 0, 0 } })
    {
        auto p = makeQuietProcessor();
        p->colorMode = c.colorMode;
        p->spectralSource = c.spectralSource;
        p->spectralBarsDual = c.dual;
        p->thirdOctaveScope = c.scope;
        p->thirdOctaveSource = c.thirdOctaveSource;
        SpectralView view (*p);

        EXPECT_EQ (view.colorModeBar.selectedIndex, c.colorSegment) << c.colorMode;
        EXPECT_EQ (view.sourceBar.selectedIndex, c.sourceSegment) << c.spectralSource;
        EXPECT_EQ (view.channelLayoutBar.selectedIndex, c.dualSegment);
        EXPECT_EQ (view.thirdOctaveScopeBar.selectedIndex, c.scopeSegment) << c.scope;
        EXPECT_EQ (view.thirdOctaveSourceBar.selectedIndex, c.thirdOctaveSourceSegment) << c.thirdOctaveSource;
        // The description is built from the segment in force, not from the raw setting, so a
        // stored source of 9 must be described by item 4.
        EXPECT_EQ (view.sourceBar.getDescription(), "Selected: " + view.sourceBar.items[c.sourceSegment]);
        EXPECT_EQ (view.thirdOctaveSourceBar.getDescription(),
                   "Selected: " + view.thirdOctaveSourceBar.items[c.thirdOctaveSourceSegment]);
    }
}

TEST (SpectralView, ConstructionSetsUpTheSliderSpanCursorAndEmptyDisplay)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);

    const auto& floor = view.floorSlider;
    EXPECT_EQ (floor.minimum, -120.0f);
    EXPECT_EQ (floor.maximum, -40.0f);
    EXPECT_EQ (floor.value, -96.0f);
    EXPECT_EQ (floor.defaultValue, -96.0f);
    EXPECT_TRUE (floor.doubleClickResets);
    EXPECT_EQ (floor.label, "FLOOR");
    EXPECT_TRUE (floor.valueText.isEmpty());

    // Index 1 is the "30s" item. The keyboard mark starts on the same segment, so a commit without
    // moving it would leave the span unchanged.
    EXPECT_EQ (view.spanBar.selectedIndex, 1);
    EXPECT_EQ (view.spanBar.focusedIndex, 1);
    EXPECT_EQ (view.spanBar.items, juce::StringArray ({ "15s", "30s", "60s" }));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    EXPECT_EQ (view.spectrogramImage.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (view.spectrogramImage.getBounds(), juce::Rectangle<int> (0, 0, 384, 1536));
    EXPECT_TRUE (spectrogramIsClear (view));
    // -72 dB is the empty level for bars and holds alike, and the same level a live reset
    // restores.
    for (float level : view.bars)
        EXPECT_EQ (level, -72.0f);
    for (float level : view.barHolds)
        EXPECT_EQ (level, -72.0f);
    EXPECT_EQ (view.thirdOctaveOpacity, 1.0f);

    // The strip controls start as children of the view, the one source bar in force shown.
    for (auto& item : view.getControlStripItems())
        EXPECT_EQ (item.component->getParentComponent(), &view) << item.component->getTitle();
    EXPECT_TRUE (view.sourceBar.isVisible());
    EXPECT_FALSE (view.thirdOctaveSourceBar.isVisible());
}

TEST (SpectralView, ConstructionHandsTheSourceToTheLiveSpectrum)
{
    auto p = makeQuietProcessor();
    p->spectralSource = 2;
    p->spectralBars = true;
    p->spectralBarsDual = true;
    // The counter accumulates, so it is read before the view exists; the constructor itself may
    // raise it.
    const int resets = p->liveSpectrum.resetRequests.load();
    SpectralView view (*p);

    EXPECT_EQ (p->liveSpectrum.requestedSource.load(), 2);
    EXPECT_FALSE (p->liveSpectrum.requestedDual.load()) << "DUAL needs the stereo source";
    // Source 2 differs from the source the analysis was running with, so construction asks for
    // exactly one restart. The second half of the test keeps the default source and expects none.
    EXPECT_EQ (p->liveSpectrum.resetRequests.load(), resets + 1);

    // Stereo with BARS and DUAL stored: the dual request, and no restart of a running stereo analysis.
    auto stereo = makeQuietProcessor();
    stereo->spectralBars = true;
    stereo->spectralBarsDual = true;
    const int stereoResets = stereo->liveSpectrum.resetRequests.load();
    SpectralView stereoView (*stereo);
    EXPECT_TRUE (stereo->liveSpectrum.requestedDual.load());
    EXPECT_EQ (stereo->liveSpectrum.resetRequests.load(), stereoResets);
}

//==============================================================================
TEST (SpectralView, SyncTakesOverAChangedSpectrogramLayerOnce)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    ASSERT_TRUE (view.spectrogramShown);
    // Generations are compared with this baseline because construction may already have advanced
    // the count.
    const auto start = view.getPresentationGeneration();

    // The cache is filled first so that an unwanted drop would show; an empty cache would look the
    // same either way.
    fillPlotCache (view);
    view.syncSpectrogramLayer(); // unchanged: nothing happens
    EXPECT_EQ (view.getPresentationGeneration(), start);
    EXPECT_FALSE (plotCacheDropped (view));

    // Writing the processor's field directly bypasses the chip, so the view can learn of the
    // change only through the sync call.
    p->spectralSpectrogram = false;
    view.syncSpectrogramLayer();
    EXPECT_FALSE (view.spectrogramShown);
    EXPECT_FALSE (view.spectrogramChip.toggleState);
    EXPECT_FALSE (view.spanBar.enabled) << "the enablement follows";
    EXPECT_TRUE (plotCacheDropped (view));
    EXPECT_EQ (view.getPresentationGeneration(), start + 1);

    // The view's own flag now matches the processor's, so a repeated sync must not announce
    // another picture.
    view.syncSpectrogramLayer();
    EXPECT_EQ (view.getPresentationGeneration(), start + 1);

    p->spectralSpectrogram = true;
    view.syncSpectrogramLayer();
    EXPECT_TRUE (view.spectrogramShown);
    EXPECT_TRUE (view.spectrogramChip.toggleState);
    EXPECT_TRUE (view.spanBar.enabled);
    EXPECT_EQ (view.getPresentationGeneration(), start + 2);
}

// Runs the same reset in both modes. While live it empties bars, holds, image and caches; while a
// file is shown it must leave them all alone and not advance the generation.
TEST (SpectralView, LiveResetEmptiesTheDisplayOnlyWhileLive)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    const auto start = view.getPresentationGeneration();

    // Puts recognisable content in everything a live reset may touch. It is run again after the
    // switch to the file, since a switch clears the picture and the second reset would otherwise
    // have nothing to spare.
    const auto fillBands = [&view]
    {
        for (auto* levels : { &view.bars, &view.barHolds, &view.barsLeft, &view.barHoldsLeft, &view.barsRight, &view.barHoldsRight })
            levels->fill (-10.0f);
        view.dualBarsValid = true;
        fillSpectrogram (view);
        fillPlotCache (view);
    };

    fillBands();
    view.resetLiveDisplay();
    EXPECT_EQ (view.getPresentationGeneration(), start + 1);
    for (auto* levels : { &view.bars, &view.barHolds, &view.barsLeft, &view.barHoldsLeft, &view.barsRight, &view.barHoldsRight })
        EXPECT_EQ ((*levels)[20], -72.0f);
    EXPECT_FALSE (view.dualBarsValid);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_TRUE (plotCacheDropped (view));

    p->analysisSource = fileSource;
    // Assigning analysisSource alone does not change the view; refresh compares and switches. The
    // generation is then start + 2: one step for the reset, one for the switch.
    view.refresh (0.0); // the view now shows the file: a new picture
    ASSERT_TRUE (view.showingFile);
    const auto shownFile = view.getPresentationGeneration();
    EXPECT_EQ (shownFile, start + 2);

    fillBands();
    view.resetLiveDisplay();
    EXPECT_EQ (view.getPresentationGeneration(), shownFile);
    EXPECT_EQ (view.bars[20], -10.0f);
    EXPECT_TRUE (view.dualBarsValid);
    EXPECT_FALSE (spectrogramIsClear (view));
    EXPECT_FALSE (plotCacheDropped (view));

    p->analysisSource = liveSource;
    view.refresh (0.0);
    EXPECT_FALSE (view.showingFile);
    EXPECT_TRUE (spectrogramIsClear (view)) << "the switch clears the picture";
    view.refresh (0.0); // no switch, no new picture
    // Of the two refreshes only the first changes the source, so the count rises by one, not two.
    EXPECT_EQ (view.getPresentationGeneration(), shownFile + 1);
}

// Unlike the live reset, a view reset drops only the spectrogram history. Bar levels, holds and
// the plot cache must survive it, while the live spectrum still receives one reset request.
TEST (SpectralView, ViewResetAsksTheAudioThreadToClearOnlyTheSpectrogram)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    const int before = p->liveSpectrum.resetRequests.load();
    const auto start = view.getPresentationGeneration();
    // Bars and holds get different levels, so a mix-up between the two arrays would be noticed.
    view.bars.fill (-12.0f);
    view.barHolds.fill (-6.0f);
    fillSpectrogram (view);
    fillPlotCache (view);

    ASSERT_TRUE (view.hasViewReset());
    view.onViewReset();

    EXPECT_EQ (p->liveSpectrum.resetRequests.load(), before + 1);
    EXPECT_EQ (view.getPresentationGeneration(), start + 1);
    EXPECT_TRUE (spectrogramIsClear (view));
    EXPECT_EQ (view.bars[0], -12.0f);
    EXPECT_EQ (view.barHolds[47], -6.0f);
    EXPECT_FALSE (plotCacheDropped (view));
}

TEST (SpectralView, NamesAndTooltipsOfTheViewContract)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    EXPECT_EQ (view.getViewName(), "SPECTRAL");
    EXPECT_EQ (view.getShortViewName(), "SPEC");
    EXPECT_EQ (view.getViewKey(), "spectral");
    EXPECT_TRUE (view.ownsCursorProbe());
    // Only the opening of each tooltip is fixed here; the text after it can change without failing
    // the test.
    EXPECT_TRUE (view.getViewResetTooltip().startsWith ("Clear the spectrogram history.\n"));
    EXPECT_TRUE (view.getViewTooltip().startsWith ("Spectral analysis.\nChoose a foreground -- LINE"));
}

//==============================================================================
TEST (SpectralView, SettingsSurviveAProcessorStateRoundTripButSpanAndFloorStartAgain)
{
    auto p = makeQuietProcessor();
    juce::MemoryBlock state;
    {
        // The inner scope destroys this view before the state is restored, so the second view can
        // take its values only from the saved block.
        SpectralView view (*p);
        press (view.thirdOctaveChip);
        press (view.spectrogramChip);
        choose (view.colorModeBar, 1);
        choose (view.thirdOctaveScopeBar, 1);
        choose (view.thirdOctaveSourceBar, 3);
        // Bars are pressed last among the foregrounds, so they are the one expected back. The
        // third-octave scope and source chosen before must survive although that foreground is no
        // longer shown.
        press (view.barsChip);
        choose (view.sourceBar, 0);
        choose (view.channelLayoutBar, 1);
        // Leaving source 0 after choosing the channel layout checks that the layout choice is kept
        // when the source changes: segment 1 is expected back alongside source 4.
        choose (view.sourceBar, 4);
        // Menu result 1 is stored as line response 0, shown as FAST. JUCE returns 0 for a
        // dismissed menu, so item results start at 1.
        view.lineSpeedMenuCallback() (1);
        // Span and floor are moved off their starting values on purpose; otherwise the last two
        // expectations could not tell a fresh start from a restored value.
        choose (view.spanBar, 2);
        view.floorSlider.value = -50.0f;
        p->getStateInformation (state);
    }

    auto restored = makeQuietProcessor();
    // The state must be loaded before the view is built, because construction is what carries
    // these settings into the controls.
    restored->setStateInformation (state.getData(), (int) state.getSize());
    SpectralView view (*restored);

    EXPECT_EQ (shownForeground (view), Foreground::bars);
    EXPECT_FALSE (view.spectrogramShown);
    EXPECT_EQ (view.colorModeBar.selectedIndex, 1);
    EXPECT_EQ (view.thirdOctaveScopeBar.selectedIndex, 1);
    EXPECT_EQ (view.thirdOctaveSourceBar.selectedIndex, 3);
    EXPECT_EQ (view.sourceBar.selectedIndex, 4);
    EXPECT_EQ (view.channelLayoutBar.selectedIndex, 1);
    EXPECT_EQ (restored->liveSpectrum.lineResponse.load(), 0);
    EXPECT_EQ (view.speedChip.text, "SPEED: FAST");
    EXPECT_EQ (view.spanBar.selectedIndex, 1) << "the span starts at 30 s";
    EXPECT_EQ (view.floorSlider.value, -96.0f) << "the floor starts at -96 dB";
}

TEST (SpectralView, NoForegroundIsStoredAsNeitherFlagAndComesBackAsLine)
{
    auto p = makeQuietProcessor();
    juce::MemoryBlock state;
    {
        SpectralView view (*p);
        press (view.barsChip);
        // The first press shows the bars and the second turns them off again, leaving no
        // foreground at all.
        press (view.barsChip);
        ASSERT_EQ (shownForeground (view), Foreground::none);
        EXPECT_FALSE (p->spectralBars);
        EXPECT_FALSE (p->spectralThirdOctave);
        p->getStateInformation (state);
    }

    auto restored = makeQuietProcessor();
    // Set against the saved state so that loading has to overwrite it. If the stored false were
    // not applied, the view would open with bars instead of line.
    restored->spectralBars = true;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    SpectralView view (*restored);
    EXPECT_EQ (shownForeground (view), Foreground::line);
}

} // namespace
} // namespace SpectralViewTests
