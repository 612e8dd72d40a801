#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** What a session file holds: the four file slots (which audio file each shows, its name
    and cursor) and the workspace around them. A plain value; every member starts at the
    value a session without that entry reads as. */
struct SessionState
{
    /** One file slot. An empty path is an empty slot. */
    struct Slot
    {
        juce::String path;
        juce::String name;
        double cursorSeconds = 0.0;
    };

    /** Slots A to D at index 0 to 3. */
    std::array<Slot, 4> slots;
    /** The file slot that was current, 0 to 3. */
    int selectedSlot = 0;
    /** The MATCH reference slot 0 to 3, or −1 for none. */
    int referenceSlot = -1;
    bool match = false;
    bool positionLink = true;
    /** The meters showed the file rather than the live input. */
    bool fileSource = false;
    double linkedCursorSeconds = 0.0;
    /** The live spectrum's line response, 0 to 2. */
    int liveLineResponse = 1;
    /** The analysis view by name ("spectral", "wave", "history", "analysis", "delivery");
        empty leaves the view as it is. */
    juce::String view;

    /** The analysis views by name, at their view index 0 to 4. */
    static const juce::StringArray& viewNames()
    {
        static const juce::StringArray names { "spectral", "wave", "history", "analysis", "delivery" };
        return names;
    }
};
