// Cost of one 512-sample stereo block at 48 kHz with every stage of the chain working
// (DRIVE +6 dB, MIX 70 %, SAT 6, non-zero band gains, HPF 80 Hz), measured through the
// processor's own processBlock and through a peer built on the framework's IIR filters.
// Prints ns per stereo frame, the real-time factor and the ratio of the two.

#include "FrameworkPeerChain.h"
#include "engine/ParameterIds.h"
#include "engine/ParameterTargetsReader.h"
#include "engine/Vantro500Processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting { const char* id; float value; };
const Setting everyStageActive[] = {
    { ParamId::drive, 6.0f },   { ParamId::mix, 70.0f },     { ParamId::output, -3.0f },
    { ParamId::hpf, 80.0f },    { ParamId::lfGain, 4.0f },    { ParamId::lfFreq, 150.0f },
    { ParamId::midGain, -3.0f }, { ParamId::midFreq, 2000.0f }, { ParamId::hfGain, 5.0f },
    { ParamId::sat, 6.0f },
};

void configure (Vantro500Processor& processor)
{
    for (const auto& s : everyStageActive)
    {
        auto* parameter = processor.apvts.getParameter (s.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
    }
}


// Music-like input: two tones and some noise, about -10 dBFS.
juce::AudioBuffer<float> makeSource (int numSamples)
{
    juce::AudioBuffer<float> source (2, numSamples);
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            source.setSample (ch, i, (float) (0.2 * std::sin (2.0 * M_PI * 110.0 * i / sampleRate + ch)
                                              + 0.1 * std::sin (2.0 * M_PI * 3150.0 * i / sampleRate))
                                         + noise (rng));
    return source;
}

constexpr int sourceBlocks = 64;

void setCounters (benchmark::State& state)
{
    state.counters["frames/s"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x realtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Vantro500Chain (benchmark::State& state)
{
    Vantro500Processor processor;
    configure (processor);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = makeSource (blockSize * sourceBlocks);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * blockSize, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
        ++block;
    }
    setCounters (state);
}

void BM_FrameworkPeerChain (benchmark::State& state)
{
    Vantro500Processor parameters;
    configure (parameters);
    const auto targets = readParameterTargets (parameters.apvts);

    FrameworkPeerChain peer;
    peer.prepare (sampleRate);

    const auto source = makeSource (blockSize * sourceBlocks);
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * blockSize, blockSize);
        peer.process (buffer, targets);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
        ++block;
    }
    setCounters (state);
}

BENCHMARK (BM_Vantro500Chain)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_FrameworkPeerChain)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

// Keeps each benchmark's seconds per block for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                secondsPerBlock[run.run_name.function_name] = run.real_accumulated_time / (double) run.iterations;
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> secondsPerBlock;
};

// Both chains on the same input: the peer is only a fair yardstick if it does the same work.
double largestDifference()
{
    Vantro500Processor processor;
    configure (processor);
    processor.prepareToPlay (sampleRate, blockSize);
    FrameworkPeerChain peer;
    peer.prepare (sampleRate);
    const auto targets = readParameterTargets (processor.apvts);

    const auto source = makeSource (blockSize * sourceBlocks);
    double largest = 0.0;
    juce::MidiBuffer midi;
    for (int block = 0; block < 4 * sourceBlocks; ++block)
    {
        juce::AudioBuffer<float> ours (2, blockSize), theirs (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            ours.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * blockSize, blockSize);
            theirs.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * blockSize, blockSize);
        }
        processor.processBlock (ours, midi);
        peer.process (theirs, targets);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, (double) std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));
    }
    return largest;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.secondsPerBlock.find ("BM_Vantro500Chain");
    const auto peer = reporter.secondsPerBlock.find ("BM_FrameworkPeerChain");
    if (ours == reporter.secondsPerBlock.end() || peer == reporter.secondsPerBlock.end())
        return 0;

    const double blockSeconds = blockSize / sampleRate;
    std::printf ("\nSignal chain, stereo, %d-sample blocks at %.0f Hz, every stage active:\n", blockSize, sampleRate);
    std::printf ("  OSK VANTRO 500 chain   %8.2f ns per stereo frame   %8.1fx real time\n",
                 ours->second / blockSize * 1e9, blockSeconds / ours->second);
    std::printf ("  framework IIR peer     %8.2f ns per stereo frame   %8.1fx real time\n",
                 peer->second / blockSize * 1e9, blockSeconds / peer->second);
    std::printf ("  peer time / chain time %8.3f  (above 1: the chain is faster)\n", peer->second / ours->second);
    std::printf ("  largest output difference chain vs peer: %g\n", largestDifference());
    return 0;
}
