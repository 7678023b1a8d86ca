/*
 * Evaluates a biquad's transfer function in closed form. responseAt puts z^-1 = e^(-jw), with w =
 * 2π·frequency/sampleRate radians per sample, into (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2
 * z^-2), so a0 is taken as 1. magnitudeDb gives 20·log10 of its modulus, and allFinite checks the
 * five coefficients.
 */
#pragma once

// Closed-form magnitude of a biquad, for checking the designs without running them.

#include "engine/dsp/Biquad.h"

#include <cmath>
#include <complex>

namespace testing_support
{
inline std::complex<double> responseAt (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double magnitudeDb (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (responseAt (c, frequency, sampleRate)));
}

inline bool allFinite (const BiquadCoefficients& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
           && std::isfinite (c.a1) && std::isfinite (c.a2);
}
} // namespace testing_support
