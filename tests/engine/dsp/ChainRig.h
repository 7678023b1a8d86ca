#pragma once

// A processor driven the way a host drives it: parameters set as host changes, audio in
// blocks, MIDI alongside. Chain tests observe only what a host observes: the audio and
// the four level readings.

#include "engine/Vantro500Processor.h"

#include <cmath>
#include <vector>

namespace testing_support
{
using Channels = std::vector<std::vector<float>>;

struct Readings
{
    float inL, inR, outL, outR;

    bool operator== (const Readings& o) const
    {
        return inL == o.inL && inR == o.inR && outL == o.outL && outR == o.outR;
    }
    bool allFinite() const
    {
        return std::isfinite (inL) && std::isfinite (inR) && std::isfinite (outL) && std::isfinite (outR);
    }
};

class ChainRig
{
public:
    explicit ChainRig (double sampleRate = 48000.0, int blockSize = 512)
        : rate (sampleRate), block (blockSize)
    {
        processor.prepareToPlay (rate, block);
    }

    // Sets a parameter in its real unit, as the host would.
    void set (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void prepare (double sampleRate, int blockSize)
    {
        rate = sampleRate;
        block = blockSize;
        processor.prepareToPlay (rate, block);
    }

    // One block processed in place.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        processor.processBlock (buffer, midi);
    }

    // Runs whole signals through in blocks of the prepared size; the last may be shorter.
    Channels process (const Channels& input)
    {
        Channels output = input;
        const int numChannels = (int) input.size();
        const int total = (int) input.front().size();

        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            juce::AudioBuffer<float> buffer (numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                           output[(size_t) ch].begin() + start);
        }
        return output;
    }

    Readings readings() const
    {
        return { processor.inputMeter[0].load(), processor.inputMeter[1].load(),
                 processor.outputMeter[0].load(), processor.outputMeter[1].load() };
    }

    double rate;
    int block;
    Vantro500Processor processor;
};

inline std::vector<float> sine (double frequency, double amplitude, int numSamples, double sampleRate)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / sampleRate));
    return v;
}

// Level of a steady sine at one frequency, by correlation over the given span.
inline double amplitudeAt (const std::vector<float>& signal, double frequency, double sampleRate,
                           int start, int count)
{
    double re = 0, im = 0;
    for (int i = start; i < start + count; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / sampleRate;
        re += signal[(size_t) i] * std::sin (phase);
        im += signal[(size_t) i] * std::cos (phase);
    }
    return 2.0 * std::hypot (re, im) / count;
}
} // namespace testing_support
