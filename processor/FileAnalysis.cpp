#include "FileAnalysis.h"

#include "engine/StereoReadings.h"
#include "engine/ThreadScheduling.h"
#include "processor/FileIdentity.h"
#include "processor/FlacFileReader.h"
#include "processor/Mp3FrameScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    constexpr double historyIntervalSeconds = 0.2;
    constexpr double idleDb = -144.0;
    /** Storage sized from a file's claimed length is reserved for at most a day of audio: a
        damaged header may claim far more than the file holds. Longer files still work;
        their vectors grow as they go and their distributions keep the last day. */
    constexpr double longestReservedSeconds = 24.0 * 3600.0;

    float linearToDb (float linear) noexcept
    {
        return linear > 0.0f ? std::max (20.0f * std::log10 (linear), (float) idleDb) : (float) idleDb;
    }

    /** Correlation, width and balance of the analyzer's smoothed stereo sums, or their idle
        values (1, 0, 0) while the meters are not valid. */
    struct StereoFigures
    {
        float correlation = 1.0f, width = 0.0f, balance = 0.0f;

        static StereoFigures of (const KestovarAnalyzer& a) noexcept
        {
            StereoFigures f;
            if (! a.metersAreValid())
                return f;
            const float lr = a.stereoLR.load (std::memory_order_relaxed);
            const float ll = a.stereoLL.load (std::memory_order_relaxed);
            const float rr = a.stereoRR.load (std::memory_order_relaxed);
            f.correlation = kestovar::dsp::stereoCorrelation (lr, ll, rr);
            f.width = std::clamp (kestovar::dsp::stereoWidth (lr, ll, rr), 0.0f, 1.0f);
            f.balance = std::clamp (kestovar::dsp::stereoBalance (ll, rr), -1.0f, 1.0f);
            return f;
        }
    };

    float shortTermLufsOf (const KestovarAnalyzer& a) noexcept
    {
        return a.metersAreValid() ? a.loudness.getShortTermLufs() : (float) idleDb;
    }

    /** True when the first `frames` samples of every channel are finite numbers. A NaN or
        an infinity is the only float whose exponent bits are all set: its magnitude bits,
        read as an integer, exceed those of the largest finite float. The comparison is
        signed and the results are ORed so that the loop vectorises on any x86-64. */
    bool allFinite (const juce::AudioBuffer<float>& buffer, int frames) noexcept
    {
        constexpr std::int32_t magnitudeBits = 0x7fffffff, largestFinite = 0x7f7fffff;
        std::int32_t notFinite = 0;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (size_t i = 0; i < (size_t) frames; ++i)
            {
                std::int32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));
                notFinite |= (bits & magnitudeBits) > largestFinite ? 1 : 0;
            }
        }
        return notFinite == 0;
    }
}

//==============================================================================
int FileAnalysis::WaveInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const int got = openedOk() ? juce::FileInputStream::read (destBuffer, maxBytesToRead) : 0;
    if (got != maxBytesToRead && armed.load (std::memory_order_relaxed))
        readError.store (true, std::memory_order_relaxed);
    return std::max (got, 0);
}

bool FileAnalysis::WaveInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return true;
    const bool reached = openedOk() && juce::FileInputStream::setPosition (newPosition);
    if (! reached && armed.load (std::memory_order_relaxed))
        readError.store (true, std::memory_order_relaxed);
    return reached;
}

//==============================================================================
FileAnalysis::FileAnalysis (ProgrammeWaveform& waveformToFeed)
    : juce::Thread ("Quillfen file analysis"), waveform (waveformToFeed)
{
}

FileAnalysis::~FileAnalysis()
{
    stopPass();
}

void FileAnalysis::stopPass()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    // The pass looks at the signal before every chunk, so it ends within one chunk's work.
    // It is never killed: a killed pass could leave a store half-written or a lock held.
    if (! waitForThreadToExit (stopTimeoutMs))
        waitForThreadToExit (-1);
}

void FileAnalysis::setPhase (AnalysisPhase phase) noexcept
{
    const auto word = status.load (std::memory_order_relaxed);
    status.store ((word & ~phaseMask) | static_cast<std::uint64_t> (phase), std::memory_order_release);
}

//==============================================================================
const juce::StringArray& FileAnalysis::advertisedExtensions()
{
    static const juce::StringArray advertised { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
    return advertised;
}

bool FileAnalysis::isSupported (const juce::File& candidate)
{
    const auto extension = candidate.getFileExtension().toLowerCase();
    return extension.isNotEmpty() && advertisedExtensions().contains (extension);
}

juce::String FileAnalysis::wildcardFilter()
{
    juce::StringArray patterns;
    for (const auto& extension : advertisedExtensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

bool FileAnalysis::hasDeclaredPcmBitDepth (const juce::File& candidate)
{
    static const juce::StringArray pcmContainers { ".wav", ".aif", ".aiff", ".flac" };
    return pcmContainers.contains (candidate.getFileExtension().toLowerCase());
}

juce::String FileAnalysis::failureDetail() const
{
    if (publication().phase != AnalysisPhase::failed)
        return {};
    const auto content = refusedContent.load (std::memory_order_relaxed);
    if (content != AudioFileContent::Kind::unknown)
        return AudioFileContent::mismatch (content, AudioFileContent::promisedBy (file));
    if (nonFiniteOutput.load (std::memory_order_relaxed))
        return "decoder output is not finite in chunk starting at source frame " + juce::String (failingFrame.load (std::memory_order_relaxed));
    return {};
}

juce::String FileAnalysis::failureSentence() const
{
    const auto detail = failureDetail();
    return detail.isEmpty() ? detail : detail.substring (0, 1).toUpperCase() + detail.substring (1) + ".";
}

//==============================================================================
void FileAnalysis::analyse (const juce::File& fileToAnalyse, Mode mode)
{
    stopPass();
    setPhase (AnalysisPhase::analysing);

    batchMode = mode == Mode::batch;
    failingFrame.store (-1, std::memory_order_relaxed);
    refusedContent.store (AudioFileContent::Kind::unknown, std::memory_order_relaxed);
    nonFiniteOutput.store (false, std::memory_order_relaxed);
    file = fileToAnalyse;

    const auto identity = FileIdentity::read (file);
    fileSize = identity.sizeBytes;
    fileModifiedMs = identity.modifiedMs;

    fileName = file.getFileName();
    progress.store (0.0f, std::memory_order_relaxed);
    result = FileAnalysisResult {};
    histograms.reset();
    cursorCache.release();
    waveform.resetGeneration.fetch_add (1, std::memory_order_acq_rel);

    if (! startThread (juce::Thread::Priority::low))
        setPhase (AnalysisPhase::failed);
}

void FileAnalysis::clear()
{
    stopPass();
    setPhase (AnalysisPhase::idle);
    waveform.clear();
    spectrogram.clear();
    history.clear();
    histograms.reset();
    cursorCache.release();
    result = FileAnalysisResult {};
    file = juce::File();
    fileName = {};
    durationSeconds.store (0.0, std::memory_order_relaxed);
    progress.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
namespace
{
    /** True when an AIFF stream holds a sound data chunk with its offset and block size.
        The framework's reader takes the length from the common chunk alone and, without a
        sound data chunk, reads the file's first bytes as audio: a file cut inside its
        header must not pass as a short recording of noise. */
    bool aiffHasSoundData (juce::InputStream& stream)
    {
        const auto total = stream.getTotalLength();
        char form[12];
        if (! stream.setPosition (0) || stream.read (form, 12) != 12 || std::memcmp (form, "FORM", 4) != 0
            || (std::memcmp (form + 8, "AIFF", 4) != 0 && std::memcmp (form + 8, "AIFC", 4) != 0))
            return false;

        std::int64_t position = 12;
        while (position + 8 <= total)
        {
            char id[4];
            if (! stream.setPosition (position) || stream.read (id, 4) != 4)
                return false;
            const auto length = (std::int64_t) (std::uint32_t) stream.readIntBigEndian();
            if (std::memcmp (id, "SSND", 4) == 0)
                return position + 16 <= total;
            position += 8 + length + (length & 1);
        }
        return false;
    }

    /** True when a WAV stream's format chunk agrees with itself: its block alignment is
        the channel count times the bytes a sample takes. The framework's reader sizes a
        frame from the channel count and the bit depth alone, so one damaged byte in either
        would read the data as twice as many frames of another layout. */
    bool wavFormatIsConsistent (juce::InputStream& stream)
    {
        const auto total = stream.getTotalLength();
        char riff[12];
        if (! stream.setPosition (0) || stream.read (riff, 12) != 12 || std::memcmp (riff + 8, "WAVE", 4) != 0)
            return false;

        std::int64_t position = 12;
        while (position + 8 <= total)
        {
            char id[4];
            if (! stream.setPosition (position) || stream.read (id, 4) != 4)
                return false;
            const auto length = (std::int64_t) (std::uint32_t) stream.readInt();
            if (std::memcmp (id, "fmt ", 4) == 0)
            {
                if (length < 16)
                    return false;
                stream.skipNextBytes (2); // format tag
                const int channels = (std::uint16_t) stream.readShort();
                stream.skipNextBytes (8); // sample rate, bytes a second
                const int blockAlign = (std::uint16_t) stream.readShort();
                const int bits = (std::uint16_t) stream.readShort();
                return channels > 0 && bits > 0 && bits % 8 == 0 && blockAlign == channels * (bits / 8);
            }
            position += 8 + length + (length & 1);
        }
        return false;
    }

    /** FLAC through a reader that reports the decoder's errors and an early end. */
    std::unique_ptr<juce::AudioFormatReader> openFlac (const juce::File& file)
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            return nullptr;
        return FlacFileReader::open (stream.release());
    }

    /** MP3 through the framework's decoder, given only the complete audio frames and asked
        for exactly what they decode to: a cut file is measured to its last complete frame
        and never with the decoder's guesses past it. A damaged file is asked for its whole
        length, so that its read fails where the damage begins. */
    std::unique_ptr<juce::AudioFormatReader> openMp3 (const juce::File& file)
    {
        Mp3FrameScan scan;
        {
            juce::FileInputStream scanned (file);
            if (! scanned.openedOk())
                return nullptr;
            juce::BufferedInputStream buffered (scanned, 1 << 16);
            scan = Mp3FrameScan::of (buffered);
        }
        if (! scan.hasAudio())
            return nullptr;

        auto source = std::make_unique<juce::FileInputStream> (file);
        if (! source->openedOk())
            return nullptr;
        auto* frames = new juce::SubregionStream (source.release(), scan.firstAudioByte, scan.readableEnd - scan.firstAudioByte, true);
        juce::MP3AudioFormat mp3;
        std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (frames, true));
        if (reader != nullptr)
            reader->lengthInSamples = scan.decodedFrames;
        return reader;
    }
}

std::unique_ptr<juce::AudioFormatReader> FileAnalysis::openReader (WaveInputStream*& waveStream)
{
    waveStream = nullptr;

    // Only regular files are opened: a pipe or a device under an audio name would block the
    // pass in open() or never end.
    const auto identity = FileIdentity::read (file);
    if (! identity.examined || ! identity.regularFile || ! isSupported (file))
        return nullptr;

    // The content decides, not the name: a file is decoded only by the reader of what it
    // holds, and only when that is what its name promises. Another format's reader would
    // find noise in it (an MP4 or Ogg file read for MPEG frames) or nothing at all, and a
    // misnamed delivery file is a fault to report, not a track to measure. What it holds
    // is named where it is known.
    const auto content = AudioFileContent::of (file);
    if (content != AudioFileContent::promisedBy (file))
    {
        refusedContent.store (content, std::memory_order_relaxed);
        return nullptr;
    }

    // Each reader is one that tells when the file ends early or does not decode: the pass
    // checks its read result and, for the PCM containers, the stream's short reads.
    if (file.hasFileExtension ("flac"))
        return openFlac (file);
    if (file.hasFileExtension ("mp3"))
        return openMp3 (file);

    // WAV and AIFF readers read exactly the bytes of the frames they are asked for, so a
    // short read through the stream means the data ends before the header says it does.
    const bool wave = file.hasFileExtension ("wav");
    std::unique_ptr<juce::AudioFormat> pcm;
    if (wave)
        pcm = std::make_unique<juce::WavAudioFormat>();
    else
        pcm = std::make_unique<juce::AiffAudioFormat>();

    // A header that contradicts itself or lacks its sound data is refused before a reader
    // trusts it.
    auto stream = std::make_unique<WaveInputStream> (file);
    if (! stream->openedOk() || ! (wave ? wavFormatIsConsistent (*stream) : aiffHasSoundData (*stream)) || ! stream->setPosition (0))
        return nullptr;

    // A file its own container's reader refuses is unreadable: handed on to the other
    // formats, damaged PCM data could be taken for MPEG frames and measured as noise.
    std::unique_ptr<juce::AudioFormatReader> reader (pcm->createReaderFor (stream.get(), false));
    if (reader == nullptr)
        return nullptr;
    auto* owned = stream.release(); // owned by the reader from here on

    // The framework's PCM readers decode 8, 16, 24 and 32 bits: another depth would read as
    // silence, and a frame wider than their buffer would never be read at all.
    const auto bits = reader->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;

    owned->armed.store (true, std::memory_order_relaxed);
    waveStream = owned;
    return reader;
}

void FileAnalysis::cancelPass()
{
    waveform.resetGeneration.fetch_add (1, std::memory_order_acq_rel);
    spectrogram.clear();
    history.clear();
    setPhase (AnalysisPhase::idle);
}

void FileAnalysis::failReadAt (std::int64_t frame)
{
    failingFrame.store (frame, std::memory_order_relaxed);
    waveform.resetGeneration.fetch_add (1, std::memory_order_acq_rel);
    spectrogram.clear();
    history.clear();
    setPhase (AnalysisPhase::failed);
}

//==============================================================================
/** The working state of one pass, created and destroyed by run(). */
struct FileAnalysis::Pass
{
    FileAnalysis& owner;
    juce::AudioFormatReader& reader;
    WaveInputStream* waveStream;
    const double startMs;

    const bool full = ! owner.batchMode;
    const double rate = reader.sampleRate;
    const std::int64_t length = reader.lengthInSamples;
    const int channels = (int) reader.numChannels;
    const std::int64_t historyInterval = std::max<std::int64_t> (1, (std::int64_t) (historyIntervalSeconds * rate));
    const std::int64_t cursorStride = std::max<std::int64_t> (1, (std::int64_t) (FileCursorCache::strideSeconds * rate));

    juce::AudioBuffer<float> buffer { 2, chunkFrames };
    std::vector<FileAnalysisResult::WavePeak> wave;
    int columnCount = 0;
    int column = 0;
    std::int64_t columnEnd = 0;
    DigitalGapScan gaps;
    MonoFoldConsequence monoFold;
    std::unique_ptr<ThirdOctaveStereoTracker> tracker;
    ThirdOctaveMomentStore::Builder moments;
    /** With workers, the third-octave bank is measured on two strands: `tracker` and
        `moments` take the low bands, these the high ones; finish() joins them. */
    std::unique_ptr<ThirdOctaveStereoTracker> highBands;
    ThirdOctaveMomentStore::Builder highMoments;
    bool zeroContextOk = true;

    std::int64_t position = 0;
    std::int64_t sinceHistory = 0;
    std::int64_t sinceCursor = 0;

    /** Full mode: the waveform, the third-octave moments and the spectrogram are fed chunk
        by chunk, each on a strand of the pool, from copies of the chunks in `storeSlots`. A
        slot is reused only once every store has taken the chunk it held. */
    enum Store { waveformStore = 0, momentsStore, highMomentsStore, spectrogramStore, storeCount };
    static constexpr int storeSlotCount = 6;
    struct StoreSlot
    {
        std::vector<float> left, right;
        int frames = 0;
    };
    std::array<StoreSlot, storeSlotCount> storeSlots;
    std::array<kestovar::WorkerPool::Strand, storeCount> storeStrands;
    std::int64_t chunksFed = 0;

    /** Declared last: destroyed first, so that no worker runs while the rest goes. */
    kestovar::WorkerPool pool;

    Pass (FileAnalysis& o, juce::AudioFormatReader& r, WaveInputStream* s, double started)
        : owner (o), reader (r), waveStream (s), startMs (started) {}

    ~Pass()
    {
        // Jobs not yet begun are dropped: a pass that ends here was cancelled or failed.
        owner.analyzer.setWorkerPool (nullptr);
        pool.stop();
    }

    KestovarAnalyzer& analyzer() noexcept { return owner.analyzer; }

    std::int64_t columnStart (int j) const noexcept
    {
        // ceil (j × length / P), without overflow for any length a reader can give.
        const auto numerator = (__int128) j * length;
        return (std::int64_t) ((numerator + columnCount - 1) / columnCount);
    }

    void setUp()
    {
        auto& a = analyzer();
        const double duration = (double) length / rate;
        const double reservedDuration = std::min (duration, longestReservedSeconds);

        if (full)
            owner.waveform.prepare (rate);

        a.truePeakDirect = true;
        a.truePeakEnabled = true;
        auto& tp = a.truePeakTracker;
        if (! tp.isReady() && tp.getBlockSize() >= 1)
            tp.prepare (tp.getSampleRate(), tp.getBlockSize(), true, tp.isDirect());
        a.monoFoldEnabled = true;
        a.sessionMonoFoldEnabled = true;
        a.passMonoFoldEnabled = false;
        a.monoFoldWindowSeconds = 0.05;
        a.monoFoldHopSeconds = 0.01;
        a.applyMonoFoldConfiguration();
        a.dcEventsEnabled = true;
        a.dcEventStartLevel = 0.01f;
        a.dcEventContinueLevel = 0.008f;
        a.dcEventEndSeconds = 5.0;
        a.sustainedDcWindowSeconds = 2.0;
        a.referenceKernels = owner.referencePass;

        // Workers: none for a reference pass or when one thread is asked for; a pool that
        // cannot start its threads runs everything on this one. Left to choose, a pass
        // takes one thread per core it may run on. Either way it takes no more threads
        // than it has work for at once: the tasks of its longest piece of a chunk, and in
        // full mode the stores' strands beside them.
        int threads = owner.referencePass ? 1
                    : owner.threadCount > 0 ? std::min (owner.threadCount, maxThreads)
                                            : kestovar::WorkerPool::defaultWorkerCount (maxThreads - 1) + 1;
        threads = std::min (threads, parallelWork (screenRangeFor (threads)));
        // Many threads share a chunk's true-peak ranges out evenly only when there are many
        // of them (a 16384-frame chunk makes 16 of the default length, 64 of 512); on one
        // or a few threads the longer ranges do less work.
        tp.setScreenRangeSamples (screenRangeFor (threads));

        a.prepare (rate, chunkFrames);

        if (threads > 1 && pool.start (threads - 1))
            a.setWorkerPool (&pool);

        // The reset that prepare() asked for is applied here, on the pass's own thread, and
        // the tracker gets 95 zero samples so that the file's first samples have a full
        // reconstruction history; endFiniteSignal() later flushes the tail the same way.
        a.consumePendingResetOnAudioThread();
        a.finiteSignal = false;
        zeroContextOk = true;
        if (a.truePeakEnabled)
            zeroContextOk = a.truePeakTracker.pushZeroContext();
        a.finiteSignal = zeroContextOk;

        if (full)
        {
            tracker = std::make_unique<ThirdOctaveStereoTracker>();
            tracker->prepare (rate, chunkFrames);
            moments = ThirdOctaveMomentStore::Builder::start (*tracker, length);
            if (pool.getWorkerCount() > 0)
            {
                highBands = std::make_unique<ThirdOctaveStereoTracker> (*tracker);
                highBands->setBandGroup (ThirdOctaveStereoTracker::BandGroup::high);
                tracker->setBandGroup (ThirdOctaveStereoTracker::BandGroup::low);
                highMoments = moments.splitHighBands();
            }

            owner.histograms.configureForFile (reservedDuration);
            owner.cursorCache.reserveFor (reservedDuration);
            owner.spectrogram.configure (rate, length);
            owner.history.begin (rate, std::min (length, (std::int64_t) (longestReservedSeconds * rate)));

            for (auto& slot : storeSlots)
            {
                slot.left.assign ((size_t) chunkFrames, 0.0f);
                slot.right.assign ((size_t) chunkFrames, 0.0f);
            }
        }

        columnCount = (int) std::min<std::int64_t> (length, waveColumns);
        wave.assign ((size_t) columnCount, {});
        columnEnd = columnStart (1);
        gaps.begin (rate, channels);
    }

    static int screenRangeFor (int threads) noexcept
    {
        return threads > 4 ? manyThreadsScreenRange : KestovarAnalyzer::TruePeakTracker::defaultScreenRangeSamples;
    }

    /** The most tasks and strand jobs that can run at once: the engine's tasks for the
        longest piece pushToEngine() makes, and the stores' strands in full mode. */
    int parallelWork (int screenRange) const noexcept
    {
        const auto longestPiece = std::min ({ (std::int64_t) chunkFrames, historyInterval, std::max<std::int64_t> (length, 1) });
        return KestovarAnalyzer::parallelTasksPerChunk ((int) longestPiece, screenRange) + (full ? (int) storeCount : 0);
    }

    /** Reads the chunk at `position`; false on a read error. */
    bool readChunk (int chunk)
    {
        buffer.clear();
        const bool read = reader.read (&buffer, 0, chunk, position, true, true);
        return read && ! (waveStream != nullptr && waveStream->readError.load (std::memory_order_relaxed));
    }

    /** Full mode: hands a copy of the chunk to the three stores. */
    void feedStores (const float* left, const float* right, int chunk)
    {
        const int slotIndex = (int) (chunksFed++ % storeSlotCount);
        for (auto& strand : storeStrands)
            pool.waitUntilAtMost (strand, storeSlotCount - 1);

        auto& slot = storeSlots[(size_t) slotIndex];
        std::copy (left, left + chunk, slot.left.begin());
        std::copy (right, right + chunk, slot.right.begin());
        slot.frames = chunk;

        pool.post (storeStrands[waveformStore], &Pass::feedWaveform, this, slotIndex);
        pool.post (storeStrands[momentsStore], &Pass::feedMoments, this, slotIndex);
        if (highBands != nullptr)
            pool.post (storeStrands[highMomentsStore], &Pass::feedHighMoments, this, slotIndex);
        pool.post (storeStrands[spectrogramStore], &Pass::feedSpectrogram, this, slotIndex);
    }

    /** Full mode: waits until every store has taken every chunk. */
    void drainStores() noexcept
    {
        for (auto& strand : storeStrands)
            pool.waitUntilIdle (strand);
    }

    static void feedWaveform (void* pass, int slotIndex) noexcept
    {
        auto& p = *static_cast<Pass*> (pass);
        auto& slot = p.storeSlots[(size_t) slotIndex];
        float* channelsOfChunk[2] = { slot.left.data(), slot.right.data() };
        const juce::AudioBuffer<float> view (channelsOfChunk, 2, slot.frames);
        p.owner.waveform.pushBlock (view, true);
    }

    static void feedMoments (void* pass, int slotIndex) noexcept
    {
        auto& p = *static_cast<Pass*> (pass);
        auto& slot = p.storeSlots[(size_t) slotIndex];
        p.moments.feed (*p.tracker, slot.left.data(), slot.right.data(), slot.frames);
    }

    static void feedHighMoments (void* pass, int slotIndex) noexcept
    {
        auto& p = *static_cast<Pass*> (pass);
        auto& slot = p.storeSlots[(size_t) slotIndex];
        p.highMoments.feed (*p.highBands, slot.left.data(), slot.right.data(), slot.frames);
    }

    static void feedSpectrogram (void* pass, int slotIndex) noexcept
    {
        auto& p = *static_cast<Pass*> (pass);
        auto& slot = p.storeSlots[(size_t) slotIndex];
        p.owner.spectrogram.pushFrames (slot.left.data(), slot.right.data(), slot.frames);
    }

    void updateWave (const float* left, const float* right, int chunk) noexcept
    {
        int offset = 0;
        while (offset < chunk && column < columnCount)
        {
            const auto frame = position + offset;
            const int part = (int) std::min<std::int64_t> (chunk - offset, columnEnd - frame);
            const auto l = juce::FloatVectorOperations::findMinAndMax (left + offset, part);
            const auto r = juce::FloatVectorOperations::findMinAndMax (right + offset, part);
            auto& peak = wave[(size_t) column];
            if (std::isfinite (l.getStart()) && std::isfinite (r.getStart()))
                peak.min = std::min ({ peak.min, l.getStart(), r.getStart() });
            if (std::isfinite (l.getEnd()) && std::isfinite (r.getEnd()))
                peak.max = std::max ({ peak.max, l.getEnd(), r.getEnd() });

            offset += part;
            if (frame + part == columnEnd)
            {
                ++column;
                columnEnd = column < columnCount ? columnStart (column + 1) : length;
            }
        }
    }

    void recordHistory (double seconds)
    {
        auto& a = analyzer();
        a.recordHistorySamples();

        const bool valid = a.metersAreValid();
        const auto stereo = StereoFigures::of (a);
        const float heldPeak = a.truePeakTracker.heldPeak.load (std::memory_order_relaxed);

        FileHistoryStore::Values values {};
        using Series = FileHistory::Series;
        values[FileHistory::indexOf (Series::shortTermLufs)] = shortTermLufsOf (a);
        values[FileHistory::indexOf (Series::integratedLufs)] = a.getIntegratedLufs();
        values[FileHistory::indexOf (Series::loudnessRange)] = valid ? a.loudness.getLoudnessRangeDb() : 0.0f;
        values[FileHistory::indexOf (Series::crestDb)] = valid ? a.crestFactorDb.load (std::memory_order_relaxed) : (float) idleDb;
        values[FileHistory::indexOf (Series::correlation)] = stereo.correlation;
        values[FileHistory::indexOf (Series::truePeakDbtp)] = a.truePeakEnabled && valid && heldPeak > 0.0f ? linearToDb (heldPeak)
                                                                                                              : (float) idleDb;
        owner.history.append (values);
        owner.histograms.loudness.pushSample (values[FileHistory::indexOf (Series::shortTermLufs)], seconds);
        owner.histograms.crest.pushSample (values[FileHistory::indexOf (Series::crestDb)], seconds);
    }

    /** Pushes the chunk to the engine in pieces that end exactly on the history boundaries. */
    void pushToEngine (int chunk)
    {
        float* const* data = buffer.getArrayOfWritePointers();
        int pushed = 0;
        while (pushed < chunk)
        {
            const int piece = (int) std::min<std::int64_t> (std::max<std::int64_t> (1, historyInterval - sinceHistory), chunk - pushed);
            float* channelsOfPiece[2] = { data[0] + pushed, data[1] + pushed };
            const juce::AudioBuffer<float> view (channelsOfPiece, 2, piece);
            analyzer().pushBlock (view);
            pushed += piece;

            sinceHistory += piece;
            if (sinceHistory >= historyInterval)
            {
                sinceHistory = 0;
                if (full)
                    recordHistory ((double) (position + pushed) / rate);
            }
        }
    }

    FileCursorCache::Frame cursorFrame() const noexcept
    {
        auto& a = owner.analyzer;
        FileCursorCache::Frame f;
        if (! a.metersAreValid())
            return f;
        const auto stereo = StereoFigures::of (a);
        f.momentaryLufs = a.loudness.getMomentaryLufs();
        f.shortTermLufs = a.loudness.getShortTermLufs();
        f.crestDb = a.crestFactorDb.load (std::memory_order_relaxed);
        f.correlation = stereo.correlation;
        f.width = stereo.width;
        f.balance = stereo.balance;
        return f;
    }

    void appendCursorFrames (int chunk)
    {
        sinceCursor += chunk;
        if (sinceCursor < cursorStride)
            return;
        const auto frame = cursorFrame();
        while (sinceCursor >= cursorStride)
        {
            owner.cursorCache.frames.push_back (frame);
            sinceCursor -= cursorStride;
        }
    }

    enum class Outcome { endOfFile, cancelled, readError, notFinite };

    Outcome runChunks()
    {
        auto& a = analyzer();
        while (position < length)
        {
            if (owner.threadShouldExit())
                return Outcome::cancelled;

            const int chunk = (int) std::min<std::int64_t> (length - position, chunkFrames);
            if (! readChunk (chunk))
                return Outcome::readError;

            float* left = buffer.getWritePointer (0);
            float* right = buffer.getWritePointer (1);
            // The engine counts a NaN or an infinity as silence, so a file that decodes to
            // them would be measured as something it is not.
            if (! allFinite (buffer, chunk))
                return Outcome::notFinite;
            gaps.scanChunk (left, right, chunk);
            if (channels == 1)
                std::copy (left, left + chunk, right);

            updateWave (left, right, chunk);

            if (full)
                feedStores (left, right, chunk);

            pushToEngine (chunk);

            monoFold.fillFromFile (a.sessionMonoFold, a.monoFoldEnabled, rate);

            if (full)
                appendCursorFrames (chunk);

            owner.progress.store ((float) ((double) (position + chunk) / (double) length), std::memory_order_relaxed);
            position += chunk;
        }
        return Outcome::endOfFile;
    }

    /** Fills the result and publishes the stores, then the status word. */
    void finish (const juce::File& analysedFile)
    {
        auto& a = analyzer();
        if (full)
        {
            drainStores();
            if (highBands != nullptr)
            {
                // Both halves took the same frames, so they join; were they ever not to, the
                // moments would be left out rather than stored half measured.
                if (! tracker->joinBandGroup (*highBands) || ! moments.joinHighBands (highMoments))
                    moments.active = false;
                highBands.reset();
            }
            moments.endOfSignal (*tracker);
        }

        const double scanMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        const bool finiteOk = a.endFiniteSignal();

        auto& r = owner.result;
        r = FileAnalysisResult {};
        r.hasResult = true;
        r.gaps = gaps;
        r.wave = std::move (wave);

        r.fileName = owner.fileName;
        r.formatName = reader.getFormatName();
        r.sampleRate = rate;
        r.seconds = (double) length / rate;
        r.numChannels = channels;
        r.bitsPerSample = hasDeclaredPcmBitDepth (analysedFile) ? (int) reader.bitsPerSample : 0;

        const bool valid = a.metersAreValid();
        r.integratedLufs = a.getIntegratedLufs();
        r.loudnessRange = valid ? a.loudness.getLoudnessRangeDb() : 0.0f;
        r.crestDb = valid ? a.crestFactorDb.load (std::memory_order_relaxed) : (float) idleDb;

        const auto stereo = StereoFigures::of (a);
        r.correlation = stereo.correlation;
        r.width = stereo.width;
        r.balance = stereo.balance;

        // The tracker's positions count the zero context pushed before the file: true-peak
        // times and over events are moved back onto the file's own clock.
        const double contextSeconds = KestovarAnalyzer::TruePeakTracker::contextSamples / rate;
        auto onFileClock = [contextSeconds] (double seconds) { return std::max (0.0, seconds - contextSeconds); };

        r.plrDb = (float) idleDb;
        if (r.integratedLufs > idleDb)
        {
            const auto whole = a.sessionWindow.snapshot (a.getSampleRate());
            if (whole.truePeakValid && whole.truePeakDbtp > idleDb)
                r.plrDb = whole.truePeakDbtp - r.integratedLufs;
        }

        r.psrDb = (float) idleDb;
        if (valid && a.loudness.getShortTermCount() > 0)
        {
            const float shortTerm = a.loudness.getShortTermLufs();
            const float peak3s = a.truePeakMax3sDb.load (std::memory_order_relaxed);
            if (shortTerm > idleDb && peak3s > idleDb)
                r.psrDb = peak3s - shortTerm;
        }

        if (full)
            for (const auto& frame : owner.cursorCache.frames)
                if (std::isfinite (frame.crestDb) && frame.crestDb > 0.0f)
                {
                    r.crestRange[0] = std::isnan (r.crestRange[0]) ? frame.crestDb : std::min (r.crestRange[0], frame.crestDb);
                    r.crestRange[1] = std::isnan (r.crestRange[1]) ? frame.crestDb : std::max (r.crestRange[1], frame.crestDb);
                }

        monoFold.finishFile (a.sessionMonoFold, a.monoFoldEnabled, rate);
        r.monoFold = monoFold;

        r.dcOffsetLeft = valid ? (float) a.dcMeanL.load (std::memory_order_relaxed) : 0.0f;
        r.dcOffsetRight = valid ? (float) a.dcMeanR.load (std::memory_order_relaxed) : 0.0f;

        r.delivery = a.sessionWindowIsValid() ? a.sessionWindow.snapshot (a.getSampleRate()) : KestovarAnalyzer::DeliverySnapshot {};
        if (r.delivery.truePeakValid)
            r.delivery.truePeakSeconds = onFileClock (r.delivery.truePeakSeconds);

        r.eventSnapshot = a.getDeliveryEventSnapshot (r.events.data(), FileAnalysisResult::eventCapacity);
        r.eventCount = r.eventSnapshot.copiedEvents;
        for (int i = 0; i < r.eventCount; ++i)
            if (r.events[(size_t) i].kind == KestovarAnalyzer::DeliveryEvent::truePeakOver)
                r.events[(size_t) i].startSeconds = onFileClock (r.events[(size_t) i].startSeconds);

        r.truePeakDbtp = r.delivery.truePeakValid ? r.delivery.truePeakDbtp : (float) idleDb;

        r.scanMilliseconds = scanMs;
        r.scanSpeed = scanMs > 0.0 ? 1000.0 * r.seconds / scanMs : 0.0;
        owner.durationSeconds.store (r.seconds, std::memory_order_relaxed);
        owner.elapsedMs.store (scanMs, std::memory_order_relaxed);
        owner.progress.store (1.0f, std::memory_order_relaxed);

        const auto id = nextAnalysisId.fetch_add (1, std::memory_order_acq_rel) + 1;
        r.analysisId = id;

        if (full)
        {
            if (tracker->prepared && ! tracker->flushed)
                tracker->flush();
            r.programmeThirdOctave = ThirdOctaveSnapshot::capture (*tracker, ThirdOctaveSnapshot::Scope::programme, 0, id, 0);
            if (r.programmeThirdOctave.programmeStatus == ThirdOctaveSnapshot::valid
                && r.programmeThirdOctave.samplesProcessed != (std::uint64_t) length)
            {
                r.programmeThirdOctave.programmeStatus = ThirdOctaveSnapshot::notClosed;
                for (auto& row : r.programmeThirdOctave.programme)
                    row.fill (ThirdOctaveSnapshot::noValue);
            }
            r.thirdOctaveMoments = moments.finish (id);
            tracker.reset();

            owner.spectrogram.publish();
            owner.history.publish();
        }

        const bool complete = ! owner.measurementIncompleteForTesting && zeroContextOk && finiteOk && r.delivery.complete && r.delivery.unmeasuredSamples == 0;
        if (complete)
        {
            owner.status.store ((id << 2) | static_cast<std::uint64_t> (AnalysisPhase::ready), std::memory_order_release);
        }
        else
        {
            r = FileAnalysisResult {};
            owner.setPhase (AnalysisPhase::failed);
        }
    }
};

//==============================================================================
void FileAnalysis::run()
{
    // A pass is background work: where the process asks for it, this thread and the workers
    // it starts (which take its scheduling) leave every core to audition and the window.
    kestovar::ThreadScheduling::enterBackgroundWork();

    const double startMs = juce::Time::getMillisecondCounterHiRes();

    WaveInputStream* waveStream = nullptr;
    auto reader = openReader (waveStream);
    if (reader == nullptr)
    {
        setPhase (AnalysisPhase::failed);
        return;
    }

    if (reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0 && reader->sampleRate <= maximumSampleRate)
        || (reader->numChannels != 1 && reader->numChannels != 2))
    {
        setPhase (AnalysisPhase::failed);
        return;
    }

    std::unique_ptr<Pass> pass;
    try
    {
        pass = std::make_unique<Pass> (*this, *reader, waveStream, startMs);
        pass->setUp();
    }
    catch (const std::bad_alloc&)
    {
        // Working memory for this file could not be had: the pass ends failed.
        pass.reset();
        setPhase (AnalysisPhase::failed);
        return;
    }

    const auto outcome = pass->runChunks();
    switch (outcome)
    {
        case Pass::Outcome::cancelled:
            pass.reset();
            cancelPass();
            return;

        case Pass::Outcome::readError:
        case Pass::Outcome::notFinite:
        {
            const auto frame = pass->position;
            nonFiniteOutput.store (outcome == Pass::Outcome::notFinite, std::memory_order_relaxed);
            pass.reset();
            failReadAt (frame);
            return;
        }

        case Pass::Outcome::endOfFile:
            pass->finish (file);
            return;
    }
}
