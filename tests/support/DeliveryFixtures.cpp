/*
 * Builds measurement records from chosen values instead of audio, filling a delivery window
 * through its own calls and a mono fold-down record field by field.
 */
#include "support/DeliveryFixtures.h"

#include <cmath>

namespace quillfen::test
{

void plantWindow (kestovar::DeliveryWindow& window, double rate, const LivePass& facts)
{
    window.restart();
    kestovar::DeliveryBlockFacts block;
    block.frames = (std::int64_t) std::llround (facts.seconds * rate);
    block.rate = rate;
    block.hasTruePeak = ! std::isnan (facts.truePeakDbtp);
    block.truePeakLinear = block.hasTruePeak ? std::pow (10.0, facts.truePeakDbtp / 20.0) : 0.0;
    block.truePeakPosition = 1000.0;
    // The peak is placed at sample 1000, so a settle span of 2000 samples covers it and a span of
    // 0 does not.
    block.settleSamples = facts.truePeakInSettleWindow ? 2000 : 0;
    block.clipFrames = facts.clipFrames;
    if (facts.lostTruePeakSamples > 0)
        window.noteLostTruePeakInput (facts.lostTruePeakSamples);
    window.foldInBlock (block);
    window.publish();
}

MonoFoldConsequence monoFoldRecordWithWorst (double r)
{
    MonoFoldConsequence m;
    m.enabled = true;
    m.configured = true;
    m.windowsSeen = 100;
    m.finalWindowPublished = true;
    m.hasWorst = true;
    m.worstLL = 0.5;
    m.worstRR = 0.5;
    m.worstLR = r / 2.0;
    return m;
}

} // namespace quillfen::test
