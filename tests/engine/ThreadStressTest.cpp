#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The processor's threads at once: a host thread saving and restoring states, the
// message thread ticking the processor timer and arming and clearing learns, and an
// audio thread processing blocks full of control changes. Run under ThreadSanitizer this
// proves the sharing rules; in an ordinary build it must simply finish consistently.
TEST (ThreadStress, StateTimerAndAudioThreadsRunTogether)
{
    Vantro500Processor processor;
    processor.prepareToPlay (48000.0, 128);
    processor.midiLearnMap.assign (7, "drive");

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> stop { false };
    constexpr int rounds = 3000;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            midi.clear();
            for (int i = 0; i < 8; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (n + i) % 16, (n + i) % 128, (n * 7 + i) % 128), i);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (i + n)));
            processor.processBlock (buffer, midi);
            ++n;
        }
    });

    std::thread host ([&] {
        juce::MemoryBlock block;
        for (int i = 0; i < rounds / 3 && ! stop.load(); ++i)
        {
            processor.getStateInformation (block);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
    });

    // This thread plays the message thread.
    const char* ids[] = { "drive", "mix", "hf_q", "sat" };
    for (int i = 0; i < rounds; ++i)
    {
        processor.runMidiLearnTick();
        switch (i % 5)
        {
            case 0: processor.midiLearnMap.arm (ids[i % 4]); break;
            case 1: processor.midiLearnMap.getMappings(); break;
            case 2: processor.midiLearnMap.getLearnTarget(); break;
            case 3: if (i % 50 == 3) processor.clearMidiLearn(); break;
            case 4: processor.removeMidiLearnBindings (ids[i % 4]); break;
            default: break;
        }
        (void) processor.inputMeter[0].load();
        (void) processor.outputMeter[1].load();
    }

    host.join();
    stop = true;
    audio.join();

    // The table is still consistent: one CC per id.
    const auto mappings = processor.midiLearnMap.getMappings();
    for (size_t a = 0; a < mappings.size(); ++a)
        for (size_t b = a + 1; b < mappings.size(); ++b)
            EXPECT_NE (mappings[a].second, mappings[b].second);
}
