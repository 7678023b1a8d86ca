#pragma once

// The meters' level followers: one-pole followers of the rectified signal in single
// precision, rising and falling at the same rate.

#include <cmath>

namespace LevelFollower
{
// The distance to a steady input shrinks by 40 dB (a factor of 100) in this time.
inline constexpr double fortyDbSeconds = 0.3;

inline float coefficient (double sampleRate) noexcept
{
    const double timeConstant = fortyDbSeconds / std::log (100.0);
    return (float) (1.0 - std::exp (-1.0 / (timeConstant * sampleRate)));
}

inline void follow (float& envelope, float sample, float coefficient) noexcept
{
    envelope = (std::fabs (sample) - envelope) * coefficient + envelope;
}
} // namespace LevelFollower
