#include "ChainRig.h"
#include "FrequencyResponse.h"
#include "engine/ParameterIds.h"
#include "engine/dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

using namespace testing_support;

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

std::vector<float> noise (int n, unsigned seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Every stage of the chain doing something audible.
void setEveryStageActive (ChainRig& rig)
{
    rig.set (ParamId::drive, 6.0f);
    rig.set (ParamId::mix, 70.0f);
    rig.set (ParamId::output, -2.0f);
    rig.set (ParamId::hpf, 80.0f);
    rig.set (ParamId::lfGain, 4.0f);
    rig.set (ParamId::midGain, -3.0f);
    rig.set (ParamId::midFreq, 2500.0f);
    rig.set (ParamId::hfGain, 5.0f);
    rig.set (ParamId::sat, 6.0f);
}

juce::MidiBuffer controlChanges (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}

float raw (ChainRig& rig, const char* id) { return rig.processor.apvts.getRawParameterValue (id)->load(); }
} // namespace

class HighPassStart : public testing::TestWithParam<int> {};

TEST_P (HighPassStart, SkippedForThirtyBlocksAfterPreparationAppliedFromTheThirtyFirst)
{
    // With IN off the preamp passes samples untouched, and at default settings the
    // equaliser is the AIR shelf alone, which passes DC; once the high-pass joins, DC
    // starts to fall. Empty blocks in between must not advance the glide. The glide moves
    // once per block, so the moment depends on the block length, not on time.
    const int blockSize = GetParam();
    ChainRig rig (48000.0, blockSize);
    rig.set (ParamId::preIn, 0.0f);

    auto midi = controlChanges ({ juce::MidiMessage::controllerEvent (1, 7, 64) });
    for (int blockIndex = 1; blockIndex <= 32; ++blockIndex)
    {
        juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
        rig.processBlock (empty, midi);
        rig.processBlock (noChannels, midi);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, blockSize);
        juce::MidiBuffer none;
        rig.processBlock (buffer, none);

        // The AIR shelf's own step transient is over within the first block.
        const float first = buffer.getSample (0, 0);
        const float last = buffer.getSample (1, blockSize - 1);
        if (blockIndex <= 30)
        {
            if (blockIndex > 1)
            {
                ASSERT_NEAR (first, 0.5f, 1e-6f) << "block " << blockIndex;
            }
            ASSERT_NEAR (last, 0.5f, 1e-6f) << "block " << blockIndex;
        }
        else if (blockIndex == 31)
        {
            EXPECT_LT (first, 0.5f - 1e-4f);
            EXPECT_LT (last, first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockLengths, HighPassStart, testing::Values (64, 512));

TEST (SignalChain, EmptyBlocksCaptureControllersAndPublishNothing)
{
    ChainRig rig;
    rig.process ({ noise (2048, 1, 0.5f), noise (2048, 2, 0.25f) });
    const auto before = rig.readings();
    ASSERT_GT (before.inL, 0.0f);

    rig.processor.midiLearnMap.arm ("drive");
    auto midi = controlChanges ({ juce::MidiMessage::controllerEvent (1, 7, 99),
                                  juce::MidiMessage::controllerEvent (16, 127, 5),
                                  juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });

    juce::AudioBuffer<float> noSamples (2, 0);
    rig.processBlock (noSamples, midi);
    EXPECT_EQ (rig.processor.midiLearnMap.pendingValues[7].load(), 99);
    EXPECT_EQ (rig.processor.midiLearnMap.pendingValues[127].load(), 5);
    EXPECT_EQ (rig.processor.midiLearnMap.learnedCc.load(), 127);

    auto more = controlChanges ({ juce::MidiMessage::controllerEvent (3, 7, 12) });
    juce::AudioBuffer<float> noChannels (0, 512);
    rig.processBlock (noChannels, more);
    EXPECT_EQ (rig.processor.midiLearnMap.pendingValues[7].load(), 12);
    EXPECT_EQ (rig.processor.midiLearnMap.learnedCc.load(), 7);

    EXPECT_EQ (rig.readings(), before);
}

TEST (SignalChain, MonoReadsAlikeOnBothSidesAndChannelsStayApart)
{
    const auto left = noise (4096, 3, 0.5f);

    ChainRig mono, stereo, wide;
    for (auto* rig : { &mono, &stereo, &wide })
        setEveryStageActive (*rig);

    const auto monoOut = mono.process ({ left });
    const auto stereoOut = stereo.process ({ left, std::vector<float> (left.size(), 0.0f) });
    const auto third = noise (4096, 4, 0.5f);
    const auto wideOut = wide.process ({ left, left, third });

    EXPECT_EQ (monoOut[0], stereoOut[0]); // channel 0 does not depend on channel 1
    EXPECT_EQ (wideOut[0], monoOut[0]);
    EXPECT_EQ (wideOut[1], monoOut[0]);   // both channels run the same chain
    EXPECT_EQ (wideOut[2], third);        // beyond two channels nothing is touched

    const auto m = mono.readings();
    EXPECT_GT (m.inL, 0.0f);
    EXPECT_GT (m.outL, 0.0f);
    EXPECT_EQ (m.inR, m.inL);
    EXPECT_EQ (m.outR, m.outL);

    const auto s = stereo.readings();
    EXPECT_EQ (s.inL, m.inL);
    EXPECT_EQ (s.outL, m.outL);
    EXPECT_EQ (s.inR, 0.0f);
    EXPECT_EQ (s.outR, 0.0f);
}

TEST (SignalChain, NonFiniteInputNeverReachesTheOutputOrTheMeters)
{
    // A host's NaN or infinity counts as a silent sample: the output is bit for bit what
    // zeros in its place would give, from the very next sample on and at that sample too.
    const int total = 512 * 94;
    auto left = noise (total, 5, 0.8f);
    auto right = noise (total, 6, 0.8f);
    auto cleanLeft = left, cleanRight = right;

    struct Burst { int start, length; float value; };
    const Burst bursts[] = {
        { 1000, 1, nanF }, { 5000, 300, infF }, { 10240 - 7, 20, -infF }, // across a block boundary
        { 20000, 2048, nanF }, { 30001, 1, -nanF },
    };
    for (const auto& b : bursts)
        for (int i = b.start; i < b.start + b.length; ++i)
        {
            left[(size_t) i] = b.value;
            right[(size_t) (i + 37)] = (i % 2) ? nanF : infF;
            cleanLeft[(size_t) i] = 0.0f;
            cleanRight[(size_t) (i + 37)] = 0.0f;
        }

    ChainRig poisoned, clean;
    setEveryStageActive (poisoned);
    setEveryStageActive (clean);

    for (int start = 0; start < total; start += 512)
    {
        auto slice = [start] (const std::vector<float>& v) {
            return std::vector<float> (v.begin() + start, v.begin() + start + 512);
        };
        const auto out = poisoned.process ({ slice (left), slice (right) });
        const auto ref = clean.process ({ slice (cleanLeft), slice (cleanRight) });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (out[(size_t) ch][(size_t) i])) << "ch " << ch << " sample " << start + i;
        ASSERT_EQ (out, ref) << "block at " << start;
        ASSERT_TRUE (poisoned.readings().allFinite());
        ASSERT_EQ (poisoned.readings(), clean.readings());
    }
}

TEST (SignalChain, HugeFiniteInputLeavesFiniteOutputAndMeters)
{
    // A boosted sample beyond the float range saturates instead of becoming infinite, so
    // the output follower does not turn NaN for the rest of the session.
    ChainRig rig;
    rig.set (ParamId::preIn, 0.0f);
    rig.set (ParamId::midFreq, 1000.0f);
    rig.set (ParamId::midGain, 15.0f);
    rig.set (ParamId::midQ, 4.0f);
    rig.process ({ noise (48000, 7, 0.1f) }); // let the boost glide in

    const float top = std::numeric_limits<float>::max();
    const auto out = rig.process ({ sine (1000.0, top, 4800, 48000.0) });
    float peak = 0.0f;
    for (float y : out[0])
    {
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::fabs (y));
    }
    EXPECT_EQ (peak, top);

    // About 790 dB down from the float ceiling at 40 dB per 300 ms: six seconds.
    const auto after = rig.process ({ noise (7 * 48000, 8, 0.1f) });
    for (float y : after[0])
        ASSERT_TRUE (std::isfinite (y));
    const auto r = rig.readings();
    EXPECT_TRUE (r.allFinite());
    EXPECT_LT (r.outL, 1.0f); // the follower came back down
}

TEST (SignalChain, PrepareToPlayStartsAfreshAtTheNewRate)
{
    // A processor that has run at another rate with other settings, once prepared again,
    // is indistinguishable from a new one: glides, fade-ins, filters and followers restart.
    const auto left = noise (44100, 9, 0.5f), right = noise (44100, 10, 0.5f);

    ChainRig used (96000.0, 256);
    setEveryStageActive (used);
    used.set (ParamId::preIn, 0.0f);
    used.process ({ noise (96000, 11, 0.9f), noise (96000, 12, 0.9f) });
    used.set (ParamId::preIn, 1.0f);
    used.prepare (44100.0, 512);

    ChainRig fresh (44100.0, 512);
    setEveryStageActive (fresh);

    EXPECT_EQ (used.process ({ left, right }), fresh.process ({ left, right }));
    EXPECT_EQ (used.readings(), fresh.readings());
}

TEST (SignalChain, MidBoostAtItsCentreRaisesASineBySixDecibels)
{
    // The settled chain's gain at 1 kHz is the product of its parts: the preamp's DC
    // blocker (the shaper is linear at this level), the 20 Hz high-pass, the MID peak and
    // the AIR shelf; the LF and HF shelves at 0 dB are exact identities.
    for (double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << "fs " << fs);
        const int total = (int) (2.5 * fs);
        const double amplitude = std::pow (10.0, -18.0 / 20.0);
        const auto input = sine (1000.0, amplitude, total, fs);

        double measuredDb[2] {};
        for (int boosted = 0; boosted < 2; ++boosted)
        {
            ChainRig rig (fs, 512);
            rig.set (ParamId::midFreq, 1000.0f);
            rig.set (ParamId::midGain, boosted ? 6.0f : 0.0f);
            const auto out = rig.process ({ input, input });

            const int span = (int) fs; // the last second, whole cycles of 1 kHz at both rates
            const double level = amplitudeAt (out[1], 1000.0, fs, total - span, span);
            measuredDb[boosted] = 20.0 * std::log10 (level / amplitude);

            const double R = std::exp (-2.0 * M_PI * 7.0 / fs);
            const double predicted = magnitudeDb (BiquadCoefficients { 1.0, -1.0, 0.0, -R, 0.0 }, 1000.0, fs)
                                     + magnitudeDb (Biquad::makeHighPass (fs, raw (rig, ParamId::hpf)), 1000.0, fs)
                                     + magnitudeDb (Biquad::makePeak (fs, raw (rig, ParamId::midFreq), raw (rig, ParamId::midGain),
                                                                      raw (rig, ParamId::midQ)), 1000.0, fs)
                                     + magnitudeDb (Biquad::makeHighShelf (fs, 14000.0, 1.0, 1.2), 1000.0, fs);
            EXPECT_NEAR (measuredDb[boosted], predicted, 0.002) << (boosted ? "MID +6 dB" : "MID 0 dB");
            std::printf ("[ figures  ] fs %.0f Hz, MID %s at 1 kHz: 1 kHz sine at -18 dBFS changes by %+.4f dB (predicted %+.4f dB)\n",
                         fs, boosted ? "+6 dB" : "0 dB", measuredDb[boosted], predicted);
        }
        EXPECT_NEAR (measuredDb[1] - measuredDb[0], 6.0, 0.002);
        EXPECT_NEAR (measuredDb[1], 6.0, 0.1);
    }
}

TEST (SignalChain, HostChangesAndMeterReadsWhileTheAudioThreadRuns)
{
    // The audio thread shares only atomics with the rest: parameters read once per block,
    // level readings stored once per block. Built with the race checker this shows it.
    ChainRig rig;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        auto midi = controlChanges ({ juce::MidiMessage::controllerEvent (1, 20, 33) });
        const auto left = noise (256, 13, 0.5f);
        for (int i = 0; i < 3000; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, left.data(), 256);
            rig.processBlock (buffer, midi);
            blocks.store (i + 1);
        }
        done.store (true);
    });

    const char* ids[] = { ParamId::drive, ParamId::midGain, ParamId::hpf, ParamId::sat };
    const float lows[] = { 0.0f, 0.0f, 20.0f, 0.0f };
    const float highs[] = { 12.0f, -9.0f, 150.0f, 9.0f };
    int changes = 0;
    while (! done.load() || changes < 8)
    {
        const int k = changes % 4;
        rig.set (ids[k], (changes / 4) % 2 ? highs[k] : lows[k]);
        ++changes;
        const auto r = rig.readings();
        ASSERT_TRUE (r.allFinite());
        ASSERT_LT (r.outL, 10.0f);
    }
    audio.join();

    EXPECT_EQ (blocks.load(), 3000);
    EXPECT_GT (rig.readings().outL, 0.0f);
}
