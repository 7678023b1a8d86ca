#pragma once

// The eleven equaliser settings as they glide toward the parameters, once per block.

#include "../ParameterTargets.h"
#include "Smoothing.h"

#include <algorithm>

// The defaults are the values every preparation restarts from.
struct SmoothedEqSettings
{
    double hpfFreq = 10.0;
    double lfGain = 0.0;
    double lfFreq = 300.0;
    double lfQ = 0.8;
    double midGain = 0.0;
    double midFreq = 4000.0;
    double midQ = 1.2;
    double hfGain = 0.0;
    double hfFreq = 10000.0;
    double hfQ = 0.8;
    double sat = 0.0;
};

namespace EqGlide
{
// Share of the remaining distance covered per block, whatever the block's length.
inline constexpr double perBlock = 0.2;

inline void glideOne (double& setting, double target, double lo, double hi) noexcept
{
    setting = Smoothing::step (setting, Smoothing::clamp (target, lo, hi), perBlock);
}

// One block's glide of every setting toward its (limited) target, in a fixed order.
inline void advance (SmoothedEqSettings& s, const ParameterTargets& t, double sampleRate) noexcept
{
    glideOne (s.hpfFreq, t.hpf, 20.0, std::min (0.45 * sampleRate, 300.0));
    glideOne (s.lfGain, t.lfGain, -15.0, 15.0);
    glideOne (s.lfFreq, t.lfFreq, 40.0, 700.0);
    glideOne (s.lfQ, t.lfQ, 0.1, 3.0);
    glideOne (s.midGain, t.midGain, -15.0, 15.0);
    glideOne (s.midFreq, t.midFreq, 500.0, 7000.0);
    glideOne (s.midQ, t.midQ, 0.3, 4.0);
    glideOne (s.hfGain, t.hfGain, -15.0, 15.0);
    glideOne (s.hfFreq, t.hfFreq, 3200.0, 15000.0);
    glideOne (s.hfQ, t.hfQ, 0.1, 3.0);
    glideOne (s.sat, t.sat, 0.0, 12.0);
}
} // namespace EqGlide
