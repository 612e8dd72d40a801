/*
 * Builds the editor window, wires it together and takes it apart again. The constructor adds the
 * panels, restores the saved view and the tooltip setting, connects children and processor through
 * callbacks that capture the editor, and starts the tick. The full-window cards are added hidden
 * after the panels, so that they cover them when shown. The destructor empties the hooks left in
 * the processor and detaches the look-and-feels before the members go. The standalone application
 * differs from a plug-in in its BATCH segment, dialog look and keyboard focus.
 */
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "batch/BatchQcWorkspace.h"
#include "gui/kit/KestovarDialogLookAndFeel.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/views/SpectralView.h"

#include <algorithm>
#include <limits>

//==============================================================================
QuillfenAudioProcessorEditor::GatedTooltipWindow::GatedTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs),
      tipDelayMs (delayMs)
{
}

QuillfenAudioProcessorEditor::GatedTooltipWindow::~GatedTooltipWindow() = default;

juce::String QuillfenAudioProcessorEditor::GatedTooltipWindow::getTipFor (juce::Component& component)
{
    return tipsEnabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
}

void QuillfenAudioProcessorEditor::GatedTooltipWindow::setTipsEnabled (bool enabled)
{
    tipsEnabled = enabled;
    tipDelayMs = enabled ? tooltipDelayMs : std::numeric_limits<int>::max();
    setMillisecondsBeforeTipAppears (tipDelayMs);
}

//==============================================================================
QuillfenAudioProcessorEditor::QuillfenAudioProcessorEditor (QuillfenAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      tooltipWindow (this, tooltipDelayMs),
      statusBar (p),
      slotLoadOverlay (p),
      rateMismatchOverlay (p),
      clearSlotOverlay (p),
      relinkChooser (p),
      loudnessModule (p),
      dynamicsModule (p),
      stereoModule (p),
      analysisSurface (p),
      meterColumn (p)
{
    // The shared pointer is held for the editor's whole life because userSettings below borrows a
    // raw pointer from the object it keeps alive.
    productSettings.emplace();
    userSettings = (*productSettings)->getUserSettings();

    setLookAndFeel (&editorLookAndFeel);
    if (isStandalone())
        KestovarDialogLookAndFeel::installAsDefault();

    // The header lies on the editor's own background: given it, it paints itself from a
    // cached image and the editor paints nothing beneath it.
    brandHeader.setBackdrop (KestovarGUIPalette::background);
    addAndMakeVisible (brandHeader);
    configureDeliveryScopeBar();

    addAndMakeVisible (statusBar);
    addAndMakeVisible (loudnessModule);
    addAndMakeVisible (dynamicsModule);
    addAndMakeVisible (stereoModule);
    addAndMakeVisible (analysisSurface);
    addChildComponent (deliveryScopeBar);
    addAndMakeVisible (meterColumn);

    modules = { &loudnessModule, &dynamicsModule, &stereoModule };

    showSavedView();

    installControlCallbacks();
    installProcessorHooks();

    // The band solo starts from the stored edges, brought into range, with its ramps there.
    audioProcessor.auditionPath.setBandEdges (audioProcessor.auditionLowHz, audioProcessor.auditionHighHz);

    updateBadge.setButtonText ("UPDATE AVAILABLE");
    updateBadge.setEnabled (false);
    updateBadge.setLookAndFeel (&updateBadgeLookAndFeel);
    updateBadge.setTooltip ("A newer version of Quillfen is available. Click to open the release notes.");
    updateBadge.setTitle ("Update available");
    updateBadge.onClick = [this]
    {
        if (updateReleaseNotesUrl.isNotEmpty())
            juce::URL (updateReleaseNotesUrl).launchInDefaultBrowser();
    };
    addChildComponent (updateBadge);

    setResizable (true, true);
    // The smallest size equals the starting size, so the window can grow from 1360 x 900 up to
    // 2400 x 1600 but not shrink below its default layout.
    setResizeLimits (defaultWidth, defaultHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);

    for (auto* child : fullWindowChildren())
        addChildComponent (child);

    // Start from the present generation; otherwise the first tick could take resets made before
    // the window opened for a new one and clear the display.
    lastLiveSessionGeneration = audioProcessor.liveSessionGeneration.load();

    readTooltipSetting();
    aboutCard.onShowTooltipsChanged = [this] (bool enabled) { showTooltipsChanged (enabled); };

    configureLogoButton();
    // In a plug-in the keys stay with the host, in line with keyPressed, which returns false
    // there.
    setWantsKeyboardFocus (isStandalone());

    KestovarGUI::nameMembers ({
        { &brandHeader, "brandHeader" }, { &logoButton, "logoButton" }, { &updateBadge, "updateBadge" },
        { &statusBar, "statusBar" }, { &loudnessModule, "loudnessModule" }, { &dynamicsModule, "dynamicsModule" },
        { &stereoModule, "stereoModule" }, { &analysisSurface, "analysisSurface" }, { &meterColumn, "meterColumn" },
        { &deliveryScopeBar, "deliveryScopeBar" }, { &slotLoadOverlay, "slotLoadOverlay" },
        { &rateMismatchOverlay, "rateMismatchOverlay" }, { &clearRecentOverlay, "clearRecentOverlay" },
        { &clearSlotOverlay, "clearSlotOverlay" }, { &saveSessionOverlay, "saveSessionOverlay" },
        { &sessionErrorOverlay, "sessionErrorOverlay" }, { &aboutCard, "aboutCard" },
    });

    const auto uiStatePath = juce::SystemStats::getEnvironmentVariable ("QUILLFEN_UI_STATE", {});
    // juce::File expects an absolute path; an unset or relative value leaves uiStateFile empty,
    // which turns the state output off.
    if (juce::File::isAbsolutePath (uiStatePath))
        uiStateFile = juce::File (uiStatePath);
    uiStateIntervalMs = uiStateIntervalFrom (juce::SystemStats::getEnvironmentVariable ("QUILLFEN_UI_STATE_INTERVAL_MS", {}));

    startTimer (tickIntervalMs);
}

QuillfenAudioProcessorEditor::~QuillfenAudioProcessorEditor()
{
    // The processor outlives its editor, and a hook left here would call into a destroyed window.
    audioProcessor.promptSlotLoad = nullptr;
    audioProcessor.onSlotLoadStarted = nullptr;
    audioProcessor.promptClearRecent = nullptr;
    audioProcessor.promptSaveSession = nullptr;
    audioProcessor.showSessionMessage = nullptr;

    // The children are members and are destroyed one after another, the last declared first. A
    // callback fired meanwhile, say from the status bar after the analysis surface has gone, would
    // touch a dead sibling.
    analysisSurface.onSlotContextClick = nullptr;
    analysisSurface.onLoadReference = nullptr;
    analysisSurface.onTransportChanged = nullptr;
    analysisSurface.onViewChanged = nullptr;
    analysisSurface.onReturnToOriginal = nullptr;
    if (analysisSurface.spectralView != nullptr)
        analysisSurface.spectralView->onBandSoloChanged = nullptr;
    statusBar.onResetSession = nullptr;
    statusBar.onSoloChanged = nullptr;
    statusBar.onDeliveryClicked = nullptr;
    statusBar.onSourceChanged = nullptr;
    deliveryScopeBar.onChange = nullptr;

    clearSlotOverlay.onCleared = nullptr;
    clearSlotOverlay.onRelink = nullptr;

    updateBadge.setLookAndFeel (nullptr);
    stopTimer();
    // The look-and-feel is a member and dies before the component base class that refers to it, so
    // the reference must be dropped here.
    setLookAndFeel (nullptr);
}

bool QuillfenAudioProcessorEditor::isStandalone() const noexcept
{
    return audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

std::array<juce::Component*, 7> QuillfenAudioProcessorEditor::fullWindowChildren() noexcept
{
    return { &slotLoadOverlay, &rateMismatchOverlay, &clearRecentOverlay, &clearSlotOverlay,
             &saveSessionOverlay, &sessionErrorOverlay, &aboutCard };
}

void QuillfenAudioProcessorEditor::configureDeliveryScopeBar()
{
    deliveryScopeBar.setTitle ("Delivery scope");
    deliveryScopeBar.fontHeight = 10.0f;
    deliveryScopeBar.underlineStyle = true;
    // A plug-in gets two segments; code that selects by batchScopeSegment (2) has to limit the
    // index to the items present.
    deliveryScopeBar.items = isStandalone() ? juce::StringArray { "LIVE", "FILE", "BATCH" }
                                            : juce::StringArray { "LIVE", "FILE" };
    deliveryScopeBar.selectedIndex = 0;
    deliveryScopeBar.focusedIndex = 0;
    deliveryScopeBar.itemTooltips.clear();
    deliveryScopeBar.updateAccessibleDescription();
    deliveryScopeBar.repaint();
}

void QuillfenAudioProcessorEditor::showSavedView()
{
    const int lastView = (int) analysisSurface.views.size() - 1;
    // The upper limit is applied first and the lower one last: with 5 views a saved 9 becomes 4,
    // and with no views lastView is -1 yet the result is still 0.
    const int view = std::max (0, std::min (audioProcessor.viewIndex, lastView));
    if (view != analysisSurface.currentView)
        makeViewCurrent (view);
}

void QuillfenAudioProcessorEditor::readTooltipSetting()
{
    // Without a settings store, or before the choice was ever saved, tips are on.
    const bool enabled = userSettings == nullptr || userSettings->getBoolValue ("showTooltips", true);
    aboutCard.tooltipsToggle.setToggleState (enabled, juce::dontSendNotification);
    tooltipWindow.setTipsEnabled (enabled);
}

void QuillfenAudioProcessorEditor::showTooltipsChanged (bool enabled)
{
    if (userSettings != nullptr)
    {
        userSettings->setValue ("showTooltips", enabled);
        // Written to disk at once when the store is file based; a plain PropertySet has nothing to
        // save to.
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (userSettings))
            file->saveIfNeeded();
    }

    tooltipWindow.setTipsEnabled (enabled);
}

void QuillfenAudioProcessorEditor::configureLogoButton()
{
    logoButton.setButtonText ({});
    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId, (int) juce::ComboBox::outlineColourId })
        logoButton.setColour (id, juce::Colours::transparentBlack);
    logoButton.setTooltip ("About Quillfen");
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { showAboutCard(); };
    // Added after the cards, so it lies in front of them until one is brought forward.
    addAndMakeVisible (logoButton);
}

void QuillfenAudioProcessorEditor::showAboutCard()
{
    // Made visible first, because toFront can give the focus only to a component that is showing.
    aboutCard.setVisible (true);
    aboutCard.toFront (true);
    aboutCard.resized();
    aboutCard.repaint();
}
