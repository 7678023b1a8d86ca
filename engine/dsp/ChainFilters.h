#pragma once

// The five filters of the equaliser section, designed once per block from the glided
// settings and shared by both channels.

#include "Biquad.h"
#include "SmoothedEqSettings.h"

#include <algorithm>

struct ChainFilters
{
    BiquadCoefficients hpf;
    BiquadCoefficients lf;
    BiquadCoefficients mid;
    BiquadCoefficients hf;
    BiquadCoefficients air;
};

namespace ChainFilterDesign
{
// Every corner stays below 0.49·fs, where the designs are still well behaved.
inline constexpr double nyquistShare = 0.49;
inline constexpr double hpfLowest = 5.0;

// The fixed air shelf: a touch of lift at the top, no user control.
inline constexpr double airFrequency = 14000.0;
inline constexpr double airGainDb = 1.0;
inline constexpr double airSlope = 1.2;

inline ChainFilters make (double sampleRate, const SmoothedEqSettings& s) noexcept
{
    const double top = nyquistShare * sampleRate;

    ChainFilters f;
    f.hpf = Biquad::makeHighPass (sampleRate, std::min (std::max (s.hpfFreq, hpfLowest), top));
    f.lf = Biquad::makeLowShelf (sampleRate, std::min (s.lfFreq, top), s.lfGain, s.lfQ);
    f.mid = Biquad::makePeak (sampleRate, std::min (s.midFreq, top), s.midGain, s.midQ);
    f.hf = Biquad::makeHighShelf (sampleRate, std::min (s.hfFreq, top), s.hfGain, s.hfQ);
    f.air = Biquad::makeHighShelf (sampleRate, std::min (airFrequency, top), airGainDb, airSlope);
    return f;
}
} // namespace ChainFilterDesign

// The designs of the last block, made again only when the glided settings or the sample
// rate differ from what they were made from. Once the glides have settled every block would
// design the same five filters, which in a host's short blocks costs as much as running
// the samples through them.
class ChainFilterCache
{
public:
    const ChainFilters& designFor (double sampleRate, const SmoothedEqSettings& s) noexcept
    {
        if (! (valid && sampleRate == madeAtRate && sameSettings (s, madeFrom)))
        {
            filters = ChainFilterDesign::make (sampleRate, s);
            madeFrom = s;
            madeAtRate = sampleRate;
            valid = true;
        }
        return filters;
    }

private:
    static bool sameSettings (const SmoothedEqSettings& a, const SmoothedEqSettings& b) noexcept
    {
        return a.hpfFreq == b.hpfFreq && a.lfGain == b.lfGain && a.lfFreq == b.lfFreq && a.lfQ == b.lfQ
               && a.midGain == b.midGain && a.midFreq == b.midFreq && a.midQ == b.midQ
               && a.hfGain == b.hfGain && a.hfFreq == b.hfFreq && a.hfQ == b.hfQ && a.sat == b.sat;
    }

    ChainFilters filters;
    SmoothedEqSettings madeFrom;
    double madeAtRate = 0.0;
    bool valid = false;
};

