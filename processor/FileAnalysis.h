#pragma once

#include "engine/KestovarAnalyzer.h"
#include "engine/WorkerPool.h"
#include "processor/AudioFileContent.h"
#include "processor/FileAnalysisResult.h"
#include "processor/FileCursorCache.h"
#include "processor/FileHistograms.h"
#include "processor/FileHistoryStore.h"
#include "processor/FileSpectrogram.h"
#include "processor/ProgrammeWaveform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

/** Analyses one audio file completely, in the background and at the file's own rate, on a
    thread named "Quillfen file analysis".

    analyse() starts a pass; the pass reads the file once in 16384-frame chunks through its
    own KestovarAnalyzer and publishes `result` and, in full mode, the stores (waveform,
    spectrogram, history, histograms, cursor cache, third-octave moments). Batch mode builds
    the result only.

    A pass may use more cores: it starts worker threads of its own (setThreadCount()), which
    take the engine's independent stages of each chunk and, in full mode, feed the waveform,
    the third-octave moments and the spectrogram chunk by chunk. The workers start and end
    with the pass, on its thread, so none outlives a pass or this object; every result and
    store is the same whatever the number of threads. Where the process asks for it
    (ThreadScheduling::setBackgroundWorkLowered), the pass moves its thread to the
    background before it starts the workers, which take that scheduling from it.

    Everything a pass announces is published through `status`: the analysis id shifted left
    by two with an AnalysisPhase in the low bits, stored last with release ordering. A reader
    loads it once (publication()) and trusts `result` only when the phase is ready, the
    result's `hasResult` is set and its `analysisId` equals the word's. Ids come from one
    process-wide counter and are never reused; analyse(), clear(), a cancel and every
    failure keep the id bits they found.

    A file is decoded only by the reader of what it holds, and only when that is what its
    extension promises (AudioFileContent); every sample a reader delivers must be a finite
    number, or the pass fails at that chunk rather than measure it.

    analyse(), clear() and the destructor run on the message thread and stop a running pass
    first, waiting for it to end: a pass is never killed. Failures are reported as the phase
    `failed`, plus `failingFrame` for a chunk that could not be read or was not finite, and
    failureDetail() where the pass knows why; nothing is thrown. */
class FileAnalysis : public juce::Thread
{
public:
    enum class Mode : int { full = 0, batch = 1 };

    enum class AnalysisPhase : std::uint64_t { idle = 0, analysing = 1, ready = 2, failed = 3 };

    /** One decoded reading of the status word. */
    struct Publication
    {
        AnalysisPhase phase = AnalysisPhase::idle;
        std::uint64_t analysisId = 0;

        static Publication decode (std::uint64_t word) noexcept
        {
            return { static_cast<AnalysisPhase> (word & phaseMask), word >> 2 };
        }
    };

    static constexpr std::uint64_t phaseMask = 3;
    static constexpr int chunkFrames = 16384;
    static constexpr int waveColumns = 768;
    static constexpr int stopTimeoutMs = 3000;
    static constexpr int maxThreads = 8;
    /** True-peak range length of a pass on more than four threads. */
    static constexpr int manyThreadsScreenRange = 512;
    /** The highest sample rate a file may declare. A pass sizes its engine by the rate, so a
        damaged header claiming megahertz would take seconds and gigabytes to set up. */
    static constexpr double maximumSampleRate = 768000.0;

    /** A file stream that remembers a short read or a failed seek once a reader owns it, so
        that a pass can tell a truncated file from a complete one. The WAV and AIFF readers
        read through it: they read exactly the bytes of the frames they are asked for. */
    class WaveInputStream : public juce::FileInputStream
    {
    public:
        using juce::FileInputStream::FileInputStream;

        int read (void* destBuffer, int maxBytesToRead) override;
        bool setPosition (juce::int64 newPosition) override;

        std::atomic<bool> armed { false };
        std::atomic<bool> readError { false };
    };

    /** The pass feeds `waveformToFeed` in full mode; it must outlive this object. */
    explicit FileAnalysis (ProgrammeWaveform& waveformToFeed);
    ~FileAnalysis() override;

    FileAnalysis (const FileAnalysis&) = delete;
    FileAnalysis& operator= (const FileAnalysis&) = delete;

    /** Message thread: stops a running pass, resets the result, the histograms and the cursor
        cache, asks the waveform to clear, and starts a pass on `fileToAnalyse`. The phase is
        `analysing` afterwards, or `failed` when the thread could not start. A mode other
        than batch is full. */
    void analyse (const juce::File& fileToAnalyse, Mode mode);

    /** Message thread: stops a running pass and forgets the file and everything published
        for it. The phase becomes idle; the id bits stay. */
    void clear();

    /** Message thread, for the passes that start afterwards: the threads a pass may use,
        its own included. 1 runs everything on the pass's thread; 0 (the default) lets the
        pass choose: one thread per core this process may run on, at most maxThreads. */
    void setThreadCount (int threads) noexcept { threadCount = std::max (threads, 0); }

    /** Message thread, for the passes that start afterwards: when set, a pass runs on its
        own thread alone with the engine's plain kernels (see
        KestovarAnalyzer::referenceKernels), the form the faster passes are checked against.
        Its results and stores are the same. */
    void setReferencePass (bool useReference) noexcept { referencePass = useReference; }

    /** Any thread: one acquire load of the status word, decoded. */
    Publication publication() const noexcept { return Publication::decode (status.load (std::memory_order_acquire)); }

    /** True for the extensions a user may load: ".wav", ".aif", ".aiff", ".flac", ".mp3",
        compared in lower case. Existence is not tested. */
    static bool isSupported (const juce::File& candidate);

    /** The file-chooser pattern of the supported extensions, "*.wav;*.aif;…". */
    static juce::String wildcardFilter();

    /** The supported extensions, in the order choosers show them. */
    static const juce::StringArray& advertisedExtensions();

    /** True for the PCM containers whose declared bit depth the result reports. */
    static bool hasDeclaredPcmBitDepth (const juce::File& candidate);

    /** Message thread, once the phase is `failed`: why, where the pass knows it, as words
        that follow "could not analyze: " ("content is an Ogg file, not MP3 as its extension
        says"). Empty for any other phase and for a failure without a known cause (a file
        that cannot be read at all, a read error, an incomplete measurement). */
    juce::String failureDetail() const;

    /** failureDetail() as a sentence of its own, "Content is an Ogg file, not MP3 as its
        extension says."; empty where that is empty. */
    juce::String failureSentence() const;

    //==============================================================================
    ProgrammeWaveform& waveform;
    KestovarAnalyzer analyzer;
    FileAnalysisResult result;
    FileHistograms histograms;
    FileCursorCache cursorCache;
    FileSpectrogram spectrogram;
    FileHistoryStore history;
    bool batchMode = false;
    std::atomic<std::int64_t> failingFrame { -1 };
    /** What the file held when the pass refused it for holding something other than its
        extension promises; unknown otherwise. Written before the status word. */
    std::atomic<AudioFileContent::Kind> refusedContent { AudioFileContent::Kind::unknown };
    /** The pass failed because the chunk at `failingFrame` held samples that are not finite
        numbers. Written before the status word. */
    std::atomic<bool> nonFiniteOutput { false };
    juce::File file;
    std::int64_t fileSize = 0;
    std::int64_t fileModifiedMs = 0;
    juce::String fileName;
    std::atomic<std::uint64_t> status { 0 };
    std::atomic<float> progress { 0.0f };
    std::atomic<double> durationSeconds { 0.0 };
    std::atomic<double> elapsedMs { 0.0 };

    /** The process-wide id counter; the first pass to reach the end of its file takes 1. */
    static inline std::atomic<std::uint64_t> nextAnalysisId { 0 };

private:
    friend struct FileAnalysisTestProbe;

    void run() override;

    /** Signals a running pass to exit and waits until it has. */
    void stopPass();

    void setPhase (AnalysisPhase phase) noexcept;

    struct Pass;
    std::unique_ptr<juce::AudioFormatReader> openReader (WaveInputStream*& waveStream);
    void cancelPass();
    void failReadAt (std::int64_t frame);

    /** Test seam: treats the measurement of the next passes as incomplete. Set only while no
        pass runs. */
    bool measurementIncompleteForTesting = false;

    int threadCount = 0;
    bool referencePass = false;

    JUCE_LEAK_DETECTOR (FileAnalysis)
};
