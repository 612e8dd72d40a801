// The framework declares its X11 layer only to code that asks for the X headers, before any
// other include of the module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/X11Queue.h"

namespace quillfen::test
{

namespace
{
    void sendPress (::Display* display, juce::ComponentPeer& peer, juce::Point<int> position)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        const auto window = (::Window) peer.getNativeHandle();
        const auto onScreen = peer.localToGlobal (position);

        XEvent event {};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        event.xbutton.time = CurrentTime;
        event.xbutton.x = position.x;
        event.xbutton.y = position.y;
        event.xbutton.x_root = onScreen.x;
        event.xbutton.y_root = onScreen.y;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        // With no mask the server hands the event to the client that created the window.
        x11->xSendEvent (display, window, False, NoEventMask, &event);
        x11->xSync (display, False);
    }
}

void queuePressBehindSync (juce::ComponentPeer& peer, juce::Point<int> position)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    sendPress (juce::XWindowSystem::getInstance()->getDisplay(), peer, position);
}

bool sendPressFromAnotherClient (juce::ComponentPeer& peer, juce::Point<int> position)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = x11->xOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    sendPress (display, peer, position);
    x11->xCloseDisplay (display);
    return true;
}

int queuedX11Events()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}

} // namespace quillfen::test
