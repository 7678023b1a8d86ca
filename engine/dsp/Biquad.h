#pragma once

// Second-order IIR sections of the equaliser: coefficients, per-channel memory and the
// coefficient designs. Pure double-precision DSP, no framework code.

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
