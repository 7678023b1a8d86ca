#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What a processor told its host: parameter changes and gesture brackets, in order, and
// how often its state changed outside the parameters. Registered for its own lifetime;
// the calls arrive on the thread that made them (the message thread for everything the
// editor does).
class HostCallRecorder : private juce::AudioProcessorListener
{
public:
    struct Call
    {
        enum class Kind { change, gestureBegin, gestureEnd } kind;
        int index;
        float value;
    };

    explicit HostCallRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostCallRecorder() override                                        { processor.removeListener (this); }

    std::vector<Call> calls;
    int stateChanges = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        calls.push_back ({ Call::Kind::change, index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        calls.push_back ({ Call::Kind::gestureBegin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        calls.push_back ({ Call::Kind::gestureEnd, index, 0.0f });
    }

    juce::AudioProcessor& processor;
};
