#include "HostStateBlob.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

// In a VST3 host, controllers arrive as changes of the wrapper's "MIDI CC" parameters,
// which the wrapper turns into control-change events of the block; the processor's
// timer then applies the values of bound controllers (about every 33 ms, on the
// plug-in's own message thread).

namespace
{
constexpr int applyDeadlineMs = 5000;

class Vst3MidiControllers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::create (error);
        ASSERT_NE (plugin, nullptr) << error;

        // CC 7 drives "drive", planted through the state as a saved project would.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto bound = HostStateBlob::withBindings (state, { { 7, "drive" } });
        ASSERT_FALSE (bound.isEmpty());
        plugin->setStateInformation (bound.getData(), (int) bound.getSize());

        drive = HostedPlugin::findParameter (*plugin, "Drive");
        ASSERT_NE (drive, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Processes blocks (so the wrapper hands the change to the processor) and runs the
    // host's messages until "Drive" reaches the value, or the deadline passes.
    bool driveReaches (float expected, juce::MidiBuffer firstBlockMidi = {})
    {
        juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
        buffer.clear();
        HostedPlugin::process (*plugin, buffer, firstBlockMidi);

        return HostedPlugin::pumpMessagesUntil ([&]
        {
            juce::MidiBuffer none;
            buffer.clear();
            HostedPlugin::process (*plugin, buffer, none);
            return std::abs (drive->getValue() - expected) < 1e-6f;
        }, applyDeadlineMs);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* drive = nullptr;
};
} // namespace

TEST_F (Vst3MidiControllers, ControllerParameterChangesMoveTheBoundParameterOnAnyChannel)
{
    struct Delivery
    {
        const char* parameter;
        float value;           // host-normalised controller value
        float expectedDrive;   // the controller's 0..127 value / 127
    };
    const Delivery deliveries[] = {
        { "MIDI CC 0|7", 1.0f, 1.0f },  // channel 1, value 127
        { "MIDI CC 15|7", 0.0f, 0.0f }, // channel 16 feeds the same slot, value 0
        { "MIDI CC 3|7", 64.0f / 127.0f, 64.0f / 127.0f },
    };

    for (const auto& d : deliveries)
    {
        SCOPED_TRACE (d.parameter);
        auto* controller = HostedPlugin::findParameter (*plugin, d.parameter);
        ASSERT_NE (controller, nullptr);
        controller->setValue (d.value);
        EXPECT_TRUE (driveReaches (d.expectedDrive)) << "Drive is at " << drive->getValue();
    }

    // The processor itself holds the value, not only the host's view of it.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto document = HostStateBlob::processorXml (state);
    ASSERT_NE (document, nullptr);
    auto* param = document->getChildByAttribute ("id", "drive");
    ASSERT_NE (param, nullptr);
    EXPECT_NEAR (param->getDoubleAttribute ("value"), -18.0 + 36.0 * (64.0 / 127.0), 1e-3);
}

TEST_F (Vst3MidiControllers, ControlChangeEventsFromTheHostsMidiMoveTheBoundParameter)
{
    // A host that maps incoming MIDI to the wrapper's controller parameters.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    EXPECT_TRUE (driveReaches (1.0f, midi)) << "Drive is at " << drive->getValue();
}

TEST_F (Vst3MidiControllers, UnboundControllersMoveNothing)
{
    std::vector<float> before;
    for (auto* p : plugin->getParameters())
        before.push_back (p->getValue());

    // CC 8 is bound to nothing; CC 7 afterwards shows when the timer has ticked past it.
    HostedPlugin::parameter (*plugin, "MIDI CC 0|8").setValue (1.0f);
    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    buffer.clear();
    HostedPlugin::process (*plugin, buffer);

    HostedPlugin::parameter (*plugin, "MIDI CC 0|7").setValue (1.0f);
    ASSERT_TRUE (driveReaches (1.0f));

    for (int i = 0; i < 16; ++i)
    {
        auto* p = plugin->getParameters()[i];
        if (p != drive)
        {
            EXPECT_EQ (p->getValue(), before[(size_t) i]) << p->getName (64);
        }
    }
}
