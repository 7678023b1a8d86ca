/*
 * Fills a ParameterTargets for each block: the constructor binds one reference per parameter id,
 * and read() loads each atomic once, turning the two switches into bools and mix from percent into
 * a fraction.
 */
#include "ParameterTargetsReader.h"
#include "ParameterIds.h"

// Each reference points into the tree. apvts is declared before parameterReader in the processor,
// so the tree is built first and destroyed last.
ParameterTargetsReader::ParameterTargetsReader (const juce::AudioProcessorValueTreeState& apvts)
    : preIn (*apvts.getRawParameterValue (ParamId::preIn)),
      drive (*apvts.getRawParameterValue (ParamId::drive)),
      mix (*apvts.getRawParameterValue (ParamId::mix)),
      output (*apvts.getRawParameterValue (ParamId::output)),
      eqIn (*apvts.getRawParameterValue (ParamId::eqIn)),
      hpf (*apvts.getRawParameterValue (ParamId::hpf)),
      lfFreq (*apvts.getRawParameterValue (ParamId::lfFreq)),
      lfGain (*apvts.getRawParameterValue (ParamId::lfGain)),
      lfQ (*apvts.getRawParameterValue (ParamId::lfQ)),
      midFreq (*apvts.getRawParameterValue (ParamId::midFreq)),
      midGain (*apvts.getRawParameterValue (ParamId::midGain)),
      midQ (*apvts.getRawParameterValue (ParamId::midQ)),
      hfFreq (*apvts.getRawParameterValue (ParamId::hfFreq)),
      hfGain (*apvts.getRawParameterValue (ParamId::hfGain)),
      hfQ (*apvts.getRawParameterValue (ParamId::hfQ)),
      sat (*apvts.getRawParameterValue (ParamId::sat))
{
}

ParameterTargets ParameterTargetsReader::read() const noexcept
{
    const auto raw = [] (const std::atomic<float>& value) { return (double) value.load(); };

    ParameterTargets t;
    // Switches arrive as floats; anything above 0.5 counts as on, so a host value of 0.6 reads as
    // true.
    t.preIn = raw (preIn) > 0.5;
    t.driveDb = raw (drive);
    // Mix is stored in percent, so 50 becomes 0.5 here.
    t.mix = raw (mix) / 100.0;
    t.outputDb = raw (output);
    t.eqIn = raw (eqIn) > 0.5;
    t.hpf = raw (hpf);
    t.lfFreq = raw (lfFreq);
    t.lfGain = raw (lfGain);
    t.lfQ = raw (lfQ);
    t.midFreq = raw (midFreq);
    t.midGain = raw (midGain);
    t.midQ = raw (midQ);
    t.hfFreq = raw (hfFreq);
    t.hfGain = raw (hfGain);
    t.hfQ = raw (hfQ);
    t.sat = raw (sat);
    return t;
}
