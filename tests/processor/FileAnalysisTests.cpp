/*
 * Writes small synthetic audio files, runs real FileAnalysis passes over them and compares the
 * results with values worked out by hand. A test builds a signal, saves it into a temporary
 * folder, starts a pass on the analysis object's own thread and waits for that thread to stop
 * before it reads the plain result fields. Later tests act while a pass is running: they restart,
 * clear, poll or destroy it, and check the status word that pairs a phase with an analysis id. The
 * last ones check how FileSession and the processor use that word to decide whether a result may
 * be used.
 */
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "processor/FileAnalysis.h"
#include "processor/FileSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <thread>

// Gives a test access to the flag that makes a pass fail its measurement after it has read the
// whole file, an outcome that is hard to provoke with a real file.
struct FileAnalysisTestProbe
{
    static void setMeasurementIncomplete (FileAnalysis& analysis, bool incomplete) { analysis.measurementIncompleteForTesting = incomplete; }
};

namespace FileAnalysisTests
{
namespace
{

using namespace quillfen::test;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    constexpr double rate = 48000.0;

    /** A file analysis with its own waveform. */
    struct Analysis
    {
        // The order of these two members matters. The analysis is built from a reference to the
        // waveform, so the waveform must exist first, and members are destroyed in reverse order,
        // so a pass still running is stopped by the analysis destructor while the waveform it uses
        // is alive.
        std::unique_ptr<ProgrammeWaveform> waveform = std::make_unique<ProgrammeWaveform>();
        std::unique_ptr<FileAnalysis> analysis = std::make_unique<FileAnalysis> (*waveform);

        // The arrow reaches the FileAnalysis while the dot reaches this fixture, so a->result is
        // the analysis result and a.run is the helper below.
        FileAnalysis* operator->() { return analysis.get(); }

        /** Runs a pass to its end and returns the phase it ended in. */
        Phase run (const juce::File& file, FileAnalysis::Mode mode = FileAnalysis::Mode::full)
        {
            // Returns while the pass is still running on its own thread. Reading result before the
            // wait below has ended would race with that thread.
            analysis->analyse (file, mode);
            // EXPECT rather than ASSERT, because ASSERT needs a function returning void. If the
            // wait runs out the failure is recorded here, and the phase returned is whatever the
            // word holds at that moment, so callers still assert on it.
            EXPECT_TRUE (waitUntil ([this] { return ! analysis->isThreadRunning(); }, std::chrono::seconds (300)));
            return analysis->publication().phase;
        }
    };

    // Saves the buffer as it is and returns its path. The sample rate passed here goes to the
    // writer and does not resample the signal, so it must match the rate the signal was made with.
    juce::File writeWav (const TemporaryFolder& folder, const juce::String& name, const juce::AudioBuffer<float>& signal,
                         int bits = 24, double sampleRate = rate)
    {
        const auto file = folder.file (name);
        EXPECT_TRUE (writeAudioFile (file, signal, sampleRate, bits));
        return file;
    }

    // For amplitude ratios above zero. The square root of 2 gives 3.01 dB, the crest factor of a
    // sine.
    double dbOf (double linear) { return 20.0 * std::log10 (linear); }
}

//==============================================================================
// A stereo 997 Hz sine at −23 dBFS reads −23 LUFS (EBU Tech 3341 case 1), its true peak is
// its amplitude, crest factor 3.01 dB (a sine's peak over its RMS, √2) and the channels
// are identical.
TEST (FileAnalysis, ReferenceSineGivesItsClosedFormResultAndStoreCounts)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "reference.wav", makeSine (rate, 2, 997.0, -23.0, 10.0));

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    // A reference into the analysis, so it shows the outcome of this pass until another pass or
    // clear() changes it.
    const auto& r = a->result;
    const auto word = a->publication();

    EXPECT_TRUE (r.hasResult);
    EXPECT_EQ (r.analysisId, word.analysisId);
    EXPECT_GT (word.analysisId, 0u);
    EXPECT_EQ (r.fileName, "reference.wav");
    EXPECT_EQ (r.formatName, "WAV file");
    EXPECT_EQ (r.bitsPerSample, 24);
    EXPECT_EQ (r.numChannels, 2);
    EXPECT_DOUBLE_EQ (r.sampleRate, rate);
    EXPECT_DOUBLE_EQ (r.seconds, 10.0);

    EXPECT_NEAR (r.integratedLufs, -23.0, 0.05);
    EXPECT_NEAR (r.truePeakDbtp, -23.0, 0.01);
    // True peak minus integrated loudness: −23 − (−23) = 0. The tolerance is the sum of the two
    // tolerances above, 0.05 + 0.01. The short-term ratio psrDb comes out at 0 for the same
    // reason, because the level is steady.
    EXPECT_NEAR (r.plrDb, 0.0, 0.06);
    EXPECT_NEAR (r.crestDb, dbOf (std::sqrt (2.0)), 0.02);
    EXPECT_NEAR (r.loudnessRange, 0.0, 0.05);
    EXPECT_NEAR (r.correlation, 1.0, 1e-4);
    EXPECT_NEAR (r.width, 0.0, 1e-4);
    EXPECT_NEAR (r.balance, 0.0, 1e-4);
    EXPECT_NEAR (r.psrDb, 0.0, 0.06);
    EXPECT_NEAR (r.crestRange[0], dbOf (std::sqrt (2.0)), 0.05);
    EXPECT_NEAR (r.crestRange[1], dbOf (std::sqrt (2.0)), 0.05);
    EXPECT_EQ (r.delivery.clipFrames, 0);
    EXPECT_EQ (r.eventCount, 0);
    EXPECT_TRUE (r.delivery.complete);
    EXPECT_EQ (r.gaps.candidateCount, 0);

    // 480000 frames over 768 columns is exactly 625 frames a column. A 997 Hz period is about 48
    // samples, so each column spans some 13 cycles and must reach both crests to within 1 %.
    ASSERT_EQ (r.wave.size(), 768u);
    const float amplitude = (float) juce::Decibels::decibelsToGain (-23.0);
    for (const auto& column : r.wave)
    {
        EXPECT_NEAR (column.max, amplitude, amplitude * 0.01f);
        EXPECT_NEAR (column.min, -amplitude, amplitude * 0.01f);
    }

    EXPECT_EQ (r.programmeThirdOctave.programmeStatus, ThirdOctaveSnapshot::valid);
    // The third-octave snapshot carries the analysis id as its sequence, which ties it to the pass
    // that made it.
    EXPECT_EQ (r.programmeThirdOctave.sequence, r.analysisId);

    // 480000 frames: rows every 2048 frames once 8192 are in; 0.2 s history; 0.1 s cursor
    // frames; a moment at the start and one per 0.1 s.
    EXPECT_EQ (a->spectrogram.rowCount.load(), 231);
    // The 231 rows above: the first needs 8192 frames, which leaves 471808, and 471808 / 2048
    // holds 230 whole hops, so 1 + 230. The frames after the last whole hop give no row.
    EXPECT_TRUE (a->spectrogram.ready.load());
    EXPECT_EQ (a->spectrogram.fftSize, 8192);
    // One value per 0.2 s over 10 s. The loudness histogram below takes its values at the same
    // pace and so also holds 50.
    EXPECT_EQ (a->history.sampleCount.load(), 50);
    EXPECT_EQ (a->cursorCache.frames.size(), 100u);
    ASSERT_NE (r.thirdOctaveMoments, nullptr);
    // 10 s / 0.1 s gives 100 moments, and the one at time zero makes 101. The cursor cache has no
    // such extra entry and stays at 100.
    EXPECT_EQ (r.thirdOctaveMoments->momentCount, 101);
    EXPECT_EQ (r.thirdOctaveMoments->state, ThirdOctaveMomentStore::complete);
    EXPECT_EQ (r.thirdOctaveMoments->analysisId, r.analysisId);
    EXPECT_EQ (a->histograms.loudness.getFilled(), 50);

    std::vector<float> integrated;
    a->history.copySeries (FileHistory::Series::integratedLufs, integrated);
    ASSERT_EQ (integrated.size(), 50u);
    EXPECT_NEAR (integrated.back(), -23.0, 0.05);

    EXPECT_FLOAT_EQ (a->progress.load(), 1.0f);
    EXPECT_DOUBLE_EQ (a->durationSeconds.load(), 10.0);
    EXPECT_GT (r.scanSpeed, 0.0);
    EXPECT_EQ (a->waveform.publishedTotalFrames.load(), 480000);
}

// The file spectrum reads a full-scale sine at 0 dB, as the live spectrum does: 0 dB is
// byte (0 + 120) / 126 × 255 + 0.5 = 243.
TEST (FileAnalysis, SpectrogramReadsAFullScaleSineAtZeroDb)
{
    TemporaryFolder folder;
    // Bin 171 of an 8192-point transform lies at about 1001.95 Hz. A tone exactly on a bin centre
    // loses no level between two bins, so the peak can be compared with an exact byte.
    const double binCentre = 171.0 * rate / 8192.0;
    const auto file = writeWav (folder, "sine.wav", makeSine (rate, 2, binCentre, 0.0, 1.0), 32);

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    // The lock is held for the rest of the test, because the iterators below point straight into
    // the rows it guards.
    const juce::ScopedLock sl (a->spectrogram.lock);
    ASSERT_GT (a->spectrogram.rows.size(), 0u);
    // Rows lie end to end in one flat container with barCount bytes each, so the newest row starts
    // barCount before the end.
    const auto last = a->spectrogram.rows.end() - FileSpectrogram::barCount;
    // The cast makes a failure print a number, where a byte type could be printed as a character.
    EXPECT_EQ ((int) *std::max_element (last, a->spectrogram.rows.end()), 243);
    EXPECT_EQ (FileSpectrogram::levelByte (1.0f), 243);
    // A gain of 1.0e-6 is −120 dB, the bottom of the scale: (−120 + 120) / 126 × 255 + 0.5 = 0.5,
    // which truncates to 0.
    EXPECT_EQ (FileSpectrogram::levelByte (1.0e-6f), 0);
}

// A short burst above full scale: its true-peak time and its over event count from the
// file's first sample.
TEST (FileAnalysis, TruePeakAndOverTimesCountFromTheFirstSample)
{
    TemporaryFolder folder;
    auto signal = makeSine (rate, 2, 997.0, -20.0, 3.0);
    const int burstStart = 72000; // 1.5 s
    // 0.01 s is 480 samples, so the burst replaces frames 72000 to 72479 and ends at 1.51 s. The
    // sine around it is at −20 dBFS, so nothing outside the burst can produce the peak or the
    // over.
    const auto burst = makeSine (rate, 2, 5000.0, 1.0, 0.01);
    for (int ch = 0; ch < 2; ++ch)
        signal.copyFrom (ch, burstStart, burst, ch, 0, burst.getNumSamples());
    const auto file = writeWav (folder, "over.wav", signal, 32);

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    const auto& r = a->result;
    ASSERT_GT (r.truePeakDbtp, 0.0f);
    EXPECT_GE (r.delivery.truePeakSeconds, 1.5);
    EXPECT_LE (r.delivery.truePeakSeconds, 1.51);

    ASSERT_GE (r.eventCount, 1);
    // Other kinds of event may be stored beside the over, so the loop picks by kind and the flag
    // proves that at least one true-peak over was found. Without it a list holding no overs would
    // pass.
    bool sawOver = false;
    for (int i = 0; i < r.eventCount; ++i)
        if (r.events[(size_t) i].kind == KestovarAnalyzer::DeliveryEvent::truePeakOver)
        {
            sawOver = true;
            // The burst rises from a zero crossing: the over begins a few samples in, well
            // before the 95 samples of zero context.
            EXPECT_GE (r.events[(size_t) i].startSeconds, 1.5);
            // At 5 kHz a period is 9.6 samples. With an amplitude of 1.122 (+1 dB) the sine passes
            // 1.0 after about 1.7 samples, so ten samples are ample, while a start shifted by the
            // 95 context samples, about 2 ms, would fail.
            EXPECT_LE (r.events[(size_t) i].startSeconds, 1.5 + 10.0 / rate);
        }
    EXPECT_TRUE (sawOver);
}

// With no signal the level ratios have no meaning, so they read −144, the same value as an absent
// loudness, rather than a difference of two such values, which would be 0. Correlation rests at 1
// and width and balance at 0, as for identical channels.
TEST (FileAnalysis, SilenceGivesAbsentLoudnessAndIdleStereo)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    const auto file = writeWav (folder, "silence.wav", silence, 16);

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    const auto& r = a->result;
    EXPECT_FLOAT_EQ (r.integratedLufs, -144.0f);
    EXPECT_FLOAT_EQ (r.plrDb, -144.0f);
    EXPECT_FLOAT_EQ (r.psrDb, -144.0f);
    EXPECT_FLOAT_EQ (r.correlation, 1.0f);
    EXPECT_FLOAT_EQ (r.width, 0.0f);
    EXPECT_FLOAT_EQ (r.balance, 0.0f);
    EXPECT_FLOAT_EQ (r.truePeakDbtp, -144.0f);
    for (const auto& column : r.wave)
        EXPECT_TRUE (column.min == 0.0f && column.max == 0.0f);
}

// Shorter than a 50 ms mono-fold window and than 768 frames: one column per frame.
TEST (FileAnalysis, ShortFileHasAColumnPerFrameAndNoFoldWindow)
{
    TemporaryFolder folder;
    // 500 frames lie below three limits at once: 2400 frames for the 50 ms window, 768 for the
    // columns and 8192 for the first spectrogram row. Hence no row is published and the
    // spectrogram never becomes ready.
    const auto file = writeWav (folder, "short.wav", makeSine (rate, 2, 997.0, -6.0, 500.0 / rate));

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    const auto& r = a->result;
    EXPECT_EQ (r.wave.size(), 500u);
    EXPECT_TRUE (r.monoFold.shorterThanWindow);
    EXPECT_FALSE (r.monoFold.finalWindowPublished);
    EXPECT_FALSE (a->spectrogram.ready.load());
    EXPECT_EQ (a->spectrogram.rowCount.load(), 0);
}

// Exactly two chunks, and a whole number of mono-fold hops: no extra final window.
TEST (FileAnalysis, WholeChunksAndWholeHopsPublishNoPartialWindow)
{
    TemporaryFolder folder;
    // Taken from chunkFrames so that the length stays on the chunk boundary if that constant
    // changes. Dividing by rate, a double, then gives makeSine the matching length in seconds.
    const int frames = 2 * FileAnalysis::chunkFrames;
    const auto file = writeWav (folder, "chunks.wav", makeSine (rate, 2, 997.0, -12.0, frames / rate));
    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    EXPECT_EQ (a->waveform.publishedTotalFrames.load(), frames);

    // 4800 frames are 0.1 s, exactly two 50 ms windows of 2400 frames. The final window is
    // therefore a whole one: it is published, and no partial window is seen.
    const auto hopsFile = writeWav (folder, "hops.wav", makeSine (rate, 2, 997.0, -12.0, 4800.0 / rate));
    ASSERT_EQ (a.run (hopsFile), Phase::ready);
    EXPECT_TRUE (a->result.monoFold.finalWindowPublished);
    EXPECT_FALSE (a->result.monoFold.partialWindowSeen);
}

TEST (FileAnalysis, MonoFileIsMeasuredAsIdenticalChannels)
{
    TemporaryFolder folder;
    auto signal = makeSine (rate, 1, 997.0, -23.0, 2.0);
    // A 50 ms digital gap near 1 s, cut where the samples on both sides are loud.
    const float* x = signal.getReadPointer (0);
    int gapStart = 48000;
    // The sine peaks at about 0.071. Near a zero crossing the neighbours of the gap could be zero
    // or almost zero and blur its edges, so the start moves on until the sample before it and the
    // first one after it both reach 0.03. That makes the exact start and length below predictable.
    while (std::abs (x[gapStart - 1]) < 0.03f || std::abs (x[gapStart + 2400]) < 0.03f)
        ++gapStart;
    signal.clear (0, gapStart, 2400);
    const auto file = writeWav (folder, "mono.wav", signal);

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    // A mono file counted as one channel would read about 3 dB lower. Measured as two identical
    // channels, it reads its dBFS level as LUFS, like the stereo reference.
    const auto& r = a->result;
    EXPECT_EQ (r.numChannels, 1);
    EXPECT_FLOAT_EQ (r.correlation, 1.0f);
    EXPECT_FLOAT_EQ (r.balance, 0.0f);
    // 1.95 s of tone out of 2 s is a factor of 0.975, or −0.11 dB, so about −23.11 LUFS is
    // expected.
    EXPECT_NEAR (r.integratedLufs, -23.0 + 10.0 * std::log10 (1.95 / 2.0), 0.05); // the gap removes 2.5 % of the energy
    ASSERT_EQ (r.gaps.storedCount, 1);
    // The mask has one bit per file channel: 1 for the single channel here, and 1 + 2 = 3 for the
    // stereo copy below, where both channels have the gap.
    EXPECT_EQ (r.gaps.candidates[0].channelMask, 1);
    EXPECT_EQ (r.gaps.candidates[0].startFrame, gapStart);
    EXPECT_EQ (r.gaps.candidates[0].lengthFrames, 2400);

    // The same signal on two identical channels measures the same.
    juce::AudioBuffer<float> stereo (2, signal.getNumSamples());
    stereo.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    stereo.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());
    // A second object, because r still refers to the result inside the first one and a new pass
    // there would replace the values to compare.
    Analysis b;
    ASSERT_EQ (b.run (writeWav (folder, "stereo.wav", stereo)), Phase::ready);
    EXPECT_FLOAT_EQ (r.integratedLufs, b->result.integratedLufs);
    EXPECT_FLOAT_EQ (r.truePeakDbtp, b->result.truePeakDbtp);
    EXPECT_FLOAT_EQ (r.crestDb, b->result.crestDb);
    EXPECT_EQ (b->result.gaps.candidates[0].channelMask, 3);
}

TEST (FileAnalysis, AiffAndFlacAreReadWithTheirBitDepth)
{
    TemporaryFolder folder;
    const auto signal = makeSine (rate, 2, 997.0, -23.0, 1.0);
    struct Case { const char* name; const char* format; int bits; };
    // The last entry checks that an upper-case extension is accepted and still reported with the
    // same format name.
    for (const auto& c : { Case { "a.aiff", "AIFF file", 16 }, Case { "b.aif", "AIFF file", 24 }, Case { "c.flac", "FLAC file", 24 },
                           Case { "UPPER.WAV", "WAV file", 16 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (c.name);
        ASSERT_TRUE (writeAudioFile (file, signal, rate, c.bits));
        Analysis a;
        ASSERT_EQ (a.run (file), Phase::ready);
        EXPECT_EQ (a->result.formatName, c.format);
        EXPECT_EQ (a->result.bitsPerSample, c.bits);
        EXPECT_NEAR (a->result.truePeakDbtp, -23.0, 0.05);
    }
}

// The MP3 decoder keeps the encoder's delay and padding, so only the level is compared.
TEST (FileAnalysis, Mp3IsReadWithoutABitDepth)
{
    TemporaryFolder folder;
    const auto wav = writeWav (folder, "source.wav", makeSine (44100.0, 2, 997.0, -23.0, 3.0), 16, 44100.0);
    const auto mp3 = folder.file ("encoded.mp3");
    // Encoding depends on a tool outside the test program, so a machine without it skips the test
    // instead of failing it.
    if (! encodeMp3 (wav, mp3))
        GTEST_SKIP() << "ffmpeg could not encode an MP3 here";

    Analysis a;
    ASSERT_EQ (a.run (mp3), Phase::ready);
    const auto& r = a->result;
    EXPECT_EQ (r.formatName, "MP3 file");
    EXPECT_EQ (r.bitsPerSample, 0);
    EXPECT_DOUBLE_EQ (r.sampleRate, 44100.0);
    // A lower bound, since the delay and padding that are kept can only lengthen the file.
    EXPECT_GE (r.seconds, 3.0);
    EXPECT_NEAR (r.integratedLufs, -23.0, 0.2);
}

// Batch mode builds the summary only: stores keep what they held, the cursor cache stays
// empty and no third-octave analysis is made.
TEST (FileAnalysis, BatchModeBuildsTheSummaryOnly)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 2.0));
    Analysis a;
    ASSERT_EQ (a.run (file, FileAnalysis::Mode::full), Phase::ready);
    // A copy, not a reference: the batch pass below writes its own outcome into the same result
    // object.
    const auto fullResult = a->result;
    const auto rowsBefore = a->spectrogram.rowCount.load();
    const auto historyBefore = a->history.sampleCount.load();
    ASSERT_GT (rowsBefore, 0);

    // Runs on the same object so that the full pass has left something in each store. On a fresh
    // object, empty or unchanged stores would prove nothing.
    ASSERT_EQ (a.run (file, FileAnalysis::Mode::batch), Phase::ready);
    const auto& r = a->result;
    EXPECT_TRUE (a->batchMode);
    EXPECT_GT (r.analysisId, fullResult.analysisId);
    EXPECT_FLOAT_EQ (r.integratedLufs, fullResult.integratedLufs);
    EXPECT_FLOAT_EQ (r.truePeakDbtp, fullResult.truePeakDbtp);
    EXPECT_EQ (r.wave.size(), 768u);
    EXPECT_TRUE (std::isnan (r.crestRange[0]) && std::isnan (r.crestRange[1]));
    EXPECT_EQ (r.thirdOctaveMoments, nullptr);
    EXPECT_EQ (r.programmeThirdOctave.scope, ThirdOctaveSnapshot::Scope::none);
    // The full pass filled the cursor cache and the histogram, so empty here means that the batch
    // pass cleared them. The spectrogram and the history, in contrast, keep their earlier counts.
    EXPECT_TRUE (a->cursorCache.frames.empty());
    EXPECT_EQ (a->histograms.loudness.getFilled(), 0);
    EXPECT_EQ (a->spectrogram.rowCount.load(), rowsBefore);
    EXPECT_EQ (a->history.sampleCount.load(), historyBefore);
}

// A pass that reaches the end but fails the measurement: the id is taken but the word keeps
// the previous one; the result is reset while the stores stay published.
TEST (FileAnalysis, IncompleteMeasurementFailsButKeepsTheStores)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 2.0));
    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    const auto firstId = a->publication().analysisId;

    FileAnalysisTestProbe::setMeasurementIncomplete (*a.analysis, true);
    // The counter is shared by all analysis objects, so it is compared with its own earlier value
    // and not with a fixed number.
    const auto counterBefore = FileAnalysis::nextAnalysisId.load();
    ASSERT_EQ (a.run (file), Phase::failed);
    EXPECT_EQ (a->publication().analysisId, firstId);
    EXPECT_GT (FileAnalysis::nextAnalysisId.load(), counterBefore);
    EXPECT_FALSE (a->result.hasResult);
    EXPECT_EQ (a->result.thirdOctaveMoments, nullptr);
    EXPECT_TRUE (a->spectrogram.ready.load());
    EXPECT_TRUE (a->history.ready.load());
    // No read failed in this pass, so there is no frame to report and the value stays −1.
    EXPECT_EQ (a->failingFrame.load(), -1);
}

//==============================================================================
namespace
{
    // One input that must end in the failed phase. The make function runs inside the test loop
    // with that test's folder, and failingFrame is −1 when the failure is not tied to a position
    // in the audio.
    struct BadInput
    {
        const char* name;
        std::function<juce::File (const TemporaryFolder&)> make;
        std::int64_t failingFrame;
    };

    juce::File makeTruncatedWav (const TemporaryFolder& folder)
    {
        // The header is written for 48000 frames and is left as it is by the cut, so the file
        // opens normally and the fault shows up while reading.
        const auto file = writeWav (folder, "truncated.wav", makeSine (rate, 2, 997.0, -12.0, 1.0), 16);
        // 44-byte header, 4 bytes a frame: keep 20000 frames, so the second chunk fails.
        EXPECT_TRUE (truncateFile (file, 44 + 4 * 20000));
        return file;
    }

    // A valid header followed by no audio: the format is readable, but there is nothing to measure
    // and the pass must fail.
    juce::File makeHeaderOnlyWav (const TemporaryFolder& folder)
    {
        juce::AudioBuffer<float> none (2, 0);
        return writeWav (folder, "header.wav", none, 16);
    }

    // The 52000 bytes of text are plenty of data, so these cases fail on content and not for being
    // empty. The extension in the name varies, so each format gets a file it cannot parse.
    juce::File makeText (const TemporaryFolder& folder, const char* name)
    {
        const auto file = folder.file (name);
        const juce::String text = juce::String::repeatedString ("This is not audio at all.\n", 2000);
        EXPECT_TRUE (writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8()));
        return file;
    }
}

// The pipe case also checks for a hang: opening a pipe for reading blocks until something writes
// to it, so a pass that tried would never end and the wait in run would expire. The missing file,
// the folder and the empty path give a pass no file to read.
TEST (FileAnalysis, BadInputFailsCleanlyAndLeavesNoThread)
{
    // The truncated file reports 16384, the first frame of the chunk that could not be read whole,
    // and not 20000, where the data ends.
    const std::vector<BadInput> cases {
        { "truncated WAV", makeTruncatedWav, 16384 },
        { "zero-length WAV", [] (const TemporaryFolder& f) { auto file = f.file ("empty.wav"); EXPECT_TRUE (writeBytes (file, "", 0)); EXPECT_TRUE (file.existsAsFile()); return file; }, -1 },
        { "header-only WAV", makeHeaderOnlyWav, -1 },
        { "text as WAV", [] (const TemporaryFolder& f) { return makeText (f, "text.wav"); }, -1 },
        { "text as FLAC", [] (const TemporaryFolder& f) { return makeText (f, "text.flac"); }, -1 },
        { "text as AIFF", [] (const TemporaryFolder& f) { return makeText (f, "text.aiff"); }, -1 },
        { "text as MP3", [] (const TemporaryFolder& f) { return makeText (f, "text.mp3"); }, -1 },
        { "BWF extension", [] (const TemporaryFolder& f)
          {
              // The content is a valid WAV that is merely renamed, so the failure comes from the
              // extension.
              auto bwf = f.file ("take.bwf");
              EXPECT_TRUE (writeWav (f, "take.wav", makeSine (rate, 2, 997.0, -12.0, 0.5)).moveFileTo (bwf));
              return bwf;
          }, -1 },
        { "3 channels", [] (const TemporaryFolder& f) { return writeWav (f, "three.wav", makeSine (rate, 3, 997.0, -12.0, 0.5)); }, -1 },
        { "missing file", [] (const TemporaryFolder& f) { return f.file ("missing.wav"); }, -1 },
        { "folder", [] (const TemporaryFolder& f) { auto dir = f.file ("folder.wav"); EXPECT_TRUE (dir.createDirectory()); return dir; }, -1 },
        { "pipe", [] (const TemporaryFolder& f) { auto fifo = f.file ("pipe.wav"); EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0); return fifo; }, -1 },
        { "empty path", [] (const TemporaryFolder&) { return juce::File(); }, -1 },
    };

    TemporaryFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new object for each case, so an id of 0 means that no pass has ever ended ready on it.
        Analysis a;
        ASSERT_EQ (a.run (c.make (folder)), Phase::failed);
        EXPECT_FALSE (a->isThreadRunning());
        EXPECT_FALSE (a->result.hasResult);
        EXPECT_EQ (a->publication().analysisId, 0u);
        EXPECT_EQ (a->failingFrame.load(), c.failingFrame);
        EXPECT_FALSE (a->spectrogram.ready.load());
        EXPECT_FALSE (a->history.ready.load());
    }
}

TEST (FileAnalysis, SupportedExtensionsAndFilter)
{
    // These are paths that need not exist, so the decision rests on the name. In a.wav.txt the
    // last extension counts, and a name without one is refused.
    for (const auto* name : { "a.wav", "a.WAV", "a.aif", "a.aiff", "a.flac", "a.mp3", "a.Mp3" })
        EXPECT_TRUE (FileAnalysis::isSupported (juce::File ("/tmp").getChildFile (name))) << name;
    for (const auto* name : { "a.bwf", "a.ogg", "a", "a.wav.txt" })
        EXPECT_FALSE (FileAnalysis::isSupported (juce::File ("/tmp").getChildFile (name))) << name;
    EXPECT_EQ (FileAnalysis::wildcardFilter(), "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    EXPECT_TRUE (FileAnalysis::hasDeclaredPcmBitDepth (juce::File ("/tmp/x.FLAC")));
    EXPECT_FALSE (FileAnalysis::hasDeclaredPcmBitDepth (juce::File ("/tmp/x.mp3")));
}

// Ten minutes: the store sizes long files rely on. At 8 kHz (to keep the test quick) the
// transform is 2048 frames with a hop of 512; every other count is the one of any rate.
TEST (FileAnalysis, TenMinuteFileStoreCounts)
{
    constexpr double lowRate = 8000.0;
    TemporaryFolder folder;
    juce::AudioBuffer<float> programme (2, (int) (600 * lowRate));
    programme.clear();
    const auto tone = makeSine (lowRate, 2, 997.0, -20.0, 1.0);
    // One second of tone, then one second of silence, for the whole ten minutes, so the loudness
    // stores see changing levels.
    for (int second = 0; second < 600; second += 2)
        for (int ch = 0; ch < 2; ++ch)
            programme.copyFrom (ch, (int) (second * lowRate), tone, ch, 0, tone.getNumSamples());
    const auto file = writeWav (folder, "ten.wav", programme, 16, lowRate);
    // Frees about 38 MB (4.8 million frames × 2 channels × 4 bytes) before the pass starts. The
    // file already holds the signal.
    programme.setSize (0, 0);

    Analysis a;
    ASSERT_EQ (a.run (file), Phase::ready);
    EXPECT_EQ (a->spectrogram.fftOrder, 11);
    EXPECT_EQ (a->spectrogram.hop, 512);
    // The first row needs 2048 frames, which is four hops: 9375 hops in the file, less 4, plus 1
    // for the first row, gives 9372.
    EXPECT_EQ (a->spectrogram.rowCount.load(), 4800000 / 512 - 3);
    EXPECT_EQ (a->history.sampleCount.load(), 3000);
    EXPECT_EQ (a->cursorCache.frames.size(), 6000u);
    // The exact capacity shows that the space was reserved from the file length, with 4 entries to
    // spare, and not reached by repeated growth.
    EXPECT_EQ (a->cursorCache.frames.capacity(), 6004u);
    ASSERT_NE (a->result.thirdOctaveMoments, nullptr);
    EXPECT_EQ (a->result.thirdOctaveMoments->momentCount, 6001);
    EXPECT_EQ (a->result.thirdOctaveMoments->state, ThirdOctaveMomentStore::complete);
    HistogramAccumulator::Distribution loudness;
    a->histograms.loudness.copyDistribution (loudness);
    EXPECT_EQ (loudness.filled, 3000);
    EXPECT_EQ ((int) a->result.wave.size(), 768);
}

//==============================================================================
// Status protocol, with a pass running on its own thread.
namespace
{
    juce::File writeLongFile (const TemporaryFolder& folder, const juce::String& name)
    {
        // Five minutes of noise at 8 kHz: long enough to stop in the middle.
        return writeWav (folder, name, makeWhiteNoise (8000.0, 2, 300.0, 0.25f), 16, 8000.0);
    }
}

// Runs two objects at the same time, in different modes, because ids that were unique just within
// one object would look correct in the other tests.
TEST (FileAnalysisThreaded, IdsAreUniqueAcrossObjects)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 0.5));
    Analysis first, second;
    first->analyse (file, FileAnalysis::Mode::full);
    second->analyse (file, FileAnalysis::Mode::batch);
    ASSERT_TRUE (waitUntil ([&] { return ! first->isThreadRunning() && ! second->isThreadRunning(); }, std::chrono::seconds (60)));
    const auto a = first->publication(), b = second->publication();
    ASSERT_EQ (a.phase, Phase::ready);
    ASSERT_EQ (b.phase, Phase::ready);
    EXPECT_NE (a.analysisId, b.analysisId);

    ASSERT_EQ (first.run (file), Phase::ready);
    EXPECT_GT (first->publication().analysisId, std::max (a.analysisId, b.analysisId));
}

TEST (FileAnalysisThreaded, AnalyseDuringAPassCancelsItAndKeepsTheIdBits)
{
    TemporaryFolder folder;
    const auto shortFile = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 0.5));
    const auto longFile = writeLongFile (folder, "long.wav");

    Analysis a;
    ASSERT_EQ (a.run (shortFile), Phase::ready);
    const auto id = a->publication().analysisId;

    a->analyse (longFile, FileAnalysis::Mode::full);
    // Progress above zero shows that the pass is under way, so the next call really interrupts
    // one.
    ASSERT_TRUE (waitUntil ([&] { return a->progress.load() > 0.0f; }));
    a->analyse (longFile, FileAnalysis::Mode::full);
    const auto word = a->publication();
    EXPECT_EQ (word.phase, Phase::analysing);
    // The word keeps the id of the last pass that ended ready. Starting, cancelling and clearing
    // change the phase and leave the id alone, while hasResult is already false when analyse
    // returns.
    EXPECT_EQ (word.analysisId, id);
    EXPECT_FALSE (a->result.hasResult);

    ASSERT_TRUE (waitUntil ([&] { return a->progress.load() > 0.0f; }));
    // Stops the pass and waits for its thread, so the stores can be checked at once without
    // another wait.
    a->clear();
    EXPECT_FALSE (a->isThreadRunning());
    EXPECT_EQ (a->publication().phase, Phase::idle);
    EXPECT_EQ (a->publication().analysisId, id);
    EXPECT_EQ (a->file, juce::File());
    EXPECT_TRUE (a->fileName.isEmpty());
    EXPECT_EQ (a->waveform.publishedOverviewCount.load(), 0);
    EXPECT_FALSE (a->spectrogram.ready.load());
    EXPECT_FALSE (a->history.ready.load());
    EXPECT_TRUE (a->cursorCache.frames.empty());
}

// Readers on another thread poll the word while passes start, end and are cancelled; a
// ready word always comes with the result of its own id.
TEST (FileAnalysisThreaded, ReadyWordAlwaysMatchesItsResult)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (8000.0, 2, 997.0, -23.0, 2.0), 16, 8000.0);
    Analysis a;
    std::atomic<bool> stop { false };
    std::atomic<int> readyReadings { 0 };
    std::atomic<int> mismatches { 0 };

    // A new pass starts only while the reader is outside its reading: `reading` and `pause`
    // are sequentially consistent, so either the starter sees the reader inside and waits,
    // or the reader sees the pause and skips. Between passes the reader follows the
    // protocol alone.
    std::atomic<bool> pause { false }, reading { false };
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            reading.store (true);
            if (! pause.load())
            {
                // The word is read before the result. The result is plain data, and a ready phase
                // is what tells the reader that it is finished and may be looked at.
                const auto word = a->publication();
                if (word.phase == Phase::ready)
                {
                    ++readyReadings;
                    if (! a->result.hasResult || a->result.analysisId != word.analysisId)
                        ++mismatches;
                }
            }
            reading.store (false);
        }
    });

    // readyReadings is a running total, so round 2 waits until at least three ready readings have
    // been counted. Waiting for them keeps the loop from finishing before the reader has looked at
    // anything.
    for (int round = 0; round < 3; ++round)
    {
        // The pause is raised before the check of reading and held until analyse has returned. By
        // then the result has been reset and the word says analysing, so the reader skips it
        // without help from the pause.
        pause.store (true);
        while (reading.load())
            std::this_thread::yield();
        a->analyse (file, FileAnalysis::Mode::batch);
        pause.store (false);
        // No ASSERT here: the reader thread must be joined whatever happens.
        if (! waitUntil ([&] { return ! a->isThreadRunning(); }, std::chrono::seconds (60))
            || ! waitUntil ([&] { return readyReadings.load() > round; }))
        {
            ADD_FAILURE() << "round " << round << " did not end ready";
            break;
        }
    }
    stop.store (true);
    reader.join();
    EXPECT_GT (readyReadings.load(), 0);
    EXPECT_EQ (mismatches.load(), 0);
}

// The pass is well inside a five-minute file when its owner goes away. The destructor has to stop
// the thread itself, since clear is not called first.
TEST (FileAnalysisThreaded, DestroyingDuringAPassStopsIt)
{
    TemporaryFolder folder;
    const auto longFile = writeLongFile (folder, "long.wav");
    auto a = std::make_unique<Analysis>();
    (*a)->analyse (longFile, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([&] { return (*a)->progress.load() > 0.0f; }));
    a.reset(); // joins the pass; ASan and TSan see no access after this
}

//==============================================================================
TEST (FileSession, TermsFollowTheStatusWordAndTheResult)
{
    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 1.5));
    auto session = std::make_unique<FileSession>();
    EXPECT_FALSE (session->isOccupied());
    EXPECT_EQ (session->lengthSeconds(), 0.0);
    EXPECT_FALSE (session->match.active);
    EXPECT_FLOAT_EQ (session->match.pairLufs, -144.0f);

    session->analysis.analyse (file, FileAnalysis::Mode::full);
    // Occupied from the moment analyse returns, before there is any result. isAnalysed and the
    // length are checked after the pass has ended.
    EXPECT_TRUE (session->isOccupied());
    ASSERT_TRUE (waitUntil ([&] { return ! session->analysis.isThreadRunning(); }, std::chrono::seconds (60)));
    EXPECT_TRUE (session->isAnalysed());
    EXPECT_DOUBLE_EQ (session->lengthSeconds(), 1.5);
    EXPECT_EQ (session->analysisId(), session->analysis.result.analysisId);
    EXPECT_EQ (session->waveform.publishedTotalFrames.load(), 72000);

    session->analysis.clear();
    EXPECT_FALSE (session->isOccupied());
    EXPECT_EQ (session->lengthSeconds(), 0.0);
}

// Takes one real ready state and then alters the word or the result, mostly one term at a time, to
// show that each condition alone is enough to withhold the result.
TEST (FileSession, ResultIsTrustedOnlyWhenReadyForItsOwnNonZeroId)
{
    TemporaryFolder folder;
    auto session = std::make_unique<FileSession>();
    EXPECT_EQ (session->trustedResult(), nullptr) << "idle";

    session->analysis.analyse (writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 0.5)), FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([&] { return ! session->analysis.isThreadRunning(); }, std::chrono::seconds (60)));
    ASSERT_EQ (session->trustedResult(), &session->analysis.result);

    // Writing to these directly is allowed here because the thread has stopped and nothing else
    // touches them.
    auto& status = session->analysis.status;
    auto& result = session->analysis.result;
    const auto readyWord = status.load();
    // The phase sits in the low two bits and the id above them. An id of 5 is stored as 5 × 4 = 20
    // plus the phase, and shifting right by two gives 5 back.
    const auto id = readyWord >> 2;
    const auto withPhase = [&] (FileAnalysis::AnalysisPhase phase) { return (id << 2) | (std::uint64_t) phase; };
    struct Case
    {
        const char* what;
        std::uint64_t word;
        bool hasResult;
        std::uint64_t resultId;
        bool trusted;
    };
    // In the last case the word is the bare phase, so its id is 0 and matches the result's id. It
    // must still be refused, because 0 stands for no finished pass.
    const Case cases[] {
        { "ready for its own id", readyWord, true, id, true },
        { "analysing again", withPhase (FileAnalysis::AnalysisPhase::analysing), true, id, false },
        { "failed", withPhase (FileAnalysis::AnalysisPhase::failed), true, id, false },
        { "idle", withPhase (FileAnalysis::AnalysisPhase::idle), true, id, false },
        { "no result", readyWord, false, id, false },
        { "a result of another pass", readyWord, true, id + 1, false },
        { "ready with id 0, a result of id 0", (std::uint64_t) FileAnalysis::AnalysisPhase::ready, true, 0, false },
    };
    for (const auto& c : cases)
    {
        status.store (c.word);
        result.hasResult = c.hasResult;
        result.analysisId = c.resultId;
        EXPECT_EQ (session->trustedResult() != nullptr, c.trusted) << c.what;
    }
    // Puts the real word and result back, so the session is destroyed in the state its own pass
    // left it in.
    status.store (readyWord);
    result.hasResult = true;
    result.analysisId = id;
}

TEST (QuillfenAudioProcessor, SessionIndexRuleAndFileSource)
{
    auto processor = makeStandaloneProcessor();
    // Indices 0 to 3 pick a file session, and −2 and 9 give the first and the last one. Index 4 is
    // the batch session, null until one is created, and 5 gives null too, so callers must check
    // the pointer.
    EXPECT_EQ (processor->fileSessionAt (0), &processor->fileSessions[0]);
    EXPECT_EQ (processor->fileSessionAt (3), &processor->fileSessions[3]);
    EXPECT_EQ (processor->fileSessionAt (-2), &processor->fileSessions[0]);
    EXPECT_EQ (processor->fileSessionAt (9), &processor->fileSessions[3]);
    EXPECT_EQ (processor->fileSessionAt (4), nullptr);
    EXPECT_EQ (processor->fileSessionAt (5), nullptr);

    // Refused while the current session holds no analysed file.
    EXPECT_FALSE (processor->setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file));

    TemporaryFolder folder;
    const auto file = writeWav (folder, "ref.wav", makeSine (rate, 2, 997.0, -23.0, 0.5));
    processor->batchSession = std::make_unique<FileSession>();
    EXPECT_EQ (processor->fileSessionAt (4), processor->batchSession.get());
    processor->batchSession->analysis.analyse (file, FileAnalysis::Mode::full);
    // Waits for the analysed state and not just for the thread to stop, so a failed pass shows up
    // here as a timeout.
    ASSERT_TRUE (waitUntil ([&] { return processor->batchSession->isAnalysed(); }, std::chrono::seconds (60)));

    processor->currentSession = 4;
    // Taken after currentSession has been set, so the comparison below covers the change of source
    // alone.
    const auto changes = processor->sessionChangeCount;
    EXPECT_TRUE (processor->setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file));
    EXPECT_EQ (processor->analysisSource, (int) QuillfenAudioProcessor::AnalysisSource::file);
    EXPECT_TRUE (processor->auditionMeteringActive.load());
    EXPECT_EQ (processor->sessionChangeCount, changes); // the batch session never dirties the session

    // With its analysis cleared, the session that was accepted above is refused, and the refused
    // call also leaves audition metering switched off.
    processor->batchSession->analysis.clear();
    EXPECT_FALSE (processor->setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file));
    EXPECT_FALSE (processor->auditionMeteringActive.load());
}

} // namespace
} // namespace FileAnalysisTests
