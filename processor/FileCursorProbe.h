#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Measures the current file session around a cursor on a low-priority background thread:
    waveform columns over a window, the left, right, mid and side spectra of one FFT frame
    at the cursor, and the raw sample pairs of that frame.

    Readers (the wave and spectral views, the editor tick) post a cursor and a window with
    post() and take the latest result with latestResult(). A result answers the request
    whose serial it carries; it is current while that serial equals `requestSerial`.

    Threads:
      - setFile(), clear() and destruction run on the message thread; they stop the probe
        thread (waiting up to stopTimeoutMs) before they change the file.
      - Posting writes the request fields under `requestLock` and wakes the thread.
      - The thread wakes on a post and at least every 200 ms. While a positive window is
        requested it computes a new result for a request it has not answered yet, or when
        the file's size or modification time changed since its last answer, and publishes
        it only when its request is still the latest, so a result that a newer request made
        stale is never seen.
      - `resultLock` is held only to copy or swap the shared pointer; a published Result is
        never changed again, so readers use their copy without a lock.
    The audio thread never touches the probe. */
class FileCursorProbe : private juce::Thread
{
public:
    static constexpr int stopTimeoutMs = 2000;
    static constexpr int maxColumns = 1024;
    static constexpr int planeCount = 7;
    static constexpr int maxSpectrumBins = 16384;
    static constexpr int spectrumCount = 4;
    static constexpr int maxPoints = 512;

    /** Column planes, in storage order. */
    enum Plane { minLPlane = 0, maxLPlane, minRPlane, maxRPlane, lowEnergyPlane, midEnergyPlane, highEnergyPlane };
    /** Spectra, in storage order. */
    enum Spectrum { leftSpectrum = 0, rightSpectrum, midSpectrum, sideSpectrum };

    /** One measurement around a cursor; zero-initialised before it is filled, so entries
        beyond the counts are 0. */
    struct Result
    {
        std::uint64_t requestSerial;  ///< the request it answers
        double cursorSeconds;         ///< the request's cursor
        double windowSeconds;         ///< the request's window
        double columnStartSeconds;    ///< time of the first column
        double columnSpanSeconds;     ///< time the columns cover
        std::int64_t framesPerColumn;
        int columnCount;
        /** minL, maxL, minR, maxR, then the low, mid and high band energies (sums of the
            squared band signals over both channels). */
        float columns[planeCount][maxColumns];
        /** Left, right, mid and side spectra in dB (20 log10 of twice the magnitude over
            the FFT length, floored at −100); the first `bins` entries are valid. */
        float spectrumDb[spectrumCount][maxSpectrumBins];
        int bins;
        int fftSize;
        double binHz;
        bool mono;
        int pointCount;
        float pointsL[maxPoints];
        float pointsR[maxPoints];
    };

    FileCursorProbe();
    ~FileCursorProbe() override;

    //==============================================================================
    // Message thread.

    /** Stops the thread, makes `newFile` the measured file, forgets the request and the
        result, and starts the thread again when the file exists and is not a folder. */
    void setFile (const juce::File& newFile);

    /** As setFile() with no file; the thread is not restarted. */
    void clear();

    //==============================================================================
    // Readers.

    /** Asks for a measurement around `cursorSeconds` over `windowSeconds`. Posting the
        request already pending changes nothing; anything else stores it, advances
        `requestSerial` and wakes the thread. */
    void post (double cursorSeconds, double windowSeconds);

    /** The latest published result, or null when there is none. */
    std::shared_ptr<const Result> latestResult() const;

    /** True when `answer` answers the latest request. */
    bool isCurrent (const Result& answer) const noexcept
    {
        return answer.requestSerial == requestSerial.load (std::memory_order_acquire);
    }

    /** The FFT length used at `rate`: about 0.17 s of signal as a power of two between
        2^11 and 2^15 (8192 at 44.1 and 48 kHz), the same rule as the live spectrum. */
    static int fftSizeForRate (double rate) noexcept;

    /** True while the probe thread runs. */
    bool isProbeRunning() const { return isThreadRunning(); }

    //==============================================================================
    juce::AudioFormatManager formatManager;
    juce::File file; ///< message thread; read by the thread, which setFile() stops first

    juce::CriticalSection requestLock;
    double requestCursorSeconds = 0.0; ///< under requestLock
    double requestWindowSeconds = 0.0; ///< under requestLock
    bool requestPending = false;       ///< under requestLock
    juce::WaitableEvent wakeEvent { false };
    std::atomic<std::uint64_t> requestSerial { 0 };

    juce::SpinLock resultLock;
    std::shared_ptr<const Result> result; ///< under resultLock

    /** The thread's wake-ups, and the measurements it computed (for tests and benchmarks). */
    std::atomic<std::uint64_t> wakes { 0 }, measurements { 0 };

private:
    void run() override;
    void stopProbe();

    /** The thread's reading state for one file. */
    struct Scan;
    void measureColumns (Scan&, Result&, double cursorSeconds, double windowSeconds);
    void measureSpectrum (Scan&, Result&, double cursorSeconds);

    std::vector<float> window; ///< probe thread: the Hann window of the current FFT length

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileCursorProbe)
};
