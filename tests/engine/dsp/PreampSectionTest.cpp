/*
 * Tests the preamp section through Preamp::makeBlock and Preamp::processSample on one
 * PreampChannelState at a time. The covered behaviours are small-signal gain, the dry/wet mix, the
 * soft-clip bound, DC-blocker decay and the IN switch's settling to pass-through. Most cases first
 * settle the IN and MIX smoothing with silence, so the measured behaviour excludes the crossfade.
 */
#include "TestSignals.h"
#include "engine/dsp/PreampSection.h"
#include "engine/dsp/Smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
// Bound the shaper's output must stay under before the OUTPUT gain; the soft-clip knee is taken as
// 0.7 of it.
constexpr double ceiling = 31.622776601683793;

// Smoothing coefficient for Preamp::smoothingSeconds at the given rate, so each block's ramps
// match its own sample rate.
double cPreAt (double sampleRate) { return Smoothing::onePoleCoefficient (Preamp::smoothingSeconds, sampleRate); }

PreampBlock blockFor (bool preIn, double driveDb, double outputDb, double mix, double sampleRate = fs)
{
    return Preamp::makeBlock (preIn, driveDb, outputDb, mix, cPreAt (sampleRate), sampleRate);
}

// Lets the IN and MIX smoothing settle, as two seconds of running would.
void settle (PreampChannelState& st, const PreampBlock& b)
{
    // Runs 96000 zero samples, counted at fs even when the block was made for another rate.
    for (int i = 0; i < 2 * (int) fs; ++i)
        Preamp::processSample (st, 0.0, b);
}

// Gain of the section at one frequency, measured over whole periods after settling.
double gainAt (const PreampBlock& b, double frequency, double amplitude)
{
    PreampChannelState st;
    settle (st, b);

    // Whole samples per period, so the correlation below covers whole cycles; 1 kHz at 48 kHz
    // gives 48.
    const int period = (int) std::lround (fs / frequency);
    const int n = period * 200;
    double re = 0, im = 0;
    // The first 50 periods are discarded so the DC blocker's start-up transient does not reach the
    // sums.
    for (int i = 0; i < n + 50 * period; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / fs;
        const double y = Preamp::processSample (st, amplitude * std::sin (phase), b);
        if (i >= 50 * period)
        {
            re += y * std::sin (phase);
            im += y * std::cos (phase);
        }
    }
    // For y = G·A·sin(phase + φ), the sums over n samples approach G·A·n/2·cos φ and G·A·n/2·sin
    // φ, so 2·hypot/n/A recovers G regardless of φ.
    return 2.0 * std::hypot (re, im) / n / amplitude;
}

} // namespace

TEST (PreampSection, SmallSignalGainIsDriveAndOutputOnTheWetShareOnly)
{
    // The OUTPUT gain and DRIVE act on the wet path only; the dry share keeps the input level.
    // The wet path also carries the DC blocker, whose gain at 1 kHz is a hair above 1.
    const double R = std::exp (-2.0 * M_PI * 7.0 / fs);
    const auto z1 = std::polar (1.0, -2.0 * M_PI * 1000.0 / fs);
    // Complex response of the one-pole DC blocker (1 - z^-1)/(1 - R z^-1) at 1 kHz, with its pole
    // R set by 7 Hz.
    const auto blocker = (1.0 - z1) / (1.0 - R * z1);

    struct Case { double drive, output, mix; };
    const Case cases[] = { { 0, 0, 1 }, { 6, 0, 1 }, { 0, -18, 1 }, { 0, -18, 0.5 }, { -18, 6, 0.7 }, { 18, -18, 0.25 } };

    for (const auto& c : cases)
    {
        const double wet = std::pow (10.0, c.drive / 20.0) * std::pow (10.0, c.output / 20.0);
        // Added as complex values because the blocker shifts the wet path's phase. For drive 6,
        // output 0, mix 1: wet ≈ 1.995, so the expected gain is 1.995·|blocker|.
        const double expected = std::abs ((1.0 - c.mix) + c.mix * wet * blocker);
        // The amplitude 1e-4 keeps the signal far below the soft-clip knee, so the section is
        // linear here.
        EXPECT_NEAR (gainAt (blockFor (true, c.drive, c.output, c.mix), 1000.0, 1e-4), expected, 1e-5 * expected)
            << "drive " << c.drive << " output " << c.output << " mix " << c.mix;
    }
}

TEST (PreampSection, MixZeroSettledReturnsTheInputWhateverDriveAndOutput)
{
    const auto input = noise (4000, 11, 2.0);

    for (double drive : { -18.0, 0.0, 18.0 })
        for (double output : { -18.0, 0.0, 6.0 })
        {
            SCOPED_TRACE (testing::Message() << "drive " << drive << " output " << output);
            const auto b = blockFor (true, drive, output, 0.0);
            PreampChannelState st;
            settle (st, b);

            for (double x : input)
                ASSERT_NEAR (Preamp::processSample (st, x, b), x, 1e-12);

            // dcX1 holds the blocker's last input, so a nonzero value shows the wet path still
            // took samples at mix 0.
            EXPECT_NE (st.dcX1, 0.0); // the DC blocker kept running underneath
        }
}

TEST (PreampSection, LargeSignalsStayBelowTheCeilingBeforeOutput)
{
    struct Signal { const char* what; std::vector<double> samples; };
    std::vector<Signal> signals;
    for (double amplitude : { 30.0, 1e3, 1e9 })
    {
        std::vector<double> sine (9600);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = amplitude * std::sin (2.0 * M_PI * 50.0 * (double) i / fs);
        signals.push_back ({ "sine", sine });
    }
    std::vector<double> square (9600);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = ((i / 480) % 2 == 0) ? 500.0 : -500.0;
    signals.push_back ({ "square", square });

    for (double drive : { 0.0, 18.0 })
        for (double output : { 0.0, 6.0 })
            for (const auto& s : signals)
            {
                SCOPED_TRACE (testing::Message() << s.what << " drive " << drive << " output " << output);
                const auto b = blockFor (true, drive, output, 1.0);
                PreampChannelState st;
                settle (st, b);

                double peak = 0.0;
                for (double x : s.samples)
                    peak = std::max (peak, std::fabs (Preamp::processSample (st, x, b)) / b.outputGain);

                EXPECT_LE (peak, ceiling);
                // The lower bound is 0.35 of the ceiling, half the knee.
                EXPECT_GT (peak, 0.7 * ceiling * 0.5); // compressed, not silenced
            }
}

TEST (PreampSection, SoftClipIsTransparentBelowTheKneeAndBoundedAbove)
{
    const double knee = 0.7 * ceiling;
    // The knee is about 22.14, so 22.0 and -22.13 lie just under it and must come through
    // bit-exact.
    for (double v : { 0.0, 1e-9, -3.0, 22.0, -22.13 })
        EXPECT_EQ (Preamp::softClip (v), v) << v;

    EXPECT_NEAR (Preamp::softClip (knee), knee, 1e-12);            // continuous at the knee
    EXPECT_NEAR (Preamp::softClip (-knee), -knee, 1e-12);

    double previous = Preamp::softClip (knee);
    // Steps of 1% reach 1e6 in about 1080 points.
    for (double v = knee; v < 1e6; v *= 1.01)
    {
        const double y = Preamp::softClip (v);
        ASSERT_GE (y, previous) << v; // monotonic
        ASSERT_LE (y, ceiling) << v; // reaches it only by rounding
        ASSERT_EQ (Preamp::softClip (-v), -y) << v; // odd
        previous = y;
    }
    EXPECT_EQ (Preamp::softClip (1e300), ceiling);
    EXPECT_LT (Preamp::softClip (2.0 * ceiling), ceiling);
}

TEST (PreampSection, DriveCutShapesLikeABoostOfTheSameSize)
{
    const auto cut = blockFor (true, -18.0, 0.0, 1.0);
    const auto boost = blockFor (true, 18.0, 0.0, 1.0);

    // The shaper settings depend only on the size of the drive, so ±18 dB must give identical
    // values.
    EXPECT_EQ (cut.shaperScale, boost.shaperScale);
    EXPECT_EQ (cut.shaperScaleFloor, boost.shaperScaleFloor);
    EXPECT_EQ (cut.evenAmount, boost.evenAmount);
    // 10^(-18/20)·10^(18/20) = 1.
    EXPECT_NEAR (cut.driveGain * boost.driveGain, 1.0, 1e-15);
    EXPECT_NEAR (boost.shaperScale, 0.038 * std::sqrt (2.05), 1e-15); // k = 1

    // The same signal level at the shaper gives the same shaped output.
    PreampChannelState a, b;
    settle (a, cut);
    settle (b, boost);
    // 10^(36/20) ≈ 63.1; feeding the cut path the input scaled by this gives its shaper the same
    // level as the boost path's.
    const double ratio = boost.driveGain / cut.driveGain;
    for (double x : noise (3000, 5, 2.0))
    {
        const double viaCut = Preamp::processSample (a, x * ratio, cut);
        const double viaBoost = Preamp::processSample (b, x, boost);
        // Only the wet share is compared; the tiny dry leak of the settled crossfade
        // scales with the input.
        ASSERT_NEAR (viaCut, viaBoost, 1e-9 * (1.0 + std::fabs (x) * ratio));
    }
}

TEST (PreampSection, ConstantInputDecaysAtTheDcBlockerRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << "fs " << rate);
        const auto b = blockFor (true, 0.0, 0.0, 1.0, rate);
        PreampChannelState st;
        // Starting with the IN and MIX values already at 1 skips the crossfade, so only the DC
        // blocker shapes the step response.
        st.inMix = 1.0;
        st.mixSmoothed = 1.0;

        const double R = std::exp (-2.0 * M_PI * 7.0 / rate);
        double previous = Preamp::processSample (st, 0.05, b);
        EXPECT_NEAR (previous, 0.05, 1e-4); // the step passes at first

        for (int i = 1; i < (int) rate; ++i)
        {
            const double y = Preamp::processSample (st, 0.05, b);
            // With constant input the blocker gives y[n] = x - x + R·y[n-1], so each output is R
            // times the last; R ≈ 0.999084 at 48 kHz.
            ASSERT_NEAR (y / previous, R, 1e-9) << "sample " << i;
            previous = y;
        }
        EXPECT_LT (std::fabs (previous), 0.05 * std::exp (-2.0 * M_PI * 7.0) * 1.01); // one second later
    }
    // At 48 kHz the block's pole matches R from the 7 Hz corner.
    EXPECT_NEAR (blockFor (true, 0, 0, 1).dcPole, 0.99908, 1e-5);
}

TEST (PreampSection, InOffSettlesToBitExactPassThroughWithFrozenState)
{
    PreampChannelState st;
    const auto on = blockFor (true, 9.0, -3.0, 0.8);
    for (double x : noise (20000, 21, 0.5))
        Preamp::processSample (st, x, on);

    const auto off = blockFor (false, 9.0, -3.0, 0.8);
    int samplesToSettle = 0;
    for (const double x : noise (40000, 22, 0.5))
    {
        Preamp::processSample (st, x, off);
        ++samplesToSettle;
        // Counts samples until the IN fade reaches Preamp::activeThreshold.
        if (st.inMix <= Preamp::activeThreshold)
            break;
    }
    // ln(10^6) time constants of 30 ms: about 0.41 s.
    EXPECT_NEAR (samplesToSettle / fs, std::log (1e6) * 0.03, 2.0 / fs);

    const double dcX1 = st.dcX1, dcY1 = st.dcY1;
    ASSERT_NE (dcX1, 0.0);
    // Once settled, the output equals the input bit for bit and the blocker memory stays fixed,
    // even for inputs up to 4.
    for (double x : noise (5000, 23, 4.0))
        ASSERT_EQ (Preamp::processSample (st, x, off), x);
    EXPECT_EQ (st.dcX1, dcX1);
    EXPECT_EQ (st.dcY1, dcY1);

    // Switched on again, the section runs at once, from the memory it kept.
    Preamp::processSample (st, 0.25, on);
    // A single sample with IN on moves the kept memory.
    EXPECT_NE (st.dcX1, dcX1);
}
