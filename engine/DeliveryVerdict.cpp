/*
 * Turns a delivery snapshot and the mono-fold measurements into one verdict. evaluate() scores
 * four checks independently and keeps each score in the result; combine() then takes the highest,
 * unless incomplete evidence overrides it. Mono fold passes two gates before its value is compared
 * with the limits: trust in the window counts, then the existence of a usable coefficient. The
 * functions keep no state between calls.
 */
#include "DeliveryVerdict.h"

#include <algorithm>
#include <cmath>

namespace kestovar
{

DeliveryVerdict DeliveryVerdict::evaluate (const DeliverySnapshot& snapshot, const MonoFoldConsequence& monoFold,
                                           MonoFoldEvidence evidence) noexcept
{
    DeliveryVerdict v;
    v.truePeakEvidenceComplete = isTruePeakEvidenceComplete (snapshot);
    v.truePeak = scoreTruePeak (snapshot);
    v.nearFullScale = scoreNearFullScale (snapshot);
    v.monoFoldDistrust = distrustOf (monoFold, evidence);
    v.monoFold = scoreMonoFold (monoFold, evidence);
    v.sustainedDc = scoreSustainedDc (snapshot);

    // Missing true-peak evidence outweighs even an attention score from another check, though the
    // individual scores computed above remain in v.
    v.verdict = v.truePeakEvidenceComplete ? combine ({ v.truePeak, v.nearFullScale, v.monoFold, v.sustainedDc })
                                           : DeliveryScore::incomplete;
    return v;
}

bool DeliveryVerdict::isTruePeakEvidenceComplete (const DeliverySnapshot& s) noexcept
{
    return s.truePeakValid && s.complete;
}

DeliveryScore DeliveryVerdict::scoreTruePeak (const DeliverySnapshot& s) noexcept
{
    // Both comparisons strict: exactly −1.0 is PASS and exactly 0.0 is REVIEW. The settle
    // window lowers only ATTENTION.
    if (s.truePeakDbtp > truePeakAttentionDbtp)
        return s.truePeakInSettleWindow ? DeliveryScore::review : DeliveryScore::attention;
    if (s.truePeakDbtp > truePeakReviewDbtp)
        return DeliveryScore::review;
    return DeliveryScore::pass;
}

DeliveryScore DeliveryVerdict::scoreNearFullScale (const DeliverySnapshot& s) noexcept
{
    // A single clipped frame is enough for review, and no number of them raises this check to
    // attention.
    return s.clipFrames != 0 ? DeliveryScore::review : DeliveryScore::pass;
}

DeliveryScore DeliveryVerdict::scoreSustainedDc (const DeliverySnapshot& s) noexcept
{
    // Without sustained DC the check passes only if the measurement was decisive; otherwise it
    // abstains.
    if (! s.sustainedDc)
        return s.dcDecisive ? DeliveryScore::pass : DeliveryScore::notApplicable;

    // Single precision throughout: a level stored as 0.001f is REVIEW.
    const float level = std::max (s.dcLevelL, s.dcLevelR);
    if (level >= dcAttentionLevel)
        return DeliveryScore::attention;
    if (level >= dcReviewLevel)
        return DeliveryScore::review;
    return DeliveryScore::pass;
}

MonoFoldDistrust DeliveryVerdict::distrustOf (const MonoFoldConsequence& m, MonoFoldEvidence evidence) noexcept
{
    // The first matching reason wins, so a result with both stale and dropped windows reports
    // staleWindows. A disabled check also returns trusted, which is why scoreMonoFold() tests
    // enabled itself.
    if (! m.enabled)
        return MonoFoldDistrust::trusted;
    if (! m.configured)
        return MonoFoldDistrust::notConfigured;
    if (m.staleWindows != 0)
        return MonoFoldDistrust::staleWindows;
    if (m.invalidWindows != 0)
        return MonoFoldDistrust::invalidWindows;
    if (m.nonFiniteWindows != 0)
        return MonoFoldDistrust::nonFiniteWindows;
    if (m.outOfRangeWindows != 0)
        return MonoFoldDistrust::outOfRangeWindows;
    // Windows still pending count as unmeasured for file evidence only; dropped ones count for
    // either kind.
    if (m.droppedWindows != 0 || (evidence == MonoFoldEvidence::file && m.pendingWindows > 0))
        return MonoFoldDistrust::unmeasuredWindows;
    return MonoFoldDistrust::trusted;
}

DeliveryScore DeliveryVerdict::scoreMonoFold (const MonoFoldConsequence& m, MonoFoldEvidence evidence) noexcept
{
    if (! m.enabled)
        return DeliveryScore::notApplicable;
    if (distrustOf (m, evidence) != MonoFoldDistrust::trusted)
        return DeliveryScore::incomplete;
    // Reached only with trusted counts, so a file too short for one window is not applicable
    // rather than incomplete.
    if (evidence == MonoFoldEvidence::file && (m.shorterThanWindow || ! m.finalWindowPublished))
        return DeliveryScore::notApplicable;
    if (m.windowsSeen == 0 || ! hasFiniteWorstFoldCoefficient (m))
        return DeliveryScore::notApplicable;
    return scoreFoldCoefficient (m.worstFoldCoefficient());
}

bool DeliveryVerdict::hasFiniteWorstFoldCoefficient (const MonoFoldConsequence& m) noexcept
{
    if (! m.hasWorst)
        return false;
    // foldCoefficientOf answers 0 for energies it cannot divide by; those windows have no
    // coefficient at all.
    const double energy = m.worstLL + m.worstRR;
    // Testing the sum catches a NaN or infinity in either energy with one check; a silent window,
    // 0 + 0, fails the second condition.
    return std::isfinite (energy) && energy > 0.0 && std::isfinite (m.worstFoldCoefficient());
}

DeliveryScore DeliveryVerdict::scoreFoldCoefficient (double r) noexcept
{
    // Lower coefficients are worse, and both limits are inclusive. A NaN would fail both
    // comparisons and come out as pass, which hasFiniteWorstFoldCoefficient() prevents in
    // scoreMonoFold().
    if (r <= monoFoldAttentionCoefficient)
        return DeliveryScore::attention;
    if (r <= monoFoldReviewCoefficient)
        return DeliveryScore::review;
    return DeliveryScore::pass;
}

DeliveryScore DeliveryVerdict::combine (std::initializer_list<DeliveryScore> scores) noexcept
{
    // An empty list, or one where nothing applies, stays notApplicable. std::max compares the
    // enumerators' values, so reordering DeliveryScore would change which score wins.
    auto highest = DeliveryScore::notApplicable;
    for (const auto score : scores)
    {
        if (score == DeliveryScore::incomplete)
            return DeliveryScore::incomplete;
        highest = std::max (highest, score);
    }
    return highest;
}

} // namespace kestovar
