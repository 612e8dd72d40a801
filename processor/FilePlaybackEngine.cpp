/*
 * Decodes a file on a background thread and hands the frames to the audio thread through a ring.
 * Commands store their new state in atomics and then raise counters: fileGeneration makes run()
 * open another file, repositionGeneration makes it restart the ring at startFrame. The restart
 * publishes an epoch carrying the generation it served, and consumeBlock() delivers only while
 * that matches the current one. Whatever resizes buffers or replaces the thread's working state
 * stops the producer first.
 */
#include "FilePlaybackEngine.h"

#include "processor/FallbackRates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    // stopThread() ends the thread by force after this time, so a slow read has to finish within
    // it.
    constexpr int stopTimeoutMs = 2000;
    /** The producer never writes into less free space than this. */
    constexpr int minimumWriteFrames = 32;
    /** How long a retarget waits for the crossfade to report silence before it opens the
        new file anyway. */
    constexpr juce::uint32 retargetPauseMs = 60;
    constexpr int pausePollMs = 2;
    constexpr int idleWaitMs = 10;
    /** With nothing playing, nothing empties the ring: every command that needs the producer
        wakes it, so it only looks again after this long. */
    constexpr int restingWaitMs = 200;
    /** A ring that runs dry fades its last frame out over this many samples. */
    constexpr int starvationFadeFrames = 64;
    /** Peak holds: a new maximum at or above this share of the hold raises it. */
    constexpr float peakRaiseShare = 0.999f;
    /** 24 dB per second, as a power of ten per sample: 10^(−24/20) = 10^(−1.2). */
    constexpr double peakDecayExponentPerSecond = -1.2;

    double clampedSeconds (double value, double upper) noexcept
    {
        // A negative or non-numeric position gives 0.
        return value > 0.0 ? std::min (value, std::max (upper, 0.0)) : 0.0;
    }

    // NaN fails the comparison too and gives 0.
    double atLeastZero (double value) noexcept { return value > 0.0 ? value : 0.0; }
}

//==============================================================================
FilePlaybackEngine::Epoch FilePlaybackEngine::FilePlaybackRing::readEpoch() const noexcept
{
    Epoch e;
    if (! epoch.read (e))
        e.generation = ~std::uint64_t {}; // no coherent copy: counts as not restarted yet
    return e;
}

//==============================================================================
FilePlaybackEngine::FilePlaybackEngine()
    : juce::Thread ("Quillfen file playback"),
      wakeEvent (false)
{
    formatManager.registerBasicFormats();
    // Generation 0 matches the initial repositionGeneration.
    ring.epoch.publish (Epoch {});
}

FilePlaybackEngine::~FilePlaybackEngine()
{
    // The thread uses the members, so it has to end before they are destroyed.
    stopProducer();
}

//==============================================================================
void FilePlaybackEngine::stopProducer()
{
    // The exit flag goes up before the wake, so a producer released from its wait finds it at the
    // next check instead of sleeping again.
    signalThreadShouldExit();
    wake();
    stopThread (stopTimeoutMs);
}

void FilePlaybackEngine::startIfNeeded()
{
    if (! file.existsAsFile())
        return;
    // After a stop this starts a fresh run(); after retargetTo() the thread is normally still
    // running and the wake alone is enough.
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
    wake();
}

void FilePlaybackEngine::setPath (const juce::String& newPath)
{
    const juce::ScopedLock lock (pathLock);
    path = newPath;
}

void FilePlaybackEngine::storeRates (double newSeconds, double newFileRate) noexcept
{
    seconds = atLeastZero (newSeconds);
    const double rate = atLeastZero (newFileRate);
    fileRate.store (rate);
    // File frames per device frame: 48000 / 44100 is about 1.088. It is 1 while either rate is
    // unknown, and the producer replaces it with the resampler's ratio once the file is open.
    ratio.store (rate > 0.0 && deviceRate > 0.0 ? rate / deviceRate : 1.0);
}

void FilePlaybackEngine::resetPeaksAndAnalyzer() noexcept
{
    endReached.store (false);
    peakLeft.store (0.0f);
    peakRight.store (0.0f);
    auditionAnalyzer.reset();
}

//==============================================================================
void FilePlaybackEngine::setFile (const juce::File& newFile, double newSeconds, double newFileRate)
{
    stopProducer();
    playing.store (false);

    file = newFile;
    setPath (newFile.getFullPathName());
    fileGeneration.fetch_add (1, std::memory_order_acq_rel);

    playWhenReady.store (false);
    // With the mix marked silent, run() skips the crossfade wait before opening.
    mixSilent.store (true);
    storeRates (newSeconds, newFileRate);

    startFrame.store (0);
    positionSeconds.store (0.0);
    resetPeaksAndAnalyzer();

    commandSerial.fetch_add (1, std::memory_order_acq_rel);
    // Counted after startFrame is stored. A producer that has already restarted with the old frame
    // sees the generation change and restarts again at the right one.
    repositionGeneration.fetch_add (1, std::memory_order_acq_rel);
    startIfNeeded();
}

void FilePlaybackEngine::retargetTo (const juce::File& newFile, double newSeconds, double newFileRate,
                                     double startSeconds, bool shouldPlayWhenReady)
{
    // The path has to be in place before fileGeneration rises, because the producer reads it as
    // soon as it sees the new generation.
    setPath (newFile.getFullPathName());
    file = newFile;
    fileGeneration.fetch_add (1, std::memory_order_acq_rel);

    // The producer now waits for the crossfade to fall silent before it opens the file.
    mixSilent.store (false);
    storeRates (newSeconds, newFileRate);

    // Relies on storeRates() having set the new length: 12 s into a 10 s file is clamped to 10 s,
    // which at 48000 Hz is frame 480000.
    const double s = clampedSeconds (startSeconds, seconds);
    const double rate = fileRate.load();
    startFrame.store (rate > 0.0 ? std::llround (s * rate) : 0);
    positionSeconds.store (s);
    resetPeaksAndAnalyzer();

    // The request is only noted here; run() turns it into playing once the new file is open and
    // the ring holds frames.
    playWhenReady.store (shouldPlayWhenReady);
    playing.store (false);

    commandSerial.fetch_add (1, std::memory_order_acq_rel);
    repositionGeneration.fetch_add (1, std::memory_order_acq_rel);
    startIfNeeded();
}

void FilePlaybackEngine::seek (double newSeconds)
{
    if (! file.existsAsFile())
        return;

    endReached.store (false);
    const double rate = fileRate.load();
    if (rate > 0.0)
    {
        const double s = clampedSeconds (newSeconds, seconds);
        // 2.5 s at 44100 Hz is frame 110250.
        startFrame.store (std::llround (s * rate));
        positionSeconds.store (s);
        commandSerial.fetch_add (1, std::memory_order_acq_rel);
        repositionGeneration.fetch_add (1, std::memory_order_acq_rel);
    }
    wake();
}

void FilePlaybackEngine::play()
{
    auditionAnalyzer.reset();
    if (! file.existsAsFile())
        return;
    commandSerial.fetch_add (1, std::memory_order_acq_rel);
    playing.store (true);
    // With nothing playing the producer may be in its 200 ms rest, so it is woken to top up the
    // ring now.
    wake();
}

void FilePlaybackEngine::pause()
{
    commandSerial.fetch_add (1, std::memory_order_acq_rel);
    // A pending request has to go as well, or run() would start playback after the pause.
    playWhenReady.store (false);
    playing.store (false);
}

void FilePlaybackEngine::playFrom (double newSeconds)
{
    auditionAnalyzer.reset();
    if (! file.existsAsFile())
        return;
    // The seek comes first, so a block that sees playing set also sees the new generation and does
    // not play frames from the old position.
    seek (newSeconds);
    play();
}

void FilePlaybackEngine::clear()
{
    stopProducer();
    playing.store (false);

    file = juce::File();
    setPath ({});
    fileGeneration.fetch_add (1, std::memory_order_acq_rel);

    playWhenReady.store (false);
    seconds = 0.0;
    fileRate.store (0.0);
    positionSeconds.store (0.0);
    resetPeaksAndAnalyzer();

    commandSerial.fetch_add (1, std::memory_order_acq_rel);
    // With the thread stopped, no epoch is published for this generation, so consumeBlock() treats
    // the ring as not restarted and takes nothing from it.
    repositionGeneration.fetch_add (1, std::memory_order_acq_rel);
}

void FilePlaybackEngine::prepareForDevice (double rate, int blockSize)
{
    // The producer writes to the ring and chunk buffers resized below, so it must not be running.
    stopProducer();

    deviceRate = rate > 0.0 ? rate : FallbackRates::device;
    maxBlockFrames = std::max (blockSize, minimumWriteFrames);

    // A quarter of a second of audio, and never less than four device blocks.
    ring.capacity = std::max (4 * maxBlockFrames, (int) std::ceil (0.25 * deviceRate));
    ring.frames.resize ((size_t) ring.capacity);
    // Once a command has raised repositionGeneration above 0, this blank epoch counts as not
    // restarted until the producer publishes its own.
    ring.epoch.publish (Epoch {});

    // 80 ms of the new position must be ready before a reposition delivers.
    primeFrames = std::min ((int) std::ceil (0.08 * deviceRate), ring.capacity / 2);

    auditionAnalyzer.prepare (deviceRate, maxBlockFrames);

    blockLeft.assign ((size_t) maxBlockFrames, 0.0f);
    blockRight.assign ((size_t) maxBlockFrames, 0.0f);
    blockFrames.assign ((size_t) maxBlockFrames, Frame {});

    // At most half the ring per chunk. The capacity is at least 4 × 32 = 128, so the lower bound
    // of 64 never exceeds that half.
    chunkFrames = std::clamp (ring.capacity / 2, 64, AuditionResampler::bufferFrames);
    chunkLeft.assign ((size_t) chunkFrames, 0.0f);
    chunkRight.assign ((size_t) chunkFrames, 0.0f);
    chunkStereo.assign ((size_t) chunkFrames, Frame {});

    primed = false;
    startIfNeeded();
}

//==============================================================================
// Producer thread.

void FilePlaybackEngine::run()
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Starts at 0 with each new thread, while file commands have raised fileGeneration to 1 or
    // more, so a restarted producer opens the current file again.
    std::uint64_t openedGeneration = 0;
    std::int64_t length = 0;
    bool mono = false;
    bool ringStarted = false;

    for (;;)
    {
        if (threadShouldExit())
            return;

        const auto generation = fileGeneration.load (std::memory_order_acquire);
        if (generation != openedGeneration)
        {
            // Give a running crossfade the chance to fall silent before the file changes.
            const auto pauseStart = juce::Time::getMillisecondCounter();
            // The unsigned subtraction stays correct when the millisecond counter wraps around.
            while (juce::Time::getMillisecondCounter() - pauseStart < retargetPauseMs
                   && ! mixSilent.load() && ! threadShouldExit())
                wakeEvent.wait (pausePollMs);

            if (threadShouldExit())
                return;
            // Another file was chosen during the wait, so start over with its generation instead
            // of opening one already replaced.
            if (fileGeneration.load (std::memory_order_acquire) != generation)
                continue;

            juce::String pathToOpen;
            {
                // Held just for the copy, so a command calling setPath() does not wait while the
                // file is opened.
                const juce::ScopedLock lock (pathLock);
                pathToOpen = path;
            }

            std::unique_ptr<juce::AudioFormatReader> opened;
            if (pathToOpen.isNotEmpty())
                opened.reset (formatManager.createReaderFor (juce::File (pathToOpen)));
            reader = std::move (opened);

            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
            {
                // Nothing to play: end the current generation so that nobody keeps waiting.
                playWhenReady.store (false);
                playing.store (false);
                ring.epoch.update ([&] (auto& writer)
                {
                    const std::int64_t end = ring.writeIndex();
                    writer.write (offsetof (Epoch, endIndex), &end, sizeof (end));
                });
                acknowledgedFileGeneration.store (generation, std::memory_order_release);
                // Marking the failed file as handled keeps the loop from trying it again and
                // again; with no reader it idles until fileGeneration changes.
                openedGeneration = generation;
                ringStarted = false;
                reader.reset();
                continue;
            }

            // The rate found in the file replaces the one the command supplied.
            fileRate.store (reader->sampleRate);
            length = reader->lengthInSamples;
            mono = reader->numChannels < 2;
            resampler.prepare (reader->sampleRate, deviceRate);
            ratio.store (resampler.ratio);
            acknowledgedFileGeneration.store (generation, std::memory_order_release);
            openedGeneration = generation;
            // This also records the current reposition generation as served, so the next pass does
            // not restart a second time for the same command.
            restartRing (length);
            ringStarted = true;
        }
        else if (reader == nullptr)
        {
            wakeEvent.wait (idleWaitMs);
            continue;
        }
        else if (repositionGeneration.load (std::memory_order_acquire) != restartedGeneration.load() || ! ringStarted)
        {
            restartRing (length);
            ringStarted = true;
        }

        const bool progress = fillRing (*reader, mono);

        // The generation is checked again because a retarget may have arrived during the fill; its
        // play request must not start the previous file.
        if (playWhenReady.load() && fileGeneration.load (std::memory_order_acquire) == openedGeneration
            && ring.writeIndex() - ring.readIndex() > 0)
        {
            playWhenReady.store (false);
            playing.store (true);
        }

        if (threadShouldExit())
            return;

        // After progress the loop fills again at once, so it sleeps only when the ring is full
        // enough, the file is finished or nothing was produced.
        if (! progress)
            wakeEvent.wait (playing.load() || playWhenReady.load() ? idleWaitMs : restingWaitMs);
    }
}

void FilePlaybackEngine::restartRing (std::int64_t length)
{
    // The generation is read before startFrame, the reverse of the order in which commands write
    // them. A command arriving in between leaves a newer generation behind, and run() restarts
    // once more.
    const auto generation = repositionGeneration.load (std::memory_order_acquire);
    restartedGeneration.store (generation);
    const auto from = startFrame.load();

    resampler.restart (length, from);

    Epoch e;
    e.generation = generation;
    // The producer cannot remove old frames, so the new content simply begins at the write count.
    // With 9000 written and 7000 read, startIndex is 9000 and the consumer discards the 2000
    // between.
    e.startIndex = ring.writeIndex();
    e.startFrame = from;
    // A start at the very end leaves nothing to produce, so the end is known at once and the
    // consumer can finish instead of waiting to be primed.
    e.endIndex = resampler.outputFrames <= 0 ? e.startIndex : -1;
    ring.epoch.publish (e);
}

bool FilePlaybackEngine::fillRing (juce::AudioFormatReader& reader, bool mono)
{
    if (resampler.producedFrames >= resampler.outputFrames)
        return false;

    // The consumer may advance meanwhile, which only adds room, so the free count can be too low
    // but not too high. With a capacity of 12000 and 11980 used, the 20 free frames are under the
    // minimum of 32 and the fill waits.
    const auto used = ring.writeIndex() - ring.readIndex();
    const int free = (int) std::max<std::int64_t> (0, ring.capacity - used);
    const int wanted = std::min (chunkFrames, free);
    if (wanted < minimumWriteFrames)
        return false;

    const int produced = resampler.produce (reader, mono, wanted, chunkLeft.data(), chunkRight.data());
    for (int i = 0; i < produced; ++i)
        chunkStereo[(size_t) i] = { chunkLeft[(size_t) i], chunkRight[(size_t) i] };
    ring.frames.pushAll (chunkStereo.data(), (size_t) produced);

    if (resampler.producedFrames >= resampler.outputFrames)
    {
        // Follows the push, so the write count includes the last frame. Only endIndex is
        // rewritten; the epoch's other fields stay.
        ring.epoch.update ([&] (auto& writer)
        {
            const std::int64_t end = ring.writeIndex();
            writer.write (offsetof (Epoch, endIndex), &end, sizeof (end));
        });
    }
    return produced > 0;
}

//==============================================================================
// Audio thread.

bool FilePlaybackEngine::consumeBlock (int numFrames, int numOutputChannels, bool playingAtStart, bool mixIsSilent,
                                       float& lastLeft, float& lastRight, double hostSeconds) noexcept
{
    const auto generation = repositionGeneration.load (std::memory_order_acquire);
    // A new position has to be primed again, even in the middle of playback.
    if (generation != consumedGeneration)
    {
        consumedGeneration = generation;
        primed = false;
    }

    // The write count first: every frame it covers was written after the epoch this block
    // then reads (or an older one), so frames of a newer generation are never taken as
    // belonging to this one.
    const std::int64_t written = ring.writeIndex();
    const Epoch epoch = ring.readEpoch();

    // Runs for idle blocks too, so that a seek while paused frees the ring for the new position.
    if (epoch.generation == generation && ring.readIndex() < epoch.startIndex)
        ring.frames.discardBelow ((std::uint64_t) epoch.startIndex);

    // While the crossfade is still audible a stopped block carries on, so the fade-out has real
    // audio to work with.
    if (! playingAtStart && mixIsSilent)
    {
        delivering.store (false);
        decayPeaks (numFrames);
        return false;
    }

    if (numFrames <= 0 || numFrames > (int) blockLeft.size() || numOutputChannels <= 0)
        return false;

    int take = 0;
    const bool restarted = epoch.generation == consumedGeneration;
    if (restarted && hostSeconds >= 0.0)
    {
        // Following a host: catch up with its time, never moving backwards.
        const double rate = fileRate.load (std::memory_order_relaxed);
        // Turns host time into ring frames. For host time 2 s, a file at 48000 Hz, startFrame
        // 48000 and a 44100 Hz device, the remaining 48000 file frames divided by 1.088 give an
        // offset of 44100.
        const auto offset = std::llround ((hostSeconds * rate - (double) epoch.startFrame) / ratio.load (std::memory_order_relaxed));
        // Capped at what has been written, so a host far ahead empties the ring but cannot move
        // past it.
        const auto target = std::min<std::int64_t> (epoch.startIndex + offset, written);
        if (offset > 0 && target > ring.readIndex())
            ring.frames.discardBelow ((std::uint64_t) target);
    }

    const std::int64_t readIndex = ring.readIndex();
    if (! restarted)
    {
        delivering.store (false); // the producer has not restarted for this position yet
    }
    else if (epoch.endIndex != -1 && readIndex >= epoch.endIndex)
    {
        // Reached by the block after the one that took the last frame, since readIndex was read
        // before anything is taken in this block.
        playing.store (false);
        endReached.store (true);
        delivering.store (false);
        primed = false;
    }
    else
    {
        // The write count was read before the epoch, so a restart in between can put the read
        // index beyond it; the difference is then held at 0.
        std::int64_t available = std::max<std::int64_t> (written - readIndex, 0);
        if (epoch.endIndex != -1)
            available = std::min (available, epoch.endIndex - readIndex);

        // Once primed, delivery goes on through short gaps until a new generation or the end. A
        // known end lifts the threshold, because a tail shorter than primeFrames would never reach
        // it. That threshold is at most half the ring, so the producer can always fill that far.
        if (! primed && available > 0 && (epoch.endIndex != -1 || available >= primeFrames))
            primed = true;

        if (primed)
        {
            take = (int) std::min<std::int64_t> (available, numFrames);
            const auto got = (int) ring.frames.popInto (blockFrames.data(), (size_t) take);
            take = got;
            for (int i = 0; i < take; ++i)
            {
                blockLeft[(size_t) i] = blockFrames[(size_t) i].left;
                blockRight[(size_t) i] = blockFrames[(size_t) i].right;
            }
            delivering.store (take > 0);

            const double rate = fileRate.load (std::memory_order_relaxed);
            if (rate > 0.0)
            {
                // Counts device frames since the restart and converts them back to file time:
                // startFrame 48000 plus 22050 played × 1.088 is frame 72000, or 1.5 s at 48000 Hz.
                const auto played = std::max<std::int64_t> (ring.readIndex() - epoch.startIndex, 0);
                positionSeconds.store (((double) epoch.startFrame + (double) played * ratio.load (std::memory_order_relaxed)) / rate);
            }
        }
        else
        {
            delivering.store (false);
        }
    }

    if (take < numFrames)
    {
        // A ring that runs short fades out from the last frame heard instead of clicking.
        const float fromLeft = take > 0 ? blockLeft[(size_t) take - 1] : lastLeft;
        const float fromRight = take > 0 ? blockRight[(size_t) take - 1] : lastRight;
        for (int i = take; i < numFrames; ++i)
        {
            // The first missing sample repeats the last frame at full level, the 33rd has half of
            // it, and from the 65th on it is silence.
            const int distance = i - take;
            const float shape = distance < starvationFadeFrames ? 1.0f - (float) distance / (float) starvationFadeFrames : 0.0f;
            blockLeft[(size_t) i] = fromLeft * shape;
            blockRight[(size_t) i] = fromRight * shape;
        }
        // If the next block gets no frames either, it fades from 0 and stays silent instead of
        // repeating the old frame.
        lastLeft = 0.0f;
        lastRight = 0.0f;
    }
    else
    {
        lastLeft = blockLeft[(size_t) numFrames - 1];
        lastRight = blockRight[(size_t) numFrames - 1];
    }
    return true;
}

void FilePlaybackEngine::updatePeaks (float blockMaxLeft, float blockMaxRight, int numFrames) noexcept
{
    // 480 frames at 48000 Hz are 0.01 s, so the factor is 10^(−0.012), about 0.973 or −0.24 dB.
    // Scaling by the block length makes the fall independent of the block size.
    const float decay = (float) std::pow (10.0, peakDecayExponentPerSecond * (double) std::max (numFrames, 0)
                                                     / std::max (deviceRate, 1.0));
    const auto follow = [decay] (std::atomic<float>& hold, float blockMax)
    {
        const float peak = hold.load (std::memory_order_relaxed);
        // With a hold of 0.5, a block maximum of 0.4996 is above 0.4995 and keeps 0.5, while 0.3
        // lets it decay. The small margin keeps a steady tone from making the hold sag between
        // blocks.
        hold.store (blockMax >= peakRaiseShare * peak ? std::max (peak, blockMax) : peak * decay, std::memory_order_relaxed);
    };
    follow (peakLeft, blockMaxLeft);
    follow (peakRight, blockMaxRight);
}

void FilePlaybackEngine::decayPeaks (int numFrames) noexcept
{
    // A maximum of 0 is below the raise threshold of every positive hold, so this can only lower
    // them.
    updatePeaks (0.0f, 0.0f, numFrames);
}
