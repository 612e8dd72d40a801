/*
 * Gives the workspace's controls their texts, ids, fonts, colours and callbacks, and places them
 * in body, visible or hidden. The callbacks hold no logic of their own: they pass on to methods of
 * the workspace or to BatchQcReport. body also receives a pointer to each control it works with,
 * while the workspace keeps owning them. For the credit, creditChanged marks an edit as unsaved
 * and commitCredit saves it, so that typing does not write the batch at every key.
 */
#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcReport.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"

namespace
{
    // The workspace's text inks: the palette's primary text, and the two greys the kit names
    // for captions and for quiet text.
    const juce::Colour primaryText = KestovarGUIPalette::textPrimary;
    const juce::Colour captionText = Readout::captionColour;
    const juce::Colour quietText = BatchQcLookAndFeel::pendingVerdictInk;

    constexpr float timeLabelFontHeight = 12.0f;
    constexpr float reportFontHeight = 13.5f;
    constexpr int reportLeftIndent = 14;
    constexpr int reportTopIndent = 10;
    constexpr float reportLineSpacing = 1.25f;
    constexpr float creditFontHeight = 12.5f;
    constexpr int creditLeftIndent = 8;
    constexpr int creditTopIndent = 4;
    // Limits what can be entered in the credit editor, through setInputRestrictions below.
    constexpr int creditMaxCharacters = 100;
    constexpr float statusFontHeight = 12.5f;
    constexpr float creditLabelFontHeight = 9.5f;
    constexpr float listHeadingFontHeight = 10.0f;
    constexpr float listHintFontHeight = 12.0f;
    constexpr float trackTitleFontHeight = 16.0f;
    constexpr float trackSummaryFontHeight = 13.0f;
    constexpr int listRowHeight = 27;
    constexpr int listOutlineThickness = 1;

    // Leaves the text alone, because most labels styled here get theirs later, with the selection.
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
    }
}

// Selections are made without notification, and the track selector's callback is attached only
// after its first selection, so no handler runs while the controls are half built.
void BatchQcWorkspace::buildControls()
{
    aacCheckButton.setButtonText ("AAC Check");
    aacCheckButton.setComponentID ("batch-aac-check");
    aacCheckButton.onClick = [this] { aacCheckClicked(); };

    // The order is a contract with refreshAacControls, which uses index 0 for the original and 1
    // for AAC, and lists its disabled flags the same way.
    aacSourceBar.items = { "Original", "AAC" };
    aacSourceBar.itemTooltips = { "Listen to the original file.", "Listen to the decoded AAC preview." };
    aacSourceBar.underlineStyle = true;
    aacSourceBar.setTitle ("Original or decoded AAC");
    aacSourceBar.setComponentID ("batch-aac-listen");
    // Comes after the items and the title are set, so that the description is made from them;
    // refreshAacControls repeats it when the index changes.
    aacSourceBar.updateAccessibleDescription();
    // The index is ignored: aacSourceChosen works from the shown entry and the state of the
    // preview, and sets the bar's index itself afterwards.
    aacSourceBar.onChange = [this] (int) { aacSourceChosen(); };

    // Tracks take ids from 2 upwards in addEntry, so overviewItemId must stay below that. It
    // cannot be 0 either, which a JUCE combo box reads as "nothing selected".
    trackSelector.addItem ("Batch overview", overviewItemId);
    trackSelector.setSelectedId (overviewItemId, juce::dontSendNotification);
    trackSelector.setComponentID ("batch-track");
    trackSelector.onChange = [this] { trackSelectionChanged(); };

    findingSelector.setComponentID ("batch-findings");
    findingSelector.onChange = [this] { findingChosen(); };

    // The reference selector and the guidelines button are not set up in this method, only placed,
    // named and passed to body further down.
    buildReferenceControls();

    backButton.setButtonText ("Back to batch");
    backButton.setComponentID ("batch-overview");
    backButton.onClick = [this] { showOverview(); };

    addToSlotButton.setButtonText ("Add to A/B");
    addToSlotButton.setTooltip ("Load this track into an empty A/B/C/D slot.");

    timeline.onSeek = [this] (double seconds) { seekTo (seconds); };

    playButton.setButtonText ("Play");
    playButton.setComponentID ("batch-play");
    playButton.onClick = [this] { togglePlayback(); };

    styleLabel (timeLabel, Theme::numeric (timeLabelFontHeight), primaryText);

    reportEditor.setComponentID ("batch-details");
    // The second argument turns on word wrap, so long report lines need no sideways scrolling.
    reportEditor.setMultiLine (true, true);
    reportEditor.setReadOnly (true);
    reportEditor.setScrollbarsShown (true);
    reportEditor.setFont (Fonts::get().regular (reportFontHeight));
    reportEditor.setIndents (reportLeftIndent, reportTopIndent);
    reportEditor.setLineSpacing (reportLineSpacing);

    creditEditor.setTitle ("PDF mastering credit");
    creditEditor.setTextToShowWhenEmpty ("PDF mastering credit", quietText);
    creditEditor.setInputRestrictions (creditMaxCharacters);
    creditEditor.setFont (Fonts::get().regular (creditFontHeight));
    creditEditor.setIndents (creditLeftIndent, creditTopIndent);
    // A change only marks the credit as unsaved. The three handlers after it may follow one
    // another, as with Return and then a loss of focus; commitCredit saves once and ignores the
    // rest.
    creditEditor.onTextChange = [this] { creditChanged(); };
    creditEditor.onFocusLost = [this] { commitCredit(); };
    creditEditor.onReturnKey = [this] { commitCredit(); };
    // Escape keeps the typed text and saves it; it does not undo the edit.
    creditEditor.onEscapeKey = [this] { commitCredit(); };

    cancelScanButton.setButtonText ("Cancel scan");
    cancelScanButton.onClick = [this] { cancelScan(); };
    savePdfButton.setButtonText ("Save PDF...");
    // The report is given the whole workspace, not a copy of the entries.
    savePdfButton.onClick = [this] { BatchQcReport::chooseReport (*this); };
    chooseFolderButton.setButtonText ("Choose folder...");
    chooseFolderButton.onClick = [this] { chooseFolder(); };
    clearBatchButton.setButtonText ("Clear Batch");
    clearBatchButton.onClick = [this] { clearBatch(); };
    clearBatchButton.setTooltip ("Clear the saved batch results. Audio files and exported PDFs stay on disk.");
    clearBatchButton.setComponentID ("batch-clear");

    styleLabel (statusLabel, Fonts::get().regular (statusFontHeight), quietText);
    // This caption never changes, so its text is set here along with its style.
    creditLabel.setText ("PDF CREDIT", juce::dontSendNotification);
    styleLabel (creditLabel, Theme::label (creditLabelFontHeight), quietText);
    styleLabel (listHeading, Theme::label (listHeadingFontHeight), captionText);
    styleLabel (listHint, Fonts::get().regular (listHintFontHeight), quietText);
    styleLabel (trackTitle, Fonts::get().regular (trackTitleFontHeight), primaryText);
    styleLabel (trackSummary, Fonts::get().regular (trackSummaryFontHeight), captionText);

    findingList.setTitle ("Timestamped findings");
    findingList.setComponentID ("batch-finding-list");
    // The workspace is the list's model itself, so the rows are drawn from its current state, and
    // the list has to be updated when the findings change.
    findingList.setModel (this);
    findingList.setRowHeight (listRowHeight);
    findingList.setOutlineThickness (listOutlineThickness);
    findingList.setColour (juce::ListBox::backgroundColourId, KestovarGUIPalette::panel);
    findingList.setColour (juce::ListBox::outlineColourId, KestovarGUIPalette::border);
    // A press that turns into a drag selects nothing: rows are taken on mouse-up.
    findingList.setRowSelectedOnMouseDown (false);

    // These belong to the batch as a whole or to both views, so they show before any track is
    // chosen. The order of adding also sets which child lies in front, later ones on top.
    for (auto* visibleAtStart : std::initializer_list<juce::Component*> {
             &trackSelector, &referenceSelector, &guidelinesButton, &reportEditor, &creditEditor, &cancelScanButton,
             &savePdfButton, &chooseFolderButton, &clearBatchButton, &statusLabel, &creditLabel })
        body.addAndMakeVisible (visibleAtStart);
    // These depend on a shown track or its results. They are added without being made visible and
    // wait for the code that shows a selection; refreshAacControls does this for the two AAC
    // controls.
    for (auto* hiddenAtStart : std::initializer_list<juce::Component*> {
             &aacCheckButton, &aacSourceBar, &findingSelector, &backButton, &addToSlotButton, &timeline, &playButton,
             &timeLabel, &listHeading, &listHint, &trackTitle, &trackSummary, &findingList, &verdictBadge })
        body.addChildComponent (hiddenAtStart);

    // The body between the workspace and its controls has no name: the controls are listed
    // as the workspace's own.
    KestovarGUI::nameMembers ({
        { &trackSelector, "trackSelector" }, { &findingSelector, "findingSelector" },
        { &referenceSelector, "referenceSelector" }, { &guidelinesButton, "guidelinesButton" },
        { &backButton, "backButton" }, { &addToSlotButton, "addToSlotButton" }, { &timeline, "timeline" },
        { &playButton, "playButton" }, { &timeLabel, "timeLabel" }, { &reportEditor, "reportEditor" },
        { &creditEditor, "creditEditor" }, { &cancelScanButton, "cancelScanButton" },
        { &savePdfButton, "savePdfButton" }, { &chooseFolderButton, "chooseFolderButton" },
        { &clearBatchButton, "clearBatchButton" }, { &statusLabel, "statusLabel" },
        { &creditLabel, "creditLabel" }, { &listHeading, "listHeading" }, { &listHint, "listHint" },
        { &trackTitle, "trackTitle" }, { &trackSummary, "trackSummary" }, { &findingList, "findingList" },
        { &verdictBadge, "verdictBadge" }, { &aacCheckButton, "aacCheckButton" }, { &aacSourceBar, "aacSourceBar" },
    });

    // Plain addresses of the workspace's own controls. A control newly added above also needs a
    // line here if body is to work with it.
    body.timeline = &timeline;
    body.verdictBadge = &verdictBadge;
    body.trackTitle = &trackTitle;
    body.trackSummary = &trackSummary;
    body.findingSelector = &findingSelector;
    body.findingList = &findingList;
    body.listHeading = &listHeading;
    body.listHint = &listHint;
    body.playButton = &playButton;
    body.aacCheckButton = &aacCheckButton;
    body.aacSourceBar = &aacSourceBar;
    body.timeLabel = &timeLabel;
    body.referenceSelector = &referenceSelector;
    body.guidelinesButton = &guidelinesButton;
    body.trackSelector = &trackSelector;
    body.backButton = &backButton;
    body.addToSlotButton = &addToSlotButton;
    body.reportEditor = &reportEditor;
    body.creditEditor = &creditEditor;
    body.creditLabel = &creditLabel;
    body.cancelScanButton = &cancelScanButton;
    body.clearBatchButton = &clearBatchButton;
    body.savePdfButton = &savePdfButton;
    body.chooseFolderButton = &chooseFolderButton;
    body.statusLabel = &statusLabel;
}

//==============================================================================
void BatchQcWorkspace::creditChanged()
{
    // Unlike creditSavePending, this flag is not reset by commitCredit: it says that the credit
    // was edited at all, not that a save is due.
    creditEdited = true;
    creditSavePending = true;
    // Without the keyboard focus no loss of focus will follow to trigger the save, so it happens
    // at once. The argument true also counts focus held by a child of the editor.
    if (! creditEditor.hasKeyboardFocus (true))
        commitCredit();
}

void BatchQcWorkspace::commitCredit()
{
    // Three typed letters set the flag three times, Return saves once, and the loss of focus after
    // it stops here.
    if (! creditSavePending)
        return;
    // Lowered before saving, so a call that arrives during the save does nothing.
    creditSavePending = false;
    // While scanning the credit goes into the batch file with the scan's own save.
    if (! isScanning())
        saveBatch();
}
