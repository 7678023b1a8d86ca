/*
 * Checks the processor's fixed answers to the host: which bus layouts it accepts, its identity and
 * bus names, program handling, initial meter and MIDI-learn state, and the plugin factory. It also
 * shows that the processor's own timer applies learned CC values with no editor open. The layoutOf
 * helper builds a BusesLayout from lists of channel sets, so each layout case fits in one table
 * row.
 */
#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Adds one input and one output bus per listed set, in order; an empty list leaves that side with
// no bus.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> ins, std::vector<Set> outs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : ins)
        layout.inputBuses.add (s);
    for (auto& s : outs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

TEST (ProcessorCore, AcceptsOnlyEqualMonoOrStereoMainBuses)
{
    Vantro500Processor processor;

    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // Only equal mono or stereo sets on both sides pass; mismatched widths, disabled or absent
    // buses, and wider or discrete layouts are all refused.
    const Case cases[] = {
        { "mono/mono", layoutOf ({ Set::mono() }, { Set::mono() }), true },
        { "stereo/stereo", layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono/stereo", layoutOf ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo/mono", layoutOf ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled/mono", layoutOf ({ Set::disabled() }, { Set::mono() }), false },
        { "disabled/stereo", layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "disabled/disabled", layoutOf ({ Set::disabled() }, { Set::disabled() }), false },
        { "no input bus", layoutOf ({}, { Set::stereo() }), false },
        { "no buses", layoutOf ({}, {}), false },
        { "LCR", layoutOf ({ Set::createLCR() }, { Set::createLCR() }), false },
        { "5.1", layoutOf ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "two discrete", layoutOf ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorCore, FreshProcessorIdentityAndAnswers)
{
    Vantro500Processor processor;

    EXPECT_EQ (processor.getName(), "OSK VANTRO 500");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    // Buses: stereo "Input" and "Output", enabled.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());

    // One program with an empty name; program calls change nothing.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // -1 and 99 lie outside the single program, so out-of-range indices as well as the ignored set
    // and rename calls are exercised.
    for (int index : { -1, 0, 1, 99 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "renamed");
        EXPECT_EQ (processor.getProgramName (index), "");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }

    // Level readings start at zero; no CC bound.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (processor.inputMeter[(size_t) ch].load(), 0.0f);
        EXPECT_EQ (processor.outputMeter[(size_t) ch].load(), 0.0f);
    }
    EXPECT_TRUE (processor.midiLearnMap.getMappings().empty());
    EXPECT_FALSE (processor.midiLearnMap.learnArmed.load());
    EXPECT_EQ (processor.midiLearnMap.learnedCc.load(), -1);
}

TEST (ProcessorCore, FactoryCreatesAProcessor)
{
    // createPluginFilter returns a raw pointer; the unique_ptr takes ownership so the processor is
    // deleted at the end.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (processor, nullptr);
    EXPECT_NE (dynamic_cast<Vantro500Processor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getParameters().size(), 16);
}

TEST (ProcessorCore, ProcessorTimerIsRunningFromConstruction)
{
    // A CC value noted by the audio thread is applied by the processor timer alone,
    // without any editor: proof the timer runs from construction.
    Vantro500Processor processor;
    processor.midiLearnMap.assign (7, "drive");

    juce::MidiBuffer midi;
    // CC 7 at value 127 on channel 1, first sample, which should drive the parameter to the top of
    // its range, 18 dB.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    // The processor must be prepared before processBlock is called.
    processor.prepareToPlay (48000.0, 16);
    processor.processBlock (buffer, midi);

    auto* drive = processor.apvts.getRawParameterValue ("drive");
    // Five seconds bounds the wait, so a timer that never fires fails the test instead of hanging
    // it.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Dispatching messages in 10 ms slices lets timer callbacks run on this thread; 17.9 sits just
    // under the 18 dB target, so the loop ends once the value has been applied.
    while (drive->load() < 17.9f && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_NEAR (drive->load(), 18.0f, 1e-4f);
}
