/*
 * Makes an AAC round trip of one track with external command-line tools. The constructor prepares
 * the folder, the session and the output path before it starts the thread, so the thread finds
 * them complete. The thread tries the system converter first, then the ffmpeg candidates, and
 * publishes the outcome through the atomic status after its last file operation. An exit request
 * stops the chain between steps and is also passed to the tool that is running.
 */
#include "batch/BatchQcAacPreview.h"

#include "batch/ChildProcessRunner.h"
#include "engine/ThreadScheduling.h"
#include "processor/PrivateTemporaryFolder.h"

#include <cmath>
#include <sys/stat.h>
#include <utility>

BatchQcAacPreview::BatchQcAacPreview (juce::File sourceFile, double rate, double length, Tools toolsToUse,
                                      std::function<void (const juce::File&)> removeFolder)
    : juce::Thread ("Quillfen AAC preview"),
      source (std::move (sourceFile)),
      sampleRate (rate),
      seconds (length),
      tools (std::move (toolsToUse))
{
    const auto folder = PrivateTemporaryFolder::create (folderPrefix, tools.temporaryParent);
    if (folder == juce::File())
    {
        // No thread exists yet, so this store has no rival writer; the session stays null and both
        // paths stay empty.
        status.store (failed, std::memory_order_release);
        return;
    }

    tempFolder = folder;
    session = FileSession::createOwningFolder (tempFolder, std::move (removeFolder));
    decodedFile = tempFolder.getChildFile (decodedName);

    // Must come last: run() reads the paths set above. A failed start leaves no thread to write
    // the status, so it is written here.
    if (! startThread (juce::Thread::Priority::low))
        status.store (failed, std::memory_order_release);
}

BatchQcAacPreview::BatchQcAacPreview (juce::File sourceFile, double rate, double length)
    : BatchQcAacPreview (std::move (sourceFile), rate, length, Tools {})
{
}

BatchQcAacPreview::~BatchQcAacPreview()
{
    // Members are destroyed after this body, and run() still reads the paths and tools, so the
    // thread has to stop first.
    stopThread (stopTimeoutMs);
}

bool BatchQcAacPreview::isRegularFile (const juce::String& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes while a dangling one fails.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String BatchQcAacPreview::converterFormat (double rate)
{
    if (rate > 48000.0)
        return "LEF32@" + juce::String (toolRate (rate));
    return "0";
}

int BatchQcAacPreview::toolRate (double rate)
{
    // 88200 and 176400 leave no remainder and give 44100; 96000 leaves 7800 and gives 48000.
    if (rate > 48000.0)
        return std::fmod (rate, 44100.0) == 0.0 ? 44100 : 48000;
    return (int) rate;
}

std::vector<juce::StringArray> BatchQcAacPreview::converterSteps (const juce::String& converter,
                                                                  const juce::File& sourceFile, const juce::File& caf,
                                                                  const juce::File& m4a, const juce::File& decoded,
                                                                  double rate)
{
    // The first step generates the Sound Check data into the CAF file, which the second step reads
    // when it encodes; the steps cannot be swapped or merged without losing it.
    juce::StringArray toCaf { converter, sourceFile.getFullPathName(), caf.getFullPathName(), "-d",
                              converterFormat (rate), "-f", "caff", "--soundcheck-generate" };
    if (rate > 48000.0)
        toCaf.addArray (juce::StringArray { "--src-complexity", "bats", "-r", "127" });

    return { toCaf,
             { converter, caf.getFullPathName(), m4a.getFullPathName(), "-d", "aac", "-f", "m4af", "-u", "pgcm", "2",
               "--soundcheck-read", "-b", "256000", "-q", "127", "-s", "2" },
             { converter, m4a.getFullPathName(), decoded.getFullPathName(), "-d", "LEF32", "-f", "WAVE" } };
}

// "-y" lets a run replace files left by an earlier failed attempt, and "-nostdin" keeps ffmpeg
// from reading the terminal. The "-t" limit, 3.500000000 for a 3.5 s track, cuts off padding that
// AAC coding can add at the end.
std::vector<juce::StringArray> BatchQcAacPreview::ffmpegSteps (const juce::String& ffmpeg, const juce::File& sourceFile,
                                                               const juce::File& m4a, const juce::File& decoded,
                                                               double rate, double length)
{
    // The framework writes doubles in the classic locale whatever LC_NUMERIC says.
    return { { ffmpeg, "-nostdin", "-v", "error", "-y", "-i", sourceFile.getFullPathName(), "-map", "0:a:0", "-c:a",
               "aac", "-b:a", "256k", "-ar", juce::String (toolRate (rate)), m4a.getFullPathName() },
             { ffmpeg, "-nostdin", "-v", "error", "-y", "-i", m4a.getFullPathName(), "-t", juce::String (length, 9),
               "-c:a", "pcm_f32le", decoded.getFullPathName() } };
}

bool BatchQcAacPreview::invoke (const juce::StringArray& args)
{
    if (threadShouldExit() || args.isEmpty())
        return false;

    ChildProcessRunner::Options options;
    // Lets a stop request reach a tool in progress, which could otherwise run up to the far longer
    // step limit.
    options.shouldStop = [this] { return threadShouldExit(); };
    options.timeLimitMs = tools.stepLimitMs;
    return ChildProcessRunner::runToSuccess (args, options);
}

bool BatchQcAacPreview::runSteps (const std::vector<juce::StringArray>& steps)
{
    for (const auto& step : steps)
        if (! invoke (step))
            return false;
    return true;
}

void BatchQcAacPreview::run()
{
    // The converters started from here take this thread's scheduling.
    kestovar::ThreadScheduling::enterBackgroundWork();

    const auto caf = tempFolder.getChildFile (cafName);
    const auto m4a = tempFolder.getChildFile (m4aName);
    auto outcome = failed;

    if (isRegularFile (tools.converter)
        && runSteps (converterSteps (tools.converter, source, caf, m4a, decodedFile, sampleRate)))
    {
        outcome = appleEncoder;
    }
    else if (! threadShouldExit())
    {
        // A false from runSteps can also mean an exit request, which is why ffmpeg is tried only
        // when none is pending. A candidate that fails partway gives way to the next one.
        for (const auto& candidate : tools.ffmpegCandidates)
        {
            if (! isRegularFile (candidate))
                continue;
            if (runSteps (ffmpegSteps (candidate, source, m4a, decodedFile, sampleRate, seconds)))
            {
                outcome = ffmpegEncoder;
                break;
            }
        }
    }

    // The intermediates go on success and failure alike, since the session analyses only the
    // decoded file.
    caf.deleteFile();
    m4a.deleteFile();
    // The release order makes the finished files visible to a reader that loads the status with
    // acquire, so no file work may follow it.
    status.store (outcome, std::memory_order_release);
}
