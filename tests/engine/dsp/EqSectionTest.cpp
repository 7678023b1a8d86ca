/*
 * Tests the EQ section: the per-block glide of smoothed settings toward clamped targets, when the
 * high-pass joins the path, the 0 dB shelves and peak leaving only the AIR shelf, the bypass
 * crossfade that freezes filter states, and the saturation blend. The helpers build a block from
 * settings through Eq::makeBlock with one shared smoothing coefficient and a filter design for the
 * rate, and compare channel states byte for byte.
 */
#include "TestSignals.h"
#include "engine/dsp/ChainFilters.h"
#include "engine/dsp/EqSection.h"
#include "engine/dsp/SmoothedEqSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
// One-pole smoothing coefficient at 48 kHz, shared by every block these tests build.
const double cEq = Smoothing::onePoleCoefficient (Eq::smoothingSeconds, fs);


EqBlock blockFor (bool eqIn, const SmoothedEqSettings& s, double rate = fs)
{
    return Eq::makeBlock (eqIn, cEq, s, ChainFilterDesign::make (rate, s));
}

bool sameBits (const EqChannelState& a, const EqChannelState& b)
{
    // Compares raw bytes, so a state holding NaN still equals its copy, while +0 and −0 differ.
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (EqGlide, MovesAFifthOfTheWayPerBlockTowardTheLimitedTarget)
{
    ParameterTargets t;
    t.hpf = 1000.0; // above the high-pass ceiling
    t.lfGain = -40.0;
    t.lfFreq = 10.0;
    t.lfQ = 0.01;
    t.midGain = 40.0;
    t.midFreq = 20000.0;
    t.midQ = 9.0;
    t.hfGain = 16.0;
    t.hfFreq = 100.0;
    t.hfQ = 5.0;
    t.sat = -3.0;

    SmoothedEqSettings s;
    EqGlide::advance (s, t, fs);
    // The first block moves 0.2 of the way toward the clamped targets: 10 + 0.2·290 = 68 Hz for
    // the high-pass, and 4000 + 0.2·3000 = 4600 Hz for the mid.
    EXPECT_DOUBLE_EQ (s.hpfFreq, 10.0 + 0.2 * (300.0 - 10.0));
    EXPECT_DOUBLE_EQ (s.midFreq, 4000.0 + 0.2 * (7000.0 - 4000.0));

    // After 400 more blocks the remaining gap has shrunk by 0.8^400, far below the 1e-9 tolerance.
    for (int i = 0; i < 400; ++i)
        EqGlide::advance (s, t, fs);

    struct Case { const char* what; double value, limit; };
    const Case cases[] = {
        { "hpfFreq", s.hpfFreq, 300.0 }, { "lfGain", s.lfGain, -15.0 }, { "lfFreq", s.lfFreq, 40.0 },
        { "lfQ", s.lfQ, 0.1 }, { "midGain", s.midGain, 15.0 }, { "midFreq", s.midFreq, 7000.0 },
        { "midQ", s.midQ, 4.0 }, { "hfGain", s.hfGain, 15.0 }, { "hfFreq", s.hfFreq, 3200.0 },
        { "hfQ", s.hfQ, 3.0 }, { "sat", s.sat, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.value, c.limit, 1e-9) << c.what;

    // At low rates the high-pass also stays below 0.45·fs.
    SmoothedEqSettings low;
    for (int i = 0; i < 400; ++i)
        EqGlide::advance (low, t, 400.0);
    // At 400 Hz the limit is 0.45·400 = 180 Hz, which is lower than the 300 Hz ceiling.
    EXPECT_NEAR (low.hpfFreq, 180.0, 1e-9);
}

TEST (EqGlide, HighPassJoinsThePathOnceItsCornerPasses1999Hz)
{
    struct Case { double target; int firstActiveBlock; };
    // Traced from 10 Hz with a factor of 0.8 per block: toward 80 Hz the first step reaches 24 Hz;
    // toward 21 Hz the gap of 11 first drops under 1.01 at block 11; toward 20 Hz the gap of 10
    // needs 0.8^n < 0.001, so block 31.
    for (const Case c : { Case { 20.0, 31 }, Case { 80.0, 1 }, Case { 21.0, 11 } })
    {
        ParameterTargets t;
        t.hpf = c.target;
        SmoothedEqSettings s;
        int block = 0;
        do
        {
            EqGlide::advance (s, t, fs);
            ++block;
        } while (! blockFor (true, s).hpfActive && block < 1000);

        // The cap of 1000 blocks keeps a high-pass that never activates from looping forever.
        EXPECT_EQ (block, c.firstActiveBlock) << "toward " << c.target << " Hz";
    }
}

TEST (EqSection, WithAllGainsAtZeroOnlyTheAirShelfActs)
{
    // The shelves and the peak at 0 dB are exact identities, so the settled section is
    // bit for bit the AIR shelf alone, whatever the corners and slopes.
    SmoothedEqSettings variants[2];
    variants[1].lfFreq = 120.0;
    variants[1].lfQ = 2.5;
    variants[1].midFreq = 1500.0;
    variants[1].midQ = 0.3;
    variants[1].hfFreq = 3200.0;
    variants[1].hfQ = 0.1;
    variants[1].hpfFreq = 19.0; // still below the 19.99 Hz threshold

    for (const auto& s : variants)
    {
        const auto b = blockFor (true, s);
        ASSERT_FALSE (b.hpfActive);

        EqChannelState st;
        // Crossfade fully in from the first sample, so no fade-in blends the dry signal.
        st.eqInMix = 1.0;
        BiquadState air;
        // ASSERT_EQ on doubles demands an exact match with this stand-alone high shelf.
        const auto airOnly = Biquad::makeHighShelf (fs, 14000.0, 1.0, 1.2);

        for (double x : noise (5000, 31))
            ASSERT_EQ (Eq::processSample (st, x, b), Biquad::processSample (x, air, airOnly));
    }
}

TEST (EqSection, OffAndSettledLeavesSamplesUnchangedAndStatesFrozen)
{
    SmoothedEqSettings s;
    s.hpfFreq = 80.0;
    s.lfGain = 6.0;
    s.midGain = -4.0;
    s.hfGain = 3.0;
    s.sat = 6.0;

    EqChannelState st;
    const auto on = blockFor (true, s);
    // 20000 samples with the EQ in leave every filter state carrying signal before the switch-off.
    for (double x : noise (20000, 41))
        Eq::processSample (st, x, on);

    const auto off = blockFor (false, s);
    int samplesToSettle = 0;
    for (double x : noise (40000, 42))
    {
        Eq::processSample (st, x, off);
        ++samplesToSettle;
        if (st.eqInMix <= Eq::activeThreshold)
            break;
    }
    // ln(10^6) time constants of 25 ms: about 0.35 s.
    EXPECT_NEAR (samplesToSettle / fs, std::log (1e6) * 0.025, 2.0 / fs);

    const EqChannelState frozen = st;
    // A zero mid state would make the freeze check trivially true.
    ASSERT_NE (frozen.mid.z1, 0.0);
    for (double x : noise (5000, 43, 3.0))
        ASSERT_EQ (Eq::processSample (st, x, off), x);

    // Only the crossfade keeps moving toward 0.
    st.eqInMix = frozen.eqInMix;
    // With eqInMix restored, any other changed byte would mean a filter kept running while off.
    EXPECT_TRUE (sameBits (st, frozen));
}

TEST (EqSection, SaturationBlendsTheShapedSignal)
{
    // With transparent filters the section is the SAT stage alone.
    struct Case { double sat; double x; double expected; };
    const auto shaped = [] (double sat, double x) {
        // p maps sat 0–12 dB onto 0–1: at 12, gs = 2 and m = 0.8; near 0, m is about 0.15.
        const double p = sat / 12.0, gs = 1.45 * p + 0.55, m = 0.65 * p + 0.15;
        return x * (1.0 - m) + m * std::tanh (gs * x) / gs;
    };
    const Case cases[] = {
        { 0.0, 0.8, 0.8 },                             // off
        { 1e-4, 0.8, 0.8 },                            // still off: must exceed 1e-4
        { 12.0, 10.0, 10.0 * 0.2 + 0.8 * std::tanh (20.0) / 2.0 }, // 80 % shaped with gs 2
        { 12.0, -10.0, -(10.0 * 0.2 + 0.8 * std::tanh (20.0) / 2.0) },
        { 20.0, 10.0, 10.0 * 0.2 + 0.8 * std::tanh (20.0) / 2.0 }, // limited to 12
        { 2e-4, 3.0, shaped (2e-4, 3.0) },              // 15 % shaped already
        { 6.0, 0.5, shaped (6.0, 0.5) },
    };

    for (const auto& c : cases)
    {
        SmoothedEqSettings s;
        s.sat = c.sat;
        // An empty ChainFilters leaves every filter transparent, so only saturation shapes x.
        const auto b = Eq::makeBlock (true, cEq, s, ChainFilters {});
        EqChannelState st;
        st.eqInMix = 1.0;
        EXPECT_NEAR (Eq::processSample (st, c.x, b), c.expected, 1e-15 * std::fabs (c.expected)) << "sat " << c.sat << " x " << c.x;
    }

    // At the lowest settings small signals come through at very nearly unit gain.
    SmoothedEqSettings s;
    s.sat = 0.01;
    const auto b = Eq::makeBlock (true, cEq, s, ChainFilters {});
    EqChannelState st;
    st.eqInMix = 1.0;
    // At sat 0.01, gs ≈ 0.551 and tanh(gs·x)/gs ≈ x for x = 1e-3, so the blend is about unity.
    EXPECT_NEAR (Eq::processSample (st, 1e-3, b), 1e-3, 1e-9);
    // At x = 3: 3·0.8495 + 0.1505·tanh(1.65)/0.551 ≈ 2.80, below 2.85.
    EXPECT_LT (Eq::processSample (st, 3.0, b), 3.0 * 0.95); // 15 % of it shaped
}
