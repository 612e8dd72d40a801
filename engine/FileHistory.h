#pragma once

#include <cstddef>

/** The metric histories an analyzer keeps, in the order of KestovarAnalyzer::history and of
    every store that copies them. */
namespace FileHistory
{
    enum class Series : int
    {
        shortTermLufs = 0,
        integratedLufs = 1,
        loudnessRange = 2,
        crestDb = 3,
        correlation = 4,
        truePeakDbtp = 5
    };

    constexpr int seriesCount = 6;

    constexpr std::size_t indexOf (Series series) noexcept { return static_cast<std::size_t> (series); }
}
