/*
 * Loads the built plug-in through the framework's VST3 hosting and drives it as a host would.
 * describeBundle scans the bundle that HostTestEnvironment locates, and create makes and prepares
 * the single type found there. The remaining helpers let tests look up parameters by name, wait
 * for message-thread work, generate a sine and push audio through processBlock.
 */
#include "HostedPlugin.h"
#include "HostTestEnvironment.h"

#include <cmath>
#include <stdexcept>

juce::OwnedArray<juce::PluginDescription> HostedPlugin::describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, HostTestEnvironment::bundle().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::create (juce::String& error)
{
    const auto found = describeBundle();
    // Zero types or more than one are both reported as an error, so the test never picks an
    // arbitrary instance.
    if (found.size() != 1)
    {
        error = "expected one plug-in in the bundle, found " + juce::String (found.size());
        return nullptr;
    }

    juce::VST3PluginFormat format;
    // The instance uses the class's sampleRate and blockSize; on failure the format writes its
    // reason into error.
    auto plugin = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return nullptr;

    // Both sides stereo, as the host's default layout.
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // Preparation comes after the layout is set, so the plug-in prepares for two inputs and two
    // outputs.
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

juce::AudioProcessorParameter& HostedPlugin::parameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    if (auto* found = findParameter (plugin, name))
        return *found;

    throw std::runtime_error ("the host sees no parameter named \"" + name.toStdString() + "\"");
}

juce::String HostedPlugin::hostParameterId (juce::AudioPluginInstance& plugin, int index)
{
    if (auto* hosted = plugin.getHostedParameter (index))
        return hosted->getParameterID();

    return {};
}

bool HostedPlugin::pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // The condition is checked once more at the deadline, so a result that arrives on the last
        // pump still counts.
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();

        // Dispatching in 5 ms slices lets messages posted by the plug-in run on this thread
        // between checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void HostedPlugin::SineSource::fill (juce::AudioBuffer<float>& buffer)
{
    const double increment = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto sample = (float) (amplitude * std::sin (phase));
        // Each channel gets the same sample.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, sample);

        // Wrapping the phase to one turn keeps it small, so sin keeps its precision over long
        // runs.
        phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
    }
}

void HostedPlugin::process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    plugin.processBlock (buffer, midi);
}

void HostedPlugin::process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
{
    // An empty MIDI buffer for callers that send no events.
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}
