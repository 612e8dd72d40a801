/*
 * Checks that a scan finds stretches of exact zeros cut into a loud signal and reports where each
 * starts, how long it is and which channels it covers. Programme holds two buffers of constant
 * level, the tests write zeros or quiet samples into them, and scan() passes them through begin()
 * once and then scanChunk() in file order. The returned scan is a finished copy whose counts and
 * candidates the tests read. Lengths are picked around the bounds that begin() derives from the
 * rate.
 */
#include "processor/DigitalGapScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace DigitalGapScanTests
{
namespace
{

namespace
{
    /** A stereo programme at 0.5 with zero runs written into it, scanned in chunks of
        `chunk` frames so that runs cross chunk boundaries. */
    struct Programme
    {
        std::vector<float> left, right;

        explicit Programme (int frames, float level = 0.5f) : left ((size_t) frames, level), right ((size_t) frames, level) {}

        void zero (std::vector<float>& channel, int start, int length)
        {
            std::fill (channel.begin() + start, channel.begin() + start + length, 0.0f);
        }

        DigitalGapScan scan (double rate, int channels, int chunk = 4096) const
        {
            DigitalGapScan s;
            s.begin (rate, channels);
            for (int offset = 0; offset < (int) left.size(); offset += chunk)
            {
                // 48000 frames in chunks of 4096 make eleven full chunks and a last one of 2944.
                const int n = std::min (chunk, (int) left.size() - offset);
                s.scanChunk (left.data() + offset, right.data() + offset, n);
            }
            return s;
        }
    };
}

TEST (DigitalGapScan, BoundsFollowTheRate)
{
    DigitalGapScan scan;
    // Before begin() the minimum of 1 lies above the maximum of 0, so no run length can satisfy
    // both.
    EXPECT_EQ (scan.minRunFrames, 1);
    EXPECT_EQ (scan.maxRunFrames, 0);
    EXPECT_EQ (scan.lastStart, -1);
    EXPECT_EQ (scan.channelCount, 1);
    scan.begin (44100.0, 2);
    // 10 ms and 250 ms of the rate: 44100 × 0.01 = 441 and 44100 × 0.25 = 11025.
    EXPECT_EQ (scan.minRunFrames, 441);
    EXPECT_EQ (scan.maxRunFrames, 11025);
    EXPECT_EQ (scan.channelCount, 2);
    scan.begin (48000.0, 1);
    EXPECT_EQ (scan.minRunFrames, 480);
    EXPECT_EQ (scan.maxRunFrames, 12000);
}

TEST (DigitalGapScan, GapInBothChannelsIsOneCandidate)
{
    Programme p (48000);
    p.zero (p.left, 10000, 1000);
    p.zero (p.right, 10000, 1000);
    const auto s = p.scan (48000.0, 2);
    ASSERT_EQ (s.storedCount, 1);
    EXPECT_EQ (s.candidateCount, 1);
    EXPECT_EQ (s.candidates[0].startFrame, 10000);
    EXPECT_EQ (s.candidates[0].lengthFrames, 1000);
    // Bit 0 stands for the left channel and bit 1 for the right, so 3 is a gap in both.
    EXPECT_EQ (s.candidates[0].channelMask, 3);
}

TEST (DigitalGapScan, GapInOneChannelOrOffsetByAFrame)
{
    Programme leftOnly (48000);
    leftOnly.zero (leftOnly.left, 10000, 1000);
    auto s = leftOnly.scan (48000.0, 2);
    ASSERT_EQ (s.storedCount, 1);
    EXPECT_EQ (s.candidates[0].channelMask, 1);

    Programme offset (48000);
    offset.zero (offset.left, 10000, 1000);
    // Equal lengths but starts one frame apart: the runs are reported separately, not merged into
    // one with mask 3.
    offset.zero (offset.right, 10001, 1000);
    s = offset.scan (48000.0, 2);
    ASSERT_EQ (s.storedCount, 2);
    EXPECT_EQ (s.candidates[0].channelMask, 1);
    EXPECT_EQ (s.candidates[1].channelMask, 2);
    EXPECT_EQ (s.candidates[1].startFrame, 10001);
}

TEST (DigitalGapScan, RunLengthLimits)
{
    struct Case { int length; bool candidate; };
    // Both bounds are inclusive. In chunks of 1000 a run of 12000 fills twelve chunks, so its
    // length has to carry over between scanChunk() calls.
    for (const auto c : { Case { 479, false }, Case { 480, true }, Case { 12000, true }, Case { 12001, false } })
    {
        Programme p (48000);
        p.zero (p.left, 20000, c.length);
        p.zero (p.right, 20000, c.length);
        const auto s = p.scan (48000.0, 2, 1000);
        EXPECT_EQ (s.candidateCount, c.candidate ? 1 : 0) << c.length;
    }
}

TEST (DigitalGapScan, QuietOrNonFiniteNeighboursSpoilARun)
{
    Programme quiet (48000);
    quiet.zero (quiet.left, 10000, 1000);
    quiet.left[9999] = 0.005f;
    EXPECT_EQ (quiet.scan (48000.0, 1).candidateCount, 0);

    Programme nan (48000);
    nan.zero (nan.left, 10000, 1000);
    nan.left[9999] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (nan.scan (48000.0, 1).candidateCount, 0);

    Programme negativeZero (48000);
    negativeZero.zero (negativeZero.left, 10000, 1000);
    // -0.0f compares equal to 0.0f, so the run stays whole at 1000 frames.
    negativeZero.left[10500] = -0.0f;
    EXPECT_EQ (negativeZero.scan (48000.0, 1).candidateCount, 1);
}

TEST (DigitalGapScan, MonoScansOneChannel)
{
    Programme p (48000);
    p.zero (p.left, 10000, 1000);
    p.zero (p.right, 30000, 1000); // ignored: one channel
    const auto s = p.scan (48000.0, 1);
    ASSERT_EQ (s.storedCount, 1);
    EXPECT_EQ (s.candidates[0].channelMask, 1);
}

TEST (DigitalGapScan, KeepsSixtyFourAndCountsTheRest)
{
    Programme p (70 * 2000 + 1000);
    for (int g = 0; g < 70; ++g)
    {
        p.zero (p.left, 1000 + g * 2000, 500);
        p.zero (p.right, 1000 + g * 2000, 500);
    }
    const auto s = p.scan (48000.0, 2);
    // Storage stops at 64 while candidateCount goes on to 70, so only storedCount may bound a loop
    // over the candidates.
    EXPECT_EQ (s.storedCount, 64);
    EXPECT_EQ (s.candidateCount, 70);
    EXPECT_EQ (s.candidates[63].channelMask, 3);
}

TEST (DigitalGapScan, SilenceAtTheEndsAndFadesAreNotGaps)
{
    Programme p (48000);
    // Zeros touching the first or last frame have a loud neighbour on one side only.
    p.zero (p.left, 0, 1000);
    p.zero (p.right, 0, 1000);
    p.zero (p.left, 47000, 1000);
    p.zero (p.right, 47000, 1000);
    for (int i = 0; i < 2000; ++i) // fade to zero, then zeros, then loud again
        p.left[(size_t) (20000 + i)] = p.right[(size_t) (20000 + i)] = 0.5f * (1.0f - (float) i / 2000.0f);
    // The last faded sample is 0.5 × (1 - 1999 / 2000) = 0.00025, below the 0.005 that already
    // spoils a run above.
    p.zero (p.left, 22000, 1000);
    p.zero (p.right, 22000, 1000);
    EXPECT_EQ (p.scan (48000.0, 2).candidateCount, 0);
}

} // namespace
} // namespace DigitalGapScanTests
