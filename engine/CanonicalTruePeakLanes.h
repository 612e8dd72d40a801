#pragma once

#include <cstring>

namespace kestovar::dsp::lanes
{

/** Vectors of four and of eight doubles: the baseline instance of a kernel lowers each
    operation to SSE2 operations, the AVX2 instance to 256-bit and the AVX-512 instance to
    512-bit ones. Lane by lane the operations are the same. */
typedef double Vec4 __attribute__ ((vector_size (32)));
typedef long long Bits4 __attribute__ ((vector_size (32)));
typedef double Vec8 __attribute__ ((vector_size (64)));
typedef long long Bits8 __attribute__ ((vector_size (64)));

template <typename Vec> struct BitsOf;
template <> struct BitsOf<Vec4> { using Type = Bits4; };
template <> struct BitsOf<Vec8> { using Type = Bits8; };

template <typename Vec>
constexpr int lanesOf = (int) (sizeof (Vec) / sizeof (double));

// The helpers have internal linkage: each file compiles them inside kernels built for
// different instruction sets, and one shared copy would carry one set's instructions into
// the others.
namespace
{
    template <typename Vec>
    [[gnu::always_inline]] inline Vec load (const double* p) noexcept
    {
        Vec v;
        std::memcpy (&v, p, sizeof (Vec));
        return v;
    }

    template <typename Vec>
    [[gnu::always_inline]] inline void store (double* p, Vec v) noexcept
    {
        std::memcpy (p, &v, sizeof (Vec));
    }

    /** |v| lane by lane: clears the sign bit, as std::abs does. */
    template <typename Vec>
    [[gnu::always_inline]] inline Vec absolute (Vec v) noexcept
    {
        using Bits = typename BitsOf<Vec>::Type;
        return (Vec) ((Bits) v & 0x7fffffffffffffffLL);
    }

    template <typename Vec>
    [[gnu::always_inline]] inline Vec larger (Vec a, Vec b) noexcept
    {
        return a < b ? b : a;
    }
} // namespace

} // namespace kestovar::dsp::lanes
