/*
 * Checks the model that the spectral view builds from the processor's state, without painting
 * anything. Each step changes the processor's source, scope, session or cursor, calls
 * updateThirdOctaveModel, and only then reads the result, because the model changes on that call.
 * Live input is made of numbered publications whose fields all follow from their number; file
 * input is a generated sine analysed into a session slot. The last two tests check that rebuilding
 * does not allocate and that it stays consistent while another thread keeps publishing.
 */
#include "gui/views/SpectralView.h"
#include "gui/views/ThirdOctaveDisplay.h"
#include "support/allocation/AllocationCounter.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace SpectralViewThirdOctaveTests
{
namespace
{

using namespace quillfen::test;
using namespace ThirdOctavePresentation;

namespace
{
    constexpr double rate = 48000.0;
    constexpr std::uint32_t allBands = (1u << 31) - 1;
    // A tenth of a second at 48 kHz, so publication 2 covers 9600 samples.
    constexpr std::int64_t samplesPerPublication = 4800;
    // With centres at 10^(3 + (k - 17) / 10) Hz, band 17 is 1 kHz and band 10 is 200 Hz.
    constexpr int oneKilohertzBand = 17;

    double momentEnergy (std::uint64_t publication, int source, int band)
    {
        // For a given source, neighbouring publications differ by at least 1e-4, while the band
        // term stays at or below 3e-5, so an energy from the wrong publication stands out.
        // Publication 2, source 3, band 4 gives 8.04e-4.
        return 1.0e-4 * (double) publication * (source + 1) + 1.0e-6 * band;
    }

    /** Publication `i` of a running live tracker: every field is derived from `i`, so a
        model mixing two publications shows it. */
    ThirdOctaveSnapshot livePublication (std::uint64_t i)
    {
        ThirdOctaveSnapshot s;
        s.scope = ThirdOctaveSnapshot::Scope::live;
        s.momentStatus = s.programmeStatus = ThirdOctaveSnapshot::valid;
        s.epoch = i;
        s.sequence = i;
        s.sampleRate = rate;
        s.bandMask = allBands;
        s.samplesProcessed = (std::uint64_t) samplesPerPublication * i;
        s.samplesSinceEpoch = samplesPerPublication * (std::int64_t) i;
        s.flushSamples = i;
        // The two counts differ by one so that swapping them would show.
        s.bankSamples = { i, i + 1 };
        for (int src = 0; src < 5; ++src)
            for (int k = 0; k < 31; ++k)
            {
                s.moment[(size_t) src][(size_t) k] = momentEnergy (i, src, k);
                // The programme field holds a sum over samples, not a mean. Dividing it by the
                // samples processed gives the moment energy back, so both scopes can be checked
                // against the same formula.
                s.programme[(size_t) src][(size_t) k] = momentEnergy (i, src, k) * (double) s.samplesProcessed;
            }
        return s;
    }

    // Sets both halves of the selection; the model only changes on the next update.
    void selectFile (QuillfenAudioProcessor& p, int session)
    {
        p.analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        p.currentSession = session;
    }
}

//==============================================================================
TEST (SpectralViewThirdOctave, LiveModelFollowsThePublisherScopeAndSource)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    EXPECT_EQ (ThirdOctaveDisplay::stateWord (view.thirdOctaveModel), "NO LIVE SOURCE");

    // Nothing captured yet.
    p->thirdOctavePublisher.publishDefault();
    view.updateThirdOctaveModel();
    EXPECT_EQ (view.thirdOctaveModel.state, noSource);
    EXPECT_FALSE (view.thirdOctaveModel.fileSource);

    // This thread stands in for the audio thread: no device runs.
    p->thirdOctavePublisher.publish (livePublication (1));
    // Two publications without an update between them: the view has to pick up the newer one.
    p->thirdOctavePublisher.publish (livePublication (2));
    p->thirdOctaveSource = 3;
    view.updateThirdOctaveModel();
    // A reference into the view, not a copy, so it shows whatever the latest update wrote.
    const auto& model = view.thirdOctaveModel;
    EXPECT_EQ (model.state, ready);
    EXPECT_FALSE (model.programme);
    EXPECT_EQ (model.source, 3);
    EXPECT_EQ (model.sequence, 2u);
    // The default publication made earlier is not counted, so the count agrees with the
    // publication's number.
    EXPECT_EQ (model.publishCount, 2u);
    EXPECT_EQ (model.coveredSamples, 9600);
    EXPECT_DOUBLE_EQ (model.bands[4].energy, momentEnergy (2, 3, 4));

    // The scope and an out-of-range source, clamped.
    p->thirdOctaveScope = 1;
    // Sources run from 0 to 4, so 9 is shown as 4 and -2 as 0.
    for (const auto& [stored, shown] : { std::pair { 9, 4 }, std::pair { -2, 0 } })
    {
        p->thirdOctaveSource = stored;
        view.updateThirdOctaveModel();
        EXPECT_TRUE (view.thirdOctaveModel.programme);
        EXPECT_EQ (view.thirdOctaveModel.source, shown);
        // The average so far holds 9600 samples, only 0.2 s, and the model says it is still
        // collecting although it already has energies to show.
        EXPECT_EQ (view.thirdOctaveModel.state, collecting);
        // Compared with a tolerance because the sum was multiplied by 9600 and divided again,
        // which can round.
        EXPECT_NEAR (view.thirdOctaveModel.bands[4].energy, momentEnergy (2, shown, 4), 1.0e-15);
    }

    // A reset shows RESETTING until the audio thread has applied it.
    p->thirdOctavePublisher.requestReset();
    view.updateThirdOctaveModel();
    EXPECT_EQ (ThirdOctaveDisplay::stateWord (view.thirdOctaveModel), "RESETTING");
    // Plays the audio thread's part in order: take the request, publish fresh data, then mark the
    // reset as applied. Publishing before marking means that publication 3 is already in place
    // when RESETTING ends.
    ASSERT_TRUE (p->thirdOctavePublisher.takePendingReset());
    p->thirdOctavePublisher.publish (livePublication (3));
    p->thirdOctavePublisher.markResetApplied();
    view.updateThirdOctaveModel();
    EXPECT_EQ (view.thirdOctaveModel.sequence, 3u);
    EXPECT_EQ (view.thirdOctaveModel.state, collecting);
}

TEST (SpectralViewThirdOctave, FileModelReadsTheCurrentSessionsAnalysis)
{
    // Declared before the processor, so the folder outlives it.
    TemporaryFolder folder;
    // A 997 Hz sine at −20 dBFS: a mean power of 0.005, −23.01 dB, in the 1 kHz band.
    const auto tone = writeTone (folder, "tone.wav", 2.0, 44100.0, 997.0);
    auto p = makeQuietProcessor();
    ASSERT_TRUE (analyseInSlot (*p, 0, tone));
    // The tone's peak is at -20 dB and a sine's mean power is half its peak squared, hence the
    // further 3.01 dB.
    const double expectedDb = -20.0 + 10.0 * std::log10 (0.5);

    SpectralView view (*p);
    selectFile (*p, 0);
    const auto id = p->fileSessions[0].analysisId();
    ASSERT_NE (id, 0u);

    // PROGRAM: the whole two seconds, short of three.
    p->thirdOctaveScope = 1;
    view.updateThirdOctaveModel();
    {
        const auto& model = view.thirdOctaveModel;
        EXPECT_EQ (model.state, shortProgramme);
        EXPECT_TRUE (model.fileSource);
        EXPECT_EQ (model.sampleRate, 44100.0);
        // Two seconds at 44100 Hz. The rate is the file's own, not the 48 kHz of the live
        // publications.
        EXPECT_EQ (model.coveredSamples, 88200);
        EXPECT_EQ (model.recordAnalysisId, id);
        EXPECT_EQ (model.shownAnalysisId, id);
        EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (model),
                   "Short program: the whole file is 2.00 s, shorter than 3.0 s. The average covers all of it.");
        ASSERT_EQ (model.bands[oneKilohertzBand].status, value);
        EXPECT_NEAR (model.bands[oneKilohertzBand].levelDb, expectedDb, 0.5);
        // The tone lies seven bands higher, so only a small leak through the filters may remain
        // here.
        EXPECT_LT (model.bands[10].levelDb, expectedDb - 40.0); // 200 Hz
    }

    // MOMENT follows the cursor.
    p->thirdOctaveScope = 0;
    p->fileSessions[0].cursorSeconds = 1.0;
    view.updateThirdOctaveModel();
    {
        const auto& model = view.thirdOctaveModel;
        EXPECT_EQ (model.state, ready);
        // One second in is sample 44100, and index 10 fits moments spaced 0.1 s, or 4410 samples,
        // apart.
        EXPECT_EQ (model.momentIndex, 10);
        EXPECT_EQ (model.momentSample, 44100);
        EXPECT_EQ (model.recordAnalysisId, id);
        ASSERT_EQ (model.bands[oneKilohertzBand].status, value);
        EXPECT_NEAR (model.bands[oneKilohertzBand].levelDb, expectedDb, 0.5);
    }

    // At zero no moment has been completed, so the model must name that state instead of showing
    // the first moment.
    p->fileSessions[0].cursorSeconds = 0.0;
    view.updateThirdOctaveModel();
    EXPECT_EQ (view.thirdOctaveModel.state, noSamplesYet);
    EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (view.thirdOctaveModel),
               "No sample yet: the cursor is at the very start of the file, before the detector has measured anything.");

    // An empty slot, and a batch session that does not exist.
    for (const int session : { 1, 4 })
    {
        selectFile (*p, session);
        for (const int scope : { 0, 1 })
        {
            p->thirdOctaveScope = scope;
            view.updateThirdOctaveModel();
            EXPECT_EQ (ThirdOctaveDisplay::stateWord (view.thirdOctaveModel), "NO FILE") << session;
            // The scope is reported even when there is no file to read.
            EXPECT_EQ (view.thirdOctaveModel.programme, scope == 1);
        }
    }
}

TEST (SpectralViewThirdOctave, RebuildingAllocatesNothing)
{
    TemporaryFolder folder;
    const auto tone = writeTone (folder, "tone.wav", 1.0);
    auto p = makeQuietProcessor();
    ASSERT_TRUE (analyseInSlot (*p, 0, tone));
    p->thirdOctavePublisher.publish (livePublication (5));
    // Half a second into a one-second file, away from the start, where the moment scope would have
    // no sample to show.
    p->fileSessions[0].cursorSeconds = 0.5;
    SpectralView view (*p);

    for (const int source : { 0, 1 })
        for (const int scope : { 0, 1 })
        {
            p->analysisSource = source;
            p->thirdOctaveScope = scope;
            // Created after the settings are stored, so that the rebuild is what gets counted.
            ScopedAllocationCounter counter;
            view.updateThirdOctaveModel();
            EXPECT_EQ (counter.count(), 0) << "source " << source << ", scope " << scope;
            // Without this, a rebuild that gave up early would pass as free of allocations.
            EXPECT_TRUE (view.thirdOctaveModel.hasValues) << "source " << source << ", scope " << scope;
        }
}

//==============================================================================
// A publisher thread publishes back to back while the message thread rebuilds the model,
// in both scopes and every source: a model either is one whole publication or names its
// state, never a mixture of two.
TEST (SpectralViewThirdOctaveThreaded, ContinuousPublishingNeverYieldsATornModel)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    auto& publisher = p->thirdOctavePublisher;
    // Done before the writer starts, so the first rebuild finds a defined publication.
    publisher.publishDefault();

    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> published { 0 };
    std::thread writer ([&]
    {
        // Relaxed order is enough, as the flag only ends the loop and carries no data with it.
        for (std::uint64_t i = 1; ! stop.load (std::memory_order_relaxed); ++i)
        {
            publisher.publish (livePublication (i));
            published.store (i, std::memory_order_relaxed);
        }
    });

    int accepted = 0, contended = 0, rebuilds = 0;
    std::uint64_t lastSequence = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // Runs until there are both 4000 rebuilds and 200 accepted models, with a 60 s limit so that a
    // starved reader ends in a failed check rather than a hang.
    while ((rebuilds < 4000 || accepted < 200) && std::chrono::steady_clock::now() < deadline)
    {
        p->thirdOctaveScope = rebuilds % 2;
        // With the scope alternating, the source moves on every second rebuild, so ten rebuilds
        // cover all pairs. Rebuild 7 is the programme scope with source 3.
        p->thirdOctaveSource = (rebuilds / 2) % 5;
        view.updateThirdOctaveModel();
        ++rebuilds;

        const auto& model = view.thirdOctaveModel;
        if (model.state == readContention)
        {
            ++contended;
            // Contention is an allowed outcome, but the model must then offer no values.
            ASSERT_FALSE (model.hasValues);
            continue;
        }
        if (model.state == noSource) // the default publication, before the first one
        {
            // Once a real publication has been seen, the view may not fall back to the default
            // one.
            ASSERT_EQ (lastSequence, 0u);
            continue;
        }

        ++accepted;
        const auto i = model.sequence;
        // The same publication may be read twice if nothing new arrived, but the view must not go
        // back to an older one.
        ASSERT_GE (i, lastSequence);
        lastSequence = i;
        ASSERT_EQ (model.epoch, i);
        ASSERT_EQ (model.publishCount, i);
        ASSERT_EQ (model.coveredSamples, samplesPerPublication * (std::int64_t) i);
        ASSERT_TRUE (model.hasValues);
        if (model.programme)
        {
            ASSERT_EQ (model.flushSamples, (std::int64_t) i);
            ASSERT_EQ (model.bankSamples[0], i);
            ASSERT_EQ (model.bankSamples[1], i + 1);
        }
        // The publication number comes from the model itself, so these energies are checked
        // against the snapshot the model claims to be, not against the writer's current position.
        for (int k = 0; k < bandCount; ++k)
            ASSERT_NEAR (model.bands[(size_t) k].energy, momentEnergy (i, model.source, k), 1.0e-12)
                << "publication " << i << ", band " << k;
    }
    stop = true;
    // The writer uses this function's locals by reference, so it has to finish before they go;
    // joining also makes the final count readable.
    writer.join();

    // Guards against a run in which nearly every rebuild met contention and the checks above
    // hardly ran.
    EXPECT_GE (accepted, 200);
    EXPECT_GT (published.load(), 0u);
    RecordProperty ("rebuilds", rebuilds);
    RecordProperty ("contendedRebuilds", contended);
}

} // namespace
} // namespace SpectralViewThirdOctaveTests
