// The vector kernel against the scalar chain, side by side through two real processors fed
// the same audio and the same parameter changes in the same blocks. The kernel may differ
// only where its tanh rounds differently from the C library's: by at most one float ulp
// (see ulpsApart for the quietest samples), in at most one sample in ten thousand, with
// level readings within 1e-6.

#include "ChainRig.h"
#include "engine/ParameterIds.h"
#include "engine/dsp/ChainFilters.h"
#include "engine/dsp/SignalChain.h"
#include "engine/dsp/StereoKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>

using namespace testing_support;
using StereoKernel::Path;

namespace
{
const char* const everyParameter[] = {
    ParamId::preIn,  ParamId::drive,   ParamId::mix,     ParamId::output,  ParamId::eqIn,   ParamId::hpf,
    ParamId::lfFreq, ParamId::lfGain,  ParamId::lfQ,     ParamId::midFreq, ParamId::midGain, ParamId::midQ,
    ParamId::hfFreq, ParamId::hfGain,  ParamId::hfQ,     ParamId::sat,
};

// Distance in representable floats; +0 and −0 are the same place.
std::int64_t ulpDistance (float a, float b)
{
    const auto key = [] (float f) {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - i : (std::int64_t) i;
    };
    return std::llabs (key (a) - key (b));
}

// Below 2^-16 (−96 dBFS) a float ulp is finer than what the double-precision chain itself
// carries there: the DC blocker's long memory holds rounding differences of about 1e-13
// from louder samples. Two tanh implementations that both round well (a correctly
// rounded one included) then put a sample near a zero crossing several of its own ulps
// apart, so quieter samples are measured in ulps of 2^-16.
constexpr float quietBelow = 1.0f / 65536.0f;
constexpr double ulpAtQuiet = 1.0 / 65536.0 / 8388608.0; // 2^-16 · 2^-23

double ulpsApart (float a, float b)
{
    if (std::fabs (a) < quietBelow && std::fabs (b) < quietBelow)
        return std::fabs ((double) a - (double) b) / ulpAtQuiet;
    return (double) ulpDistance (a, b);
}

bool relativelyClose (float a, float b, double tolerance)
{
    return std::fabs ((double) a - (double) b) <= tolerance * std::max (std::fabs ((double) a), std::fabs ((double) b));
}

// Two tones and a little noise, about −10 dBFS: what the benchmark plays.
Channels music (int frames, double fs, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    Channels c (2, std::vector<float> ((size_t) frames));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            c[(size_t) ch][(size_t) i] = (float) (0.2 * std::sin (2.0 * M_PI * 110.0 * i / fs + ch)
                                                  + 0.1 * std::sin (2.0 * M_PI * 3150.0 * i / fs))
                                         + noise (rng);
    return c;
}

Channels fullScaleNoise (int frames, double, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Channels c (2, std::vector<float> ((size_t) frames));
    for (auto& channel : c)
        for (auto& x : channel)
            x = noise (rng);
    return c;
}

// Music with a stretch of a loud square wave in the middle: the DC blocker's swings then
// reach past the soft clipper's knee.
Channels hotStretch (int frames, double fs, unsigned seed)
{
    auto c = music (frames, fs, seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = frames / 4; i < frames / 2; ++i)
            c[(size_t) ch][(size_t) i] = (std::sin (2.0 * M_PI * 60.0 * i / fs + ch) < 0.0 ? -40.0f : 40.0f)
                                         + 3.0f * c[(size_t) ch][(size_t) i];
    return c;
}

// Music with bursts of NaN, infinities and the largest floats, in one channel or both.
Channels withBursts (int frames, double fs, unsigned seed)
{
    auto c = music (frames, fs, seed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int both = 2;
    struct Burst { int channel; double at; int length; float value; };
    const Burst bursts[] = {
        { 0, 0.05, 1, nan },      { 1, 0.10, 300, inf }, { both, 0.20, 700, -inf }, { 0, 0.30, 1200, 3e38f },
        { 1, 0.40, 64, -3e38f },  { both, 0.50, 2, nan }, { 0, 0.60, 1, -nan },      { both, 0.70, 900, 3e38f },
    };
    for (const auto& b : bursts)
        for (int i = (int) (b.at * frames); i < (int) (b.at * frames) + b.length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (b.channel == ch || b.channel == both)
                    c[(size_t) ch][(size_t) i] = b.value;
    return c;
}

// What a host would have sent had it sent silence for every non-finite sample.
Channels mended (Channels c)
{
    for (auto& channel : c)
        for (auto& x : channel)
            if (! std::isfinite (x))
                x = 0.0f;
    return c;
}

// Parameter changes reach both sides of a comparison alike, in real units or normalised.
struct Controls
{
    std::function<void (const char* id, float value)> set;
    std::function<void (const char* id, float normalised)> setNormalised;
};

// Called before each block with the block's index.
using Automation = std::function<void (const Controls& controls, int block, std::mt19937& rng)>;

void everyStageOn (const Controls& controls)
{
    const auto& set = controls.set;
    set (ParamId::drive, 6.0f);
    set (ParamId::mix, 70.0f);
    set (ParamId::output, -3.0f);
    set (ParamId::hpf, 80.0f);
    set (ParamId::lfGain, 4.0f);
    set (ParamId::lfFreq, 150.0f);
    set (ParamId::midGain, -3.0f);
    set (ParamId::midFreq, 2000.0f);
    set (ParamId::hfGain, 5.0f);
    set (ParamId::sat, 6.0f);
}

const Automation steady = [] (const Controls& controls, int block, std::mt19937&) {
    if (block == 0)
        everyStageOn (controls);
};

const Automation changesMidStream = [] (const Controls& controls, int block, std::mt19937&) {
    if (block == 0)
        everyStageOn (controls);
    struct Change { const char* id; float value; };
    const Change changes[] = {
        { ParamId::drive, -18.0f }, { ParamId::sat, 12.0f },     { ParamId::mix, 0.0f },     { ParamId::hpf, 300.0f },
        { ParamId::midQ, 4.0f },    { ParamId::output, 6.0f },   { ParamId::drive, 18.0f },  { ParamId::hfFreq, 15000.0f },
        { ParamId::sat, 0.0f },     { ParamId::mix, 100.0f },    { ParamId::lfQ, 0.3f },     { ParamId::sat, 0.5f },
        { ParamId::hpf, 20.0f },    { ParamId::midGain, 15.0f }, { ParamId::drive, 0.0f },   { ParamId::hfGain, -15.0f },
    };
    if (block % 9 == 4)
        controls.set (changes[(block / 9) % 16].id, changes[(block / 9) % 16].value);
};

// Each switch off for long enough to fade out fully (about 0.4 s, so that the kernel
// takes the blocks with the section at rest), on again, and both at once.
const Automation switchesOffAndOn = [] (const Controls& controls, int block, std::mt19937&) {
    if (block == 0)
        everyStageOn (controls);
    struct Switch { int block; const char* id; float value; };
    const Switch script[] = {
        { 20, ParamId::preIn, 0.0f },  { 250, ParamId::eqIn, 0.0f }, { 400, ParamId::preIn, 1.0f },
        { 520, ParamId::eqIn, 1.0f },  { 600, ParamId::preIn, 0.0f }, { 600, ParamId::eqIn, 0.0f },
        { 800, ParamId::preIn, 1.0f }, { 800, ParamId::eqIn, 1.0f },  { 900, ParamId::eqIn, 0.0f },
    };
    for (const auto& s : script)
        if (s.block == block)
            controls.set (s.id, s.value);
};

const Automation hotDrive = [] (const Controls& controls, int block, std::mt19937&) {
    if (block == 0)
    {
        everyStageOn (controls);
        controls.set (ParamId::drive, 0.0f);
        controls.set (ParamId::mix, 100.0f);
    }
};

const Automation randomEverything = [] (const Controls& controls, int block, std::mt19937& rng) {
    if (block % 5 != 0)
        return;
    std::uniform_real_distribution<float> p (0.0f, 1.0f);
    for (const char* id : everyParameter)
        controls.setNormalised (id, p (rng));
};

struct Case
{
    const char* name;
    double sampleRate;
    double seconds;
    Channels (*signal) (int frames, double fs, unsigned seed);
    const Automation& automation;
    int blockSize; // 0: every block a different length from 1 to 700
    bool checkMend;
};

const Case cases[] = {
    { "music, every stage on", 48000.0, 2.0, music, steady, 512, false },
    { "parameter changes mid-stream", 48000.0, 2.0, music, changesMidStream, 0, false },
    { "IN and EQ switched off and on", 44100.0, 3.0, music, switchesOffAndOn, 128, false },
    { "hot stretch into the soft clipper", 48000.0, 1.0, hotStretch, hotDrive, 0, false },
    { "NaN, infinity and 3e38 bursts", 96000.0, 1.0, withBursts, steady, 0, true },
    { "random parameters, full-scale noise", 96000.0, 1.0, fullScaleNoise, randomEverything, 0, false },
    { "random parameters, full-scale noise", 44100.0, 1.0, fullScaleNoise, randomEverything, 0, false },
};

// One processor, the path it runs and what it has produced.
struct Side
{
    Side (double fs, Path p) : rig (fs, 700), path (p) {}

    void setNormalised (const char* id, float normalised)
    {
        rig.processor.apvts.getParameter (id)->setValueNotifyingHost (normalised);
    }

    Channels process (const Channels& input, int start, int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
        juce::MidiBuffer midi;
        StereoKernel::forcePath (path);
        rig.processBlock (buffer, midi);
        StereoKernel::forcePath (Path::automatic);

        Channels out (2);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        return out;
    }

    ChainRig rig;
    Path path;
};

class FastPath : public testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Path::avx2 && ! StereoKernel::cpuHasAvx2())
            GTEST_SKIP() << "this processor has no AVX2";
    }
    void TearDown() override { StereoKernel::forcePath (Path::automatic); }
};

const char* nameOf (Path p) { return p == Path::avx2 ? "AVX2" : "SSE2"; }
} // namespace

TEST_P (FastPath, StaysWithinAFloatUlpOfTheScalarChain)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " at " << c.sampleRate << " Hz");

        const int frames = (int) (c.seconds * c.sampleRate);
        const auto input = c.signal (frames, c.sampleRate, 17);
        const auto clean = mended (input);

        Side reference (c.sampleRate, Path::scalar), fast (c.sampleRate, GetParam()),
             fastOnMended (c.sampleRate, GetParam());
        Side* sides[] = { &reference, &fast, &fastOnMended };
        const Controls controls {
            [&] (const char* id, float v) { for (auto* s : sides) s->rig.set (id, v); },
            [&] (const char* id, float p) { for (auto* s : sides) s->setNormalised (id, p); },
        };

        std::mt19937 parameterRng (5), sizeRng (6);
        std::uniform_int_distribution<int> sizes (1, 700);
        long samples = 0, differing = 0, taken = 0;
        double largest = 0.0;

        for (int start = 0, block = 0; start < frames; ++block)
        {
            c.automation (controls, block, parameterRng);
            const int n = std::min (c.blockSize > 0 ? c.blockSize : sizes (sizeRng), frames - start);

            const auto ref = reference.process (input, start, n);
            const long takenBefore = StereoKernel::blocksTakenWhileForced();
            const auto out = fast.process (input, start, n);
            taken += StereoKernel::blocksTakenWhileForced() - takenBefore;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float a = out[(size_t) ch][(size_t) i], b = ref[(size_t) ch][(size_t) i];
                    ASSERT_TRUE (std::isfinite (a)) << "ch " << ch << " frame " << start + i;
                    const double d = ulpsApart (a, b);
                    ASSERT_LE (d, 1.0) << "ch " << ch << " frame " << start + i << ": " << a << " vs " << b;
                    largest = std::max (largest, d);
                    differing += a != b;
                }
            samples += 2 * n;

            const auto r = fast.rig.readings(), q = reference.rig.readings();
            ASSERT_TRUE (relativelyClose (r.inL, q.inL, 1e-6) && relativelyClose (r.inR, q.inR, 1e-6)
                         && relativelyClose (r.outL, q.outL, 1e-6) && relativelyClose (r.outR, q.outR, 1e-6))
                << "block at " << start << ": " << r.outL << " vs " << q.outL;

            // A host's non-finite sample counts as silence on the fast path too.
            if (c.checkMend)
            {
                ASSERT_EQ (fastOnMended.process (clean, start, n), out) << "block at " << start;
                ASSERT_EQ (fastOnMended.rig.readings(), r);
            }
            start += n;
        }

        EXPECT_GT (taken, 0) << "the fast path never ran";
        EXPECT_LE (differing * 10000, samples);
        std::printf ("[ figures  ] %s, %s at %.0f Hz: %ld of %ld samples differ (largest %.2f ulp), %ld fast blocks\n",
                     nameOf (GetParam()), c.name, c.sampleRate, differing, samples, largest, taken);
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, FastPath, testing::Values (Path::sse2, Path::avx2),
                          [] (const testing::TestParamInfo<Path>& path) { return std::string (nameOf (path.param)); });

TEST_P (FastPath, LeavesToTheScalarChainWhatItCannotTake)
{
    // Blocks the kernel must decline: it processes neither, and the output is the scalar
    // chain's bit for bit. The shared memory cases are what a host does when it hands the
    // same buffer to both channels, or overlapping ones.
    struct Layout { const char* name; int channels; int rightOffset; int frames; bool inFadingOut; };
    const Layout layouts[] = {
        { "mono", 1, 0, 512, false },
        { "both channels on one buffer", 2, 0, 512, false },
        { "overlapping channels", 2, 3, 512, false },
        { "a single frame", 2, 1024, 1, false },
        { "IN switched off, still fading out", 2, 1024, 512, true },
    };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        // Both sides settle the same way, on the scalar chain, so that they start alike.
        Side reference (48000.0, Path::scalar), fast (48000.0, Path::scalar);
        for (auto* side : { &reference, &fast })
        {
            everyStageOn ({ [side] (const char* id, float v) { side->rig.set (id, v); }, {} });
            side->process (music (4096, 48000.0, 3), 0, 4096);
            if (layout.inFadingOut)
                side->rig.set (ParamId::preIn, 0.0f);
        }
        fast.path = GetParam();

        const auto source = music (2048, 48000.0, 4);
        std::vector<float> memory[2];
        const long takenBefore = StereoKernel::blocksTakenWhileForced();
        for (auto* side : { &reference, &fast })
        {
            auto& m = memory[side == &fast ? 1 : 0];
            m.assign (source[0].begin(), source[0].end());
            float* channels[] = { m.data(), m.data() + layout.rightOffset };
            juce::AudioBuffer<float> buffer (channels, layout.channels, layout.frames);
            juce::MidiBuffer midi;
            StereoKernel::forcePath (side->path);
            side->rig.processBlock (buffer, midi);
            StereoKernel::forcePath (Path::automatic);
        }

        EXPECT_EQ (StereoKernel::blocksTakenWhileForced(), takenBefore);
        EXPECT_EQ (memory[1], memory[0]);
        EXPECT_EQ (fast.rig.readings(), reference.rig.readings());
    }
}

TEST_P (FastPath, MendsAFilterSectionThatWentNonFiniteAsTheScalarChainDoes)
{
    // No signal drives a stable section past the double range, so the one way to get there
    // is a state set by hand: the stand-in for whatever might one day do it. The kernel
    // leaves the per-sample test out and runs a chunk again, tested, once its output shows
    // a non-finite value; the scalar chain tests every sample. Both must end alike.
    constexpr double fs = 48000.0;
    SmoothedEqSettings settings;
    settings.hpfFreq = 120.0;
    settings.lfGain = 6.0;
    settings.midGain = -4.0;
    settings.hfGain = 5.0;
    settings.sat = 6.0;
    const ChainBlock block {
        Preamp::makeBlock (true, 9.0, -2.0, 0.8, Smoothing::onePoleCoefficient (Preamp::smoothingSeconds, fs), fs),
        Eq::makeBlock (true, Smoothing::onePoleCoefficient (Eq::smoothingSeconds, fs), settings,
                       ChainFilterDesign::make (fs, settings)),
        LevelFollower::coefficient (fs)
    };

    using Section = BiquadState EqChannelState::*;
    const std::pair<const char*, Section> sections[] = {
        { "HPF", &EqChannelState::hpf }, { "LF", &EqChannelState::lf }, { "MID", &EqChannelState::mid },
        { "HF", &EqChannelState::hf },   { "AIR", &EqChannelState::air },
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double poisons[] = { inf, -inf, std::numeric_limits<double>::quiet_NaN() };
    constexpr int frames = 700; // several chunks: the one that runs again and clean ones after it
    const auto input = music (frames, fs, 8);

    for (const auto& [name, section] : sections)
        for (const double poison : poisons)
            for (const int poisoned : { 0, 1, 2 }) // left, right, both
            {
                SCOPED_TRACE (testing::Message() << name << " memory " << poison << " in channel(s) " << poisoned);

                std::array<PreampChannelState, 2> preamp {};
                std::array<EqChannelState, 2> eq {};
                for (int ch = 0; ch < 2; ++ch)
                {
                    preamp[(size_t) ch].inMix = 1.0;
                    preamp[(size_t) ch].mixSmoothed = 0.8;
                    eq[(size_t) ch].eqInMix = 1.0;
                    if (poisoned == ch || poisoned == 2)
                        (eq[(size_t) ch].*section).z2 = poison; // reaches the output one frame on
                }
                std::array<float, 2> inEnv { 0.1f, 0.1f }, outEnv { 0.1f, 0.1f };

                auto refPreamp = preamp;
                auto refEq = eq;
                auto refIn = inEnv, refOut = outEnv;
                Channels ref = input, out = input;
                for (int ch = 0; ch < 2; ++ch)
                    SignalChain::processChannel (ref[(size_t) ch].data(), frames, refPreamp[(size_t) ch],
                                                 refEq[(size_t) ch], refIn[(size_t) ch], refOut[(size_t) ch], block);

                StereoKernel::forcePath (GetParam());
                ASSERT_TRUE (StereoKernel::process ({ out[0].data(), out[1].data(), frames, preamp, eq, inEnv, outEnv },
                                                    block));
                StereoKernel::forcePath (Path::automatic);

                for (int ch = 0; ch < 2; ++ch)
                {
                    for (int i = 0; i < frames; ++i)
                        ASSERT_LE (ulpsApart (out[(size_t) ch][(size_t) i], ref[(size_t) ch][(size_t) i]), 1.0)
                            << "ch " << ch << " frame " << i;
                    const auto& mended = eq[(size_t) ch].*section;
                    EXPECT_TRUE (std::isfinite (mended.z1) && std::isfinite (mended.z2)) << "ch " << ch;
                    EXPECT_NEAR (mended.z1, (refEq[(size_t) ch].*section).z1, 1e-9) << "ch " << ch;
                    EXPECT_TRUE (relativelyClose (outEnv[(size_t) ch], refOut[(size_t) ch], 1e-6)) << "ch " << ch;
                }
            }
}
