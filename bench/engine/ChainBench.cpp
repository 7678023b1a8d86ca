// Cost of the signal chain with every stage working (DRIVE +6 dB, MIX 70 %, SAT 6, non-zero
// band gains, HPF 80 Hz) at 48 kHz, measured through the processor's own processBlock on
// each of its code paths, next to a peer built on the framework's IIR filters.
//
// The machine the figures come from is usually busy with other work, so the cases are not
// timed one after the other: every round runs a short slice of each case, in an order
// that rotates from round to round, and each figure is the median over the rounds. Load
// that comes and goes then hits every case alike, and the ratios stay meaningful.
//
// Prints, per case, ns per frame, the real-time factor and the ratio to the peer.

#include "FrameworkPeerChain.h"
#include "engine/ParameterIds.h"
#include "engine/ParameterTargetsReader.h"
#include "engine/Vantro500Processor.h"
#include "engine/dsp/StereoKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using StereoKernel::Path;

constexpr double sampleRate = 48000.0;
constexpr int sourceBlocks = 64;
// Frames each case processes per round: about a third of a second of audio.
constexpr int framesPerSlice = 16384;
constexpr int rounds = 300;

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
juce::AudioBuffer<float> makeSource (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> source (numChannels, numSamples);
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            source.setSample (ch, i, (float) (0.2 * std::sin (2.0 * M_PI * 110.0 * i / sampleRate + ch)
                                              + 0.1 * std::sin (2.0 * M_PI * 3150.0 * i / sampleRate))
                                         + noise (rng));
    return source;
}

// Something that processes audio a block at a time: one instance of the chain on one
// path, several instances taking turns as a host's tracks do, or the peer.
class Case
{
public:
    Case (std::string caseName, Path p, int channels, int blockLength, int numInstances)
        : name (std::move (caseName)), path (p), numChannels (channels), blockSize (blockLength),
          source (makeSource (channels, blockLength * sourceBlocks)), buffer (channels, blockLength)
    {
        for (int i = 0; i < numInstances; ++i)
        {
            auto processor = std::make_unique<Vantro500Processor>();
            configure (*processor);
            processor->prepareToPlay (sampleRate, blockSize);
            instances.push_back (std::move (processor));
        }
    }
    virtual ~Case() = default;

    // Runs one slice and returns its time in seconds per frame of one instance.
    double runSlice()
    {
        const int blocksPerInstance = std::max (1, framesPerSlice / (blockSize * count()));
        StereoKernel::forcePath (path);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerInstance; ++b)
        {
            for (int i = 0; i < count(); ++i)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * blockSize, blockSize);
                processOne (i);
                benchmark::DoNotOptimize (buffer.getReadPointer (numChannels - 1)[blockSize - 1]);
            }
            ++block;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        StereoKernel::forcePath (Path::automatic);
        return elapsed.count() / ((double) blocksPerInstance * blockSize * count());
    }

    const std::string name;
    std::vector<double> secondsPerFrame; // one per round

protected:
    virtual int count() const { return (int) instances.size(); }
    virtual void processOne (int i) { instances[(size_t) i]->processBlock (buffer, midi); }

    const Path path;
    const int numChannels, blockSize;
    const juce::AudioBuffer<float> source;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::unique_ptr<Vantro500Processor>> instances;
    int block = 0;
};

class PeerCase : public Case
{
public:
    PeerCase (std::string caseName, int channels, int blockLength)
        : Case (std::move (caseName), Path::automatic, channels, blockLength, 1),
          targets (ParameterTargetsReader (instances.front()->apvts).read())
    {
        peer.prepare (sampleRate);
    }

protected:
    void processOne (int) override { peer.process (buffer, targets); }

    FrameworkPeerChain peer;
    const ParameterTargets targets;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The cases, the peers first so the others can be set against them.
std::vector<std::unique_ptr<Case>> cases;

void BM_InterleavedCases (benchmark::State& state)
{
    int round = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < cases.size(); ++k)
        {
            auto& c = *cases[(k + (size_t) round) % cases.size()];
            c.secondsPerFrame.push_back (c.runSlice());
        }
        ++round;
    }
}

BENCHMARK (BM_InterleavedCases)->Iterations (rounds)->Unit (benchmark::kMillisecond);

// The chain on each path and the peer on the same input: the peer is only a fair
// yardstick if it does the same work, and the paths must give the same output.
void printOutputDifferences()
{
    auto makeProcessor = [] {
        auto p = std::make_unique<Vantro500Processor>();
        configure (*p);
        p->prepareToPlay (sampleRate, 512);
        return p;
    };
    const Path paths[] = { Path::scalar, Path::sse2, Path::avx2 };
    std::unique_ptr<Vantro500Processor> chains[] = { makeProcessor(), makeProcessor(), makeProcessor() };
    FrameworkPeerChain peer;
    peer.prepare (sampleRate);
    const auto targets = ParameterTargetsReader (chains[0]->apvts).read();

    const auto source = makeSource (2, 512 * sourceBlocks);
    double largest[3] {};
    juce::MidiBuffer midi;
    for (int block = 0; block < 4 * sourceBlocks; ++block)
    {
        juce::AudioBuffer<float> theirs (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            theirs.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * 512, 512);
        peer.process (theirs, targets);

        for (int k = 0; k < 3; ++k)
        {
            juce::AudioBuffer<float> ours (theirs.getNumChannels(), 512);
            for (int ch = 0; ch < 2; ++ch)
                ours.copyFrom (ch, 0, source, ch, (block % sourceBlocks) * 512, 512);
            StereoKernel::forcePath (paths[k]);
            chains[k]->processBlock (ours, midi);
            StereoKernel::forcePath (Path::automatic);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    largest[k] = std::max (largest[k], (double) std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));
        }
    }
    std::printf ("  largest output difference to the peer: scalar chain %g, SSE2 %g, AVX2 %g\n",
                 largest[0], largest[1], largest[2]);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const bool avx2 = StereoKernel::cpuHasAvx2();
    cases.push_back (std::make_unique<PeerCase> ("framework IIR peer, stereo, 512", 2, 512));
    cases.push_back (std::make_unique<PeerCase> ("framework IIR peer, mono, 512", 1, 512));
    cases.push_back (std::make_unique<Case> ("scalar chain, stereo, 512", Path::scalar, 2, 512, 1));
    cases.push_back (std::make_unique<Case> ("fast path SSE2, stereo, 512", Path::sse2, 2, 512, 1));
    if (avx2)
        cases.push_back (std::make_unique<Case> ("fast path AVX2, stereo, 512", Path::avx2, 2, 512, 1));
    for (const Path p : { Path::sse2, Path::avx2 })
        for (const int n : { 1, 8, 32 })
            if (p == Path::sse2 || avx2)
                cases.push_back (std::make_unique<Case> (std::string (p == Path::sse2 ? "fast path SSE2" : "fast path AVX2")
                                                             + ", stereo, 64, " + std::to_string (n)
                                                             + (n == 1 ? " instance" : " instances"),
                                                         p, 2, 64, n));
    cases.push_back (std::make_unique<Case> ("chain, mono (scalar), 512", Path::automatic, 1, 512, 1));

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const auto loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cases.front()->secondsPerFrame.empty())
        return 0;

    std::printf ("\nSignal chain at %.0f Hz, every stage active; medians of %zu interleaved rounds\n",
                 sampleRate, cases.front()->secondsPerFrame.size());
    std::printf ("(load average before %s, after %s; AVX2 %s)\n", loadBefore.c_str(), loadAverage().c_str(),
                 avx2 ? "present" : "absent");
    std::printf ("  %-42s %10s %12s %10s %12s\n", "case (channels, block length)", "ns/frame", "x real time",
                 "vs peer", "best round");

    const double stereoPeer = median (cases[0]->secondsPerFrame);
    const double monoPeer = median (cases[1]->secondsPerFrame);
    for (const auto& c : cases)
    {
        const double s = median (c->secondsPerFrame);
        const double best = *std::min_element (c->secondsPerFrame.begin(), c->secondsPerFrame.end());
        const bool mono = c->name.find ("mono") != std::string::npos;
        std::printf ("  %-42s %10.2f %12.1f %10.2f %11.1fx\n", c->name.c_str(), s * 1e9, 1.0 / (s * sampleRate),
                     (mono ? monoPeer : stereoPeer) / s, 1.0 / (best * sampleRate));
    }
    std::printf ("  (vs peer: the peer's time per frame over the case's, mono set against the mono peer;\n"
                 "   instances: time per frame of one instance while all of them take turns;\n"
                 "   best round: the real-time factor of the least disturbed round)\n");
    printOutputDifferences();
    return 0;
}
