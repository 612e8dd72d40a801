#pragma once

#include "processor/SessionState.h"

#include <juce_core/juce_core.h>

/** The session file (".qfnsession"): an XML document with the root QuillfenSession, one
    workspace element and one slot element per written slot. Writes the text of a
    SessionState and reads one back with every check, without touching anything else.

    Reading is defensive: the size and the element nesting of a file are checked before the
    text reaches the XML parser, and documents with a document type declaration are refused
    (session files never carry one, and entity expansion would let a small file grow without
    bound). */
class SessionFileFormat
{
public:
    /** Why a file could not be opened as a session; `ok` when it could. */
    enum class Status { ok, missing, unreadable, notQuillfenSession, noVersion, newerVersion };

    struct ReadResult
    {
        Status status = Status::ok;
        SessionState state;
    };

    /** The only version this program writes and reads. */
    static constexpr int currentVersion = 1;
    /** A session file is a few hundred bytes; anything larger than this is not one. */
    static constexpr juce::int64 maximumFileBytes = 1024 * 1024;
    /** A session nests two elements deep; a little room for foreign but harmless files. */
    static constexpr int maximumNesting = 32;

    static constexpr const char* fileExtension = ".qfnsession";
    static constexpr const char* openErrorTitle = "Could not open that session";

    /** The file's text: UTF-8, CR LF line ends, the framework's default XML form. The
        workspace's view is written only when it is not empty; slots with an empty path are
        left out. */
    static juce::String toText (const SessionState& state);

    /** Reads a session from a file: `missing` when it is not an existing file, `unreadable`
        when it is too large, cannot be read, is not UTF-8 or is not a whole XML document
        that may be parsed safely, and the content checks of readText otherwise. */
    static ReadResult readFile (const juce::File& file);

    /** Reads a session from its text. Missing or odd values take their defaults or are
        clamped; only a document that stops before its root is closed, or the root's name
        and version, can fail the read. */
    static ReadResult readText (const juce::String& text);

    /** The message shown for a failed read (empty for `ok`). */
    static juce::String messageFor (Status status);

    /** Integer attribute rule: the leading decimal digits after white space and an optional
        sign; no digits read as 0; values beyond the int range saturate. */
    static int parseInteger (const juce::String& text) noexcept;

    /** Boolean attribute rule: true when the first character after white space is one of
        1, t, y, T or Y. */
    static bool parseBool (const juce::String& text) noexcept;

    /** A time or cursor attribute: the framework's double parse, with negative, infinite and
        not-a-number values read as 0. */
    static double parseSeconds (const juce::String& text);

    /** True when `text` opens no more than `limit` nested elements and declares no document
        type; comments, processing instructions and CDATA sections are skipped. */
    static bool isSafeToParse (const juce::String& text, int limit);
};
