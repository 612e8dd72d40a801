/*
 * Checks a helper that replaces a text file as a whole and parses JSON only after screening it.
 * The write tests work in a temporary folder and look at both the target's content and the folder
 * listing, so that a failed write must leave the old file and nothing else. The remaining tests
 * try the nesting check and the number check on their own, then parseJson, which must refuse what
 * either check refuses.
 */
#include "processor/SafeTextFile.h"
#include "support/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace SafeTextFileTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Folders are listed as well, so a leftover of either kind shows up. Sorting makes the
        // result independent of the order in which the file system returns entries.
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    bool parses (const std::string& text, int nestingLimit = 32)
    {
        juce::var result;
        return SafeTextFile::parseJson (text.data(), text.size(), nestingLimit, result);
    }
}

TEST (SafeTextFile, ReplacesTheWholeContentAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const auto target = folder.file ("batch.json");
    // The old content is longer than the new, so overwriting without truncating would leave a
    // visible tail.
    ASSERT_TRUE (target.replaceWithText ("a much longer previous content than the new one"));

    const auto text = juce::String::fromUTF8 ("{\"credit\": \"Mastered by Dorvanne – ∞\"}");
    ASSERT_TRUE (SafeTextFile::writeReplacing (target, text));

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written.toString(), text);
    // The dash and the infinity sign take three bytes each in UTF-8. Comparing byte counts also
    // rules out an added byte order mark or converted line ends.
    EXPECT_EQ (written.getSize(), text.getNumBytesAsUTF8());
    EXPECT_EQ (filesIn (folder.path()), juce::StringArray ({ "batch.json" }));
}

TEST (SafeTextFile, FailedWritesLeaveTheOldFileByteForByte)
{
    TemporaryFolder folder;
    const auto target = folder.file ("batch.json");
    ASSERT_TRUE (target.replaceWithText ("the last good content"));

    // The first two writers report success but deliver half the data or one byte too few, so the
    // result must depend on what arrived and not just on the return value. The third reports the
    // failure itself.
    const SafeTextFile::WriteBytes failures[] = {
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size / 2); return true; },
        [] (juce::OutputStream& out, const void* data, size_t size) { out.write (data, size - 1); return true; },
        [] (juce::OutputStream&, const void*, size_t) { return false; },
    };
    for (const auto& failure : failures)
    {
        EXPECT_FALSE (SafeTextFile::writeReplacing (target, "new content that does not arrive", failure));
        EXPECT_EQ (target.loadFileAsString(), "the last good content");
        EXPECT_EQ (filesIn (folder.path()), juce::StringArray ({ "batch.json" }));
    }
}

TEST (SafeTextFile, UnwritablePlacesFailAndAFolderStays)
{
    TemporaryFolder folder;
    const auto folderTarget = folder.file ("folder.json");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (SafeTextFile::writeReplacing (folderTarget, "{}"));
    EXPECT_TRUE (folderTarget.isDirectory());

    const auto plain = folder.file ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("plain"));
    // The parent of this target is a regular file, so nothing can be created beneath it, and that
    // file must not be changed either.
    EXPECT_FALSE (SafeTextFile::writeReplacing (plain.getChildFile ("batch.json"), "{}"));
    EXPECT_EQ (plain.loadFileAsString(), "plain");
    EXPECT_EQ (filesIn (folder.path()), juce::StringArray ({ "folder.json", "plain.txt" }));
}

// A limit of 3 allows depth 3 and refuses depth 4. Single quotes open a string just as double
// quotes do, and an escaped quote does not end one. The check judges depth alone, so unbalanced
// closing brackets pass.
TEST (SafeTextFile, NestingCountsBracketsOutsideStringsOnly)
{
    const struct
    {
        std::string text;
        int limit;
        bool within;
    } cases[] = {
        { "[[[]]]", 3, true },
        { "[[[[]]]]", 3, false },
        { "{\"a\": [{\"b\": []}]}", 4, true },
        { "{\"a\": [{\"b\": []}]}", 3, false },
        { "[\"[[[[[[\"]", 1, true },
        { "['[[[[[[']", 1, true },
        { "[\"\\\"[[[[\"]", 1, true },
        { "]]]]]][[[", 3, true },
        { std::string (100000, '['), 32, false },
    };
    // The message is cut to 40 characters because one case is 100000 brackets long.
    for (const auto& c : cases)
        EXPECT_EQ (SafeTextFile::nestingWithinLimit (c.text.data(), c.text.size(), c.limit), c.within) << c.text.substr (0, 40);
}

// The limit goes by digits, not by value: 18 integer digits pass and 19 are refused, even where
// the number would fit in 64 bits. The sign is not counted, and a long fraction is accepted. An
// exponent passes with nine digits and fails with ten. Digits inside a string are ignored.
TEST (SafeTextFile, NumbersTooLongForTheParserAreRefused)
{
    const struct
    {
        std::string text;
        bool within;
    } cases[] = {
        { "[123456789012345678]", true },
        { "[-123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[99999999999999999999999999]", false },
        { "[0.000012345678901234567890123]", true },
        { "[1.5e123456789]", true },
        { "[1.5e-1234567890]", false },
        { "[1E+12345678901]", false },
        { "[\"12345678901234567890123\"]", true },
        { "{\"a\": 1, \"b\": [1.25, 2e5]}", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SafeTextFile::numbersWithinRange (c.text.data(), c.text.size()), c.within) << c.text;
}

TEST (SafeTextFile, ParsesOnlyWholeSafeJsonObjectsAndArrays)
{
    EXPECT_TRUE (parses ("{\"version\": 1, \"tracks\": []}"));
    EXPECT_TRUE (parses ("[1, 2, 3]"));
    EXPECT_TRUE (parses (std::string (32, '[') + std::string (32, ']')));

    EXPECT_FALSE (parses (std::string (33, '[') + std::string (33, ']')));
    // The same text passes under a higher limit, which shows that depth alone caused the refusal
    // above.
    EXPECT_TRUE (parses (std::string (33, '[') + std::string (33, ']'), 64));
    EXPECT_FALSE (parses (std::string (100000, '[')));
    EXPECT_FALSE (parses (""));
    EXPECT_FALSE (parses ("   "));
    // A bare number or string is valid JSON but is refused, because the top level has to be an
    // object or an array.
    EXPECT_FALSE (parses ("42"));
    EXPECT_FALSE (parses ("\"text\""));
    EXPECT_FALSE (parses ("{\"version\": 1, \"tracks\": ["));
    EXPECT_FALSE (parses ("not json at all"));
    EXPECT_FALSE (parses ("{\"bytes\": 12345678901234567890123}"));
    // These three texts are broken UTF-8: a lead byte without its continuation, bytes that cannot
    // start a character, and a three-byte character cut off by the end of the text.
    EXPECT_FALSE (parses ("[\"\xc3\"]"));
    EXPECT_FALSE (parses ("[\"\xff\xfe\x80\"]"));
    EXPECT_FALSE (parses ("[\"cut \xe2\x88"));

    juce::var result;
    // A hex escape runs on for as long as hex digits follow; the letter s ends this one, but a
    // letter from a to f would become part of it.
    const std::string text = "{\"credit\": \"Mastered by \xc3\x85sa\", \"n\": [1, 2.5]}";
    ASSERT_TRUE (SafeTextFile::parseJson (text.data(), text.size(), 32, result));
    EXPECT_EQ (result["credit"].toString(), juce::String::fromUTF8 ("Mastered by \xc3\x85sa"));
    EXPECT_EQ ((double) result["n"][1], 2.5);

    // A refused text leaves nothing behind.
    EXPECT_FALSE (SafeTextFile::parseJson ("[", 1, 32, result));
    EXPECT_TRUE (result.isVoid());
}

} // namespace
} // namespace SafeTextFileTests
