// The framework declares its X11 layer only to code that asks for the X headers, before any
// other include of the module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/standalone/X11EventPump.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Quillfen
{

X11EventPump::X11EventPump()
{
    startTimer (intervalMs);
}

X11EventPump::~X11EventPump()
{
    stopTimer();
}

void X11EventPump::timerCallback()
{
    handleWaitingEvents();
}

bool X11EventPump::handleWaitingEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int connection = -1;
    {
        // XPending counts what Xlib has queued and reads what the socket holds, never blocking.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x11->xPending (display) <= 0)
            return false;
        connection = x11->xConnectionNumber (display);
    }

    // The handler takes events one at a time under the display lock until none is pending.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    return false;
   #endif
}

} // namespace Quillfen
