/*
 * Verifies the level measures at two depths: the small calculators are called directly with
 * hand-worked inputs, and the analyzer is fed synthetic audio so that its published readings can
 * be compared with closed formulas. The signals are mostly constants, sines, ramps and noise,
 * whose peaks, means and correlations are known in advance. Settings for DC detection go in before
 * prepare, audio follows in blocks, and results are read from atomics, window snapshots or the
 * event list. For true peak a probe supplies scripted results, which separates the slot logic from
 * the real measurement.
 */
#include "AnalyzerTestProbe.h"
#include "engine/CrestFactorSlots.h"
#include "engine/KestovarAnalyzer.h"
#include "engine/PeakHold.h"
#include "engine/StereoReadings.h"
#include "engine/SustainedDcFilter.h"
#include "engine/TruePeakSlots.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LevelMeasuresTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr double rate = 48000.0;

    // With one channel the right value is ignored, so mono callers can pass anything for it.
    juce::AudioBuffer<float> constant (int channels, int frames, float left, float right)
    {
        juce::AudioBuffer<float> b (channels, frames);
        for (int i = 0; i < frames; ++i)
        {
            b.setSample (0, i, left);
            if (channels > 1)
                b.setSample (1, i, right);
        }
        return b;
    }

    void pushEmpty (KestovarAnalyzer& a)
    {
        juce::AudioBuffer<float> empty (2, 0);
        a.pushBlock (empty);
    }

    /** An analyzer set up as the live and file analyzers are for DC. */
    void configureDc (KestovarAnalyzer& a)
    {
        a.sustainedDcWindowSeconds = 2.0;
        a.dcEventsEnabled = true;
        // The two levels differ on purpose: a level of 0.009 lies between them, and a later case
        // shows that it is flagged as sustained DC without starting an event.
        a.dcEventStartLevel = 0.01f;
        a.dcEventContinueLevel = 0.008f;
        a.dcEventEndSeconds = 5.0;
    }

    std::vector<KestovarAnalyzer::DeliveryEvent> events (const KestovarAnalyzer& a)
    {
        // The snapshot fills at most 256 entries, and the vector is then cut to the number copied
        // so that its size can be compared with the expected events.
        std::vector<KestovarAnalyzer::DeliveryEvent> out (256);
        const auto s = a.getDeliveryEventSnapshot (out.data(), (int) out.size());
        EXPECT_TRUE (s.valid);
        out.resize ((size_t) s.copiedEvents);
        return out;
    }

    double db (double linear) { return 20.0 * std::log10 (linear); }
}

//==============================================================================
TEST (StereoReadings, FollowTheClosedForms)
{
    // The inputs are mean products: LR, LL and RR. For "right louder" the correlation is 0.1 /
    // sqrt(0.1 · 0.4) = 0.5, the width (0.5 − 0.2) / (2 · 0.5) = 0.3 and the balance (0.4 − 0.1) /
    // 0.5 = 0.6. Where a channel has no energy the correlation reads 1 instead of dividing by
    // zero, and below the floor all three give the same readings as silence.
    struct Case { const char* name; float lr, ll, rr, correlation, width, balance; };
    const Case cases[] = {
        { "mono",             0.25f,  0.25f, 0.25f,  1.0f, 0.0f,   0.0f },
        { "antiphase",       -0.25f,  0.25f, 0.25f, -1.0f, 1.0f,   0.0f },
        { "uncorrelated",     0.0f,   0.5f,  0.5f,   0.0f, 0.5f,   0.0f },
        { "left only",        0.0f,   0.5f,  0.0f,   1.0f, 0.5f,  -1.0f },
        { "right louder",     0.1f,   0.1f,  0.4f,   0.5f, 0.3f,   0.6f },
        { "silence",          0.0f,   0.0f,  0.0f,   1.0f, 0.0f,   0.0f },
        { "below the floor",  0.0f,   4e-10f, 4e-10f, 1.0f, 0.0f,  0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (kestovar::dsp::stereoCorrelation (c.lr, c.ll, c.rr), c.correlation, 1e-6f) << c.name;
        EXPECT_NEAR (kestovar::dsp::stereoWidth (c.lr, c.ll, c.rr), c.width, 1e-6f) << c.name;
        EXPECT_NEAR (kestovar::dsp::stereoBalance (c.ll, c.rr), c.balance, 1e-6f) << c.name;
    }
    // Rounding never takes the correlation outside −1..1.
    EXPECT_EQ (kestovar::dsp::stereoCorrelation (-0.3000001f, 0.3f, 0.3f), -1.0f);
    EXPECT_EQ (kestovar::dsp::stereoCorrelation (0.3000001f, 0.3f, 0.3f), 1.0f);
}

TEST (PeakHold, HoldsAtPointNineNineNineAndDecays24DbPerSecond)
{
    using kestovar::dsp::applyPeakHold;
    // The arguments are the current hold, the new block peak, the frames and the rate. Reaching
    // 0.999 of the hold freezes it, which keeps a steady tone from flickering when its sampled
    // crest varies slightly.
    EXPECT_EQ (applyPeakHold (1.0f, 0.999f, 48000, rate), 1.0f);                      // at 0.999: hold
    EXPECT_EQ (applyPeakHold (0.5f, 0.8f, 48000, rate), 0.8f);                        // higher: rise
    // The next float below the threshold already gets the full decay. The fall depends on duration
    // alone: 4800 frames are 0.1 s and cost 2.4 dB, while zero frames cost nothing.
    EXPECT_NEAR (db (applyPeakHold (1.0f, std::nextafter (0.999f, 0.0f), 48000, rate)), -24.0, 1e-5);
    EXPECT_NEAR (db (applyPeakHold (1.0f, 0.0f, 4800, rate)), -2.4, 1e-5);
    EXPECT_EQ (applyPeakHold (1.0f, 0.0f, 0, rate), 1.0f);
}

TEST (KestovarAnalyzerLevels, HeldSamplePeaksHoldDecayAndIgnoreEmptyBlocks)
{
    KestovarAnalyzer a;
    a.prepare (rate, 480);
    auto spike = constant (2, 480, 0.0f, 0.0f);
    spike.setSample (0, 10, 1.0f);
    // The hold follows the absolute value, so a negative spike of −0.5 is held as 0.5.
    spike.setSample (1, 20, -0.5f);
    a.pushBlock (spike);
    EXPECT_EQ (a.heldSamplePeakL.load(), 1.0f);
    EXPECT_EQ (a.heldSamplePeakR.load(), 0.5f);

    // A block peak of exactly 0.999 of the hold keeps it.
    a.pushBlock (constant (2, 480, 0.999f, 0.0f));
    EXPECT_EQ (a.heldSamplePeakL.load(), 1.0f);

    // One second of silence in 100 blocks: −24 dB; an empty block changes nothing.
    pushInBlocks (a, constant (2, 48000, 0.0f, 0.0f), 480);
    // The decay is a factor per block, and 100 factors of −0.24 dB multiply to the same −24 dB as
    // a single step of one second.
    EXPECT_NEAR (db (a.heldSamplePeakL.load()), -24.0, 1e-3);
    // The right hold also decayed during the 0.999 block, which had nothing on the right.
    EXPECT_NEAR (db (a.heldSamplePeakR.load()), db (0.5) - 24.0 * 48480.0 / 48000.0, 1e-3);
    const float before = a.heldSamplePeakL.load();
    pushEmpty (a);
    EXPECT_EQ (a.heldSamplePeakL.load(), before);
}

TEST (KestovarAnalyzerLevels, CrestFactorOfSquareSineAndSilence)
{
    // The sign flips every 24 samples, giving a 1 kHz square wave. Its peak equals its RMS, hence
    // 0 dB.
    juce::AudioBuffer<float> square (2, 48000);
    for (int i = 0; i < square.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            square.setSample (ch, i, (i / 24) % 2 == 0 ? 1.0f : -1.0f);

    struct Case { const char* name; juce::AudioBuffer<float> signal; float expectedDb; float tolerance; };
    const Case cases[] = {
        { "full-scale square", square, 0.0f, 1e-6f },
        // 1 kHz at 48 kHz samples its crest exactly; 10 log10(2) = 3.0103 dB.
        { "sine", makeSine (rate, 2, 1000.0, -6.0, 1.0), 3.0103f, 1e-3f },
        { "mono sine", makeSine (rate, 1, 1000.0, -6.0, 1.0), 3.0103f, 1e-3f },
        { "silence", constant (2, 48000, 0.0f, 0.0f), -144.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh analyzer, so that no earlier slot reaches the reading. Silence
        // has no peak-to-RMS ratio, and the idle value must come back exactly.
        KestovarAnalyzer a;
        a.prepare (rate, 512);
        EXPECT_EQ (a.crestFactorDb.load(), -144.0f);
        pushInBlocks (a, c.signal, 512);
        EXPECT_NEAR (a.crestFactorDb.load(), c.expectedDb, c.tolerance) << c.name;
    }
}

TEST (KestovarAnalyzerLevels, StereoSumsGiveCorrelationAndSmoothOncePerBlock)
{
    const auto noise = makeWhiteNoise (rate, 2, 1.0, 0.5f, 3);
    auto antiphase = noise;
    // Copying the left channel before inverting it makes the right its exact negative, so the
    // correlation can be held to a very small tolerance.
    antiphase.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());
    antiphase.applyGain (1, 0, noise.getNumSamples(), -1.0f);
    auto leftOnly = noise;
    leftOnly.clear (1, 0, noise.getNumSamples());

    struct Case { const char* name; const juce::AudioBuffer<float>* signal; float correlation; float tolerance; float minimumTolerance; };
    const Case cases[] = {
        { "L = -R", &antiphase, -1.0f, 1e-6f, 1e-6f },
        { "silent right", &leftOnly, 1.0f, 0.0f, 0.0f },
        // The first blocks of noise average few samples: the lowest reading lies lower.
        { "independent noise", &noise, 0.0f, 0.05f, 0.3f },
    };
    for (const auto& c : cases)
    {
        KestovarAnalyzer a;
        a.prepare (rate, 512);
        pushInBlocks (a, *c.signal, 512);
        EXPECT_NEAR (a.getCorrelation(), c.correlation, c.tolerance) << c.name;
        const auto w = a.sessionWindow.snapshot (rate);
        EXPECT_TRUE (w.correlationValid);
        EXPECT_NEAR (w.minCorrelation, c.correlation, c.minimumTolerance) << c.name;
    }

    // One block of n frames smooths with 1 − exp(−n / (0.1 rate)), from zero.
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    a.pushBlock (constant (2, 1536, 0.5f, 0.5f));
    // The block lasts 0.032 s, so the factor is 1 − e^−0.32 = 0.2739, and the smoothed square of
    // 0.5 is 0.25 · 0.2739 = 0.0685.
    const double g = 1.0 - std::exp (-(1536.0 / rate) / 0.1);
    EXPECT_NEAR (a.stereoLL.load(), 0.25 * g, 1e-7);
    EXPECT_NEAR (a.stereoLR.load(), 0.25 * g, 1e-7);
    const float beforeEmpty = a.stereoLL.load();
    pushEmpty (a);
    EXPECT_EQ (a.stereoLL.load(), beforeEmpty);
}

TEST (KestovarAnalyzerLevels, OneChannelCountsAsBothAndDcMeansFollowTheirPole)
{
    // For stereo readings, peaks and DC a mono channel stands for both sides, unlike in the
    // loudness sum, where it counts once. The right-hand values must therefore equal the left ones
    // exactly.
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    const auto mono = constant (1, 48000 * 4, 0.1f, 0.0f);
    pushInBlocks (a, mono, 512);

    // A 2 s one-pole driven with a step for 4 s: 0.1 (1 − e^−2).
    const double expected = 0.1 * (1.0 - std::exp (-2.0));
    EXPECT_NEAR (a.dcMeanL.load(), expected, 1e-6);
    EXPECT_EQ (a.dcMeanR.load(), a.dcMeanL.load());
    EXPECT_EQ (a.heldSamplePeakR.load(), a.heldSamplePeakL.load());
    EXPECT_NEAR (a.getCorrelation(), 1.0f, 1e-6f);

    std::vector<float> left (KestovarAnalyzer::goniometerSize), right (KestovarAnalyzer::goniometerSize);
    ASSERT_TRUE (a.copyGoniometer (left.data(), right.data()));
    EXPECT_EQ (left, right);
    EXPECT_EQ (left.back(), 0.1f);
}

TEST (KestovarAnalyzerLevels, GoniometerHoldsTheLatestSamplesOldestFirst)
{
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    // Each sample carries its own index, and floats hold whole numbers of this size exactly. A
    // misplaced or repeated sample therefore shows directly as a wrong number.
    juce::AudioBuffer<float> ramp (2, 10000);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
    {
        ramp.setSample (0, i, (float) i);
        ramp.setSample (1, i, (float) -i);
    }
    pushInBlocks (a, ramp, 512);
    std::vector<float> left (KestovarAnalyzer::goniometerSize), right (KestovarAnalyzer::goniometerSize);
    ASSERT_TRUE (a.copyGoniometer (left.data(), right.data()));
    for (int i = 0; i < KestovarAnalyzer::goniometerSize; ++i)
    {
        ASSERT_EQ (left[(size_t) i], (float) (10000 - KestovarAnalyzer::goniometerSize + i));
        ASSERT_EQ (right[(size_t) i], -left[(size_t) i]);
    }
    // The write index points to the slot to be overwritten next, which is where the oldest sample
    // lies. Copying oldest first has to start there and wrap round.
    EXPECT_EQ (a.goniometerWriteIndex.load(), 10000 % KestovarAnalyzer::goniometerSize);
}

//==============================================================================
TEST (SustainedDcFilter, IsAUnitGainKernelOf3NMinus2Samples)
{
    kestovar::dsp::SustainedDcFilter f;
    // N is a third of the window in samples: 0.003 s at 1000 Hz gives 3 samples and N = 1, and 2 s
    // at 48 kHz gives 96000 samples and N = 32000.
    f.prepare (0.003, 1000.0); // N = 1
    EXPECT_EQ (f.getLength(), 1);
    f.prepare (2.0, rate);
    const std::int64_t n = 32000;
    ASSERT_EQ (f.getLength(), n);
    EXPECT_EQ (f.getKernelLength(), 3 * n - 2);

    // Impulse response: the convolution of three boxes of N, summing to one, 3N − 2 long.
    double sum = 0.0;
    std::int64_t lastNonZero = -1;
    for (std::int64_t i = 0; i < 3 * n + 10; ++i)
    {
        const double y = f.push (0, i == 0 ? 1.0 : 0.0);
        sum += y;
        // The comparison is exact on purpose: a rounding residue left in the running sums would
        // keep the output from returning to zero and push this index past the end of the kernel.
        if (y != 0.0)
            lastNonZero = i;
    }
    EXPECT_NEAR (sum, 1.0, 1e-9);
    EXPECT_EQ (lastNonZero, 3 * n - 3);
    EXPECT_EQ (f.push (0, 0.0), 0.0); // back to exactly zero after silence
    EXPECT_EQ (f.push (1, 0.0), 0.0); // channels are independent

    // A window that is not positive switches the filter off, so its output is zero. NaN belongs
    // here too, although it compares false against every number and would slip past a simple test
    // for zero or less.
    for (const double window : { 0.0, -1.0, std::nan ("") })
    {
        f.prepare (window, rate);
        EXPECT_EQ (f.getLength(), 0);
        EXPECT_EQ (f.push (0, 1.0), 0.0);
    }
}

TEST (KestovarAnalyzerLevels, SustainedDcFlagsAtTheExactSampleWithOneEvent)
{
    KestovarAnalyzer a;
    configureDc (a);
    a.prepare (rate, 4096);
    const std::int64_t n = 32000;
    EXPECT_EQ (a.sustainedDcWarmupSamples.load(), 3 * n - 2);
    EXPECT_DOUBLE_EQ (a.sustainedDcPersistenceSeconds.load(), (3.0 * n - 2.0) / rate);

    // Sample number 6N − 5 (counting from 1) is the first flagged one.
    const int flaggedAt = (int) (6 * n - 5);
    pushInBlocks (a, constant (2, flaggedAt - 1, 0.02f, 0.0f), 4096);
    auto w = a.sessionWindow.snapshot (rate);
    EXPECT_FALSE (w.sustainedDc);
    EXPECT_FALSE (w.dcDecisive);
    EXPECT_TRUE (events (a).empty());

    // One more sample completes the persistence. The test also becomes decisive here: before this
    // point "not flagged" meant merely that too little audio had been heard.
    a.pushBlock (constant (2, 1, 0.02f, 0.0f));
    w = a.sessionWindow.snapshot (rate);
    EXPECT_TRUE (w.sustainedDc);
    EXPECT_TRUE (w.dcDecisive);
    EXPECT_NEAR (w.dcLevelL, 0.02f, 1e-6f);
    EXPECT_NEAR (w.dcSignedL, 0.02f, 1e-6f);
    // Times are zero-based sample positions: sample number 191995 sits at index 191994, or
    // 3.999875 s.
    EXPECT_DOUBLE_EQ (w.dcSecondsL, (double) (flaggedAt - 1) / rate);
    EXPECT_EQ (w.dcLevelR, 0.0f);
    EXPECT_TRUE (a.passWindow.snapshot (rate).sustainedDc);

    const auto e = events (a);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_EQ (e[0].kind, KestovarAnalyzer::DeliveryEvent::sustainedDc);
    // The event is dated back to the first output with a full kernel, at index 95997, about 2 s
    // before the flag was raised. It is still open because the DC has not ended.
    EXPECT_DOUBLE_EQ (e[0].startSeconds, (double) (3 * n - 3) / rate);
    EXPECT_NEAR (e[0].level, 0.02f, 1e-6f);
    EXPECT_FALSE (e[0].closed);
    EXPECT_FALSE (e[0].inSettleWindow);

    // The DC goes on: still one onset.
    pushInBlocks (a, constant (2, 48000, 0.02f, 0.0f), 4096);
    EXPECT_EQ (events (a).size(), 1u);
}

TEST (KestovarAnalyzerLevels, SustainedDcOnsetsNeedFiveQuietSecondsAndAlternatingDcNeverFlags)
{
    const int second = (int) rate;
    struct Case { const char* name; std::vector<std::pair<double, float>> segments; bool flagged; size_t onsets; };
    // With one second of each sign the filtered mean keeps changing sign, so it cannot persist for
    // the nearly 2 s required. The test is still decisive, since enough audio has passed.
    const Case cases[] = {
        { "alternating every second", { { 1, 0.05f }, { 1, -0.05f }, { 1, 0.05f }, { 1, -0.05f }, { 1, 0.05f },
                                        { 1, -0.05f }, { 1, 0.05f }, { 1, -0.05f }, { 1, 0.05f }, { 1, -0.05f } }, false, 0 },
        { "short gap",  { { 6, 0.02f }, { 3, 0.0f }, { 7, 0.02f } }, true, 1 },
        { "long gap",   { { 6, 0.02f }, { 8, 0.0f }, { 7, 0.02f } }, true, 2 },
        { "below start", { { 8, 0.009f } }, true, 0 },
    };
    for (const auto& c : cases)
    {
        KestovarAnalyzer a;
        configureDc (a);
        a.prepare (rate, 4096);
        for (const auto& [seconds, level] : c.segments)
            pushInBlocks (a, constant (2, (int) (seconds * second), level, level), 4096);
        const auto w = a.sessionWindow.snapshot (rate);
        EXPECT_EQ (w.sustainedDc, c.flagged) << c.name;
        EXPECT_TRUE (w.dcDecisive) << c.name;
        EXPECT_EQ (events (a).size(), c.onsets) << c.name;
    }
}

TEST (KestovarAnalyzerLevels, WithoutTheDcFilterNothingIsFlaggedOrDecisive)
{
    // Enabling events is not enough without a filter window. Even a strong DC of 0.5 for 6 s goes
    // unflagged, and the non-decisive result tells "not measured" apart from "measured and found
    // clear".
    KestovarAnalyzer a;
    a.dcEventsEnabled = true;
    a.prepare (rate, 4096);
    pushInBlocks (a, constant (2, 48000 * 6, 0.5f, 0.5f), 4096);
    const auto w = a.sessionWindow.snapshot (rate);
    EXPECT_FALSE (w.sustainedDc);
    EXPECT_FALSE (w.dcDecisive);
    EXPECT_EQ (a.sustainedDcWarmupSamples.load(), 0);
    EXPECT_TRUE (events (a).empty());
}

//==============================================================================
TEST (TruePeakSlots, KeepTheLast400msAnd3s)
{
    // A chunk's peak goes to the first slot it closes, and further slots closed by the same chunk
    // stay empty. The call returns true when at least one slot closes; the first chunk stops one
    // sample short of that.
    kestovar::dsp::TruePeakSlots slots;
    const int slot = 4800;
    EXPECT_FALSE (slots.addChunk (-1.0f, 4799, slot));
    EXPECT_TRUE (slots.addChunk (-3.0f, 1, slot));                 // closes slot 1 at −1
    EXPECT_EQ (slots.getMax400msDb(), -1.0f);
    EXPECT_TRUE (slots.addChunk (-6.0f, 4 * slot, slot));          // four slots: −6 then three empty
    EXPECT_EQ (slots.getMax400msDb(), -6.0f);
    EXPECT_EQ (slots.getMax3sDb(), -1.0f);
    EXPECT_TRUE (slots.addChunk (-9.0f, slot, slot));
    EXPECT_EQ (slots.getMax400msDb(), -9.0f);                     // the −6 slot left the newest four
    EXPECT_TRUE (slots.addChunk (-20.0f, 24 * slot, slot));        // 30 slots: the −1 is the oldest
    // Six slots closed before this chunk and 24 more make 30, the full 3 s. Each further slot
    // drops one from the old end: first the −1, then the −6, which leaves −9 as the highest.
    EXPECT_EQ (slots.getMax3sDb(), -1.0f);
    EXPECT_TRUE (slots.addChunk (-20.0f, slot, slot));
    EXPECT_EQ (slots.getMax3sDb(), -6.0f);
    EXPECT_TRUE (slots.addChunk (-20.0f, slot, slot));
    EXPECT_EQ (slots.getMax3sDb(), -9.0f);
}

TEST (KestovarAnalyzerLevels, TruePeakSlotsFollowTheCollectedResults)
{
    KestovarAnalyzer a;
    KestovarAnalyzerTestProbe probe;
    // The probe is attached before prepare, and the pushed audio is silent, so the peaks read
    // below can only come from the script.
    probe.attach (a);
    a.prepare (rate, 4800);
    // Chunk 1: 4800 results peaking at 0.5 → one slot closes at −6.02 dBTP.
    std::vector<double> values (4800, 0.1);
    values[100] = 0.5;
    probe.script.push_back (KestovarAnalyzerTestProbe::consecutive (values, 0.0));
    a.pushBlock (constant (2, 4800, 0.0f, 0.0f));
    EXPECT_NEAR (a.truePeakMax400msDb.load(), db (0.5), 1e-5);
    EXPECT_NEAR (a.truePeakMax3sDb.load(), db (0.5), 1e-5);

    // Four quieter slots push it out of the 400 ms maximum but not out of the 3 s one.
    for (int i = 0; i < 4; ++i)
        probe.script.push_back (KestovarAnalyzerTestProbe::consecutive (std::vector<double> (4800, 0.25), 4800.0 * (i + 1)));
    pushInBlocks (a, constant (2, 4 * 4800, 0.0f, 0.0f), 4800);
    EXPECT_NEAR (a.truePeakMax400msDb.load(), db (0.25), 1e-5);
    EXPECT_NEAR (a.truePeakMax3sDb.load(), db (0.5), 1e-5);
}

} // namespace
} // namespace LevelMeasuresTests
