#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace osk::ui
{

// A parameter's value in its own unit, from a normalised value: clamped to 0..1 and
// converted through the parameter's range (with its skew). A switch gives exactly 0 or 1,
// on from 0.5, the way the engine reads it.
double realValueOf (const juce::RangedAudioParameter& parameter, float normalised);

// One {"id", "value"} item of the page protocol for a parameter at a normalised value.
juce::var makeParamItem (const juce::RangedAudioParameter& parameter, float normalised);

} // namespace osk::ui
