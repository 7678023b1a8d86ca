/*
 * Checks the processor's sixteen host parameters against a fixed table: order, IDs, names, units,
 * ranges, defaults and skew. Each test uses a fresh processor and reads parameters either by host
 * index or by ID through the apvts. Skewed frequency ranges are checked three ways: by skew
 * factor, by the real value at mid-travel and by normalised default. A change to any range or
 * centre therefore breaks several expectations at once.
 */
#include "engine/ParameterLayout.h"
#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One expected parameter; for a switch row only ID, name, label and an on default are checked, so
// its min, max, def and skewCentre are never read.
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    float min, max, def;
    const char* label;
    float skewCentre; // 0: linear
};

// Every parameter, in host order.
const ParameterRow expectedParameters[] = {
    { "pre_in", "In", true, 0, 1, 1, "", 0 },
    { "drive", "Drive", false, -18, 18, 0, "dB", 0 },
    { "mix", "Mix", false, 0, 100, 100, "%", 0 },
    { "output", "Output", false, -18, 6, 0, "dB", 0 },
    { "eq_in", "Eq", true, 0, 1, 1, "", 0 },
    { "hpf", "Hpf", false, 20, 300, 20, "Hz", 80 },
    { "lf_freq", "Lf Freq", false, 40, 700, 120, "Hz", 150 },
    { "lf_gain", "Lf Gain", false, -15, 15, 0, "dB", 0 },
    { "lf_q", "Lf Q", false, 0.3f, 3, 0.7f, "", 0 },
    { "mid_freq", "Mid Freq", false, 500, 7000, 1500, "Hz", 1800 },
    { "mid_gain", "Mid Gain", false, -15, 15, 0, "dB", 0 },
    { "mid_q", "Mid Q", false, 0.3f, 4, 0.7f, "", 0 },
    { "hf_freq", "Hf Freq", false, 3200, 15000, 8000, "Hz", 8000 },
    { "hf_gain", "Hf Gain", false, -15, 15, 0, "dB", 0 },
    { "hf_q", "Hf Q", false, 0.3f, 3, 0.7f, "", 0 },
    { "sat", "Sat", false, 0, 12, 0, "dB", 0 },
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    Vantro500Processor processor;

    // Throws on an unknown ID, so a typo fails the test with the ID named instead of dereferencing
    // null.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }
};
} // namespace

TEST_F (ParameterLayoutTest, EveryParameterMatchesItsRow)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        // 100 is the maximum length asked for; every name in the table is shorter, so none is
        // truncated.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        if (row.isSwitch)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (ranged);
            ASSERT_NE (b, nullptr);
            EXPECT_TRUE (b->get());
            // getDefaultValue is reached through the base class, where it is public; the bool
            // parameter's own override is private.
            EXPECT_FLOAT_EQ (static_cast<juce::RangedAudioParameter*> (b)->getDefaultValue(), 1.0f);
            continue;
        }

        auto* f = dynamic_cast<juce::AudioParameterFloat*> (ranged);
        ASSERT_NE (f, nullptr);
        const auto& range = f->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        // An interval of 0 makes the range continuous, so values are never snapped to steps.
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (f->get(), row.def);

        // A skewed range is checked by its midpoint: hpf on 20..300 with centre 80 must give 80 at
        // 0.5 within a relative 1e-5, while linear rows need skew exactly 1.
        if (row.skewCentre > 0)
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.skewCentre, row.skewCentre * 1e-5f);
        else
            EXPECT_EQ (range.skew, 1.0f);
    }
}

TEST_F (ParameterLayoutTest, SkewsMatchTheirCentres)
{
    // Skew for centre c on start..end is log(0.5) / log((c - start) / (end - start)); for hpf, (80
    // - 20) / 280 = 0.2143 and log(0.5) / log(0.2143) = 0.44997.
    const std::pair<const char*, double> skews[] = {
        { "hpf", 0.44997 }, { "lf_freq", 0.38685 }, { "mid_freq", 0.43068 }, { "hf_freq", 0.77061 }
    };
    for (const auto& [id, skew] : skews)
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (id));
        EXPECT_NEAR (f->getNormalisableRange().skew, skew, 1e-5) << id;
    }
}

TEST_F (ParameterLayoutTest, NormalisedToRealPairs)
{
    struct Pair { const char* id; float normalised; float real; float tolerance; };
    // Real value = start + (end - start) * n^(1/skew); hpf at 0.25 gives 0.25^(1/0.44997) =
    // 0.0459, times 280 plus 20 = 32.86. Tolerances widen with the size of the range.
    const Pair pairs[] = {
        // Skew centres at mid-travel.
        { "hpf", 0.5f, 80.0f, 1e-3f }, { "lf_freq", 0.5f, 150.0f, 1e-3f },
        { "mid_freq", 0.5f, 1800.0f, 1e-2f }, { "hf_freq", 0.5f, 8000.0f, 1e-2f },
        // Quarter and three-quarter travel on the skewed ranges.
        { "hpf", 0.25f, 32.857f, 2e-3f }, { "mid_freq", 0.25f, 760.0f, 0.5f },
        { "hpf", 0.75f, 167.74f, 1e-2f }, { "hf_freq", 0.75f, 11320.0f, 5.0f },
        // Linear midpoints.
        { "drive", 0.5f, 0.0f, 1e-5f }, { "mix", 0.5f, 50.0f, 1e-4f }, { "output", 0.5f, -6.0f, 1e-5f },
        { "lf_gain", 0.5f, 0.0f, 1e-5f }, { "mid_gain", 0.5f, 0.0f, 1e-5f }, { "hf_gain", 0.5f, 0.0f, 1e-5f },
        { "lf_q", 0.5f, 1.65f, 1e-5f }, { "hf_q", 0.5f, 1.65f, 1e-5f }, { "mid_q", 0.5f, 2.15f, 1e-5f },
        { "sat", 0.5f, 6.0f, 1e-5f },
    };
    for (const auto& p : pairs)
        EXPECT_NEAR (param (p.id).convertFrom0to1 (p.normalised), p.real, p.tolerance) << p.id << " at " << p.normalised;
}

TEST_F (ParameterLayoutTest, DefaultsInNormalisedForm)
{
    // Normalised default = ((def - start) / (end - start))^skew: output 18/24 = 0.75, lf_q 0.4/2.7
    // = 0.148148, lf_freq (80/660)^0.38685 = 0.44205.
    const std::pair<const char*, float> defaults[] = {
        { "pre_in", 1.0f }, { "drive", 0.5f }, { "mix", 1.0f }, { "output", 0.75f }, { "eq_in", 1.0f },
        { "hpf", 0.0f }, { "lf_freq", 0.44205f }, { "lf_gain", 0.5f }, { "lf_q", 0.148148f },
        { "mid_freq", 0.44658f }, { "mid_gain", 0.5f }, { "mid_q", 0.108108f }, { "hf_freq", 0.5f },
        { "hf_gain", 0.5f }, { "hf_q", 0.148148f }, { "sat", 0.0f },
    };
    for (const auto& [id, normalised] : defaults)
    {
        EXPECT_NEAR (param (id).getDefaultValue(), normalised, 1e-5f) << id;
        EXPECT_NEAR (param (id).getValue(), normalised, 1e-5f) << id;
    }
}

TEST_F (ParameterLayoutTest, ValuesAreNotSnappedAndOutOfRangeValuesClamp)
{
    auto& drive = param ("drive");
    // 3.3333 dB lies on no round step, so reading it back within 1e-4 shows nothing snaps it.
    drive.setValueNotifyingHost (drive.convertTo0to1 (3.3333f));
    EXPECT_NEAR (drive.convertFrom0to1 (drive.getValue()), 3.3333f, 1e-4f);

    // Real values beyond -18..18 map to exactly 0 or 1, never outside the normalised range.
    EXPECT_EQ (drive.convertTo0to1 (40.0f), 1.0f);
    EXPECT_EQ (drive.convertTo0to1 (-40.0f), 0.0f);

    // A switch is on from normalised 0.5.
    auto& preIn = param ("pre_in");
    // A bool parameter reads as on from normalised 0.5 and its raw value is 0 or 1, so 0.49 must
    // read below 0.5 and 0.5 above it.
    preIn.setValueNotifyingHost (0.49f);
    EXPECT_LT (processor.apvts.getRawParameterValue ("pre_in")->load(), 0.5f);
    preIn.setValueNotifyingHost (0.5f);
    EXPECT_GT (processor.apvts.getRawParameterValue ("pre_in")->load(), 0.5f);
}
