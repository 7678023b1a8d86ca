#include "Vantro500Processor.h"

// prepareToPlay and processBlock: the only code that runs on the audio thread.

void Vantro500Processor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    preampState = {};
    eqState = {};
    smoothedEq = {};
    inputEnvelope = { 0.0f, 0.0f };
    outputEnvelope = { 0.0f, 0.0f };
}

void Vantro500Processor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Controllers are noted for every block, also one with no channel or no sample.
    midiLearnMap.captureControlChanges (midi);

    // The signal chain is not in place yet: audio passes untouched.
}
