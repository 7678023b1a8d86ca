#pragma once

#include "HostCallRecorder.h"
#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

#include <vector>

// A processor, and what its host was told: parameter changes and gesture brackets.
class UiFixture : public ::testing::Test
{
protected:
    using HostCall = HostCallRecorder::Call;

    Vantro500Processor processor;
    HostCallRecorder recorder { processor };
    std::vector<HostCall>& hostCalls = recorder.calls;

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
};

// Puts a component on the (virtual) screen in a window of its own, as a host shows an
// editor: what waits for the first showing (the page, its boot data) happens now.
inline void showOnScreen (juce::Component& component)
{
    if (component.getBounds().isEmpty())
        component.setSize (640, 880);

    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setVisible (true);
}

// A payload as the page's JSON would arrive.
inline juce::var payload (const char* json)
{
    return juce::JSON::fromString (juce::String (json));
}
