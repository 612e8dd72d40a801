#pragma once

#include "support/processor/ProcessorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillfen::test
{

/** Whether the tests have a display to show windows on (scripts/test gives them Xvfb). */
bool displayAvailable();

/** A component shown as a window of its own on the test display, with the keyboard focus on
    one of its children, as the display delivers keys and clicks to it.

    The display is shared by tests running in parallel and a window shown later takes the
    focus: the window is shown only while the shared turn is held. The turn is taken first
    and given back after the window has left the desktop. The component keeps the bounds it
    was given before. */
class ShownWindow
{
public:
    ShownWindow (juce::Component& window, juce::Component& focusTarget);
    /** Shown without asking for the keyboard focus. */
    explicit ShownWindow (juce::Component& window);
    ~ShownWindow();

    /** Empty when the window is showing with the focus where it was asked for, else what failed. */
    const juce::String& failure() const noexcept { return problem; }
    bool isShown() const noexcept { return problem.isEmpty(); }

    juce::ComponentPeer& peer() const noexcept { return *shownPeer; }

    void pressKey (const juce::KeyPress& key) const;
    /** A left button press (`down`) or release at `position` in the window. */
    void mouseAt (juce::Point<int> position, bool down) const;
    void clickAt (juce::Point<int> position) const;

private:
    ShownWindow (juce::Component& window, juce::Component* focusTarget);

    JackServerTurn turn;
    juce::Component& window;
    juce::ComponentPeer* shownPeer = nullptr;
    juce::String problem;
};

} // namespace quillfen::test
