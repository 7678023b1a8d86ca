#pragma once

#include "Biquad.h"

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

// The eleven equaliser settings as they glide toward the parameters, once per block.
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
