/*
 * Checks the behaviour that InstrumentModule gives to its modules: the tick, the F and R chips,
 * the reset age, the layout and the frame. CountingModule overrides the hooks with counters, so a
 * test can drive the base through runTick, chip presses or applyLiveSessionReset and then see
 * which hooks ran and how often. Time is whatever runTick is given, so a press of R is dated by
 * the tick before it. Tests of the look paint the module into an image and compare pixels.
 */
#include "gui/kit/InstrumentModule.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

namespace InstrumentModuleTests
{
namespace
{

namespace
{
using quillfen::test::ImageProbe;
using quillfen::test::paintOver;

/** A module that counts every call the base makes and draws nothing of its own. */
class CountingModule : public InstrumentModule
{
public:
    CountingModule() : InstrumentModule ("LOUDNESS") {}

    void sampleLive() override { ++liveSamples; }
    void sampleFile() override { ++fileSamples; }
    void onSourceChanged() override { ++sourceChanges; }
    void onFreezeChanged() override { ++freezeChanges; }
    void onModuleReset() override { ++moduleResets; }
    void onLiveSessionReset() override { ++liveSessionResets; }
    void paintContent (juce::Graphics&, juce::Rectangle<float> content) override
    {
        // Shows whether the base asked for content at all; a module that is too narrow must leave
        // this at 0.
        ++contentPaints;
        lastContent = content;
    }
    void layoutContent (juce::Rectangle<int> content) override { lastLayout = content; }
    // Read from a field so that a test can change the divider before the first tick.
    int getRefreshDivider() const override { return divider; }

    int liveSamples = 0, fileSamples = 0, sourceChanges = 0, freezeChanges = 0;
    int moduleResets = 0, liveSessionResets = 0, contentPaints = 0;
    int divider = 2;
    juce::Rectangle<float> lastContent;
    juce::Rectangle<int> lastLayout;
};

/** Presses a chip as the keyboard does: the same trigger as a click. */
void press (ChipButton& chip)
{
    // The tests look at the outcome right after this call, so the chip must have acted by the time
    // keyPressed returns. A failed ASSERT leaves only this helper, and the calling test carries
    // on.
    ASSERT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

constexpr int moduleWidth = 519;
constexpr int moduleHeight = 232;

// 02:05 is the age in the first test: pressed at 65 s and read at 190 s, which is 125 s.
const auto ageTooltip = juce::String ("This module was reset 02:05 ago and is measuring a shorter span than the session. "
                                      "Not the R button beside it -- that resets this module again.");

TEST (InstrumentModule, ResetAgeCaptionAndTipZoneCountFromThePress)
{
    CountingModule module;
    module.setSize (moduleWidth, moduleHeight);

    // Sets the clock that the press below records as resetAtSeconds.
    module.runTick (65.0, false);
    press (*module.resetButton);
    EXPECT_EQ (module.moduleResets, 1);
    EXPECT_TRUE (module.wasReset);
    EXPECT_EQ (module.resetAtSeconds, 65.0);

    module.runTick (190.0, false);
    EXPECT_EQ (module.resetAgeCaption(), "R 02:05");

    // The zones are examined only after this paint, at the same size, so that they belong to the
    // picture being checked.
    ImageProbe shot (paintOver (module, moduleWidth, moduleHeight, KestovarGUIPalette::background));
    shot.save();

    // Must hold before front() is called, which is undefined on an empty list.
    ASSERT_EQ (module.tipZones.getZones().size(), 1u);
    const auto zone = module.tipZones.getZones().front();
    EXPECT_EQ (zone.text, ageTooltip);

    // The zone covers the caption's right end: the header text area ends 46 px (both chips
    // and their gap) left of the inner width, and the zone is the caption's width plus 4.
    const float headerTextRight = 10.5f + (float) (moduleWidth - 21) - 46.0f;
    // Measured with the theme's own numeric font, so the expected width follows a change of
    // typeface.
    const float captionWidth = Theme::numeric (9.0f).getStringWidthFloat ("R 02:05");
    EXPECT_FLOAT_EQ (zone.area.getRight(), headerTextRight);
    EXPECT_FLOAT_EQ (zone.area.getWidth(), captionWidth + 4.0f);
    EXPECT_FLOAT_EQ (zone.area.getY(), 10.5f);
    EXPECT_FLOAT_EQ (zone.area.getHeight(), 18.0f);

    EXPECT_EQ (module.tipZones.textAt ({ headerTextRight - 2.0f, 19.0f }), ageTooltip);
    // A point at the title's end of the header has no tip: the zone belongs to the caption alone.
    EXPECT_EQ (module.tipZones.textAt ({ 30.0f, 19.0f }), "");

    // The caption is drawn there, in its dim grey.
    const auto captionArea = zone.area.getSmallestIntegerContainer();
    const auto inked = shot.boundsOfAllBut (KestovarGUIPalette::panel, 2, captionArea);
    EXPECT_FALSE (inked.isEmpty());
    // The wide tolerance is for small antialiased text, where few pixels reach the full grey.
    EXPECT_GT (shot.countOf (juce::Colour (0xff8a8a86), 24, captionArea), 0);
}

TEST (InstrumentModule, ALaterResetRestartsTheAge)
{
    CountingModule module;
    module.runTick (10.0, false);
    press (*module.resetButton);
    module.runTick (100.0, false);
    press (*module.resetButton);
    module.runTick (101.0, false);

    // The age runs from the second press, 101 - 100 = 1 s. Counted from the first it would read
    // 01:31.
    EXPECT_EQ (module.resetAgeCaption(), "R 00:01");
    EXPECT_EQ (module.moduleResets, 2);
}

TEST (InstrumentModule, FreezeTwiceFreezesThenGoesLiveWithOneCallbackPerChange)
{
    CountingModule module;

    press (*module.freezeButton);
    EXPECT_TRUE (module.frozen);
    EXPECT_TRUE (module.freezeButton->toggleState);
    EXPECT_EQ (module.freezeChanges, 1);

    module.runTick (1.0, false);
    // A frozen module skips its sampling, so the display keeps the values it had.
    EXPECT_EQ (module.liveSamples, 0);

    press (*module.freezeButton);
    EXPECT_FALSE (module.frozen);
    EXPECT_EQ (module.freezeChanges, 2);

    module.runTick (2.0, false);
    EXPECT_EQ (module.liveSamples, 1);
}

TEST (InstrumentModule, AFreezePressThatLeavesFrozenAsItWasCallsNothing)
{
    CountingModule module;

    // The owner mirrored a lit state the module never took: the press darkens the chip and
    // the module stays live.
    module.freezeButton->toggleState = true;
    // The press turns the chip from lit to dark, which asks for a live module. It already is one,
    // so there is no change to report. Flipping frozen on each press would freeze it here.
    press (*module.freezeButton);

    EXPECT_FALSE (module.frozen);
    EXPECT_EQ (module.freezeChanges, 0);
}

TEST (InstrumentModule, LiveSessionResetWhileFrozenUnfreezesWithoutTheChipsAction)
{
    CountingModule module;
    module.setSize (moduleWidth, moduleHeight);
    // Gives the module a reset age as well as a freeze, so the session reset has both to undo.
    module.runTick (30.0, false);
    press (*module.resetButton);
    press (*module.freezeButton);
    ASSERT_TRUE (module.frozen);
    ASSERT_EQ (module.freezeChanges, 1);

    int chipActions = 0;
    // Copied first, because the next line replaces the handler and the wrapper still has to call
    // the original.
    auto action = module.freezeButton->onClick;
    module.freezeButton->onClick = [&] { ++chipActions; action(); };

    module.runTick (40.0, false);
    module.applyLiveSessionReset();

    EXPECT_EQ (module.liveSessionResets, 1);
    EXPECT_FALSE (module.frozen);
    EXPECT_FALSE (module.freezeButton->toggleState);
    // The chip goes dark without its handler running; the module unfreezes itself and reports that
    // once.
    EXPECT_EQ (chipActions, 0);
    // One change from the press above and one from the session reset.
    EXPECT_EQ (module.freezeChanges, 2);
    EXPECT_FALSE (module.wasReset);
    EXPECT_EQ (module.resetAtSeconds, 0.0);

    ImageProbe shot (paintOver (module, moduleWidth, moduleHeight, KestovarGUIPalette::background));
    EXPECT_TRUE (module.tipZones.isEmpty());
    // The stretch of header where the age caption would end, just left of the chips. Tolerance 0
    // means that not even a faint trace of text may remain.
    const juce::Rectangle<int> captionEnd { 400, 10, 62, 19 };
    EXPECT_TRUE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 0, captionEnd).isEmpty());
}

TEST (InstrumentModule, LiveSessionResetOfALiveModuleReportsNoFreezeChange)
{
    CountingModule module;
    // Nothing was frozen, so the session reset must run its own hook without announcing a freeze
    // change.
    module.applyLiveSessionReset();

    EXPECT_EQ (module.liveSessionResets, 1);
    EXPECT_EQ (module.freezeChanges, 0);
    EXPECT_FALSE (module.frozen);
}

struct DividerCase
{
    int divider;
    // The value runTick must return on each call in turn; the length also sets the number of
    // ticks.
    std::vector<bool> repaints;
};

TEST (InstrumentModule, TheTickRepaintsOnEveryDividerthCall)
{
    // The count starts before the first tick, so with a divider of 3 the repaints fall on calls 3
    // and 6, not on 1 and 4.
    const DividerCase cases[] {
        { 2, { false, true, false, true, false, true } },
        { 1, { true, true, true } },
        { 3, { false, false, true, false, false, true } },
        { 0, { true, true } },  // a divider below 1 repaints on every tick
    };

    for (const auto& c : cases)
    {
        // A new module for each divider, as a tick count carried over would shift the pattern.
        CountingModule module;
        module.divider = c.divider;
        for (size_t i = 0; i < c.repaints.size(); ++i)
            EXPECT_EQ (module.runTick ((double) i, false), c.repaints[i]) << "divider " << c.divider << ", tick " << i;
        // The divider thins out the repaints only: each tick takes a sample, including those that
        // return false.
        EXPECT_EQ (module.liveSamples, (int) c.repaints.size());
    }
}

TEST (InstrumentModule, TheTickStoresTheClockReportsASourceChangeOnceAndSamplesThatSource)
{
    CountingModule module;

    module.runTick (12.5, true);
    EXPECT_EQ (module.positionSeconds, 12.5);
    EXPECT_TRUE (module.sourceIsFile);
    // A module starts on the live source, so its first tick in file mode already counts as a
    // change.
    EXPECT_EQ (module.sourceChanges, 1);
    EXPECT_EQ (module.fileSamples, 1);

    module.runTick (12.6, true);
    // The same source again: a further sample but no second report.
    EXPECT_EQ (module.sourceChanges, 1);
    EXPECT_EQ (module.fileSamples, 2);
    EXPECT_EQ (module.liveSamples, 0);

    module.runTick (12.7, false);
    EXPECT_EQ (module.sourceChanges, 2);
    EXPECT_EQ (module.liveSamples, 1);
}

TEST (InstrumentModule, FrozenTickStillFollowsTheSourceAndTheClock)
{
    CountingModule module;
    press (*module.freezeButton);

    module.runTick (5.0, true);

    EXPECT_EQ (module.positionSeconds, 5.0);
    EXPECT_EQ (module.sourceChanges, 1);
    // Freezing stops the sampling of both sources, while the clock and the source are still kept
    // up to date, so the module is current when it goes live again.
    EXPECT_EQ (module.fileSamples + module.liveSamples, 0);
}

TEST (InstrumentModule, TheChipsAreAToggleFAndAPushR)
{
    CountingModule module;

    EXPECT_EQ (module.title, "LOUDNESS");
    EXPECT_EQ (module.freezeButton->text, "F");
    // F stays lit until it is pressed again, whereas R below acts once and keeps no state.
    EXPECT_TRUE (module.freezeButton->clickToggles);
    EXPECT_EQ (module.freezeButton->getTooltip(),
               "Holds this module's display. Measurement continues, so unfreezing shows current values rather than a replay.");
    EXPECT_EQ (module.resetButton->text, "R");
    EXPECT_FALSE (module.resetButton->clickToggles);
    EXPECT_EQ (module.resetButton->getTooltip(), "");  // each module explains its own R
    for (auto* chip : { module.freezeButton.get(), module.resetButton.get() })
    {
        EXPECT_EQ (chip->getParentComponent(), &module);
        EXPECT_TRUE (chip->isVisible());
    }
}

TEST (InstrumentModule, HeaderLayoutPlacesTheChipsAndTheContent)
{
    CountingModule module;
    module.setSize (moduleWidth, moduleHeight);

    // The module keeps a margin of 10 px on each side, so 519 leaves 499: R at x 469 to 487, a gap
    // of 4, then F at 491 to 509.
    const int innerWidth = moduleWidth - 20;
    EXPECT_EQ (module.resetButton->getBounds(), juce::Rectangle<int> (innerWidth - 30, 12, 18, 14));
    EXPECT_EQ (module.freezeButton->getBounds(), juce::Rectangle<int> (innerWidth - 8, 12, 18, 14));
    // The content starts 22 px below the top margin, under the header, and its height is 232 - 20
    // - 22 = 190.
    EXPECT_EQ (module.lastLayout, juce::Rectangle<int> (10, 32, innerWidth, moduleHeight - 20 - 22));

    // Narrower than both chips: F keeps its width at the right end, R gets what is left.
    module.setSize (50, 60);
    // Width 50 leaves x 10 to 40. F takes 22 to 40, the gap 18 to 22, and R is cut down to the 8
    // px from 10 to 18.
    EXPECT_EQ (module.freezeButton->getBounds(), juce::Rectangle<int> (22, 12, 18, 14));
    EXPECT_EQ (module.resetButton->getBounds(), juce::Rectangle<int> (10, 12, 8, 14));
}

TEST (InstrumentModule, ContentGetsTheAreaBelowTheHeader)
{
    CountingModule module;
    ImageProbe shot (paintOver (module, moduleWidth, moduleHeight, KestovarGUIPalette::background));

    EXPECT_EQ (module.contentPaints, 1);
    // Painting uses margins of 10.5 px, not the 10 of the layout, so width and height are each 1
    // less than layoutContent gets: 519 - 21 = 498 and 232 - 43 = 189.
    EXPECT_EQ (module.lastContent, (juce::Rectangle<float> { 10.5f, 32.5f, 498.0f, 189.0f }));
}

TEST (InstrumentModule, AModuleNarrowerThan21PixelsPaintsItsFrameOnly)
{
    CountingModule module;
    // The module is given a reset age first, so the missing caption and tip are due to the width
    // and not to there being nothing to show.
    module.runTick (10.0, false);
    press (*module.resetButton);
    module.runTick (20.0, false);

    // Two margins of 10.5 px need 21, so a width of 20 leaves no room inside.
    ImageProbe shot (paintOver (module, 20, moduleHeight, KestovarGUIPalette::background));
    shot.save();

    EXPECT_TRUE (module.tipZones.isEmpty());
    EXPECT_EQ (module.contentPaints, 0);
    EXPECT_TRUE (shot.pixelIs (10, 100, KestovarGUIPalette::panel));
    // Nothing but the frame: no pixel brighter than the outline.
    EXPECT_EQ (shot.countOf (juce::Colour (0xffa8a8a4), 60), 0);
}

TEST (InstrumentModule, FrameIsThePanelFillWithItsBorderOutline)
{
    CountingModule module;
    ImageProbe shot (paintOver (module, moduleWidth, moduleHeight, KestovarGUIPalette::background));
    shot.save();

    EXPECT_TRUE (shot.pixelIs (200, 120, KestovarGUIPalette::panel));
    // The 1-px outline is centred on x = 1, so it covers half of pixel 1 over the fill.
    const auto halfBorder = KestovarGUIPalette::panel.interpolatedWith (KestovarGUIPalette::border, 0.5f);
    EXPECT_TRUE (shot.pixelIs (1, 120, halfBorder, 2));
    EXPECT_TRUE (shot.pixelIs (200, 1, halfBorder, 2));
    // On the far side the outline is centred on x = 518 and covers 517.5 to 518.5, which is again
    // half of pixel 517.
    EXPECT_TRUE (shot.pixelIs (moduleWidth - 2, 120, halfBorder, 2));
    EXPECT_TRUE (shot.pixelIs (200, moduleHeight - 2, halfBorder, 2));
    // Just inside, only the fill.
    EXPECT_TRUE (shot.pixelIs (3, 120, KestovarGUIPalette::panel));
}

/** How much a pixel leans to the accent's blue over its red: grey text leans nowhere. */
int blueLean (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }

// Starts from 0, so an area that is grey, reddish or empty gives 0.
int strongestBlueLean (const ImageProbe& shot, juce::Rectangle<int> area)
{
    int strongest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, blueLean (shot.image.getPixelAt (x, y)));
    return strongest;
}

TEST (InstrumentModule, FrozenModuleDrawsItsTitleInTheAccentAndAnAccentOutline)
{
    CountingModule live;
    // The second image gets a name of its own, so that the two pictures of this test are not taken
    // for one another.
    ImageProbe liveShot (paintOver (live, moduleWidth, moduleHeight, KestovarGUIPalette::background), "InstrumentModule.Live");

    CountingModule frozen;
    press (*frozen.freezeButton);
    ImageProbe frozenShot (paintOver (frozen, moduleWidth, moduleHeight, KestovarGUIPalette::background));
    frozenShot.save();

    const juce::Rectangle<int> titleArea { 10, 10, 80, 19 };
    // Without ink in this area the colour counts below would say nothing about the title.
    ASSERT_FALSE (frozenShot.boundsOfAllBut (KestovarGUIPalette::panel, 2, titleArea).isEmpty());

    // The live title is grey, the frozen one is drawn in the accent: its most inked pixel is
    // (nearly) the accent itself.
    EXPECT_LT (strongestBlueLean (liveShot, titleArea), 3);
    EXPECT_GT (frozenShot.countOf (KestovarGUIPalette::accent, 40, titleArea), 0);
    // None of the live title's grey may be left: the accent replaces it and is not drawn over it.
    EXPECT_EQ (frozenShot.countOf (juce::Colour (0xffa8a8a4), 40, titleArea), 0);

    // The 1.5-px frozen mark over the outline: 0x8c accent covering three quarters of pixel 1.
    const auto outlined = KestovarGUIPalette::panel.interpolatedWith (KestovarGUIPalette::border, 0.5f);
    const auto marked = outlined.overlaidWith (KestovarGUIPalette::accent.withAlpha ((float) 0x8c / 255.0f * 0.75f));
    EXPECT_TRUE (frozenShot.pixelIs (1, 120, marked, 4));
    EXPECT_TRUE (frozenShot.pixelIs (200, 1, marked, 4));
    // Freezing marks the title and the edge but leaves the panel's fill untinted.
    EXPECT_TRUE (frozenShot.pixelIs (200, 120, KestovarGUIPalette::panel));
}
} // namespace

} // namespace
} // namespace InstrumentModuleTests
