#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The true peak of a file as it is heard at the device rate: a low-priority thread runs
    the whole file through the same conversion as playback and measures the result.

    The request fields (file, rates, analysis id) change only while the thread is stopped,
    through request() and reset() on the message thread. The thread writes only the result,
    truePeakDbtp first and then completedSerial; a reader trusts the peak only while
    completedSerial equals requestSerial (hasResultFor() checks this and the request). An
    unreadable file, a cancelled run or an incomplete measurement publishes nothing. */
class PostSrcPeakScan : public juce::Thread
{
public:
    static constexpr int stopTimeoutMs = 4000;
    static constexpr int blockFrames = 8192;
    /** Two rates are the same rate when they differ by less than this. */
    static constexpr double sameRateToleranceHz = 0.5;

    PostSrcPeakScan();
    ~PostSrcPeakScan() override;

    /** Message thread: stops a running scan, forgets the request and invalidates every
        earlier result; does nothing when nothing is held. Returns whether the thread stopped
        within the time-out. */
    bool reset();

    /** Message thread: stops a running scan, stores the request and starts the thread (low
        priority) when the file exists and both rates are positive. Returns whether the
        previous run stopped within the time-out. */
    bool request (const juce::File& fileToScan, double rateOfFile, double rateOfDevice, std::uint64_t idOfAnalysis);

    /** Message thread: the scan already serves this request (same analysis, device rate
        within 0.5 Hz) and is running or done. */
    bool isCurrentFor (std::uint64_t idOfAnalysis, double rateOfDevice) const;

    /** Message thread: a published result belongs to this request. */
    bool hasResultFor (std::uint64_t idOfAnalysis, double rateOfDevice) const noexcept;

    juce::AudioFormatManager formatManager;

    // The request (message thread, while the thread is stopped).
    juce::File file;
    double fileRate = 0.0;
    double deviceRate = 0.0;
    std::uint64_t analysisId = 0;

    std::atomic<std::uint64_t> requestSerial { 0 };
    std::atomic<std::uint64_t> completedSerial { 0 };
    /** The measured true peak in dBTP; −144 until a run completes. */
    std::atomic<float> truePeakDbtp { -144.0f };

private:
    void run() override;
    bool stop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostSrcPeakScan)
};
