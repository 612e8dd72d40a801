#pragma once

#include "engine/DeliveryWindow.h"
#include "engine/MonoFoldConsequence.h"

#include <cstdint>

namespace quillfen::test
{

/** What a measured pass holds, for plantWindow. */
struct LivePass
{
    double seconds = 10.0;
    /** NaN: no true-peak value recorded. */
    float truePeakDbtp = -6.0f;
    bool truePeakInSettleWindow = false;
    std::int64_t clipFrames = 0;
    /** Samples the true-peak evaluation lost (0: complete). */
    std::int64_t lostTruePeakSamples = 0;
};

/** Writes `facts` into a delivery window as the feeding thread does (the test is the feeding
    thread): restart, one block, publish. */
void plantWindow (kestovar::DeliveryWindow& window, double rate, const LivePass& facts);

/** An enabled, configured, complete mono fold-down record whose worst window has fold
    coefficient r exactly: LL = RR = 0.5 makes LL + RR = 1 and r = 2·LR. */
MonoFoldConsequence monoFoldRecordWithWorst (double r);

} // namespace quillfen::test
