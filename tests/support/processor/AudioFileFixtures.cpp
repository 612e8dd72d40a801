/*
 * Makes audio files on disk for tests: signals through the framework's writers, MP3 through an
 * ffmpeg process, and raw or shortened files. writeTone reports a failed write as a test failure,
 * while the other writers only return false, so their callers must check the result. A
 * TemporaryFolder must outlive the use of the files in it.
 */
#include "support/processor/AudioFileFixtures.h"

#include "processor/PrivateTemporaryFolder.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillfen::test
{

TemporaryFolder::TemporaryFolder()
    : folder (PrivateTemporaryFolder::create ("quillfen-test"))
{
}

TemporaryFolder::~TemporaryFolder()
{
    PrivateTemporaryFolder::remove (folder);
}

juce::File writeTone (const TemporaryFolder& folder, const juce::String& name, double seconds, double rate, double frequency)
{
    const auto file = folder.file (name);
    // The extension in `name` picks the format, and an unknown one counts as a failed write. The
    // test goes on after the failure, and the path is returned even then.
    if (! writeAudioFile (file, makeSine (rate, 2, frequency, -20.0, seconds), rate, 16))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}

bool writeAudioFile (const juce::File& destination, const juce::AudioBuffer<float>& signal, double sampleRate,
                     int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto extension = destination.getFileExtension().toLowerCase();
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        return false;

    // The output stream opens an existing file at its end, so old content would otherwise stay in
    // front of the new audio.
    destination.deleteFile();
    auto stream = destination.createOutputStream();
    if (stream == nullptr)
        return false;

    // The writer takes over the stream only if one is created. On null, as for a bit depth the
    // format does not support, the unique_ptr still has to delete it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) signal.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    // The writer completes the file when it is destroyed on return.
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

bool encodeMp3 (const juce::File& wavSource, const juce::File& destination)
{
    juce::ChildProcess ffmpeg;
    const juce::StringArray arguments { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wavSource.getFullPathName(),
                                        "-codec:a", "libmp3lame", "-b:a", "320k", destination.getFullPathName() };
    // With stream flags of 0 no output is captured, so ffmpeg cannot stall on a pipe nobody reads.
    if (! ffmpeg.start (arguments, 0))
        return false;
    if (! ffmpeg.waitForProcessToFinish (60000))
    {
        ffmpeg.kill();
        return false;
    }
    // getSize() is 0 for a missing file too, so this covers both an absent and an empty result.
    return ffmpeg.getExitCode() == 0 && destination.getSize() > 0;
}

bool writeBytes (const juce::File& destination, const void* data, std::size_t size)
{
    destination.deleteFile();
    // The framework deletes the file when it is given no data; an empty file must exist.
    if (size == 0)
        return destination.create().wasOk();
    return destination.replaceWithData (data, size);
}

bool truncateFile (const juce::File& target, std::int64_t bytes)
{
    // Also lengthens: a 100-byte file cut to 40 keeps its first 40 bytes, while 150 adds 50 zero
    // bytes.
    return ::truncate (target.getFullPathName().toRawUTF8(), (off_t) bytes) == 0;
}

} // namespace quillfen::test
