/*
 * Builds the processor's parameter layout. Two helpers wrap the JUCE float and bool parameter
 * classes and give every parameter the same version hint. createParameterLayout adds sixteen
 * parameters, two switches and fourteen continuous controls, in the fixed order hosts and the page
 * see. The ids come from ParamId, so host, saved state and page share the same strings.
 */
#include "ParameterLayout.h"
#include "ParameterIds.h"

namespace
{
// Bumped only if a parameter's meaning changes, so hosts can tell saved automation apart.
constexpr int parameterVersionHint = 1;
} // namespace

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name,
                        float minimum, float maximum, float defaultValue,
                        const juce::String& unitLabel, float skewCentre)
{
    // Continuous: interval 0 means no value is ever snapped to a step.
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f, 1.0f, false);

    // A positive centre skews the range so that normalised 0.5 lands on that value. For example,
    // hpf's 20..300 Hz with centre 80 puts 80 Hz at mid-travel. 0 keeps the range linear.
    if (skewCentre > 0.0f)
        range.setSkewForCentre (skewCentre);

    // Only the unit label is set; other attributes keep JUCE's defaults.
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (unitLabel);

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                             name, range, defaultValue, attributes));
}

void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       const juce::String& id, const juce::String& name)
{
    // Every switch defaults to true, so In and Eq start engaged.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                            name, true, juce::AudioParameterBoolAttributes()));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The creation order is the processor's parameter order, as hosts and the page see it.
    addBoolParameter (layout, ParamId::preIn, "In");
    addFloatParameter (layout, ParamId::drive, "Drive", -18.0f, 18.0f, 0.0f, "dB", 0.0f);
    addFloatParameter (layout, ParamId::mix, "Mix", 0.0f, 100.0f, 100.0f, "%", 0.0f);
    addFloatParameter (layout, ParamId::output, "Output", -18.0f, 6.0f, 0.0f, "dB", 0.0f);
    addBoolParameter (layout, ParamId::eqIn, "Eq");
    // The frequency controls are skewed towards their low end; gains, Q, mix and levels stay
    // linear.
    addFloatParameter (layout, ParamId::hpf, "Hpf", 20.0f, 300.0f, 20.0f, "Hz", 80.0f);
    addFloatParameter (layout, ParamId::lfFreq, "Lf Freq", 40.0f, 700.0f, 120.0f, "Hz", 150.0f);
    addFloatParameter (layout, ParamId::lfGain, "Lf Gain", -15.0f, 15.0f, 0.0f, "dB", 0.0f);
    addFloatParameter (layout, ParamId::lfQ, "Lf Q", 0.3f, 3.0f, 0.7f, "", 0.0f);
    addFloatParameter (layout, ParamId::midFreq, "Mid Freq", 500.0f, 7000.0f, 1500.0f, "Hz", 1800.0f);
    addFloatParameter (layout, ParamId::midGain, "Mid Gain", -15.0f, 15.0f, 0.0f, "dB", 0.0f);
    addFloatParameter (layout, ParamId::midQ, "Mid Q", 0.3f, 4.0f, 0.7f, "", 0.0f);
    // Centre 8000 equals the default, so the default sits at mid-travel of 3200..15000 Hz.
    addFloatParameter (layout, ParamId::hfFreq, "Hf Freq", 3200.0f, 15000.0f, 8000.0f, "Hz", 8000.0f);
    addFloatParameter (layout, ParamId::hfGain, "Hf Gain", -15.0f, 15.0f, 0.0f, "dB", 0.0f);
    addFloatParameter (layout, ParamId::hfQ, "Hf Q", 0.3f, 3.0f, 0.7f, "", 0.0f);
    addFloatParameter (layout, ParamId::sat, "Sat", 0.0f, 12.0f, 0.0f, "dB", 0.0f);

    return layout;
}
