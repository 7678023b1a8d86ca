#pragma once

#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

// A prepared processor with helpers to feed it MIDI and read its parameters in real units.
class ProcessorFixture : public ::testing::Test
{
protected:
    Vantro500Processor processor;

    void SetUp() override { processor.prepareToPlay (48000.0, 64); }

    // Processes one block of silence carrying the given MIDI.
    void process (const juce::MidiBuffer& midi, int numChannels = 2, int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        auto copy = midi;
        processor.processBlock (buffer, copy);
    }

    void sendCc (int cc, int value, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
        process (midi);
    }

    void tick() { processor.runMidiLearnTick(); }

    float real (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    void setReal (const char* id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

    std::vector<MidiLearnMap::Mapping> mappings() { return processor.midiLearnMap.getMappings(); }
};
