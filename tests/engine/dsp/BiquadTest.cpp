/*
 * Tests the biquad designs and the single section, then the chain's filter table built from them.
 * Design tests check coefficients exactly, or check magnitude response at DC, corner, centre and
 * Nyquist. They run across several sample rates and the slope and Q ranges the chain allows.
 * Section tests compare `processSample` with the textbook difference equation and check that a
 * non-finite result returns zero and resets the state to rest. `ChainFilterDesign::make` is
 * compared with direct designs under its frequency limits, and `ChainFilterCache::designFor` must
 * match a fresh `make` after every change.
 */
#include "TestSignals.h"
#include "FrequencyResponse.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/ChainFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using testing_support::allFinite;
using testing_support::magnitudeDb;
using testing_support::responseAt;

namespace
{
// 22050 Hz is included because there 0.49·fs is 10804.5 Hz, below several corner settings used
// below.
constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
// The ranges the chain allows: shelf slope S 0.1..3, peak Q 0.3..4.
constexpr double shelfSlopes[] = { 0.1, 0.3, 0.7, 1.0, 3.0 };
constexpr double peakQs[] = { 0.3, 0.7, 1.0, 4.0 };
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Feeds samples one at a time, carrying the caller's state between calls. The result is therefore
// the section's response from whatever state was passed in, and that state is left updated.
std::vector<double> run (BiquadState& state, const BiquadCoefficients& c, const std::vector<double>& input)
{
    std::vector<double> out;
    for (double x : input)
        out.push_back (Biquad::processSample (x, state, c));
    return out;
}

} // namespace

TEST (BiquadDesigns, ZeroGainGivesExactIdentity)
{
    // The coefficients are normalised so a0 is 1. With b0 exactly 1 and numerator matching
    // denominator term for term, H(z) is exactly 1; the comparisons use no tolerance.
    auto expectIdentity = [] (const BiquadCoefficients& c) {
        EXPECT_EQ (c.b0, 1.0);
        EXPECT_EQ (c.b1, c.a1);
        EXPECT_EQ (c.b2, c.a2);
    };

    for (double fs : rates)
        for (double f : { 40.0, 1000.0, 7000.0, 0.49 * fs })
        {
            for (double slope : shelfSlopes)
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " f " << f << " slope " << slope);
                expectIdentity (Biquad::makeLowShelf (fs, f, 0.0, slope));
                expectIdentity (Biquad::makeHighShelf (fs, f, 0.0, slope));
            }
            for (double q : peakQs)
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " f " << f << " q " << q);
                expectIdentity (Biquad::makePeak (fs, f, 0.0, q));
            }
        }
}

TEST (BiquadDesigns, PeakReachesItsGainAtItsCentre)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double f : { 500.0, 1500.0, 7000.0 })
            for (double gain : { -15.0, -6.0, 0.5, 6.0, 15.0 })
                for (double q : peakQs)
                {
                    const auto c = Biquad::makePeak (fs, f, gain, q);
                    // A tolerance of 1e-9 dB means the peak's centre gain is the requested gain,
                    // not merely close to it.
                    EXPECT_NEAR (magnitudeDb (c, f, fs), gain, 1e-9)
                        << "fs " << fs << " f " << f << " gain " << gain << " q " << q;
                }
}

TEST (BiquadDesigns, ShelvesReachGainOnOneSideUnityOnTheOtherAndHalfAtTheCorner)
{
    // DC and Nyquist are where a shelf has fully arrived; the corner sits at half the gain
    // in dB whatever the slope.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double gain : { -15.0, -3.0, 4.0, 15.0 })
            for (double slope : { 0.1, 0.7, 1.0, 3.0 })
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " gain " << gain << " slope " << slope);

                const auto low = Biquad::makeLowShelf (fs, 300.0, gain, slope);
                // Example: gain 15 at slope 3 must read 15 dB at DC, 0 dB at Nyquist and 7.5 dB at
                // the 300 Hz corner.
                EXPECT_NEAR (magnitudeDb (low, 0.0, fs), gain, 1e-9);
                EXPECT_NEAR (magnitudeDb (low, fs / 2.0, fs), 0.0, 1e-9);
                EXPECT_NEAR (magnitudeDb (low, 300.0, fs), gain / 2.0, 1e-9);

                const auto high = Biquad::makeHighShelf (fs, 8000.0, gain, slope);
                EXPECT_NEAR (magnitudeDb (high, 0.0, fs), 0.0, 1e-9);
                EXPECT_NEAR (magnitudeDb (high, fs / 2.0, fs), gain, 1e-9);
                EXPECT_NEAR (magnitudeDb (high, 8000.0, fs), gain / 2.0, 1e-9);
            }
}

TEST (BiquadDesigns, HighPassBlocksDcAndPassesItsCornerAtUnity)
{
    // Q 1, not Butterworth: the corner itself is at 0 dB, with a slight lift above it.
    for (double fs : rates)
        for (double f : { 5.0, 20.0, 80.0, 300.0 })
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " f " << f);
            const auto c = Biquad::makeHighPass (fs, f);
            // H(1) is the numerator sum over the denominator sum. An exact zero sum means no DC
            // passes at all, so this compares without tolerance.
            EXPECT_EQ (c.b0 + c.b1 + c.b2, 0.0); // numerator zero at z = 1: −∞ dB at DC
            EXPECT_NEAR (magnitudeDb (c, f, fs), 0.0, 1e-6); // 5 Hz at 192 kHz is ill-conditioned
            EXPECT_NEAR (magnitudeDb (c, fs / 2.0, fs), 0.0, 1e-9);
            // At twice the corner the response must sit above 0 dB, the lift a Q of 1 gives.
            EXPECT_GT (magnitudeDb (c, 2.0 * f, fs), 0.0);
        }
}

TEST (BiquadDesigns, FiniteAndStableAtTheUpperLimit)
{
    auto expectFiniteAndStable = [] (const BiquadCoefficients& c) {
        ASSERT_TRUE (allFinite (c));
        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
        EXPECT_LT (std::abs (c.a2), 1.0);
        EXPECT_LT (std::abs (c.a1), 1.0 + c.a2);
    };

    for (double fs : rates)
    {
        // The highest corner the chain allows, checked for every design kind and gain.
        const double f = 0.49 * fs;
        SCOPED_TRACE (testing::Message() << "fs " << fs);
        expectFiniteAndStable (Biquad::makeHighPass (fs, f));

        for (double gain : { -15.0, 0.0, 15.0 })
        {
            for (double slope : shelfSlopes)
            {
                SCOPED_TRACE (testing::Message() << "gain " << gain << " slope " << slope);
                expectFiniteAndStable (Biquad::makeLowShelf (fs, f, gain, slope));
                expectFiniteAndStable (Biquad::makeHighShelf (fs, f, gain, slope));
            }
            for (double q : peakQs)
            {
                SCOPED_TRACE (testing::Message() << "gain " << gain << " q " << q);
                expectFiniteAndStable (Biquad::makePeak (fs, f, gain, q));
            }
        }
    }
}

TEST (BiquadSection, MatchesTheDirectFormDifferenceEquation)
{
    // Transposed direct form II with z1 updated from the previous z2: any other order of
    // the state update gives a different impulse and noise response.
    const BiquadCoefficients c { 0.3, -0.2, 0.15, -1.1, 0.45 };
    const auto input = noise (2000, 7);

    BiquadState state;
    const auto out = run (state, c, input);

    // The reference keeps the last two inputs and outputs explicitly. ASSERT stops at the first
    // sample that differs.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < input.size(); ++n)
    {
        const double y = c.b0 * input[n] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        ASSERT_NEAR (out[n], y, 1e-12) << "sample " << n;
        // Delays shift oldest first, so x2 and y2 take the previous x1 and y1 before those are
        // overwritten.
        x2 = x1; x1 = input[n]; y2 = y1; y1 = y;
    }
}

TEST (BiquadSection, NonFiniteOutputGivesZeroAndRestartsFromRest)
{
    const auto c = Biquad::makePeak (48000.0, 1000.0, 9.0, 0.7);
    const auto warmUp = noise (300, 1);
    const auto after = noise (500, 2);

    // Reference: a section that starts from rest on the samples after the fault.
    BiquadState fresh;
    const auto expected = run (fresh, c, after);

    struct Fault { const char* what; double x; BiquadCoefficients coefficients; };
    // The last fault has a finite input: b0 = 4 times the largest double overflows to infinity
    // inside the section. It uses its own coefficients because the peak design might not overflow.
    const Fault faults[] = {
        { "NaN input", nanValue, c },
        { "+inf input", inf, c },
        { "-inf input", -inf, c },
        { "finite input, overflowing result", std::numeric_limits<double>::max(), BiquadCoefficients { 4.0, 0.5, 0.25, -0.5, 0.25 } },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        BiquadState state;
        // Warming up leaves non-zero state, so the reset checked below is observable.
        run (state, c, warmUp);

        EXPECT_EQ (Biquad::processSample (fault.x, state, fault.coefficients), 0.0);
        EXPECT_EQ (state.z1, 0.0);
        EXPECT_EQ (state.z2, 0.0);

        // Recovered on the very next sample: bit for bit a section started from rest.
        EXPECT_EQ (run (state, c, after), expected);
    }
}

TEST (BiquadSection, CascadeKeepsWorkingAfterAFaultUpstream)
{
    const auto first = Biquad::makeLowShelf (48000.0, 120.0, 6.0, 1.0);
    const auto second = Biquad::makeHighShelf (48000.0, 8000.0, -4.0, 0.7);
    const auto input = noise (400, 3);

    BiquadState a1, a2, b1, b2;
    for (size_t n = 0; n < input.size(); ++n)
    {
        // The NaN enters the first section only, at sample 100.
        const double x = n == 100 ? nanValue : input[n];
        const double y = Biquad::processSample (Biquad::processSample (x, a1, first), a2, second);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;

        // The second section only ever sees finite values, so it matches one fed a zero.
        const double ref = Biquad::processSample (n == 100 ? 0.0 : Biquad::processSample (input[n], b1, first), b2, second);
        // This mirrors the first section's reset at the fault, so b1 stays bit-identical to a1
        // from here on.
        if (n == 100)
            b1 = {};
        ASSERT_EQ (y, ref) << "sample " << n;
    }
}

TEST (ChainFilterTable, LimitsEachCornerAndDesignsTheAirShelf)
{
    // The settings are chosen to hit each limit. The 1 Hz high-pass is raised to 5 Hz, and MID
    // 7000 and HF 15000 sit above 0.49·fs at the lower rates.
    SmoothedEqSettings s;
    s.hpfFreq = 1.0;     // below the high-pass floor of 5 Hz
    s.lfFreq = 700.0;
    s.lfGain = 3.0;
    s.lfQ = 2.0;
    s.midFreq = 7000.0;
    s.midGain = -4.0;
    s.midQ = 3.0;
    s.hfFreq = 15000.0;
    s.hfGain = 5.0;
    s.hfQ = 0.5;

    auto same = [] (const BiquadCoefficients& a, const BiquadCoefficients& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };

    struct Case { double fs; double hpf; double mid; double hf; double air; };
    // At 22050 Hz, 0.49·fs is 10804.5 Hz, so HF and AIR are both capped there while MID stays at
    // 7000. At 8000 Hz the cap is 3920 Hz and MID is capped too.
    const Case cases[] = {
        { 48000.0, 5.0, 7000.0, 15000.0, 14000.0 },
        { 44100.0, 5.0, 7000.0, 15000.0, 14000.0 },
        { 22050.0, 5.0, 7000.0, 0.49 * 22050.0, 0.49 * 22050.0 },
        { 8000.0, 5.0, 0.49 * 8000.0, 0.49 * 8000.0, 0.49 * 8000.0 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "fs " << k.fs);
        const auto f = ChainFilterDesign::make (k.fs, s);
        EXPECT_TRUE (same (f.hpf, Biquad::makeHighPass (k.fs, k.hpf)));
        EXPECT_TRUE (same (f.lf, Biquad::makeLowShelf (k.fs, 700.0, 3.0, 2.0)));
        EXPECT_TRUE (same (f.mid, Biquad::makePeak (k.fs, k.mid, -4.0, 3.0)));
        EXPECT_TRUE (same (f.hf, Biquad::makeHighShelf (k.fs, k.hf, 5.0, 0.5)));
        // AIR is a fixed 1 dB high shelf at 14000 Hz and slope 1.2, capped like the other corners.
        EXPECT_TRUE (same (f.air, Biquad::makeHighShelf (k.fs, k.air, 1.0, 1.2)));
        EXPECT_NEAR (magnitudeDb (f.air, k.fs / 2.0, k.fs), 1.0, 1e-9);
    }

    // Above the floor the high-pass takes the setting as it is, up to 0.49·fs.
    s.hpfFreq = 250.0;
    EXPECT_TRUE (same (ChainFilterDesign::make (48000.0, s).hpf, Biquad::makeHighPass (48000.0, 250.0)));
    // At 400 Hz, 0.49·fs is 196 Hz, so a 250 Hz setting is capped to 196.
    EXPECT_TRUE (same (ChainFilterDesign::make (400.0, s).hpf, Biquad::makeHighPass (400.0, 196.0)));
}

TEST (ChainFilterTable, CacheDesignsAgainOnAnyChangeOfWhatTheDesignsAreMadeFrom)
{
    auto sameFilters = [] (const ChainFilters& a, const ChainFilters& b) {
        auto same = [] (const BiquadCoefficients& x, const BiquadCoefficients& y) {
            return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
        };
        return same (a.hpf, b.hpf) && same (a.lf, b.lf) && same (a.mid, b.mid) && same (a.hf, b.hf)
               && same (a.air, b.air);
    };

    // Each step changes one thing from the step before it (the first designs at all); a
    // step that changes nothing must keep giving the same designs.
    using Field = double SmoothedEqSettings::*;
    // `field` points at the setting a step changes. `nullptr` changes none, which the sample-rate
    // steps use.
    struct Step { const char* what; Field field; double value; double fs; };
    const Step steps[] = {
        { "first block", nullptr, 0.0, 48000.0 },
        { "nothing changed", nullptr, 0.0, 48000.0 },
        { "HPF", &SmoothedEqSettings::hpfFreq, 80.0, 48000.0 },
        { "LF gain", &SmoothedEqSettings::lfGain, 4.0, 48000.0 },
        { "LF frequency", &SmoothedEqSettings::lfFreq, 150.0, 48000.0 },
        { "LF slope", &SmoothedEqSettings::lfQ, 1.5, 48000.0 },
        { "MID gain", &SmoothedEqSettings::midGain, -3.0, 48000.0 },
        { "MID frequency", &SmoothedEqSettings::midFreq, 2000.0, 48000.0 },
        { "MID Q", &SmoothedEqSettings::midQ, 2.5, 48000.0 },
        { "HF gain", &SmoothedEqSettings::hfGain, 5.0, 48000.0 },
        { "HF frequency", &SmoothedEqSettings::hfFreq, 9000.0, 48000.0 },
        { "HF slope", &SmoothedEqSettings::hfQ, 0.4, 48000.0 },
        { "a glide's last step, one ulp", &SmoothedEqSettings::lfFreq, std::nextafter (150.0, 200.0), 48000.0 },
        { "sample rate", nullptr, 0.0, 96000.0 },
        { "sample rate back", nullptr, 0.0, 48000.0 },
        { "nothing changed again", nullptr, 0.0, 48000.0 },
    };

    // The cache lives across all steps, so each step checks `designFor` with the cache as the
    // previous step left it.
    ChainFilterCache cache;
    SmoothedEqSettings s;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.field != nullptr)
            s.*step.field = step.value;
        // Each step compares with a fresh `make`. Stale designs after any change fail, as do
        // differing designs on an unchanged step.
        EXPECT_TRUE (sameFilters (cache.designFor (step.fs, s), ChainFilterDesign::make (step.fs, s)));
    }
}

