/*
 * Checks the two transport chips of the WAVE view: when they are enabled or lit, what their
 * tooltips say, and what a click changes in the processor. Most tests set processor state directly
 * or analyse a short tone, refresh the view, and then read the chips. Clicks are made by calling
 * the chip's handler, with no mouse event. The last two tests belong together: one shows that a
 * click drops a stale gain, the other that a plain update keeps it.
 */
#include "gui/views/WaveView.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace WaveViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // The first tooltip line of MATCH once the view has been refreshed, which differs from the
    // text the chip is built with. It is the whole tooltip while MATCH is off or nothing is
    // analysed; otherwise a newline and a status follow it.
    const juce::String firstLine = "Applies loudness matching to file playback. The reference is the REF slot or live input.";

    // The status texts hold a middle dot as the two bytes c2 b7, which juce::String must be told
    // to read as UTF-8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The view holds on to the processor, so `p` has to stay declared before `view`: it is then
    // built first and destroyed last.
    struct WaveViewTransport : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        WaveView view { *p };

        /** Analyses a one-second stereo sine at `levelDbfs` in `slot`. */
        void analyseSine (int slot, double levelDbfs)
        {
            // The slot number in the name keeps two slots analysed in one test from sharing a
            // file.
            const auto file = folder.file ("slot" + juce::String (slot) + ".wav");
            ASSERT_TRUE (writeAudioFile (file, makeSine (48000.0, 2, 997.0, levelDbfs, 1.0), 48000.0, 24));
            ASSERT_TRUE (analyseInSlot (*p, slot, file));
        }

        // Returns a reference, so a test can write into the cache in place; `const auto x =
        // cacheOf (0)` takes a copy.
        LoudnessMatchCache& cacheOf (int slot) { return p->fileSessions[(size_t) slot].match; }
    };
}

TEST_F (WaveViewTransport, ChipsAreBuiltHiddenInTheView)
{
    EXPECT_EQ (view.getComponentID(), "wave-view");
    EXPECT_EQ (view.returnToStartButton.text, "RETURN TO START");
    EXPECT_EQ (view.returnToStartButton.fontHeight, 8.5f);
    EXPECT_EQ (view.returnToStartButton.getTooltip(), "Move the playhead back to the beginning of the file.");
    EXPECT_EQ (view.matchButton.text, "MATCH");
    EXPECT_EQ (view.matchButton.fontHeight, 9.0f);
    EXPECT_EQ (view.matchButton.getTooltip(),
               "Applies Integrated-LUFS gain to the FILE only, so no measurement is altered. The reference is "
               "whichever slot REF names, or the live program.");
    for (auto* chip : { &view.returnToStartButton, &view.matchButton })
    {
        EXPECT_EQ (chip->getParentComponent(), &view);
        EXPECT_FALSE (chip->isVisible());
        EXPECT_FALSE (chip->clickToggles);
        EXPECT_TRUE (chip->onClick);
    }
}

TEST_F (WaveViewTransport, NothingAnalysedDisablesBothChipsAndLeavesMatchUnlit)
{
    // MATCH is switched on, so that an unlit chip below comes from the missing analysis and not
    // from the switch.
    p->loudnessMatch = true;
    const auto notAudio = folder.file ("broken.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a wave file"));
    p->fileSessions[1].analysis.analyse (notAudio, FileAnalysis::Mode::full);
    // The analysis runs on its own thread; its phase is settled once that thread has ended.
    ASSERT_TRUE (waitUntil ([&] { return ! p->fileSessions[1].analysis.isThreadRunning(); }));
    ASSERT_EQ (p->fileSessions[1].analysis.publication().phase, FileAnalysis::AnalysisPhase::failed);

    for (const int session : { 0, 1, 4, 5 }) // empty slot, failed slot, absent batch and AAC sessions
    {
        p->currentSession = session;
        view.refresh (0.0);
        EXPECT_FALSE (view.returnToStartButton.enabled) << session;
        EXPECT_FALSE (view.matchButton.enabled) << session;
        EXPECT_FALSE (view.matchButton.toggleState) << session;
        EXPECT_EQ (view.matchButton.getTooltip(), firstLine) << session;
    }
}

TEST_F (WaveViewTransport, ReturnToStartIsEnabledOnlyPastTheStartAndMovesTheCursorThere)
{
    analyseSine (0, -20.0);
    view.refreshTransport();
    EXPECT_FALSE (view.returnToStartButton.enabled);
    EXPECT_TRUE (view.matchButton.enabled);
    EXPECT_FALSE (view.matchButton.toggleState); // MATCH is off

    p->setFileCursorSeconds (0.25);
    view.refreshTransport();
    EXPECT_TRUE (view.returnToStartButton.enabled);

    view.returnToStartButton.onClick();
    EXPECT_EQ (p->fileSessions[0].cursorSeconds, 0.0);
    // No refresh stands between the click and this check: the click itself has to bring the chip
    // up to date.
    EXPECT_FALSE (view.returnToStartButton.enabled);
}

TEST (WaveViewPlugIn, ReturnToStartIsDisabledWhileFollowingTheHost)
{
    auto p = std::make_unique<QuillfenAudioProcessor>(); // not the standalone application
    ASSERT_FALSE (p->isStandalone());
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*p, 0, writeTone (folder, "a.wav", 0.5)));
    p->fileSessions[0].cursorSeconds = 0.25;

    WaveView view (*p);
    view.refreshTransport();
    EXPECT_TRUE (view.returnToStartButton.enabled);
    // The cursor stays at 0.25 s, so following the host is the one difference between the two
    // refreshes.
    p->followHost = true;
    view.refreshTransport();
    EXPECT_FALSE (view.returnToStartButton.enabled);
}

TEST_F (WaveViewTransport, MatchTooltipNamesTheGainOrWhyThereIsNone)
{
    analyseSine (0, -20.0);
    p->loudnessMatch = true;

    struct Case
    {
        const char* name;
        // Gets the cache as well as the processor: some rows fill in a finished gain, others leave
        // the cache inactive and change what the reason is derived from.
        std::function<void (QuillfenAudioProcessor&, LoudnessMatchCache&)> arrange;
        juce::String status;
    };
    // The returned function runs after this call has ended, so it captures the values by copy.
    const auto active = [] (float gain, bool limited, float requested, bool paired, float pairLufs, float offset)
    {
        return [=] (QuillfenAudioProcessor&, LoudnessMatchCache& m)
        {
            m.active = true;
            m.gainDb = gain;
            m.limited = limited;
            m.requestedDb = requested;
            m.paired = paired;
            m.pairLufs = pairLufs;
            m.pairOffsetDb = offset;
        };
    };
    // Gains show one decimal and a sign, so -6.04 reads "-6.0" and negative zero reads "+0.0". A
    // pair offset of -1.0 dB names the pair and displaces the requested gain, although that row is
    // limited too; at -0.05 dB the pair goes unmentioned and the requested gain returns.
    const Case cases[] = {
        { "gain", active (2.5f, false, 2.5f, false, -144.0f, 0.0f), "+2.5 dB" },
        { "zero", active (0.0f, false, 0.0f, false, -144.0f, 0.0f), "+0.0 dB" },
        { "negative zero", active (-0.0f, false, 0.0f, false, -144.0f, 0.0f), "+0.0 dB" },
        { "limited", active (-3.0f, true, 1.5f, false, -144.0f, 0.0f), utf8 ("-3.0 dB LIMITED \xc2\xb7 REQUESTED 1.5 dB") },
        { "limited pair at small offset", active (-3.0f, true, 1.5f, true, -23.0f, -0.05f),
          utf8 ("-3.0 dB LIMITED \xc2\xb7 REQUESTED 1.5 dB") },
        { "pair", active (-3.0f, true, 1.5f, true, -23.0f, -1.0f), utf8 ("-3.0 dB LIMITED \xc2\xb7 PAIR AT -23.0 LUFS") },
        { "pair unlimited", active (-6.04f, false, -6.04f, true, -26.0f, -2.0f), utf8 ("-6.0 dB \xc2\xb7 PAIR AT -26.0 LUFS") },
        { "no file loudness",
          [] (QuillfenAudioProcessor& q, LoudnessMatchCache&) { q.fileSessions[0].analysis.result.integratedLufs = -144.0f; },
          "NO FILE LOUDNESS" },
        { "live reference, live input off",
          [] (QuillfenAudioProcessor& q, LoudnessMatchCache&) { q.referenceSlot = -1; q.liveInputState = QuillfenAudioProcessor::off; },
          utf8 ("NO REFERENCE \xc2\xb7 CHOOSE A SLOT WITH REF") },
        { "live reference, live input running",
          [] (QuillfenAudioProcessor& q, LoudnessMatchCache&) { q.referenceSlot = -1; q.liveInputState = QuillfenAudioProcessor::running; },
          "WAITING FOR LIVE" },
        { "reference slot not ready",
          [] (QuillfenAudioProcessor& q, LoudnessMatchCache&) { q.referenceSlot = 1; },
          utf8 ("REFERENCE B \xc2\xb7 NOT READY") },
    };

    // Kept because one row overwrites the measured loudness; the loop puts it back before each
    // row.
    const auto loudness = p->fileSessions[0].analysis.result.integratedLufs;
    for (const auto& c : cases)
    {
        // Everything a row may change is reset before it is arranged, so no row depends on the one
        // before.
        cacheOf (0) = {};
        p->referenceSlot = -1;
        p->liveInputState = QuillfenAudioProcessor::off;
        p->fileSessions[0].analysis.result.integratedLufs = loudness;
        c.arrange (*p, cacheOf (0));

        view.refreshTransport();
        // The chip is lit even in the rows without a gain: with a file analysed it shows the
        // switch, and the tooltip gives the reason.
        EXPECT_TRUE (view.matchButton.toggleState) << c.name;
        EXPECT_EQ (view.matchButton.getTooltip(), firstLine + "\n" + c.status) << c.name;
    }

    p->loudnessMatch = false;
    view.refreshTransport();
    EXPECT_FALSE (view.matchButton.toggleState);
    EXPECT_EQ (view.matchButton.getTooltip(), firstLine);
}

TEST_F (WaveViewTransport, MatchClickFlipsMatchCountsOneChangeAndRecomputesAFreshGain)
{
    analyseSine (0, -20.0);
    analyseSine (1, -30.0);
    p->referenceSlot = 1;
    p->currentSession = 0;
    const auto own = p->fileSessions[0].analysis.result.integratedLufs;
    const auto reference = p->fileSessions[1].analysis.result.integratedLufs;
    ASSERT_NEAR (own - reference, 10.0f, 0.05f);

    // On: the MATCH update runs and meets the REF slot at its loudness (no device yet, so
    // the file's peak after conversion is unknown and nothing is raised).
    const auto changes = p->sessionChangeCount;
    view.matchButton.onClick();
    EXPECT_TRUE (p->loudnessMatch);
    EXPECT_EQ (p->sessionChangeCount, changes + 1);
    ASSERT_TRUE (cacheOf (0).active);
    // A copy, since switching off clears the cache and the later checks still need these values.
    const auto computed = cacheOf (0);
    // About -30 - (-20) = -10 dB: the file is the louder one, so it is turned down.
    EXPECT_NEAR (computed.gainDb, reference - own, 1.0e-4f);
    EXPECT_TRUE (view.matchButton.toggleState);

    // Off: the values go, the keys stay.
    view.matchButton.onClick();
    EXPECT_FALSE (p->loudnessMatch);
    EXPECT_EQ (p->sessionChangeCount, changes + 2);
    EXPECT_FALSE (cacheOf (0).active);
    EXPECT_EQ (cacheOf (0).gainDb, 0.0f);
    EXPECT_EQ (cacheOf (0).pairLufs, -144.0f);
    // With the keys unchanged, the next click cannot owe its fresh gain to a changed key.
    EXPECT_EQ (cacheOf (0).analysisKey, computed.analysisKey);
    EXPECT_EQ (cacheOf (0).referenceKey, computed.referenceKey);
    EXPECT_FALSE (view.matchButton.toggleState);

    // A stale gain within the update's hysteresis survives an update of the same keys; the
    // click's reset drops it, so turning MATCH on gives the fresh gain.
    cacheOf (0).active = true;
    // About -9.7 dB in place of -10. An update alone would leave it there, as the next test shows.
    cacheOf (0).gainDb = computed.gainDb + 0.3f;
    view.matchButton.onClick();
    EXPECT_EQ (p->sessionChangeCount, changes + 3);
    EXPECT_TRUE (cacheOf (0).active);
    EXPECT_EQ (cacheOf (0).gainDb, computed.gainDb);
    // The fresh gain must also reach the playback engine, not just the cache.
    EXPECT_EQ (p->filePlaybackEngine.matchGainDb.load(), computed.gainDb);
}

TEST_F (WaveViewTransport, StaleGainOutlivesAnUpdateWithoutTheClicksReset)
{
    // The reference for the test above: the MATCH update alone keeps a gain within its
    // hysteresis for the same keys.
    analyseSine (0, -20.0);
    analyseSine (1, -30.0);
    p->referenceSlot = 1;
    // Set directly instead of by a click, so the updates below run without the click's reset.
    p->loudnessMatch = true;
    p->updateLoudnessMatch();
    const auto computed = cacheOf (0);
    ASSERT_TRUE (computed.active);

    cacheOf (0).gainDb = computed.gainDb + 0.3f;
    p->updateLoudnessMatch();
    EXPECT_EQ (cacheOf (0).gainDb, computed.gainDb + 0.3f);
}

} // namespace
} // namespace WaveViewTests
