#pragma once

// The X11 side of the event-pump tests, apart from the code that includes the processor: the
// X headers define names (Status, None) that the engine's headers use.
#include <juce_gui_basics/juce_gui_basics.h>

namespace quillfen::test
{

/** Sends a left-button press at `position` to the peer's window on the framework's own
    connection, then syncs: the sync's reply comes after the press, so Xlib reads the press
    into its queue on the way and the connection's socket is left empty. */
void queuePressBehindSync (juce::ComponentPeer& peer, juce::Point<int> position);

/** Sends a left-button press at `position` to the peer's window from a connection of its own,
    as the server delivers a click: it arrives on the framework's socket. */
bool sendPressFromAnotherClient (juce::ComponentPeer& peer, juce::Point<int> position);

/** The events waiting in Xlib's queue of the framework's connection, without reading more. */
int queuedX11Events();

} // namespace quillfen::test
