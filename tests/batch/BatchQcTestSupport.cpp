/*
 * Helpers shared by the batch tests, for putting a BatchQcWorkspace into a known state and
 * observing what it does. Some prepare input: an analysis result built without analysing audio,
 * files with shifted modification times, a process-wide numeric locale held for a scope.
 * CallbackRecorder takes the editor's place by filling the workspace's callbacks, so a test drives
 * the workspace and then compares the recorded lines. The remaining helpers wait for file work to
 * settle or read back results from pixels and marker lists, reporting bad data as test failures.
 */
#include "BatchQcTestSupport.h"

#include "support/processor/ProcessorHarness.h"

#include <clocale>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>

namespace quillfen::test
{

FileAnalysisResult analysedResult (double seconds, double rate)
{
    FileAnalysisResult result;
    result.hasResult = true;
    result.analysisId = 1;
    result.seconds = seconds;
    result.sampleRate = rate;
    result.numChannels = 2;
    // Each column is symmetric about zero and slightly taller than the one before: column 0 spans
    // -0.25 to 0.25, column 100 spans -0.3 to 0.3.
    for (int i = 0; i < FileAnalysis::waveColumns; ++i)
        result.wave.push_back ({ -0.25f - 0.0005f * (float) i, 0.25f + 0.0005f * (float) i });
    return result;
}

bool filesSettled (BatchQcWorkspace& workspace)
{
    // Polls as the workspace's timer does, only more often.
    return waitUntil ([&workspace]
    {
        // Polling comes before the two flags are read, so work that has just finished is taken
        // over in the same round.
        workspace.pollFiles();
        return ! workspace.isRestoring() && ! workspace.isWritingFiles();
    });
}

void touch (const juce::File& file)
{
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (2.0)));
}

void moveModificationTime (const juce::File& file, int milliseconds)
{
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    auto modified = info.st_mtim;
    // Whole seconds are carried out of the sum: 900 ms plus 200 ms gives 1,100,000,000 ns, which
    // is one second more and 100,000,000 ns left.
    const long long nanoseconds = (long long) modified.tv_nsec + (long long) milliseconds * 1000000LL;
    modified.tv_sec += (time_t) (nanoseconds / 1000000000LL);
    modified.tv_nsec = (long) (nanoseconds % 1000000000LL);
    // Division truncates towards zero, so moving backwards can leave a negative remainder, which
    // utimensat rejects. 100 ms minus 300 ms leaves -200,000,000 ns; borrowing a second makes it
    // 800,000,000.
    if (modified.tv_nsec < 0)
    {
        modified.tv_nsec += 1000000000L;
        modified.tv_sec -= 1;
    }
    // The call sets both times, so the access time just read is handed back unchanged.
    const struct timespec times[2] = { info.st_atim, modified };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

std::string CallbackRecorder::named (const char* callback, const juce::File& file)
{
    return std::string (callback) + " '" + file.getFullPathName().toStdString() + "'";
}

CallbackRecorder::~CallbackRecorder()
{
    // The callbacks capture this recorder, so they must not outlive it. The pointer is null when
    // the workspace was deleted first.
    if (auto* w = workspace.getComponent())
    {
        w->onTrackFocusChanged = nullptr;
        w->getComparisonSlot = nullptr;
        w->loadIntoSlot = nullptr;
        w->prepareAudition = nullptr;
        w->analyseSingleFile = nullptr;
        w->playAudition = nullptr;
        w->setAuditionCursor = nullptr;
        w->stopAudition = nullptr;
        w->switchAudition = nullptr;
        w->isAuditionPlaying = nullptr;
        w->clearAudition = nullptr;
        w->isAuditionSource = nullptr;
        w->isPendingAuditionPlay = nullptr;
        w->isAuditionPending = nullptr;
    }
}

CallbackRecorder::CallbackRecorder (BatchQcWorkspace& w)
    : workspace (&w)
{
    w.onTrackFocusChanged = [this] (bool focused) { calls.emplace_back (focused ? "onTrackFocusChanged 1" : "onTrackFocusChanged 0"); };
    w.getComparisonSlot = [this] (int slot, const juce::File& f)
    {
        calls.push_back (named ("getComparisonSlot", f) + " " + std::to_string (slot));
        // The slot indexes the four answers directly, so it has to be 0 to 3.
        return slots[(size_t) slot];
    };
    w.loadIntoSlot = [this] (int slot, const juce::File& f) { calls.push_back (named ("loadIntoSlot", f) + " " + std::to_string (slot)); };
    w.prepareAudition = [this] (const juce::File& f) { calls.push_back (named ("prepareAudition", f)); };
    w.analyseSingleFile = [this] (const juce::File& f) { calls.push_back (named ("analyseSingleFile", f)); return true; };
    w.playAudition = [this] (const juce::File& f, double s)
    {
        // Three fixed decimals keep the line predictable for comparison: 1.5 is recorded as
        // "1.500".
        calls.push_back (named ("playAudition", f) + " " + juce::String (s, 3).toStdString());
    };
    w.setAuditionCursor = [this] (const juce::File& f, double s)
    {
        calls.push_back (named ("setAuditionCursor", f) + " " + juce::String (s, 3).toStdString());
    };
    w.stopAudition = [this] (const juce::File& f) { calls.push_back (named ("stopAudition", f)); };
    w.switchAudition = [this] (const juce::File& f, double, bool, std::shared_ptr<FileSession>)
    {
        calls.push_back (named ("switchAudition", f));
    };
    w.isAuditionPlaying = [this] (const juce::File& f) { calls.push_back (named ("isAuditionPlaying", f)); return false; };
    w.clearAudition = [this] { calls.push_back ("clearAudition"); };
    // These last three answer from the recorder's fields and add no line to `calls`.
    w.isAuditionSource = [this] (const juce::File&) { return auditionSource; };
    w.isPendingAuditionPlay = [this] { return pendingPlay; };
    w.isAuditionPending = [this] { return auditionPending; };
}

} // namespace quillfen::test

namespace quillfen::test
{

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale()
{
    // A null locale only queries. The name is copied at once because the next setlocale may
    // overwrite the returned string.
    if (const char* current = std::setlocale (LC_NUMERIC, nullptr))
        previous = current;
    // On failure setlocale returns null and leaves the current locale in force.
    active = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale()
{
    std::setlocale (LC_NUMERIC, previous.empty() ? "C" : previous.c_str());
}

void ScopedCommaDecimalLocale::reportMissing()
{
    const char* required = std::getenv ("QUILLFEN_REQUIRE_LOCALES");
    // FAIL and GTEST_SKIP return from this function only, so the calling test has to return by
    // itself afterwards.
    if (required != nullptr && std::string (required) == "1")
        FAIL() << "de_DE.UTF-8 is not installed, but QUILLFEN_REQUIRE_LOCALES=1 says it is";
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
}

} // namespace quillfen::test

namespace quillfen::test
{

int brightestRed (const juce::Image& image, juce::Rectangle<int> area)
{
    int brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());
    return brightest;
}

juce::StringArray markerLabelsInTimeOrder (const juce::var& markers)
{
    juce::StringArray labels;
    const auto* list = markers.getArray();
    if (list == nullptr)
    {
        ADD_FAILURE() << "the markers are not a list";
        return labels;
    }
    // Starting below zero lets a first marker at 0 s pass; equal times pass too.
    double previous = -1.0;
    for (const auto& marker : *list)
    {
        EXPECT_EQ (marker.size(), 2);
        EXPECT_GE ((double) marker[0], previous);
        previous = (double) marker[0];
        labels.add (marker[1].toString());
    }
    return labels;
}

} // namespace quillfen::test
