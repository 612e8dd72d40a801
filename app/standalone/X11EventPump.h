#pragma once

#include <juce_events/juce_events.h>

namespace Quillfen
{

/** Hands the window's waiting X11 events to the framework's own handler, so that a click or
    the leave message that ends a drag is never left waiting.

    The framework's loop handles the display connection only when its socket turns readable
    and only between turns of its message queue, which it empties completely each turn. Two
    things then leave events unhandled: a request that waits for a reply on the message
    thread (a repaint's sync, a property read) moves the events that have arrived meanwhile
    into Xlib's queue and leaves the socket empty, so nothing wakes the loop for them; and a
    program too slow for its own timers and repaints (a sanitizer build, a loaded machine)
    never finds its message queue empty. Either way a click made with the pointer held still
    can wait indefinitely.

    A timer is itself a message, so it runs in both cases: every 33 ms (the editor's tick,
    so that a stranded click waits no longer than a frame) this asks Xlib, without blocking,
    whether events are waiting, and when they are, runs the handler the framework registered
    for the connection, which handles every one of them as its own loop would. Each tick
    wakes the message thread, so it ticks no faster than that. On other platforms, or with
    no display open, it does nothing. */
class X11EventPump : private juce::Timer
{
public:
    X11EventPump();
    ~X11EventPump() override;

    /** Looks once, as the timer does; true when events were waiting and were handed over. */
    bool handleWaitingEvents();

    /** Stops the pump's own timer, for a caller that looks with handleWaitingEvents() as
        often itself (the window's tick): one wake-up of the message thread then serves both. */
    void leaveLookingToCaller() { stopTimer(); }

    static constexpr int intervalMs = 33;

private:
    void timerCallback() override;
};

} // namespace Quillfen
