/*
 * Converts a SessionState to XML text and back. Reading passes through gates in a fixed order:
 * readFile() checks size and encoding, readText() checks nesting and the document's end before
 * parsing, then the root name and version. Only after these are the workspace and slot values
 * taken over, each one clamped or defaulted on its own, so a single odd value does not reject the
 * session. A failure at any gate returns a status with a default state, and messageFor() turns
 * that status into the text for the user.
 */
#include "app/SessionFileFormat.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace
{
    bool namesMatch (const juce::XmlElement& element, const char* name)
    {
        // Element names match in any letter case, so "Slot" is accepted as "slot"; attribute names
        // are looked up as written.
        return element.getTagName().equalsIgnoreCase (name);
    }

    /** The file name (with extension) of a path as written, whether or not it is absolute. */
    juce::String fileNameOf (const juce::String& path)
    {
        // The path may come from another machine and need not be a valid absolute path here, so it
        // is split without the checks of the File constructor.
        return juce::File::createFileWithoutCheckingPath (path).getFileName();
    }

    /** Skips past `terminator` from `position`; returns npos when it never comes. */
    std::size_t skipPast (std::string_view text, std::size_t position, std::string_view terminator)
    {
        // The result is the index just after the terminator: in "<?x?>" a search for "?>" from 2
        // finds 3 and returns 5.
        const auto found = text.find (terminator, position);
        return found == std::string_view::npos ? found : found + terminator.size();
    }
}

juce::String SessionFileFormat::toText (const SessionState& state)
{
    juce::XmlElement root ("QuillfenSession");
    root.setAttribute ("version", currentVersion);

    // The root owns the child elements it creates, so these raw pointers need no delete.
    auto* workspace = root.createNewChildElement ("workspace");
    workspace->setAttribute ("selectedSlot", state.selectedSlot);
    workspace->setAttribute ("referenceSlot", state.referenceSlot);
    // Written as "1" or "0", both of which parseBool() reads back.
    workspace->setAttribute ("match", state.match ? "1" : "0");
    workspace->setAttribute ("positionLink", state.positionLink ? "1" : "0");
    workspace->setAttribute ("source", state.fileSource ? "file" : "live");
    workspace->setAttribute ("linkedCursorSeconds", state.linkedCursorSeconds);
    workspace->setAttribute ("liveLineResponse", state.liveLineResponse);
    if (state.view.isNotEmpty())
        workspace->setAttribute ("view", state.view);

    for (int index = 0; index < (int) state.slots.size(); ++index)
    {
        const auto& slot = state.slots[(size_t) index];
        // The index attribute records the slot's position, so leaving out empty slots does not
        // shift the others: slots 0 and 2 come back as 0 and 2.
        if (slot.path.isEmpty())
            continue;

        auto* element = root.createNewChildElement ("slot");
        element->setAttribute ("index", index);
        element->setAttribute ("path", slot.path);
        element->setAttribute ("name", slot.name);
        element->setAttribute ("cursorSeconds", slot.cursorSeconds);
    }

    // The default text form: the UTF-8 declaration, CR LF line ends, attribute lists
    // wrapped at 60 columns.
    return root.toString();
}

SessionFileFormat::ReadResult SessionFileFormat::readFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return { Status::missing, {} };

    // Refused before reading, so an oversized file is never loaded into memory.
    if (file.getSize() > maximumFileBytes)
        return { Status::unreadable, {} };

    // The size is checked again on what is actually read, in case the file grows meanwhile.
    juce::FileInputStream input (file);
    if (! input.openedOk())
        return { Status::unreadable, {} };

    juce::MemoryBlock bytes;
    // Asking for one byte more than the limit makes growth visible: 1048577 bytes read means the
    // file is too large, whereas exactly 1048576 is still accepted.
    input.readIntoMemoryBlock (bytes, maximumFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maximumFileBytes || input.getStatus().failed())
        return { Status::unreadable, {} };

    // Session files are UTF-8. The framework's string decoder trusts its input to be: bytes
    // that are not would make it write past the string it builds.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()))
        return { Status::unreadable, {} };

    return readText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

SessionFileFormat::ReadResult SessionFileFormat::readText (const juce::String& text)
{
    ReadResult result;

    // This must run before the parser, which recurses into nested elements and could exhaust the
    // stack on a deeply nested text.
    if (! isSafeToParse (text, maximumNesting))
        return { Status::unreadable, {} };

    // The framework's parser accepts a document that stops inside its root's start or end
    // tag: a file cut short would open as an emptier session. A whole document ends with
    // the '>' that closes its root (or a comment after it).
    if (! text.trimEnd().endsWithChar ('>'))
        return { Status::unreadable, {} };

    juce::XmlDocument document (text);
    // The false asks for the whole document, not just the outermost element, since the children
    // are read below.
    const auto root = document.getDocumentElement (false);
    if (root == nullptr)
        return { Status::unreadable, {} };

    if (! namesMatch (*root, "QuillfenSession"))
        return { Status::notQuillfenSession, {} };

    // A missing or non-numeric version such as "v1" gives 0 and is reported as noVersion.
    const int version = root->hasAttribute ("version") ? parseInteger (root->getStringAttribute ("version")) : 0;
    if (version <= 0)
        return { Status::noVersion, {} };
    // With currentVersion at 1 and values up to 0 already gone, any difference means a higher
    // number. Raising currentVersion would make older files land here too, so this test has to
    // change with it.
    if (version != currentVersion)
        return { Status::newerVersion, {} };

    auto& state = result.state;
    for (auto* child : root->getChildIterator())
    {
        if (! namesMatch (*child, "workspace"))
            continue;

        const auto& workspace = *child;
        const auto attribute = [&workspace] (const char* name) { return workspace.getStringAttribute (name); };
        // Absent attributes leave the SessionState default in place. A present value is clamped,
        // so "7" selects slot 3.
        if (workspace.hasAttribute ("selectedSlot"))
            state.selectedSlot = juce::jlimit (0, 3, parseInteger (attribute ("selectedSlot")));
        if (workspace.hasAttribute ("referenceSlot"))
        {
            // An out-of-range reference becomes -1, meaning none, rather than being clamped: "7"
            // must not turn slot 3 into the reference.
            const int reference = parseInteger (attribute ("referenceSlot"));
            state.referenceSlot = reference >= 0 && reference <= 3 ? reference : -1;
        }
        if (workspace.hasAttribute ("match"))
            state.match = parseBool (attribute ("match"));
        if (workspace.hasAttribute ("positionLink"))
            state.positionLink = parseBool (attribute ("positionLink"));
        // Anything but "file", including a missing attribute, means live.
        state.fileSource = attribute ("source").equalsIgnoreCase ("file");
        if (workspace.hasAttribute ("linkedCursorSeconds"))
            state.linkedCursorSeconds = parseSeconds (attribute ("linkedCursorSeconds"));
        if (workspace.hasAttribute ("liveLineResponse"))
            state.liveLineResponse = juce::jlimit (0, 2, parseInteger (attribute ("liveLineResponse")));
        state.view = attribute ("view");
        // Only the first workspace element counts; later ones are ignored.
        break;
    }

    for (auto* child : root->getChildIterator())
    {
        if (! namesMatch (*child, "slot") || ! child->hasAttribute ("index"))
            continue;

        const int index = parseInteger (child->getStringAttribute ("index"));
        // The index is used for the array access below, so values outside 0 to 3 are skipped
        // rather than clamped onto another slot.
        if (index < 0 || index > 3)
            continue;

        SessionState::Slot slot;
        slot.path = child->getStringAttribute ("path");
        slot.name = child->getStringAttribute ("name");
        slot.cursorSeconds = parseSeconds (child->getStringAttribute ("cursorSeconds"));
        // A slot without a name shows its file name: "/music/mix.wav" gives "mix.wav".
        if (slot.name.isEmpty() && slot.path.isNotEmpty())
            slot.name = fileNameOf (slot.path);
        // When two slot elements share an index, the later one replaces the earlier one
        // completely.
        state.slots[(size_t) index] = slot;
    }

    // This has to wait until all slots are read: a reference to a slot without a path is dropped.
    if (state.referenceSlot >= 0 && state.slots[(size_t) state.referenceSlot].path.isEmpty())
        state.referenceSlot = -1;

    return result;
}

juce::String SessionFileFormat::messageFor (Status status)
{
    switch (status)
    {
        case Status::missing:            return "That session file no longer exists.";
        case Status::unreadable:         return "This file could not be read as a session.";
        case Status::notQuillfenSession: return "This is not a Quillfen session.";
        case Status::noVersion:          return "This session does not say what version it is.";
        case Status::newerVersion:       return "This session was saved by a newer version of Quillfen.";
        case Status::ok:                 break;
    }
    return {};
}

int SessionFileFormat::parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    // Capping after each digit keeps value small enough that the next multiplication cannot
    // overflow, however long the number is. The cap is one above INT_MAX so that INT_MIN can still
    // be reached after negation.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<long long> (value * 10 + (*p - '0'), (long long) INT_MAX + 1);

    value = negative ? -value : value;
    // "99999999999" is capped at 2147483648 and limited here to 2147483647; with a minus sign it
    // becomes -2147483648, which already fits.
    return (int) juce::jlimit<long long> (INT_MIN, INT_MAX, value);
}

bool SessionFileFormat::parseBool (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    // Only one character decides, so "true" and "10" are true, while "on" and an empty text are
    // false.
    const auto c = *p;
    return c == '1' || c == 't' || c == 'y' || c == 'T' || c == 'Y';
}

double SessionFileFormat::parseSeconds (const juce::String& text)
{
    auto p = text.getCharPointer();
    // Text without a number, including the empty text of a missing attribute, reads as 0.
    const double value = juce::CharacterFunctions::readDoubleValue (p);
    return std::isfinite (value) && value > 0.0 ? value : 0.0;
}

bool SessionFileFormat::isSafeToParse (const juce::String& text, int limit)
{
    const std::string bytes = text.toStdString();
    const std::string_view view (bytes);
    constexpr auto npos = std::string_view::npos;

    // Counts the elements open at the current position. For "<a><b/></a>" it goes to 1, stays at 1
    // for the self-closing tag, and returns to 0.
    int depth = 0;
    std::size_t i = 0;
    while ((i = view.find ('<', i)) != npos)
    {
        const auto rest = view.substr (i);
        // The order of these tests matters: comments and CDATA sections also begin with "<!" and
        // must be recognised before that prefix is refused as a declaration.
        if (rest.starts_with ("<?"))
            i = skipPast (view, i + 2, "?>");
        else if (rest.starts_with ("<!--"))
            i = skipPast (view, i + 4, "-->");
        else if (rest.starts_with ("<![CDATA["))
            i = skipPast (view, i + 9, "]]>");
        else if (rest.starts_with ("<!"))
            return false;
        else if (rest.starts_with ("</"))
        {
            --depth;
            i = skipPast (view, i + 2, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            // Quotes are tracked because a '>' may stand inside a value: in name="a>b" the tag
            // does not end there. An apostrophe inside double quotes does not close them.
            std::size_t end = i + 1;
            for (; end < view.size(); ++end)
            {
                const char c = view[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= view.size())
                return depth < limit; // unterminated: the parser rejects it without recursing further
            // A tag ending in "/>" opens no level, so depth is raised only for the others. With a
            // limit of 32, the 33rd nested opening tag fails.
            if (view[end - 1] != '/' && ++depth > limit)
                return false;
            i = end + 1;
        }

        // An unterminated comment, instruction, CDATA section or closing tag runs to the end of
        // the text, so no further element can open.
        if (i == npos)
            return true;
    }
    return true;
}
