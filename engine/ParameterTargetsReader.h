#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTargets.h"

// Reads the sixteen parameter values of the tree, once, in layout order. The tree holds
// every id of the layout, so the lookups cannot miss; it neither locks nor allocates.
ParameterTargets readParameterTargets (const juce::AudioProcessorValueTreeState& apvts) noexcept;
