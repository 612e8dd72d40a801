// The about card: its layout in a 1360 x 900 editor, the painted texts, the version line
// with and without a newer version, the links (through a recording stand-in for the
// desktop's opener), closing it, and letter spacing.
#include "EditorTestSupport.h"

#include "app/KestovarProductInfo.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorHarness.h"

namespace AboutCardTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** A card laid out in a 1360 x 900 window and shown. */
    struct ShownCard
    {
        // The card is added hidden, given its full bounds and only then shown, so it is already
        // laid out when it becomes visible. The parent is never put on the desktop, so tests ask
        // isVisible(), which needs no window.
        ShownCard()
        {
            parent.setBounds (0, 0, 1360, 900);
            parent.addChildComponent (card);
            card.setBounds (parent.getLocalBounds());
            card.setVisible (true);
        }

        // Declared before the card, so the card is destroyed first and leaves a parent that still
        // exists.
        juce::Component parent;
        AboutCard card;
    };

    // Keeps the wording in painting order and drops areas and colours, so one comparison checks
    // words, order and count together.
    juce::StringArray textsOf (const std::vector<AboutCard::PaintedText>& texts)
    {
        juce::StringArray result;
        for (const auto& t : texts)
            result.add (t.text);
        return result;
    }
}

TEST (AboutCard, LaysOutItsControlsAroundTheCentredCard)
{
    ShownCard s;
    // The card is 340 x 268: (1360 - 340) / 2 = 510 and (900 - 268) / 2 = 316.
    EXPECT_EQ (AboutCard::cardOrigin (1360, 900), juce::Point<int> (510, 316));
    EXPECT_EQ (s.card.closeButton.getBounds(), Bounds (640, 554, 80, 24));
    // The text column is inset by 22 on both sides of the card: 510 + 22 = 532, and 340 - 44 =
    // 296. The toggle and the links share it.
    EXPECT_EQ (s.card.tooltipsToggle.getBounds(), Bounds (532, 534, 296, 24));
    // The three links are stacked in rows of 18 without gaps, at 443, 461 and 479.
    EXPECT_EQ (s.card.websiteLink.getBounds(), Bounds (532, 443, 296, 18));
    EXPECT_EQ (s.card.userGuideLink.getBounds(), Bounds (532, 461, 296, 18));
    EXPECT_EQ (s.card.supportLink.getBounds(), Bounds (532, 479, 296, 18));
    EXPECT_FALSE (s.card.releaseNotesLink.isVisible());
    EXPECT_FALSE (s.card.releaseNotesLink.isEnabled());

    EXPECT_EQ (s.card.closeButton.getButtonText(), "CLOSE");
    EXPECT_EQ (s.card.tooltipsToggle.getButtonText(), "Show tooltips");
    EXPECT_TRUE (s.card.tooltipsToggle.getToggleState());
    EXPECT_EQ (s.card.websiteLink.getTooltip(), "Open kestovar-audio.example in your browser.");
    EXPECT_EQ (s.card.userGuideLink.getTooltip(), "Open Quillfen User Guide in your browser.");
    EXPECT_EQ (s.card.supportLink.getTooltip(), "Email support@kestovar-audio.example.");
    EXPECT_EQ (s.card.releaseNotesLink.getTooltip(), "Open the release notes for the new version.");
    for (auto* link : { &s.card.websiteLink, &s.card.userGuideLink, &s.card.supportLink, &s.card.releaseNotesLink })
    {
        // The words of the links are among the painted texts, so the buttons on top of them stay
        // empty and transparent and only supply the click area, tooltip and cursor.
        EXPECT_EQ (link->getButtonText(), "");
        EXPECT_EQ (link->findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (link->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

TEST (AboutCard, PaintsTheProductTextsAndNoLegalNameOrYear)
{
    ShownCard s;
    const auto texts = s.card.paintedTexts();
    // The index into this list matters below: 0 is the product name, 4 the website and 7 the
    // version line.
    EXPECT_EQ (textsOf (texts), juce::StringArray ({ "QUILLFEN.", "MASTERING ANALYZER", "D O R V A N N E",
                                                     "K E S T O V A R  A U D I O", "kestovar-audio.example", "User Guide",
                                                     "support@kestovar-audio.example", "v1.1.1" }));
    for (const auto& t : texts)
    {
        EXPECT_FALSE (t.text.contains ("LLC"));
        EXPECT_FALSE (t.text.contains (juce::String (AboutCard::content().year)));
    }
    EXPECT_EQ (texts[0].area, juce::Rectangle<float> (532, 334, 296, 28));
    EXPECT_EQ (texts[4].colour, KestovarGUIPalette::accent);
    EXPECT_EQ (texts[7].area, juce::Rectangle<float> (532, 510, 296, 14));

    ImageProbe shot (paintOver (s.parent, 1360, 900, KestovarGUIPalette::background));
    shot.save();
    // Outside the card the window shows through a translucent black layer, so the expected colour
    // is computed by laying that black over the background.
    const auto dim = KestovarGUIPalette::background.overlaidWith (juce::Colour (0xb8000000));
    EXPECT_TRUE (shot.pixelIs (100, 100, dim, 1));
    // This point is 5 px inside the card's left edge and left of the text column at 532, so no
    // text can touch it.
    EXPECT_TRUE (shot.pixelIs (515, 330, KestovarGUIPalette::panel, 1));
    EXPECT_TRUE (shot.pixelIs (600, 392, KestovarGUIPalette::border, 12));   // the upper divider
    // The searched area runs from 442 to 498, the three link rows (443 to 497) with one pixel to
    // spare above and below.
    EXPECT_FALSE (shot.boundsOf (KestovarGUIPalette::accent, 60, { 532, 442, 296, 56 }).isEmpty());
}

TEST (AboutCard, NewerVersionShowsInPinkUnderTheReleaseNotesLink)
{
    ShownCard s;
    // Has to exist before the link is clicked further down, so that the address ends up in its
    // list.
    RecordingOpener opener;
    const juce::String notes = "https://kestovar-audio.example/quillfen/release-notes.html";
    s.card.setUpdateInfo (true, "1.2.0", notes);

    EXPECT_TRUE (s.card.releaseNotesLink.isVisible());
    EXPECT_TRUE (s.card.releaseNotesLink.isEnabled());
    const auto texts = s.card.paintedTexts();
    // Eight texts as without an update, plus the separator and the newer version. An ASSERT,
    // because entries 8 and 9 are indexed next.
    ASSERT_EQ (texts.size(), 10u);
    EXPECT_EQ (texts[7].text, "v1.1.1");
    // The separator is an entry of its own; it holds bytes beyond ASCII, so it has to go through
    // fromUTF8.
    EXPECT_EQ (texts[8].text, juce::String::fromUTF8 ("  \xe2\x80\x94  "));
    EXPECT_EQ (texts[9].text, "v1.2.0 available");
    EXPECT_EQ (texts[9].colour, KestovarGUIPalette::brandPink);
    EXPECT_EQ (texts[7].colour, KestovarGUIPalette::textMuted);

    // The link covers the whole line, centred on the card.
    const auto line = texts[7].area.getUnion (texts[9].area);
    const auto link = s.card.releaseNotesLink.getBounds();
    // The union of the first and last pieces also spans the separator between them.
    EXPECT_TRUE (link.toFloat().contains (line));
    // 680 is half of 1360. The tolerance allows for whole-pixel link bounds around a line with a
    // fractional width.
    EXPECT_NEAR (link.toFloat().getCentreX(), 680.0f, 1.0f);
    EXPECT_EQ (link.getY(), 510);
    EXPECT_EQ (link.getHeight(), 14);

    ImageProbe shot (paintOver (s.parent, 1360, 900, KestovarGUIPalette::background));
    shot.save();
    // Only the newer version's own area is searched, so pink painted elsewhere cannot satisfy
    // this.
    EXPECT_FALSE (shot.boundsOf (KestovarGUIPalette::brandPink, 60, texts[9].area.toNearestInt()).isEmpty());

    // Equal values change nothing; the link opens the notes.
    s.card.releaseNotesLink.setBounds ({});
    // The bounds were emptied by hand just before. A repeated layout would restore them, so
    // finding them still empty shows that none took place.
    s.card.setUpdateInfo (true, "1.2.0", notes);
    EXPECT_TRUE (s.card.releaseNotesLink.getBounds().isEmpty());
    // Calls the handler directly, so the emptied bounds do not get in the way.
    s.card.releaseNotesLink.onClick();
    EXPECT_EQ (opener.opened (1), juce::StringArray (notes));

    // Only the flag differs from the previous call, so the flag alone has to count as a change.
    s.card.setUpdateInfo (false, "1.2.0", notes);
    EXPECT_FALSE (s.card.releaseNotesLink.isVisible());
    EXPECT_FALSE (s.card.releaseNotesLink.isEnabled());
    EXPECT_EQ (s.card.paintedTexts().back().text, "v1.1.1");
}

TEST (AboutCard, LinksOpenTheSiteTheUserGuideAndTheSupportAddress)
{
    ShownCard s;
    RecordingOpener opener;
    s.card.websiteLink.onClick();
    // The counts are cumulative, and each click is confirmed before the next one is made, which
    // settles the order of the final list.
    ASSERT_EQ (opener.opened (1).size(), 1);
    s.card.userGuideLink.onClick();
    ASSERT_EQ (opener.opened (2).size(), 2);
    s.card.supportLink.onClick();
    EXPECT_EQ (opener.opened (3), juce::StringArray ({ "https://kestovar-audio.example/",
                                                      "https://kestovar-audio.example/quillfen-user-guide.html",
                                                      "mailto:support@kestovar-audio.example" }));

    // Without a newer version the release-notes link opens nothing.
    s.card.releaseNotesLink.onClick();
    // An absence can only be shown by waiting: a fourth entry gets 300 ms to turn up.
    EXPECT_FALSE (waitUntil ([&] { return opener.lines().size() > 3; }, std::chrono::milliseconds (300)));
}

TEST (AboutCard, ReleaseOutsideTheCardClosesItAndGivesTheParentTheFocus)
{
    struct Case { juce::Point<float> at; bool staysOpen; };
    // The right and bottom edges are exclusive: offsets 339 and 267 are the last ones inside, 340
    // and 268 the first ones outside. 509 is one pixel left of the card.
    for (const auto& c : { Case { { 510 + 339, 316 + 267 }, true }, Case { { 510, 316 }, true },
                           Case { { 510 + 340, 316 }, false }, Case { { 509, 400 }, false }, Case { { 600, 316 + 268 }, false } })
    {
        SCOPED_TRACE (juce::String (c.at.x) + ", " + juce::String (c.at.y));
        // A new card for each case, since one that has closed would stay hidden for the cases
        // after it.
        ShownCard s;
        s.card.mouseUp (mouseEventOn (s.card, c.at));
        EXPECT_EQ (s.card.isVisible(), c.staysOpen);
    }

    ShownCard s;
    s.card.cancel();
    EXPECT_FALSE (s.card.isVisible());
    // Calling an empty std::function throws, so a second cancel() that still went through this
    // handler would not pass unnoticed.
    s.card.closeButton.onClick = nullptr;
    s.card.cancel();   // a hidden card: nothing happens
    EXPECT_FALSE (s.card.isVisible());
}

TEST (AboutCard, KeepsTheFocusItselfSoReturnAndSpacePressNothing)
{
    AboutCard card;
    EXPECT_TRUE (card.getWantsKeyboardFocus());
    // Key presses go to the focused component, so a button that refuses the focus cannot be
    // pressed by them. Only direct children are looked at here.
    for (auto* child : card.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getTitle();
}

TEST (AboutCard, LetterSpacingSeparatesCharactersByOneSpaceAndWordsByTwo)
{
    struct Case { const char* in; const char* out; };
    // Neighbouring letters get one space between them, and each space in the input becomes two
    // with nothing added beside it. So the two spaces in "A  B" become four, and a single
    // character stays as it is.
    for (const auto& c : { Case { "", "" }, Case { "AB CD", "A B  C D" }, Case { "A  B", "A    B" },
                           Case { "DORVANNE", "D O R V A N N E" }, Case { "X", "X" } })
        EXPECT_EQ (AboutCard::letterSpaced (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;

    // Characters, not bytes.
    EXPECT_EQ (AboutCard::letterSpaced (juce::String::fromUTF8 ("\xc3\x89T\xc3\x89")), juce::String::fromUTF8 ("\xc3\x89 T \xc3\x89"));
}

} // namespace
} // namespace AboutCardTests
