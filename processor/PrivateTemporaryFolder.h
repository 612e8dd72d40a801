#pragma once

#include <juce_core/juce_core.h>

/** Creates folders for temporary files that no other user can reach or plant beforehand.

    Each folder is made with a fresh, unpredictable name by mkdtemp(), which creates it
    exclusively with mode 0700: a name that already exists (a folder, a file or a symbolic
    link someone placed there) is never reused, so nothing written into the folder can be
    redirected or read by another account. */
struct PrivateTemporaryFolder
{
    /** Creates a new folder named `prefix` followed by a dash and six random characters
        inside `parent` (the system's temporary folder when `parent` is not an existing
        folder). `prefix` must be a plain name: an empty one or one with a path separator
        becomes "Quillfen". Returns the new folder, or an empty juce::File when it could not
        be created. */
    static juce::File create (const juce::String& prefix, const juce::File& parent = {});

    /** Deletes `folder` with everything in it, without following symbolic links out of it.
        Returns false when it still exists afterwards. An empty path gives true. */
    static bool remove (const juce::File& folder);
};
