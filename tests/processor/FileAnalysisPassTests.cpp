// The whole-file pass with its worker threads and the engine's fast kernels against the
// reference pass (one thread, the plain kernels): every figure of the result, every store
// and the engine's own records must be the same bit for bit. Also: a pass stops its
// workers when it is cancelled or its object is destroyed in the middle.
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "processor/FileAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>

namespace FileAnalysisPassTests
{
namespace
{

using namespace quillfen::test;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    /** The rate of the full comparison; the threaded one runs at `threadedRate` to stay short
        under TSan (the pass's threads and hand-overs do not depend on the rate). */
    constexpr double rate = 48000.0;
    constexpr double threadedRate = 24000.0;

    /** Every figure and store a finished pass leaves, as raw bytes under a name: two passes
        compare bit for bit, and a difference names the figure. The analysis ids (unique per
        pass) and the timings are left out. */
    class PassRecord
    {
    public:
        // Values added under one name are appended in call order, so both passes must add them in
        // the same order. Comparing bytes is stricter than ==: 0.0 and -0.0 count as different,
        // while two NaNs with the same bits count as equal.
        template <typename T>
        void add (const std::string& name, const T& value)
        {
            // Structs are kept out because their padding bytes have no defined value and could
            // make equal figures look different.
            static_assert (std::is_arithmetic_v<T> || std::is_enum_v<T>);
            entries[name].append (reinterpret_cast<const char*> (&value), sizeof (T));
        }

        // The count follows under its own name. An empty array therefore still leaves a trace, as
        // it adds nothing under `name` itself.
        template <typename T>
        void addAll (const std::string& name, const T* values, std::size_t count)
        {
            for (std::size_t i = 0; i < count; ++i)
                add (name, values[i]);
            add (name + ".count", count);
        }

        // Being no template, this overload wins for a juce::String, which the assertion in the
        // template would reject.
        void add (const std::string& name, const juce::String& text) { entries[name] += text.toStdString(); }

        // Sorted by name, so differences() lists names in a stable order. The cancel test also
        // erases entries here directly before it compares.
        std::map<std::string, std::string> entries;
    };

    // Fields that belong together share one entry: `.truePeak` holds six values one after another.
    // A mismatch then names the group rather than the field, and a new field has to be added at
    // the same place for both passes, which it is as long as it is added here.
    void record (PassRecord& r, const std::string& n, const KestovarAnalyzer::DeliverySnapshot& d)
    {
        r.add (n + ".measured", d.measured);
        r.add (n + ".elapsedSeconds", d.elapsedSeconds);
        r.add (n + ".truePeak", d.truePeakValid);
        r.add (n + ".truePeak", d.truePeakDbtp);
        r.add (n + ".truePeak", d.truePeakSeconds);
        r.add (n + ".truePeak", d.truePeakHostSeconds);
        r.add (n + ".truePeak", d.truePeakHostTimeValid);
        r.add (n + ".truePeak", d.truePeakInSettleWindow);
        r.add (n + ".complete", d.complete);
        r.add (n + ".unmeasuredSamples", d.unmeasuredSamples);
        r.add (n + ".correlation", d.correlationValid);
        r.add (n + ".correlation", d.minCorrelation);
        r.add (n + ".correlation", d.minCorrelationSeconds);
        r.add (n + ".correlation", d.minCorrelationHostSeconds);
        r.add (n + ".correlation", d.minCorrelationHostTimeValid);
        r.add (n + ".clips", d.clipFrames);
        r.add (n + ".clips", d.clipEvents);
        r.add (n + ".clips", d.clipSeconds);
        r.add (n + ".overs", d.truePeakOverEvents);
        r.add (n + ".overs", d.truePeakOverSeconds);
        r.add (n + ".sustainedDc", d.sustainedDc);
        r.add (n + ".dc", d.dcSignedL);
        r.add (n + ".dc", d.dcSignedR);
        r.add (n + ".dc", d.dcLevelL);
        r.add (n + ".dc", d.dcLevelR);
        r.add (n + ".dc", d.dcSecondsL);
        r.add (n + ".dc", d.dcHostSecondsL);
        r.add (n + ".dc", d.dcHostTimeValidL);
        r.add (n + ".dc", d.dcSecondsR);
        r.add (n + ".dc", d.dcHostSecondsR);
        r.add (n + ".dc", d.dcHostTimeValidR);
        r.add (n + ".dcDecisive", d.dcDecisive);
    }

    // The caller passes the same name for each event, so all events run together in one entry;
    // `result.eventCount` tells how many there are.
    void record (PassRecord& r, const std::string& n, const KestovarAnalyzer::DeliveryEvent& e)
    {
        r.add (n, e.kind);
        r.add (n, e.startSeconds);
        r.add (n, e.hostSeconds);
        r.add (n, e.hostTimeValid);
        r.add (n, e.durationSeconds);
        r.add (n, e.level);
        r.add (n, e.inSettleWindow);
        r.add (n, e.closed);
    }

    // `generation` gets a name of its own, apart from the region's other fields, so that the
    // cancel test can drop it without losing the rest.
    void record (PassRecord& r, const std::string& n, const MonoFoldEventRegion& g)
    {
        r.add (n, g.startSample);
        r.add (n, g.endSample);
        r.add (n, g.worstLL);
        r.add (n, g.worstRR);
        r.add (n, g.worstLR);
        r.add (n, g.worstFlags.nonFinite);
        r.add (n, g.worstFlags.outOfRange);
        r.add (n, g.worstFlags.partial);
        r.add (n, g.worstStartSample);
        r.add (n + ".generation", g.generation);
        r.add (n, g.serial);
        r.add (n, g.truncated);
    }

    // The settings, the window counts, the worst window and the regions form separate groups.
    // `generation` again stands alone, because it depends on how many passes the object has begun
    // and not on the audio.
    void record (PassRecord& r, const std::string& n, const MonoFoldConsequence& m)
    {
        r.add (n + ".configuration", m.enabled);
        r.add (n + ".configuration", m.configured);
        r.add (n + ".configuration", m.windowSeconds);
        r.add (n + ".configuration", m.hopSeconds);
        r.add (n + ".configuration", m.windowSamples);
        r.add (n + ".configuration", m.hopSamples);
        r.add (n + ".configuration", m.sampleRate);
        r.add (n + ".generation", m.generation);
        r.add (n + ".configuration", m.startSample);
        r.add (n + ".windows", m.windowsSeen);
        r.add (n + ".windows", m.droppedWindows);
        r.add (n + ".windows", m.nonFiniteWindows);
        r.add (n + ".windows", m.outOfRangeWindows);
        r.add (n + ".windows", m.foldInvalidWindows);
        r.add (n + ".windows", m.invalidWindows);
        r.add (n + ".windows", m.staleWindows);
        r.add (n + ".windows", m.samplesSeen);
        r.add (n + ".windows", m.finalWindowPublished);
        r.add (n + ".windows", m.shorterThanWindow);
        r.add (n + ".windows", m.partialWindowSeen);
        r.add (n + ".windows", m.pendingWindows);
        r.add (n + ".windows", m.partialWindowStart);
        r.add (n + ".windows", m.qualifyingWindows);
        r.add (n + ".worst", m.hasWorst);
        r.add (n + ".worst", m.worstLL);
        r.add (n + ".worst", m.worstRR);
        r.add (n + ".worst", m.worstLR);
        r.add (n + ".worst", m.worstNonFinite);
        r.add (n + ".worst", m.worstOutOfRange);
        r.add (n + ".worst", m.worstPartial);
        r.add (n + ".worst", m.worstStartSample);
        r.add (n + ".regions", m.regionsOpened);
        r.add (n + ".regions", m.regionsClosed);
        r.add (n + ".regions", m.regionsDisplaced);
        r.add (n + ".regions", m.regionCount);
        r.add (n + ".regions", m.leastSevereIndex);
        r.add (n + ".regions", m.regionOpen);
        for (int i = 0; i < m.regionCount; ++i)
            record (r, n + ".region", m.regions[(size_t) i]);
        // Recorded whether or not `regionOpen` is set, so the fields of an unused region must
        // match as well.
        record (r, n + ".openRegion", m.openRegion);
    }

    void record (PassRecord& r, const std::string& n, const ThirdOctaveSnapshot& s)
    {
        // `sequence` carries the analysis id.
        r.add (n + ".scope", s.scope);
        r.add (n + ".status", s.momentStatus);
        r.add (n + ".status", s.programmeStatus);
        r.add (n + ".epoch", s.epoch);
        r.add (n + ".sampleRate", s.sampleRate);
        r.add (n + ".bandMask", s.bandMask);
        r.add (n + ".samples", s.samplesProcessed);
        r.add (n + ".samples", s.flushSamples);
        r.add (n + ".samples", s.samplesSinceEpoch);
        r.add (n + ".samples", s.nonFiniteLeft);
        r.add (n + ".samples", s.nonFiniteRight);
        r.addAll (n + ".samples", s.bankSamples.data(), s.bankSamples.size());
        r.add (n + ".flushed", s.flushed);
        r.add (n + ".flushed", s.flushSettled);
        for (const auto& row : s.moment)
            r.addAll (n + ".moment", row.data(), row.size());
        // The rows of one table are appended to a single entry, and each row also adds its length
        // to the matching `.count` entry.
        for (const auto& row : s.programme)
            r.addAll (n + ".programme", row.data(), row.size());
    }

    // Takes a pointer because a result may come without this store. Its absence is recorded as a
    // figure too, so a pass that has the store never equals one that lacks it.
    void record (PassRecord& r, const std::string& n, const ThirdOctaveMomentStore* store)
    {
        r.add (n + ".present", store != nullptr);
        if (store == nullptr)
            return;
        r.add (n + ".state", store->state);
        r.add (n + ".sampleRate", store->sampleRate);
        r.add (n + ".interval", store->interval);
        r.add (n + ".lengthSamples", store->lengthSamples);
        r.add (n + ".momentCount", store->momentCount);
        r.add (n + ".bandMask", store->bandMask);
        r.add (n + ".overflowCount", store->overflowCount);
        r.add (n + ".underflowCount", store->underflowCount);
        r.addAll (n + ".rows", store->rows.data(), store->rows.size());
    }

    // Besides the candidates this records what the scan carries from chunk to chunk: the run in
    // progress on each channel, the position and the last candidate. The loop ends at storedCount
    // because candidateCount can be larger than the number of candidates kept.
    void record (PassRecord& r, const std::string& n, const DigitalGapScan& g)
    {
        r.add (n + ".counts", g.storedCount);
        r.add (n + ".counts", g.candidateCount);
        for (std::int64_t i = 0; i < g.storedCount; ++i)
        {
            const auto& c = g.candidates[(size_t) i];
            r.add (n + ".candidate", c.startFrame);
            r.add (n + ".candidate", c.lengthFrames);
            r.add (n + ".candidate", c.channelMask);
        }
        for (const auto& state : g.channelState)
        {
            r.add (n + ".state", state.runStart);
            r.add (n + ".state", state.runLength);
            r.add (n + ".state", state.armed);
        }
        r.add (n + ".position", g.position);
        r.add (n + ".last", g.lastStart);
        r.add (n + ".last", g.lastLength);
    }

    // Gathers the result under names that start with `result.`, handing nested records to the
    // overloads above. It takes no lock, so the pass must have ended before it is called.
    void record (PassRecord& r, const FileAnalysisResult& s)
    {
        r.add ("result.hasResult", s.hasResult);
        r.add ("result.fileName", s.fileName);
        r.add ("result.formatName", s.formatName);
        r.add ("result.sampleRate", s.sampleRate);
        r.add ("result.seconds", s.seconds);
        r.add ("result.numChannels", s.numChannels);
        r.add ("result.bitsPerSample", s.bitsPerSample);
        r.add ("result.integratedLufs", s.integratedLufs);
        r.add ("result.loudnessRange", s.loudnessRange);
        r.add ("result.truePeakDbtp", s.truePeakDbtp);
        r.add ("result.crestDb", s.crestDb);
        r.add ("result.stereo", s.correlation);
        r.add ("result.stereo", s.width);
        r.add ("result.stereo", s.balance);
        r.add ("result.plrDb", s.plrDb);
        r.add ("result.psrDb", s.psrDb);
        r.add ("result.dcOffset", s.dcOffsetLeft);
        r.add ("result.dcOffset", s.dcOffsetRight);
        r.addAll ("result.crestRange", s.crestRange.data(), s.crestRange.size());
        record (r, "result.delivery", s.delivery);
        r.add ("result.eventCount", s.eventCount);
        for (int i = 0; i < s.eventCount; ++i)
            record (r, "result.event", s.events[(size_t) i]);
        r.add ("result.eventSnapshot", s.eventSnapshot.valid);
        r.add ("result.eventSnapshot", s.eventSnapshot.totalEvents);
        r.add ("result.eventSnapshot", s.eventSnapshot.retainedEvents);
        r.add ("result.eventSnapshot", s.eventSnapshot.copiedEvents);
        r.add ("result.eventSnapshot", s.eventSnapshot.earlierEvents);
        r.add ("result.eventSnapshot", s.eventSnapshot.omittedEvents);
        record (r, "result.gaps", s.gaps);
        for (const auto& column : s.wave)
        {
            // No count is needed here: each column adds two floats, so a different number of
            // columns changes the length of the entry.
            r.add ("result.wave", column.min);
            r.add ("result.wave", column.max);
        }
        record (r, "result.monoFold", s.monoFold);
        record (r, "result.programmeThirdOctave", s.programmeThirdOctave);
        record (r, "result.thirdOctaveMoments", s.thirdOctaveMoments.get());
    }

    /** The stores of a full pass and the engine's own records. */
    void recordStores (PassRecord& r, FileAnalysis& a)
    {
        {
            // Held while the rows and the fields describing them are read, and released at the end
            // of this block, before the other stores are visited.
            const juce::ScopedLock lock (a.spectrogram.lock);
            r.add ("spectrogram.rowCount", a.spectrogram.rowCount.load());
            r.add ("spectrogram.ready", a.spectrogram.ready.load());
            r.add ("spectrogram.hop", a.spectrogram.hop);
            r.add ("spectrogram.fftOrder", a.spectrogram.fftOrder);
            r.addAll ("spectrogram.rows", a.spectrogram.rows.data(), a.spectrogram.rows.size());
        }

        r.add ("history.sampleCount", a.history.sampleCount.load());
        r.add ("history.ready", a.history.ready.load());
        for (int i = 0; i < FileHistory::seriesCount; ++i)
        {
            // A fresh vector for each series keeps values of the previous one out, and the index
            // in the name tells which series differs.
            std::vector<float> values;
            a.history.copySeries (static_cast<FileHistory::Series> (i), values);
            r.addAll ("history.series" + std::to_string (i), values.data(), values.size());
        }

        for (auto* histogram : { &a.histograms.loudness, &a.histograms.crest })
        {
            HistogramAccumulator::Distribution d;
            histogram->copyDistribution (d);
            // The name follows from the address, so the two histograms stay apart although one
            // loop body handles both.
            const std::string n = histogram == &a.histograms.loudness ? "histograms.loudness" : "histograms.crest";
            r.addAll (n + ".counts", d.counts.data(), d.counts.size());
            r.add (n + ".total", d.total);
            r.add (n + ".filled", d.filled);
        }

        for (const auto& f : a.cursorCache.frames)
        {
            r.add ("cursorCache", f.momentaryLufs);
            r.add ("cursorCache", f.shortTermLufs);
            r.add ("cursorCache", f.crestDb);
            r.add ("cursorCache", f.correlation);
            r.add ("cursorCache", f.width);
            r.add ("cursorCache", f.balance);
        }
        // Written even for an empty cache, which would otherwise leave no entry at all.
        r.add ("cursorCache.count", a.cursorCache.frames.size());

        auto& w = a.waveform;
        // Each plane is given the full overview capacity, the same number that is passed to
        // readOverview() as the limit, so the columns it returns fit.
        std::vector<std::vector<float>> planes ((size_t) ProgrammeWaveform::planeCount,
                                                std::vector<float> ((size_t) ProgrammeWaveform::overviewCapacity));
        // readOverview() fills the planes through plain pointers. These point into `planes`, which
        // must not be resized while they are in use.
        float* planePointers[ProgrammeWaveform::planeCount];
        for (int p = 0; p < ProgrammeWaveform::planeCount; ++p)
            planePointers[p] = planes[(size_t) p].data();
        ProgrammeWaveform::OverviewState overview;
        const int columns = w.readOverview (overview, planePointers, 0, ProgrammeWaveform::overviewCapacity);
        r.add ("waveform.overview", columns);
        r.add ("waveform.overview", overview.count);
        r.add ("waveform.overview", overview.columnFrames);
        r.add ("waveform.overview", overview.totalFrames);
        // `columns` is recorded above with its sign, but a negative value is taken as zero here:
        // converted to size_t it would become a huge count and the read would run past the plane.
        for (int p = 0; p < ProgrammeWaveform::planeCount; ++p)
            r.addAll ("waveform.overview.plane" + std::to_string (p), planes[(size_t) p].data(), (size_t) std::max (columns, 0));
        r.add ("waveform.detail", w.publishedDetailCount.load());
        r.add ("waveform.detail", w.publishedDetailWriteIndex.load());
        r.add ("waveform.detail", w.publishedDetailColumnsTotal.load());
        // Reads the full detail capacity of each plane, not just the published count. In the
        // cancel test this also shows that values left by the stopped passes do not differ from
        // those of a fresh object.
        for (int p = 0; p < ProgrammeWaveform::planeCount; ++p)
            for (int slot = 0; slot < ProgrammeWaveform::detailCapacity; ++slot)
                r.add ("waveform.detail.plane" + std::to_string (p), w.detailValue (static_cast<ProgrammeWaveform::Plane> (p), slot));

        for (int i = 0; i < FileHistory::seriesCount; ++i)
            for (const auto& sample : a.analyzer.history[(size_t) i].copyOldestFirst())
            {
                r.add ("analyzer.history" + std::to_string (i), sample.timeSeconds);
                r.add ("analyzer.history" + std::to_string (i), sample.value);
            }
    }

    // Records what the engine itself holds after the pass, in both modes. These figures lie
    // beneath the result: a difference in a single block's energy shows up here even if it is too
    // small to change the loudness computed from all blocks.
    void recordAnalyzer (PassRecord& r, FileAnalysis& a)
    {
        const auto& loudness = a.analyzer.loudness;
        for (int i = 0; i < loudness.getBlockCount(); ++i)
            r.add ("analyzer.momentaryBlocks", loudness.getBlockEnergy (i));
        for (int i = 0; i < loudness.getShortTermCount(); ++i)
            r.add ("analyzer.shortTermBlocks", loudness.getShortTermEnergy (i));
        r.add ("analyzer.integratedLufs", a.analyzer.getIntegratedLufs());
        r.add ("analyzer.heldTruePeak", a.analyzer.truePeakTracker.heldPeak.load());
        r.add ("analyzer.truePeakMax", a.analyzer.truePeakMax3sDb.load());
        r.add ("analyzer.truePeakMax", a.analyzer.truePeakMax400msDb.load());
        r.add ("analyzer.heldSamplePeak", a.analyzer.heldSamplePeakL.load());
        r.add ("analyzer.heldSamplePeak", a.analyzer.heldSamplePeakR.load());
        r.add ("analyzer.dcMean", a.analyzer.dcMeanL.load());
        r.add ("analyzer.dcMean", a.analyzer.dcMeanR.load());
        r.add ("analyzer.stereo", a.analyzer.stereoLR.load());
        r.add ("analyzer.stereo", a.analyzer.stereoLL.load());
        r.add ("analyzer.stereo", a.analyzer.stereoRR.load());
        // The snapshot is given the rate from the result, so the result must already be filled in.
        record (r, "analyzer.passWindow", a.analyzer.passWindow.snapshot (a.result.sampleRate));
        for (int i = 0; i < KestovarAnalyzer::goniometerSize; ++i)
        {
            r.add ("analyzer.goniometer", a.analyzer.goniometerL[(size_t) i].load());
            r.add ("analyzer.goniometer", a.analyzer.goniometerR[(size_t) i].load());
        }
    }

    // Filled by position at the calls: `{ true, 1 }` is the reference pass on one thread, `{
    // false, 3, widest }` a fast pass on three threads with a limited kernel. Changing the order
    // of the members changes what those calls mean.
    struct PassSetup
    {
        bool reference = false;
        int threads = 1;
        /** The widest kernel instance the pass may use, as on a processor that has no wider. */
        kestovar::dsp::InstructionSet widest = kestovar::dsp::InstructionSet::automatic;
    };

    /** The processor's own instance again when a test ends, whatever happened in it. */
    struct InstructionSetLimit
    {
        // The limit is set through a static function and not on an analysis, so it outlives the
        // pass unless it is taken back. The destructor does that on each way out of the scope, an
        // exception included.
        explicit InstructionSetLimit (kestovar::dsp::InstructionSet widest) { kestovar::dsp::InstructionSets::limitTo (widest); }
        ~InstructionSetLimit() { kestovar::dsp::InstructionSets::limitTo (kestovar::dsp::InstructionSet::automatic); }
    };

    /** Runs one pass to its end and records everything it left; the phase must be ready.
        `inspect` sees the finished analysis. */
    PassRecord runPass (const juce::File& file, FileAnalysis::Mode mode, PassSetup setup,
                        const std::function<void (const FileAnalysis&)>& inspect = {})
    {
        // The order of the locals matters, since they are destroyed in reverse: first the
        // analysis, which refers to the waveform, then the waveform, and then the limit, which
        // thus covers the analysis for its whole life.
        PassRecord r;
        const InstructionSetLimit limit (setup.widest);
        auto waveform = std::make_unique<ProgrammeWaveform>();
        auto analysis = std::make_unique<FileAnalysis> (*waveform);
        // Both settings are made before analyse() starts the thread, so the pass sees them from
        // its beginning.
        analysis->setReferencePass (setup.reference);
        analysis->setThreadCount (setup.threads);
        analysis->analyse (file, mode);
        // The figures are read without further care once the thread has stopped. EXPECT is used
        // because GoogleTest's ASSERT macros return without a value and so cannot stand in a
        // function that returns a record.
        EXPECT_TRUE (waitUntil ([&] { return ! analysis->isThreadRunning(); }, std::chrono::seconds (300)));
        EXPECT_EQ (analysis->publication().phase, Phase::ready) << file.getFileName();
        record (r, analysis->result);
        recordAnalyzer (r, *analysis);
        // The stores are compared for full passes only; a batch pass is judged by its result and
        // the engine's records.
        if (mode == FileAnalysis::Mode::full)
            recordStores (r, *analysis);
        // Called while the analysis still exists. The reference it receives must not be kept, as
        // the object is gone when runPass() returns.
        if (inspect)
            inspect (*analysis);
        return r;
    }

    /** The names whose bytes differ, or that only one record has. */
    std::string differences (const PassRecord& a, const PassRecord& b)
    {
        // Stays empty when the records are equal, which the tests compare with "". For a record
        // with x and y against one with the same x and a z, the text is "y z ".
        std::string names;
        for (const auto& [name, bytes] : a.entries)
        {
            const auto other = b.entries.find (name);
            if (other == b.entries.end() || other->second != bytes)
                names += name + " ";
        }
        // Names present in both were compared above, so this loop needs only to find those that
        // `a` lacks.
        for (const auto& [name, bytes] : b.entries)
            if (a.entries.count (name) == 0)
                names += name + " ";
        return names;
    }

    //==============================================================================
    /** The full-scale 19.2 kHz sine of the speed targets: 0.999 peak, 10 ms half-sine fades. */
    juce::AudioBuffer<float> makeFullScaleSine (double sampleRate, double seconds, double frequency)
    {
        // makeSine() takes its level in decibels: 20 × log10 (0.999) is about -0.0087 dB.
        auto signal = makeSine (sampleRate, 2, frequency, 20.0 * std::log10 (0.999), seconds);
        const int fade = (int) (0.01 * sampleRate);
        for (int i = 0; i < fade; ++i)
        {
            // Rises along a quarter period, from 0 at the first frame to just under 1 at the last
            // frame of the fade, which is 480 frames long at 48 kHz.
            const auto gain = (float) std::sin (0.5 * 3.141592653589793 * i / fade);
            for (int ch = 0; ch < 2; ++ch)
            {
                signal.setSample (ch, i, signal.getSample (ch, i) * gain);
                // The same gain is applied counting back from the end, so the signal closes as it
                // opens, on a sample of exactly zero.
                const int end = signal.getNumSamples() - 1 - i;
                signal.setSample (ch, end, signal.getSample (ch, end) * gain);
            }
        }
        return signal;
    }

    /** Noise with a DC offset (a sustained-DC flag and event), a digital gap, bursts of
        quarter-rate sine at 45° whose true peak is 3 dB over its samples (over events),
        clipped samples and a silent tail. (Samples that are not finite fail a pass: the
        engine's handling of them is compared in its own tests.) */
    juce::AudioBuffer<float> makeEventProgramme (double sampleRate)
    {
        const int seconds = 9;
        auto signal = makeWhiteNoise (sampleRate, 2, seconds, 0.3f, 11);
        // Events are placed in seconds and so fall at the same time at either rate: 1.5 s is frame
        // 72000 at 48 kHz and 36000 at 24 kHz.
        const auto at = [sampleRate] (double s) { return (int) (s * sampleRate); };
        for (int ch = 0; ch < 2; ++ch)
        {
            // The steps below overwrite one another, so their order counts. The offset comes
            // before the zeros: added afterwards, it would lift the gap to 0.03 and no run of
            // zeros would be left.
            float* d = signal.getWritePointer (ch);
            for (int i = 0; i < at (4.5); ++i)
                d[i] += 0.03f;
            // 50 ms, or 2400 frames at 48 kHz, lies well between the 480 and 12000 frames that the
            // gap scan accepts at that rate.
            for (int i = at (1.5); i < at (1.55); ++i)
                d[i] = 0.0f;
            // Burst lengths are counted in frames, not seconds: 4800 on, 4800 off. The second from
            // 5 to 6 s therefore holds five bursts at 48 kHz but two at 24 kHz. `i / 9600` is an
            // integer division, so the phase is constant within a burst and moves on by 0.1
            // radians from one burst to the next.
            for (int i = at (5.0); i < at (6.0); ++i)
                if ((i / 4800) % 2 == 0)
                    d[i] = (float) (0.9 * std::sin (3.141592653589793 * 0.5 * i + 0.25 * 3.141592653589793 + (i / 9600) * 0.1));
            // Alternating signs give the 40 full-scale samples a mean of zero, so they add
            // clipping without adding DC.
            for (int i = at (6.2); i < at (6.2) + 40; ++i)
                d[i] = (i % 2 == 0) ? 1.0f : -1.0f;
            // This second of zeros is longer than a gap may be and has no sound after it, so the
            // gap candidate has to come from the zeros at 1.5 s.
            for (int i = at (8.0); i < signal.getNumSamples(); ++i)
                d[i] = 0.0f;
        }
        return signal;
    }

    /** A programme of the comparison, by name; `seconds` shortens the benchmark programmes. */
    juce::AudioBuffer<float> comparisonProgramme (const std::string& name, double sampleRate, double seconds = 10.0)
    {
        if (name == "dynamic")
            return makeBenchmarkProgramme (sampleRate, seconds, false);
        if (name == "hot")
            return makeBenchmarkProgramme (sampleRate, seconds, true, 3);
        // Its length is fixed at two seconds. The tone needs a sample rate above 38.4 kHz, which
        // `threadedRate` does not reach, so the threaded list leaves this programme out.
        if (name == "sine19200")
            return makeFullScaleSine (sampleRate, 2.0, 19200.0);
        if (name == "mono")
        {
            // Cut to exactly six seconds of frames first. setSize() is then told to keep the
            // existing content, so the first channel survives with its samples when the second is
            // dropped.
            auto mono = slice (makeBenchmarkProgramme (sampleRate, 6.0, false, 5), 0, (int) (6.0 * sampleRate));
            mono.setSize (1, mono.getNumSamples(), true);
            return mono;
        }
        // Nine seconds long whatever `seconds` says: the 3.0 passed by the threaded suite shortens
        // `hot` but not this one.
        if (name == "events")
            return makeEventProgramme (sampleRate);
        juce::AudioBuffer<float> silence (2, (int) (3.0 * sampleRate));
        silence.clear();
        // A name that matches nothing above also ends up here, and this check reports it instead
        // of letting silence pass for the programme that was meant.
        EXPECT_EQ (name, "silence");
        return silence;
    }

    // One test parameter: a name that comparisonProgramme() knows and the mode to run it in.
    struct Comparison
    {
        const char* programme;
        FileAnalysis::Mode mode;
    };

    // GoogleTest finds this function through the namespace of its argument and prints a parameter
    // such as "hot batch" in place of the struct's raw bytes. It must stay in the same namespace
    // as Comparison.
    void PrintTo (const Comparison& c, std::ostream* out)
    {
        *out << c.programme << (c.mode == FileAnalysis::Mode::full ? " full" : " batch");
    }

    const Comparison comparisons[] = {
        { "dynamic", FileAnalysis::Mode::full },   { "dynamic", FileAnalysis::Mode::batch },
        { "hot", FileAnalysis::Mode::full },       { "hot", FileAnalysis::Mode::batch },
        { "sine19200", FileAnalysis::Mode::full }, { "sine19200", FileAnalysis::Mode::batch },
        { "silence", FileAnalysis::Mode::full },   { "silence", FileAnalysis::Mode::batch },
        { "mono", FileAnalysis::Mode::full },      { "mono", FileAnalysis::Mode::batch },
        { "events", FileAnalysis::Mode::full },    { "events", FileAnalysis::Mode::batch },
    };
}

//==============================================================================
// Each programme in each mode (one test each): the reference pass, then the fast pass on one
// thread and on several, and with the kernels of processors without AVX-512 or without AVX2.
// Everything must be identical bit for bit. The threaded suite below repeats a short part of
// this under TSan.
class FileAnalysisPassMatchesTheReference : public ::testing::TestWithParam<Comparison>
{
};

// Writes the programme to a file once, takes one reference record from it and holds each fast
// variant against that record. All passes read the same file, so the recorded file name and format
// match too.
TEST_P (FileAnalysisPassMatchesTheReference, EveryFigureAndStore)
{
    using kestovar::dsp::InstructionSet;
    // The baseline kernels are tried on any processor. The AVX2 limit is added only where AVX-512
    // exists, since elsewhere it would hold nothing back.
    std::vector<InstructionSet> narrower { InstructionSet::baseline };
    if (kestovar::dsp::InstructionSets::hasAvx512())
        narrower.push_back (InstructionSet::avx2);

    const auto [name, mode] = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (juce::String (name) + ".wav");
    ASSERT_TRUE (writeAudioFile (file, comparisonProgramme (name, rate), rate, 32)) << name;

    const auto reference = runPass (file, mode, { true, 1 });
    // Guards the comparisons below: two records that are almost empty would also be equal.
    ASSERT_GT (reference.entries.size(), 20u);
    for (const int threads : { 1, 2, 5 })
    {
        // One thread tests the fast kernels by themselves. If 1 matches and 2 or 5 does not, the
        // fault lies in the sharing of work between threads.
        const auto fast = runPass (file, mode, { false, threads });
        EXPECT_EQ (differences (reference, fast), "") << "threads " << threads;
    }
    for (const auto widest : narrower)
    {
        // Runs with three threads, so the narrower kernels are used together with workers and not
        // just alone.
        const auto fast = runPass (file, mode, { false, 3, widest });
        EXPECT_EQ (differences (reference, fast), "") << "instance " << (int) widest;
    }
}

namespace
{
    std::string comparisonName (const ::testing::TestParamInfo<Comparison>& param)
    {
        // GoogleTest accepts only letters, digits and underscores here and requires each name in a
        // suite to be unique, hence "hotFull" and "hotBatch" rather than the spaced text of
        // PrintTo().
        return std::string (param.param.programme) + (param.param.mode == FileAnalysis::Mode::full ? "Full" : "Batch");
    }
}

INSTANTIATE_TEST_SUITE_P (Programmes, FileAnalysisPassMatchesTheReference, ::testing::ValuesIn (comparisons), comparisonName);

//==============================================================================
// Under TSan: short programmes at a low rate, each mode, the reference pass against the pass
// with workers. The stores and the result are filled by several threads; any race or any
// difference fails.
class FileAnalysisPassMatchesTheReferenceThreaded : public ::testing::TestWithParam<Comparison>
{
};

// The same check as above with one fast variant instead of a series, which keeps the number of
// passes at two per test. The kernel limit is left at automatic.
TEST_P (FileAnalysisPassMatchesTheReferenceThreaded, EveryFigureAndStore)
{
    const auto [name, mode] = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (juce::String (name) + ".wav");
    ASSERT_TRUE (writeAudioFile (file, comparisonProgramme (name, threadedRate, 3.0), threadedRate, 32)) << name;

    const auto reference = runPass (file, mode, { true, 1 });
    ASSERT_GT (reference.entries.size(), 20u);
    const auto fast = runPass (file, mode, { false, 4 });
    EXPECT_EQ (differences (reference, fast), "");
}

namespace
{
    const Comparison threadedComparisons[] = {
        { "events", FileAnalysis::Mode::full }, { "events", FileAnalysis::Mode::batch },
        { "hot", FileAnalysis::Mode::full },    { "hot", FileAnalysis::Mode::batch },
    };
}

// Test names may repeat those of the other suite, because the suite name in front of them differs.
INSTANTIATE_TEST_SUITE_P (ShortProgrammes, FileAnalysisPassMatchesTheReferenceThreaded, ::testing::ValuesIn (threadedComparisons),
                          comparisonName);

// The event programme gives both comparisons every kind of event and record to compare, at
// either rate.
TEST (FileAnalysisPass, EventProgrammeHasEveryKindOfEvent)
{
    for (const double sampleRate : { rate, threadedRate })
    {
        SCOPED_TRACE (sampleRate);
        TemporaryFolder folder;
        const auto file = folder.file ("events.wav");
        ASSERT_TRUE (writeAudioFile (file, makeEventProgramme (sampleRate), sampleRate, 32));
        // The checks run inside runPass() while the analysis is alive; the record it returns is
        // not needed here.
        runPass (file, FileAnalysis::Mode::full, { false, 3 }, [] (const FileAnalysis& a)
        {
            const auto& r = a.result;
            EXPECT_GT (r.delivery.truePeakOverEvents, 1);
            EXPECT_GT (r.delivery.clipEvents, 0);
            EXPECT_TRUE (r.delivery.sustainedDc);
            // The flag checked above and the events in the list are separate outputs, so the list
            // is searched for an event of this kind as well.
            int dcEvents = 0;
            for (int i = 0; i < r.eventCount; ++i)
                dcEvents += r.events[(size_t) i].kind == KestovarAnalyzer::DeliveryEvent::sustainedDc ? 1 : 0;
            EXPECT_GT (dcEvents, 0);
            EXPECT_GT (r.gaps.candidateCount, 0);
        });
    }
}

// The comparison above must be able to fail: two programmes that differ in one sample do
// not give equal records.
TEST (FileAnalysisPass, RecordsOfDifferentFilesDiffer)
{
    TemporaryFolder folder;
    auto signal = makeBenchmarkProgramme (rate, 2.0, false);
    const auto first = folder.file ("first.wav");
    ASSERT_TRUE (writeAudioFile (first, signal, rate, 32));
    signal.setSample (1, 40000, signal.getSample (1, 40000) * 1.5f);
    const auto second = folder.file ("second.wav");
    ASSERT_TRUE (writeAudioFile (second, signal, rate, 32));

    const auto a = runPass (first, FileAnalysis::Mode::full, { false, 3 });
    const auto b = runPass (second, FileAnalysis::Mode::full, { false, 3 });
    EXPECT_NE (differences (a, b), "");
}

//==============================================================================
namespace
{
    /** Threads of this process before a pass starts. A thread is started and joined first:
        a sanitizer's runtime starts a helper thread of its own with the first thread of the
        process, and keeps it, which would otherwise count as a thread the pass left behind. */
    int threadsBeforeAPass()
    {
        std::thread ([] {}).join();
        return threadsOfThisProcess();
    }

    /** Five minutes of loud noise at 8 kHz: long enough to be stopped in the middle on any
        machine, with many over candidates for the workers. */
    juce::File writeLongProgramme (const TemporaryFolder& folder)
    {
        const auto file = folder.file ("long.wav");
        // 300 s at 8 kHz are 2.4 million frames, which take about 9.6 MB as 16-bit stereo.
        EXPECT_TRUE (writeAudioFile (file, makeWhiteNoise (8000.0, 2, 300.0, 0.9f, 3), 8000.0, 16));
        return file;
    }
}

// Cancelled in the middle, a pass with workers stops within the stop limit, leaves no thread
// behind, and the next pass on the same object still gives the reference figures.
TEST (FileAnalysisPassThreaded, CancelMidPassStopsItsWorkers)
{
    TemporaryFolder folder;
    const auto longFile = writeLongProgramme (folder);
    const auto shortFile = folder.file ("short.wav");
    ASSERT_TRUE (writeAudioFile (shortFile, makeBenchmarkProgramme (threadedRate, 2.0, true), threadedRate, 32));

    // Counted before the analysis object exists, so a thread that the object starts and fails to
    // end shows up against this number.
    const int threadsBefore = threadsBeforeAPass();
    auto waveform = std::make_unique<ProgrammeWaveform>();
    FileAnalysis analysis (*waveform);
    analysis.setThreadCount (4);

    for (const auto mode : { FileAnalysis::Mode::full, FileAnalysis::Mode::batch })
    {
        analysis.analyse (longFile, mode);
        // Waits for real progress and not just for a running thread, so that clear() meets a pass
        // at work.
        ASSERT_TRUE (waitUntil ([&] { return analysis.progress.load() > 0.02f; }, std::chrono::seconds (120)));
        // The pass's own thread accounts for one more than before; a count above that proves that
        // at least one worker is running too.
        EXPECT_GT (threadsOfThisProcess(), threadsBefore + 1);

        const auto started = std::chrono::steady_clock::now();
        // clear() returns only when the pass has stopped, as the checks below require, so the time
        // measured around it is the time the stop takes.
        analysis.clear();
        const auto stopped = std::chrono::steady_clock::now() - started;
        EXPECT_LT (stopped, std::chrono::milliseconds (FileAnalysis::stopTimeoutMs));
        EXPECT_FALSE (analysis.isThreadRunning());
        EXPECT_EQ (analysis.publication().phase, Phase::idle);
        // Polled rather than checked once, because the system can go on listing a thread for a
        // moment after it has ended.
        EXPECT_TRUE (waitUntil ([&] { return threadsOfThisProcess() == threadsBefore; }, std::chrono::seconds (10)));
    }

    // Runs on the object that has just been stopped twice, so state left over from either
    // cancelled pass would show in the figures.
    analysis.analyse (shortFile, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([&] { return ! analysis.isThreadRunning(); }, std::chrono::seconds (120)));
    ASSERT_EQ (analysis.publication().phase, Phase::ready);
    PassRecord again;
    record (again, analysis.result);
    recordStores (again, analysis);
    // Not const, since entries are removed from it. runPass() also records the engine's own
    // figures through recordAnalyzer(), which `again` does not contain, so names missing from
    // `again` are dropped before the comparison.
    auto reference = runPass (shortFile, FileAnalysis::Mode::full, { true, 1 });
    // Compared: the result and the stores. The mono fold-down generations count the passes
    // an object has begun, so they differ from a fresh object's by design.
    for (auto it = reference.entries.begin(); it != reference.entries.end();)
        it = again.entries.count (it->first) == 0 ? reference.entries.erase (it) : std::next (it);
    // Matches the fold-down's own generation and those of its regions, which is why record() files
    // them under separate names. erase() returns the next entry, so the iterator is moved on only
    // when an entry is kept.
    for (auto* r : { &reference, &again })
        for (auto it = r->entries.begin(); it != r->entries.end();)
            it = it->first.find (".generation") != std::string::npos ? r->entries.erase (it) : std::next (it);
    EXPECT_EQ (differences (reference, again), "");
}

// Destroyed in the middle, a pass with workers is stopped and joined with its workers
// before the object goes: no thread is left, and the sanitizers see no access afterwards.
TEST (FileAnalysisPassThreaded, DestroyMidPassJoinsItsWorkers)
{
    TemporaryFolder folder;
    const auto longFile = writeLongProgramme (folder);
    const int threadsBefore = threadsBeforeAPass();

    for (const auto mode : { FileAnalysis::Mode::full, FileAnalysis::Mode::batch })
    {
        // A new pair for each mode. The waveform is declared first and outlives the analysis, so
        // the threads still being stopped in reset() have a valid waveform to write to.
        auto waveform = std::make_unique<ProgrammeWaveform>();
        auto analysis = std::make_unique<FileAnalysis> (*waveform);
        analysis->setThreadCount (4);
        analysis->analyse (longFile, mode);
        ASSERT_TRUE (waitUntil ([&] { return analysis->progress.load() > 0.02f; }, std::chrono::seconds (120)));

        const auto started = std::chrono::steady_clock::now();
        // Runs the destructor, which has to stop and join the threads itself, as clear() is not
        // called before it. Afterwards the object can no longer be asked, and the process's thread
        // count is what remains to be checked.
        analysis.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (FileAnalysis::stopTimeoutMs));
        EXPECT_TRUE (waitUntil ([&] { return threadsOfThisProcess() == threadsBefore; }, std::chrono::seconds (10)));
    }
}

} // namespace
} // namespace FileAnalysisPassTests
