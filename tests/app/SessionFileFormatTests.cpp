// The session file's text as written, and every rule of reading one back.
#include "app/SessionFileFormat.h"

#include <gtest/gtest.h>

#include <functional>

namespace SessionFileFormatTests
{
namespace
{

namespace
{
    // The same opening as in written files, so the hand-made texts below differ from them only in
    // the elements.
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    // Puts both arguments into the text as they are, without escaping, so a case can hold whatever
    // attributes and elements it needs.
    juce::String session (const juce::String& rootAttributes, const juce::String& children)
    {
        return header + "<QuillfenSession " + rootAttributes + ">" + children + "</QuillfenSession>";
    }

    SessionFileFormat::ReadResult read (const juce::String& text) { return SessionFileFormat::readText (text); }
}

// The default XML text form: declaration and blank line, CR LF, attribute lists wrapped
// once a line passes 60 columns, the workspace's eight attributes in order, only the slots
// with a path, text escaped and doubles in the framework's shortest form.
TEST (SessionFileFormat, WritesTheExactTextOfASession)
{
    SessionState state;
    state.slots[0] = { "/music/A Mix.wav", "A Mix.wav", 12.5 };
    // Covers escaping: "&", "<" and ">" become named entities, and the two UTF-8 bytes of "é"
    // become the one character reference &#233;, which keeps the file plain ASCII.
    state.slots[2] = { "/music/C & D <1>.wav", juce::String::fromUTF8 ("Caf\xc3\xa9"), 0.0 };
    state.slots[3].cursorSeconds = 7.0; // no path: not written
    state.selectedSlot = 2;
    state.referenceSlot = 0;
    state.match = true;
    state.positionLink = false;
    state.fileSource = true;
    state.linkedCursorSeconds = 3.0;
    state.liveLineResponse = 2;
    state.view = "history";

    // Slot 0 and slot 2 lie on either side of the wrapping limit. The attributes before
    // cursorSeconds take 51 columns in slot 0, so it stays on the line. In slot 2 they take 65,
    // counted with the escapes, so it moves to the next line, indented to stand under the first
    // attribute.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<QuillfenSession version=\"1\">\r\n"
        "  <workspace selectedSlot=\"2\" referenceSlot=\"0\" match=\"1\" positionLink=\"0\"\r\n"
        "             source=\"file\" linkedCursorSeconds=\"3.0\" liveLineResponse=\"2\"\r\n"
        "             view=\"history\"/>\r\n"
        "  <slot index=\"0\" path=\"/music/A Mix.wav\" name=\"A Mix.wav\" cursorSeconds=\"12.5\"/>\r\n"
        "  <slot index=\"2\" path=\"/music/C &amp; D &lt;1&gt;.wav\" name=\"Caf&#233;\"\r\n"
        "        cursorSeconds=\"0.0\"/>\r\n"
        "</QuillfenSession>\r\n";

    EXPECT_EQ (SessionFileFormat::toText (state), expected);
}

TEST (SessionFileFormat, DefaultSessionWritesOnlyTheWorkspaceAndLeavesAnEmptyViewOut)
{
    // A fresh state has no slot with a path, so no slot element appears. The reference slot is
    // written as -1 for none, while an empty view leaves its attribute out instead of writing it
    // empty.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<QuillfenSession version=\"1\">\r\n"
        "  <workspace selectedSlot=\"0\" referenceSlot=\"-1\" match=\"0\" positionLink=\"1\"\r\n"
        "             source=\"live\" linkedCursorSeconds=\"0.0\" liveLineResponse=\"1\"/>\r\n"
        "</QuillfenSession>\r\n";
    EXPECT_EQ (SessionFileFormat::toText (SessionState()), expected);
}

TEST (SessionFileFormat, WrittenSessionReadsBackUnchanged)
{
    SessionState state;
    // The quotes in the path have to survive being escaped inside an attribute and read back.
    state.slots[1] = { "/audio/take \"two\".flac", "take two", 61.25 };
    state.slots[3] = { "/audio/last.wav", "last.wav", 0.001 };
    state.selectedSlot = 3;
    state.referenceSlot = 3;
    state.match = true;
    // Ten significant digits, compared exactly below, so a writer that rounds to fewer digits
    // would fail.
    state.linkedCursorSeconds = 1234567.891;
    state.liveLineResponse = 0;
    state.view = "delivery";

    const auto result = read (SessionFileFormat::toText (state));
    ASSERT_EQ (result.status, SessionFileFormat::Status::ok);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (result.state.slots[i].path, state.slots[i].path) << i;
        EXPECT_EQ (result.state.slots[i].name, state.slots[i].name) << i;
        // A slot without a path is not written, so its cursor comes back as 0.0 whatever it held
        // before.
        EXPECT_EQ (result.state.slots[i].cursorSeconds, state.slots[i].path.isEmpty() ? 0.0 : state.slots[i].cursorSeconds) << i;
    }
    EXPECT_EQ (result.state.selectedSlot, 3);
    EXPECT_EQ (result.state.referenceSlot, 3);
    EXPECT_TRUE (result.state.match);
    EXPECT_TRUE (result.state.positionLink);
    EXPECT_FALSE (result.state.fileSource);
    EXPECT_EQ (result.state.linkedCursorSeconds, 1234567.891);
    EXPECT_EQ (result.state.liveLineResponse, 0);
    EXPECT_EQ (result.state.view, "delivery");
}

//==============================================================================
TEST (SessionFileFormat, ReaderAcceptsOrRefusesByRootAndVersion)
{
    using Status = SessionFileFormat::Status;
    // The root name matches in any letter case, but the attribute must be spelled "version". Its
    // value follows the integer rules: " +1" and "1.9" read as 1, "one" reads as 0 and so counts
    // as no version, and a number too large for an int stays large and counts as newer. The entity
    // that refers to itself must end as unreadable and not expand without end.
    const struct { const char* text; Status expected; } cases[] = {
        { "<QuillfenSession version=\"1\"/>", Status::ok },
        { "<quillfensession version=\"1\"/>", Status::ok },
        { "<QUILLFENSESSION version=\" +1\"/>", Status::ok },
        { "<QuillfenSession version=\"1.9\"/>", Status::ok },
        { "<QuillfenSession version=\"2\"/>", Status::newerVersion },
        { "<QuillfenSession version=\"99999999999999\"/>", Status::newerVersion },
        { "<QuillfenSession Version=\"1\"/>", Status::noVersion },
        { "<QuillfenSession/>", Status::noVersion },
        { "<QuillfenSession version=\"0\"/>", Status::noVersion },
        { "<QuillfenSession version=\"-1\"/>", Status::noVersion },
        { "<QuillfenSession version=\"one\"/>", Status::noVersion },
        { "<OtherSession version=\"1\"/>", Status::notQuillfenSession },
        { "", Status::unreadable },
        { "just some words", Status::unreadable },
        { "<QuillfenSession version=\"1\"><workspace", Status::unreadable },
        { "<!DOCTYPE x [<!ENTITY a \"&a;\">]><QuillfenSession version=\"1\">&a;</QuillfenSession>", Status::unreadable },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text).status, c.expected) << c.text;
}

TEST (SessionFileFormat, ReaderClampsAndDefaultsWorkspaceValues)
{
    // Pairs the elements placed inside the root with a check on the state they give. Each text is
    // read into a fresh result, so no value comes from an earlier case.
    const struct
    {
        const char* workspace;
        std::function<void (const SessionState&)> check;
    } cases[] = {
        { "", [] (const SessionState& s)
          {
              // Without a workspace element each value takes its default and the session still
              // reads as ok.
              EXPECT_EQ (s.selectedSlot, 0);
              EXPECT_EQ (s.referenceSlot, -1);
              EXPECT_FALSE (s.match);
              EXPECT_TRUE (s.positionLink);
              EXPECT_FALSE (s.fileSource);
              EXPECT_EQ (s.linkedCursorSeconds, 0.0);
              EXPECT_EQ (s.liveLineResponse, 1);
              EXPECT_TRUE (s.view.isEmpty());
          } },
        { "<workspace selectedSlot=\"-3\" liveLineResponse=\"7\" linkedCursorSeconds=\"-5\"/>", [] (const SessionState& s)
          {
              EXPECT_EQ (s.selectedSlot, 0);
              // The response is limited to 0 to 2, so 7 gives 2 here and -1 gives 0 in the next
              // case.
              EXPECT_EQ (s.liveLineResponse, 2);
              EXPECT_EQ (s.linkedCursorSeconds, 0.0);
          } },
        { "<workspace selectedSlot=\"9\" linkedCursorSeconds=\"nan\" liveLineResponse=\"-1\"/>", [] (const SessionState& s)
          {
              // The selected slot is limited to 0 to 3, so 9 gives the last slot and -3 above
              // gives the first.
              EXPECT_EQ (s.selectedSlot, 3);
              EXPECT_EQ (s.linkedCursorSeconds, 0.0);
              EXPECT_EQ (s.liveLineResponse, 0);
          } },
        { "<WORKSPACE match=\" yes\" positionLink=\"false\" source=\"FILE\" view=\"Spectral\"/>", [] (const SessionState& s)
          {
              // The element name matches in any letter case, and the space before "yes" is
              // skipped.
              EXPECT_TRUE (s.match);
              EXPECT_FALSE (s.positionLink);
              EXPECT_TRUE (s.fileSource);
              EXPECT_EQ (s.view, "Spectral"); // kept as written; applying it ignores the case mismatch
          } },
        { "<workspace match=\"True\" positionLink=\"0\" source=\"live\"/><workspace match=\"0\" selectedSlot=\"2\"/>",
          [] (const SessionState& s)
          {
              EXPECT_TRUE (s.match); // only the first workspace counts
              EXPECT_EQ (s.selectedSlot, 0);
              EXPECT_FALSE (s.positionLink);
              EXPECT_FALSE (s.fileSource);
          } },
        { "<workspace referenceSlot=\"2\"/><slot index=\"1\" path=\"/a.wav\"/>", [] (const SessionState& s)
          {
              EXPECT_EQ (s.referenceSlot, -1); // slot 2 is empty in the file
          } },
        { "<workspace referenceSlot=\"1\"/><slot index=\"1\" path=\"/a.wav\"/>", [] (const SessionState& s)
          {
              EXPECT_EQ (s.referenceSlot, 1);
          } },
        { "<workspace referenceSlot=\"4\"/><slot index=\"0\" path=\"/a.wav\"/>", [] (const SessionState& s)
          {
              // Unlike the selected slot, a reference out of range is not moved to the nearest
              // slot but becomes -1, none.
              EXPECT_EQ (s.referenceSlot, -1);
          } },
    };
    for (const auto& c : cases)
    {
        const auto result = read (session ("version=\"1\"", c.workspace));
        ASSERT_EQ (result.status, SessionFileFormat::Status::ok) << c.workspace;
        // The checks run inside lambdas that do not know their case, so the trace adds the
        // workspace text to each failure message.
        SCOPED_TRACE (c.workspace);
        c.check (result.state);
    }
}

TEST (SessionFileFormat, ReaderTakesSlotsByIndexAndIgnoresTheRest)
{
    // Elements without a usable index, below 0, above 3 or absent, leave nothing in the result.
    // The order matters too: index 0 appears twice, and the slot nested in the workspace is there
    // to show that only direct children of the root count.
    const auto result = read (session ("version=\"1\"",
                                       "<slot index=\"4\" path=\"/four.wav\"/>"
                                       "<slot index=\"-1\" path=\"/minus.wav\"/>"
                                       "<slot path=\"/none.wav\"/>"
                                       "<slot index=\"0\" path=\"/first.wav\" name=\"First\" cursorSeconds=\"4\"/>"
                                       "<workspace><slot index=\"1\" path=\"/nested.wav\"/></workspace>"
                                       "<SLOT index=\"0\" path=\"/second.wav\" cursorSeconds=\"-2\"/>"
                                       "<slot index=\"3\" path=\"/dir/No Name.aiff\" cursorSeconds=\"9.75\"/>"
                                       "<slot index=\"2\" name=\"Only a name\"/>"));
    ASSERT_EQ (result.status, SessionFileFormat::Status::ok);
    const auto& slots = result.state.slots;
    EXPECT_EQ (slots[0].path, "/second.wav"); // the later element with the same index wins
    // The later element replaces the whole slot. Neither the name "First" nor the cursor 4 carries
    // over; the missing name is taken from the file name in the path, and the cursor -2 becomes
    // 0.0.
    EXPECT_EQ (slots[0].name, "second.wav");
    EXPECT_EQ (slots[0].cursorSeconds, 0.0);
    EXPECT_TRUE (slots[1].path.isEmpty());
    EXPECT_TRUE (slots[2].path.isEmpty());
    // A slot with a name but no path keeps the name and still counts as empty.
    EXPECT_EQ (slots[2].name, "Only a name");
    EXPECT_EQ (slots[3].path, "/dir/No Name.aiff");
    EXPECT_EQ (slots[3].name, "No Name.aiff");
    EXPECT_EQ (slots[3].cursorSeconds, 9.75);
}

TEST (SessionFileFormat, AttributeRules)
{
    // Leading spaces and one sign are accepted, and reading stops at the first character that is
    // not a digit, so "+7x" is 7 and "x1" is 0. Values outside the range of int stop at its ends
    // instead of wrapping round.
    const struct { const char* text; int value; } integers[] = {
        { "12", 12 }, { "  -3", -3 }, { "+7x", 7 }, { "1.9", 1 }, { "x1", 0 }, { "", 0 },
        { "99999999999", INT_MAX }, { "-99999999999", INT_MIN },
    };
    for (const auto& c : integers)
        EXPECT_EQ (SessionFileFormat::parseInteger (c.text), c.value) << c.text;

    // The first character after any spaces decides: 1, t or y in either letter case means true. So
    // "10" is true, while "on" is false.
    for (const char* yes : { "1", "t", "y", "T", "Y", "  true", "yes", "10" })
        EXPECT_TRUE (SessionFileFormat::parseBool (yes)) << yes;
    for (const char* no : { "0", "", "false", "on", "N", " 0" })
        EXPECT_FALSE (SessionFileFormat::parseBool (no)) << no;

    EXPECT_EQ (SessionFileFormat::parseSeconds ("2.5e1"), 25.0);
    // Negative, unreadable and non-finite values all become 0.0, so no NaN or infinity can enter a
    // cursor position.
    for (const char* zero : { "-0.5", "abc", "nan", "inf", "" })
        EXPECT_EQ (SessionFileFormat::parseSeconds (zero), 0.0) << zero;
}

TEST (SessionFileFormat, NestingIsCheckedBeforeParsing)
{
    // 100000 elements that are opened and never closed. A parser that calls itself for each level
    // could run out of stack on them, so the depth is counted by a scan before any parsing.
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    EXPECT_EQ (read (header + "<QuillfenSession version=\"1\">" + deep).status, SessionFileFormat::Status::unreadable);
    EXPECT_FALSE (SessionFileFormat::isSafeToParse (deep, SessionFileFormat::maximumNesting));

    // Closed and self-closed elements, comments, CDATA and quoted '>' do not count as depth.
    const auto wide = "<r>" + juce::String::repeatedString ("<a x=\"<b>\"><!-- <c> --><![CDATA[<d>]]></a><e/>", 1000) + "</r>";
    // Only r and a are open at the same time, so the depth stays within 3 through all 1000
    // repeats. If one kind of closing or quoting were missed, the count would grow with each
    // repeat and pass the limit.
    EXPECT_TRUE (SessionFileFormat::isSafeToParse (wide, 3));
    EXPECT_TRUE (SessionFileFormat::isSafeToParse ("<a><b><c/></b></a>", 2));
    // The same three names as above, but c is now opened and closed as a pair, which makes a third
    // level and passes the limit of 2.
    EXPECT_FALSE (SessionFileFormat::isSafeToParse ("<a><b><c></c></b></a>", 2));
}

} // namespace
} // namespace SessionFileFormatTests
