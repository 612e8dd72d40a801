#pragma once

#include "DeliveryWindow.h"
#include "MonoFoldConsequence.h"

#include <initializer_list>

namespace kestovar
{

/** The one scale every delivery check and every delivery verdict is scored on. A verdict
    is the highest score of its checks, except that INCOMPLETE replaces the whole
    evaluation; a check that does not apply sits below PASS and so never moves it. The
    values are the codes the status bar, the DELIVERY view and Batch QC store. */
enum class DeliveryScore : int
{
    incomplete = -2,
    notApplicable = -1,
    pass = 0,
    review = 1,
    attention = 2
};

/** Where a mono fold-down record comes from. A whole-file record carries end-of-file
    facts (windows still unread, a file shorter than one window, the final window) that a
    live record does not have. */
enum class MonoFoldEvidence
{
    live,
    file
};

/** Why a mono fold-down record cannot be trusted, the first reason that applies in this
    order; `trusted` when it can (a record that is not enabled is always trusted: it is
    simply not judged). */
enum class MonoFoldDistrust
{
    trusted,
    notConfigured,
    staleWindows,         ///< windows of a retired analysis generation
    invalidWindows,       ///< corrupted measurement arithmetic
    nonFiniteWindows,
    outOfRangeWindows,
    unmeasuredWindows     ///< dropped windows, or windows a file result left unread
};

/** The delivery judgement of one scope: the four scored checks, the INCOMPLETE rules and
    their combination, from the scope's DeliverySnapshot and MonoFoldConsequence alone.

    The thresholds are the delivery thresholds shared by the live status bar, the DELIVERY
    view and Batch QC. Deciding whether a scope has anything to judge at all (no trusted
    file result, no host transport position) is left to the caller, which then shows NOT
    MEASURED instead of calling this. Plain functions of their arguments: callable from any
    thread, never allocating. */
struct DeliveryVerdict
{
    //==============================================================================
    // Thresholds.

    /** A true peak above this (strictly, in single precision) is REVIEW. */
    static constexpr float truePeakReviewDbtp = -1.0f;
    /** A true peak above this is ATTENTION, or REVIEW when the maximum lies in the
        transport-start settle window. */
    static constexpr float truePeakAttentionDbtp = 0.0f;
    /** Fold coefficient r at or below which the mono fold-down loses 1 dB more than an
        uncorrelated pair: REVIEW. */
    static constexpr double monoFoldReviewCoefficient = MonoFoldConsequence::regionThreshold;
    /** r at or below which the loss reaches 5 dB: 10^(−5/10) − 1. ATTENTION. */
    static constexpr double monoFoldAttentionCoefficient = -0.6837722339831621;
    /** Sustained DC at or above this level (linear, single precision, −60 dBFS): REVIEW. */
    static constexpr float dcReviewLevel = 0.001f;
    /** Sustained DC at or above this level (−40 dBFS): ATTENTION. */
    static constexpr float dcAttentionLevel = 0.01f;

    //==============================================================================
    // The judgement of one scope, as evaluate() fills it.

    DeliveryScore truePeak = DeliveryScore::pass;
    DeliveryScore nearFullScale = DeliveryScore::pass;
    /** INCOMPLETE when the record is enabled but distrusted. */
    DeliveryScore monoFold = DeliveryScore::notApplicable;
    DeliveryScore sustainedDc = DeliveryScore::notApplicable;
    /** The snapshot holds a true-peak maximum and its evaluation skipped no samples. */
    bool truePeakEvidenceComplete = false;
    MonoFoldDistrust monoFoldDistrust = MonoFoldDistrust::trusted;
    /** INCOMPLETE, PASS, REVIEW or ATTENTION. */
    DeliveryScore verdict = DeliveryScore::incomplete;

    /** Judges one scope. The verdict is INCOMPLETE when the true-peak evidence is
        incomplete or the mono-fold check is INCOMPLETE; otherwise the highest of the four
        checks. The individual checks are always scored, so that a caller can show them. */
    static DeliveryVerdict evaluate (const DeliverySnapshot& snapshot, const MonoFoldConsequence& monoFold,
                                     MonoFoldEvidence evidence) noexcept;

    //==============================================================================
    // The pieces of evaluate(), for callers that present the checks one by one.

    /** True when `truePeakValid` and `complete` are both set: the scope's highest true
        peak is known and no sample escaped the search for it. */
    static bool isTruePeakEvidenceComplete (const DeliverySnapshot&) noexcept;

    /** The recorded maximum `truePeakDbtp`: ATTENTION above 0.0 dBTP outside the settle
        window, REVIEW above 0.0 inside it or above −1.0, else PASS. Never not-applicable;
        whether the maximum covers the scope is isTruePeakEvidenceComplete(). */
    static DeliveryScore scoreTruePeak (const DeliverySnapshot&) noexcept;

    /** REVIEW when any frame reached 0.999 of full scale (`clipFrames` not 0), else PASS. */
    static DeliveryScore scoreNearFullScale (const DeliverySnapshot&) noexcept;

    /** With `sustainedDc` set, the larger of `dcLevelL` and `dcLevelR`: ATTENTION from
        0.01, REVIEW from 0.001, else PASS. Without it PASS once `dcDecisive` (the window
        was long enough for an absent flag to be a finding), else not applicable. */
    static DeliveryScore scoreSustainedDc (const DeliverySnapshot&) noexcept;

    /** The first reason the record cannot be trusted, or `trusted`. Only an enabled record
        is examined: not configured, or any stale, invalid, non-finite, out-of-range or
        dropped window; from a file also any window left unread (`pendingWindows`). */
    static MonoFoldDistrust distrustOf (const MonoFoldConsequence&, MonoFoldEvidence) noexcept;

    /** The mono fold-down check: not applicable for a record that is not enabled;
        INCOMPLETE for a distrusted one; not applicable when there is nothing to judge
        (from a file: shorter than one window or no final window; no window seen, no worst
        window, or no finite worst fold coefficient: hasFiniteWorstFoldCoefficient());
        otherwise the worst window's fold coefficient r = 2·LR / (LL + RR) by
        scoreFoldCoefficient(). */
    static DeliveryScore scoreMonoFold (const MonoFoldConsequence&, MonoFoldEvidence) noexcept;

    /** True when the record holds a worst window whose mean energies LL + RR are a finite
        number above 0 and whose fold coefficient r is finite: the window a mono fold-down
        check can be scored on, trusted or not. */
    static bool hasFiniteWorstFoldCoefficient (const MonoFoldConsequence&) noexcept;

    /** ATTENTION at or below −0.6837722339831621 (5 dB), REVIEW at or below
        −0.2056717652757185 (1 dB), else PASS. */
    static DeliveryScore scoreFoldCoefficient (double r) noexcept;

    /** The combination: INCOMPLETE when any score is INCOMPLETE, otherwise the highest
        score (not applicable when every score is). An empty list is not applicable. */
    static DeliveryScore combine (std::initializer_list<DeliveryScore> scores) noexcept;
};

} // namespace kestovar
