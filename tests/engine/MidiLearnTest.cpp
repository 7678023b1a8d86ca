/*
 * Tests the MIDI-learn map through the processor. Controller messages met during processing are
 * only noted: a value per CC slot in pendingValues, or the CC that completes an armed learn in
 * learnedCc, with -1 meaning none. A later tick applies the noted values to their bound parameters
 * in real units and turns a captured learn into a binding. The cases cover ranges, rebinding,
 * cancelling and clearing, channels, non-controller events, blocks without audio, and the MIDI
 * buffer left as it came.
 */
#include "ProcessorFixture.h"

namespace
{
using Mapping = MidiLearnMap::Mapping;
using Mappings = std::vector<Mapping>;

class MidiLearnTest : public ProcessorFixture
{
};
} // namespace

TEST_F (MidiLearnTest, CcValuesReachRealUnitsThroughEachRange)
{
    // Worked example: drive spans -18 to 18, so CC 64 gives 64/127 = 0.50394 of travel, times 36
    // minus 18 = 0.1417; mix over 0 to 100 gives 50.39; a switch reads 63/127 = 0.496 as off and
    // 64/127 = 0.504 as on.
    struct Case { const char* id; int value; float expected; float tolerance; };
    const Case cases[] = {
        { "drive", 0, -18.0f, 1e-5f },
        { "drive", 64, 0.1417f, 1e-3f },
        { "drive", 127, 18.0f, 1e-5f },
        { "mix", 64, 50.39f, 1e-2f },
        { "hpf", 64, 81.06f, 1e-2f },   // skewed range
        { "pre_in", 63, 0.0f, 0.0f },   // a switch is on from half travel
        { "pre_in", 64, 1.0f, 0.0f },
        { "pre_in", 0, 0.0f, 0.0f },
        { "pre_in", 127, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Every case reuses CC 7, and assigning it to the next id moves it there.
        processor.midiLearnMap.assign (7, c.id);
        sendCc (7, c.value);
        tick();
        EXPECT_NEAR (real (c.id), c.expected, c.tolerance) << c.id << " at " << c.value;
    }
}

TEST_F (MidiLearnTest, OnlyTheLastValueBetweenTwoTicksIsApplied)
{
    processor.midiLearnMap.assign (7, "drive");

    // Within one block and across blocks alike.
    juce::MidiBuffer midi;
    // Two values for CC 7 in one block at sample offsets 0 and 5; the slot keeps only the later
    // one, 100.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5);
    process (midi);
    EXPECT_EQ (processor.midiLearnMap.pendingValues[7].load(), 100);

    sendCc (7, 10);
    sendCc (7, 100);
    tick();
    // The expected value maps 100/127 through the parameter's own range, so the check follows any
    // skew the range has.
    EXPECT_NEAR (real ("drive"), param ("drive").convertFrom0to1 (100.0f / 127.0f), 1e-5f);

    // Taken values are consumed: a later tick without new values changes nothing.
    setReal ("drive", -3.0f);
    // Drive was set by hand to -3; a tick with no new CC leaves it there, showing the earlier tick
    // emptied the slot.
    tick();
    EXPECT_NEAR (real ("drive"), -3.0f, 1e-5f);
}

TEST_F (MidiLearnTest, LearnBindsTheCapturedCcAndTheCompletingValueDoesNotMoveTheParameter)
{
    processor.midiLearnMap.arm ("drive");
    EXPECT_TRUE (processor.midiLearnMap.learnArmed.load());
    EXPECT_EQ (processor.midiLearnMap.getLearnTarget(), "drive");

    // The completing value 127 is captured as learnedCc 7 but not applied, so drive stays at 0
    // after the tick; the same CC sent again then drives it to its top, 18.
    sendCc (7, 127);
    EXPECT_EQ (processor.midiLearnMap.learnedCc.load(), 7);
    tick();

    EXPECT_EQ (mappings(), (Mappings { { 7, "drive" } }));
    EXPECT_FALSE (processor.midiLearnMap.learnArmed.load());
    EXPECT_EQ (processor.midiLearnMap.getLearnTarget(), "");
    EXPECT_EQ (real ("drive"), 0.0f);

    sendCc (7, 127);
    tick();
    EXPECT_EQ (real ("drive"), 18.0f);
}

TEST_F (MidiLearnTest, RebindingMovesIdsAndCcs)
{
    struct Case
    {
        const char* what;
        Mappings before;
        const char* learn;
        std::vector<int> ccsWhileArmed;
        Mappings after;
    };
    // With several CCs while armed the last one wins, CC 0 and 127 are valid slots, and an id no
    // parameter has still binds.
    const Case cases[] = {
        { "the CC leaves the parameter it had", { { 7, "mix" } }, "drive", { 7 }, { { 7, "drive" } } },
        { "the parameter leaves the CC it had", { { 1, "drive" } }, "drive", { 7 }, { { 7, "drive" } } },
        { "the later of two CCs is bound", {}, "drive", { 3, 9 }, { { 9, "drive" } } },
        { "CC 0 is an ordinary slot", {}, "hf_q", { 0 }, { { 0, "hf_q" } } },
        { "CC 127 is an ordinary slot", {}, "hf_q", { 127 }, { { 127, "hf_q" } } },
        { "an unknown id binds all the same", {}, "no_such_param", { 20 }, { { 20, "no_such_param" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.midiLearnMap.clearAll();
        for (const auto& [cc, id] : c.before)
            processor.midiLearnMap.assign (cc, id);

        processor.midiLearnMap.arm (c.learn);
        // Each CC is sent at value 50 while armed; the binding only appears on the tick after.
        for (auto cc : c.ccsWhileArmed)
            sendCc (cc, 50);
        tick();

        EXPECT_EQ (mappings(), c.after);
    }
}

TEST_F (MidiLearnTest, UnknownIdsMoveNothingAndUnboundValuesAreDropped)
{
    // Saved state is compared byte for byte before and after: a CC bound to an unknown id and an
    // unbound CC leave it unchanged.
    juce::MemoryBlock before;
    processor.midiLearnMap.assign (20, "no_such_param");
    processor.getStateInformation (before);

    sendCc (20, 127);
    sendCc (21, 127); // unbound
    tick();

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    // A value noted while unbound is not remembered for a later binding.
    sendCc (22, 127);
    tick();
    processor.midiLearnMap.assign (22, "drive");
    // The value noted on CC 22 while it was unbound never reaches drive, which stays at 0 after
    // binding and ticking.
    tick();
    EXPECT_EQ (real ("drive"), 0.0f);
}

TEST_F (MidiLearnTest, ChannelsShareASlotAndOtherEventsAreIgnored)
{
    processor.midiLearnMap.assign (7, "mix");

    // The third argument is the MIDI channel; channels 1 and 16 feed the same slot for CC 7, so
    // the later 127 sets mix to 100 and a later 0 sets it to 0.
    sendCc (7, 0, 1);
    sendCc (7, 127, 16);
    tick();
    EXPECT_EQ (real ("mix"), 100.0f);
    sendCc (7, 0, 16);
    tick();
    EXPECT_EQ (real ("mix"), 0.0f);

    // Notes, pitch bend, programme changes and aftertouch neither complete a learn nor
    // leave a pending value.
    processor.midiLearnMap.arm ("drive");
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 1);
    midi.addEvent (juce::MidiMessage::programChange (1, 7), 2);
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 70), 3);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 70), 4);
    process (midi);
    tick();

    // None of the five non-controller events counts: the learn stays armed, no CC is captured, and
    // every slot still holds -1.
    EXPECT_TRUE (processor.midiLearnMap.learnArmed.load());
    EXPECT_EQ (processor.midiLearnMap.learnedCc.load(), -1);
    for (auto& v : processor.midiLearnMap.pendingValues)
        EXPECT_EQ (v.load(), -1);
}

TEST_F (MidiLearnTest, ArmCancelAndClearFollowTheirRules)
{
    auto& map = processor.midiLearnMap;

    // An empty id leaves learning idle.
    map.arm ("");
    EXPECT_FALSE (map.learnArmed.load());

    // Arming a second id before any CC replaces the target; a CC captured for the first
    // id is forgotten.
    map.arm ("drive");
    sendCc (5, 10);
    map.arm ("mix");
    // Re-arming for mix drops CC 5, captured for drive, so the tick binds nothing until CC 6
    // arrives.
    EXPECT_EQ (map.learnedCc.load(), -1);
    tick();
    EXPECT_TRUE (mappings().empty());
    sendCc (6, 10);
    tick();
    EXPECT_EQ (mappings(), (Mappings { { 6, "mix" } }));

    // Cancel ends a learn without binding.
    map.arm ("drive");
    sendCc (8, 10);
    map.cancel();
    tick();
    EXPECT_EQ (mappings(), (Mappings { { 6, "mix" } }));
    EXPECT_EQ (map.learnedCc.load(), -1);

    // Clearing is exact and a no-op for ids bound nowhere.
    map.removeParameter ("Mix");
    map.removeParameter ("nothing");
    // "Mix" differs from the bound "mix" only in case and removes nothing, so matching ids is
    // exact.
    EXPECT_EQ (mappings(), (Mappings { { 6, "mix" } }));
    map.removeParameter ("mix");
    EXPECT_TRUE (mappings().empty());

    // clearAll removes every binding and ends a learn, leaving the captured CC alone.
    map.assign (1, "drive");
    map.assign (2, "mix");
    map.arm ("output");
    sendCc (9, 1);
    map.clearAll();
    EXPECT_TRUE (mappings().empty());
    EXPECT_FALSE (map.learnArmed.load());
    EXPECT_EQ (map.getLearnTarget(), "");
    // clearAll ends the learn and empties the bindings but leaves CC 9, captured while armed, in
    // learnedCc.
    EXPECT_EQ (map.learnedCc.load(), 9);
}

TEST_F (MidiLearnTest, AssignRefusesOutOfRangeNumbersAndEmptyIds)
{
    auto& map = processor.midiLearnMap;
    // Numbers outside 0..127 and an empty id are refused, leaving no bindings.
    map.assign (-1, "drive");
    map.assign (128, "drive");
    map.assign (5, "");
    EXPECT_TRUE (mappings().empty());

    // Assigning discards a value noted before the binding.
    sendCc (5, 100);
    map.assign (5, "drive");
    // A value noted on CC 5 before it had a binding is reset to -1 when the binding is made.
    EXPECT_EQ (map.pendingValues[5].load(), -1);
}

TEST_F (MidiLearnTest, BlocksWithoutAudioStillCaptureControllers)
{
    processor.midiLearnMap.assign (7, "drive");
    processor.midiLearnMap.arm ("mix");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 64), 0);

    // Neither call carries audio to process, yet controller handling still notes CC 7's value and
    // captures CC 11 for the armed learn.
    process (midi, 2, 0);
    EXPECT_EQ (processor.midiLearnMap.pendingValues[7].load(), 127);
    EXPECT_EQ (processor.midiLearnMap.learnedCc.load(), 11);

    // Emptying the slot by hand makes the second call prove it notes the value again on its own.
    processor.midiLearnMap.pendingValues[7] = -1;
    process (midi, 0, 64);
    EXPECT_EQ (processor.midiLearnMap.pendingValues[7].load(), 127);

    // Nothing else of the block happened: no level was published.
    EXPECT_EQ (processor.inputMeter[0].load(), 0.0f);
    EXPECT_EQ (processor.outputMeter[0].load(), 0.0f);
}

TEST_F (MidiLearnTest, ProcessingLeavesTheMidiBufferUnchanged)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 7);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    // A copy goes through processBlock so the original stays available for an event-by-event
    // comparison of positions and descriptions.
    auto copy = midi;
    processor.processBlock (buffer, copy);

    ASSERT_EQ (copy.getNumEvents(), midi.getNumEvents());
    auto a = midi.begin();
    for (const auto meta : copy)
    {
        const auto expected = *a++;
        EXPECT_EQ (meta.samplePosition, expected.samplePosition);
        EXPECT_EQ (meta.getMessage().getDescription(), expected.getMessage().getDescription());
    }
}
