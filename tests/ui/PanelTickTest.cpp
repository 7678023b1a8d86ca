// The panel's tick against a real processor, its pushes caught by a recording sink in
// place of the web view.

#include "UiFixture.h"
#include "ui/PanelTick.h"

using namespace osk::ui;

TEST (LevelToMeterPosition, MapsLinearLevelsOntoTheMeterScale)
{
    struct Case { float level; double expected; };

    const Case cases[] = {
        { 0.0f,      0.0 },
        { -1.0f,     0.0 },
        { 0.001f,    0.0 },
        { 0.01f,     0.0 },
        { 0.1f,      0.5 },
        { 0.5f,      0.849485 },
        { 1.0f,      1.0 },
        { 2.0f,      1.150515 },
        { 4.0f,      1.2999999523162842 },
        { 1000.0f,   1.2999999523162842 },
        { std::numeric_limits<float>::infinity(), 1.2999999523162842 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_NEAR ((double) levelToMeterPosition (c.level), c.expected, 1.0e-6);
    }

    // The ceiling is the single-precision 1.3, carried as a double.
    EXPECT_EQ ((double) levelToMeterPosition (4.0f), 1.2999999523162842);
    // The two ends of the scale are exact, not only within the tolerance above.
    EXPECT_EQ (levelToMeterPosition (1.0f), 1.0f);
    EXPECT_EQ (levelToMeterPosition (0.01f), 0.0f);
}

namespace
{
// One call the tick made to its sink: the event name and its payload, with json() printing it on
// one line in the form the expected strings are written in.
struct Push
{
    juce::String event;
    juce::var payload;

    juce::String json() const { return juce::JSON::toString (payload, true); }
};

class PanelTick : public UiFixture
{
protected:
    // Tick state that lasts between ticks, as the panel keeps it; runPanelTick compares against
    // these fields and updates them.
    juce::Array<float> lastValues;
    juce::String lastMeterJson;
    juce::String lastStatusJson;
    std::vector<Push> pushes;

    // Seeding the last values with the current ones is why the first tick below sends no params.
    PanelTick()
    {
        // As the panel leaves them when it opens.
        for (auto* p : processor.getParameters())
            lastValues.add (p->getValue());
    }

    const std::vector<Push>& tick()
    {
        // Cleared first, so each returned list holds only this tick's pushes.
        pushes.clear();
        runPanelTick (processor, lastValues, lastMeterJson, lastStatusJson,
                      [this] (const juce::Identifier& id, const juce::var& v) { pushes.push_back ({ id.toString(), v }); });
        return pushes;
    }

    static std::vector<juce::String> names (const std::vector<Push>& p)
    {
        std::vector<juce::String> result;
        for (auto& push : p)
            result.push_back (push.event);
        return result;
    }

    static const Push* find (const std::vector<Push>& p, const char* name)
    {
        for (auto& push : p)
            if (push.event == name)
                return &push;
        return nullptr;
    }
};

using Names = std::vector<juce::String>;
} // namespace

TEST_F (PanelTick, TheFirstTickSendsTheMeterAndStatusAndLaterQuietTicksSendNothing)
{
    // Meter and status go because their last texts start empty; params do not, because nothing has
    // moved since the seeding.
    auto first = tick();
    EXPECT_EQ (names (first), (Names { "meter", "status" }));
    EXPECT_EQ (first[0].json(), R"({"in": 0.0, "out": 0.0})");
    EXPECT_EQ (first[1].json(), R"({"midiLearn": "", "midiMap": []})");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (names (tick()), Names {});

    EXPECT_EQ (lastValues.size(), processor.getParameters().size());
}

TEST_F (PanelTick, MovedParametersGoInParameterOrderInRealUnits)
{
    tick();
    // Set out of order, yet the push still lists drive, hpf and sat by parameter index.
    setNormalised ("sat", 0.5f);       // index 15
    setNormalised ("drive", 0.75f);    // index 1
    setNormalised ("hpf", 0.5f);       // index 5, skewed: 80 Hz at mid-travel

    const auto pushed = tick();
    EXPECT_EQ (names (pushed), (Names { "params" }));

    const auto* params = pushed[0].payload.getArray();
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->size(), 3);
    EXPECT_EQ ((*params)[0]["id"].toString(), "drive");
    EXPECT_EQ ((*params)[1]["id"].toString(), "hpf");
    EXPECT_EQ ((*params)[2]["id"].toString(), "sat");
    // In real units, drive's 0.75 comes out as 9 and sat's 0.5 comes out as 6.
    EXPECT_DOUBLE_EQ ((double) (*params)[0]["value"], 9.0);
    EXPECT_NEAR ((double) (*params)[1]["value"], 80.0, 1.0e-3);
    EXPECT_DOUBLE_EQ ((double) (*params)[2]["value"], 6.0);
    EXPECT_TRUE (pushed[0].json().startsWith (R"([{"id": "drive", "value": 9)"));

    EXPECT_EQ (names (tick()), Names {}) << "a move is pushed once";
}

TEST_F (PanelTick, AMoveCountsOnlyAboveTheThresholdPerTick)
{
    setNormalised ("mix", 0.5f);
    tick();

    // Creeping by less than the threshold on every tick is never reported, however far.
    for (int i = 1; i <= 40; ++i)
    {
        // Each tick moves mix by 5e-7 from the previous tick's value, which stays below the
        // threshold every time.
        setNormalised ("mix", 0.5f + (float) i * 5.0e-7f);
        EXPECT_EQ (find (tick(), "params"), nullptr) << "step " << i;
    }

    // Yet the total drift is over 1e-5, more than the single 3e-6 step below that does get
    // reported. So each tick compares against the previous tick's value, not the last pushed one.
    EXPECT_GT (param ("mix").getValue() - 0.5f, 1.0e-5f);

    const auto before = param ("mix").getValue();
    setNormalised ("mix", before + 3.0e-6f);
    const auto* params = find (tick(), "params");
    ASSERT_NE (params, nullptr);
    EXPECT_EQ ((*params->payload.getArray())[0]["id"].toString(), "mix");
}

TEST_F (PanelTick, SwitchesAreReportedAsZeroOrOne)
{
    tick();

    struct Case { float normalised; double reported; };
    // Each tick is expected to push eq_in, even from 0.7 to 0.5, where the reported 1 stays 1; the
    // move is judged on the normalised value. At or above 0.5 reads as 1, and below reads as 0.
    const Case cases[] = { { 0.0f, 0.0 }, { 1.0f, 1.0 }, { 0.3f, 0.0 }, { 0.7f, 1.0 }, { 0.5f, 1.0 }, { 0.49f, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        setNormalised ("eq_in", c.normalised);
        const auto* params = find (tick(), "params");
        ASSERT_NE (params, nullptr);
        const auto& item = (*params->payload.getArray())[0];
        EXPECT_EQ (item["id"].toString(), "eq_in");
        EXPECT_EQ ((double) item["value"], c.reported);
        // A switch's 0 or 1 still travels as a double.
        EXPECT_TRUE (item["value"].isDouble());
    }
}

TEST_F (PanelTick, TheMeterReportsTheLouderSideOfEachEnd)
{
    EXPECT_EQ (find (tick(), "meter")->json(), R"({"in": 0.0, "out": 0.0})");

    // Each end reports its louder channel: input 1 from the right channel gives 1.0, and output
    // 0.1 from the left channel gives 0.5.
    processor.inputMeter[0].store (0.0f);
    processor.inputMeter[1].store (1.0f);
    processor.outputMeter[0].store (0.1f);
    processor.outputMeter[1].store (0.01f);
    const auto* pushed = find (tick(), "meter");
    EXPECT_DOUBLE_EQ ((double) pushed->payload["in"], 1.0);
    EXPECT_NEAR ((double) pushed->payload["out"], 0.5, 1.0e-6);

    processor.outputMeter[0].store (8.0f);
    // 8 is above the scale's ceiling, so out is the single-precision 1.3.
    EXPECT_EQ ((double) find (tick(), "meter")->payload["out"], 1.2999999523162842);
}

TEST_F (PanelTick, TheMeterGoesOnlyWhenItDiffersFromTheLastPushOrAfterAReset)
{
    // Each step sets the processor's peaks (input L/R, output L/R), perhaps forgets the
    // last push (as the panel does for a fresh page or one shown again), then ticks.
    struct Step { const char* what; float in0, in1, out0, out1; bool reset; const char* pushed; };

    // A pushed value of nullptr means no meter this tick, and an empty string means a push whose
    // exact text is not checked. "below the floor" and "the other side, same peak" send nothing
    // because their text matches the last push, while the 0.5001 step changes the text and is
    // sent.
    const Step steps[] = {
        { "first tick",                     0, 0, 0, 0,         false, R"({"in": 0.0, "out": 0.0})" },
        { "silent again",                   0, 0, 0, 0,         false, nullptr },
        { "below the floor reads the same", 0.001f, 0, 0, 0,    false, nullptr },
        { "input moves",                    0.5f, 0, 0, 0,      false, R"({"in": 0.8494850397109985, "out": 0.0})" },
        { "the other side, same peak",      0, 0.5f, 0, 0,      false, nullptr },
        { "output moves",                   0, 0.5f, 0, 0.1f,   false, R"({"in": 0.8494850397109985, "out": 0.5})" },
        { "held level",                     0, 0.5f, 0, 0.1f,   false, nullptr },
        { "a small step counts",           0, 0.5001f, 0, 0.1f, false, "" },
        { "page shown again",               0, 0.5001f, 0, 0.1f, true, "" },
        { "and quiet after",                0, 0.5001f, 0, 0.1f, false, nullptr },
        { "back to silence",                0, 0, 0, 0,         false, R"({"in": 0.0, "out": 0.0})" },
        { "fresh page, silent",             0, 0, 0, 0,         true,  R"({"in": 0.0, "out": 0.0})" },
        { "over the ceiling",               8, 9, 8, 9,         false, R"({"in": 1.299999952316284, "out": 1.299999952316284})" },
        { "further over, same reading",     20, 20, 20, 20,     false, nullptr },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        processor.inputMeter[0].store (step.in0);
        processor.inputMeter[1].store (step.in1);
        processor.outputMeter[0].store (step.out0);
        processor.outputMeter[1].store (step.out1);

        // Clearing the last text makes the next meter go even when it is unchanged, as in "page
        // shown again" and "fresh page, silent".
        if (step.reset)
            lastMeterJson.clear();

        const auto* meter = find (tick(), "meter");

        if (step.pushed == nullptr)
        {
            // The streamed text is built only when the expectation fails, which is when meter is
            // not null.
            EXPECT_EQ (meter, nullptr) << meter->json();
            continue;
        }

        ASSERT_NE (meter, nullptr);
        if (*step.pushed != 0)
            EXPECT_EQ (meter->json(), juce::String (step.pushed));
        // After a push, the fixture's last text is exactly what was sent.
        EXPECT_EQ (meter->json(), lastMeterJson);
    }
}

TEST_F (PanelTick, TheStatusGoesOnlyWhenItsTextChanges)
{
    auto& table = processor.midiLearnMap;
    tick();

    // Armed: the next tick names the target.
    table.arm ("lf_gain");
    auto* status = find (tick(), "status");
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->json(), R"({"midiLearn": "lf_gain", "midiMap": []})");
    // The same armed status is not sent twice.
    EXPECT_EQ (find (tick(), "status"), nullptr);

    // Completed: the target empties and the binding appears.
    sendCc (74, 10);
    processor.runMidiLearnTick();
    status = find (tick(), "status");
    ASSERT_NE (status, nullptr);
    // Completion empties the target, and the bindings are listed by CC.
    EXPECT_EQ (status->json(), R"({"midiLearn": "", "midiMap": [{"cc": 74, "id": "lf_gain"}]})");

    // Armed and completed between two ticks: one status with the outcome...
    table.arm ("drive");
    sendCc (7, 10);
    processor.runMidiLearnTick();
    auto pushed = tick();
    // The CC's value, 10, is not applied to drive, so there is no params push.
    EXPECT_EQ (names (pushed), (Names { "status" })) << "the learnt value itself is not applied";
    EXPECT_EQ (find (pushed, "status")->json(),
               R"({"midiLearn": "", "midiMap": [{"cc": 7, "id": "drive"}, {"cc": 74, "id": "lf_gain"}]})");

    // ...and none when that binding already existed.
    table.arm ("drive");
    sendCc (7, 90);
    processor.runMidiLearnTick();
    // Relearning 7 for drive leaves the status text as the last push had it, so nothing goes; no
    // tick ever saw the arm in between.
    EXPECT_EQ (find (tick(), "status"), nullptr);

    // Arming and completing across ticks reports the end even when the binding stayed.
    table.arm ("drive");
    // This time the armed text is pushed, so the completion's empty target differs from it and is
    // sent too.
    EXPECT_NE (find (tick(), "status"), nullptr);
    sendCc (7, 20);
    processor.runMidiLearnTick();
    status = find (tick(), "status");
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->payload["midiLearn"].toString(), "");

    EXPECT_EQ (status->json(), lastStatusJson);
}

TEST_F (PanelTick, ARestoredStateReachesThePageAsParamsAndStatus)
{
    tick();

    // Another processor's state, with lf_gain at normalised 1 and CC 20 bound to it, loaded into
    // this one.
    Vantro500Processor other;
    other.apvts.getParameter ("lf_gain")->setValueNotifyingHost (1.0f);
    other.midiLearnMap.assign (20, "lf_gain");
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto pushed = tick();
    EXPECT_EQ (names (pushed), (Names { "params", "status" }));
    // Only lf_gain differs from what the last tick saw, so it alone goes, at 15 in real units.
    EXPECT_EQ (find (pushed, "params")->json(), R"([{"id": "lf_gain", "value": 15.0}])");
    EXPECT_EQ (find (pushed, "status")->json(), R"({"midiLearn": "", "midiMap": [{"cc": 20, "id": "lf_gain"}]})");
}
