#pragma once

// Vector helpers for the stereo fast path. `Lanes::D2` holds the left and right channel of
// one frame; `Lanes::D4` holds two frames. They wrap the compiler's generic vector types
// rather than instruction intrinsics (save a few two-lane ones from SSE2, which every
// x86-64 processor has), so the same inline code compiles for the plain x86-64 baseline
// and, inlined into a function built for AVX2, with a four-double vector in one register.
// Every operation rounds exactly as the scalar expression with the same operands in the
// same order would, so code that keeps the scalar chain's order of operations gives its
// results bit for bit; only `Lanes::tanh` differs from std::tanh.
//
// The vectors travel inside small structs: passed by value they are inlined away, and a
// compiler never sees a bare 32-byte vector cross a call between code built for different
// instruction sets (which some compilers reject outright).

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#define VANTRO500_LANES_INLINE inline __attribute__ ((always_inline))

namespace Lanes
{
template <int N>
struct Raw;

template <>
struct Raw<2>
{
    using Doubles = double __attribute__ ((vector_size (16)));
    using Bits = std::uint64_t __attribute__ ((vector_size (16)));
    using Lanes = std::int64_t __attribute__ ((vector_size (16)));
};

template <>
struct Raw<4>
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Bits = std::uint64_t __attribute__ ((vector_size (32)));
    using Lanes = std::int64_t __attribute__ ((vector_size (32)));
};

// N doubles side by side.
template <int N>
struct Vec
{
    using Doubles = typename Raw<N>::Doubles;
    using Bits = typename Raw<N>::Bits;
    static constexpr int lanes = N;

    Doubles v;

    static VANTRO500_LANES_INLINE Vec splat (double d) noexcept
    {
        Vec r {};
        r.v = d - r.v; // d − 0 is d for every d, −0 and NaN included
        return r;
    }
    VANTRO500_LANES_INLINE double operator[] (int i) const noexcept { return v[i]; }
};

// All-ones (−1) or all-zeros per lane, as a comparison yields.
template <int N>
struct Mask
{
    typename Raw<N>::Lanes bits;
};

using D2 = Vec<2>;
using D4 = Vec<4>;

// Two floats: the level followers' left and right, in single precision as the meters are.
using F2 = float __attribute__ ((vector_size (8)));

#define VANTRO500_LANES_ARITHMETIC(op)                                                     \
    template <int N>                                                                       \
    VANTRO500_LANES_INLINE Vec<N> operator op (Vec<N> a, Vec<N> b) noexcept { return { a.v op b.v }; } \
    template <int N>                                                                       \
    VANTRO500_LANES_INLINE Vec<N> operator op (Vec<N> a, double b) noexcept { return { a.v op b }; }   \
    template <int N>                                                                       \
    VANTRO500_LANES_INLINE Vec<N> operator op (double a, Vec<N> b) noexcept { return { a op b.v }; }

VANTRO500_LANES_ARITHMETIC (+)
VANTRO500_LANES_ARITHMETIC (-)
VANTRO500_LANES_ARITHMETIC (*)
VANTRO500_LANES_ARITHMETIC (/)
#undef VANTRO500_LANES_ARITHMETIC

template <int N>
VANTRO500_LANES_INLINE Vec<N> operator- (Vec<N> a) noexcept { return { -a.v }; }

template <int N>
VANTRO500_LANES_INLINE Mask<N> operator< (Vec<N> a, Vec<N> b) noexcept
{
    return { (typename Raw<N>::Lanes) (a.v < b.v) };
}
template <int N>
VANTRO500_LANES_INLINE Mask<N> operator< (Vec<N> a, double b) noexcept { return a < Vec<N>::splat (b); }
template <int N>
VANTRO500_LANES_INLINE Mask<N> operator> (Vec<N> a, double b) noexcept { return Vec<N>::splat (b) < a; }

template <int N>
VANTRO500_LANES_INLINE Mask<N> operator& (Mask<N> a, Mask<N> b) noexcept { return { a.bits & b.bits }; }

template <int N>
VANTRO500_LANES_INLINE Vec<N> load (const double* p) noexcept
{
    Vec<N> r;
    std::memcpy (&r.v, p, sizeof r.v);
    return r;
}

template <int N>
VANTRO500_LANES_INLINE void store (double* p, Vec<N> a) noexcept
{
    std::memcpy (p, &a.v, sizeof a.v);
}

// Lane-wise "condition ? a : b". Written as the vector conditional, which the compiler
// turns into a blend, or into a single min or max where the operands allow.
template <int N>
VANTRO500_LANES_INLINE Vec<N> select (Mask<N> condition, Vec<N> a, Vec<N> b) noexcept
{
    return { condition.bits ? a.v : b.v };
}

template <int N>
VANTRO500_LANES_INLINE bool allLanes (Mask<N> m) noexcept
{
#if defined(__SSE2__)
    // One instruction gathers the lanes' sign bits; the generic form below moves each lane
    // to an integer register on its own.
    if constexpr (N == 2)
        return _mm_movemask_pd ((__m128d) m.bits) == 3;
#endif
    bool all = m.bits[0] != 0;
    for (int i = 1; i < N; ++i)
        all = all && m.bits[i] != 0;
    return all;
}

inline constexpr std::uint64_t signBit = 0x8000000000000000ull;

template <int N>
VANTRO500_LANES_INLINE Vec<N> abs (Vec<N> a) noexcept
{
    using Bits = typename Raw<N>::Bits;
    return { (typename Raw<N>::Doubles) ((Bits) a.v & ~signBit) };
}

// Finite lanes, as Biquad::isFinite sorts them: NaN fails the comparison too.
template <int N>
VANTRO500_LANES_INLINE Mask<N> finite (Vec<N> a) noexcept
{
    return abs (a) < __builtin_inf();
}

// std::max (a, b) and std::min (a, b) lane by lane, their NaN behaviour included: each
// keeps a unless b is strictly beyond it. With two lanes one instruction does it:
// maxpd (b, a) is "b > a ? b : a" and minpd (b, a) "b < a ? b : a", NaN giving a.
template <bool larger, int N>
VANTRO500_LANES_INLINE Vec<N> beyond (Vec<N> a, Vec<N> b) noexcept
{
#if defined(__SSE2__)
    if constexpr (N == 2)
    {
        const auto x = (__m128d) b.v, y = (__m128d) a.v;
        return { (typename Raw<N>::Doubles) (larger ? _mm_max_pd (x, y) : _mm_min_pd (x, y)) };
    }
#endif
    return select (larger ? a < b : b < a, b, a);
}

template <int N>
VANTRO500_LANES_INLINE Vec<N> max (Vec<N> a, Vec<N> b) noexcept { return beyond<true> (a, b); }
template <int N>
VANTRO500_LANES_INLINE Vec<N> min (Vec<N> a, Vec<N> b) noexcept { return beyond<false> (a, b); }

VANTRO500_LANES_INLINE F2 toFloat (D2 a) noexcept { return __builtin_convertvector (a.v, F2); }

VANTRO500_LANES_INLINE F2 abs (F2 a) noexcept
{
    using Bits = std::uint32_t __attribute__ ((vector_size (8)));
    return (F2) ((Bits) a & ~0x80000000u);
}

// tanh in double precision, lane by lane, without a branch.
//
// tanh is odd, so it works on x = |input| and gives the sign back at the end. With
// m = expm1(−2x) = e^(−2x) − 1, tanh x = −m / (2 + m); taking m directly, not e^(−2x)
// and then subtracting 1, keeps the full relative precision near 0, where tanh x ≈ x.
// expm1 is reduced to a small argument: −2x = k·ln2 + r with k an integer and
// |r| ≤ ln2/2, so e^(−2x) − 1 = 2^k·expm1(r) + (2^k − 1). ln2 is split in two so that
// k·ln2 is taken away without rounding. expm1(r) is its Taylor series up to r^13, whose
// first omitted term stays below 1.2e-17 relative on that range. Above |x| = 20,
// 1 − tanh x is below 1e-17, so tanh is 1 to double precision; clamping there keeps 2^k
// a normal number. The relative error against glibc's tanh is a few 1e-16.
namespace detail
{
// expm1(r) = r + r²·q(r), q(r) = 1/2! + r/3! + … + r^11/13!, evaluated in a tree
// (Estrin's scheme) rather than Horner's chain, so that its steps can overlap.
template <int N>
VANTRO500_LANES_INLINE Vec<N> expm1Series (Vec<N> r) noexcept
{
    using V = Vec<N>;
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V q0 = (1.0 / 2.0 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0));
    const V q4 = (1.0 / 720.0 + r * (1.0 / 5040.0)) + r2 * (1.0 / 40320.0 + r * (1.0 / 362880.0));
    const V q8 = (1.0 / 3628800.0 + r * (1.0 / 39916800.0)) + r2 * (1.0 / 479001600.0 + r * (1.0 / 6227020800.0));
    const V q = q0 + r4 * (q4 + r4 * q8);
    return r + r2 * q;
}

// tanh from m = expm1(−2|input|), with the input's sign put back.
template <int N>
VANTRO500_LANES_INLINE Vec<N> tanhFromExpm1 (Vec<N> m, Vec<N> input) noexcept
{
    using Bits = typename Raw<N>::Bits;
    using Doubles = typename Raw<N>::Doubles;
    const Vec<N> t = (0.0 - m) / (2.0 + m); // never negative, +0 at 0, so the sign can be put on
    return { (Doubles) ((Bits) t.v ^ ((Bits) input.v & signBit)) };
}
} // namespace detail

template <int N>
VANTRO500_LANES_INLINE Vec<N> tanh (Vec<N> input) noexcept
{
    using V = Vec<N>;
    using Bits = typename Raw<N>::Bits;
    using Doubles = typename Raw<N>::Doubles;

    constexpr double saturatesAbove = 20.0;
    constexpr double invLn2 = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // 32 significant bits
    constexpr double ln2Lo = 1.90821492927058770002e-10; // ln 2 − ln2Hi
    // Adding 1.5·2^52 rounds to the nearest integer and leaves it in the low mantissa bits.
    constexpr double roundingShift = 6755399441055744.0;
    constexpr std::uint64_t exponentBias = 1023;
    constexpr int mantissaBits = 52;

    const V x = min (abs (input), V::splat (saturatesAbove)); // NaN stays NaN
    const V z = -2.0 * x;

    const V shifted = z * invLn2 + roundingShift;
    const V k = shifted - roundingShift;
    const V r = (z - k * ln2Hi) - k * ln2Lo;

    const V twoToK { (Doubles) (((Bits) shifted.v + exponentBias) << mantissaBits) };
    const V m = twoToK * detail::expm1Series (r) + (twoToK - 1.0);
    return detail::tanhFromExpm1 (m, input);
}

// Below this magnitude −2x/ln2 rounds to k = 0 (|2x/ln2| stays under 0.4905), where the
// reduction leaves r = −2x and 2^k = 1: tanh's steps without it give tanh's result bit for
// bit in about half the time. Audio mostly stays there: the preamp's shaper scales its
// input by at most 0.44.
inline constexpr double tanhNearZeroBelow = 0.17;

template <int N>
VANTRO500_LANES_INLINE Vec<N> tanhNearZero (Vec<N> input) noexcept
{
    return detail::tanhFromExpm1 (detail::expm1Series (-2.0 * abs (input)), input);
}
} // namespace Lanes
