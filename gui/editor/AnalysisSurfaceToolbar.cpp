// AnalysisSurface: building the audition controls of the toolbar (slot selector, transport,
// position and MATCH readouts, "+", LINK, HOST and REF) and wiring them to their handlers.
#include "gui/editor/AnalysisSurface.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/WaveView.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr float transportFontHeight = 9.0f;
    constexpr float slotSelectorFontHeight = 10.0f;
    constexpr float loadReferenceFontHeight = 10.0f;
    constexpr float positionFontHeight = 11.0f;
    constexpr float matchGainFontHeight = 10.0f;

    // Keyboard order, lowest first, which differs from the left-to-right layout: LINK and REF are
    // reached before the transport chip although they are drawn to its right.
    constexpr int linkFocusOrder = 2;
    constexpr int referenceFocusOrder = 3;
    constexpr int transportFocusOrder = 5;
    constexpr int slotSelectorFocusOrder = 6;
    constexpr int loadReferenceFocusOrder = 7;
}

// Sets up the fixed parts of each control and routes its clicks to a member handler; captions and
// states that vary are written later by the refresh methods. It uses waveView's buttons, so
// waveView must already exist.
void AnalysisSurface::buildToolbarControls()
{
    // The number of items matters more than the captions: refreshSlotSegments() replaces the
    // captions only when its own list has the same length, so a segment added here must be added
    // there too.
    slotSelector.items = { "LIVE", "A", "B", "C", "D" };
    if (processor.isStandalone())
        slotSelector.items.add ("BATCH");
    slotSelector.selectedIndex = 0;
    slotSelector.focusedIndex = 0;
    slotSelector.fontHeight = slotSelectorFontHeight;
    slotSelector.underlineStyle = true;
    // slotSegmentClicked() relies on this: a click on the segment already selected can start that
    // session when it is not playing.
    slotSelector.reselectFires = true;
    slotSelector.setExplicitFocusOrder (slotSelectorFocusOrder);
    slotSelector.setTitle ("Comparison source: LIVE, or reference slot A, B, C or D");
    slotSelector.updateAccessibleDescription();
    slotSelector.onChange = [this] (int segment) { slotSegmentClicked (segment); };
    slotSelector.onContextClick = [this] (int segment) { slotSegmentContextClicked (segment); };

    transportButton.text = "PLAY";
    transportButton.icon = ChipButton::play;
    transportButton.fontHeight = transportFontHeight;
    transportButton.setTitle ("Play or pause the selected reference");
    transportButton.setExplicitFocusOrder (transportFocusOrder);
    transportButton.onClick = [this] { transportClicked(); };
    addAndMakeVisible (transportButton);

    waveView->returnToStartButton.icon = ChipButton::toStart;
    waveView->returnToStartButton.setTitle ("Return to start");
    // Saves WaveView's own handler before the next line replaces it; returnToStartClicked() calls
    // it when no batch transport is set. Running this method twice would save the replacement
    // instead, and the two would call each other without end.
    waveReturnToStart = std::move (waveView->returnToStartButton.onClick);
    waveView->returnToStartButton.onClick = [this] { returnToStartClicked(); };
    // Adding these buttons here moves them out of any earlier parent, so layoutToolbar() places
    // them in this component's coordinates while they remain members of waveView.
    addAndMakeVisible (waveView->returnToStartButton);
    addAndMakeVisible (waveView->matchButton);

    positionLabel.setFont (Theme::numeric (positionFontHeight));
    positionLabel.setColour (juce::Label::textColourId, KestovarGUIPalette::textPrimary);
    positionLabel.setTitle ("File position and duration");
    addAndMakeVisible (positionLabel);
    matchGainLabel.setFont (Theme::numeric (matchGainFontHeight));
    matchGainLabel.setColour (juce::Label::textColourId, KestovarGUIPalette::textPrimary);
    addAndMakeVisible (matchGainLabel);
    addAndMakeVisible (slotSelector);

    loadReferenceButton.text = "+";
    loadReferenceButton.fontHeight = loadReferenceFontHeight;
    loadReferenceButton.setTitle ("Load reference");
    loadReferenceButton.setTooltip ("Load a reference file into the first empty slot and compare it against the live program.");
    loadReferenceButton.setExplicitFocusOrder (loadReferenceFocusOrder);
    loadReferenceButton.onClick = [this] { loadReferenceClicked(); };
    addAndMakeVisible (loadReferenceButton);

    linkButton.text = "LINK";
    linkButton.setTitle ("POSITION LINK");
    linkButton.setTooltip ("Keeps all file slots at the same playback position; turn it off to give each slot an "
                           "independent position.");
    linkButton.setExplicitFocusOrder (linkFocusOrder);
    linkButton.onClick = [this] { linkClicked(); };
    // Added hidden, like REF below; refreshFileControls() shows both once a file is the source.
    addChildComponent (linkButton);

    // The same condition guards HOST's cell in layoutToolbar() and its state in
    // refreshFileControls().
    if (! processor.isStandalone())
    {
        followHostButton.text = "HOST";
        followHostButton.setTitle ("Follow Host transport");
        followHostButton.setTooltip ("Toggle reference playback following the DAW playhead.");
        followHostButton.onClick = [this] { followHostClicked(); };
        addAndMakeVisible (followHostButton);
    }

    referenceButton.text = "REF";
    referenceButton.setTitle ("Loudness reference slot");
    referenceButton.setExplicitFocusOrder (referenceFocusOrder);
    referenceButton.onClick = [this] { referenceClicked(); };
    addChildComponent (referenceButton);
}
