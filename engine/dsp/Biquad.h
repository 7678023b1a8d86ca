#pragma once

// Second-order IIR sections of the equaliser: coefficients, per-channel memory and the
// coefficient designs. Pure double-precision DSP, no framework code.

#include <cmath>
#include <cstdint>
#include <cstring>

// Normalised coefficients (already divided by a0) of
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Memory of one section on one channel (transposed direct form II).
struct BiquadState
{
    double z1 = 0.0;
    double z2 = 0.0;
};

namespace Biquad
{
// 2π to the precision the designs are defined with.
inline constexpr double twoPi = 6.283185307179586;

// True unless every exponent bit is set (infinity or NaN). Looks at the bits so that the
// test survives builds that let the compiler assume finite maths.
inline bool isFinite (double v) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    constexpr std::uint64_t exponentMask = 0x7ff0000000000000ull;
    return (bits & exponentMask) != exponentMask;
}

// One sample through one section. A non-finite result would otherwise live on in the
// state and silence the section for good, so the section answers 0.0 for that sample and
// starts again from rest on the next one.
inline double processSample (double x, BiquadState& state, const BiquadCoefficients& c) noexcept
{
    const double y = c.b0 * x + state.z1;
    state.z1 = c.b1 * x - c.a1 * y + state.z2; // uses z2 of the previous sample
    state.z2 = c.b2 * x - c.a2 * y;

    if (! isFinite (y))
    {
        state = {};
        return 0.0;
    }

    return y;
}

namespace detail
{
struct Angle
{
    double c;
    double s;
};

inline Angle angleOf (double sampleRate, double frequency) noexcept
{
    const double w = twoPi * frequency / sampleRate;
    return { std::cos (w), std::sin (w) };
}

inline BiquadCoefficients normalise (double B0, double B1, double B2,
                                     double A0, double A1, double A2) noexcept
{
    return { B0 / A0, B1 / A0, B2 / A0, A1 / A0, A2 / A0 };
}

// alpha of the shelves, with the slope S in place of Q.
inline double shelfAlpha (double s, double A, double slope) noexcept
{
    return (s / 2.0) * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
}
} // namespace detail

// High-pass with Q fixed at 1: a little resonance at the corner, as the hardware has.
inline BiquadCoefficients makeHighPass (double sampleRate, double frequency) noexcept
{
    const auto [c, s] = detail::angleOf (sampleRate, frequency);
    const double alpha = s / 2.0;

    return detail::normalise ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0,
                              1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

inline BiquadCoefficients makeLowShelf (double sampleRate, double frequency,
                                        double gainDb, double slope) noexcept
{
    const auto [c, s] = detail::angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = 2.0 * std::sqrt (A) * detail::shelfAlpha (s, A, slope);

    return detail::normalise (A * ((A + 1.0) - (A - 1.0) * c + beta),
                              2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                              A * ((A + 1.0) - (A - 1.0) * c - beta),
                              (A + 1.0) + (A - 1.0) * c + beta,
                              -2.0 * ((A - 1.0) + (A + 1.0) * c),
                              (A + 1.0) + (A - 1.0) * c - beta);
}

inline BiquadCoefficients makePeak (double sampleRate, double frequency,
                                    double gainDb, double q) noexcept
{
    const auto [c, s] = detail::angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / (2.0 * q);

    return detail::normalise (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A,
                              1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

inline BiquadCoefficients makeHighShelf (double sampleRate, double frequency,
                                         double gainDb, double slope) noexcept
{
    const auto [c, s] = detail::angleOf (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = 2.0 * std::sqrt (A) * detail::shelfAlpha (s, A, slope);

    return detail::normalise (A * ((A + 1.0) + (A - 1.0) * c + beta),
                              -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                              A * ((A + 1.0) + (A - 1.0) * c - beta),
                              (A + 1.0) - (A - 1.0) * c + beta,
                              2.0 * ((A - 1.0) - (A + 1.0) * c),
                              (A + 1.0) - (A - 1.0) * c - beta);
}
} // namespace Biquad
