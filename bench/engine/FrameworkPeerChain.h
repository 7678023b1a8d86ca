/*
 * Holds per-channel state across calls, so prepare must run before process: it sets the rate,
 * clears the filters, the smoothing state and the glided EQ settings. Each process call advances
 * the EQ glide once, redesigns all five bands and writes them into the filters in place. It then
 * runs every sample through the preamp and the EQ, each blended in and out by its own smoothed
 * switch, and publishes the level envelopes to the atomic meters at the end of the block.
 */
#pragma once

// The same chain, sample for sample, built the plain way on the framework's DSP: one
// juce::dsp::IIR::Filter<double> per band and channel, fed the same coefficients, and
// the preamp and SAT written directly with std::tanh. It is the yardstick for the
// benchmark; its output matches the product's.

#include "engine/ParameterTargets.h"
#include "engine/dsp/ChainFilters.h"
#include "engine/dsp/SmoothedEqSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

class FrameworkPeerChain
{
public:
    FrameworkPeerChain()
    {
        // Each filter gets its own pass-through biquad (b0 = a0 = 1), so process can rewrite that
        // object's coefficients without touching any other band or channel.
        for (auto& channel : filters)
            for (auto& f : channel)
                f.coefficients = new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    }

    void prepare (double newSampleRate)
    {
        fs = newSampleRate;
        for (auto& channel : filters)
            for (auto& f : channel)
                f.reset();
        channels = {};
        settings = {};
        inputEnvelope = outputEnvelope = { 0.0f, 0.0f };
    }

    void process (juce::AudioBuffer<float>& buffer, const ParameterTargets& t)
    {
        juce::ScopedNoDenormals noDenormals;
        const int numCh = std::min (buffer.getNumChannels(), 2);
        const int n = buffer.getNumSamples();

        // One-pole smoothing coefficients with 30 ms and 25 ms time constants; at 48 kHz cPre = 1
        // - exp(-1/1440), about 0.000694 per sample.
        const double cPre = 1.0 - std::exp (-1.0 / (fs * 0.03));
        const double cEq = 1.0 - std::exp (-1.0 / (fs * 0.025));
        // The glide moves once per block, so filter coefficients change only at block boundaries.
        EqGlide::advance (settings, t, fs);
        const auto designs = ChainFilterDesign::make (fs, settings);
        const BiquadCoefficients* bands[] = { &designs.hpf, &designs.lf, &designs.mid, &designs.hf, &designs.air };
        for (int ch = 0; ch < numCh; ++ch)
            for (int band = 0; band < 5; ++band)
            {
                // Rewriting the raw coefficients in place keeps each filter's state, so there is
                // no click when the design changes between blocks.
                auto* raw = filters[(size_t) ch][(size_t) band].coefficients->getRawCoefficients();
                const auto& c = *bands[band];
                raw[0] = c.b0; raw[1] = c.b1; raw[2] = c.b2; raw[3] = c.a1; raw[4] = c.a2;
            }
        // The meter time constant is 0.3 / ln 100 s, so a level decays to 1 % in 0.3 s (about 3127
        // samples at 48 kHz).
        const float cM = (float) (1.0 - std::exp (-1.0 / ((0.3 / std::log (100.0)) * fs)));

        const double d = juce::jlimit (-18.0, 18.0, t.driveDb);
        const double o = juce::jlimit (-18.0, 6.0, t.outputDb);
        const double g = std::pow (10.0, d / 20.0), og = std::pow (10.0, o / 20.0);
        // With DRIVE +6 dB: k = 1/3, a = 0.038 * sqrt(1.35), about 0.0442, and h is about 0.257.
        const double k = juce::jlimit (0.0, 1.0, std::abs (d) / 18.0);
        const double a = 0.038 * std::sqrt (std::max (1.0 + 1.05 * k, 1e-4));
        const double h = juce::jlimit (0.0, 1.0, 0.24 + 0.05 * k);
        const double R = std::exp (-43.982297150257104 / std::max (fs, 1.0));
        const double L = 31.622776601683793;
        const double mixTarget = juce::jlimit (0.0, 1.0, t.mix);
        // Settings below about 20 Hz turn the high-pass off entirely.
        const bool hpfOn = settings.hpfFreq >= 19.99;
        const double sat = juce::jlimit (0.0, 12.0, settings.sat);
        // With SAT 6: p = 0.5, gs = 1.175, m = 0.475.
        const double p = sat / 12.0, gs = 1.45 * p + 0.55, m = 0.65 * p + 0.15;

        for (int ch = 0; ch < numCh; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            auto& st = channels[(size_t) ch];
            auto& band = filters[(size_t) ch];

            for (int j = 0; j < n; ++j)
            {
                double x = samples[j];
                inputEnvelope[(size_t) ch] += (std::abs ((float) x) - inputEnvelope[(size_t) ch]) * cM;

                st.inMix += ((t.preIn ? 1.0 : 0.0) - st.inMix) * cPre;
                st.mix += (mixTarget - st.mix) * cPre;
                // The preamp still runs while its blend fades out after being switched off, and is
                // skipped once inMix falls to 1e-6.
                if (t.preIn || st.inMix > 1e-6)
                {
                    const double tt = std::tanh (a * (g * x));
                    const double y = h * 0.015 * (tt * tt) / std::max (a, 1e-9) + tt / a;
                    // One-pole DC blocker: y[n] - y[n-1] + R * out[n-1].
                    double yd = y - st.dcX1 + R * st.dcY1;
                    st.dcX1 = y;
                    st.dcY1 = yd;
                    const double v = yd / L;
                    // Above 0.7 of L the level is bent by tanh toward 1.0 of L instead of rising
                    // linearly.
                    if (std::abs (v) >= 0.7)
                        yd = (v < 0.0 ? -1.0 : 1.0) * (0.7 + 0.3 * std::tanh ((std::abs (v) - 0.7) / 0.3)) * L;
                    x = x * (1.0 - st.inMix) + st.inMix * ((1.0 - st.mix) * x + st.mix * (yd * og));
                }

                st.eqInMix += ((t.eqIn ? 1.0 : 0.0) - st.eqInMix) * cEq;
                if (t.eqIn || st.eqInMix > 1e-6)
                {
                    double e = x;
                    if (hpfOn)
                        e = band[0].processSample (e);
                    e = band[2].processSample (band[1].processSample (e));
                    if (sat > 1e-4)
                        e = e * (1.0 - m) + m * std::tanh (gs * e) / gs;
                    e = band[4].processSample (band[3].processSample (e));
                    x = x * (1.0 - st.eqInMix) + e * st.eqInMix;
                }

                const float out = (float) x;
                outputEnvelope[(size_t) ch] += (std::abs (out) - outputEnvelope[(size_t) ch]) * cM;
                samples[j] = out;
            }
        }

        inputMeter[0].store (inputEnvelope[0]);
        // With a mono buffer, channel 0's envelope also feeds the second meter.
        inputMeter[1].store (inputEnvelope[numCh == 2 ? 1 : 0]);
        outputMeter[0].store (outputEnvelope[0]);
        outputMeter[1].store (outputEnvelope[numCh == 2 ? 1 : 0]);
    }

    std::array<std::atomic<float>, 2> inputMeter {}, outputMeter {};

private:
    struct Channel
    {
        double dcX1 = 0, dcY1 = 0, inMix = 0, mix = 0, eqInMix = 0;
    };

    double fs = 48000.0;
    std::array<std::array<juce::dsp::IIR::Filter<double>, 5>, 2> filters;
    std::array<Channel, 2> channels {};
    SmoothedEqSettings settings;
    std::array<float, 2> inputEnvelope { 0.0f, 0.0f }, outputEnvelope { 0.0f, 0.0f };
};
