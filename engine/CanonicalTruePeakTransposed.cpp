/*
 * Copies the row-major weight table with its indices swapped into one const global, whose
 * constructor is the only writer.
 */
#include "CanonicalTruePeakTransposed.h"
#include "CanonicalTruePeakTables.h"

namespace kestovar::dsp::detail
{

CanonicalTruePeakTransposed::CanonicalTruePeakTransposed() noexcept
{
    for (int k = 0; k < taps; ++k)
        for (int j = 0; j < powers; ++j)
            byTap[k][j] = kCanonicalTruePeakPoly[j][k];
}

const CanonicalTruePeakTransposed kCanonicalTruePeakByTap;

} // namespace kestovar::dsp::detail
