// Counts heap traffic on the audio thread: processBlock must neither allocate nor free,
// whatever the block, the MIDI or the input holds. The global allocation functions of
// this program are replaced, so every new and delete anywhere is seen; only those made
// by the thread that is inside processBlock are counted.

#include "ChainRig.h"
#include "engine/ParameterIds.h"
#include "engine/dsp/StereoKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> heapCalls { 0 };

void note() noexcept
{
    if (countingThisThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    note();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    note();
    void* p = nullptr;
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
        note();
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

using testing_support::ChainRig;

TEST (ChainAllocation, ProcessBlockNeverTouchesTheHeap)
{
    ChainRig rig (48000.0, 2048);
    rig.processor.midiLearnMap.arm ("drive");

    // Everything the blocks need is built before counting starts.
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i, i), i);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 5);
    midi.addEvent (juce::MidiMessage::programChange (3, 4), 6);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 7);
    juce::MidiBuffer noMidi;

    juce::AudioBuffer<float> storage (3, 2048);
    const int sizes[] = { 2048, 512, 1, 17, 0, 333 };
    const int channelCounts[] = { 2, 1, 3, 0 };
    const char* ids[] = { ParamId::drive, ParamId::hpf, ParamId::preIn, ParamId::eqIn, ParamId::sat, ParamId::midGain };
    const float values[][2] = { { -18.0f, 18.0f }, { 20.0f, 300.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 12.0f }, { -15.0f, 15.0f } };

    // Every code path the processor has: the scalar chain for every block, then the
    // vector kernel on each instruction set (it takes the stereo blocks it can).
    const StereoKernel::Path paths[] = { StereoKernel::Path::scalar, StereoKernel::Path::sse2, StereoKernel::Path::avx2 };
    const long fastBlocksBefore = StereoKernel::blocksTakenWhileForced();

    long calls = 0;
    for (int i = 0; i < 6000; ++i)
    {
        StereoKernel::forcePath (paths[(i / 2000) % 3]);
        const int n = sizes[i % 6];
        const int numChannels = channelCounts[(i / 6) % 4];
        for (int ch = 0; ch < 3; ++ch)
            for (int j = 0; j < 2048; ++j)
                storage.setSample (ch, j, (j % 97 == 0 && i % 5 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                                                     : 0.4f * std::sin (0.01f * (float) (j + i)));
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), numChannels, n);
        rig.set (ids[i % 6], values[i % 6][(i / 6) % 2]);
        if (i % 500 == 0)
            rig.prepare (i % 1000 == 0 ? 44100.0 : 96000.0, 2048);

        auto& events = (i % 3 == 0) ? noMidi : midi;

        countingThisThread = true;
        rig.processBlock (block, events);
        countingThisThread = false;
        calls += heapCalls.exchange (0);
    }

    StereoKernel::forcePath (StereoKernel::Path::automatic);

    EXPECT_EQ (calls, 0);
    EXPECT_GT (StereoKernel::blocksTakenWhileForced(), fastBlocksBefore);

    // The hook itself works: a counted allocation is seen.
    countingThisThread = true;
    auto* probe = new int (3);
    delete probe;
    countingThisThread = false;
    EXPECT_EQ (heapCalls.exchange (0), 2);
}
