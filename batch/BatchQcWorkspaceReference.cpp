/*
 * Connects the chosen delivery reference with the report texts and the guidelines button. The
 * selected id is the shared key: the text builders, the button state and the page address look it
 * up when they run, so no copy has to be kept in step.
 */
#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcDeliveryReference.h"
#include "batch/BatchQcReportText.h"

juce::String BatchQcWorkspace::overview (bool report, bool listTracks) const
{
    return BatchQcReportText::overview (entries, referenceSelector.getSelectedId(), report, listTracks);
}

juce::String BatchQcWorkspace::trackText (const Entry& entry, bool report) const
{
    return BatchQcReportText::trackText (entry, referenceSelector.getSelectedId(), report);
}

void BatchQcWorkspace::buildReferenceControls()
{
    for (const int id : BatchQcDeliveryReference::menuOrder())
        referenceSelector.addItem (BatchQcDeliveryReference::row (id).name, id);
    // Set silently and before the change handler exists, so building the controls does not save
    // the batch.
    referenceSelector.setSelectedId (BatchQcDeliveryReference::generalQcId, juce::dontSendNotification);
    referenceSelector.setComponentID ("batch-reference");
    referenceSelector.onChange = [this] { referenceChanged(); };

    guidelinesButton.setButtonText ("Open guidelines");
    guidelinesButton.setEnabled (false);
    guidelinesButton.onClick = [this] { openGuidelines(); };

    openGuidelinePage = [] (const juce::String& address) { juce::URL (address).launchInDefaultBrowser(); };
}

void BatchQcWorkspace::referenceChanged()
{
    guidelinesButton.setEnabled (referenceSelector.getSelectedId() != BatchQcDeliveryReference::generalQcId);
    // The notes of the shown track and the overview's reference block depend on it.
    showSelection();
    // A running scan saves the batch itself when it ends or is cancelled.
    if (! isScanning())
        saveBatch();
}

void BatchQcWorkspace::openGuidelines()
{
    // A reference without an address opens nothing.
    const juce::String address (BatchQcDeliveryReference::row (referenceSelector.getSelectedId()).address);
    if (address.isNotEmpty() && openGuidelinePage)
        openGuidelinePage (address);
}
