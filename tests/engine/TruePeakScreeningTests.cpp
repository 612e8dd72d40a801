// The live true peak's workers evaluate exactly only the intervals whose value can change
// what the analyzer publishes. Fed the same blocks, with the same results collected by each
// block (the grouping the workers' timing decides, here chosen at random), an analyzer whose
// workers screen publishes exactly what one whose workers evaluate every interval publishes:
// the held true peak, the 400 ms and 3 s maxima, both delivery windows, their verdict
// scores and the event log, after every block.
#include "engine/DeliveryVerdict.h"
#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TruePeakScreeningTests
{
namespace
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** Pink noise driven 9 dB into clipping; the last quarter is 18 dB lower, so that the
        holds fall and the maxima move to quieter values, and a short silence precedes it. */
    juce::AudioBuffer<float> pinkDrivenIntoClipping (double rate, double seconds, double driveDb, std::uint32_t seed)
    {
        auto b = quillfen::test::makePinkDrivenIntoClipping (rate, seconds, driveDb, seed);
        const int length = b.getNumSamples();
        const int quietFrom = length * 3 / 4, silentFrom = quietFrom - (int) (0.2 * rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            b.clear (ch, silentFrom, quietFrom - silentFrom);
            b.applyGain (ch, quietFrom, length - quietFrom, (float) std::pow (10.0, -18.0 / 20.0));
        }
        return b;
    }

    /** Full-scale sines just below Nyquist (0.46 and 0.49 of the rate), whose reconstruction
        swings between and above the samples, with a stretch 12 dB lower. */
    juce::AudioBuffer<float> fullScaleTonesNearNyquist (double rate, double seconds)
    {
        const int length = (int) (rate * seconds);
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const double level = (i / (int) (0.7 * rate)) % 3 == 2 ? 0.25 : 1.0;
            b.setSample (0, i, (float) (level * std::sin (2.0 * pi * 0.46 * i + 0.3)));
            b.setSample (1, i, (float) (level * std::sin (2.0 * pi * 0.49 * i + 1.1)));
        }
        return b;
    }

    /** Inter-sample overs: bursts of a quarter-rate sine at 45° whose samples stay at ±0.88
        while its true peak is +1.9 dBTP, between stretches of the same sine 30 dB lower, and
        now and then two neighbouring samples at 0.9, whose reconstruction peaks between
        them at about 1.15. */
    juce::AudioBuffer<float> interSampleOvers (double rate, double seconds)
    {
        const int length = (int) (rate * seconds);
        juce::AudioBuffer<float> b (2, length);
        const int period = (int) (0.5 * rate), burst = (int) (0.15 * rate);
        for (int i = 0; i < length; ++i)
        {
            const double level = i % period < burst ? 1.25 : 1.25 * std::pow (10.0, -30.0 / 20.0);
            const double x = level * std::sin (pi / 2.0 * i + pi / 4.0);
            b.setSample (0, i, (float) x);
            b.setSample (1, i, (float) (0.7 * x));
        }
        for (int i = (int) (0.33 * rate); i + 1 < length; i += (int) (0.7 * rate))
            for (int ch = 0; ch < 2; ++ch)
            {
                b.setSample (ch, i, 0.9f);
                b.setSample (ch, i + 1, 0.9f);
            }
        return b;
    }

    /** Tone bursts that fall away at 60 dB per second, faster than the hold: each 100 ms
        slot's largest value sits at its start, below the slot before and far below the
        hold, so only the slot's own maximum makes it count. Each burst starts at a sample
        peak of 0.99, so it starts with inter-sample overs. */
    juce::AudioBuffer<float> fastDecayingTones (double rate, double seconds)
    {
        const int length = (int) (rate * seconds);
        const int period = (int) (1.3 * rate);
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = (i % period) / rate;
            const double envelope = 1.02 * std::pow (10.0, -60.0 * t / 20.0);
            b.setSample (0, i, (float) (envelope * std::sin (2.0 * pi * 997.0 * i / rate)));
            b.setSample (1, i, (float) (envelope * std::sin (2.0 * pi * 1499.0 * i / rate + 0.5)));
        }
        return b;
    }

    /** Pairs of short 3 kHz bursts below the over threshold over a faint noise floor: the
        second, 40 ms after the first and 10 % lower, is no maximum of its slot but raises
        the hold, which has fallen by 1 dB meanwhile. Every 0.6 s one burst crosses full
        scale between its samples. */
    juce::AudioBuffer<float> peaksJustBelowTheHold (double rate, double seconds)
    {
        const int length = (int) (rate * seconds);
        juce::AudioBuffer<float> b (2, length);
        std::mt19937 rng (5);
        std::uniform_real_distribution<double> floorNoise (-1.0e-3, 1.0e-3);
        const int period = (int) (0.097 * rate), gap = (int) (0.04 * rate), burst = (int) (0.005 * rate);
        for (int i = 0; i < length; ++i)
        {
            const int cycle = i / period, phase = i % period;
            const double first = 0.55 + 0.35 * std::sin (0.37 * cycle) * std::sin (0.37 * cycle);
            const double top = cycle % 6 == 5 ? 1.15 : first;
            double x = floorNoise (rng);
            if (phase < burst)
                x += top * std::sin (pi * phase / burst) * std::sin (2.0 * pi * 3000.0 * i / rate);
            else if (phase >= gap && phase < gap + burst)
                x += 0.9 * first * std::sin (pi * (phase - gap) / burst) * std::sin (2.0 * pi * 3000.0 * i / rate);
            b.setSample (0, i, (float) x);
            b.setSample (1, i, (float) (0.5 * x));
        }
        return b;
    }

    struct Case
    {
        const char* name;
        double rate;
        int maxBlockSize;
        std::function<juce::AudioBuffer<float> (double)> make;
        /** Screening must skip at least this share of the intervals here. */
        double mostEvaluated;
    };

    const Case cases[] = {
        { "pinkNoise9dBIntoClipping48k", 48000.0, 512, [] (double r) { return pinkDrivenIntoClipping (r, 4.5, 9.0, 11); }, 0.5 },
        { "fullScaleTonesNearNyquist48k", 48000.0, 480, [] (double r) { return fullScaleTonesNearNyquist (r, 4.0); }, 0.95 },
        { "interSampleOvers48k", 48000.0, 256, [] (double r) { return interSampleOvers (r, 4.0); }, 0.8 },
        { "fastDecayingTones48k", 48000.0, 512, [] (double r) { return fastDecayingTones (r, 4.0); }, 0.8 },
        { "peaksJustBelowTheHold48k", 48000.0, 512, [] (double r) { return peaksJustBelowTheHold (r, 4.0); }, 0.8 },
        { "pinkNoise9dBIntoClipping192k", 192000.0, 1024, [] (double r) { return pinkDrivenIntoClipping (r, 3.4, 9.0, 12); }, 0.5 },
    };

    template <typename T>
    void note (std::ostringstream& out, const char* field, const T& screened, const T& reference)
    {
        if (out.tellp() == 0 && ! (screened == reference))
            out << field << ": " << screened << " screened, " << reference << " evaluating every interval";
    }

    void compareWindows (std::ostringstream& out, const kestovar::DeliverySnapshot& s, const kestovar::DeliverySnapshot& r)
    {
        note (out, "measured", s.measured, r.measured);
        note (out, "elapsedSeconds", s.elapsedSeconds, r.elapsedSeconds);
        note (out, "truePeakValid", s.truePeakValid, r.truePeakValid);
        note (out, "truePeakDbtp", s.truePeakDbtp, r.truePeakDbtp);
        note (out, "truePeakSeconds", s.truePeakSeconds, r.truePeakSeconds);
        note (out, "truePeakHostSeconds", s.truePeakHostSeconds, r.truePeakHostSeconds);
        note (out, "truePeakHostTimeValid", s.truePeakHostTimeValid, r.truePeakHostTimeValid);
        note (out, "truePeakInSettleWindow", s.truePeakInSettleWindow, r.truePeakInSettleWindow);
        note (out, "complete", s.complete, r.complete);
        note (out, "unmeasuredSamples", s.unmeasuredSamples, r.unmeasuredSamples);
        note (out, "clipFrames", s.clipFrames, r.clipFrames);
        note (out, "clipEvents", s.clipEvents, r.clipEvents);
        note (out, "truePeakOverEvents", s.truePeakOverEvents, r.truePeakOverEvents);
        note (out, "truePeakOverSeconds", s.truePeakOverSeconds, r.truePeakOverSeconds);
        note (out, "verdict true peak", (int) kestovar::DeliveryVerdict::scoreTruePeak (s), (int) kestovar::DeliveryVerdict::scoreTruePeak (r));
        note (out, "verdict near full scale", (int) kestovar::DeliveryVerdict::scoreNearFullScale (s),
              (int) kestovar::DeliveryVerdict::scoreNearFullScale (r));
        note (out, "true-peak evidence complete", kestovar::DeliveryVerdict::isTruePeakEvidenceComplete (s),
              kestovar::DeliveryVerdict::isTruePeakEvidenceComplete (r));
    }

    /** The first published value that differs, or an empty text. */
    std::string firstDifference (const KestovarAnalyzer& s, const KestovarAnalyzer& r)
    {
        std::ostringstream out;
        note (out, "metersAreValid", s.metersAreValid(), r.metersAreValid());
        note (out, "heldPeak", s.truePeakTracker.heldPeak.load(), r.truePeakTracker.heldPeak.load());
        note (out, "truePeakMax400msDb", s.truePeakMax400msDb.load(), r.truePeakMax400msDb.load());
        note (out, "truePeakMax3sDb", s.truePeakMax3sDb.load(), r.truePeakMax3sDb.load());
        const double rate = s.getSampleRate();
        compareWindows (out, s.sessionWindow.snapshot (rate), r.sessionWindow.snapshot (rate));
        compareWindows (out, s.passWindow.snapshot (rate), r.passWindow.snapshot (rate));

        std::vector<kestovar::DeliveryEvent> es (256), er (256);
        const auto ss = s.getDeliveryEventSnapshot (es.data(), 256);
        const auto sr = r.getDeliveryEventSnapshot (er.data(), 256);
        note (out, "events valid", ss.valid, sr.valid);
        note (out, "totalEvents", ss.totalEvents, sr.totalEvents);
        note (out, "copiedEvents", ss.copiedEvents, sr.copiedEvents);
        for (int i = 0; i < std::min (ss.copiedEvents, sr.copiedEvents); ++i)
        {
            const auto& a = es[(size_t) i];
            const auto& b = er[(size_t) i];
            note (out, "event kind", a.kind, b.kind);
            note (out, "event startSeconds", a.startSeconds, b.startSeconds);
            note (out, "event hostSeconds", a.hostSeconds, b.hostSeconds);
            note (out, "event durationSeconds", a.durationSeconds, b.durationSeconds);
            note (out, "event level", a.level, b.level);
            note (out, "event inSettleWindow", a.inSettleWindow, b.inSettleWindow);
            note (out, "event closed", a.closed, b.closed);
        }
        return out.str();
    }

    bool waitForResults (KestovarAnalyzer& a, std::int64_t pairs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (! a.truePeakTracker.hasResultsThroughForTesting (pairs))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        return true;
    }

    void prepareLive (KestovarAnalyzer& a, double rate, int maxBlockSize, bool screening)
    {
        a.truePeakEnabled = true;
        a.truePeakDirect = false;
        a.truePeakScreening = screening;
        a.prepare (rate, maxBlockSize);
    }
}

TEST (TruePeakScreeningThreaded, ScreeningWorkersPublishWhatEvaluatingEveryIntervalPublishes)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto signal = c.make (c.rate);
        KestovarAnalyzer screened, reference;
        prepareLive (screened, c.rate, c.maxBlockSize, true);
        prepareLive (reference, c.rate, c.maxBlockSize, false);

        std::mt19937 rng (17);
        std::int64_t submitted = 0;
        float highestHold = 0.0f, highest3s = -144.0f;
        int blocks = 0;
        const auto feed = [&] (const juce::AudioBuffer<float>& block) -> bool
        {
            // The pairs a worker can have delivered before this block: any number of them,
            // from none to all, make up this block's results, as the workers' timing would.
            const std::int64_t consumed = reference.truePeakTracker.getSamplesConsumed();
            const std::int64_t ready = std::max<std::int64_t> (consumed, submitted - KestovarAnalyzer::TruePeakTracker::latencySamples);
            const std::int64_t behind = std::max<std::int64_t> (consumed, ready - 8 * c.maxBlockSize);
            std::int64_t target = ready;
            switch (rng() % 5)
            {
                case 0:  target = behind; break;
                case 1:  target = std::min (ready, behind + (std::int64_t) (rng() % 64)); break;
                case 2:  target = behind + (std::int64_t) (rng() % (std::uint64_t) (ready - behind + 1)); break;
                default: break;
            }
            if (! waitForResults (screened, target) || ! waitForResults (reference, target))
                return false;
            screened.truePeakTracker.limitCollectionForTesting (target);
            reference.truePeakTracker.limitCollectionForTesting (target);
            screened.pushBlock (block);
            reference.pushBlock (block);
            submitted += block.getNumSamples();
            ++blocks;
            highestHold = std::max (highestHold, reference.truePeakTracker.heldPeak.load());
            highest3s = std::max (highest3s, reference.truePeakMax3sDb.load());
            return true;
        };

        for (int start = 0; start < signal.getNumSamples();)
        {
            // Blocks of any length up to the prepared one, so that slot boundaries fall
            // anywhere inside the collected groups.
            const int n = std::min (signal.getNumSamples() - start, 1 + (int) (rng() % (std::uint32_t) c.maxBlockSize));
            juce::AudioBuffer<float> block (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, start, n);
            ASSERT_TRUE (feed (block)) << "the workers did not deliver in time";
            const auto difference = firstDifference (screened, reference);
            ASSERT_EQ (difference, "") << "after block " << blocks << " ending at sample " << submitted;
            start += n;
        }
        // Empty blocks collect the rest.
        const juce::AudioBuffer<float> empty (2, 0);
        while (reference.truePeakTracker.getSamplesConsumed() < submitted - KestovarAnalyzer::TruePeakTracker::latencySamples)
        {
            ASSERT_TRUE (feed (empty));
            ASSERT_EQ (firstDifference (screened, reference), "") << "after block " << blocks;
        }

        // The comparison saw loud material: holds near full scale, a filled 3 s maximum,
        // inter-sample overs, and no lost input.
        EXPECT_GT (highestHold, 0.9f);
        EXPECT_GT (highest3s, -3.0f);
        const auto session = reference.sessionWindow.snapshot (c.rate);
        EXPECT_TRUE (session.complete);
        EXPECT_GT (session.truePeakOverEvents, 0);
        EXPECT_GT (session.truePeakDbtp, 0.0f);

        const auto evaluated = screened.truePeakTracker.getEvaluatedIntervals();
        const auto everyInterval = reference.truePeakTracker.getEvaluatedIntervals();
        EXPECT_EQ (everyInterval, 2 * submitted);
        EXPECT_LT ((double) evaluated, c.mostEvaluated * (double) everyInterval);
        std::printf ("[ %s ] screening evaluated %.1f %% of the intervals\n", c.name, 100.0 * (double) evaluated / (double) everyInterval);
    }
}

} // namespace
} // namespace TruePeakScreeningTests
