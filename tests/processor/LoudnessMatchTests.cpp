#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace LoudnessMatchTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

// The programmes here are stereo 997 Hz sines. Such a sine at L dBFS peak reads L LUFS (EBU
// Tech 3341 case 1) and its true peak is L dBTP, so every expected gain is a difference of
// the levels the test chose.
namespace
{
    constexpr double deviceRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double toneHz = 997.0;
    /** Loudness of a sine against its closed form, and a gain that is a difference of two. */
    constexpr float loudnessTolerance = 0.05f;
    constexpr float gainTolerance = 0.1f;
    /** An unused slot that stays current while files load, so that the housekeeping timer
        does not act on the slots under test before the test does. */
    constexpr int parkingSlot = 3;

    const LoudnessMatchCache& matchOf (const Processor& p, int index) { return p.fileSessionAt (index)->match; }
}

class LoudnessMatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.start();
        p.currentSession = parkingSlot;
    }

    /** Writes a stereo sine at `levelDbfs` (32-bit float, so levels above full scale stay
        exact) and analyses it in `slot` to the end. MATCH reads only the analysis summary,
        so the summary-only mode serves and keeps the tests quick. Returns the slot's
        analysis id. */
    std::uint64_t loadSine (int slot, double levelDbfs, double fileRate = deviceRate, double seconds = 1.0)
    {
        const auto file = folder.file ("slot" + juce::String (slot) + "-" + juce::String (++filesWritten) + ".wav");
        EXPECT_TRUE (writeAudioFile (file, makeSine (fileRate, 2, toneHz, levelDbfs, seconds), fileRate, 32));
        auto& session = p.fileSessions[(size_t) slot];
        session.analysis.analyse (file, FileAnalysis::Mode::batch);
        EXPECT_TRUE (waitUntil ([&] { return ! session.analysis.isThreadRunning(); }, std::chrono::seconds (120)));
        EXPECT_TRUE (session.isAnalysed()) << file.getFullPathName();
        return session.analysisId();
    }

    /** Restarts the live session and runs `seconds` of a sine at `levelDbfs` through the
        live input on the device thread. */
    void feedLive (double levelDbfs, double seconds = 1.0)
    {
        p.liveInputState = Processor::running;
        p.resetLiveSession();
        h.run (makeSine (deviceRate, 2, toneHz, levelDbfs, seconds));
        ASSERT_NEAR (p.liveAnalyzer.getIntegratedLufs(), levelDbfs, loudnessTolerance);
    }

    /** Makes `slot` current and updates MATCH, as the housekeeping timer does. */
    const LoudnessMatchCache& matchIn (int slot)
    {
        p.currentSession = slot;
        p.updateLoudnessMatch();
        return matchOf (p, slot);
    }

    bool scanFinished() const { return ! p.postSrcPeakScan.isThreadRunning(); }

    ProcessorHarness h { deviceRate, blockSize };
    Processor& p = *h.processor;
    TemporaryFolder folder;
    int filesWritten = 0;
};

//==============================================================================
TEST_F (LoudnessMatch, AFreshProcessorHasNoPairAndMatchesNothing)
{
    EXPECT_EQ (p.referenceSlot, -1);
    EXPECT_FALSE (p.referenceCleared);
    EXPECT_EQ (p.matchPartnerSession, -1);
    EXPECT_EQ (p.matchPartnerGeneration, 0u);
    EXPECT_EQ (p.matchPartnerTargetLufs, -144.0f);
    EXPECT_EQ (p.matchPartnerGainDb, 0.0f);
    EXPECT_EQ (p.playbackSessionGeneration, 0u);

    // MATCH on with no analysed session: no scan, no gain, and the empty session's cache
    // keeps its defaults.
    p.loudnessMatch = true;
    const auto& match = matchIn (0);
    EXPECT_FALSE (p.postSrcPeakScan.isThreadRunning());
    EXPECT_FALSE (match.active);
    EXPECT_EQ (match.pairLufs, -144.0f);
    EXPECT_EQ (match.analysisKey, 0u);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);

    // A missing batch session counts as no session.
    p.currentSession = 4;
    p.updateLoudnessMatch();
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);
}

TEST_F (LoudnessMatch, EqualRatesRunNoScanAndTakeTheHeadroomFromTheFilesOwnPeak)
{
    const auto id = loadSine (0, -30.0);
    feedLive (-20.0);
    p.loudnessMatch = true;

    const auto& match = matchIn (0);
    EXPECT_FALSE (p.postSrcPeakScan.isThreadRunning());
    EXPECT_EQ (p.postSrcPeakScan.analysisId, 0u);
    EXPECT_EQ (p.postSrcPeakScan.file, juce::File());

    EXPECT_TRUE (match.active);
    EXPECT_FALSE (match.limited);
    EXPECT_FALSE (match.paired);
    EXPECT_NEAR (match.gainDb, 10.0f, gainTolerance);
    EXPECT_FLOAT_EQ (match.requestedDb, match.gainDb);
    EXPECT_FLOAT_EQ (match.shortfallDb, 0.0f);
    EXPECT_EQ (match.pairLufs, -144.0f);
    EXPECT_EQ (match.analysisKey, id);
    EXPECT_EQ (match.referenceKey, 0u);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), match.gainDb);

    // With the REF slot emptied there is no reference at all, not the live programme.
    p.referenceCleared = true;
    p.updateLoudnessMatch();
    EXPECT_FALSE (match.active);
    EXPECT_EQ (match.gainDb, 0.0f);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);

    // MATCH off resets the cache at once, keeping its keys.
    p.referenceCleared = false;
    p.updateLoudnessMatch();
    ASSERT_TRUE (match.active);
    p.loudnessMatch = false;
    p.updateLoudnessMatch();
    EXPECT_FALSE (match.active);
    EXPECT_EQ (match.requestedDb, 0.0f);
    EXPECT_EQ (match.analysisKey, id);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);
}

TEST_F (LoudnessMatch, AConvertedFileGetsNoBoostUntilItsScanCompletes)
{
    const auto id = loadSine (0, -30.0, 44100.0);
    feedLive (-20.0);
    p.loudnessMatch = true;

    // The scan starts with this update, so its peak cannot be known yet.
    const auto& match = matchIn (0);
    EXPECT_EQ (p.postSrcPeakScan.analysisId, id);
    EXPECT_EQ (p.postSrcPeakScan.deviceRate, deviceRate);
    EXPECT_DOUBLE_EQ (p.postSrcPeakScan.fileRate, 44100.0);
    EXPECT_TRUE (match.active);
    EXPECT_TRUE (match.limited);
    EXPECT_EQ (match.gainDb, 0.0f);
    EXPECT_NEAR (match.requestedDb, 10.0f, gainTolerance);
    EXPECT_FLOAT_EQ (match.shortfallDb, match.requestedDb);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);

    ASSERT_TRUE (waitUntil ([&] { return scanFinished(); }, std::chrono::seconds (60)));
    ASSERT_TRUE (p.postSrcPeakScan.hasResultFor (id, deviceRate));
    EXPECT_NEAR (p.postSrcPeakScan.truePeakDbtp.load(), -30.0f, 0.05f);

    p.updateLoudnessMatch();
    EXPECT_TRUE (match.active);
    EXPECT_FALSE (match.limited);
    EXPECT_NEAR (match.gainDb, 10.0f, gainTolerance);
    EXPECT_FLOAT_EQ (match.shortfallDb, 0.0f);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), match.gainDb);

    // A lowering needs no headroom: it applies before any scan result.
    p.postSrcPeakScan.reset();
    feedLive (-36.0);
    p.updateLoudnessMatch();
    EXPECT_FALSE (match.limited);
    EXPECT_NEAR (match.gainDb, -6.0f, gainTolerance);
}

TEST_F (LoudnessMatch, ADeviceRateChangeInvalidatesTheScan)
{
    const auto id = loadSine (0, -30.0, 44100.0);
    feedLive (-20.0);
    p.loudnessMatch = true;
    const auto& match = matchIn (0);
    ASSERT_TRUE (waitUntil ([&] { return scanFinished(); }, std::chrono::seconds (60)));
    p.updateLoudnessMatch();
    ASSERT_NEAR (match.gainDb, 10.0f, gainTolerance);

    // The device now runs at 96 kHz: the 48 kHz result no longer describes what is heard.
    p.setRateAndBufferSizeDetails (96000.0, blockSize);
    p.updateLoudnessMatch();
    EXPECT_FALSE (p.postSrcPeakScan.hasResultFor (id, deviceRate));
    EXPECT_EQ (p.postSrcPeakScan.deviceRate, 96000.0);
    EXPECT_TRUE (match.limited);
    EXPECT_EQ (match.gainDb, 0.0f);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);

    ASSERT_TRUE (waitUntil ([&] { return scanFinished(); }, std::chrono::seconds (60)));
    ASSERT_TRUE (p.postSrcPeakScan.hasResultFor (id, 96000.0));
    p.updateLoudnessMatch();
    EXPECT_FALSE (match.limited);
    EXPECT_NEAR (match.gainDb, 10.0f, gainTolerance);

    // Back at the file's own rate no scan runs and the file's own peak serves.
    p.setRateAndBufferSizeDetails (44100.0, blockSize);
    p.updateLoudnessMatch();
    EXPECT_FALSE (p.postSrcPeakScan.isThreadRunning());
    EXPECT_FALSE (p.postSrcPeakScan.hasResultFor (id, 96000.0));
    EXPECT_FALSE (match.limited);
    EXPECT_NEAR (match.gainDb, 10.0f, gainTolerance);
}

TEST_F (LoudnessMatch, AFileAboveFullScaleIsNotRaisedTowardsALouderReference)
{
    loadSine (0, 0.5);
    feedLive (3.0);
    p.loudnessMatch = true;

    const auto& match = matchIn (0);
    EXPECT_TRUE (match.active);
    EXPECT_TRUE (match.limited);
    EXPECT_EQ (match.gainDb, 0.0f);
    EXPECT_NEAR (match.requestedDb, 2.5f, gainTolerance);
    EXPECT_FLOAT_EQ (match.shortfallDb, match.requestedDb);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);
}

TEST_F (LoudnessMatch, APairMeetsAtTheTargetTheQuieterSlotCanReach)
{
    // REF slot A at +4 LUFS; slot B at −2 LUFS needs +6 dB but has 2 dB of headroom.
    const auto idA = loadSine (0, 4.0);
    const auto idB = loadSine (1, -2.0);
    p.referenceSlot = 0;
    p.loudnessMatch = true;

    const auto& b = matchIn (1);
    EXPECT_TRUE (b.active);
    EXPECT_TRUE (b.paired);
    EXPECT_FALSE (b.limited);
    EXPECT_NEAR (b.gainDb, 2.0f, gainTolerance);
    EXPECT_NEAR (b.requestedDb, 6.0f, gainTolerance);
    EXPECT_EQ (b.shortfallDb, 0.0f);
    EXPECT_NEAR (b.pairLufs, 0.0f, gainTolerance);
    EXPECT_NEAR (b.pairOffsetDb, -4.0f, gainTolerance);
    EXPECT_EQ (b.analysisKey, idB);
    EXPECT_EQ (p.matchPartnerSession, 1);
    EXPECT_EQ (p.matchPartnerGeneration, idB);
    EXPECT_EQ (p.matchPartnerTargetLufs, b.pairLufs);
    EXPECT_EQ (p.matchPartnerGainDb, b.pairOffsetDb);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), b.gainDb);

    // Selecting A plays it turned down to the same target.
    const auto& a = matchIn (0);
    EXPECT_TRUE (a.active);
    EXPECT_TRUE (a.paired);
    EXPECT_EQ (a.gainDb, b.pairOffsetDb);
    EXPECT_EQ (a.pairOffsetDb, a.gainDb);
    EXPECT_EQ (a.pairLufs, b.pairLufs);
    EXPECT_EQ (a.requestedDb, 0.0f);
    EXPECT_EQ (a.analysisKey, idA);
    EXPECT_NE (a.referenceKey, 0u);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), a.gainDb);

    // Once the partner is gone the pair is another reference: A's gain changes even while
    // it plays, back to A as it is.
    p.filePlaybackEngine.playing = true;
    const auto pairedKey = a.referenceKey;
    p.fileSessions[1].analysis.clear();
    p.updateLoudnessMatch();
    EXPECT_NE (a.referenceKey, pairedKey);
    EXPECT_TRUE (a.active);
    EXPECT_FALSE (a.paired);
    EXPECT_EQ (a.gainDb, 0.0f);
    EXPECT_NEAR (a.pairLufs, 4.0f, loudnessTolerance);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), 0.0f);
    p.filePlaybackEngine.playing = false;

    // A session whose own loudness is absent forgets the pair.
    loadSine (1, -2.0);
    matchIn (1);
    ASSERT_EQ (p.matchPartnerSession, 1);
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    ASSERT_TRUE (writeAudioFile (folder.file ("silence.wav"), silence, deviceRate, 16));
    p.fileSessions[2].analysis.analyse (folder.file ("silence.wav"), FileAnalysis::Mode::batch);
    ASSERT_TRUE (waitUntil ([&] { return ! p.fileSessions[2].analysis.isThreadRunning(); }, std::chrono::seconds (60)));
    ASSERT_TRUE (p.fileSessions[2].isAnalysed());
    const auto& silent = matchIn (2);
    EXPECT_FALSE (silent.active);
    EXPECT_EQ (p.matchPartnerSession, -1);
    EXPECT_EQ (p.matchPartnerGeneration, 0u);
    EXPECT_EQ (p.matchPartnerTargetLufs, -144.0f);
    EXPECT_EQ (p.matchPartnerGainDb, 0.0f);
}

TEST_F (LoudnessMatch, TheGainHoldsStillWhilePlayingAndIgnoresSmallSteps)
{
    loadSine (0, -30.0);
    feedLive (-20.0);
    p.loudnessMatch = true;
    const auto& match = matchIn (0);
    ASSERT_NEAR (match.gainDb, 10.0f, gainTolerance);
    const float first = match.gainDb;

    // The live reference drifts by 3 dB while audition plays: nothing moves.
    feedLive (-17.0);
    p.filePlaybackEngine.playing = true;
    p.updateLoudnessMatch();
    EXPECT_EQ (match.gainDb, first);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), first);

    // After playback stops the change takes effect.
    p.filePlaybackEngine.playing = false;
    p.updateLoudnessMatch();
    EXPECT_NEAR (match.gainDb, 13.0f, gainTolerance);
    const float second = match.gainDb;

    // A step below 0.5 dB is ignored; one of 0.5 dB or more is taken.
    feedLive (-17.3);
    p.updateLoudnessMatch();
    EXPECT_EQ (match.gainDb, second);
    feedLive (-16.0);
    p.updateLoudnessMatch();
    EXPECT_NEAR (match.gainDb, 14.0f, gainTolerance);
    EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), match.gainDb);
}

TEST_F (LoudnessMatch, GainsStayWithinMinus60AndPlus24Decibels)
{
    struct Case
    {
        const char* name;
        bool liveReference;
        double referenceDbfs;
        double ownDbfs;
        float expectedGainDb;
        float expectedRequestedDb;
    };
    const Case cases[] = {
        { "live reference 64 dB below", true, -69.0, -5.0, -60.0f, -64.0f },
        { "live reference 35 dB above", true, -10.0, -45.0, 24.0f, 35.0f },
        { "REF slot 35 dB above", false, -10.0, -45.0, 24.0f, 35.0f },
        { "REF slot 64 dB below", false, -69.0, -5.0, -60.0f, -64.0f },
    };

    p.loudnessMatch = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.currentSession = parkingSlot;
        p.referenceSlot = c.liveReference ? -1 : 1;
        if (c.liveReference)
            feedLive (c.referenceDbfs);
        else
            loadSine (1, c.referenceDbfs);
        loadSine (0, c.ownDbfs);

        const auto& match = matchIn (0);
        EXPECT_TRUE (match.active);
        EXPECT_FALSE (match.limited);
        EXPECT_EQ (match.gainDb, c.expectedGainDb);
        EXPECT_NEAR (match.requestedDb, c.expectedRequestedDb, gainTolerance);
        EXPECT_EQ (p.filePlaybackEngine.matchGainDb.load(), c.expectedGainDb);
    }
}

//==============================================================================
// The device thread plays a converted file with the live input running, the scan measures
// the file and the message thread updates MATCH and polls what the others publish.
using LoudnessMatchThreaded = LoudnessMatch;

TEST_F (LoudnessMatchThreaded, UpdatesWhileTheDevicePlaybackAndScanRun)
{
    const auto id = loadSine (0, -30.0, 44100.0);
    const auto& session = p.fileSessions[0];
    p.liveInputState = Processor::running;
    p.loudnessMatch = true;
    p.currentSession = 0;
    p.analysisSource = (int) Processor::AnalysisSource::file;
    p.filePlaybackEngine.setFile (session.analysis.file, session.lengthSeconds(), 44100.0);
    p.filePlaybackEngine.play();

    const auto live = makeSine (deviceRate, 2, toneHz, -20.0, 1.0);
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; ! done.load(); start = (start + blockSize) % live.getNumSamples())
        {
            const int n = std::min (blockSize, live.getNumSamples() - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom (ch, 0, live, ch, start, n);
            p.processBlock (view, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // While it plays the gain never rises above what the headroom known so far allows.
    const auto settled = [&]
    {
        p.updateLoudnessMatch();
        const auto& match = session.match;
        EXPECT_LE (match.gainDb, p.postSrcPeakScan.hasResultFor (id, deviceRate) ? 30.0f : 0.0f);
        (void) p.filePlaybackEngine.appliedGainDb.load();
        (void) p.filePlaybackEngine.positionSeconds.load();
        return p.postSrcPeakScan.hasResultFor (id, deviceRate) && p.liveAnalyzer.getIntegratedLufs() > -25.0f;
    };
    EXPECT_TRUE (waitUntil (settled, std::chrono::seconds (60)));

    // Stopped, the boost to the live reference applies and the audio thread takes it over.
    p.filePlaybackEngine.playing = false;
    ASSERT_TRUE (waitUntil ([&] { return p.filePlaybackEngine.mixSilent.load(); }));
    p.updateLoudnessMatch();
    EXPECT_TRUE (session.match.active);
    EXPECT_FALSE (session.match.limited);
    EXPECT_NEAR (session.match.gainDb, 10.0f, 0.2f);
    const float target = p.filePlaybackEngine.matchGainDb.load();
    EXPECT_EQ (target, session.match.gainDb);
    EXPECT_TRUE (waitUntil ([&] { return p.filePlaybackEngine.appliedGainDb.load() == target; }));

    done = true;
    audio.join();
}

} // namespace
} // namespace LoudnessMatchTests
