#pragma once

// One-pole smoothing of controls: v moves toward its target by a fixed share per step.

#include <algorithm>
#include <cmath>

namespace Smoothing
{
// Share per sample of a one-pole smoother with the given time constant.
inline double onePoleCoefficient (double timeConstantSeconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (sampleRate * timeConstantSeconds));
}

inline double step (double value, double target, double coefficient) noexcept
{
    return (target - value) * coefficient + value;
}

inline double clamp (double v, double lo, double hi) noexcept
{
    return std::min (std::max (v, lo), hi);
}
} // namespace Smoothing
