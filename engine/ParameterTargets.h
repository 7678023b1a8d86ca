#pragma once

// The block's copy of the sixteen parameter values, in real units (mix as a fraction).
// The defaults equal the parameter defaults.
struct ParameterTargets
{
    bool preIn = true;
    double driveDb = 0.0;
    double outputDb = 0.0;
    double mix = 1.0;
    bool eqIn = true;
    double hpf = 20.0;
    double lfGain = 0.0;
    double lfFreq = 120.0;
    double lfQ = 0.7;
    double midGain = 0.0;
    double midFreq = 1500.0;
    double midQ = 0.7;
    double hfGain = 0.0;
    double hfFreq = 8000.0;
    double hfQ = 0.7;
    double sat = 0.0;
};
