// The SPECTRAL view's pointer, driven headless with synthesised mouse events: hover and
// cursors, the three band-solo drags with their limits, and the 1/3 OCT band readout built
// for a point.
#include "SpectralViewTestSupport.h"

#include "gui/views/ThirdOctaveDisplay.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SpectralViewPointerTests
{
namespace
{

using namespace quillfen::test;
using namespace ThirdOctavePresentation;

namespace
{
    using Foreground = SpectralView::Foreground;
    using BandDrag = SpectralView::BandDrag;

    // At this size the plot is 1254 px wide, so each of the three decades from 20 Hz to 20 kHz
    // takes 418 px: 200 Hz lies at x 419 and 2 kHz at x 837. The pixel cases below are built on
    // these places.
    constexpr int viewWidth = 1256, viewHeight = 466;
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f };

    /** x of `hz` on the plot's axis, computed independently of the view. */
    float axisX (double hz) { return (float) (plot.getX() + plot.getWidth() * std::log10 (hz / 20.0) / 3.0); }

    // Gives each test its own processor and view, laid out by one paint. Tests write the band
    // straight into the processor, send mouse events to the view and read both back.
    struct SpectralPointer : ::testing::Test
    {
        // Declared before the view, which is built on it: members are destroyed in reverse order,
        // so the processor outlives the view.
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<SpectralView> view;
        int soloChanges = 0;

        void SetUp() override
        {
            p->liveSpectrum.prepare (48000.0, 512);
            view = std::make_unique<SpectralView> (*p);
            view->setSize (viewWidth, viewHeight);
            // Counts the view's reports of a changed band. Writes through setBand go round the
            // view and are not counted.
            view->onBandSoloChanged = [this] { ++soloChanges; };
            paintOver (*view, viewWidth, viewHeight, juce::Colours::black); // places the plot
        }

        // Writes the audition path directly, as the starting point of a case. It leaves the
        // processor's own auditionLowHz and auditionHighHz alone, so a test that compares them
        // with the path sees what the drag wrote.
        void setBand (float low, float high, bool solo = true)
        {
            p->auditionPath.bandSolo = solo;
            p->auditionPath.bandLowHz = low;
            p->auditionPath.bandHighHz = high;
        }

        float low() const { return p->auditionPath.bandLowHz.load(); }
        float high() const { return p->auditionPath.bandHighHz.load(); }

        // Presses at one x and moves to another at mid-height of the plot, without a release. The
        // drag mode can therefore still be read afterwards, and a test that started a drag sends
        // mouseUp itself.
        void drag (float fromX, float toX, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
        {
            const float y = plot.getCentreY();
            view->mouseDown (mouseEventOn (*view, { fromX, y }, buttons));
            view->mouseDrag (mouseEventOn (*view, { toX, y }, buttons));
        }
    };
}

//==============================================================================
TEST_F (SpectralPointer, HoverFollowsThePointerAndTheCursorShowsWhatCanBeDragged)
{
    setBand (200.0f, 2000.0f);
    struct Case { float x, y; bool solo; bool inPlot; bool resize; BandDrag drag; };
    // The edges lie at x 419 and x 837. A pointer 7 px away still takes an edge and one 8 px away
    // does not; at xl + 7 the pointer is also inside the band, and there the edge wins over the
    // whole band.
    const float xl = axisX (200.0), xh = axisX (2000.0);
    for (const auto& c : { Case { xl + 7.0f, 100.0f, true, true, true, BandDrag::lowEdge },
                           Case { xl - 7.0f, 100.0f, true, true, true, BandDrag::lowEdge },
                           Case { xl - 8.0f, 100.0f, true, true, false, BandDrag::none },
                           Case { xh + 7.0f, 100.0f, true, true, true, BandDrag::highEdge },
                           Case { (xl + xh) / 2.0f, 100.0f, true, true, true, BandDrag::wholeBand },
                           Case { (xl + xh) / 2.0f, 100.0f, false, true, false, BandDrag::none },
                           Case { xl, plot.getBottom(), true, false, false, BandDrag::none }, // bottom is outside
                           Case { plot.getX(), plot.getY(), true, true, false, BandDrag::none } })
    {
        // The band's edges stay as set above and just the solo flag changes, so the two cases at
        // the band's middle, x 628, differ in nothing else.
        p->auditionPath.bandSolo = c.solo;
        view->mouseMove (mouseEventOn (*view, { c.x, c.y }));
        // The position is stored for a point outside the plot too, as the case on the bottom edge
        // shows; hoverInPlot alone tells the two apart.
        EXPECT_EQ (view->hoverPosition, juce::Point<float> (c.x, c.y));
        EXPECT_EQ (view->hoverInPlot, c.inPlot) << c.x << "," << c.y;
        EXPECT_TRUE (view->getMouseCursor() == (c.resize ? juce::MouseCursor::LeftRightResizeCursor
                                                         : juce::MouseCursor::CrosshairCursor)) << c.x;
        EXPECT_EQ (view->bandDragAt ({ c.x, c.y }), c.drag) << c.x;
    }

    // The exit event carries (10, 10), but the position must stay at the last case's point, the
    // plot's top left corner.
    view->mouseExit (mouseEventOn (*view, { 10.0f, 10.0f }));
    EXPECT_FALSE (view->hoverInPlot);
    EXPECT_EQ (view->hoverPosition, plot.getTopLeft()) << "the last position is kept";
}

TEST_F (SpectralPointer, EdgesWithinSevenPixelsOfEachOtherGiveTheLowEdge)
{
    // The edges lie about 3.6 px apart, at x 711.2 and x 714.8, so both are within reach of the
    // pointer. The press is exactly on the high edge and still has to pick the low one.
    setBand (1000.0f, 1020.0f);
    view->mouseDown (mouseEventOn (*view, { axisX (1020.0), 100.0f }));
    EXPECT_EQ (view->dragMode, BandDrag::lowEdge);
}

TEST_F (SpectralPointer, DragsMoveTheEdgesWithinTheirLimits)
{
    struct Case { const char* what; float low, high; float from, to; double expectLow, expectHigh; };
    const float xl = axisX (200.0), xh = axisX (2000.0);
    // The edges are not limited alike. The high edge stops 5 % above the low one (200 Hz gives 210
    // Hz), while the low edge pushes the high one ahead of it (4000 Hz gives 4200 Hz) until 20 kHz
    // caps both. A whole-band drag scales both edges by the same factor: half the plot's width is
    // 1.5 decades, a factor of 31.6, so 200 Hz becomes 6325 Hz while the high edge is held at 20
    // kHz, and the band narrows.
    const Case cases[] = {
        { "low edge", 200.0f, 2000.0f, xl, axisX (100.0), 100.0, 2000.0 },
        { "high edge", 200.0f, 2000.0f, xh, axisX (5000.0), 200.0, 5000.0 },
        { "high edge below the low", 200.0f, 2000.0f, xh, axisX (50.0), 200.0, 210.0 },
        { "low edge above the high", 200.0f, 2000.0f, xl, axisX (4000.0), 4000.0, 4200.0 },
        { "low edge to 20 kHz", 200.0f, 2000.0f, xl, plot.getRight() + 50.0f, 20000.0, 20000.0 },
        { "low edge past the left", 200.0f, 2000.0f, xl, -100.0f, 20.0, 2000.0 },
        { "whole band a decade up", 200.0f, 2000.0f, (xl + xh) / 2.0f, (xl + xh) / 2.0f + plot.getWidth() / 3.0f, 2000.0, 20000.0 },
        { "whole band into the top", 200.0f, 2000.0f, (xl + xh) / 2.0f, (xl + xh) / 2.0f + plot.getWidth() / 2.0f,
          200.0 * std::pow (10.0, 1.5), 20000.0 },
        { "whole band into the bottom", 200.0f, 2000.0f, (xl + xh) / 2.0f, (xl + xh) / 2.0f - plot.getWidth() / 2.0f,
          20.0, 2000.0 / std::pow (10.0, 1.5) },
    };
    for (const auto& c : cases)
    {
        // The cases share one view and processor, so the band is put back before each; the
        // counters are read after that and cover the drag alone.
        setBand (c.low, c.high);
        const auto changes = p->sessionChangeCount;
        const int calls = soloChanges;
        drag (c.from, c.to);
        // The tolerance is relative, 0.02 Hz at 200 Hz, because the frequency goes through a float
        // pixel position and back.
        EXPECT_NEAR (low(), c.expectLow, c.expectLow * 1.0e-4) << c.what;
        EXPECT_NEAR (high(), c.expectHigh, c.expectHigh * 1.0e-4) << c.what;
        // The processor's own copy must equal the audition path exactly, so this comparison has no
        // tolerance.
        EXPECT_EQ (p->auditionLowHz, low()) << c.what;
        EXPECT_EQ (p->auditionHighHz, high()) << c.what;
        // The press and the one move together report a single change.
        EXPECT_EQ (soloChanges, calls + 1) << c.what;
        EXPECT_EQ (p->sessionChangeCount, changes) << c.what << ": a drag is not a session change";
        // The release has to return the mode to none, which also leaves the view ready for the
        // next case's press.
        view->mouseUp (mouseEventOn (*view, { c.to, 100.0f }));
        EXPECT_EQ (view->dragMode, BandDrag::none);
    }
}

TEST_F (SpectralPointer, WithoutBandSoloOrAPopupClickNothingIsDragged)
{
    // Band solo is off in each of these cases. With it on, a left press at 200 Hz would take the
    // low edge, so the start point itself is one that can be dragged.
    struct Case { Foreground foreground; bool solo; juce::ModifierKeys buttons; };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // JUCE treats ctrl with the left button as a popup click on macOS, but as an ordinary left
    // click on Windows and Linux.
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    for (const auto& c : { Case { Foreground::bars, false, right }, Case { Foreground::bars, false, juce::ModifierKeys::leftButtonModifier },
                           Case { Foreground::thirdOctave, false, ctrlLeft } })
    {
        view->applyForeground (c.foreground);
        setBand (200.0f, 2000.0f, c.solo);
        drag (axisX (200.0), axisX (100.0), c.buttons);
        EXPECT_EQ (view->dragMode, BandDrag::none);
        EXPECT_EQ (low(), 200.0f);
        EXPECT_EQ (soloChanges, 0);
        // A JUCE popup menu runs as a modal component, so a null here means that the click opened
        // none.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no menu outside LINE";
    }
}

//==============================================================================
namespace
{
    // Fills the 1/3 OCT model by hand, so that a readout can be checked without any audio or file
    // behind it.
    struct ThirdOctaveReadout : SpectralPointer
    {
        void SetUp() override
        {
            SpectralPointer::SetUp();
            // The foreground comes first: choosing 1/3 OCT rebuilds the model, which could
            // overwrite values put in earlier.
            view->applyForeground (Foreground::thirdOctave);
            auto& m = view->thirdOctaveModel;
            m.state = ready;
            m.hasValues = true;
            m.rateKnown = true;
            m.sampleRate = 48000.0;
            // Bits 0 to 30 are set, one for each of the 31 bands. Band k is centred on 10^((k +
            // 13) / 10) Hz, so band 0 is the 20 Hz band, band 17 is 1 kHz and band 30 is 20 kHz.
            m.bandMask = (1u << 31) - 1;
            for (auto& band : m.bands)
                band = Band { value, 1.0e-3, -30.0 };
            paintOver (*view, viewWidth, viewHeight, juce::Colours::black);
        }

        // Paints first, so that the columns are laid out from the model as the test has just
        // changed it, then asks for the tooltip at the column's middle, rounded up to a whole
        // pixel.
        juce::String readoutOf (int k)
        {
            paintOver (*view, viewWidth, viewHeight, juce::Colours::black);
            const auto& c = view->thirdOctaveColumns[(size_t) k];
            return view->thirdOctaveTooltipAt ({ (int) std::ceil ((c.leftX + c.rightX) / 2.0f), 200 });
        }
    };
}

TEST_F (ThirdOctaveReadout, TheOneKilohertzBandOfALiveMomentReadsFourLines)
{
    // The power is zero while the level is -12.3456 dB: the text must come from the level as
    // given, rounded to two decimals, and not be worked out from the power.
    view->thirdOctaveModel.bands[17] = Band { value, 0.0, -12.3456 };
    const auto lines = juce::StringArray::fromLines (readoutOf (17));
    ASSERT_EQ (lines.size(), 4) << readoutOf (17);
    EXPECT_EQ (lines[0], "1 kHz third-octave band");
    // The middle dot is outside ASCII, so the literal has to go through fromUTF8.
    EXPECT_EQ (lines[1], juce::String::fromUTF8 ("Center 1.000 kHz \xc2\xb7 edges 891.3 Hz to 1.122 kHz"));
    EXPECT_EQ (lines[2], ThirdOctaveDisplay::contractLine (view->thirdOctaveModel));
    EXPECT_EQ (lines[3], "-12.35 dB");
}

TEST_F (ThirdOctaveReadout, TheBandsAtTheAxisEndsAddTheClippingLine)
{
    // The line comes third, straight after the edges. Band 0 starts at 17.78 Hz and band 30 ends
    // at 22.39 kHz, both beyond the axis, whereas band 16, around 794 Hz, lies well inside it.
    const auto clipping = "The whole band is measured; its visible width is clipped by the shared 20 Hz to 20 kHz plot axis.";
    const auto lowest = juce::StringArray::fromLines (readoutOf (0));
    EXPECT_EQ (lowest[0], "20 Hz third-octave band");
    EXPECT_TRUE (lowest[1].contains ("edges 17.78 Hz to 22.39 Hz")) << lowest[1];
    EXPECT_EQ (lowest[2], clipping);
    const auto highest = juce::StringArray::fromLines (readoutOf (30));
    EXPECT_EQ (highest[0], "20 kHz third-octave band");
    EXPECT_EQ (highest[2], clipping);
    EXPECT_FALSE (readoutOf (16).contains ("clipped"));
}

TEST_F (ThirdOctaveReadout, EachStatusHasItsText)
{
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92"), infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");
    auto& m = view->thirdOctaveModel;
    struct Case { Band band; bool file; juce::String last; };
    // The text follows the band's status and does not recheck it: the absent case speaks of
    // Nyquist although 2.239 kHz is far below 24 kHz. Silence and overflow are worded differently
    // for a file, whose stored levels end at 327.66 dB either way.
    const Case cases[] = {
        { { value, 0.0, 7.25 }, false, "7.25 dB -- above the visible range" },
        { { value, 0.0, -100.0 }, false, "-100.00 dB -- below the display floor" },
        { { noValue, 0.0, 0.0 }, false, "Unavailable: this band has no trustworthy value." },
        { { silence, 0.0, 0.0 }, false, "Silence (" + minus + infinity + " dB): the measured band power is exactly zero." },
        { { silence, 0.0, 0.0 }, true, "Silence (" + minus + infinity + " dB): the measured band power is exactly zero, or below the stored range (-327.66 dB)." },
        { { overflow, 0.0, 0.0 }, false, "Above range (+" + infinity + " dB): the band power exceeds what can be represented." },
        { { overflow, 0.0, 0.0 }, true, "Above the stored range (+" + infinity + "): beyond +327.66 dB." },
        { { absent, 0.0, 0.0 }, false, "Not measured at 48 kHz: this band's upper edge (2.239 kHz) is at or above Nyquist (24.000 kHz)." },
    };
    for (const auto& c : cases)
    {
        m.fileSource = c.file;
        m.bands[20] = c.band;
        const auto lines = juce::StringArray::fromLines (readoutOf (20));
        EXPECT_EQ (lines[lines.size() - 1], c.last);
    }

    m.fileSource = false;
    // Here the numbers do meet: half of 44.1 kHz is 22.050 kHz, below the upper edge of band 30 at
    // 22.387 kHz.
    m.sampleRate = 44100.0;
    m.bands[30] = Band { absent, 0.0, 0.0 };
    EXPECT_TRUE (readoutOf (30).endsWith ("Not measured at 44.1 kHz: this band's upper edge (22.387 kHz) is at or above Nyquist (22.050 kHz)."))
        << readoutOf (30);
}

TEST_F (ThirdOctaveReadout, FileMomentsNameTheirFrameAndUnsettledStatesExplainThemselves)
{
    auto& m = view->thirdOctaveModel;
    m.fileSource = true;
    m.momentResolved = true;
    m.momentSeconds = 12.3456;
    EXPECT_TRUE (readoutOf (10).endsWith ("-30.00 dB\nFrame at 12.346 s")) << readoutOf (10);

    m.fileSource = false;
    // An unsettled state does not hide a value that is there; the explanation follows it on a line
    // of its own.
    m.state = collecting;
    const auto text = readoutOf (10);
    EXPECT_TRUE (text.endsWith ("-30.00 dB\n" + ThirdOctaveDisplay::stateExplanation (m))) << text;
    // Guards the check above, which an empty explanation would satisfy with a bare line break.
    EXPECT_FALSE (ThirdOctaveDisplay::stateExplanation (m).isEmpty());

    m.hasValues = false;
    m.state = noSource;
    m.bands[10] = Band { noValue, 0.0, 0.0 };
    EXPECT_TRUE (readoutOf (10).endsWith ("\n" + ThirdOctaveDisplay::stateExplanation (m))) << "a band without a value explains the state";
}

TEST_F (ThirdOctaveReadout, BetweenColumnsTheExplanationOutsideThePlotNothing)
{
    view->thirdOctaveModel.state = collecting;
    paintOver (*view, viewWidth, viewHeight, juce::Colours::black);
    // A collapsed column takes no pointer: its place lies between columns.
    view->thirdOctaveColumns[5].rightX = view->thirdOctaveColumns[5].leftX;
    const auto& c = view->thirdOctaveColumns[5];
    const auto explanation = ThirdOctaveDisplay::stateExplanation (view->thirdOctaveModel);
    ASSERT_FALSE (explanation.isEmpty());
    // Asked directly and not through readoutOf, whose paint would lay the columns out again and
    // undo the collapsed one.
    EXPECT_EQ (view->thirdOctaveTooltipAt ({ (int) std::ceil (c.leftX), 200 }), explanation);
    EXPECT_TRUE (view->thirdOctaveTooltipAt ({ 200, (int) plot.getBottom() }).isEmpty()) << "the bottom is outside";
    // The plot begins at x 1, so x 0 is already outside.
    EXPECT_TRUE (view->thirdOctaveTooltipAt ({ 0, 200 }).isEmpty());

    // The columns from the last paint may still be there, so the tooltip has to depend on the
    // foreground as well as on the point.
    for (auto foreground : { Foreground::line, Foreground::bars, Foreground::none })
    {
        view->applyForeground (foreground);
        EXPECT_TRUE (view->thirdOctaveTooltipAt ({ 600, 200 }).isEmpty());
        EXPECT_TRUE (view->getTooltip().isEmpty());
    }
}

} // namespace
} // namespace SpectralViewPointerTests
