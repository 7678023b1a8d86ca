#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The built bundle as a host sees it, through the framework's own VST3 hosting.
namespace HostedPlugin
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

// The descriptions the VST3 format finds in the bundle.
juce::OwnedArray<juce::PluginDescription> describeBundle();

// A new instance of the bundle's effect, prepared for stereo at sampleRate/blockSize;
// nullptr (and the reason in error) when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> create (juce::String& error);

// The host parameter with this name, or nullptr.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

// The host parameter with this name; throws (a test failure, not a crash) when there is none.
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const juce::String& name);

// The host's id for a parameter (the VST3 parameter id as decimal text).
juce::String hostParameterId (juce::AudioPluginInstance& plugin, int index);

// Runs the host's message loop in short slices until the condition holds or the
// deadline passes; returns whether the condition held.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

// A continuous sine written into both channels of consecutive blocks.
struct SineSource
{
    double frequency = 1000.0;
    double amplitude = 0.125;
    double phase = 0.0;

    void fill (juce::AudioBuffer<float>& buffer);
};

// Processes a stereo block with the given MIDI.
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer);
} // namespace HostedPlugin
