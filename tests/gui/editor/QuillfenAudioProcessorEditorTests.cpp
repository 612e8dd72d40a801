// The editor as constructed: its children and their order, the delivery-scope bar in each
// wrapper, the size limits, the tooltip setting, the logo and the update badge, and what
// the destructor empties.
#include "EditorTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ShownWindow.h"

#include <limits>

namespace QuillfenAudioProcessorEditorTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** The editor's children back to front, without the two the framework always keeps on
        top: the resize corner and the tooltip window. */
    juce::Array<juce::Component*> childrenWithoutResizeCorner (QuillfenAudioProcessorEditor& editor)
    {
        // getChildren() runs back to front and the copy keeps that order, so getLast() on the
        // result is the frontmost child that is not always on top.
        juce::Array<juce::Component*> children;
        for (auto* child : editor.getChildren())
            if (! child->isAlwaysOnTop())
                children.add (child);
        return children;
    }
}

// Child order is painting and click order in JUCE: a later child lies over an earlier one. The
// logo button therefore starts above the closed overlays, and an overlay has to be brought to the
// front when it opens, which the logo click test checks.
TEST (QuillfenAudioProcessorEditor, ChildrenAreBuiltBackToFrontWithTheLogoButtonInFront)
{
    EditorFixture f;
    auto& e = *f.editor;
    // The tooltip window is left out of the list below because it stays on top, so its parent is
    // checked here.
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e);
    const juce::Array<juce::Component*> expected {
        &e.brandHeader, &e.statusBar, &e.loudnessModule, &e.dynamicsModule, &e.stereoModule,
        &e.analysisSurface, &e.deliveryScopeBar, &e.meterColumn, &e.updateBadge, &e.slotLoadOverlay,
        &e.rateMismatchOverlay, &e.clearRecentOverlay, &e.clearSlotOverlay, &e.saveSessionOverlay,
        &e.sessionErrorOverlay, &e.aboutCard, &e.logoButton
    };
    const auto children = childrenWithoutResizeCorner (e);
    // The loop indexes both arrays and its failure message dereferences the child, so the test
    // must stop here when the counts differ.
    ASSERT_EQ (children.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (children[i], expected[i]) << "child " << i << ": " << typeid (*children[i]).name();

    for (auto* shown : std::initializer_list<juce::Component*> { &e.brandHeader, &e.statusBar, &e.loudnessModule,
                                                                  &e.dynamicsModule, &e.stereoModule, &e.analysisSurface,
                                                                  &e.meterColumn, &e.logoButton })
        EXPECT_TRUE (shown->isVisible()) << shown->getName();
    // The delivery-scope bar and the badge start hidden along with the overlays; the layout still
    // gives the badge its bounds while it is hidden.
    for (auto* hidden : std::initializer_list<juce::Component*> { &e.tooltipWindow, &e.deliveryScopeBar, &e.updateBadge,
                                                                   &e.slotLoadOverlay, &e.rateMismatchOverlay,
                                                                   &e.clearRecentOverlay, &e.clearSlotOverlay,
                                                                   &e.saveSessionOverlay, &e.sessionErrorOverlay, &e.aboutCard })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

    // The array points at the same three members in their order from left to right.
    EXPECT_EQ (e.modules[0], &e.loudnessModule);
    EXPECT_EQ (e.modules[1], &e.dynamicsModule);
    EXPECT_EQ (e.modules[2], &e.stereoModule);
    EXPECT_EQ (&e.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_TRUE (e.isTimerRunning());
    // 33 ms is about thirty ticks a second; counts of ticks elsewhere in these tests turn into
    // time by this figure.
    EXPECT_EQ (e.getTimerInterval(), 33);
}

// The flag given to the fixture picks the wrapper. Besides the BATCH item, the standalone
// application gets the hook that remembers loaded files for Batch QC and asks for keyboard focus;
// the plug-in gets neither.
TEST (QuillfenAudioProcessorEditor, DeliveryScopeBarHasBatchOnlyInTheStandaloneApplication)
{
    struct Case { bool standalone; juce::StringArray items; };
    for (const auto& c : { Case { true, { "LIVE", "FILE", "BATCH" } }, Case { false, { "LIVE", "FILE" } } })
    {
        SCOPED_TRACE (c.standalone ? "standalone" : "plug-in");
        EditorFixture f (c.standalone);
        const auto& bar = f.editor->deliveryScopeBar;
        EXPECT_EQ (bar.items, c.items);
        EXPECT_EQ (bar.getTitle(), "Delivery scope");
        EXPECT_EQ (bar.fontHeight, 10.0f);
        EXPECT_TRUE (bar.underlineStyle);
        EXPECT_EQ (bar.selectedIndex, 0);
        EXPECT_EQ (bar.focusedIndex, 0);
        EXPECT_TRUE (bar.itemTooltips.isEmpty());
        EXPECT_FALSE (bar.isVisible());
        EXPECT_EQ ((bool) f.processor->onSlotLoadStarted, c.standalone);
        if (c.standalone)
        {
            // Calling the hook as the processor would stores the file under the index of its slot.
            // The editor's tick later takes it from there.
            f.processor->onSlotLoadStarted (2, juce::File ("/music/master.wav"));
            EXPECT_EQ (f.editor->pendingBatchReferencePaths[2], juce::File ("/music/master.wav"));
        }
        EXPECT_EQ (f.editor->getWantsKeyboardFocus(), c.standalone);
    }
}

// The processor outlives its editor, so a hook left behind could call into an editor that no
// longer exists. Replacing the hooks first shows that the destructor empties whatever it finds,
// not just its own functions.
TEST (QuillfenAudioProcessorEditor, DestructionEmptiesTheHooksAndCallbacksItInstalled)
{
    EditorFixture f;
    // The fixture holds processor and editor separately, so this reference stays good after the
    // editor alone is reset.
    auto& p = *f.processor;
    // Whatever is installed when the editor goes, the processor is left asking nobody.
    p.promptSlotLoad = [] (const juce::File&) { return true; };
    p.onSlotLoadStarted = [] (int, const juce::File&) {};
    p.promptClearRecent = [] (std::function<void (bool)>) { return true; };
    p.promptSaveSession = [] (const juce::String&, std::function<void (QuillfenAudioProcessor::SessionSaveChoice)>) { return true; };
    p.showSessionMessage = [] (const juce::String&, const juce::String&) { return true; };
    auto& surface = f.editor->analysisSurface;
    surface.onSlotContextClick = [] (int) {};
    surface.onLoadReference = [] {};
    surface.onTransportChanged = [] {};

    // The surface and the overlay die with the editor; their callbacks are checked as the
    // destructor's body leaves them, before the members go.
    struct Seen { bool surfaceCallbacks = true, relink = true; } seen;
    struct Watcher : juce::ComponentListener
    {
        Seen& seen;
        QuillfenAudioProcessorEditor& e;
        Watcher (Seen& s, QuillfenAudioProcessorEditor& ed) : seen (s), e (ed) {}
        void componentBeingDeleted (juce::Component&) override
        {
            seen.surfaceCallbacks = e.analysisSurface.onSlotContextClick || e.analysisSurface.onLoadReference
                                 || e.analysisSurface.onTransportChanged;
            seen.relink = (bool) e.clearSlotOverlay.onRelink;
        }
    } watcher (seen, *f.editor);
    f.editor->addComponentListener (&watcher);
    f.editor.reset();

    // One check covers the five hooks: a single one still set makes the expression true and fails
    // it.
    EXPECT_FALSE (p.promptSlotLoad || p.onSlotLoadStarted || p.promptClearRecent || p.promptSaveSession || p.showSessionMessage);
    EXPECT_FALSE (seen.surfaceCallbacks);
    EXPECT_FALSE (seen.relink);
}

TEST (QuillfenAudioProcessorEditor, OpensAt1360By900AndResizesOnlyWithinItsLimits)
{
    EditorFixture f;
    auto& e = *f.editor;
    EXPECT_EQ (e.getWidth(), 1360);
    EXPECT_EQ (e.getHeight(), 900);
    EXPECT_TRUE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    // A missing constrainer would leave the window without limits, and the cases below would have
    // nothing to test.
    ASSERT_NE (constrainer, nullptr);

    struct Case { int w, h, expectedW, expectedH; };
    // One case is too large in both directions, one too small in both, and one lies within the
    // limits and must come through unchanged.
    for (const auto& c : { Case { 3000, 2000, 2400, 1600 }, Case { 1000, 700, 1360, 900 }, Case { 1500, 1000, 1500, 1000 } })
    {
        // setBoundsConstrained() goes through the constrainer; plain setBounds() and setSize() do
        // not.
        e.setBoundsConstrained ({ 0, 0, c.w, c.h });
        EXPECT_EQ (e.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (e.getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

// A stored index may be out of range, so it is clamped to 0..4: 7 opens the last view and -3 the
// first. The view, its selector and the visible component must agree on the clamped value.
TEST (QuillfenAudioProcessorEditor, SavedViewIndexOpensWithinTheViews)
{
    struct Case { int stored, shown; };
    for (const auto& c : { Case { 7, 4 }, Case { -3, 0 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.stored);
        // The processor is made without the fixture because the index has to be stored before the
        // editor's constructor reads it.
        auto processor = makeQuietProcessor();
        processor->viewIndex = c.stored;
        QuillfenAudioProcessorEditor editor (*processor);
        EXPECT_EQ (editor.analysisSurface.currentView, c.shown);
        EXPECT_EQ (editor.analysisSurface.viewSelector.selectedIndex, c.shown);
        EXPECT_TRUE (editor.analysisSurface.views[(size_t) c.shown]->isVisible());
    }
}

// The edges are held within 20 Hz and 20 kHz and kept apart. The expected values fit a high edge
// at least 5 percent above the low one: 20 x 1.05 = 21, while 19500 x 1.05 = 20475 is cut to
// 20000.
TEST (QuillfenAudioProcessorEditor, StoredBandEdgesStartTheAuditionPathInRange)
{
    struct Case { float low, high, expectedLow, expectedHigh; };
    for (const auto& c : { Case { 10.0f, 12.0f, 20.0f, 21.0f }, Case { 500.0f, 30000.0f, 500.0f, 20000.0f },
                           Case { 19500.0f, 19600.0f, 19500.0f, 20000.0f } })
    {
        SCOPED_TRACE (juce::String (c.low) + " .. " + juce::String (c.high));
        auto processor = makeQuietProcessor();
        processor->auditionLowHz = c.low;
        processor->auditionHighHz = c.high;
        QuillfenAudioProcessorEditor editor (*processor);
        EXPECT_FLOAT_EQ (processor->auditionPath.bandLowHz.load(), c.expectedLow);
        EXPECT_FLOAT_EQ (processor->auditionPath.bandHighHz.load(), c.expectedHigh);
        // Only the audition path gets the corrected edges; the stored pair stays outside the range
        // if it was there before.
        EXPECT_EQ (processor->auditionLowHz, c.low);   // the user's choice is kept as made
    }
}

TEST (QuillfenAudioProcessorEditor, TooltipSettingGatesEveryTip)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

    auto& settings = EditorFixture::userSettings();
    struct Case { const char* stored; bool on; int delay; const char* tip; };
    // With nothing stored, tips are on after 600 ms. With "0" stored, they are off, the delay is
    // the largest int and the logo button yields no tip at all.
    for (const auto& c : { Case { nullptr, true, 600, "About Quillfen" },
                           Case { "0", false, std::numeric_limits<int>::max(), "" } })
    {
        SCOPED_TRACE (c.on);
        // Removing the key differs from writing a value: it is the state of a user who has never
        // touched the switch.
        if (c.stored == nullptr)
            settings.removeValue ("showTooltips");
        else
            settings.setValue ("showTooltips", juce::String (c.stored) == "1");

        // The editor is built after the setting is written, since the tip window and the toggle
        // are checked as they start.
        EditorFixture f;
        EXPECT_EQ (f.editor->tooltipWindow.tipsEnabled, c.on);
        EXPECT_EQ (f.editor->tooltipWindow.tipDelayMs, c.delay);
        EXPECT_EQ (f.editor->aboutCard.tooltipsToggle.getToggleState(), c.on);

        // Tips are given only to the application in front: ask with the editor shown.
        ShownWindow window (*f.editor, *f.editor);
        ASSERT_TRUE (window.isShown()) << window.failure();
        EXPECT_EQ (f.editor->tooltipWindow.getTipFor (f.editor->logoButton), c.tip);
    }
    // The settings are shared between fixtures, so the key is taken out again and the file saved;
    // otherwise later tests would start with tips off.
    settings.removeValue ("showTooltips");
    settings.saveIfNeeded();
}

TEST (QuillfenAudioProcessorEditor, TooltipSwitchWritesAndSavesTheSettingAtOnce)
{
    auto& settings = EditorFixture::userSettings();
    // Without a stored value the switch starts on, which the cases rely on: the first click must
    // turn it off and the second on again.
    settings.removeValue ("showTooltips");
    EditorFixture f;
    auto& toggle = f.editor->aboutCard.tooltipsToggle;

    struct Case { bool on; int delay; const char* stored; };
    for (const auto& c : { Case { false, std::numeric_limits<int>::max(), "0" }, Case { true, 600, "1" } })
    {
        SCOPED_TRACE (c.on);
        toggle.triggerClick();
        // triggerClick() only posts the click, so the toggle changes once the message loop has
        // run.
        ASSERT_TRUE (waitUntil ([&] { return toggle.getToggleState() == c.on; }, std::chrono::seconds (10)));
        EXPECT_EQ (f.editor->tooltipWindow.tipsEnabled, c.on);
        EXPECT_EQ (f.editor->tooltipWindow.tipDelayMs, c.delay);

        // Saved now, not 3 s later: the file on disk already holds the new value.
        const auto xml = juce::parseXML (settings.getFile());
        ASSERT_NE (xml, nullptr);
        const auto* entry = xml->getChildByAttribute ("name", "showTooltips");
        ASSERT_NE (entry, nullptr);
        // A JUCE properties file keeps each entry as an element with a name and a val attribute,
        // and a bool is written as 1 or 0.
        EXPECT_EQ (entry->getStringAttribute ("val"), c.stored);
    }
    settings.removeValue ("showTooltips");
    settings.saveIfNeeded();
}

TEST (QuillfenAudioProcessorEditor, LogoClickBringsTheAboutCardInFrontAndALaterOverlayCoversIt)
{
    EditorFixture f;
    auto& e = *f.editor;
    // The click arrives through the message loop, so the test waits for the card to become visible
    // before it looks at the order.
    e.logoButton.triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return e.aboutCard.isVisible(); }, std::chrono::seconds (10)));
    const auto children = childrenWithoutResizeCorner (e);
    // The card started behind the logo button, so being last shows that opening it also brought it
    // to the front.
    EXPECT_EQ (children.getLast(), &e.aboutCard);
    // The card covers the whole window, so its coordinates are the editor's, and the 80 px button
    // is centred: 640 + 80 + 640 = 1360.
    EXPECT_EQ (e.aboutCard.closeButton.getBounds(), juce::Rectangle<int> (640, 554, 80, 24));

    // Showing an overlay brings it in front of whatever is there, including a card that is still
    // open.
    OverlayFrame::show (e.sessionErrorOverlay);
    const auto later = childrenWithoutResizeCorner (e);
    EXPECT_EQ (later.getLast(), &e.sessionErrorOverlay);
    // The logo button must end up behind the overlay, or it could still be clicked through it.
    EXPECT_LT (later.indexOf (&e.logoButton), later.indexOf (&e.sessionErrorOverlay));
}

TEST (QuillfenAudioProcessorEditor, UpdateBadgeStartsHiddenAndDisabledAndDrawsItsRingOnlyWhenAsked)
{
    EditorFixture f;
    auto& badge = f.editor->updateBadge;
    EXPECT_FALSE (badge.isVisible());
    EXPECT_FALSE (badge.isEnabled());
    EXPECT_EQ (badge.getButtonText(), "UPDATE AVAILABLE");
    EXPECT_EQ (badge.getTitle(), "Update available");
    EXPECT_EQ (badge.getTooltip(), "A newer version of Quillfen is available. Click to open the release notes.");
    // The badge has a look and feel of its own instead of the one it would inherit from the
    // editor.
    EXPECT_EQ (&badge.getLookAndFeel(), &f.editor->updateBadgeLookAndFeel);

    // The ring, magnified four times: its 1.2 px line from 0.6 px in covers pixel rows 0..3.
    const juce::Colour ringOnBackground = QuillfenUpdateBadgeButton::ringColour;
    for (bool ring : { false, true })
    {
        // The flag is set by hand here; in use the tick sets it from the keyboard focus.
        badge.showFocusRing = ring;
        ImageProbe shot (paintMagnified (badge, 150, 22, KestovarGUIPalette::background, 4), currentTestName() + (ring ? "-ring" : "-plain"));
        const auto expected = ring ? KestovarGUIPalette::background.overlaidWith (ringOnBackground) : KestovarGUIPalette::background;
        // At four times the size the badge is 600 x 88, so (300, 2) is the middle of its top edge
        // and (2, 44) the middle of its left edge, both inside the ring's line.
        EXPECT_TRUE (shot.pixelIs (300, 2, expected, 2));
        EXPECT_TRUE (shot.pixelIs (2, 44, expected, 2));
        shot.save();
    }
}

} // namespace
} // namespace QuillfenAudioProcessorEditorTests
