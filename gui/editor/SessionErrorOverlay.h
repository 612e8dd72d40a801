#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Shows a titled message about a session file that could not be opened or saved.

    The session-message hook sets `title` and `message` (replacing a message still shown)
    and shows the card with OverlayFrame::show. OK and Escape (the editor calls dismiss)
    only close it; nothing is returned to the caller. */
class SessionErrorOverlay : public juce::Component
{
public:
    SessionErrorOverlay();
    ~SessionErrorOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hides the card and forgets the message. */
    void dismiss();

    /** Shows `titleToShow` and `messageToShow`, replacing a message still shown. Returns true. */
    bool present (const juce::String& titleToShow, const juce::String& messageToShow);

    /** The lines paint draws at the overlay's present size, title first. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    static constexpr OverlayFrame::CardSize cardSize { 368.0f, 106.0f };
    static constexpr int okButtonWidth = 58;

    ChipButton okButton;
    juce::String title;
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionErrorOverlay)
};
