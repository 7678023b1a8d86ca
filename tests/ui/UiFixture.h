#pragma once

#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

#include <vector>

// A processor, and what its host was told: parameter changes and gesture brackets.
class UiFixture : public ::testing::Test,
                  private juce::AudioProcessorListener
{
protected:
    struct HostCall
    {
        enum class Kind { change, gestureBegin, gestureEnd } kind;
        int index;
        float value;
    };

    Vantro500Processor processor;
    std::vector<HostCall> hostCalls;

    UiFixture()           { processor.addListener (this); }
    ~UiFixture() override { processor.removeListener (this); }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    int indexOf (const juce::String& id)                        { return param (id).getParameterIndex(); }
    float real (const juce::String& id)                         { return param (id).convertFrom0to1 (param (id).getValue()); }
    void setReal (const juce::String& id, float v)              { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
    void setNormalised (const juce::String& id, float v)        { param (id).setValueNotifyingHost (v); }

    // Processes one silent block carrying a control change.
    void sendCc (int cc, int value)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
        processor.processBlock (buffer, midi);
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        hostCalls.push_back ({ HostCall::Kind::change, index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        hostCalls.push_back ({ HostCall::Kind::gestureBegin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        hostCalls.push_back ({ HostCall::Kind::gestureEnd, index, 0.0f });
    }
};

// A payload as the page's JSON would arrive.
inline juce::var payload (const char* json)
{
    return juce::JSON::fromString (juce::String (json));
}
