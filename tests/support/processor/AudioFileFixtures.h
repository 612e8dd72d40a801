#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace quillfen::test
{

/** A private temporary folder (mkdtemp, mode 0700), deleted with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& path() const noexcept { return folder; }

private:
    juce::File folder;
};

/** Writes `signal` with the framework's writer for the file's extension (".wav", ".aif",
    ".aiff", ".flac"); returns whether the whole file was written. */
bool writeAudioFile (const juce::File& destination, const juce::AudioBuffer<float>& signal, double sampleRate,
                     int bitsPerSample);

/** Writes `seconds` of a stereo 16-bit sine at −20 dBFS and returns the file (a test
    failure is recorded when it cannot be written). */
juce::File writeTone (const TemporaryFolder& folder, const juce::String& name, double seconds, double rate = 44100.0,
                      double frequency = 997.0);

/** Encodes `wavSource` to MP3 with ffmpeg (arguments passed as a list, no shell); false when
    ffmpeg is missing or failed. */
bool encodeMp3 (const juce::File& wavSource, const juce::File& destination);

/** Writes raw bytes. */
bool writeBytes (const juce::File& destination, const void* data, std::size_t size);

/** Keeps the first `bytes` bytes of a file. */
bool truncateFile (const juce::File& target, std::int64_t bytes);

} // namespace quillfen::test
