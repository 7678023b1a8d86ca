#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

// Audio through the VST3 wrapper: a host's blocks in, the effect's blocks out.

namespace
{
constexpr int blocksToSettle = 100; // about a second: the equaliser's glide and the DC blocker settle

double levelDb (const juce::AudioBuffer<float>& buffer, int channel)
{
    return juce::Decibels::gainToDecibels ((double) buffer.getRMSLevel (channel, 0, buffer.getNumSamples()), -200.0);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> createOrFail()
{
    juce::String error;
    auto plugin = HostedPlugin::create (error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

TEST (Vst3Processing, DefaultsPassAKilohertzSineAtAboutUnityGain)
{
    auto plugin = createOrFail();
    ASSERT_NE (plugin, nullptr);

    HostedPlugin::SineSource sine;
    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    juce::AudioBuffer<float> input (2, HostedPlugin::blockSize);

    for (int block = 0; block < blocksToSettle; ++block)
    {
        sine.fill (buffer);
        input.makeCopyOf (buffer);
        HostedPlugin::process (*plugin, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
    }

    // Defaults leave 1 kHz alone apart from the preamp's gentle curve and the far AIR shelf.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (levelDb (buffer, ch) - levelDb (input, ch), 0.0, 0.5) << "channel " << ch;

    plugin->releaseResources();
}

TEST (Vst3Processing, HostBypassPassesTheInputUnchanged)
{
    auto plugin = createOrFail();
    ASSERT_NE (plugin, nullptr);

    // Audible settings, so that a bypass that did not happen would show.
    HostedPlugin::parameter (*plugin, "Drive").setValue (1.0f);
    HostedPlugin::parameter (*plugin, "Mid Gain").setValue (1.0f);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    plugin->getBypassParameter()->setValue (1.0f);

    HostedPlugin::SineSource sine;
    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    juce::AudioBuffer<float> input (2, HostedPlugin::blockSize);

    for (int block = 0; block < 10; ++block)
    {
        sine.fill (buffer);
        input.makeCopyOf (buffer);
        HostedPlugin::process (*plugin, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;
    }

    plugin->releaseResources();
}

TEST (Vst3Processing, TwoInstancesRunSideBySideEachWithItsOwnState)
{
    auto quiet = createOrFail();
    auto plain = createOrFail();
    auto alone = createOrFail();
    ASSERT_TRUE (quiet != nullptr && plain != nullptr && alone != nullptr);

    HostedPlugin::parameter (*quiet, "Output").setValue (0.0f); // -18 dB

    HostedPlugin::SineSource sine;
    juce::AudioBuffer<float> input (2, HostedPlugin::blockSize);
    juce::AudioBuffer<float> quietOut, plainOut;
    std::vector<juce::AudioBuffer<float>> inputs, plainOutputs;

    // The two run interleaved, block by block, as a host's two tracks would.
    for (int block = 0; block < blocksToSettle; ++block)
    {
        sine.fill (input);
        inputs.push_back (input);

        quietOut.makeCopyOf (input);
        plainOut.makeCopyOf (input);
        HostedPlugin::process (*quiet, quietOut);
        HostedPlugin::process (*plain, plainOut);
        plainOutputs.push_back (plainOut);
    }

    EXPECT_NEAR (levelDb (quietOut, 0) - levelDb (plainOut, 0), -18.0, 0.1);

    // An instance fed the same blocks on its own gives the same samples: nothing of the
    // neighbour's settings or signal reached it.
    for (size_t block = 0; block < inputs.size(); ++block)
    {
        auto buffer = inputs[block];
        HostedPlugin::process (*alone, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), plainOutputs[block].getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;
    }

    for (auto* p : { quiet.get(), plain.get(), alone.get() })
        p->releaseResources();
}
