// The shared delivery judgement: every check scored at and on both sides of its boundaries
// (true peak and DC in single precision, the mono fold in double), the INCOMPLETE rules, and
// the combination in which a check that does not apply never moves the verdict.
#include "engine/DeliveryVerdict.h"
#include "support/DeliveryFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace DeliveryVerdictTests
{
namespace
{

using kestovar::DeliveryScore;
using kestovar::DeliverySnapshot;
using kestovar::DeliveryVerdict;
using kestovar::MonoFoldDistrust;
using kestovar::MonoFoldEvidence;
using quillfen::test::monoFoldRecordWithWorst;

namespace
{
    // These short names are what the bare words in the expectation tables refer to, so a table row
    // reads as input followed by score.
    constexpr auto incomplete = DeliveryScore::incomplete;
    constexpr auto notApplicable = DeliveryScore::notApplicable;
    constexpr auto pass = DeliveryScore::pass;
    constexpr auto review = DeliveryScore::review;
    constexpr auto attention = DeliveryScore::attention;

    // inf gives nextafter its direction and also serves as a bad energy value. noValue is a bad
    // energy too, and in the combination table it marks a row without a mono fold record.
    const double inf = std::numeric_limits<double>::infinity();
    const double noValue = std::numeric_limits<double>::quiet_NaN();

    // One representable step to either side of a threshold separates "above" from "at or above",
    // which a rounded decimal could not do. above (-1.0f) is about −0.99999994 and below (-1.0f)
    // about −1.0000001. above (0.0f) is the smallest subnormal float, so the comparison must run
    // without flushing subnormals to zero.
    float above (float x) { return std::nextafter (x, std::numeric_limits<float>::infinity()); }
    float below (float x) { return std::nextafter (x, -std::numeric_limits<float>::infinity()); }
    // The fold coefficient is compared in double, so its neighbours must be double steps. Near
    // −0.2057 such a step is about 2.8e-17; a float step there, about 1.5e-8, would skip over
    // millions of values next to the boundary.
    double aboveD (double x) { return std::nextafter (x, inf); }
    double belowD (double x) { return std::nextafter (x, -inf); }

    /** A scope that passes everything: a measured true peak of −6 dBTP, no clipped frame, no
        DC flag after a decisive wait. */
    DeliverySnapshot cleanSnapshot()
    {
        // Tests start here and change the fields under test, so a different verdict can be traced
        // to that change. truePeakValid and complete must both stay true, or evaluate answers
        // INCOMPLETE whatever the checks say. dcDecisive lets an unflagged DC check score pass
        // instead of notApplicable.
        DeliverySnapshot s;
        s.measured = true;
        s.elapsedSeconds = 30.0;
        s.truePeakValid = true;
        s.truePeakDbtp = -6.0f;
        s.complete = true;
        s.dcDecisive = true;
        return s;
    }

    /** The loss of a mono fold-down beyond the uncorrelated case, written out. */
    double excessLossDb (double r) { return -10.0 * std::log10 (1.0 + r); }
}

//==============================================================================
TEST (DeliveryVerdictThresholds, MonoFoldBoundariesAreTheOneAndFiveDecibelLosses)
{
    // Each constant solves loss = −10·log10(1 + r) for r. A loss of 1 dB gives r = 10^(−0.1) − 1 ≈
    // −0.2057, and 5 dB gives r = 10^(−0.5) − 1 ≈ −0.6838. A larger loss therefore means a smaller
    // coefficient.
    EXPECT_NEAR (DeliveryVerdict::monoFoldReviewCoefficient, std::pow (10.0, -1.0 / 10.0) - 1.0, 1.0e-15);
    EXPECT_NEAR (DeliveryVerdict::monoFoldAttentionCoefficient, std::pow (10.0, -5.0 / 10.0) - 1.0, 1.0e-15);
    // Putting the constants back into the loss formula catches a slip in the inversion itself. The
    // tolerance is wider than above because the logarithm adds its own rounding.
    EXPECT_NEAR (excessLossDb (DeliveryVerdict::monoFoldReviewCoefficient), 1.0, 1.0e-12);
    EXPECT_NEAR (excessLossDb (DeliveryVerdict::monoFoldAttentionCoefficient), 5.0, 1.0e-12);
    // Compared exactly, since a difference of one rounding step would let a window reach REVIEW
    // without reaching the log's threshold, or the other way round.
    EXPECT_EQ (DeliveryVerdict::monoFoldReviewCoefficient, MonoFoldConsequence::regionThreshold)
        << "the verdict's 1 dB boundary is the one the region log opens at";
    // The levels are amplitudes, hence the factor 20: 0.001 is −60 dB and 0.01 is −40 dB. They are
    // stored as floats, which hold neither decimal exactly, so a looser tolerance is needed.
    EXPECT_NEAR (20.0 * std::log10 ((double) DeliveryVerdict::dcReviewLevel), -60.0, 1.0e-4);
    EXPECT_NEAR (20.0 * std::log10 ((double) DeliveryVerdict::dcAttentionLevel), -40.0, 1.0e-4);
}

//==============================================================================
struct TruePeakCase
{
    // Kept as float so that a neighbouring value from above or below reaches the snapshot
    // unchanged.
    float dbtp;
    bool inSettleWindow;
    DeliveryScore expected;
};

// Both limits are strict, so a peak exactly on a limit keeps the milder score. Inside the settle
// window the score is capped at REVIEW: 0.1 dBTP is ATTENTION outside it and REVIEW within, while
// −0.5 dBTP is REVIEW in both.
TEST (DeliveryVerdictChecks, TruePeakIsReviewAboveMinusOneAndAttentionAboveZeroOutsideTheSettleWindow)
{
    const TruePeakCase cases[] {
        { -144.0f, false, pass },
        { below (-1.0f), false, pass },
        { -1.0f, false, pass },             // strictly above only
        { above (-1.0f), false, review },
        { -0.5f, false, review },
        { 0.0f, false, review },            // exactly 0.0 is REVIEW
        { above (0.0f), false, attention },
        { 0.1f, false, attention },
        { 3.0f, false, attention },
        // The settle window lowers ATTENTION to REVIEW and nothing else.
        { -1.0f, true, pass },
        { -0.5f, true, review },
        { 0.0f, true, review },
        { above (0.0f), true, review },
        { 0.1f, true, review },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.truePeakDbtp = c.dbtp;
        s.truePeakInSettleWindow = c.inSettleWindow;
        EXPECT_EQ (DeliveryVerdict::scoreTruePeak (s), c.expected) << c.dbtp << " dBTP, settle " << c.inSettleWindow;
        // With an empty mono fold record that check does not apply, and the clean snapshot passes
        // the other two, so the overall verdict must equal the true-peak score.
        EXPECT_EQ (DeliveryVerdict::evaluate (s, {}, MonoFoldEvidence::live).verdict, c.expected) << c.dbtp;
    }
}

// The score depends on whether the count is zero, not on its size: one frame and 2,880,000 frames,
// a minute at 48 kHz, both give REVIEW. More clipping cannot raise this check to ATTENTION.
TEST (DeliveryVerdictChecks, AnyFrameAtFullScaleIsReviewAndNeverMore)
{
    // The first element has to spell out the pair type. The braced elements after it have no type
    // of their own and take it from the first.
    for (const auto& [frames, expected] : { std::pair<std::int64_t, DeliveryScore> { 0, pass }, { 1, review },
                                            { 48000 * 60, review } })
    {
        auto s = cleanSnapshot();
        s.clipFrames = frames;
        EXPECT_EQ (DeliveryVerdict::scoreNearFullScale (s), expected) << frames;
        EXPECT_EQ (DeliveryVerdict::evaluate (s, {}, MonoFoldEvidence::file).verdict, expected) << frames;
    }
}

struct DcCase
{
    // sustained is the flag itself. decisive tells whether the absence of a flag means anything,
    // so it matters only when sustained is false.
    bool sustained;
    bool decisive;
    float levelL, levelR;
    DeliveryScore expected;
};

TEST (DeliveryVerdictChecks, SustainedDcIsScoredByTheLargerChannelInSinglePrecision)
{
    const DcCase cases[] {
        // Not flagged: a finding only once the window was long enough.
        { false, false, 0.0f, 0.0f, notApplicable },
        { false, true, 0.0f, 0.0f, pass },
        { false, true, 0.5f, 0.5f, pass },               // levels are read only for a flag
        // Flagged: the larger level against 0.001 and 0.01, both inclusive.
        { true, false, 0.0005f, 0.0f, pass },
        { true, true, below (0.001f), 0.0f, pass },
        { true, true, 0.001f, 0.0f, review },
        { true, true, 0.0f, 0.001f, review },
        { true, true, above (0.001f), 0.0f, review },
        { true, true, below (0.01f), 0.0f, review },
        { true, true, 0.0f, below (0.01f), review },
        { true, true, 0.01f, 0.0f, attention },
        { true, true, 0.0005f, 0.01f, attention },
        { true, true, 0.5f, 0.0f, attention },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.sustainedDc = c.sustained;
        s.dcDecisive = c.decisive;
        s.dcLevelL = c.levelL;
        s.dcLevelR = c.levelR;
        EXPECT_EQ (DeliveryVerdict::scoreSustainedDc (s), c.expected)
            << "sustained " << c.sustained << " decisive " << c.decisive << " L " << c.levelL << " R " << c.levelR;
    }
}

// A smaller coefficient is worse, so the inclusive side of both boundaries is below them. Each
// value is checked at three depths: the bare coefficient, a record holding it as its worst window,
// and the full evaluation with the other checks passing.
TEST (DeliveryVerdictChecks, MonoFoldScoresTheWorstWindowAtAndAroundBothBoundaries)
{
    const double reviewR = DeliveryVerdict::monoFoldReviewCoefficient;
    const double attentionR = DeliveryVerdict::monoFoldAttentionCoefficient;
    // The boundaries appear both as the class constants and as written-out literals, so a changed
    // constant fails the literal rows. The value −1.5 cannot come from real channel energies,
    // where |2·LR| never exceeds LL + RR; it shows that the score has no lower cut-off.
    const std::pair<double, DeliveryScore> cases[] {
        { 1.0, pass },
        { 0.0, pass },
        { aboveD (reviewR), pass },
        { reviewR, review },                 // −0.2056717652757185 exactly: at or below
        { -0.2056717652757185, review },
        { belowD (reviewR), review },
        { aboveD (attentionR), review },
        { attentionR, attention },           // −0.6837722339831621 exactly
        { -0.6837722339831621, attention },
        { belowD (attentionR), attention },
        { -1.0, attention },                 // total cancellation
        { -1.5, attention },
    };
    for (const auto& [r, expected] : cases)
    {
        EXPECT_EQ (DeliveryVerdict::scoreFoldCoefficient (r), expected) << r;
        for (auto evidence : { MonoFoldEvidence::live, MonoFoldEvidence::file })
        {
            const auto m = monoFoldRecordWithWorst (r);
            // This guards the test itself. The coefficient is worked out from the record's stored
            // energies and cross term, and losing a single bit on the way would move the rows next
            // to a boundary to its other side.
            ASSERT_EQ (m.worstFoldCoefficient(), r);
            EXPECT_EQ (DeliveryVerdict::scoreMonoFold (m, evidence), expected) << r;
            EXPECT_EQ (DeliveryVerdict::evaluate (cleanSnapshot(), m, evidence).verdict, expected) << r;
        }
    }
}

//==============================================================================
struct MonoFoldRecordCase
{
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; inf and noValue live
    // at namespace scope and need no capture.
    void (*change) (MonoFoldConsequence&);
    // The two scores differ only in rows about pending windows or the end of a file.
    DeliveryScore live, file;
    // In the table INCOMPLETE comes with a distrust reason, and the other scores come with
    // trusted. notApplicable is therefore not a kind of distrust.
    MonoFoldDistrust distrustLive, distrustFile;
};

// The order of questions shows in the rows with several faults. A record that is not enabled is
// not applicable whatever else is wrong with it; then a distrust reason gives INCOMPLETE; the
// end-of-file facts come after that. Invalid windows are reported ahead of non-finite and dropped
// ones, even when those are more numerous.
TEST (DeliveryVerdictChecks, MonoFoldRecordsAreDistrustedOrLeftUnjudgedInTheDefinedOrder)
{
    constexpr auto trusted = MonoFoldDistrust::trusted;
    const MonoFoldRecordCase cases[] {
        { "complete record", [] (MonoFoldConsequence&) {}, attention, attention, trusted, trusted },
        { "not enabled, with every fault",
          [] (MonoFoldConsequence& m) { m.enabled = false; m.configured = false; m.droppedWindows = 5; m.staleWindows = 1;
                                        m.pendingWindows = 3; },
          notApplicable, notApplicable, trusted, trusted },
        { "not configured", [] (MonoFoldConsequence& m) { m.configured = false; }, incomplete, incomplete,
          MonoFoldDistrust::notConfigured, MonoFoldDistrust::notConfigured },
        { "stale", [] (MonoFoldConsequence& m) { m.staleWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::staleWindows, MonoFoldDistrust::staleWindows },
        { "invalid", [] (MonoFoldConsequence& m) { m.invalidWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::invalidWindows, MonoFoldDistrust::invalidWindows },
        { "non-finite", [] (MonoFoldConsequence& m) { m.nonFiniteWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::nonFiniteWindows, MonoFoldDistrust::nonFiniteWindows },
        { "out of range", [] (MonoFoldConsequence& m) { m.outOfRangeWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::outOfRangeWindows, MonoFoldDistrust::outOfRangeWindows },
        { "dropped", [] (MonoFoldConsequence& m) { m.droppedWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::unmeasuredWindows, MonoFoldDistrust::unmeasuredWindows },
        { "first reason wins",
          [] (MonoFoldConsequence& m) { m.invalidWindows = 2; m.droppedWindows = 1; m.nonFiniteWindows = 3; },
          incomplete, incomplete, MonoFoldDistrust::invalidWindows, MonoFoldDistrust::invalidWindows },
        // The end-of-file facts count only for a file.
        { "pending windows", [] (MonoFoldConsequence& m) { m.pendingWindows = 1; }, attention, incomplete,
          trusted, MonoFoldDistrust::unmeasuredWindows },
        { "negative pending count", [] (MonoFoldConsequence& m) { m.pendingWindows = -1; }, attention, attention,
          trusted, trusted },
        { "shorter than a window", [] (MonoFoldConsequence& m) { m.shorterThanWindow = true; }, attention, notApplicable,
          trusted, trusted },
        { "no final window", [] (MonoFoldConsequence& m) { m.finalWindowPublished = false; }, attention, notApplicable,
          trusted, trusted },
        { "distrust before the end-of-file facts",
          [] (MonoFoldConsequence& m) { m.shorterThanWindow = true; m.droppedWindows = 1; }, incomplete, incomplete,
          MonoFoldDistrust::unmeasuredWindows, MonoFoldDistrust::unmeasuredWindows },
        // Nothing to judge.
        { "no window seen", [] (MonoFoldConsequence& m) { m.windowsSeen = 0; }, notApplicable, notApplicable, trusted, trusted },
        { "no worst window", [] (MonoFoldConsequence& m) { m.hasWorst = false; }, notApplicable, notApplicable, trusted, trusted },
        { "zero energy", [] (MonoFoldConsequence& m) { m.worstLL = 0.0; m.worstRR = 0.0; }, notApplicable, notApplicable,
          trusted, trusted },
        { "negative energy", [] (MonoFoldConsequence& m) { m.worstLL = -1.0; m.worstRR = 0.5; }, notApplicable, notApplicable,
          trusted, trusted },
        { "infinite energy", [] (MonoFoldConsequence& m) { m.worstLL = inf; }, notApplicable, notApplicable, trusted, trusted },
        { "NaN energy", [] (MonoFoldConsequence& m) { m.worstRR = noValue; }, notApplicable, notApplicable, trusted, trusted },
        { "infinite cross term", [] (MonoFoldConsequence& m) { m.worstLR = -inf; }, notApplicable, notApplicable,
          trusted, trusted },
        { "NaN cross term", [] (MonoFoldConsequence& m) { m.worstLR = noValue; }, notApplicable, notApplicable, trusted, trusted },
    };

    for (const auto& c : cases)
    {
        // The starting coefficient, −0.9, lies below the −0.6838 boundary, so an untouched record
        // scores ATTENTION. A change that the code ignored would show up as ATTENTION instead of
        // slipping through as a pass.
        auto m = monoFoldRecordWithWorst (-0.9);
        c.change (m);
        EXPECT_EQ (DeliveryVerdict::scoreMonoFold (m, MonoFoldEvidence::live), c.live) << c.what;
        EXPECT_EQ (DeliveryVerdict::scoreMonoFold (m, MonoFoldEvidence::file), c.file) << c.what;
        EXPECT_EQ (DeliveryVerdict::distrustOf (m, MonoFoldEvidence::live), c.distrustLive) << c.what;
        EXPECT_EQ (DeliveryVerdict::distrustOf (m, MonoFoldEvidence::file), c.distrustFile) << c.what;
    }
}

// The answer tells whether a number exists, not whether to believe it: a record that is not
// configured and has dropped windows still has a finite coefficient.
TEST (DeliveryVerdictChecks, AWorstWindowHasAFiniteFoldCoefficientOnlyWithPositiveFiniteEnergy)
{
    struct Case
    {
        const char* what;
        void (*change) (MonoFoldConsequence&);
        bool finite;
    };
    // Testing only the quotient would not be enough. With LL = −2 it is −0.9 / −1.5 = 0.6, and
    // with RR infinite it is −0.9 / ∞ = −0, both finite. The energy sum has to be checked as well.
    // One silent channel is fine: 0 / 0.5 = 0.
    const Case cases[] {
        { "anti-phase", [] (MonoFoldConsequence&) {}, true },
        { "one silent channel", [] (MonoFoldConsequence& m) { m.worstRR = 0.0; m.worstLR = 0.0; }, true },
        { "distrusted records keep their window", [] (MonoFoldConsequence& m) { m.droppedWindows = 3; m.configured = false; }, true },
        { "no worst window", [] (MonoFoldConsequence& m) { m.hasWorst = false; }, false },
        { "zero energy", [] (MonoFoldConsequence& m) { m.worstLL = m.worstRR = 0.0; }, false },
        { "negative energy", [] (MonoFoldConsequence& m) { m.worstLL = -2.0; }, false },
        { "infinite energy", [] (MonoFoldConsequence& m) { m.worstRR = inf; }, false },
        { "NaN energy", [] (MonoFoldConsequence& m) { m.worstLL = noValue; }, false },
        { "infinite cross term", [] (MonoFoldConsequence& m) { m.worstLR = inf; }, false },
        { "NaN cross term", [] (MonoFoldConsequence& m) { m.worstLR = noValue; }, false },
    };
    for (const auto& c : cases)
    {
        // Only the worst window is read: r = 2·(−0.45) / (0.5 + 0.5) = −0.9.
        MonoFoldConsequence m;
        // Fields other than the four worst-window ones keep their defaults, so the answer cannot
        // rest on enabled, configured or the window counts.
        m.hasWorst = true;
        m.worstLL = 0.5;
        m.worstRR = 0.5;
        m.worstLR = -0.45;
        c.change (m);
        EXPECT_EQ (DeliveryVerdict::hasFiniteWorstFoldCoefficient (m), c.finite) << c.what;
    }
}

//==============================================================================
TEST (DeliveryVerdictCombination, IncompleteEvidenceReplacesTheWholeEvaluation)
{
    // Every check at ATTENTION or REVIEW, and still INCOMPLETE.
    auto loud = cleanSnapshot();
    // On their own these values score 2.0 dBTP as ATTENTION, 10 frames as REVIEW and a DC level of
    // 0.05, above 0.01, as ATTENTION.
    loud.truePeakDbtp = 2.0f;
    loud.clipFrames = 10;
    loud.sustainedDc = true;
    loud.dcLevelL = 0.05f;

    // Each flag is cleared alone, on a fresh copy, to show that either one is enough to withdraw
    // the true-peak evidence.
    for (const auto& [what, change] : {
             std::pair<const char*, void (*) (DeliverySnapshot&)> { "no true-peak value", [] (DeliverySnapshot& s) { s.truePeakValid = false; } },
             { "lost true-peak input", [] (DeliverySnapshot& s) { s.complete = false; } } })
    {
        auto s = loud;
        change (s);
        const auto v = DeliveryVerdict::evaluate (s, monoFoldRecordWithWorst (-0.9), MonoFoldEvidence::live);
        EXPECT_FALSE (v.truePeakEvidenceComplete) << what;
        EXPECT_EQ (v.verdict, incomplete) << what;
        // The checks themselves are still scored for display.
        EXPECT_EQ (v.truePeak, attention) << what;
        EXPECT_EQ (v.nearFullScale, review) << what;
        EXPECT_EQ (v.monoFold, attention) << what;
        EXPECT_EQ (v.sustainedDc, attention) << what;
    }

    // A distrusted mono-fold record does the same to a scope that passes everything else.
    auto dropped = monoFoldRecordWithWorst (0.5);
    // A coefficient of 0.5 passes, so the INCOMPLETE below can only come from the dropped window.
    dropped.droppedWindows = 1;
    const auto v = DeliveryVerdict::evaluate (cleanSnapshot(), dropped, MonoFoldEvidence::live);
    // The two causes of INCOMPLETE stay distinguishable: this flag speaks for true peak alone, and
    // monoFoldDistrust names the reason on the other side.
    EXPECT_TRUE (v.truePeakEvidenceComplete);
    EXPECT_EQ (v.monoFold, incomplete);
    EXPECT_EQ (v.monoFoldDistrust, MonoFoldDistrust::unmeasuredWindows);
    EXPECT_EQ (v.verdict, incomplete);

    // And so do windows a file result left unread, for a file only.
    auto pending = monoFoldRecordWithWorst (0.5);
    pending.pendingWindows = 2;
    EXPECT_EQ (DeliveryVerdict::evaluate (cleanSnapshot(), pending, MonoFoldEvidence::file).verdict, incomplete);
    EXPECT_EQ (DeliveryVerdict::evaluate (cleanSnapshot(), pending, MonoFoldEvidence::live).verdict, pass);
}

// Each check is scored by itself and the highest score wins, without adding up. For −6 dBTP, one
// clipped frame, r = 0.5 and DC at 0.02 the scores are pass, review, pass and attention, so the
// verdict is ATTENTION.
TEST (DeliveryVerdictCombination, TheVerdictIsTheHighestCheckAndNotApplicableNeverMovesIt)
{
    struct Case
    {
        float truePeakDbtp;
        std::int64_t clipFrames;
        double foldR;          // NaN: mono fold not enabled
        bool dcFlagged;
        bool dcDecisive;
        float dcLevel;
        DeliveryScore expected;
    };
    const Case cases[] {
        { -6.0f, 0, noValue, false, false, 0.0f, pass },        // two checks not applicable
        { -6.0f, 0, 0.5, false, true, 0.0f, pass },
        { -0.5f, 0, noValue, false, false, 0.0f, review },
        { -6.0f, 1, noValue, false, false, 0.0f, review },
        { -6.0f, 0, -0.5, false, false, 0.0f, review },
        { -6.0f, 0, noValue, true, true, 0.002f, review },
        { -6.0f, 0, -0.8, false, false, 0.0f, attention },
        { -6.0f, 1, 0.5, true, true, 0.02f, attention },
        { 0.5f, 0, 0.5, false, true, 0.0f, attention },
        { -0.5f, 1, -0.5, true, true, 0.005f, review },     // REVIEW from all four stays REVIEW
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.truePeakDbtp = c.truePeakDbtp;
        s.clipFrames = c.clipFrames;
        s.sustainedDc = c.dcFlagged;
        s.dcDecisive = c.dcDecisive;
        // The level goes to the right channel only; the left one keeps its default, and the larger
        // of the two decides.
        s.dcLevelR = c.dcLevel;
        MonoFoldConsequence m;
        // A NaN compares unequal even to itself, so std::isnan is needed to recognise the marker.
        // In that case the default record stays, which scores notApplicable.
        if (! std::isnan (c.foldR))
            m = monoFoldRecordWithWorst (c.foldR);

        for (auto evidence : { MonoFoldEvidence::live, MonoFoldEvidence::file })
            EXPECT_EQ (DeliveryVerdict::evaluate (s, m, evidence).verdict, c.expected)
                << c.truePeakDbtp << " dBTP, " << c.clipFrames << " clipped, r " << c.foldR << ", DC " << c.dcLevel;
    }
}

// notApplicable behaves as the neutral element: it yields to any other score and remains only when
// nothing else is in the list. incomplete overrides the rest, including attention, wherever it
// stands.
TEST (DeliveryVerdictCombination, CombineIsIncompleteFirstThenTheHighestScore)
{
    EXPECT_EQ (DeliveryVerdict::combine ({}), notApplicable);
    EXPECT_EQ (DeliveryVerdict::combine ({ notApplicable, notApplicable }), notApplicable);
    EXPECT_EQ (DeliveryVerdict::combine ({ notApplicable, pass, notApplicable }), pass);
    EXPECT_EQ (DeliveryVerdict::combine ({ review, notApplicable, pass }), review);
    EXPECT_EQ (DeliveryVerdict::combine ({ pass, attention, review }), attention);
    EXPECT_EQ (DeliveryVerdict::combine ({ attention, incomplete, review }), incomplete);
    EXPECT_EQ (DeliveryVerdict::combine ({ incomplete }), incomplete);
    // A caller's extra rule joins as one more score (Batch QC's suspected digital gaps).
    EXPECT_EQ (DeliveryVerdict::combine ({ pass, review }), review);
}

// The verdict has to come from the evidence flags here, because no single check objects: true peak
// passes on its placeholder, and the other two shown do not apply. Reading the true-peak score
// alone would make an unmeasured scope look like a good one.
TEST (DeliveryVerdictCombination, TheEmptySnapshotOfAnUnmeasuredScopeIsIncomplete)
{
    const auto v = DeliveryVerdict::evaluate (DeliverySnapshot {}, MonoFoldConsequence {}, MonoFoldEvidence::live);
    EXPECT_EQ (v.verdict, incomplete);
    EXPECT_EQ (v.truePeak, pass) << "the −144 dBTP placeholder is below every threshold";
    EXPECT_EQ (v.monoFold, notApplicable);
    // With neither a flag nor a decisive wait, the DC check has nothing to say yet.
    EXPECT_EQ (v.sustainedDc, notApplicable);
}

} // namespace
} // namespace DeliveryVerdictTests
