// Damaged copies of a session file and of an update feed through their readers, with the
// same fixed-seed damage as the audio files' mutation test: every read ends with a status,
// a copy cut before its closing tag or brace never reads as good, and what a read accepts
// stays within the ranges the readers promise. Run under ASan and UBSan, this is the
// readers' fuzz test.
#include "app/KestovarUpdateService.h"
#include "app/SessionFileFormat.h"
#include "support/ByteMutator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MutatedReaderTests
{
namespace
{

using quillfen::test::ByteMutator;

namespace
{
    constexpr int copies = 300;
    constexpr std::int64_t seed = 0x5eed18;

    juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

    /** True when the damaged copy ends before the last byte of `closing` in the original. */
    bool cutBefore (const ByteMutator::Copy& copy, const juce::MemoryBlock& original, const juce::String& closing)
    {
        const auto text = original.toString();
        return copy.cut && (int) copy.bytes.getSize() <= text.lastIndexOf (closing) + closing.length() - 1;
    }
}

TEST (MutatedSessionFile, EveryCopyReadsWithAStatusAndKeepsItsValuesInRange)
{
    SessionState state;
    state.slots[0] = { "/music/A Mix.wav", "A Mix.wav", 12.5 };
    state.slots[2] = { "/music/C & D <1>.wav", juce::String::fromUTF8 ("Caf\xc3\xa9"), 3.25 };
    state.selectedSlot = 2;
    state.referenceSlot = 0;
    state.match = true;
    state.fileSource = true;
    state.linkedCursorSeconds = 3.0;
    state.liveLineResponse = 2;
    state.view = "history";
    const auto original = bytesOf (SessionFileFormat::toText (state));
    ASSERT_EQ (SessionFileFormat::readText (original.toString()).status, SessionFileFormat::Status::ok);

    juce::TemporaryFile file (SessionFileFormat::fileExtension);
    ByteMutator mutator (seed);
    int accepted = 0, refused = 0;
    for (int i = 0; i < copies; ++i)
    {
        const auto copy = mutator.next (original);
        ASSERT_TRUE (file.getFile().replaceWithData (copy.bytes.getData(), copy.bytes.getSize()));
        const auto result = SessionFileFormat::readFile (file.getFile());
        const auto trace = "copy " + juce::String (i) + " (" + copy.description + ")";

        if (result.status != SessionFileFormat::Status::ok)
        {
            ++refused;
            EXPECT_TRUE (SessionFileFormat::messageFor (result.status).isNotEmpty()) << trace;
            continue;
        }
        ++accepted;
        EXPECT_FALSE (cutBefore (copy, original, "</QuillfenSession>")) << trace << " read as a whole session";
        const auto& s = result.state;
        EXPECT_TRUE (s.selectedSlot >= 0 && s.selectedSlot <= 3) << trace;
        EXPECT_TRUE (s.referenceSlot >= -1 && s.referenceSlot <= 3) << trace;
        EXPECT_TRUE (s.liveLineResponse >= 0 && s.liveLineResponse <= 2) << trace;
        EXPECT_TRUE (std::isfinite (s.linkedCursorSeconds) && s.linkedCursorSeconds >= 0.0) << trace;
        for (const auto& slot : s.slots)
            EXPECT_TRUE (std::isfinite (slot.cursorSeconds) && slot.cursorSeconds >= 0.0) << trace;
    }
    // The copies reach both ends: some survive their damage, some are refused for it.
    EXPECT_GT (accepted, 0);
    EXPECT_GT (refused, 0);
}

TEST (MutatedUpdateFeed, EveryCopyReadsAsAVersionOrNoneAndACutFeedAsNone)
{
    const auto original = bytesOf ("{\"product\": \"quillfen\", \"channel\": \"stable\", \"latestStable\": \"1.1.1\", "
                                   "\"notes\": [\"Faster analysis\", {\"url\": \"https://example.invalid/\"}]}");
    const auto announced = KestovarUpdate::Service::announcedVersion (original, "quillfen");
    ASSERT_TRUE (announced.valid);

    ByteMutator mutator (seed, 64);
    int valid = 0, invalid = 0;
    for (int i = 0; i < copies; ++i)
    {
        const auto copy = mutator.next (original);
        const auto version = KestovarUpdate::Service::announcedVersion (copy.bytes, "quillfen");
        const auto trace = "copy " + juce::String (i) + " (" + copy.description + ")";
        if (! version.valid)
        {
            ++invalid;
            EXPECT_TRUE (version.major == 0 && version.minor == 0 && version.patch == 0) << trace;
            continue;
        }
        ++valid;
        EXPECT_FALSE (cutBefore (copy, original, "}")) << trace << " read as a whole feed";
        EXPECT_TRUE (version.major >= 0 && version.minor >= 0 && version.patch >= 0) << trace;
    }
    EXPECT_GT (valid, 0);
    EXPECT_GT (invalid, 0);
}

} // namespace
} // namespace MutatedReaderTests
