#pragma once

// The preamp section: DRIVE, a tanh waveshaper with an added even-harmonic term, a 7 Hz
// DC blocker, a soft clipper, OUTPUT and the dry/wet MIX, crossfaded in and out by the IN
// switch. Pure double-precision DSP, no framework code.

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

// Memory of the preamp section on one channel.
struct PreampChannelState
{
    double dcX1 = 0.0;        // previous input of the DC blocker
    double dcY1 = 0.0;        // previous output of the DC blocker, before soft clipping
    double inMix = 0.0;       // smoothed IN switch: 0 = section out, 1 = section in
    double mixSmoothed = 0.0; // smoothed MIX as a fraction: 0 = dry, 1 = fully processed
};

// Everything the step needs that stays constant for a block. Computed once per block, it
// gives exactly the values the step would compute for itself on every sample.
struct PreampBlock
{
    bool preIn = true;
    double inTarget = 1.0;  // where inMix heads: 1 when IN is on, 0 when off
    double mixTarget = 1.0; // MIX as a fraction, limited to 0..1
    double cPre = 0.0;      // share per sample of the IN and MIX smoothing

    double driveGain = 1.0;     // g
    double outputGain = 1.0;    // og
    double shaperScale = 0.038; // a
    double shaperScaleFloor = 0.038; // max(a, 1e-9), divides the even term
    double evenAmount = 0.0036;      // h·0.015
    double dcPole = 0.0;             // R of the DC blocker
};

namespace Preamp
{
inline constexpr double smoothingSeconds = 0.03;       // IN and MIX
inline constexpr double dcBlockerRadiansPerSecond = 43.982297150257104; // 2π·7 Hz
inline constexpr double clipCeiling = 31.622776601683793;               // 10^1.5
inline constexpr double clipKnee = 0.7;                                 // share of the ceiling
inline constexpr double activeThreshold = 1e-6;

inline PreampBlock makeBlock (bool preIn, double driveDb, double outputDb, double mix,
                              double cPre, double sampleRate) noexcept
{
    using Smoothing::clamp;

    const double d = clamp (driveDb, -18.0, 18.0);
    const double o = clamp (outputDb, -18.0, 6.0);

    // A cut of the drive shapes as hard as a boost of the same size.
    const double k = clamp (std::fabs (d) / 18.0, 0.0, 1.0);
    const double a = 0.038 * std::sqrt (std::max (1.0 + 1.05 * k, 1e-4));
    const double h = clamp (0.24 + 0.05 * k, 0.0, 1.0);

    PreampBlock b;
    b.preIn = preIn;
    b.inTarget = preIn ? 1.0 : 0.0;
    b.mixTarget = clamp (mix, 0.0, 1.0);
    b.cPre = cPre;
    b.driveGain = std::pow (10.0, d / 20.0);
    b.outputGain = std::pow (10.0, o / 20.0);
    b.shaperScale = a;
    b.shaperScaleFloor = std::max (a, 1e-9);
    b.evenAmount = h * 0.015;
    b.dcPole = std::exp (-dcBlockerRadiansPerSecond / std::max (sampleRate, 1.0));
    return b;
}

// Keeps the DC blocker's output below the ceiling 10^1.5: untouched below the knee at
// 0.7 of it, then bent by a tanh toward it.
inline double softClip (double yd) noexcept
{
    const double v = yd / clipCeiling;
    const double magnitude = std::fabs (v);

    if (magnitude < clipKnee)
        return yd;

    const double sign = v < 0.0 ? -1.0 : 1.0;
    return sign * (clipKnee + 0.3 * std::tanh ((magnitude - clipKnee) / 0.3)) * clipCeiling;
}

inline double processSample (PreampChannelState& st, double x, const PreampBlock& b) noexcept
{
    st.inMix = Smoothing::step (st.inMix, b.inTarget, b.cPre);
    st.mixSmoothed = Smoothing::step (st.mixSmoothed, b.mixTarget, b.cPre);

    // Switched off and faded out: the section stands still and its DC blocker keeps its
    // memory for when IN comes back.
    if (! (b.preIn || st.inMix > activeThreshold))
        return x;

    const double u = b.driveGain * x;

    // For small signals t/a is u itself; the squared term adds the even harmonics (and a
    // DC offset that the blocker removes).
    const double t = std::tanh (b.shaperScale * u);
    const double y = b.evenAmount * (t * t) / b.shaperScaleFloor + t / b.shaperScale;

    const double yd = y - st.dcX1 + b.dcPole * st.dcY1;
    st.dcX1 = y;
    st.dcY1 = yd;

    const double w = softClip (yd) * b.outputGain;

    return x * (1.0 - st.inMix) + st.inMix * ((1.0 - st.mixSmoothed) * x + st.mixSmoothed * w);
}
} // namespace Preamp
