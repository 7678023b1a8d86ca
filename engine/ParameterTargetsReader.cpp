#include "ParameterTargetsReader.h"
#include "ParameterIds.h"

ParameterTargets readParameterTargets (const juce::AudioProcessorValueTreeState& apvts) noexcept
{
    const auto raw = [&apvts] (const char* id) { return (double) apvts.getRawParameterValue (id)->load(); };

    ParameterTargets t;
    t.preIn = raw (ParamId::preIn) > 0.5;
    t.driveDb = raw (ParamId::drive);
    t.mix = raw (ParamId::mix) / 100.0;
    t.outputDb = raw (ParamId::output);
    t.eqIn = raw (ParamId::eqIn) > 0.5;
    t.hpf = raw (ParamId::hpf);
    t.lfFreq = raw (ParamId::lfFreq);
    t.lfGain = raw (ParamId::lfGain);
    t.lfQ = raw (ParamId::lfQ);
    t.midFreq = raw (ParamId::midFreq);
    t.midGain = raw (ParamId::midGain);
    t.midQ = raw (ParamId::midQ);
    t.hfFreq = raw (ParamId::hfFreq);
    t.hfGain = raw (ParamId::hfGain);
    t.hfQ = raw (ParamId::hfQ);
    t.sat = raw (ParamId::sat);
    return t;
}
