#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <set>

// The parameters a VST3 host sees: the sixteen of the layout in their order, then the
// wrapper's own bypass switch and its MIDI-controller parameters.

namespace
{
struct HostParameter
{
    const char* id;
    const char* name;
    float defaultNormalised;
    const char* label;
};

const HostParameter layout[] = {
    { "pre_in", "In", 1.0f, "" },
    { "drive", "Drive", 0.5f, "dB" },
    { "mix", "Mix", 1.0f, "%" },
    { "output", "Output", 0.75f, "dB" },
    { "eq_in", "Eq", 1.0f, "" },
    { "hpf", "Hpf", 0.0f, "Hz" },
    { "lf_freq", "Lf Freq", 0.44205f, "Hz" },
    { "lf_gain", "Lf Gain", 0.5f, "dB" },
    { "lf_q", "Lf Q", 0.148148f, "" },
    { "mid_freq", "Mid Freq", 0.44658f, "Hz" },
    { "mid_gain", "Mid Gain", 0.5f, "dB" },
    { "mid_q", "Mid Q", 0.108108f, "" },
    { "hf_freq", "Hf Freq", 0.5f, "Hz" },
    { "hf_gain", "Hf Gain", 0.5f, "dB" },
    { "hf_q", "Hf Q", 0.148148f, "" },
    { "sat", "Sat", 0.0f, "dB" },
};

constexpr int numLayoutParameters = 16;
constexpr int numMidiChannels = 16;
constexpr int numMidiControllerSlots = 130; // 128 controllers, then aftertouch and pitch bend
constexpr juce::uint32 bypassHostId = 0x62797073; // "byps"

// The host id the wrapper derives from a parameter id: a 31-multiplier hash of the
// text, wrapping at 32 bits, with the top bit cleared.
juce::uint32 hostIdFor (const char* id)
{
    juce::uint32 h = 0;
    for (auto* c = id; *c != 0; ++c)
        h = 31u * h + (juce::uint32) (unsigned char) *c;
    return h & 0x7fffffffu;
}
} // namespace

class Vst3Parameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::create (error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Vst3Parameters, LayoutThenBypassThenEveryMidiController)
{
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), numLayoutParameters + 1 + numMidiChannels * numMidiControllerSlots);

    for (int i = 0; i < numLayoutParameters; ++i)
        EXPECT_EQ (parameters[i]->getName (1024), layout[i].name) << "index " << i;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f) << "off by default";
    EXPECT_EQ (HostedPlugin::hostParameterId (*plugin, bypass->getParameterIndex()), juce::String (bypassHostId));

    // Every channel/controller pair exactly once, and nothing else.
    std::set<juce::String> expected;
    for (int channel = 0; channel < numMidiChannels; ++channel)
        for (int controller = 0; controller < numMidiControllerSlots; ++controller)
            expected.insert ("MIDI CC " + juce::String (channel) + "|" + juce::String (controller));

    std::set<juce::String> seen;
    for (int i = numLayoutParameters; i < parameters.size(); ++i)
    {
        if (parameters[i] != bypass)
        {
            EXPECT_TRUE (seen.insert (parameters[i]->getName (1024)).second) << "twice: " << parameters[i]->getName (1024);
        }
    }

    EXPECT_EQ (seen, expected);
}

TEST_F (Vst3Parameters, HostIdsDefaultsAndUnits)
{
    for (int i = 0; i < numLayoutParameters; ++i)
    {
        const auto& p = layout[i];
        SCOPED_TRACE (p.id);
        auto* parameter = plugin->getParameters()[i];

        // A host stores these ids in its projects, so they must never change.
        EXPECT_EQ (HostedPlugin::hostParameterId (*plugin, i), juce::String (hostIdFor (p.id)));
        EXPECT_NEAR (parameter->getValue(), p.defaultNormalised, 1e-5f);
        EXPECT_NEAR (parameter->getDefaultValue(), p.defaultNormalised, 1e-5f);
        EXPECT_EQ (parameter->getLabel(), p.label);
    }
}
