/*
 * Tests the hand-over of third-octave snapshots from a thread that writes them to readers that may
 * call at any moment. LiveCycle stands in for the processor: it feeds samples to a tracker,
 * captures the tracker's state at fixed audio intervals and publishes each capture, while the
 * tests read through the publisher and check status codes, counters and band values. Its counters
 * restart at a preparation, so preparation has to come before blocks. Most tests run on one thread
 * and force collisions through a callback; the last two set a real writer thread against a reader.
 */
#include "engine/ThirdOctaveLivePublisher.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace ThirdOctaveLivePublisherTests
{
namespace
{

namespace
{
    using Scope = ThirdOctaveSnapshot::Scope;

    /** The processor's live third-octave cycle, as its constructor, prepareToPlay and
        processBlock drive the tracker and the publisher: resets applied at the top of
        every block, a capture every rate / 60 samples of running input, and a programme
        restart when a transport pass begins with the block. */
    struct LiveCycle
    {
        std::unique_ptr<ThirdOctaveStereoTracker> tracker = std::make_unique<ThirdOctaveStereoTracker>();
        ThirdOctaveLivePublisher publisher;
        double rate = 0.0;
        // Samples since the last preparation or reset. A programme restart leaves it running, so
        // it can be larger than the length of the current programme.
        std::int64_t samplesSinceEpoch = 0;
        std::int64_t captureInterval = 1;
        // Samples left until the next capture. It stays between 1 and captureInterval whenever a
        // block begins, which keeps the chunks in processBlock from being empty and its loop from
        // stalling.
        std::int64_t countdown = 1;
        std::uint64_t epoch = 0;
        // Goes up with a reset and also with a programme restart, while epoch counts resets alone.
        // Without transport passes the two stay equal, which the threaded test relies on.
        std::uint64_t sequence = 0;

        LiveCycle() { publisher.publishDefault(); }

        // Publishing the default first restarts the publication count, so the capture at the end
        // is publication 1 after every preparation. A reset still pending is dropped because the
        // freshly prepared tracker has nothing left to clear. The counters and the countdown must
        // be set before that capture, since it carries epoch, sequence and sample position.
        void prepareToPlay (double sampleRate, int blockSize)
        {
            tracker->prepare (sampleRate, blockSize);
            publisher.publishDefault();
            publisher.dropPendingReset();
            rate = sampleRate;
            samplesSinceEpoch = 0;
            // One sixtieth of a second in samples: 48000 gives 800 and 44100 gives 735. The lower
            // bound of 1 covers a rate of 0, and the finite check comes first because llround has
            // no defined result for NaN or infinity.
            captureInterval = std::isfinite (sampleRate) ? std::max<std::int64_t> (1, std::llround (sampleRate / 60.0)) : 1;
            epoch = sequence = 0;
            countdown = captureInterval;
            publishCapture();
        }

        // Works in a fixed order: a pending reset, then the early return for idle input, then a
        // programme restart, then the samples. The reset stands before the return so that it takes
        // effect even while the input is off.
        void processBlock (const float* left, const float* right, int numSamples, bool inputRunning = true,
                           bool passBeginsWithThisBlock = false)
        {
            bool resetApplied = false;
            if (publisher.takePendingReset())
            {
                tracker->reset();
                samplesSinceEpoch = 0;
                ++epoch;
                ++sequence;
                countdown = captureInterval;
                // Publishes the emptied state at once with position 0. Without it a reader would
                // have to wait a whole interval for the first snapshot of the new epoch.
                publishCapture();
                // Comes after the reset capture is out, so that a reader who no longer sees the
                // request pending finds the new epoch and not the values from before the reset.
                publisher.markResetApplied();
                resetApplied = true;
            }

            if (! inputRunning || numSamples <= 0 || ! tracker->prepared)
                return;

            // A reset in the same block has already cleared the programme and raised sequence, so
            // a restart on top would count the same beginning twice. Neither samplesSinceEpoch nor
            // countdown changes here, so the capture grid stays where it was.
            if (passBeginsWithThisBlock && ! resetApplied)
            {
                tracker->restartProgramme();
                ++sequence;
                publishCapture();
            }

            for (int done = 0; done < numSamples;)
            {
                // Cuts the block at capture points. At 48000 Hz a first block of 2048 samples runs
                // as 800, 800 and 448, with two captures, and leaves countdown at 352 for the next
                // block.
                const int chunk = (int) std::min<std::int64_t> (numSamples - done, countdown);
                // With a null channel nothing reaches the tracker, yet position and countdown
                // still advance below, so captures keep their spacing.
                if (left != nullptr && right != nullptr)
                    for (int i = done; i < done + chunk; ++i)
                        tracker->processSample ((double) left[i], (double) right[i]);
                done += chunk;
                samplesSinceEpoch += chunk;
                countdown -= chunk;
                if (countdown == 0)
                {
                    publishCapture();
                    countdown = captureInterval;
                }
            }
        }

        void processBlock (const juce::AudioBuffer<float>& block, int start, int length, bool passBegins = false)
        {
            // A mono buffer supplies channel 0 for both sides, so the tracker receives identical
            // left and right samples.
            const int rightChannel = block.getNumChannels() > 1 ? 1 : 0;
            processBlock (block.getReadPointer (0, start), block.getReadPointer (rightChannel, start), length, true, passBegins);
        }

        void publishCapture()
        {
            publisher.publish (ThirdOctaveSnapshot::capture (*tracker, Scope::live, epoch, sequence, samplesSinceEpoch));
        }
    };

    // Stops at the first value that is a number; NaN in every cell marks a snapshot that carries
    // no measurement.
    bool allNaN (const ThirdOctaveSnapshot::SourceBands& values)
    {
        for (const auto& row : values)
            for (double v : row)
                if (! std::isnan (v))
                    return false;
        return true;
    }
}

TEST (ThirdOctaveLivePublisher, BeforePreparationReadersSeeTheDefaultSnapshot)
{
    LiveCycle cycle;
    const auto s = cycle.publisher.read();
    EXPECT_EQ (s.scope, Scope::none);
    EXPECT_EQ (s.momentStatus, 1);
    EXPECT_EQ (s.programmeStatus, 1);
    EXPECT_EQ (s.publication, 0u);
    EXPECT_TRUE (allNaN (s.moment));
    // This is the publisher's own counter, not the snapshot's sequence field. It must be even when
    // no write is under way.
    EXPECT_EQ (cycle.publisher.currentSequence() % 2, 0u);
}

TEST (ThirdOctaveLivePublisher, FirstSnapshotAfterPreparationIsLiveWithNoSamples)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);
    const auto s = cycle.publisher.read();
    EXPECT_EQ (s.scope, Scope::live);
    // Status 5 means prepared but without samples yet, unlike the 1 of the default snapshot above
    // and the 2 of a tracker that could not be prepared.
    EXPECT_EQ (s.momentStatus, 5);
    EXPECT_EQ (s.programmeStatus, 5);
    EXPECT_EQ (s.epoch, 0u);
    EXPECT_EQ (s.sequence, 0u);
    EXPECT_EQ (s.publication, 1u);
    EXPECT_EQ (s.sampleRate, 48000.0);
    // Bits 0 to 30 set: at 48000 Hz all 31 bands have a filter.
    EXPECT_EQ (s.bandMask, 0x7fffffffu);

    // An unusable rate still publishes, as not prepared.
    cycle.prepareToPlay (0.0, 512);
    const auto unprepared = cycle.publisher.read();
    EXPECT_EQ (unprepared.momentStatus, 2);
    EXPECT_EQ (unprepared.programmeStatus, 2);
    // The count is 1 again and not 2, because the second preparation started it over.
    EXPECT_EQ (unprepared.publication, 1u);
}

// Fills a snapshot with values that differ from field to field, such as 5, 6 and 77 for epoch,
// sequence and position, so that swapped fields show up after the round trip. The publication
// number is the exception: the publisher assigns it, and the first publication gets 1.
TEST (ThirdOctaveLivePublisher, EverySnapshotFieldSurvivesTheHandOver)
{
    auto tracker = std::make_unique<ThirdOctaveStereoTracker>();
    tracker->prepare (44100.0, 512);
    const auto noise = quillfen::test::makeWhiteNoise (44100.0, 2, 0.05, 0.5f);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        tracker->processSample (noise.getSample (0, i), noise.getSample (1, i));
    // One NaN on the left alone makes the two non-finite counters differ, 1 against 0.
    tracker->processSample (std::nan (""), 0.1);
    tracker->flush();

    auto captured = ThirdOctaveSnapshot::capture (*tracker, Scope::programme, 5, 6, 77);
    captured.flushSettled = false; // both flag bits must travel independently

    ThirdOctaveLivePublisher publisher;
    publisher.publish (captured);
    const auto s = publisher.read();
    EXPECT_EQ (s.scope, captured.scope);
    EXPECT_EQ (s.momentStatus, captured.momentStatus);
    EXPECT_EQ (s.programmeStatus, captured.programmeStatus);
    EXPECT_EQ (s.epoch, 5u);
    EXPECT_EQ (s.sequence, 6u);
    EXPECT_EQ (s.publication, 1u);
    EXPECT_EQ (s.sampleRate, captured.sampleRate);
    EXPECT_EQ (s.bandMask, captured.bandMask);
    EXPECT_EQ (s.samplesProcessed, captured.samplesProcessed);
    EXPECT_EQ (s.flushSamples, captured.flushSamples);
    EXPECT_EQ (s.samplesSinceEpoch, 77);
    EXPECT_EQ (s.nonFiniteLeft, 1u);
    EXPECT_EQ (s.nonFiniteRight, 0u);
    EXPECT_EQ (s.bankSamples, captured.bankSamples);
    EXPECT_TRUE (s.flushed);
    EXPECT_FALSE (s.flushSettled);
    for (size_t source = 0; source < (size_t) ThirdOctaveSnapshot::sourceCount; ++source)
        for (size_t k = 0; k < (size_t) ThirdOctaveSnapshot::bandCount; ++k)
        {
            const double a = captured.programme[source][k], b = s.programme[source][k];
            // NaN never equals itself, so a band without a value needs the second test to count as
            // unchanged.
            EXPECT_TRUE (a == b || (std::isnan (a) && std::isnan (b)));
            EXPECT_TRUE (std::isnan (s.moment[source][k])); // moments are not produced in a programme capture
        }
}

TEST (ThirdOctaveLivePublisher, PendingResetReadsAsStatus3UntilTheNextBlockAppliesIt)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);
    const auto noise = quillfen::test::makeWhiteNoise (48000.0, 2, 1.0, 0.5f);
    // 2048 samples pass the capture points at 800 and 1600, so the moment has a value before the
    // reset is requested.
    cycle.processBlock (noise, 0, 2048);
    ASSERT_EQ (cycle.publisher.read().momentStatus, 0);

    cycle.publisher.requestReset();
    // No block has run since the request, yet the old values are already hidden: the reader gets
    // an empty snapshot with scope none.
    const auto pending = cycle.publisher.read();
    EXPECT_EQ (pending.momentStatus, 3);
    EXPECT_EQ (pending.programmeStatus, 3);
    EXPECT_EQ (pending.scope, Scope::none);
    EXPECT_TRUE (allNaN (pending.moment));
    EXPECT_TRUE (allNaN (pending.programme));

    // The next block applies it first: the reset capture, then captures of the samples
    // fed since, 800 samples after the reset.
    cycle.processBlock (noise, 2048, 512);
    auto s = cycle.publisher.read();
    EXPECT_EQ (s.momentStatus, 5);
    EXPECT_EQ (s.programmeStatus, 5);
    // The 512 samples of this block fall short of the first capture at 800, so the reset capture
    // is still the latest one.
    EXPECT_EQ (s.samplesSinceEpoch, 0);
    EXPECT_EQ (s.epoch, 1u);
    EXPECT_EQ (s.sequence, 1u);

    // Brings the samples since the reset to 1024. The capture falls 288 samples into this block,
    // and the remaining 224 are not in it.
    cycle.processBlock (noise, 2560, 512);
    s = cycle.publisher.read();
    EXPECT_EQ (s.momentStatus, 0);
    EXPECT_EQ (s.samplesSinceEpoch, 800);
    EXPECT_EQ (s.samplesProcessed, 800u);
    EXPECT_EQ (s.epoch, 1u);

    // A reset requested while the input is off is applied by the next block all the same;
    // a preparation drops one that is still pending.
    cycle.publisher.requestReset();
    cycle.processBlock (nullptr, nullptr, 512, false);
    s = cycle.publisher.read();
    EXPECT_EQ (s.momentStatus, 5);
    EXPECT_EQ (s.epoch, 2u);

    cycle.publisher.requestReset();
    cycle.prepareToPlay (48000.0, 512);
    s = cycle.publisher.read();
    // The dropped request shows in three places: the status is 5 and not 3, and epoch and
    // publication hold the values of a new preparation.
    EXPECT_EQ (s.momentStatus, 5);
    EXPECT_EQ (s.epoch, 0u);
    EXPECT_EQ (s.publication, 1u);
}

// The interval is written out and not computed from the rate, so that the test checks the rounding
// in prepareToPlay as well.
struct CaptureCase { double rate; std::int64_t interval; int blockSize; };

class ThirdOctaveLiveCaptures : public ::testing::TestWithParam<CaptureCase> {};

// Feeds whole blocks of noise and checks after each one how many captures it caused. The expected
// total depends on the samples fed so far and not on how they were cut into blocks.
TEST_P (ThirdOctaveLiveCaptures, CapturesFollowAudioTimeNotBlocks)
{
    const auto [rate, interval, blockSize] = GetParam();
    LiveCycle cycle;
    cycle.prepareToPlay (rate, blockSize);
    const auto noise = quillfen::test::makeWhiteNoise (rate, 2, 0.5, 0.5f);

    // Rounded up: 2048 samples at an interval of 800 hold two or three capture points depending on
    // where the block starts, and 512 hold none or one.
    const int maxPerBlock = (int) ((blockSize + interval - 1) / interval);
    std::int64_t fed = 0;
    std::uint64_t lastPublication = cycle.publisher.read().publication;
    for (int start = 0; start + blockSize <= noise.getNumSamples(); start += blockSize)
    {
        cycle.processBlock (noise, start, blockSize);
        fed += blockSize;
        const auto s = cycle.publisher.read();
        const auto inBlock = (int) (s.publication - lastPublication);
        EXPECT_GE (inBlock, blockSize / (int) interval);
        EXPECT_LE (inBlock, maxPerBlock);
        // The leading 1 is the capture made by preparation. After four blocks of 512, 2048 samples
        // have been fed and the count is 1 + 2 = 3.
        EXPECT_EQ (s.publication, 1u + (std::uint64_t) (fed / interval));
        if (inBlock > 0)
        {
            EXPECT_EQ (s.samplesSinceEpoch % interval, 0);
            // The snapshot stands at the last multiple of the interval, not at the end of the
            // block: after 2048 samples it reads 1600.
            EXPECT_EQ (s.samplesSinceEpoch, fed / interval * interval);
            EXPECT_EQ (s.samplesProcessed, (std::uint64_t) s.samplesSinceEpoch);
            EXPECT_EQ (s.momentStatus, 0);
        }
        lastPublication = s.publication;
    }
}

// Covers blocks shorter and longer than the interval, a block of exactly one interval, and 333
// against 1600, where the first capture comes in the fifth block, after 1600 of 1665 samples.
INSTANTIATE_TEST_SUITE_P (Rates, ThirdOctaveLiveCaptures,
                          ::testing::Values (CaptureCase { 48000.0, 800, 512 }, CaptureCase { 48000.0, 800, 2048 },
                                             CaptureCase { 44100.0, 735, 512 }, CaptureCase { 44100.0, 735, 2048 },
                                             CaptureCase { 48000.0, 800, 800 }, CaptureCase { 96000.0, 1600, 333 }));

// Ten idle blocks add nothing to the single publication made by preparation.
TEST (ThirdOctaveLivePublisher, NothingIsPublishedWhileTheInputIsNotRunning)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);
    for (int i = 0; i < 10; ++i)
        cycle.processBlock (nullptr, nullptr, 512, false);
    EXPECT_EQ (cycle.publisher.read().publication, 1u);
    EXPECT_EQ (cycle.publisher.getPublishCount(), 1u);
}

TEST (ThirdOctaveLivePublisher, MonoInputHasNoSideInAnyBand)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);
    const auto mono = quillfen::test::makeWhiteNoise (48000.0, 1, 0.2, 0.5f);
    for (int start = 0; start + 512 <= mono.getNumSamples(); start += 512)
        cycle.processBlock (mono, start, 512);

    const auto s = cycle.publisher.read();
    ASSERT_EQ (s.momentStatus, 0);
    for (size_t k = 0; k < (size_t) ThirdOctaveSnapshot::bandCount; ++k)
    {
        // Exact zero is expected, without a tolerance, because the difference of two identical
        // channels is zero in every sample.
        EXPECT_EQ (s.moment[ThirdOctaveStereoTracker::side][k], 0.0);
        EXPECT_EQ (s.moment[ThirdOctaveStereoTracker::mid][k], s.moment[ThirdOctaveStereoTracker::left][k]);
    }
}

TEST (ThirdOctaveLivePublisher, PassRestartStartsANewProgrammeButKeepsTheMoment)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);
    const auto noise = quillfen::test::makeWhiteNoise (48000.0, 2, 0.2, 0.5f);
    // 4096 samples leave 704 until the next capture, so the 100 samples of the restarting block
    // cannot replace the restart capture before it is read.
    cycle.processBlock (noise, 0, 4096);

    // The restart capture comes before the block's samples.
    cycle.processBlock (noise, 4096, 100, true);
    const auto s = cycle.publisher.read();
    EXPECT_EQ (s.sequence, 1u);
    EXPECT_EQ (s.epoch, 0u);
    EXPECT_EQ (s.samplesSinceEpoch, 4096);
    EXPECT_EQ (s.momentStatus, 0);
    EXPECT_EQ (s.programmeStatus, 5);
}

TEST (ThirdOctaveLivePublisher, FourConsecutiveCollisionsGiveStatus4)
{
    LiveCycle cycle;
    cycle.prepareToPlay (48000.0, 512);

    // A publication between the copy and its validation spoils that attempt.
    int attempts = 0;
    // The callback runs on the reading thread after each copy, which makes the collisions
    // repeatable without a second thread. All four attempts are spoiled, so the reader gets status
    // 4 and no values.
    const auto contended = cycle.publisher.read ([&] { ++attempts; cycle.publishCapture(); });
    EXPECT_EQ (attempts, 4);
    EXPECT_EQ (contended.momentStatus, 4);
    EXPECT_EQ (contended.programmeStatus, 4);
    EXPECT_TRUE (allNaN (contended.moment));

    // Three collisions still leave the fourth attempt.
    attempts = 0;
    const auto lastChance = cycle.publisher.read ([&] { if (++attempts < 4) cycle.publishCapture(); });
    EXPECT_EQ (attempts, 4);
    EXPECT_EQ (lastChance.momentStatus, 5);
    // The count is 1 from preparation, 4 from the first read and 3 from this one, and the accepted
    // copy must be the newest, number 8.
    EXPECT_EQ (lastChance.publication, cycle.publisher.getPublishCount());

    // A reset requested during the copy wins over the copy.
    const auto reset = cycle.publisher.read ([&] { cycle.publisher.requestReset(); });
    EXPECT_EQ (reset.momentStatus, 3);
}

//==============================================================================
// The audio thread runs the live cycle while the message thread reads and now and then
// requests a reset. Every snapshot a reader accepts must be one that was published: the
// fields written at the start and the end of the block must belong together.
TEST (ThirdOctaveLivePublisherThreaded, ReaderNeverAcceptsATornSnapshot)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    LiveCycle cycle;
    cycle.prepareToPlay (rate, blockSize);
    const auto noise = quillfen::test::makeWhiteNoise (rate, 2, 1.0, 0.5f);
    std::atomic<bool> done { false };
    std::atomic<int> resetsRequested { 0 };

    std::thread audio ([&]
    {
        // At least 600 blocks, and on until the reader has asked for three resets.
        for (int block = 0; block < 600 || (resetsRequested.load() < 3 && block < 200000); ++block)
        {
            // The remainder stays below the noise length minus one block, so a full block always
            // fits behind start.
            const int start = (block * blockSize) % (noise.getNumSamples() - blockSize);
            cycle.processBlock (noise, start, blockSize);
        }
        done = true;
    });

    int accepted = 0, pending = 0, contended = 0;
    std::uint64_t lastPublication = 0, lastEpoch = 0;
    while (! done.load())
    {
        const auto s = cycle.publisher.read();
        if (s.momentStatus == 3)
        {
            ++pending;
            continue;
        }
        if (s.momentStatus == 4)
        {
            ++contended;
            continue;
        }

        ++accepted;
        ASSERT_EQ (s.scope, Scope::live);
        // Equal numbers are allowed, because the reader can come back before the next capture; a
        // smaller one would mean an older snapshot had reappeared.
        ASSERT_GE (s.publication, lastPublication);
        ASSERT_GE (s.epoch, lastEpoch);
        ASSERT_EQ (s.sequence, s.epoch);
        // With captures on multiples of 800 and no restarts in this test, position, processed
        // samples and both bank counters must agree; a mix of two publications would break one of
        // these equalities.
        ASSERT_EQ (s.samplesSinceEpoch % 800, 0);
        ASSERT_EQ (s.samplesProcessed, (std::uint64_t) s.samplesSinceEpoch);
        ASSERT_EQ (s.bankSamples[0], s.samplesProcessed);
        ASSERT_EQ (s.bankSamples[1], s.samplesProcessed);
        ASSERT_EQ (s.momentStatus, s.samplesSinceEpoch > 0 ? 0 : 5);
        if (s.momentStatus == 0)
        {
            for (size_t k = 0; k < (size_t) ThirdOctaveSnapshot::bandCount; ++k)
            {
                // The stored mean must match the left and right values of the same copy. The
                // tolerance is relative, to allow for rounding at any level.
                ASSERT_NEAR (s.moment[ThirdOctaveStereoTracker::lr][k],
                             0.5 * (s.moment[ThirdOctaveStereoTracker::left][k] + s.moment[ThirdOctaveStereoTracker::right][k]),
                             1.0e-12 * s.moment[ThirdOctaveStereoTracker::lr][k]);
            }
        }
        lastPublication = s.publication;
        lastEpoch = s.epoch;

        // Pending reads skip this point, so the next request follows only after the audio thread
        // has applied the previous one and twenty more snapshots were accepted.
        if (accepted % 20 == 0)
        {
            cycle.publisher.requestReset();
            ++resetsRequested;
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_GT (accepted, 0);
    // The plain member may be read here because the audio thread has been joined. The last request
    // can still be pending at that point, so the check does not ask for three.
    EXPECT_GE (cycle.epoch, 1u);
    RecordProperty ("pendingReads", pending);
    RecordProperty ("contendedReads", contended);
}

// The writer publishes back to back, so most reads overlap a write. Every field of
// publication n carries n: an accepted copy whose fields disagree would be torn.
TEST (ThirdOctaveLivePublisherThreaded, BackToBackPublicationsNeverTearACopy)
{
    ThirdOctaveLivePublisher publisher;
    publisher.publishDefault();
    std::atomic<bool> readerDone { false };

    // Publishes back to back until the reader has taken its copies, however the two
    // threads happen to be scheduled.
    std::thread writer ([&]
    {
        ThirdOctaveSnapshot s;
        // Counting starts at 1 to match the publisher, which gives 1 to the first publication
        // after the default. The loop value and the publication field of a copy are therefore the
        // same number.
        for (std::uint64_t n = 1; ! readerDone.load(); ++n)
        {
            s.scope = ThirdOctaveSnapshot::Scope::live;
            s.momentStatus = s.programmeStatus = 0;
            s.epoch = s.sequence = s.samplesProcessed = s.flushSamples = n;
            s.samplesSinceEpoch = (std::int64_t) n;
            s.bankSamples = { n, n };
            for (auto* values : { &s.moment, &s.programme })
                for (auto& row : *values)
                    row.fill ((double) n);
            publisher.publish (s);
        }
    });

    // Takes the publication number as reference and compares it with counters and with every band
    // value, so a copy assembled from two writes fails.
    const auto isWhole = [] (const ThirdOctaveSnapshot& s)
    {
        const std::uint64_t n = s.publication;
        if (s.epoch != n || s.sequence != n || s.samplesSinceEpoch != (std::int64_t) n || s.bankSamples[1] != n)
            return false;
        for (const auto* values : { &s.moment, &s.programme })
            for (const auto& row : *values)
                for (double v : row)
                    if (v != (double) n)
                        return false;
        return true;
    };

    int accepted = 0, contended = 0, torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    // Ends after 2000 copies, at the first torn one, or after 30 seconds. The deadline turns a
    // starved reader into a failed count below and not a hang.
    while (accepted < 2000 && torn == 0 && std::chrono::steady_clock::now() < deadline)
    {
        const auto s = publisher.read();
        if (s.momentStatus == ThirdOctaveSnapshot::readContention)
        {
            ++contended;
            continue;
        }
        // The default snapshot has number 0 and does not follow the writer's pattern, so it is not
        // judged.
        if (s.publication == 0)
            continue;
        ++accepted;
        torn += isWhole (s) ? 0 : 1;
    }
    // Must come before the join, since the writer has no other way out of its loop.
    readerDone = true;
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (accepted, 2000);
    RecordProperty ("contendedReads", contended);
}

} // namespace
} // namespace ThirdOctaveLivePublisherTests
