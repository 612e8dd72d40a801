/*
 * Offers the comparison slots for the shown track in a popup menu and passes the choice to
 * loadIntoSlot. Item ids are the slot number plus one, since a popup reports 0 when it is
 * dismissed; buildSlotMenu adds the one and the callback in showSlotMenu takes it off again.
 */
#include "batch/BatchQcWorkspace.h"

namespace
{
    constexpr int slotCount = 4;

    juce::String slotName (int slot)
    {
        // Slot 0 is named A and slot 3 is named D.
        return "Slot " + juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    }
}

juce::PopupMenu BatchQcWorkspace::buildSlotMenu (const Entry& entry) const
{
    juce::PopupMenu menu;
    bool anyEnabled = false;

    for (int slot = 0; slot < slotCount; ++slot)
    {
        // Without the callback every slot counts as free and can be chosen.
        const auto state = getComparisonSlot ? getComparisonSlot (slot, entry.path) : ComparisonSlot::free;
        juce::String text = slotName (slot);
        bool enabled = false;
        switch (state)
        {
            case ComparisonSlot::free:            enabled = true; break;
            case ComparisonSlot::occupied:        text << " (occupied)"; break;
            case ComparisonSlot::alreadyLoaded:   text = "Use " + text + " (already loaded)"; enabled = true; break;
            // Keeps its plain name but stays disabled, as does an occupied slot.
            case ComparisonSlot::loadedElsewhere: break;
        }
        menu.addItem (slot + 1, text, enabled);
        anyEnabled = anyEnabled || enabled;
    }

    if (! anyEnabled)
        menu.addSectionHeader ("Right-click an A/B/C/D slot to empty it.");

    return menu;
}

void BatchQcWorkspace::showSlotMenu()
{
    const auto* entry = shownEntry();
    // A failed check also stops playback and writes the reason to the status line, so nothing more
    // is said here.
    if (entry == nullptr || ! checkSource (*entry))
        return;

    // The choice comes later: the entry may be gone or replaced by then, so the path is the
    // one clicked for, and the workspace itself may have been deleted.
    buildSlotMenu (*entry).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addToSlotButton),
                                          [workspace = SafePointer<BatchQcWorkspace> (this), path = entry->path] (int result)
                                          {
                                              if (workspace == nullptr || result <= 0 || ! workspace->loadIntoSlot)
                                                  return;
                                              workspace->loadIntoSlot (result - 1, path);
                                          });
}
