#pragma once

#include "engine/HistogramAccumulator.h"

/** A file's loudness and crest-factor distributions: short-term loudness over −60..0 LUFS
    and crest factor over 0..30 dB, 60 bins each, one value per 0.2 s, over the whole file. */
struct FileHistograms
{
    static constexpr int bins = 60;
    static constexpr double intervalSeconds = 0.2;

    HistogramAccumulator loudness;
    HistogramAccumulator crest;

    /** Sizes both rings to cover `durationSeconds` (with two seconds to spare) and empties
        them. Allocates. */
    void configureForFile (double durationSeconds);

    /** Empties both in place; their ring length stays. */
    void reset() noexcept;
};
