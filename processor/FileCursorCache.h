#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/** The meter values of a file every 0.1 s, for meters that follow the file cursor.

    The analysis thread appends frames without a lock into storage reserved before its pass;
    readers index them only once the analysis is ready, when nothing appends any more. */
struct FileCursorCache
{
    static constexpr double strideSeconds = 0.1;

    struct Frame
    {
        float momentaryLufs = -144.0f;
        float shortTermLufs = -144.0f;
        float crestDb = -144.0f;
        float correlation = 1.0f;
        float width = 0.0f;
        float balance = 0.0f;
    };

    std::vector<Frame> frames;

    /** Empties the frames and releases their memory. */
    void release() { std::vector<Frame>().swap (frames); }

    /** Empties the frames and reserves room for a file of `durationSeconds`. */
    void reserveFor (double durationSeconds)
    {
        release();
        frames.reserve ((size_t) std::max (durationSeconds / strideSeconds, 1.0) + 4);
    }

    /** Index of the frame for cursor time `seconds`; only valid when frames exist. */
    std::size_t indexFor (double seconds) const noexcept
    {
        const auto index = (long long) std::llround (std::max (seconds, 0.0) / strideSeconds);
        return (std::size_t) std::clamp<long long> (index, 0, (long long) frames.size() - 1);
    }
};
