#pragma once

#include <cstdint>

/** A session's loudness MATCH result: the gain in force and how it came about, with the keys
    of the analysis and the reference it was computed for. A plain record; its defaults are
    the state of a new or wiped session. */
struct LoudnessMatchCache
{
    bool active = false;         ///< a gain is in force
    bool limited = false;        ///< a positive gain was cut to the true-peak headroom
    float gainDb = 0.0f;         ///< the gain applied, within −60..+24
    float requestedDb = 0.0f;    ///< the gain asked for before the headroom cut
    float shortfallDb = 0.0f;    ///< requestedDb − gainDb; positive only when limited
    bool paired = false;         ///< the gain comes from a REF-slot pair
    float pairLufs = -144.0f;    ///< the pair's common target (−144 none)
    float pairOffsetDb = 0.0f;   ///< the pair's offset
    std::uint64_t analysisKey = 0;  ///< the session's analysis id it was computed for
    std::uint64_t referenceKey = 0; ///< the identity of the reference it was computed against
};

/** Leaves `cache` without a gain, keeping the keys it was computed for: the values go back
    to their defaults, analysisKey and referenceKey stay. */
inline void clearMatchValues (LoudnessMatchCache& cache) noexcept
{
    const LoudnessMatchCache none;
    cache.active = none.active;
    cache.limited = none.limited;
    cache.paired = none.paired;
    cache.gainDb = none.gainDb;
    cache.requestedDb = none.requestedDb;
    cache.shortfallDb = none.shortfallDb;
    cache.pairLufs = none.pairLufs;
    cache.pairOffsetDb = none.pairOffsetDb;
}
