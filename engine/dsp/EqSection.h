#pragma once

// The equaliser section: HPF, LF shelf, MID peak, SAT shaper, HF shelf and the fixed AIR
// shelf, crossfaded in and out by the EQ switch. Pure double-precision DSP.

#include "Biquad.h"
#include "ChainFilters.h"
#include "Smoothing.h"
#include "SmoothedEqSettings.h"

#include <cmath>

// Memory of the equaliser section on one channel: five filter sections and the EQ crossfade.
struct EqChannelState
{
    BiquadState hpf;
    BiquadState lf;
    BiquadState mid;
    BiquadState hf;
    BiquadState air;
    double eqInMix = 0.0; // smoothed EQ switch: 0 = section out, 1 = section in
};

// Everything the step needs that stays constant for a block.
struct EqBlock
{
    bool eqIn = true;
    double inTarget = 1.0; // where eqInMix heads
    double cEq = 0.0;      // share per sample of the EQ crossfade
    bool hpfActive = false;
    bool satActive = false;
    double satGain = 1.0;  // gs
    double satBlend = 0.0; // m
    ChainFilters filters;
};

namespace Eq
{
inline constexpr double smoothingSeconds = 0.025;
inline constexpr double activeThreshold = 1e-6;
// The high-pass only joins the path once its corner has glided up to the knob's lowest
// setting; below that it would only colour the very bottom.
inline constexpr double hpfActiveFrom = 19.99;
inline constexpr double satActiveAbove = 1e-4;

inline EqBlock makeBlock (bool eqIn, double cEq, const SmoothedEqSettings& s,
                          const ChainFilters& filters) noexcept
{
    EqBlock b;
    b.eqIn = eqIn;
    b.inTarget = eqIn ? 1.0 : 0.0;
    b.cEq = cEq;
    b.hpfActive = s.hpfFreq >= hpfActiveFrom;

    const double sat = Smoothing::clamp (s.sat, 0.0, 12.0);
    b.satActive = sat > satActiveAbove;
    const double p = sat / 12.0;
    b.satGain = 1.45 * p + 0.55;
    b.satBlend = 0.65 * p + 0.15;

    b.filters = filters;
    return b;
}

inline double processSample (EqChannelState& st, double x, const EqBlock& b) noexcept
{
    st.eqInMix = Smoothing::step (st.eqInMix, b.inTarget, b.cEq);

    // Switched off and faded out: the filters keep their memory for when EQ comes back.
    if (! (b.eqIn || st.eqInMix > activeThreshold))
        return x;

    const auto& f = b.filters;
    double e = x;

    if (b.hpfActive)
        e = Biquad::processSample (e, st.hpf, f.hpf);

    e = Biquad::processSample (e, st.lf, f.lf);
    e = Biquad::processSample (e, st.mid, f.mid);

    if (b.satActive)
    {
        const double m = b.satBlend;
        const double gs = b.satGain;
        e = e * (1.0 - m) + m * std::tanh (gs * e) / gs;
    }

    e = Biquad::processSample (e, st.hf, f.hf);
    e = Biquad::processSample (e, st.air, f.air);

    return x * (1.0 - st.eqInMix) + e * st.eqInMix;
}
} // namespace Eq
