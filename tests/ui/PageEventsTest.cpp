// The page's three events against a real processor: what each payload does to the
// parameters, to what the host is told, and to the MIDI learn table.

#include "UiFixture.h"
#include "ui/PageEvents.h"
#include "ui/PanelTick.h"

using namespace osk::ui;

namespace
{
// Runs the page's free functions against the fixture's processor; the class only names the test
// suite.
class PageEvents : public UiFixture {};

constexpr float untouched = 3.0f; // the value "drive" and "mix" hold before each case
}

TEST_F (PageEvents, SetParamReadsTheValueInRealUnitsAndTellsTheHost)
{
    struct Case { const char* json; const char* id; float expected; };

    // Each case asks for one value and names the parameter and the real value expected afterwards.
    // Drive's range ends at plus and minus 18, so 100 reads as 18 and "Infinity" reads as 18 too.
    // Hpf's range starts at 20, so a missing value, read as 0, becomes 20.
    const Case cases[] = {
        { R"({"id":"drive","value":6})",         "drive",  6.0f },
        { R"({"id":"drive","value":100})",       "drive",  18.0f },
        { R"({"id":"drive","value":-100})",      "drive",  -18.0f },
        { R"({"id":"drive","value":"-4.5"})",    "drive",  -4.5f },   // a numeric string
        { R"({"id":"drive","value":"Infinity"})","drive",  18.0f },   // read as a number, then limited
        { R"({"id":"drive","value":"abc"})",     "drive",  0.0f },    // text that is no number reads as 0
        { R"({"id":"drive","value":true})",      "drive",  1.0f },
        { R"({"id":"drive","value":null})",      "drive",  0.0f },
        { R"({"id":"hpf"})",                     "hpf",    20.0f },   // no value: 0, limited to the range's start
        { R"({"id":"hpf","value":80})",          "hpf",    80.0f },   // through the skew
        { R"({"id":"mix","value":"42.5"})",      "mix",    42.5f },
        { R"({"id":"pre_in","value":0})",        "pre_in", 0.0f },
        { R"({"id":"pre_in","value":1})",        "pre_in", 1.0f },
        { R"({"id":"eq_in","value":false})",     "eq_in",  0.0f },
        { R"({"id":"eq_in","value":true})",      "eq_in",  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Drive, hpf and the two switches are reset before every case to values that none of their
        // expected ones equal, so each of their cases is a real move and tells the host exactly
        // once.
        setReal ("drive", untouched);
        setReal ("hpf", 150.0f);
        setNormalised ("pre_in", 0.5f);
        setNormalised ("eq_in", 0.5f);
        // Cleared after the resets, so that their own calls, if they make any, are not counted.
        hostCalls.clear();

        onSetParamEvent (processor, payload (c.json));

        EXPECT_NEAR (real (c.id), c.expected, 1.0e-3f);
        ASSERT_EQ (hostCalls.size(), 1u);
        EXPECT_EQ (hostCalls[0].kind, HostCall::Kind::change);
        EXPECT_EQ (hostCalls[0].index, indexOf (c.id));
        // The host hears the normalised value the parameter now holds, not the real value that was
        // sent.
        EXPECT_FLOAT_EQ (hostCalls[0].value, param (c.id).getValue());
    }
}

TEST_F (PageEvents, SetParamAndGestureIgnoreWhatNamesNoParameter)
{
    // The object payloads carry a value and a true begin, so a matching id would move drive or
    // open a gesture. The letter-case and trailing-space cases show that ids match exactly, with
    // no trimming or case folding.
    const char* const payloads[] = {
        R"({"id":"Drive","value":6,"begin":true})",    // letter case
        R"({"id":"drive ","value":6,"begin":true})",   // trailing space
        R"({"id":"unknown","value":6,"begin":true})",
        R"({"id":"","value":6,"begin":true})",
        R"({"value":6,"begin":true})",                 // no id
        R"({"id":1,"value":6,"begin":true})",          // id as a number
        R"({"id":{"id":"drive"},"value":6,"begin":true})",
        R"(6)",                                        // not an object
        R"("drive")",
        R"(["drive",6])",
        R"(null)",
    };

    for (auto* json : payloads)
    {
        SCOPED_TRACE (json);
        setReal ("drive", untouched);
        hostCalls.clear();

        onSetParamEvent (processor, payload (json));
        // Both handlers get the same payload, so an empty call list shows that neither one acted.
        onGestureEvent (processor, payload (json));

        EXPECT_FLOAT_EQ (real ("drive"), untouched);
        EXPECT_TRUE (hostCalls.empty());
    }
}

TEST_F (PageEvents, SetParamWithAValueThatIsNotANumberChangesNothing)
{
    // "nan" in a string reads as not-a-number, which the range cannot limit; such a value
    // must never reach the signal chain.
    for (auto* json : { R"({"id":"drive","value":"nan"})", R"({"id":"drive","value":"NaN"})" })
    {
        SCOPED_TRACE (json);
        setReal ("drive", untouched);
        hostCalls.clear();

        onSetParamEvent (processor, payload (json));

        EXPECT_FLOAT_EQ (real ("drive"), untouched);
        EXPECT_TRUE (hostCalls.empty());
    }
}

TEST_F (PageEvents, SetParamToTheValueAlreadyHeldTellsTheHostNothing)
{
    // The page hands back the values it booted with; only a real move is a change the host
    // should hear (and mark its session changed for). The threshold is the panel's own.
    struct Case { const char* what; float normalisedOffset; bool changes; };

    // Offsets are in normalised units around 0.37. Half the threshold either way counts as the
    // value already held and leaves the parameter exactly at 0.37, while ten times the threshold
    // is a move that is applied and heard once.
    const Case cases[] = {
        { "the same value",                   0.0f,                         false },
        { "half the threshold above",         parameterChangeThreshold / 2,  false },
        { "half the threshold below",        -parameterChangeThreshold / 2,  false },
        { "ten times the threshold above",    parameterChangeThreshold * 10, true },
        { "ten times the threshold below",   -parameterChangeThreshold * 10, true },
    };

    // The same cases run over four parameters, hpf among them with its skew.
    for (const auto* id : { "drive", "hpf", "lf_freq", "mix" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + ": " + c.what);
            setNormalised (id, 0.37f);
            hostCalls.clear();

            // The page speaks in real units, so the shifted normalised position is converted
            // before sending, and the handler converts it back.
            const auto sent = param (id).convertFrom0to1 (0.37f + c.normalisedOffset);
            // Built directly as a var, so the value travels as a double rather than through JSON
            // text.
            auto* object = new juce::DynamicObject();
            object->setProperty ("id", juce::String (id));
            object->setProperty ("value", (double) sent);
            onSetParamEvent (processor, juce::var (object));

            EXPECT_EQ (hostCalls.size(), c.changes ? 1u : 0u);
            if (c.changes)
                EXPECT_NEAR (param (id).getValue(), 0.37f + c.normalisedOffset, 1.0e-6f);
            else
                EXPECT_FLOAT_EQ (param (id).getValue(), 0.37f);
        }
    }

    // A range's end, asked for beyond it, is the value already held.
    setReal ("drive", 18.0f);
    hostCalls.clear();
    // 100 is limited to 18, the value drive already holds, so the host hears nothing.
    onSetParamEvent (processor, payload (R"({"id":"drive","value":100})"));
    EXPECT_TRUE (hostCalls.empty());
}

namespace
{
// One event of a page's life: an opening (the boot data read), a host's move, or a value
// the page sets. Values are normalised; the page sends them in real units, as it does.
struct Step
{
    // Only host and page steps use value; an opening records the parameters as they stand at that
    // step.
    enum class Kind { opening, host, page } kind;
    float value = 0.0f;
};

constexpr float booted = 0.37f;   // every parameter's value when the table's page opens

Step opening()        { return { Step::Kind::opening }; }
Step hostMoves (float v) { return { Step::Kind::host, v }; }
Step pageSets (float v)  { return { Step::Kind::page, v }; }
} // namespace

TEST_F (PageEvents, AStartingPageHandingBackItsBootValueLeavesAHostMoveInPlace)
{
    // A page's start-up hands back each value it was opened with, once, as its first change
    // of that parameter. Where the host moved the parameter since, that value is stale.
    struct Case { const char* what; std::vector<Step> steps; float expected; int changesHeard; };

    // Traced for the last case: the first opening records 0.37, the host moves to 0.8, and the
    // second opening replaces that record with 0.8. The page's 0.8 is then its start-up value,
    // already held and unheard, and its later 0.37 is a user move, applied and heard once. The
    // second case shows that a value 5e-5 away from the boot value is still taken as that value.
    const Case cases[] = {
        { "the boot value, after the host moved it",        { opening(), hostMoves (0.8f), pageSets (booted) },           0.8f,   0 },
        { "the boot value, as the page turns it back",      { opening(), hostMoves (0.8f), pageSets (booted + 5.0e-5f) }, 0.8f,   0 },
        { "the boot value, the host having moved nothing",  { opening(), pageSets (booted) },                             booted, 0 },
        { "another value as the page's first",              { opening(), hostMoves (0.8f), pageSets (0.6f) },             0.6f,   1 },
        { "the boot value again, after the start-up",       { opening(), hostMoves (0.8f), pageSets (booted), pageSets (booted) }, booted, 1 },
        { "the boot value, the host moving after the start-up", { opening(), pageSets (booted), hostMoves (0.8f), pageSets (booted) }, booted, 1 },
        { "the boot value of a second opening",             { opening(), pageSets (booted), opening(), hostMoves (0.8f), pageSets (booted) }, 0.8f, 0 },
        { "the value of a second opening, the first's stale", { opening(), hostMoves (0.8f), opening(), pageSets (0.8f), pageSets (booted) }, booted, 1 },
    };

    for (const auto* id : { "drive", "hpf", "lf_freq" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + ": " + c.what);
            setNormalised (id, booted);
            // A fresh tracker for each case, so no expectation carries over from the previous one.
            BootEchoes echoes;
            int changesHeard = 0;

            for (const auto& step : c.steps)
            {
                if (step.kind == Step::Kind::opening)
                {
                    // The opening's values, normalised and in parameter order, as the page booted
                    // with them.
                    juce::Array<float> values;
                    for (auto* parameter : processor.getParameters())
                        values.add (parameter->getValue());
                    echoes.expect (values);
                }
                else if (step.kind == Step::Kind::host)
                {
                    // A host move goes straight to the parameter; any call it makes is cleared
                    // before the next page step and so is not counted.
                    setNormalised (id, step.value);
                }
                else
                {
                    hostCalls.clear();
                    auto* object = new juce::DynamicObject();
                    object->setProperty ("id", juce::String (id));
                    object->setProperty ("value", (double) param (id).convertFrom0to1 (step.value));
                    // The tracker is passed here; calls without it, as in the tests above, have no
                    // start-up values to match.
                    onSetParamEvent (processor, juce::var (object), echoes);
                    changesHeard += (int) hostCalls.size();
                }
            }

            EXPECT_NEAR (param (id).getValue(), c.expected, 1.0e-5f);
            // Only page steps are counted, so this is how many of the page's values the host
            // heard.
            EXPECT_EQ (changesHeard, c.changesHeard);
        }
    }
}

TEST_F (PageEvents, OneParametersStartUpValueLeavesTheOthersAwaited)
{
    // The start-up's values come one parameter at a time; a switch's too.
    setNormalised ("pre_in", 1.0f);
    setNormalised ("mix", 0.5f);
    BootEchoes echoes;
    juce::Array<float> values;
    for (auto* parameter : processor.getParameters())
        values.add (parameter->getValue());
    // Recorded: pre_in at 1 and mix at 0.5. The host then moves both.
    echoes.expect (values);

    setNormalised ("pre_in", 0.0f);
    setNormalised ("mix", 0.9f);
    hostCalls.clear();

    // Each value is its parameter's start-up value, with the test taking 50 as mix's real value at
    // 0.5. Both are dropped, even though each differs from what the host left.
    onSetParamEvent (processor, payload (R"({"id":"mix","value":50})"), echoes);
    onSetParamEvent (processor, payload (R"({"id":"pre_in","value":1})"), echoes);
    EXPECT_FLOAT_EQ (param ("mix").getValue(), 0.9f);
    EXPECT_FLOAT_EQ (param ("pre_in").getValue(), 0.0f);
    EXPECT_TRUE (hostCalls.empty());

    // From now on the page's values are the user's.
    onSetParamEvent (processor, payload (R"({"id":"pre_in","value":1})"), echoes);
    EXPECT_FLOAT_EQ (param ("pre_in").getValue(), 1.0f);
    // Pre_in's start-up value has been used up, so the same 1 is now applied and heard.
    ASSERT_EQ (hostCalls.size(), 1u);
    EXPECT_EQ (hostCalls[0].index, indexOf ("pre_in"));
}

TEST_F (PageEvents, GestureBeginsOnATrueBeginAndEndsOtherwise)
{
    using Kind = HostCall::Kind;
    struct Case { const char* json; Kind expected; };

    // Begin counts as true for true, 1 and the string "1"; false, 0, null or a missing begin ends
    // the gesture.
    const Case cases[] = {
        { R"({"id":"mix","begin":true})",  Kind::gestureBegin },
        { R"({"id":"mix","begin":1})",     Kind::gestureBegin },
        { R"({"id":"mix","begin":"1"})",   Kind::gestureBegin },
        { R"({"id":"mix","begin":false})", Kind::gestureEnd },
        { R"({"id":"mix","begin":0})",     Kind::gestureEnd },
        { R"({"id":"mix"})",               Kind::gestureEnd },
        { R"({"id":"mix","begin":null})",  Kind::gestureEnd },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        hostCalls.clear();

        onGestureEvent (processor, payload (c.json));

        ASSERT_EQ (hostCalls.size(), 1u);
        EXPECT_EQ (hostCalls[0].kind, c.expected);
        EXPECT_EQ (hostCalls[0].index, indexOf ("mix"));
    }

    // Unpaired brackets go to the host as they come.
    hostCalls.clear();
    // Two begins for sat without an end, then an end for lf_q that was never begun: the handler
    // keeps no pairs and forwards all three.
    onGestureEvent (processor, payload (R"({"id":"sat","begin":true})"));
    onGestureEvent (processor, payload (R"({"id":"sat","begin":true})"));
    onGestureEvent (processor, payload (R"({"id":"lf_q","begin":false})"));
    ASSERT_EQ (hostCalls.size(), 3u);
    EXPECT_EQ (hostCalls[1].kind, Kind::gestureBegin);
    EXPECT_EQ (hostCalls[2].kind, Kind::gestureEnd);
    EXPECT_EQ (hostCalls[2].index, indexOf ("lf_q"));
}

namespace
{
// Drives onMidiLearnAction with JSON payloads and reads the processor's learn table directly.
class MidiLearnAction : public UiFixture
{
protected:
    MidiLearnMap& table() { return processor.midiLearnMap; }

    void act (const char* json) { onMidiLearnAction (processor, payload (json)); }

    std::vector<MidiLearnMap::Mapping> someBindings() const
    {
        // Three CC-to-id bindings used as a known table.
        return { { 10, "lf_gain" }, { 11, "mid_gain" }, { 74, "drive" } };
    }

    void bind (const std::vector<MidiLearnMap::Mapping>& bindings)
    {
        for (const auto& [cc, id] : bindings)
            table().assign (cc, id);
    }
};
}

TEST_F (MidiLearnAction, ArmSetsTheTargetAndForgetsACapturedNumber)
{
    act (R"({"action":"arm","id":"lf_gain"})");
    EXPECT_EQ (table().getLearnTarget(), "lf_gain");
    EXPECT_TRUE (table().learnArmed.load());

    sendCc (21, 64);
    // The CC is captured as soon as it arrives, before any learn tick turns it into a binding; -1
    // means no number has been captured.
    EXPECT_EQ (table().learnedCc.load(), 21);

    // A second arm replaces the target and drops the number captured for the first.
    act (R"({"action":"arm","id":"hf_gain"})");
    EXPECT_EQ (table().getLearnTarget(), "hf_gain");
    EXPECT_TRUE (table().learnArmed.load());
    EXPECT_EQ (table().learnedCc.load(), -1);

    act (R"({"action":"cancel"})");
    EXPECT_EQ (table().getLearnTarget(), "");
    EXPECT_FALSE (table().learnArmed.load());
    // Cancel also drops the captured number.
    EXPECT_EQ (table().learnedCc.load(), -1);
}

TEST_F (MidiLearnAction, ArmWithoutAnIdLeavesLearningDisarmed)
{
    for (auto* json : { R"({"action":"arm","id":""})", R"({"action":"arm"})" })
    {
        SCOPED_TRACE (json);
        // Armed for mix first, so the result shows that an arm without an id undoes it rather than
        // leaving it in place.
        act (R"({"action":"arm","id":"mix"})");
        act (json);
        EXPECT_EQ (table().getLearnTarget(), "");
        EXPECT_FALSE (table().learnArmed.load());
    }
}

TEST_F (MidiLearnAction, ArmForAnIdThatNamesNoParameterStillBindsTheNextControlChange)
{
    act (R"({"action":"arm","id":"no_such_knob"})");
    sendCc (33, 100);
    // The learn tick turns the captured 33 into a binding and disarms, with no check that the id
    // names a parameter.
    processor.runMidiLearnTick();

    EXPECT_EQ (table().getMappings(), (std::vector<MidiLearnMap::Mapping> { { 33, "no_such_knob" } }));
    EXPECT_FALSE (table().learnArmed.load());
}

TEST_F (MidiLearnAction, ClearRemovesOneIdsBindingsAndLeavesAPendingLearn)
{
    bind (someBindings());
    table().assign (12, "extra");
    act (R"({"action":"arm","id":"sat"})");

    act (R"({"action":"clear","id":"lf_gain"})");
    // Only CC 10 goes. The table lists its bindings by ascending CC, and the pending arm for sat
    // is untouched.
    EXPECT_EQ (table().getMappings(), (std::vector<MidiLearnMap::Mapping> { { 11, "mid_gain" }, { 12, "extra" }, { 74, "drive" } }));
    EXPECT_EQ (table().getLearnTarget(), "sat");
    EXPECT_TRUE (table().learnArmed.load());

    // An empty, missing or differently cased id clears nothing, so the three bindings stay.
    for (auto* json : { R"({"action":"clear","id":""})", R"({"action":"clear"})", R"({"action":"clear","id":"DRIVE"})" })
    {
        SCOPED_TRACE (json);
        act (json);
        EXPECT_EQ (table().getMappings().size(), 3u);
    }
}

TEST_F (MidiLearnAction, ClearAllRemovesEveryBindingAndDisarmsButKeepsACapturedNumber)
{
    // Every CC the table holds is bound, with ids id0 upward.
    for (int cc = 0; cc < MidiLearnMap::numCcs; ++cc)
        table().assign (cc, "id" + juce::String (cc));

    act (R"({"action":"arm","id":"mix"})");
    sendCc (5, 1);

    act (R"({"action":"clearAll"})");
    EXPECT_TRUE (table().getMappings().empty());
    EXPECT_FALSE (table().learnArmed.load());
    EXPECT_EQ (table().getLearnTarget(), "");
    // Unlike arm and cancel, clearAll leaves the captured 5 in place.
    EXPECT_EQ (table().learnedCc.load(), 5);
}

TEST_F (MidiLearnAction, OtherActionsAndPayloadsThatAreNotObjectsDoNothing)
{
    // Case and spacing variants, unknown or empty actions, a non-string action, and payloads that
    // are not objects.
    const char* const payloads[] = {
        R"({"action":"ARM","id":"mix"})", R"({"action":"Arm","id":"mix"})", R"({"action":"arm ","id":"mix"})",
        R"({"action":"clearall","id":"mix"})", R"({"action":"CANCEL"})", R"({"action":"reset"})",
        R"({"action":"","id":"mix"})", R"({"id":"mix"})", R"({"action":1,"id":"mix"})",
        R"("arm")", R"(["arm","mix"])", R"(7)", R"(null)", R"(true)",
    };

    for (auto* json : payloads)
    {
        SCOPED_TRACE (json);
        // The same three bindings are added again each round, so the table equals them only if the
        // bad payload added or removed nothing.
        bind (someBindings());
        act (R"({"action":"arm","id":"sat"})");

        act (json);

        EXPECT_EQ (table().getMappings(), someBindings());
        EXPECT_EQ (table().getLearnTarget(), "sat");
        EXPECT_TRUE (table().learnArmed.load());
    }
}
