#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTargets.h"

#include <atomic>

// Reads the sixteen parameter values of the tree, once per block, in layout order. Each
// value's atomic is looked up by id once, when the reader is made (the tree holds every
// id of the layout, so the lookups cannot miss); a block then only loads sixteen atomics,
// without searching the tree by text, locking or allocating.
class ParameterTargetsReader
{
public:
    explicit ParameterTargetsReader (const juce::AudioProcessorValueTreeState& apvts);

    ParameterTargets read() const noexcept;

private:
    const std::atomic<float>& preIn;
    const std::atomic<float>& drive;
    const std::atomic<float>& mix;
    const std::atomic<float>& output;
    const std::atomic<float>& eqIn;
    const std::atomic<float>& hpf;
    const std::atomic<float>& lfFreq;
    const std::atomic<float>& lfGain;
    const std::atomic<float>& lfQ;
    const std::atomic<float>& midFreq;
    const std::atomic<float>& midGain;
    const std::atomic<float>& midQ;
    const std::atomic<float>& hfFreq;
    const std::atomic<float>& hfGain;
    const std::atomic<float>& hfQ;
    const std::atomic<float>& sat;
};
