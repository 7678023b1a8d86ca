#pragma once

// The parameter ids: the same strings name the parameters for the host, in the saved
// state, in the page events and in the page's control table.
namespace ParamId
{
inline constexpr const char* preIn = "pre_in";
inline constexpr const char* drive = "drive";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* eqIn = "eq_in";
inline constexpr const char* hpf = "hpf";
inline constexpr const char* lfFreq = "lf_freq";
inline constexpr const char* lfGain = "lf_gain";
inline constexpr const char* lfQ = "lf_q";
inline constexpr const char* midFreq = "mid_freq";
inline constexpr const char* midGain = "mid_gain";
inline constexpr const char* midQ = "mid_q";
inline constexpr const char* hfFreq = "hf_freq";
inline constexpr const char* hfGain = "hf_gain";
inline constexpr const char* hfQ = "hf_q";
inline constexpr const char* sat = "sat";
} // namespace ParamId
