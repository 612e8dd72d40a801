#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Confirms clearing the recent-session list.

    The clear-recent hook moves the caller's callback into `onAnswer` (dropping one still
    waiting) and shows the card with OverlayFrame::show. CLEAR answers true, CANCEL and
    Escape (the editor calls finish (false)) answer false; the answer is given at most once. */
class ClearRecentOverlay : public juce::Component
{
public:
    ClearRecentOverlay();
    ~ClearRecentOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hides the card and gives `answer` to the waiting callback, if there is one; the
        callback is gone afterwards. */
    void finish (bool answer);

    /** The clear-recent question: `answer` replaces a waiting callback (dropped uncalled)
        and the card is shown. Returns true. */
    bool ask (std::function<void (bool)> answer);

    /** The lines paint draws at the overlay's present size, title first. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    static constexpr OverlayFrame::CardSize cardSize { 420.0f, 122.0f };
    static constexpr int minimumButtonWidth = 60;

    ChipButton clearButton;
    ChipButton cancelButton;
    /** The caller's answer callback while the question is open. */
    std::function<void (bool)> onAnswer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClearRecentOverlay)
};
