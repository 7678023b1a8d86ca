#pragma once

// One channel's road through the chain for one block: input level follower, preamp
// section, equaliser section, output level follower. Samples enter and leave in single
// precision; the sections compute in double, the followers in single.

#include "Biquad.h"
#include "EqSection.h"
#include "LevelFollower.h"
#include "PreampSection.h"

#include <algorithm>
#include <limits>

// The per-block constants of the whole chain, shared by both channels.
struct ChainBlock
{
    PreampBlock preamp;
    EqBlock eq;
    float levelCoefficient = 0.0f; // cM of the followers
};

namespace SignalChain
{
// A NaN or infinity from the host would otherwise poison the DC blocker, the filters and
// the meters for the rest of the session; such a sample enters the chain as silence.
inline double enter (float sample) noexcept
{
    const double x = sample;
    return Biquad::isFinite (x) ? x : 0.0;
}

// Narrowing a double beyond the float range is undefined, and an infinite sample would
// leave the output follower NaN for good, so the rare out-of-range result saturates.
inline float leave (double x) noexcept
{
    constexpr double top = (double) std::numeric_limits<float>::max();
    return (float) std::min (std::max (x, -top), top);
}

inline void processChannel (float* samples, int numSamples,
                            PreampChannelState& preamp, EqChannelState& eq,
                            float& inputEnvelope, float& outputEnvelope,
                            const ChainBlock& block) noexcept
{
    // Working copies: the compiler can keep them in registers instead of reloading them
    // after every store to the samples, which it must assume may alias the envelopes.
    auto preampState = preamp;
    auto eqState = eq;
    float inEnv = inputEnvelope;
    float outEnv = outputEnvelope;
    const float cM = block.levelCoefficient;

    for (int j = 0; j < numSamples; ++j)
    {
        double x = enter (samples[j]);
        LevelFollower::follow (inEnv, (float) x, cM);

        x = Preamp::processSample (preampState, x, block.preamp);
        x = Eq::processSample (eqState, x, block.eq);

        const float out = leave (x);
        LevelFollower::follow (outEnv, out, cM);
        samples[j] = out;
    }

    preamp = preampState;
    eq = eqState;
    inputEnvelope = inEnv;
    outputEnvelope = outEnv;
}
} // namespace SignalChain
