#pragma once

#include "engine/KestovarAnalyzer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

/** Stands in for the true-peak tracker's consumption: each chunk takes the next scripted
    set of results (valid results with their stream positions, pairs consumed, input lost,
    a new tracker stream), so the delivery stages can be driven with chosen values. */
struct KestovarAnalyzerTestProbe
{
    struct Result
    {
        double value = 0.0;
        double position = 0.0;
    };

    struct Chunk
    {
        std::vector<Result> valid;
        int consumed = -1; // −1: as many as valid
        std::int64_t lost = 0;
        bool resynchronised = false;
    };

    std::deque<Chunk> script;
    /** Used for chunks once the script has run out (takes the chunk length). */
    std::function<Chunk (int)> generate;

    void attach (KestovarAnalyzer& analyzer)
    {
        analyzer.truePeakSourceForTesting = &feed;
        analyzer.truePeakSourceContext = this;
    }

    /** Valid results v at consecutive stream positions from `firstPosition`, one chunk. */
    static Chunk consecutive (const std::vector<double>& values, double firstPosition)
    {
        Chunk c;
        for (size_t i = 0; i < values.size(); ++i)
            c.valid.push_back ({ values[i], firstPosition + (double) i });
        return c;
    }

    static std::int64_t truePeakClock (const KestovarAnalyzer& a) { return a.truePeakClock; }

    static void feed (KestovarAnalyzer& a, void* context, int length)
    {
        auto& self = *static_cast<KestovarAnalyzerTestProbe*> (context);
        Chunk chunk;
        if (! self.script.empty())
        {
            chunk = self.script.front();
            self.script.pop_front();
        }
        else if (self.generate)
        {
            chunk = self.generate (length);
        }
        else
        {
            return;
        }

        const int n = (int) std::min (chunk.valid.size(), a.truePeakValues.size());
        for (int i = 0; i < n; ++i)
        {
            a.truePeakValues[(size_t) i] = chunk.valid[(size_t) i].value;
            a.truePeakPositions[(size_t) i] = chunk.valid[(size_t) i].position;
        }
        a.collectedTruePeakCount = n;
        a.consumedTruePeakPairs = chunk.consumed < 0 ? n : chunk.consumed;
        a.truePeakSamplesLost = chunk.lost;
        a.truePeakResynchronised = chunk.resynchronised;
    }
};
