#include "FileCursorProbe.h"

#include "processor/HighResSpectrum.h"
#include "processor/ProgrammeWaveform.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Frames read before the first column so that the band filters start settled. */
constexpr std::int64_t settlingFrames = 8192;
/** A column reads at most this many frames, so a long window costs at most 1024 reads. */
constexpr std::int64_t maxFramesPerColumnRead = 65536;

constexpr int waitMs = 200;
constexpr float spectrumFloorDb = -100.0f;

/** Seconds at `rate` as a frame position, kept within what 64-bit frame counts hold so that
    absurd requests (or NaN, read as 0) cannot overflow the rounding. */
double framesAt (double seconds, double rate) noexcept
{
    constexpr double limit = 4.0e18;
    const double frames = seconds * rate;
    return std::isnan (frames) ? 0.0 : std::clamp (frames, -limit, limit);
}
} // namespace

//==============================================================================
/** What the thread keeps open for one file: the reader, its length and rate, the band
    filter state and the working buffers. */
struct FileCursorProbe::Scan
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::int64_t length = 0;
    double rate = 0.0;
    bool mono = false;

    int fftOrder = 13;
    int fftSize = 8192;
    std::unique_ptr<juce::dsp::FFT> fft;

    float coefficient200 = 0.0f, coefficient3k = 0.0f;
    float state[4] {}; // left 200 Hz, right 200 Hz, left 3 kHz, right 3 kHz

    std::vector<float> left, right;        // column and settling reads
    std::vector<float> frameL, frameR;     // the spectrum frame
    std::vector<float> fftBuffer;          // 2 N floats for the real-only transform

    /** Reads `count` frames at `start` into `l` and `r`, channel 0 twice for a mono file. */
    bool read (float* l, float* r, std::int64_t start, int count)
    {
        float* channels[] = { l, r };
        if (! reader->read (channels, mono ? 1 : 2, start, count))
            return false;
        if (mono)
            std::copy (l, l + count, r);
        return true;
    }

    /** Advances the band filters over one frame; returns the three band signals. */
    struct Bands { float lowL, lowR, midL, midR, highL, highR; };
    Bands split (float l, float r) noexcept
    {
        state[0] += (l - state[0]) * coefficient200;
        state[1] += (r - state[1]) * coefficient200;
        state[2] += (l - state[2]) * coefficient3k;
        state[3] += (r - state[3]) * coefficient3k;
        return { state[0], state[1], state[2] - state[0], state[3] - state[1], l - state[2], r - state[3] };
    }
};

//==============================================================================
FileCursorProbe::FileCursorProbe()
    : juce::Thread ("Quillfen cursor probe")
{
    formatManager.registerBasicFormats();
}

FileCursorProbe::~FileCursorProbe()
{
    stopProbe();
    const juce::SpinLock::ScopedLockType lock (resultLock);
    result.reset();
}

int FileCursorProbe::fftSizeForRate (double rate) noexcept
{
    return 1 << HighResSpectrum::fftOrderForRate (rate);
}

void FileCursorProbe::stopProbe()
{
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (stopTimeoutMs);
}

void FileCursorProbe::setFile (const juce::File& newFile)
{
    stopProbe();
    file = newFile;

    {
        const juce::ScopedLock lock (requestLock);
        requestPending = false;
        requestSerial.fetch_add (1, std::memory_order_acq_rel);
    }

    std::shared_ptr<const Result> old;
    {
        const juce::SpinLock::ScopedLockType lock (resultLock);
        old.swap (result);
    }

    if (file.existsAsFile())
        startThread (juce::Thread::Priority::low);
}

void FileCursorProbe::clear()
{
    setFile (juce::File());
}

void FileCursorProbe::post (double cursorSeconds, double windowSeconds)
{
    {
        const juce::ScopedLock lock (requestLock);
        if (requestPending && cursorSeconds == requestCursorSeconds && windowSeconds == requestWindowSeconds)
            return;
        requestPending = true;
        requestCursorSeconds = cursorSeconds;
        requestWindowSeconds = windowSeconds;
        requestSerial.fetch_add (1, std::memory_order_acq_rel);
    }
    wakeEvent.signal();
}

std::shared_ptr<const FileCursorProbe::Result> FileCursorProbe::latestResult() const
{
    const juce::SpinLock::ScopedLockType lock (resultLock);
    return result;
}

//==============================================================================
void FileCursorProbe::run()
{
    Scan scan;
    scan.reader.reset (formatManager.createReaderFor (file));
    if (scan.reader == nullptr || scan.reader->lengthInSamples <= 0 || ! (scan.reader->sampleRate > 0.0))
        return;

    scan.length = scan.reader->lengthInSamples;
    scan.rate = scan.reader->sampleRate;
    scan.mono = scan.reader->numChannels == 1;
    scan.fftOrder = HighResSpectrum::fftOrderForRate (scan.rate);
    scan.fftSize = 1 << scan.fftOrder;
    scan.fft = std::make_unique<juce::dsp::FFT> (scan.fftOrder);
    // Band split of the columns, as in the programme waveform: low (below 200 Hz), mid
    // (200 Hz .. 3 kHz) and high (above 3 kHz).
    scan.coefficient200 = ProgrammeWaveform::onePoleCoefficient (ProgrammeWaveform::lowBandEdgeHz, scan.rate);
    scan.coefficient3k = ProgrammeWaveform::onePoleCoefficient (ProgrammeWaveform::highBandEdgeHz, scan.rate);
    scan.left.resize ((size_t) maxFramesPerColumnRead);
    scan.right.resize ((size_t) maxFramesPerColumnRead);
    scan.frameL.resize ((size_t) scan.fftSize);
    scan.frameR.resize ((size_t) scan.fftSize);
    scan.fftBuffer.resize ((size_t) scan.fftSize * 2);

    // The request answered last, and the file's size and time as they were then.
    std::uint64_t answeredSerial = 0;
    std::int64_t answeredSize = -1;
    juce::Time answeredModified;

    while (! threadShouldExit())
    {
        wakeEvent.wait (waitMs);
        if (threadShouldExit())
            return;
        wakes.fetch_add (1, std::memory_order_release);

        double cursor = 0.0, windowSeconds = 0.0;
        std::uint64_t serial = 0;
        {
            const juce::ScopedLock lock (requestLock);
            cursor = requestCursorSeconds;
            windowSeconds = requestWindowSeconds;
            serial = requestSerial.load (std::memory_order_acquire);
        }

        // No request yet, or a window that measures nothing.
        if (! (windowSeconds > 0.0))
            continue;

        // An answered request is measured again only when the file was written since: the
        // same samples give the same numbers, and a paused cursor would otherwise read and
        // transform its window five times a second for as long as the window stays open.
        const auto size = file.getSize();
        const auto modified = file.getLastModificationTime();
        if (serial == answeredSerial && size == answeredSize && modified == answeredModified)
            continue;
        measurements.fetch_add (1, std::memory_order_release);

        // Zero-initialised: every entry beyond the counts reads 0.
        auto fresh = std::make_shared<Result>();
        fresh->requestSerial = serial;
        fresh->cursorSeconds = cursor;
        fresh->windowSeconds = windowSeconds;
        measureColumns (scan, *fresh, cursor, windowSeconds);
        measureSpectrum (scan, *fresh, cursor);

        // Publish only the answer to the latest request; the replaced result is released
        // after both locks.
        std::shared_ptr<const Result> released;
        {
            const juce::ScopedLock lock (requestLock);
            if (threadShouldExit())
                return;
            if (serial == requestSerial.load (std::memory_order_acquire))
            {
                released = std::move (fresh);
                const juce::SpinLock::ScopedLockType resultGuard (resultLock);
                result.swap (released);
                answeredSerial = serial;
                answeredSize = size;
                answeredModified = modified;
            }
        }
    }
}

void FileCursorProbe::measureColumns (Scan& scan, Result& out, double cursorSeconds, double windowSeconds)
{
    const std::int64_t len = scan.length;
    const double r = scan.rate;

    const std::int64_t windowFrames = std::max<std::int64_t> (1, std::llround (framesAt (windowSeconds, r)));
    const std::int64_t framesPerColumn = std::max<std::int64_t> (1, windowFrames / maxColumns);

    // The window is centred on the cursor, kept inside the file, and its start aligned to a
    // whole column so that the columns stay put while the cursor moves within one.
    const std::int64_t start = std::clamp<std::int64_t> (std::llround (framesAt (cursorSeconds, r)) - windowFrames / 2, 0,
                                                         std::max<std::int64_t> (len - windowFrames, 0));
    const std::int64_t firstFrame = framesPerColumn * (start / framesPerColumn);
    const int columnCount = (int) std::min<std::int64_t> (std::max<std::int64_t> ((len - firstFrame) / framesPerColumn, 1),
                                                          maxColumns);

    out.framesPerColumn = framesPerColumn;
    out.columnStartSeconds = (double) firstFrame / r;
    out.columnSpanSeconds = (double) (framesPerColumn * columnCount) / r;

    std::fill (std::begin (scan.state), std::end (scan.state), 0.0f);
    const std::int64_t settleFrom = std::max (firstFrame, settlingFrames) - settlingFrames;
    if (const int settleCount = (int) (firstFrame - settleFrom); settleCount > 0)
    {
        if (! scan.read (scan.left.data(), scan.right.data(), settleFrom, settleCount))
            return;
        for (int i = 0; i < settleCount; ++i)
            scan.split (scan.left[(size_t) i], scan.right[(size_t) i]);
    }

    // While a column is read whole, the columns lie end to end and as many as fit are read
    // at once: the same frames in the same order, in one read instead of one per column (a
    // second of a file at the tick's rate is otherwise about 30 000 reads a second). After a
    // read that fails, the columns are read one by one again, as their failures are the
    // columns'.
    const bool endToEnd = framesPerColumn <= maxFramesPerColumnRead;
    const int columnsPerRead = endToEnd ? (int) (maxFramesPerColumnRead / framesPerColumn) : 1;
    bool readTogether = endToEnd;
    int firstBuffered = 0, buffered = 0;

    for (int k = 0; k < columnCount; ++k)
    {
        if (threadShouldExit())
            return;

        const std::int64_t columnStart = firstFrame + (std::int64_t) k * framesPerColumn;
        const int count = (int) std::min ({ framesPerColumn, maxFramesPerColumnRead, len - columnStart });
        if (count <= 0)
            return;

        if (readTogether && k >= firstBuffered + buffered)
        {
            const int columns = std::min (columnsPerRead, columnCount - k);
            const int frames = (int) std::min ((std::int64_t) columns * framesPerColumn, len - columnStart);
            firstBuffered = k;
            buffered = scan.read (scan.left.data(), scan.right.data(), columnStart, frames) ? columns : 0;
            readTogether = buffered > 0;
        }

        const std::size_t offset = readTogether ? (size_t) (k - firstBuffered) * (size_t) framesPerColumn : 0;
        if (! readTogether && ! scan.read (scan.left.data(), scan.right.data(), columnStart, count))
            return;

        const float* l = scan.left.data() + offset;
        const float* rightData = scan.right.data() + offset;
        float minL = l[0], maxL = l[0], minR = rightData[0], maxR = rightData[0];
        double low = 0.0, mid = 0.0, high = 0.0;
        for (int i = 0; i < count; ++i)
        {
            minL = std::min (minL, l[i]);
            maxL = std::max (maxL, l[i]);
            minR = std::min (minR, rightData[i]);
            maxR = std::max (maxR, rightData[i]);

            const auto b = scan.split (l[i], rightData[i]);
            low += (double) b.lowL * b.lowL + (double) b.lowR * b.lowR;
            mid += (double) b.midL * b.midL + (double) b.midR * b.midR;
            high += (double) b.highL * b.highL + (double) b.highR * b.highR;
        }

        out.columns[minLPlane][k] = minL;
        out.columns[maxLPlane][k] = maxL;
        out.columns[minRPlane][k] = minR;
        out.columns[maxRPlane][k] = maxR;
        out.columns[lowEnergyPlane][k] = (float) low;
        out.columns[midEnergyPlane][k] = (float) mid;
        out.columns[highEnergyPlane][k] = (float) high;
        out.columnCount = k + 1;
    }
}

void FileCursorProbe::measureSpectrum (Scan& scan, Result& out, double cursorSeconds)
{
    const std::int64_t len = scan.length;
    const double r = scan.rate;
    const int n = scan.fftSize;

    // The frame centred on the cursor, kept inside the file.
    const auto centre = (std::int64_t) std::trunc (framesAt (cursorSeconds, r));
    const std::int64_t frameStart = std::clamp<std::int64_t> (centre - n / 2, 0, std::max<std::int64_t> (len - n, 0));
    const int frames = (int) std::min<std::int64_t> (len - frameStart, n);
    if (frames <= 0 || threadShouldExit())
        return;

    std::fill (scan.frameL.begin(), scan.frameL.end(), 0.0f);
    std::fill (scan.frameR.begin(), scan.frameR.end(), 0.0f);
    if (! scan.read (scan.frameL.data(), scan.frameR.data(), frameStart, frames))
        return;

    const int step = std::max (1, frames / maxPoints);
    int points = 0;
    for (int i = 0; i < frames && points < maxPoints; i += step, ++points)
    {
        out.pointsL[points] = scan.frameL[(size_t) i];
        out.pointsR[points] = scan.frameR[(size_t) i];
    }
    out.pointCount = points;

    out.bins = n / 2;
    out.fftSize = n;
    out.binHz = r / n;
    out.mono = scan.mono;

    // The symmetric Hann window.
    if ((int) window.size() != n)
    {
        window.resize ((size_t) n);
        for (int k = 0; k < n; ++k)
            window[(size_t) k] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * k / (n - 1)));
    }

    const float* l = scan.frameL.data();
    const float* rightData = scan.frameR.data();
    const auto signalOf = [l, rightData] (int spectrum, int i) noexcept
    {
        switch (spectrum)
        {
            case leftSpectrum: return l[i];
            case rightSpectrum: return rightData[i];
            case midSpectrum: return (l[i] + rightData[i]) * 0.5f;
            default: return (l[i] - rightData[i]) * 0.5f;
        }
    };

    // A full-scale sine on a bin centre reads about −6 dB: twice the magnitude over N
    // gives the amplitude times the window's mean.
    const double scale = 2.0 / n;
    float* buffer = scan.fftBuffer.data();
    for (int spectrum = 0; spectrum < spectrumCount; ++spectrum)
    {
        if (threadShouldExit())
            return;

        std::fill (scan.fftBuffer.begin(), scan.fftBuffer.end(), 0.0f);
        for (int i = 0; i < n; ++i)
            buffer[i] = signalOf (spectrum, i) * window[(size_t) i];

        scan.fft->performRealOnlyForwardTransform (buffer, true);

        for (int k = 0; k < n / 2; ++k)
        {
            const double magnitude = std::hypot ((double) buffer[2 * k], (double) buffer[2 * k + 1]);
            float db = spectrumFloorDb;
            if (magnitude > 0.0)
                db = std::max (spectrumFloorDb, (float) (20.0 * std::log10 (magnitude * scale)));
            out.spectrumDb[spectrum][k] = db;
        }
    }
}
