/*
 * Paints a centred product card over a dimmed layer and handles its clicks. The card paints the
 * link and version texts itself, and transparent buttons lying over them supply click, cursor and
 * tooltip, so painting and layout have to share the same offsets and measured widths. The card's
 * corner is worked out from the present size wherever it is needed, not stored. setUpdateInfo
 * stores the update result, from which showsNewerVersion decides both how the version line is
 * painted and whether its button works. CLOSE and a release outside the card both end in cancel.
 */
#include "gui/editor/AboutCard.h"

#include "app/QuillfenProductInfo.h"
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"

#include <cmath>

namespace
{
    /** Everything outside the card. */
    const juce::Colour dimColour { 0xb8000000 };

    constexpr float cardCornerRadius = 6.0f;
    constexpr int columnInset = 22;         // the text column starts 22 px into the card
    // 22 + 296 = 318 leaves the same 22 px on the right of the 340 px card, so text centred in the
    // column is also centred in the card.
    constexpr int columnWidth = 296;

    // Rows of the card, as offsets from its top.
    constexpr int titleTop = 18, titleHeight = 28;
    constexpr int taglineTop = 46, taglineHeight = 18;
    constexpr int upperDividerY = 76;
    constexpr int developerTop = 88, developerHeight = 20;
    constexpr int makerTop = 108, makerHeight = 18;
    // The three rows start at 126, 144 and 162 and touch without overlapping; the last ends at
    // 180.
    constexpr int linkTop = 126, linkPitch = 18, linkHeight = 18;
    constexpr int versionTop = 194, versionHeight = 14;
    constexpr int lowerDividerY = 216;
    constexpr int toggleTop = 218, toggleHeight = 24;
    // 130 plus half of 80 is 170, the middle of the 340 px card.
    constexpr int closeLeft = 130, closeTop = 238, closeWidth = 80, closeHeight = 24;

    constexpr float titleFontHeight = 20.0f, developerFontHeight = 12.0f;
    constexpr float smallFontHeight = 10.0f, versionFontHeight = 8.0f;

    // The link buttons fall 1 px above their painted lines.
    constexpr int linkButtonOffset = 1;

    // An em dash with two spaces on each side, written as UTF-8 bytes and therefore decoded with
    // fromUTF8. Measuring and painting both call this, so their widths agree.
    juce::String versionSeparator() { return juce::String::fromUTF8 ("  \xe2\x80\x94  "); }

    // JUCE's stock look-and-feel takes a text button's outline from the ComboBox colour id, so
    // that one has to be cleared along with the two fills.
    void makeTransparent (juce::TextButton& button)
    {
        for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId, (int) juce::ComboBox::outlineColourId })
            button.setColour (id, juce::Colours::transparentBlack);
    }
}

// The page name is appended without a separator, so the base URL has to end in its own slash.
const juce::String AboutCard::userGuideUrl = KestovarProductInfo::Company::websiteBaseUrl + "quillfen-user-guide.html";

AboutCard::AboutCard()
{
    const auto& company = KestovarProductInfo::Company::websiteDisplay;
    prepareLink (websiteLink, "Open " + company + " in your browser.",
                 [] { juce::URL (KestovarProductInfo::Company::websiteBaseUrl).launchInDefaultBrowser(); });
    prepareLink (userGuideLink, "Open Quillfen User Guide in your browser.",
                 [] { juce::URL (userGuideUrl).launchInDefaultBrowser(); });
    prepareLink (supportLink, "Email " + KestovarProductInfo::Company::supportEmail + ".",
                 [] { juce::URL ("mailto:" + KestovarProductInfo::Company::supportEmail).launchInDefaultBrowser(); });
    // The handler reads the version and the URL when clicked, so setUpdateInfo can change them
    // without installing a new handler.
    prepareLink (releaseNotesLink, "Open the release notes for the new version.", [this]
    {
        if (showsNewerVersion())
            juce::URL (releaseNotesUrl).launchInDefaultBrowser();
    });
    // prepareLink has just made this button visible, so hiding it has to come afterwards.
    releaseNotesLink.setVisible (false);
    releaseNotesLink.setEnabled (false);

    closeButton.setButtonText ("CLOSE");
    closeButton.setColour (juce::TextButton::textColourOffId, KestovarGUIPalette::textMuted);
    // The button refers to the look-and-feel without owning it; the destructor ends that link.
    closeButton.setLookAndFeel (&closeLookAndFeel);
    closeButton.onClick = [this] { cancel(); };
    closeButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (closeButton);

    tooltipsToggle.setButtonText ("Show tooltips");
    tooltipsToggle.setColour (juce::ToggleButton::textColourId, KestovarGUIPalette::textMuted);
    tooltipsToggle.setColour (juce::ToggleButton::tickColourId, KestovarGUIPalette::accent);
    tooltipsToggle.setColour (juce::ToggleButton::tickDisabledColourId, KestovarGUIPalette::border);
    // No notification is sent, so the initial state is not reported as if the user had chosen it.
    tooltipsToggle.setToggleState (true, juce::dontSendNotification);
    tooltipsToggle.setTooltip ("Show explanatory tooltips throughout Quillfen. Remembered for next time.");
    tooltipsToggle.onClick = [this]
    {
        // The toggle has already flipped when onClick runs, so this passes on the new state.
        // Without a callback the click changes just the switch.
        if (onShowTooltipsChanged)
            onShowTooltipsChanged (tooltipsToggle.getToggleState());
    };
    tooltipsToggle.setWantsKeyboardFocus (false);
    addAndMakeVisible (tooltipsToggle);

    KestovarGUI::nameMembers ({
        { &closeButton, "closeButton" }, { &tooltipsToggle, "tooltipsToggle" }, { &websiteLink, "websiteLink" },
        { &userGuideLink, "userGuideLink" }, { &supportLink, "supportLink" }, { &releaseNotesLink, "releaseNotesLink" },
    });

    // A focused link would open its page on Return; the card keeps the focus itself, so keys
    // go on to the editor, where only Escape acts.
    setWantsKeyboardFocus (true);
    setVisible (false);
}

AboutCard::~AboutCard()
{
    // Detached while both members still exist, so that the look-and-feel has no user left when it
    // is destroyed.
    closeButton.setLookAndFeel (nullptr);
}

// Makes a button an invisible hit area. Its caption stays empty because paintedTexts supplies the
// visible words; a caption here would be drawn over them.
void AboutCard::prepareLink (juce::TextButton& link, const juce::String& tooltip, std::function<void()> action)
{
    link.setButtonText ({});
    makeTransparent (link);
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    link.setTooltip (tooltip);
    link.onClick = std::move (action);
    link.setWantsKeyboardFocus (false);
    addAndMakeVisible (link);
}

const KestovarAbout::Content& AboutCard::content()
{
    static const KestovarAbout::Content productContent = QuillfenProductInfo::aboutContent();
    return productContent;
}

void AboutCard::cancel()
{
    // Without this check, a call on a hidden card would pull the keyboard focus away from whatever
    // holds it.
    if (! isVisible())
        return;

    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
}

void AboutCard::setUpdateInfo (bool isUpdateAvailable, const juce::String& version, const juce::String& notesUrl)
{
    // Repeated identical results stop here and cost neither a layout nor a repaint.
    if (isUpdateAvailable == updateAvailable && version == availableVersion && notesUrl == releaseNotesUrl)
        return;

    // All three values are stored first, because showsNewerVersion and versionLineBounds below
    // read them.
    updateAvailable = isUpdateAvailable;
    availableVersion = version;
    releaseNotesUrl = notesUrl;
    releaseNotesLink.setVisible (showsNewerVersion());
    releaseNotesLink.setEnabled (showsNewerVersion());
    // The line's width depends on the version text, and a new version does not trigger resized, so
    // the button is placed here as well.
    releaseNotesLink.setBounds (versionLineBounds());
    repaint();
}

// Splits at single spaces and spaces out each word on its own. Two spaces in a row yield an empty
// word between two separators, so "A  B" comes out with four spaces between the letters.
juce::String AboutCard::letterSpaced (const juce::String& text)
{
    juce::StringArray spacedWords;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        juce::StringArray characters;
        // Steps by whole characters rather than bytes, so a non-ASCII letter is not split.
        for (auto p = word.getCharPointer(); ! p.isEmpty(); ++p)
            characters.add (juce::String::charToString (*p));
        spacedWords.add (characters.joinIntoString (" "));
    }
    return text.isEmpty() ? juce::String() : spacedWords.joinIntoString ("  ");
}

// Releases on the card's own surface are ignored. In a 1000 × 600 window the corner is (330, 166),
// so x from 330 to 669 and y from 166 to 433 count as inside, and a release at x = 670 closes the
// card.
void AboutCard::mouseUp (const juce::MouseEvent& e)
{
    const auto origin = cardOrigin (getWidth(), getHeight());
    const auto position = e.getPosition();
    if (juce::Rectangle<int> (origin.x, origin.y, cardWidth, cardHeight).contains (position))
        return;

    cancel();
}

void AboutCard::resized()
{
    const auto origin = cardOrigin (getWidth(), getHeight());
    const int x = origin.x + columnInset;
    closeButton.setBounds (origin.x + closeLeft, origin.y + closeTop, closeWidth, closeHeight);
    // With the corner at y = 166 the buttons start at 293, 311 and 329, each 1 px below its
    // painted row.
    int linkY = origin.y + linkTop + linkButtonOffset;
    for (auto* link : { &websiteLink, &userGuideLink, &supportLink })
    {
        link->setBounds (x, linkY, columnWidth, linkHeight);
        linkY += linkPitch;
    }
    tooltipsToggle.setBounds (x, origin.y + toggleTop, columnWidth, toggleHeight);
    releaseNotesLink.setBounds (versionLineBounds());
}

// Measures the same three strings in the same font as paintedTexts; a change to the wording in one
// place has to be made in the other, or the link no longer matches the line.
juce::Rectangle<int> AboutCard::versionLineBounds() const
{
    if (! showsNewerVersion())
        return {};

    const auto font = Fonts::get().regular (versionFontHeight);
    const auto origin = cardOrigin (getWidth(), getHeight());
    const float total = KestovarGUI::textWidth (font, "v" + content().version)
                      + KestovarGUI::textWidth (font, versionSeparator())
                      + KestovarGUI::textWidth (font, "v" + availableVersion + " available");
    const float x1 = (float) origin.x + (float) cardWidth / 2.0f - total / 2.0f;
    const float y = (float) (origin.y + versionTop);
    // Rounds outwards so that whole pixels cover the fractional line. With the corner at x = 330
    // and a total of 101.5, x1 is 449.25 and the end 550.75, giving left 449 and width 102.
    const int left = (int) std::floor (x1), top = (int) std::floor (y);
    return { left, top, (int) std::ceil (x1 + total) - left, (int) std::ceil (y + (float) versionHeight) - top };
}

std::vector<AboutCard::PaintedText> AboutCard::paintedTexts() const
{
    const auto& about = content();
    const auto origin = cardOrigin (getWidth(), getHeight());
    const float x = (float) (origin.x + columnInset);
    const auto row = [&] (int top, int height) { return juce::Rectangle<float> (x, (float) (origin.y + top), (float) columnWidth, (float) height); };
    const auto small = Fonts::get().regular (smallFontHeight);

    // An empty title falls back to the product name in capitals.
    const auto title = about.title.isNotEmpty() ? about.title : about.product.name.toUpperCase();
    std::vector<PaintedText> texts {
        { row (titleTop, titleHeight), Theme::title (titleFontHeight), KestovarGUIPalette::textPrimary, title },
        { row (taglineTop, taglineHeight), small, KestovarGUIPalette::textMuted, about.product.tagline },
        { row (developerTop, developerHeight), Theme::title (developerFontHeight), KestovarGUIPalette::textPrimary,
          letterSpaced (KestovarProductInfo::Company::developerName.toUpperCase()) },
        { row (makerTop, makerHeight), small, KestovarGUIPalette::textMuted,
          letterSpaced (KestovarProductInfo::Company::name.toUpperCase()) },
        { row (linkTop, linkHeight), small, KestovarGUIPalette::accent, KestovarProductInfo::Company::websiteDisplay },
        { row (linkTop + linkPitch, linkHeight), small, KestovarGUIPalette::accent, "User Guide" },
        { row (linkTop + 2 * linkPitch, linkHeight), small, KestovarGUIPalette::accent, KestovarProductInfo::Company::supportEmail },
    };

    const auto versionFont = Fonts::get().regular (versionFontHeight);
    const auto running = "v" + about.version;
    // Without a newer version from setUpdateInfo the line is a single muted text. The product
    // information may still name an available version, which is then appended in the same colour
    // and without a link.
    if (! showsNewerVersion())
    {
        auto line = running;
        if (about.updateAvailable && about.availableVersion.isNotEmpty())
            line << versionSeparator() << "v" << about.availableVersion << " available";
        texts.push_back ({ row (versionTop, versionHeight), versionFont, KestovarGUIPalette::textMuted, line });
        return texts;
    }

    // Split in three so that the last piece can have its own colour.
    const juce::String pieces[] { running, versionSeparator(), "v" + availableVersion + " available" };
    float widths[3], total = 0.0f;
    for (int i = 0; i < 3; ++i)
        total += (widths[i] = KestovarGUI::textWidth (versionFont, pieces[i]));

    // The pieces are centred as one line: the first starts half the total width left of the card's
    // middle, and each next one starts where the previous ended.
    float pieceX = (float) origin.x + (float) cardWidth / 2.0f - total / 2.0f;
    const float y = (float) (origin.y + versionTop);
    for (int i = 0; i < 3; ++i)
    {
        // Each area is exactly as wide as its text, so left justification keeps the pieces joined.
        texts.push_back ({ { pieceX, y, widths[i], (float) versionHeight }, versionFont,
                           i == 2 ? KestovarGUIPalette::brandPink : KestovarGUIPalette::textMuted, pieces[i],
                           juce::Justification::centredLeft });
        pieceX += widths[i];
    }
    return texts;
}

void AboutCard::paint (juce::Graphics& g)
{
    g.fillAll (dimColour);

    const auto origin = cardOrigin (getWidth(), getHeight()).toFloat();
    g.setColour (KestovarGUIPalette::panel);
    g.fillRoundedRectangle (origin.x, origin.y, (float) cardWidth, (float) cardHeight, cardCornerRadius);
    g.setColour (KestovarGUIPalette::border);
    // A 1 px stroke is centred on its path, so the half-pixel inset puts it on whole pixels just
    // inside the panel's edge.
    g.drawRoundedRectangle (origin.x + 0.5f, origin.y + 0.5f, (float) cardWidth - 1.0f, (float) cardHeight - 1.0f, cardCornerRadius, 1.0f);

    const float x = origin.x + (float) columnInset;
    // The dividers use the border colour that is still set from the outline.
    for (int dividerY : { upperDividerY, lowerDividerY })
        g.drawLine (x, origin.y + (float) dividerY, x + (float) columnWidth, origin.y + (float) dividerY, 1.0f);

    for (const auto& text : paintedTexts())
    {
        g.setFont (text.font);
        g.setColour (text.colour);
        // The final true shortens a text that is too wide with an ellipsis.
        g.drawText (text.text, text.area, text.justification, true);
    }
}
