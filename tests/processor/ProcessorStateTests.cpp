/*
 * Checks how the processor saves its settings and reads them back: an XML text inside a small
 * binary wrapper. The helpers build wrappers and documents by hand, so the tests can feed the
 * reader input that the writer would not produce. Writing is compared byte for byte with fixed
 * texts. Reading is checked by presetting members, applying a state and looking at what changed:
 * valid data sets absent or unknown settings to fixed values, while malformed data must leave
 * everything alone. The round trip at the end joins both directions.
 */
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ProcessorStateTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
    /** The state wrapper around `text`: "VC2!", the little-endian length, the text and a
        zero byte. `storedLength` overrides the length field when not negative. */
    std::string wrap (const std::string& text, std::int64_t storedLength = -1)
    {
        // The parameter is 64 bits wide so that −1 can mean "use the real size" while 0 and
        // lengths up to 0xffffffff remain possible as overrides. The real size leaves out the
        // closing zero byte.
        const auto length = (std::uint32_t) (storedLength >= 0 ? storedLength : (std::int64_t) text.size());
        std::string bytes = "VC2!";
        // Lowest byte first, independent of the machine's byte order: 380 = 0x17c becomes 7c 01 00
        // 00.
        for (int i = 0; i < 4; ++i)
            bytes += (char) ((length >> (8 * i)) & 0xff);
        bytes += text;
        bytes += '\0';
        return bytes;
    }

    std::string stateBytes (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        // The size is passed along because the wrapper contains zero bytes, at which a plain C
        // string would end. An empty block is handled apart, as its data pointer may be null.
        return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    void applyState (Processor& p, const std::string& bytes) { p.setStateInformation (bytes.data(), (int) bytes.size()); }

    /** A state document holding one element with the given attributes. */
    std::string document (const std::string& attributes)
    {
        // The attributes are inserted as they are, without escaping, so a caller can also pass
        // deliberately odd values but must supply the quotes.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillfenState " + attributes + "/>";
    }

    /** Every saved member set away from its default. */
    void setEverything (Processor& p)
    {
        p.viewIndex = 3;
        p.colorMode = 1;
        p.spectralBars = true;
        p.spectralSpectrogram = false;
        p.followHost = true;
        p.liveSpectrum.lineResponse = 2;
        p.spectralSource = 4;
        p.spectralBarsDual = true;
        // Left off on purpose beside spectralBars. The foreground is saved as one word, and a
        // state with both flags set would load with the bars off. Tests that need this flag set it
        // themselves after this call.
        p.spectralThirdOctave = false;
        p.thirdOctaveScope = 1;
        p.thirdOctaveSource = 2;
        p.waveSpectralColour = true;
        p.loudnessMatch = true;
        // A value with no exact binary form, so the round trip also tests that enough decimal
        // digits are written.
        p.auditionLowHz = 123.456f;
        p.auditionHighHz = 4321.5f;
    }
} // namespace

TEST (ProcessorState, DefaultStateBytesAreTheDocumentedWrapper)
{
    auto p = makeStandaloneProcessor();
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillfenState viewName=\"spectral\" colorMode=\"kestovar\" "
        "spectralBars=\"0\" spectralSpectrogram=\"1\" followHost=\"0\" liveLineResponse=\"1\" spectralSource=\"stereo\" "
        "spectralBarsDual=\"0\" spectralForeground=\"line\" thirdOctaveScope=\"moment\" thirdOctaveSource=\"lr\" "
        "waveSpectralColour=\"0\" loudnessMatch=\"0\" auditionLowHz=\"200.0\" auditionHighHz=\"2000.0\"/>";
    // Ties the text to the length bytes written by hand below: 0x7c + 0x01 × 256 = 124 + 256 =
    // 380. A changed attribute fails here first, with a clear number.
    ASSERT_EQ (text.size(), 380u);
    // "VC2!", 380 = 0x17c little-endian, the text, a zero byte: 389 bytes in all.
    const std::string expected = std::string ("VC2!\x7c\x01\x00\x00", 8) + text + std::string (1, '\0');
    // The expected bytes are built without wrap, so this also serves as the check on the layout
    // that wrap uses in the other tests.
    EXPECT_EQ (stateBytes (*p), expected);
}

TEST (ProcessorState, EveryWordAndNumberIsWrittenAsTheTableSays)
{
    auto p = makeStandaloneProcessor();
    setEverything (*p);
    // Now the bars and the third-octave flag are both on. The writer keeps spectralBars="1" but
    // names "third-octave" as the foreground, so that word wins over "bars".
    p->spectralThirdOctave = true;
    // Both edges lie below the 20 Hz at which the band solo starts. They must still be written as
    // they are, not as the limited values.
    p->auditionLowHz = 5.0f;
    p->auditionHighHz = 10.0f;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillfenState viewName=\"analysis\" colorMode=\"rainbow\" "
        "spectralBars=\"1\" spectralSpectrogram=\"0\" followHost=\"1\" liveLineResponse=\"2\" spectralSource=\"side\" "
        "spectralBarsDual=\"1\" spectralForeground=\"third-octave\" thirdOctaveScope=\"programme\" thirdOctaveSource=\"right\" "
        "waveSpectralColour=\"1\" loudnessMatch=\"1\" auditionLowHz=\"5.0\" auditionHighHz=\"10.0\"/>";
    const auto bytes = stateBytes (*p);
    // Nine bytes surround the text: four of magic, four of length and the closing zero.
    ASSERT_EQ (bytes.size(), text.size() + 9);
    EXPECT_EQ (bytes.substr (8, text.size()), text);
    EXPECT_EQ (bytes, wrap (text));
}

TEST (ProcessorState, AbsentAttributesGiveTheDefaults)
{
    auto p = makeStandaloneProcessor();
    // Starting away from the defaults shows that absent attributes are actively set back. On a
    // fresh processor, a reader that ignored them would pass as well.
    setEverything (*p);
    p->spectralThirdOctave = true;
    applyState (*p, wrap ("<QuillfenState/>"));

    EXPECT_EQ (p->viewIndex, 0);
    EXPECT_EQ (p->colorMode, 0);
    EXPECT_FALSE (p->spectralBars);
    EXPECT_TRUE (p->spectralSpectrogram.load());
    EXPECT_FALSE (p->followHost.load());
    EXPECT_EQ (p->liveSpectrum.lineResponse.load(), 1);
    EXPECT_EQ (p->spectralSource, 0);
    EXPECT_FALSE (p->spectralBarsDual);
    EXPECT_FALSE (p->spectralThirdOctave);
    EXPECT_EQ (p->thirdOctaveScope, 0);
    EXPECT_EQ (p->thirdOctaveSource, 0);
    EXPECT_FALSE (p->waveSpectralColour);
    EXPECT_FALSE (p->loudnessMatch);
    EXPECT_EQ (p->auditionLowHz, 200.0f);
    EXPECT_EQ (p->auditionHighHz, 2000.0f);
}

TEST (ProcessorState, ViewComesFromItsNameOrTheOlderNumber)
{
    const struct { const char* attributes; int view; } cases[] = {
        { "view=\"3\"", 3 },                        // older states: the number
        { "view=\"9\"", 4 },                        // clamped
        { "view=\"-2\"", 0 },
        { "view=\"x\"", 0 },                        // not a number reads as 0
        { "viewName=\"delivery\"", 4 },
        { "viewName=\"Wave\"", 0 },                 // exact words only
        { "viewName=\"bogus\" view=\"3\"", 0 },     // a name, even unknown, wins
        { "viewName=\"history\" view=\"1\"", 2 },
    };
    for (const auto& c : cases)
    {
        auto p = makeStandaloneProcessor();
        // No case expects 1, so a reader that left the view untouched would fail in each row. The
        // words seen in these tests stand for spectral 0, wave 1, history 2, analysis 3 and
        // delivery 4.
        p->viewIndex = 1;
        applyState (*p, wrap (document (c.attributes)));
        EXPECT_EQ (p->viewIndex, c.view) << c.attributes;
    }
}

TEST (ProcessorState, WordsAreExactAndCaseSensitive)
{
    // The third row swaps the words for 0 between the two sources: "lr" belongs to
    // thirdOctaveSource and "stereo" to spectralSource. Each is unknown to the other and falls
    // back to 0. The space after "rainbow" is not trimmed either, unlike the one before "Yes" in
    // the boolean test.
    const struct { const char* attributes; int colorMode, spectralSource, thirdOctaveScope, thirdOctaveSource; } cases[] = {
        { "colorMode=\"rainbow\" spectralSource=\"mid\" thirdOctaveScope=\"programme\" thirdOctaveSource=\"left\"", 1, 3, 1, 1 },
        { "colorMode=\"Rainbow\" spectralSource=\"Mid\" thirdOctaveScope=\"Programme\" thirdOctaveSource=\"LEFT\"", 0, 0, 0, 0 },
        { "colorMode=\"rainbow \" spectralSource=\"lr\" thirdOctaveScope=\"moment\" thirdOctaveSource=\"stereo\"", 0, 0, 0, 0 },
        { "spectralSource=\"right\" thirdOctaveSource=\"side\"", 0, 2, 0, 4 },
    };
    for (const auto& c : cases)
    {
        auto p = makeStandaloneProcessor();
        applyState (*p, wrap (document (c.attributes)));
        EXPECT_EQ (p->colorMode, c.colorMode) << c.attributes;
        EXPECT_EQ (p->spectralSource, c.spectralSource) << c.attributes;
        EXPECT_EQ (p->thirdOctaveScope, c.thirdOctaveScope) << c.attributes;
        EXPECT_EQ (p->thirdOctaveSource, c.thirdOctaveSource) << c.attributes;
    }
}

TEST (ProcessorState, BooleansAndTheLineResponseReadAsTheFrameworkReadsThem)
{
    // The framework skips leading spaces and looks at the first character only: 1, t, T, y or Y
    // mean true. Hence " Yes" and "T" are true, while "2" is false although it is not zero.
    const struct { const char* value; bool flag; } booleans[] = {
        { "1", true }, { "true", true }, { " Yes", true }, { "T", true }, { "0", false }, { "no", false }, { "", false }, { "2", false },
    };
    for (const auto& b : booleans)
    {
        auto p = makeStandaloneProcessor();
        const std::string v = b.value;
        // No spectralForeground is given, as it could override the bars flag; without it,
        // spectralBars is taken as read.
        applyState (*p, wrap (document ("spectralBars=\"" + v + "\" spectralSpectrogram=\"" + v + "\" followHost=\"" + v
                                   + "\" spectralBarsDual=\"" + v + "\" waveSpectralColour=\"" + v + "\" loudnessMatch=\"" + v + "\"")));
        EXPECT_EQ (p->spectralBars, b.flag) << b.value;
        EXPECT_EQ (p->spectralSpectrogram.load(), b.flag) << b.value;
        EXPECT_EQ (p->followHost.load(), b.flag) << b.value;
        EXPECT_EQ (p->spectralBarsDual, b.flag) << b.value;
        EXPECT_EQ (p->waveSpectralColour, b.flag) << b.value;
        EXPECT_EQ (p->loudnessMatch, b.flag) << b.value;
    }

    // Numbers are limited to 0 to 2, so 7 becomes 2 and −1 becomes 0. Text that is no number reads
    // as 0, which differs from the default of 1 used when the attribute is absent.
    const struct { const char* value; int response; } responses[] = { { "0", 0 }, { "2", 2 }, { "7", 2 }, { "-1", 0 }, { "fast", 0 } };
    for (const auto& r : responses)
    {
        auto p = makeStandaloneProcessor();
        applyState (*p, wrap (document (std::string ("liveLineResponse=\"") + r.value + "\"")));
        EXPECT_EQ (p->liveSpectrum.lineResponse.load(), r.response) << r.value;
    }
}

TEST (ProcessorState, ForegroundDecidesBetweenLineBarsAndThirdOctave)
{
    // A known foreground word decides both flags, whatever spectralBars says: the first row has
    // the bars at 1 and still ends with them off. With an unknown or absent word, spectralBars
    // decides and the third-octave flag goes off.
    const struct { const char* attributes; bool bars, thirdOctave; } cases[] = {
        { "spectralBars=\"1\" spectralForeground=\"third-octave\"", false, true },
        { "spectralBars=\"0\" spectralForeground=\"bars\"", true, false },
        { "spectralBars=\"1\" spectralForeground=\"line\"", false, false },
        { "spectralBars=\"1\" spectralForeground=\"spectrogram\"", true, false }, // unknown: bars as read
        { "spectralBars=\"0\"", false, false },
    };
    for (const auto& c : cases)
    {
        auto p = makeStandaloneProcessor();
        // Preset to true, so the rows that expect false show that the flag is cleared and not just
        // left at its default.
        p->spectralThirdOctave = true;
        applyState (*p, wrap (document (c.attributes)));
        EXPECT_EQ (p->spectralBars, c.bars) << c.attributes;
        EXPECT_EQ (p->spectralThirdOctave, c.thirdOctave) << c.attributes;
    }
}

TEST (ProcessorState, AuditionEdgesAreKeptAsSavedAndTheBandSoloKeepsToItsRange)
{
    // The band solo limits the low edge to 20 to 20000 Hz and keeps the high edge at least 1.05
    // times above it, up to the same top. From 5 and 10 come 20 and 20 × 1.05 = 21; from 1000 and
    // 1020 come 1000 and 1050. For 30000 and 100 the low edge becomes 20000, and as 21000 would
    // pass the top, both end at 20000. 1e40 is finite as a double but not as a float.
    const struct { const char* low; const char* high; float storedLow, storedHigh, bandLow, bandHigh; } cases[] = {
        { "5", "10", 5.0f, 10.0f, 20.0f, 21.0f },
        { "5.0", "10.0", 5.0f, 10.0f, 20.0f, 21.0f },
        { "1000", "1020", 1000.0f, 1020.0f, 1000.0f, 1050.0f },
        { "30000", "100", 30000.0f, 100.0f, 20000.0f, 20000.0f },
        { "250.5", "8000", 250.5f, 8000.0f, 250.5f, 8000.0f },
        { "abc", "-3", 0.0f, -3.0f, 20.0f, 21.0f },    // not a number reads as 0
        { "1e40", "nan", 200.0f, 2000.0f, 200.0f, 2000.0f }, // no finite float: the defaults
    };
    for (const auto& c : cases)
    {
        auto p = makeStandaloneProcessor();
        applyState (*p, wrap (document (std::string ("auditionLowHz=\"") + c.low + "\" auditionHighHz=\"" + c.high + "\"")));
        // The members keep the saved numbers, even reversed or negative ones, so that saving again
        // loses nothing. Only the copies in auditionPath are limited.
        EXPECT_EQ (p->auditionLowHz, c.storedLow) << c.low << " " << c.high;
        EXPECT_EQ (p->auditionHighHz, c.storedHigh) << c.low << " " << c.high;
        // Read straight after the state is applied, with no audio block between, so the band has
        // to be set during the read itself.
        EXPECT_EQ (p->auditionPath.bandLowHz.load(), c.bandLow) << c.low << " " << c.high;
        EXPECT_EQ (p->auditionPath.bandHighHz.load(), c.bandHigh) << c.low << " " << c.high;
    }
}

TEST (ProcessorState, ReadingAStateAlwaysLeavesTheLiveSource)
{
    auto p = makeStandaloneProcessor();
    const auto saved = stateBytes (*p);
    // Set directly, because setAnalysisSource refuses the file source without an analysed session.
    // The saved text has no attribute for the source, so the return to live comes from reading any
    // valid state.
    p->analysisSource = (int) Processor::AnalysisSource::file;
    applyState (*p, saved);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
}

TEST (ProcessorState, MalformedDataChangesNothing)
{
    // The view and colour differ from those that setEverything gives, apart from the colour being
    // the same word, so a damaged copy that was accepted would show in the view.
    const std::string valid = wrap (document ("viewName=\"wave\" colorMode=\"rainbow\""));
    std::string wrongMagic = valid;
    wrongMagic[2] = '3';
    const std::string cases[] = {
        std::string(),
        valid.substr (0, 8),                              // header only
        wrongMagic,
        wrap (document ("viewName=\"wave\""), 0),          // zero length
        wrap ("this is not XML"),
        wrap ("<QuillfenState viewName=\"wave/>"),         // unmatched quote
        wrap ("<QuillfenState viewName/>"),                // attribute without a value
        wrap ("\xff\xfe<QuillfenState viewName=\"wave\"/>"), // not UTF-8
        wrap (std::string ("\0<QuillfenState viewName=\"wave\"/>", 33)), // text ends at once
    };

    for (const auto& bytes : cases)
    {
        auto p = makeStandaloneProcessor();
        setEverything (*p);
        // Reading a valid state switches to the live source, so a source that stays on file shows
        // that the reader gave up before changing anything.
        p->analysisSource = (int) Processor::AnalysisSource::file;
        const auto before = stateBytes (*p);
        // Compared separately because the state bytes hold only the saved edges, not the limited
        // ones used by the band solo.
        const float bandLow = p->auditionPath.bandLowHz.load(), bandHigh = p->auditionPath.bandHighHz.load();

        applyState (*p, bytes);
        // A null pointer with size 0 must be ignored too. It follows each case, so one set of
        // checks covers both calls.
        p->setStateInformation (nullptr, 0);

        // The size identifies the failing case, since the bytes themselves may be unprintable.
        EXPECT_EQ (stateBytes (*p), before) << bytes.size();
        EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::file) << bytes.size();
        EXPECT_EQ (p->auditionPath.bandLowHz.load(), bandLow);
        EXPECT_EQ (p->auditionPath.bandHighHz.load(), bandHigh);
    }
}

TEST (ProcessorState, TextIsReadUpToTheStoredLengthOrTheDataEndAndItsFirstZero)
{
    // A length beyond the data reads to the data's end; the text stops at its first zero.
    const struct { std::string bytes; int view; } cases[] = {
        { wrap (document ("viewName=\"wave\""), 0x7ffffff0), 1 },
        { wrap (document ("viewName=\"history\"") + std::string (1, '\0') + "garbage"), 2 },
        { wrap (document ("viewName=\"delivery\""), 0xfffffff0), 4 },
    };
    // As a signed 32-bit number 0xfffffff0 would be −16, but it has to act like any other length
    // beyond the data. In the second case the stored length includes the zero and the garbage, so
    // only the zero can end the text. No case expects the default view 0.
    for (const auto& c : cases)
    {
        auto p = makeStandaloneProcessor();
        applyState (*p, c.bytes);
        EXPECT_EQ (p->viewIndex, c.view);
    }
}

TEST (ProcessorState, RoundTripRestoresEveryMember)
{
    const auto configure = [] (int variant, Processor& p)
    {
        // Each variant starts from the full set, and variant 0 keeps it unchanged. The others
        // replace only what they name.
        setEverything (p);
        switch (variant)
        {
            // The bars go off when the third-octave flag goes on, since a state with both would
            // not come back the same. View 9 lies above the range.
            case 1: p.spectralBars = false; p.spectralThirdOctave = true; p.viewIndex = 9; p.spectralSource = 1; break;
            // View −4 lies below the range, and the other values take the low ends or words that
            // the full set leaves out.
            case 2: p.spectralBars = false; p.colorMode = 0; p.viewIndex = -4; p.thirdOctaveScope = 0; p.thirdOctaveSource = 3;
                    p.liveSpectrum.lineResponse = 0; p.auditionLowHz = 5.0f; p.auditionHighHz = 10.0f; break;
            // 0.1f and 19999.99f have no exact decimal or binary match, so they come back equal
            // only if the written digits identify the float.
            case 3: p.viewIndex = 1; p.spectralSource = 2; p.thirdOctaveSource = 4; p.auditionLowHz = 0.1f;
                    p.auditionHighHz = 19999.99f; break;
            default: break;
        }
    };

    for (int variant = 0; variant < 4; ++variant)
    {
        auto source = makeStandaloneProcessor();
        configure (variant, *source);
        const auto bytes = stateBytes (*source);

        // A second, fresh processor, so a value can only match through the saved bytes or because
        // it equals the default.
        auto restored = makeStandaloneProcessor();
        applyState (*restored, bytes);

        // The one member that may change: views outside 0 to 4 are saved as the nearest view, so 9
        // returns as 4 and −4 as 0.
        EXPECT_EQ (restored->viewIndex, std::clamp (source->viewIndex, 0, 4)) << variant;
        EXPECT_EQ (restored->colorMode, source->colorMode) << variant;
        EXPECT_EQ (restored->spectralBars, source->spectralBars) << variant;
        EXPECT_EQ (restored->spectralSpectrogram.load(), source->spectralSpectrogram.load()) << variant;
        EXPECT_EQ (restored->followHost.load(), source->followHost.load()) << variant;
        EXPECT_EQ (restored->liveSpectrum.lineResponse.load(), source->liveSpectrum.lineResponse.load()) << variant;
        EXPECT_EQ (restored->spectralSource, source->spectralSource) << variant;
        EXPECT_EQ (restored->spectralBarsDual, source->spectralBarsDual) << variant;
        EXPECT_EQ (restored->spectralThirdOctave, source->spectralThirdOctave) << variant;
        EXPECT_EQ (restored->thirdOctaveScope, source->thirdOctaveScope) << variant;
        EXPECT_EQ (restored->thirdOctaveSource, source->thirdOctaveSource) << variant;
        EXPECT_EQ (restored->waveSpectralColour, source->waveSpectralColour) << variant;
        EXPECT_EQ (restored->loudnessMatch, source->loudnessMatch) << variant;
        EXPECT_EQ (restored->auditionLowHz, source->auditionLowHz) << variant;
        EXPECT_EQ (restored->auditionHighHz, source->auditionHighHz) << variant;
        // Writing the restored state again gives the same bytes.
        EXPECT_EQ (stateBytes (*restored), bytes) << variant;
    }
}

} // namespace
} // namespace ProcessorStateTests
