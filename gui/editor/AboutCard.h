#pragma once

#include "app/KestovarAbout.h"
#include "gui/kit/CloseButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The product card that the header's logo opens: title, tagline, developer and maker, the
    web-site, user-guide and support links, the version line (with the newer version in pink
    once the update check found one) and the "Show tooltips" switch.

    It covers the whole window with a dimmed layer; a release outside the 340 × 268 card,
    CLOSE and Escape (through the editor) close it. The card keeps the keyboard focus itself
    and its buttons never take it, so Return and Space press nothing. Message thread only. */
class AboutCard : public juce::Component
{
public:
    /** Builds the card hidden, with the release-notes link hidden and disabled. */
    AboutCard();
    ~AboutCard() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** What the card shows, built once on first use from the product's information. */
    static const KestovarAbout::Content& content();

    /** Hides a visible card and gives its parent the keyboard focus; nothing on a hidden one. */
    void cancel();

    /** The update check's result. Stores it when any value differs, shows and enables the
        release-notes link exactly when an update is available with a version, and repaints;
        equal values change nothing. */
    void setUpdateInfo (bool isUpdateAvailable, const juce::String& version, const juce::String& notesUrl);

    /** Each word's characters joined by one space, the words by two: "AB CD" gives
        "A B  C D". Consecutive spaces give empty words. */
    static juce::String letterSpaced (const juce::String& text);

    /** One text paint draws: where, in which font and colour, and how it is placed. */
    struct PaintedText
    {
        juce::Rectangle<float> area;
        juce::Font font;
        juce::Colour colour;
        juce::String text;
        juce::Justification justification = juce::Justification::centred;
    };

    /** The texts paint draws at the card's present size, top to bottom. */
    std::vector<PaintedText> paintedTexts() const;

    /** Where the whole version line lies while the newer version is shown; empty otherwise.
        The release-notes link covers it. */
    juce::Rectangle<int> versionLineBounds() const;

    //==============================================================================
    static constexpr int cardWidth = 340;
    static constexpr int cardHeight = 268;
    /** The card's top-left corner in a component of the given size. */
    static juce::Point<int> cardOrigin (int width, int height) noexcept
    {
        return { (width - cardWidth) / 2, (height - cardHeight) / 2 };
    }

    /** The user-guide page on the maker's web site. */
    static const juce::String userGuideUrl;

    //==============================================================================
    std::function<void (bool)> onShowTooltipsChanged;
    CloseButtonLookAndFeel closeLookAndFeel;
    juce::TextButton websiteLink;
    juce::TextButton userGuideLink;
    juce::TextButton supportLink;
    juce::TextButton closeButton;
    juce::TextButton releaseNotesLink;
    juce::ToggleButton tooltipsToggle;
    bool updateAvailable = false;
    juce::String availableVersion;
    juce::String releaseNotesUrl;

private:
    bool showsNewerVersion() const noexcept { return updateAvailable && availableVersion.isNotEmpty(); }
    void prepareLink (juce::TextButton& link, const juce::String& tooltip, std::function<void()> action);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
