/*
 * Reads a file's status and compares it with recorded values. The comparison is exact, so a change
 * of one byte in size or one millisecond in time makes the file count as different.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

FileIdentity FileIdentity::read (const juce::File& file)
{
    FileIdentity identity;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return identity;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return identity;

    identity.examined = true;
    identity.regularFile = S_ISREG (info.st_mode);
    identity.sizeBytes = (std::int64_t) info.st_size;
    // Integer division drops the rest below a millisecond: 5 s and 250999999 ns give 5250.
    identity.modifiedMs = (std::int64_t) info.st_mtim.tv_sec * 1000 + (std::int64_t) info.st_mtim.tv_nsec / 1000000;
    return identity;
}

bool FileIdentity::isSamePath (const juce::File& a, const juce::File& b)
{
    const auto& path = a.getFullPathName();
    return path.isNotEmpty() && path == b.getFullPathName();
}

bool FileIdentity::isSameFileOnDisk (const juce::File& candidate, const juce::File& recordedPath,
                                     std::int64_t recordedSize, std::int64_t recordedModifiedMs)
{
    // Comparing the paths first spares the disk access when they already differ.
    if (! isSamePath (candidate, recordedPath))
        return false;

    const auto now = read (candidate);
    return now.examined && now.regularFile && now.sizeBytes == recordedSize && now.modifiedMs == recordedModifiedMs;
}
