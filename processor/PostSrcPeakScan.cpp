/*
 * Decodes a file on a background thread, converts it to the device rate, measures its true peak
 * there and publishes that one number with a serial. A request stops the running scan, stores the
 * new inputs, raises the request serial and only then starts the thread. The thread copies that
 * serial and stores it as completed after a full, valid measurement, so a result counts only while
 * both serials are equal.
 */
#include "PostSrcPeakScan.h"

#include "engine/KestovarAnalyzer.h"
#include "engine/ThreadScheduling.h"
#include "processor/AuditionResampler.h"

#include <cmath>
#include <memory>
#include <vector>

PostSrcPeakScan::PostSrcPeakScan()
    : juce::Thread ("Quillfen post-SRC peak scan")
{
    formatManager.registerBasicFormats();
}

PostSrcPeakScan::~PostSrcPeakScan()
{
    // The thread reads members of this object, so it has to end before they are destroyed.
    stop();
}

bool PostSrcPeakScan::stop()
{
    signalThreadShouldExit();
    // False means the thread did not end within the timeout and was ended by force.
    return stopThread (stopTimeoutMs);
}

bool PostSrcPeakScan::reset()
{
    // Called on every display tick while nothing needs a scan: with nothing held there is
    // nothing to stop or to invalidate, and the serial stays put.
    if (file == juce::File() && analysisId == 0 && deviceRate == 0.0 && ! isThreadRunning())
        return true;

    const bool stopped = stop();
    file = juce::File();
    deviceRate = 0.0;
    analysisId = 0;
    // Any completed serial now differs from the request serial, which withdraws the old result.
    requestSerial.fetch_add (1, std::memory_order_acq_rel);
    return stopped;
}

bool PostSrcPeakScan::request (const juce::File& fileToScan, double rateOfFile, double rateOfDevice, std::uint64_t idOfAnalysis)
{
    // The thread reads these fields without a lock, so they change only after it has stopped.
    const bool stopped = stop();
    file = fileToScan;
    fileRate = rateOfFile;
    deviceRate = std::max (rateOfDevice, 0.0);
    analysisId = idOfAnalysis;
    requestSerial.fetch_add (1, std::memory_order_acq_rel);

    // The file rate only decides whether a scan starts; the conversion uses the rate the reader
    // reports.
    if (file.existsAsFile() && deviceRate > 0.0 && fileRate > 0.0)
        startThread (juce::Thread::Priority::low);
    return stopped;
}

bool PostSrcPeakScan::isCurrentFor (std::uint64_t idOfAnalysis, double rateOfDevice) const
{
    // A scan that ended without a result is not current, since it neither runs nor matches the
    // serial.
    return analysisId == idOfAnalysis && std::abs (deviceRate - rateOfDevice) < sameRateToleranceHz
           && (isThreadRunning() || completedSerial.load (std::memory_order_acquire) == requestSerial.load (std::memory_order_acquire));
}

bool PostSrcPeakScan::hasResultFor (std::uint64_t idOfAnalysis, double rateOfDevice) const noexcept
{
    return analysisId == idOfAnalysis && std::abs (deviceRate - rateOfDevice) < sameRateToleranceHz
           && completedSerial.load (std::memory_order_acquire) == requestSerial.load (std::memory_order_acquire);
}

void PostSrcPeakScan::run()
{
    kestovar::ThreadScheduling::enterBackgroundWork();
    const auto serial = requestSerial.load (std::memory_order_acquire);

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0
        || reader->numChannels < 1 || reader->numChannels > 2)
        return;

    // The same conversion as playback, over the whole file.
    auto resampler = std::make_unique<AuditionResampler>();
    resampler->prepare (reader->sampleRate, deviceRate);
    resampler->restart (reader->lengthInSamples, 0);
    const bool mono = reader->numChannels < 2;

    // Synchronous true peak, with zero context before the first block as for any finite
    // signal. The analyzer is large, so it lives on the heap rather than the thread's stack.
    auto analyzer = std::make_unique<KestovarAnalyzer>();
    analyzer->truePeakEnabled = true;
    analyzer->truePeakDirect = true;
    analyzer->prepare (deviceRate, blockFrames);
    analyzer->consumePendingResetOnAudioThread();
    const bool contextPushed = analyzer->truePeakTracker.pushZeroContext();
    analyzer->finiteSignal = contextPushed;

    juce::AudioBuffer<float> block (2, blockFrames);
    while (resampler->producedFrames < resampler->outputFrames)
    {
        // Leaving here stores nothing, so an interrupted scan never shows a partial peak.
        if (threadShouldExit())
            return;
        const int produced = resampler->produce (*reader, mono, blockFrames, block.getWritePointer (0), block.getWritePointer (1));
        if (produced <= 0)
            break;
        // Refers to the block's channels without copying; a chunk may be shorter than blockFrames.
        const juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, produced);
        analyzer->pushBlock (view);
    }

    const bool flushed = analyzer->endFiniteSignal();
    if (! contextPushed || ! flushed || ! analyzer->metersAreValid() || ! analyzer->sessionWindowIsValid())
        return;

    const auto window = analyzer->sessionWindow.snapshot (deviceRate);
    if (! window.truePeakValid || ! std::isfinite (window.truePeakDbtp) || ! window.complete || window.unmeasuredSamples != 0)
        return;

    truePeakDbtp.store (window.truePeakDbtp, std::memory_order_relaxed);
    // Stored after the peak with release order, so a reader that sees this serial also sees its
    // peak. If a request raised the serial from 4 to 5, the result appears once 5 is stored here.
    completedSerial.store (serial, std::memory_order_release);
}
