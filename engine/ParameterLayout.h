#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The sixteen host parameters: the only place their ids, names, ranges, defaults,
// labels and skews are defined.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Appends one continuous parameter; a skewCentre above 0 puts that value at mid-travel.
void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name,
                        float minimum, float maximum, float defaultValue,
                        const juce::String& unitLabel, float skewCentre);

// Appends one switch, on by default.
void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       const juce::String& id, const juce::String& name);
