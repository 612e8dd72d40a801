#pragma once

#include "batch/BatchQcWorkspace.h"
#include "support/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::test
{

/** A slot analysis's summary as the editor hands it to the workspace: complete, with the
    given length and rate and a full overview wave. */
FileAnalysisResult analysedResult (double seconds, double rate = 48000.0);

/** Pumps the message loop and polls the writer as the workspace's timer does (bounded)
    until the workspace's writer thread has nothing left to do and its poll has shown
    everything: the stored batch is in place, and every save and
    report that was asked for is on disk (or failed) with its outcome on the status line.
    Returns whether that state came. */
bool filesSettled (BatchQcWorkspace& workspace);

/** Moves a file's modification time on by two seconds, as a re-save would. */
void touch (const juce::File& file);

/** Moves a file's modification time on by `milliseconds` (nanoseconds kept), as a re-save
    within the same second would; the framework's own setter writes whole seconds. */
void moveModificationTime (const juce::File& file, int milliseconds);

/** The fourteen callbacks, each recording its call as one line ("stopAudition ''",
    "prepareAudition '/…/a.wav'", "onTrackFocusChanged 1"), with answers a test sets. The
    recorder empties the callbacks again when it goes, if the workspace is still there. */
struct CallbackRecorder
{
    explicit CallbackRecorder (BatchQcWorkspace& workspace);
    ~CallbackRecorder();

    juce::Component::SafePointer<BatchQcWorkspace> workspace;

    std::vector<std::string> calls;
    bool auditionSource = false;
    bool pendingPlay = false;
    bool auditionPending = false;
    /** What getComparisonSlot answers for slots A to D. */
    std::array<BatchQcWorkspace::ComparisonSlot, 4> slots {};

    static std::string named (const char* callback, const juce::File& file);
};

} // namespace quillfen::test

namespace quillfen::test
{

/** Sets LC_NUMERIC to a comma-decimal locale (de_DE.UTF-8) for its lifetime and restores the
    previous one. `active` is false when the locale is not installed. */
struct ScopedCommaDecimalLocale
{
    ScopedCommaDecimalLocale();
    ~ScopedCommaDecimalLocale();

    ScopedCommaDecimalLocale (const ScopedCommaDecimalLocale&) = delete;
    ScopedCommaDecimalLocale& operator= (const ScopedCommaDecimalLocale&) = delete;

    bool active = false;

    /** Skips the calling test when the locale is missing, or fails it when the environment
        says the run provides it (QUILLFEN_REQUIRE_LOCALES=1, set by scripts/test). */
    static void reportMissing();

private:
    std::string previous;
};

} // namespace quillfen::test

namespace quillfen::test
{

/** The highest red value in `area`: the batch inks are greys or warmer, so it tells the
    brightest text apart. */
int brightestRed (const juce::Image& image, juce::Rectangle<int> area);

/** The labels of a JSON list of [seconds, label] markers, checking (as test failures) that
    each is such a pair and that the times never go back. */
juce::StringArray markerLabelsInTimeOrder (const juce::var& markers);

} // namespace quillfen::test
