/*
 * Puts a component on the desktop and sends it input through its native peer. Construction runs in
 * stages (turn, visibility, optional focus), and the first stage to fail records its reason and
 * ends the sequence. The peer is stored only after the last stage, so key and mouse calls require
 * isShown() to be true.
 */
#include "support/processor/ShownWindow.h"

namespace quillfen::test
{

bool displayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

ShownWindow::ShownWindow (juce::Component& windowToShow, juce::Component& focusTarget)
    : ShownWindow (windowToShow, &focusTarget)
{
}

ShownWindow::ShownWindow (juce::Component& windowToShow)
    : ShownWindow (windowToShow, nullptr)
{
}

ShownWindow::ShownWindow (juce::Component& windowToShow, juce::Component* focusTarget)
    : window (windowToShow)
{
    if (! turn.isHeld())
    {
        problem = "the shared display turn was not given";
        return;
    }

    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    if (! waitUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }))
    {
        problem = "the window never showed";
        return;
    }

    // A loaded display may give the focus to the new window late.
    if (focusTarget != nullptr
        && ! waitUntil ([focusTarget]
                        {
                            // The request is repeated on each poll, since an early one may have no
                            // effect. Passing false demands focus on the target itself, not on one
                            // of its children.
                            focusTarget->grabKeyboardFocus();
                            return focusTarget->hasKeyboardFocus (false);
                        }, std::chrono::seconds (10)))
    {
        problem = "the window never received the keyboard focus";
        return;
    }
    shownPeer = window.getPeer();
}

ShownWindow::~ShownWindow()
{
    // After a refused turn the window was never added, so there is nothing to remove.
    if (window.isOnDesktop())
        window.removeFromDesktop();
}

void ShownWindow::pressKey (const juce::KeyPress& key) const
{
    shownPeer->handleKeyPress (key);
}

void ShownWindow::mouseAt (juce::Point<int> position, bool down) const
{
    // A release is an event with no button held, which is why its modifiers are empty.
    shownPeer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                                 down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
}

void ShownWindow::clickAt (juce::Point<int> position) const
{
    mouseAt (position, true);
    mouseAt (position, false);
}

} // namespace quillfen::test
