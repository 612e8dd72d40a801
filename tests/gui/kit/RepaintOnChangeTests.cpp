// The meter modules and the meter column repaint only what changed: ticks that change
// nothing they show ask for no repaint once their smoothing and holds have settled, a
// changed reading repaints its own region and not the rest of the panel, and a screen that
// was only ever repainted in the requested regions shows exactly what a fresh whole paint
// of the panel shows. The processor measures real programmes (sines and noise synthesised
// here) on the calling thread; the modules are ticked as the editor ticks them.
#include "MeterModuleFixtures.h"

#include "gui/kit/BrandHeader.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/LoudnessModule.h"
#include "gui/kit/MeterColumn.h"
#include "gui/kit/StereoModule.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/RepaintedScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace RepaintOnChangeTests
{
namespace
{

namespace
{
using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

const juce::Colour background = KestovarGUIPalette::background;
constexpr int quietTicksWanted = 30;
constexpr double tickMs = 33.0;

/** One module of the strip at its default size, ticked as the editor ticks it, with a
    clock the test steps (the stereo module's smoothing runs on it). */
struct ModuleCase
{
    const char* name;
    int width;
    std::function<std::unique_ptr<InstrumentModule> (Processor&, const double& clockMs)> make;
};

const ModuleCase moduleCases[] {
    { "loudness", 519, [] (Processor& p, const double&) { return std::make_unique<LoudnessModule> (p); } },
    { "dynamics", 272, [] (Processor& p, const double&) { return std::make_unique<DynamicsModule> (p); } },
    { "stereo", 445, [] (Processor& p, const double& clock)
      {
          auto module = std::make_unique<StereoModule> (p);
          module->nowMs = [&clock] { return clock; };
          return module;
      } },
};

constexpr int moduleHeight = 232;

/** A module on the meter modules' processor, shown (so that its repaints are requested),
    recorded and mirrored on a screen that is only repainted where it asks. */
struct WatchedModule
{
    WatchedModule (const ModuleCase& c, MeterModuleProcessor& live)
        : module (c.make (live.processor, clockMs))
    {
        module->setBounds (0, 0, c.width, moduleHeight);
        module->setVisible (true);
        recorder = std::make_unique<RepaintRecorder> (*module);
        screen = std::make_unique<RepaintedScreen> (*module, background);
    }

    /** One editor tick: the module samples and asks for its repaints, which the screen
        then paints. Returns the requests it made. */
    int tick (bool file = false) { return ticks (1, file); }

    /** `count` ticks, whose requests the recorder keeps together. */
    int ticks (int count, bool file = false)
    {
        recorder->clear();
        for (int i = 0; i < count; ++i)
        {
            clockMs += tickMs;
            module->runTick (clockMs / 1000.0, file);
            screen->repaint (*recorder);
        }
        return recorder->requests();
    }

    /** Ticks until `quietTicksWanted` ticks in a row asked for nothing, at most `limit`
        ticks; true when they did. */
    bool tickUntilSettled (bool file = false, int limit = 600)
    {
        int quiet = 0;
        for (int i = 0; i < limit && quiet < quietTicksWanted; ++i)
            quiet = tick (file) == 0 ? quiet + 1 : 0;
        return quiet >= quietTicksWanted;
    }

    /** Presses one of the module's chips and shows what it repainted. */
    void press (ChipButton& chip)
    {
        recorder->clear();
        ASSERT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        screen->repaint (*recorder);
    }

    /** A fresh whole paint. */
    juce::Image freshPaint() { return wholePaint (*module, background); }

    double clockMs = 1000.0;
    std::unique_ptr<InstrumentModule> module;
    std::unique_ptr<RepaintRecorder> recorder;
    std::unique_ptr<RepaintedScreen> screen;
};

juce::AudioBuffer<float> sine (double levelDbfs, double seconds)
{
    return makeSine (MeterModuleProcessor::rate, 2, 997.0, levelDbfs, seconds);
}

//==============================================================================
TEST (RepaintOnChange, ModulesWhoseReadingsHoldStillAskForNoRepaint)
{
    for (const auto& c : moduleCases)
    {
        SCOPED_TRACE (c.name);
        MeterModuleProcessor live;
        WatchedModule watched (c, live);

        // A programme measured, then nothing more: every reading holds its value.
        live.feed (joined ({ sine (-12.0, 1.0), makeWhiteNoise (MeterModuleProcessor::rate, 2, 1.0, 0.3f) }));
        ASSERT_TRUE (watched.tickUntilSettled()) << "smoothing and holds never settled";

        int requests = 0;
        for (int i = 0; i < quietTicksWanted; ++i)
            requests += watched.tick();
        EXPECT_EQ (requests, 0);

        // The live input stops: the live values go, and then hold still again.
        live.processor.liveInputState = Processor::off;
        ASSERT_TRUE (watched.tickUntilSettled());
        EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));
    }
}

TEST (RepaintOnChange, ModulesShowingAPausedFileAskForNoRepaint)
{
    for (const auto& c : moduleCases)
    {
        SCOPED_TRACE (c.name);
        MeterModuleProcessor live;
        ASSERT_NE (live.analyse (joined ({ sine (-20.0, 2.0), sine (-6.0, 2.0) })), nullptr);
        live.processor.fileSessionAt (live.processor.currentSession)->cursorSeconds = 2.5;

        WatchedModule watched (c, live);
        ASSERT_TRUE (watched.tickUntilSettled (true));
        int requests = 0;
        for (int i = 0; i < quietTicksWanted; ++i)
            requests += watched.tick (true);
        EXPECT_EQ (requests, 0);
        EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));
    }
}

TEST (RepaintOnChange, AScreenRepaintedOnlyWhereModulesAskedShowsAFreshPaint)
{
    for (const auto& c : moduleCases)
    {
        SCOPED_TRACE (c.name);
        MeterModuleProcessor live;
        WatchedModule watched (c, live);

        // Programmes that move every reading, the module's R and F, and a source switch:
        // after each tick the screen has only the regions the module asked for.
        const juce::AudioBuffer<float> programmes[] {
            sine (-24.0, 0.4), makeWhiteNoise (MeterModuleProcessor::rate, 2, 0.4, 0.5f), sine (-3.0, 0.4),
            makeSteppedNoise (MeterModuleProcessor::rate, 2, 0.4),
        };
        for (const auto& programme : programmes)
        {
            for (int start = 0; start < programme.getNumSamples(); start += 1600)
            {
                const int length = juce::jmin (1600, programme.getNumSamples() - start);
                juce::AudioBuffer<float> block (2, length);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, programme, ch, start, length);
                live.feed (block);
                watched.tick();
            }
            EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));
        }

        watched.press (*watched.module->resetButton);
        for (int i = 0; i < 10; ++i)
            watched.tick();
        watched.press (*watched.module->freezeButton);
        live.feed (sine (-9.0, 0.3));
        for (int i = 0; i < 10; ++i)
            watched.tick();
        watched.press (*watched.module->freezeButton);
        for (int i = 0; i < 10; ++i)
            watched.tick (i >= 5);
        EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));
    }
}

//==============================================================================
// A changed reading repaints its region, and only that.

/** Checks that the pixels that changed lie inside what the tick asked to repaint, that
    `probe` (a pixel the change must reach) is among them, and that `untouched` (a part of
    the panel the change does not concern) was not asked for. */
void expectRegionRepainted (WatchedModule& watched, const juce::Image& before, juce::Point<int> probe,
                            juce::Rectangle<int> untouched)
{
    const auto after = watched.freshPaint();
    const auto changed = differingPixels (before, after);
    ASSERT_FALSE (changed.isEmpty()) << "the change shows no pixel";
    EXPECT_TRUE (differingPixelsOutside (before, after, watched.recorder->areas()).isEmpty()) << "not all repainted";
    EXPECT_NE (before.getPixelAt (probe.x, probe.y), after.getPixelAt (probe.x, probe.y)) << "at " << probe.toString();
    EXPECT_TRUE (watched.recorder->touched (juce::Rectangle<int> (probe.x, probe.y, 1, 1)));
    EXPECT_FALSE (watched.recorder->touched (untouched)) << untouched.toString();
    EXPECT_TRUE (sameImages (watched.screen->image, after));
}

/** The first pixel inside `area` that differs between two images, or (−1, −1). */
juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return { x, y };
    return { -1, -1 };
}

TEST (RepaintOnChange, AChangedLoudnessReadingRepaintsItsReadoutAlone)
{
    MeterModuleProcessor live;
    WatchedModule watched (moduleCases[0], live);
    live.feed (sine (-18.0, 3.5));
    ASSERT_TRUE (watched.tickUntilSettled());

    // Frozen, the module samples nothing: the test writes the reading itself.
    auto& module = static_cast<LoudnessModule&> (*watched.module);
    watched.press (*module.freezeButton);
    ASSERT_TRUE (watched.tickUntilSettled());

    const auto before = watched.freshPaint();
    // The module repaints on every second tick: within two ticks the change is asked for.
    module.integratedLufs = -9.4f;
    EXPECT_GT (watched.ticks (2), 0);

    const auto layout = LoudnessModule::layoutOf (module.contentArea());
    const auto box = layout.integrated.getSmallestIntegerContainer();
    const auto probe = firstDifference (before, watched.freshPaint(), box);
    ASSERT_GE (probe.x, 0);
    expectRegionRepainted (watched, before, probe, layout.chart.getSmallestIntegerContainer());
    EXPECT_FALSE (watched.recorder->touched (layout.momentary.reduced (12.0f).getSmallestIntegerContainer()));
}

TEST (RepaintOnChange, AChangedCrestFactorRepaintsItsReadoutAlone)
{
    MeterModuleProcessor live;
    WatchedModule watched (moduleCases[1], live);
    live.feed (makeWhiteNoise (MeterModuleProcessor::rate, 2, 2.0, 0.4f));
    auto& module = static_cast<DynamicsModule&> (*watched.module);
    watched.press (*module.freezeButton);
    ASSERT_TRUE (watched.tickUntilSettled());

    const auto before = watched.freshPaint();
    module.crestDb = 17.3f;
    EXPECT_GT (watched.ticks (2), 0);

    const auto layout = DynamicsModule::layoutOf (module.contentArea());
    const auto probe = firstDifference (before, watched.freshPaint(), layout.crestFactor.getSmallestIntegerContainer());
    ASSERT_GE (probe.x, 0);
    expectRegionRepainted (watched, before, probe, layout.truePeak.getSmallestIntegerContainer());
}

TEST (RepaintOnChange, ANegativeCorrelationRepaintsItsReadoutAndBarInAmber)
{
    MeterModuleProcessor live;
    WatchedModule watched (moduleCases[2], live);
    live.feed (sine (-12.0, 1.0));
    auto& module = static_cast<StereoModule&> (*watched.module);
    watched.press (*module.freezeButton);
    ASSERT_TRUE (watched.tickUntilSettled());

    const auto before = watched.freshPaint();
    module.correlation = module.liveCorrelation = -0.6f;
    watched.tick();

    // The bar's fill now reaches left of the centre, in amber at alpha 0xcc.
    const auto layout = StereoModule::layoutOf (module.contentArea());
    const auto bar = layout.correlationBar;
    const juce::Point<int> probe { (int) (bar.getX() + bar.getWidth() * 0.35f), (int) bar.getCentreY() };
    expectRegionRepainted (watched, before, probe, layout.widthRow.getSmallestIntegerContainer());
    ImageProbe shot (watched.screen->image);
    EXPECT_TRUE (shot.pixelIs (probe.x, probe.y, juce::Colour (0xff070707).overlaidWith (juce::Colour (0xcce0a83d)), 1));
}

TEST (RepaintOnChange, AMovingGoniometerRepaintsItsSquareAndASettledOneNothing)
{
    MeterModuleProcessor live;
    WatchedModule watched (moduleCases[2], live);
    auto& module = static_cast<StereoModule&> (*watched.module);
    live.feed (sine (-12.0, 0.5));
    ASSERT_TRUE (watched.tickUntilSettled());
    const auto generation = module.densityImageGeneration;

    live.feed (makeWhiteNoise (MeterModuleProcessor::rate, 2, 0.2, 0.5f));
    const auto before = watched.freshPaint();
    watched.tick();
    EXPECT_GT (module.densityImageGeneration, generation);

    const auto layout = StereoModule::layoutOf (module.contentArea());
    const auto inner = layout.inner.getSmallestIntegerContainer();
    EXPECT_TRUE (watched.recorder->areas().containsRectangle (inner));
    EXPECT_FALSE (differingPixels (before, watched.freshPaint()).getIntersection (inner).isEmpty());
    EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));

    // Nothing new measured: the trace settles and the square is left alone again.
    ASSERT_TRUE (watched.tickUntilSettled());
    EXPECT_TRUE (sameImages (watched.screen->image, watched.freshPaint()));
}

//==============================================================================
// The meter column.

struct WatchedColumn
{
    explicit WatchedColumn (Processor& p) : column (p)
    {
        column.setBounds (0, 0, 66, 782);
        column.setVisible (true);
        recorder = std::make_unique<RepaintRecorder> (column);
        screen = std::make_unique<RepaintedScreen> (column, background);
    }

    /** The tick's work for the column: the live reading and display, then its repaints. */
    int tick (float levelL, float levelR, float truePeak)
    {
        clockMs += tickMs;
        recorder->clear();
        auto& reading = column.liveReading;
        reading.sourceActive = true;
        reading.levelL = levelL;
        reading.levelR = levelR;
        reading.truePeak = truePeak;
        reading.raiseHolds();
        column.displays[MeterColumn::liveDisplay].update (clockMs, levelL, levelR, truePeak);
        column.repaintChanged();
        screen->repaint (*recorder);
        return recorder->requests();
    }

    double clockMs = 0.0;
    MeterColumn column;
    std::unique_ptr<RepaintRecorder> recorder;
    std::unique_ptr<RepaintedScreen> screen;
};

TEST (RepaintOnChange, TheColumnAnimatesItsFallsAndHoldsThenAsksForNothing)
{
    MeterModuleProcessor live;
    WatchedColumn watched (live.processor);

    // A peak, then a quieter level: the bars fall at 16 dB/s and the TRUE PK value holds
    // 400 ms then falls at 8 dB/s, each tick repainting; then they rest on the level.
    watched.tick (-3.0f, -4.0f, -2.5f);
    int moving = 0;
    for (int i = 0; i < 12; ++i)
        moving += watched.tick (-30.0f, -31.0f, -29.0f) > 0 ? 1 : 0;
    EXPECT_EQ (moving, 12) << "every tick of the fall repaints";
    ImageProbe (watched.screen->image, "dbg-screen").save();
    ImageProbe (wholePaint (watched.column, background), "dbg-whole").save();
    EXPECT_TRUE (sameImages (watched.screen->image, wholePaint (watched.column, background)));

    int ticks = 0, quiet = 0;
    for (; ticks < 300 && quiet < quietTicksWanted; ++ticks)
        quiet = watched.tick (-30.0f, -31.0f, -29.0f) == 0 ? quiet + 1 : 0;
    ASSERT_EQ (quiet, quietTicksWanted);
    // The bars need 27 dB at 16 dB/s, the value 26.5 dB at 8 dB/s after its hold: 3.7 s.
    EXPECT_LT (ticks, (int) (4.5 * 1000.0 / tickMs) + quietTicksWanted);
    EXPECT_TRUE (sameImages (watched.screen->image, wholePaint (watched.column, background)));
}

TEST (RepaintOnChange, TheColumnRepaintsTheSegmentsAndRowsThatChanged)
{
    MeterModuleProcessor live;
    WatchedColumn watched (live.processor);
    for (int i = 0; i < 200; ++i)
        watched.tick (-20.0f, -20.0f, -19.0f);
    ASSERT_EQ (watched.tick (-20.0f, -20.0f, -19.0f), 0);

    const auto layout = watched.column.layout();
    const auto before = wholePaint (watched.column, background);

    // The left level rises 6 dB: only that bar's segments between the two levels, and the
    // raised hold above them, are asked for; the right bar and the rows are not.
    watched.tick (-14.0f, -20.0f, -19.0f);
    const auto after = wholePaint (watched.column, background);
    const auto changed = differingPixels (before, after);
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_TRUE (differingPixelsOutside (before, after, watched.recorder->areas()).isEmpty());
    EXPECT_FALSE (watched.recorder->touched (layout.rightBar.getSmallestIntegerContainer()));
    EXPECT_FALSE (watched.recorder->touched (layout.valueRow.getSmallestIntegerContainer()));
    EXPECT_LT (watched.recorder->region().getHeight(), (int) (layout.leftBar.getHeight() / 6.0f));

    // The segment below the new hold marker is lit grey now, as the screen shows.
    const auto led = MeterColumn::ledShown (layout.leftBar, -14.0f, -14.0f);
    ASSERT_EQ (led.heldSegment, led.lit - 1);
    const int y = (int) (layout.leftBar.getBottom() - 3.0f * (float) (led.lit - 1));
    const int x = (int) layout.leftBar.getCentreX();
    const auto v = (juce::uint8) (int) (255.0 * (0.32 + 0.68 * (led.lit - 2) / (double) (led.segments - 1)));
    ImageProbe shot (watched.screen->image);
    EXPECT_TRUE (shot.pixelIs (x, y, juce::Colour (v, v, v)));
    EXPECT_TRUE (sameImages (watched.screen->image, after));

    // A true peak above 0 dBTP latches OVER: the box, the value and the hold repaint red.
    watched.recorder->clear();
    watched.tick (-14.0f, -20.0f, 0.4f);
    const auto box = layout.overBox.getSmallestIntegerContainer();
    EXPECT_TRUE (watched.recorder->areas().containsRectangle (box));
    ImageProbe latched (watched.screen->image);
    EXPECT_TRUE (latched.pixelIs (box.getX() + 3, box.getCentreY(), KestovarGUIPalette::clipWarning));
    EXPECT_TRUE (sameImages (watched.screen->image, wholePaint (watched.column, background)));
}

TEST (RepaintOnChange, TheColumnWithoutLiveInputAsksForNothing)
{
    MeterModuleProcessor live;
    WatchedColumn watched (live.processor);
    watched.recorder->clear();
    int requests = 0;
    for (int i = 0; i < quietTicksWanted + 1; ++i)
    {
        // What the tick writes while the input is off: no levels, and a display reset.
        watched.column.liveReading.levelL = watched.column.liveReading.levelR = watched.column.liveReading.truePeak = MeterColumn::noLevelDb;
        watched.column.displays[MeterColumn::liveDisplay].reset();
        watched.recorder->clear();
        watched.column.repaintChanged();
        if (i > 0)
            requests += watched.recorder->requests();
    }
    EXPECT_EQ (requests, 0);
}

//==============================================================================
// The header's cached logo.

TEST (RepaintOnChange, AHeaderOnItsBackdropPaintsAsOneDrawnOverIt)
{
    BrandHeader drawn, copied;
    copied.setBackdrop (background);
    EXPECT_TRUE (copied.isOpaque());

    ImageProbe direct (paintOver (drawn, 1332, 40, background));
    EXPECT_TRUE (sameImages (paintOver (copied, 1332, 40, juce::Colours::red), direct.image));
    EXPECT_TRUE (sameImages (paintOver (copied, 1332, 40, juce::Colours::red), direct.image));
    EXPECT_EQ (copied.layer.renders, 1);
    EXPECT_TRUE (sameImages (paintMagnified (copied, 1332, 40, juce::Colours::red, 2),
                             paintMagnified (drawn, 1332, 40, background, 2)));
}
} // namespace

} // namespace
} // namespace RepaintOnChangeTests
