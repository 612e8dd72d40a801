/*
 * Sets up the delivery view's scope bar and supplies the view's names, its tooltip and its one
 * control strip item. The bar's selected index is the only record of the chosen scope.
 */
#include "gui/views/DeliveryView.h"

#include "gui/kit/MemberName.h"

DeliveryView::DeliveryView (QuillfenAudioProcessor& p)
    : processor (p)
{
    // The order must match the Scope enum, because the selected index is read as a Scope value.
    scopeBar.items = { "CURRENT PASS", "SESSION" };
    scopeBar.itemTooltips = {
        "Judge the current transport pass. An event from earlier in the session cannot make this playback look failed.",
        "Judge everything since the Session began. The complete record, including anything a Reset has not cleared."
    };
    scopeBar.selectedIndex = currentPass;
    scopeBar.focusedIndex = currentPass;
    scopeBar.updateAccessibleDescription();
    // The new index is ignored: painting reads the bar's own selection, so a whole repaint is
    // enough.
    scopeBar.onChange = [this] (int) { repaint(); };
    addAndMakeVisible (scopeBar);
    KestovarGUI::nameMembers ({ { &scopeBar, "scopeBar" } });
}

DeliveryView::~DeliveryView() = default;

juce::String DeliveryView::getViewName() const
{
    return "DELIVERY";
}

juce::String DeliveryView::getShortViewName() const
{
    return "DLVR";
}

juce::String DeliveryView::getViewTooltip() const
{
    return "Delivery checks.\nEvery status is shown next to the measurement and the threshold that produced it, never "
           "as a bare verdict. The current pass is judged by default; the session is kept as context.";
}

std::vector<AnalysisView::ControlStripItem> DeliveryView::getControlStripItems()
{
    return { { &scopeBar, scopeBarWidth } };
}
