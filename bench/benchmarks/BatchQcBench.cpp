/*
 * Pumps the message loop and polls a workspace by turns until its restore and writes finish,
 * timing only the polls.
 */
#include "BatchQcBench.h"

#include <algorithm>

namespace quillfen::bench
{

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double settleFiles (BatchQcWorkspace& workspace)
{
    double longestPoll = 0.0;
    auto* messages = juce::MessageManager::getInstance();
    while (workspace.isRestoring() || workspace.isWritingFiles())
    {
        messages->runDispatchLoopUntil (1);
        // Started after the dispatch, so time spent in the message loop stays out of the result.
        const auto start = nowMs();
        workspace.pollFiles();
        longestPoll = std::max (longestPoll, nowMs() - start);
    }
    return longestPoll;
}

} // namespace quillfen::bench
