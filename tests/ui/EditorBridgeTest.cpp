// The page and the engine talking through the editor: boot values, host automation,
// meter, and real pointer and key input on the embedded view reaching the processor and
// the host. One editor serves the whole group; the processor is set up before it opens.

#include "EditorRig.h"
#include "HostKeyLog.h"
#include "XScreen.h"
#include "XTestInput.h"
#include "ui/PanelTick.h"

using namespace uitest;
using Kind = HostCallRecorder::Call::Kind;

namespace
{
class EditorBridge : public ::testing::Test
{
protected:
    static inline std::unique_ptr<EditorRig> rig;
    static inline juce::var introSkipBox;   // where the tour's skip button was, while it showed

    static void SetUpTestSuite()
    {
        rig = std::make_unique<EditorRig>();
        auto& apvts = rig->processor.apvts;
        apvts.getParameter ("drive")->setValueNotifyingHost (apvts.getParameter ("drive")->convertTo0to1 (7.0f));
        apvts.getParameter ("mix")->setValueNotifyingHost (0.4f);
        apvts.getParameter ("lf_gain")->setValueNotifyingHost (apvts.getParameter ("lf_gain")->convertTo0to1 (4.5f));
        apvts.getParameter ("pre_in")->setValueNotifyingHost (0.0f);
        rig->host.calls.clear();
        rig->open();
    }

    static void TearDownTestSuite() { rig.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (rig->waitForPageStarted()) << "the page did not start";
        ASSERT_EQ (rig->page ("window.VANTRO500_PAGE.mode").toString(), "bridge");
        skipIntro();
    }

    // The tour moves the camera; the knobs are where the handle says only once it is over.
    static void skipIntro()
    {
        if (! (bool) rig->page ("window.VANTRO500_PAGE.introActive"))
            return;

        introSkipBox = boxOf ("introSkip");
        click (centreOf ("introSkip"), 1);
        ASSERT_TRUE (EditorRig::waitUntil ([] { return ! (bool) rig->page ("window.VANTRO500_PAGE.introActive"); }));
        ASSERT_TRUE (waitForStillCamera());
    }

    // The camera glides to its resting shot after the tour; it has landed when two
    // readings a frame or more apart agree.
    static bool waitForStillCamera()
    {
        juce::String last;
        return EditorRig::waitUntil ([&]
        {
            const auto now = rig->page ("JSON.stringify(window.VANTRO500_PAGE.camera.position.toArray().map(v => v.toFixed(3)))").toString();
            const bool still = now == last;
            last = now;
            EditorRig::waitUntil ([] { return false; }, 100);
            return still;
        });
    }

    // An element's box in the page, and its centre on the screen.
    static juce::var boxOf (const juce::String& elementId)
    {
        return juce::JSON::parse (rig->page ("JSON.stringify(document.getElementById('" + elementId + "').getBoundingClientRect())").toString());
    }

    static juce::Point<int> centreOf (const juce::String& elementId)
    {
        const auto box = boxOf (elementId);
        return rig->toScreen ({ juce::roundToInt ((double) box["x"] + (double) box["width"] / 2),
                                juce::roundToInt ((double) box["y"] + (double) box["height"] / 2) });
    }

    // Types into the page's focused text field, the editor's window holding the keyboard as
    // a window manager would give it on the click that focused the field.
    static void typeInto (const juce::String& fieldId, const juce::String& text)
    {
        focusWindow ((Window) rig->editor->getPeer()->getNativeHandle());
        typeText (text.toStdString());

        const auto value = [&] { return rig->page ("document.getElementById('" + fieldId + "').value").toString(); };
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return value() == text; })) << value();
    }

    static juce::var controlState (const juce::String& id)
    {
        return rig->page ("window.VANTRO500_PAGE.controlStates()['" + id + "']");
    }

    static void click (juce::Point<int> at, int button)
    {
        movePointerTo (at.x, at.y);
        pressButton (button);
        releaseButton (button);
    }

    static int indexOf (const juce::String& id) { return rig->processor.apvts.getParameter (id)->getParameterIndex(); }

    static float normalised (const juce::String& id) { return rig->processor.apvts.getParameter (id)->getValue(); }
};
} // namespace

TEST_F (EditorBridge, BootValuesReachTheKnobs)
{
    EXPECT_NEAR ((double) controlState ("drive"), normalised ("drive"), 1.0e-4);
    EXPECT_NEAR ((double) controlState ("mix"), 0.4, 1.0e-4);
    EXPECT_NEAR ((double) controlState ("lf_gain"), normalised ("lf_gain"), 1.0e-4);
    EXPECT_FALSE ((bool) controlState ("pre_in"));
    EXPECT_TRUE ((bool) controlState ("eq_in"));

    // Nothing switched IN on in the engine at any moment.
    for (const auto& call : rig->host.calls)
        if (call.kind == Kind::change && call.index == indexOf ("pre_in"))
        {
            EXPECT_LT (call.value, 0.5f);
        }

    EXPECT_LT (normalised ("pre_in"), 0.5f);
}

TEST_F (EditorBridge, TheStartUpSendsChangeNothingTheHostCanSee)
{
    // The first preset holds the values the page booted with, and applying it hands them
    // all back. Each is the value its parameter already holds, so the host hears nothing
    // (a host marks its session changed for any change or gesture it hears), and every
    // parameter keeps the value it had when the editor opened.
    for (const auto& call : rig->host.calls)
        ADD_FAILURE() << (call.kind == Kind::change ? "a change" : "a gesture") << " of parameter " << call.index;

    const std::pair<const char*, float> booted[] = {
        { "pre_in", 0.0f }, { "drive", rig->processor.apvts.getParameter ("drive")->convertTo0to1 (7.0f) }, { "mix", 0.4f },
        { "lf_gain", rig->processor.apvts.getParameter ("lf_gain")->convertTo0to1 (4.5f) }, { "eq_in", 1.0f },
        { "hpf", 0.0f }, { "sat", 0.0f },
    };

    for (const auto& [id, normalisedValue] : booted)
        EXPECT_FLOAT_EQ (normalised (id), normalisedValue) << id;
}

TEST_F (EditorBridge, HostAutomationShowsOnThePage)
{
    rig->processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.25f);
    EXPECT_TRUE (EditorRig::waitUntil ([] { return std::abs ((double) controlState ("mix") - 0.25) < 1.0e-4; }));

    rig->processor.apvts.getParameter ("eq_in")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (EditorRig::waitUntil ([] { return ! (bool) controlState ("eq_in"); }));
    rig->processor.apvts.getParameter ("eq_in")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (EditorRig::waitUntil ([] { return (bool) controlState ("eq_in"); }));
}

TEST_F (EditorBridge, AudioThroughTheProcessorDrivesTheMeter)
{
    // A steady sine at -6 dBFS, long enough for the level followers to settle.
    rig->processAudio (200, 0.5f);
    const auto expectedIn = (double) osk::ui::levelToMeterPosition (std::max (rig->processor.inputMeter[0].load(),
                                                                               rig->processor.inputMeter[1].load()));
    ASSERT_GT (expectedIn, 0.5);

    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        const auto meter = juce::JSON::parse (rig->page ("JSON.stringify(window.VANTRO500_PAGE.liveMeter)").toString());
        return meter["in"].isDouble() && std::abs ((double) meter["in"] - expectedIn) < 1.0e-4;
    }));
}

// A page at rest asks for no animation frames; a host change, and a meter that starts
// moving, still show in the first animation frame after they reach the page. The page
// notes it itself: a listener of the bridge's own, run after the page's, asks for the
// frame after the page's handler has run.
TEST_F (EditorBridge, APageAtRestShowsAHostChangeAndAMovingMeterInItsNextFrame)
{
    // A silent plug-in: the meter reads its floor, and the page comes to rest.
    for (auto* meter : { &rig->processor.inputMeter, &rig->processor.outputMeter })
        for (auto& side : *meter)
            side.store (0.0f);

    const auto waitForRest = []
    {
        return EditorRig::waitUntil ([] { return (bool) rig->page ("window.VANTRO500_PAGE.frameLoopWaiting"); });
    };

    rig->page (R"JS(
        window.__nextFrame = {};
        for (const [name, wanted] of [['params', (p) => p.some((item) => item.id === 'mix')], ['meter', (p) => p.in > 0]])
          window.__JUCE__.backend.addEventListener(name, (payload) => {
            if (window.__nextFrame[name] || !wanted(payload)) return;
            const V = window.VANTRO500_PAGE;
            const note = { drawnAtArrival: V.framesDrawn, needleAtArrival: V.vuState().angle };
            window.__nextFrame[name] = note;
            requestAnimationFrame(() => {
              note.drawn = V.framesDrawn;
              note.mix = V.controlStates().mix;
              note.needle = V.vuState().angle;
            });
          });
        0)JS");

    const auto noted = [] (const char* name)
    {
        juce::var note;
        EditorRig::waitUntil ([&]
        {
            note = juce::JSON::parse (rig->page ("JSON.stringify(window.__nextFrame." + juce::String (name) + " || null)").toString());
            return note.isObject() && note.hasProperty ("drawn");
        });
        return note;
    };

    ASSERT_TRUE (waitForRest()) << "the page never came to rest";
    rig->processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.6f);
    const auto host = noted ("params");
    ASSERT_TRUE (host.isObject()) << "the host change never reached the page";
    EXPECT_GT ((int) host["drawn"], (int) host["drawnAtArrival"]) << "the host change was not drawn in the next frame";
    EXPECT_NEAR ((double) host["mix"], 0.6, 1.0e-4);

    ASSERT_TRUE (waitForRest());
    rig->processAudio (200, 0.5f);
    const auto meter = noted ("meter");
    ASSERT_TRUE (meter.isObject()) << "the moving meter never reached the page";
    EXPECT_GT ((int) meter["drawn"], (int) meter["drawnAtArrival"]) << "the moving meter was not drawn in the next frame";
    EXPECT_NE ((double) meter["needle"], (double) meter["needleAtArrival"]) << "the needle did not move in the next frame";
}

TEST_F (EditorBridge, ADragOnDriveReachesTheHostAsOneGesture)
{
    const auto start = rig->controlOnScreen ("drive");
    const auto before = normalised ("drive");
    rig->host.calls.clear();

    movePointerTo (start.x, start.y);
    pressButton (1);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return ! rig->host.calls.empty(); })) << "no gesture began";

    // One decibel per 15 pixels of upward travel: each step is one change.
    for (int step = 1; step <= 5; ++step)
    {
        const auto changes = rig->host.calls.size();
        movePointerTo (start.x, start.y - 15 * step - 2);
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return rig->host.calls.size() > changes; })) << "step " << step;
    }

    releaseButton (1);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return rig->host.calls.back().kind == Kind::gestureEnd; }));

    const auto& calls = rig->host.calls;
    EXPECT_EQ (calls.front().kind, Kind::gestureBegin);
    EXPECT_EQ (calls.back().kind, Kind::gestureEnd);

    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].index, indexOf ("drive")) << i;
        if (i > 0 && i + 1 < calls.size())
        {
            EXPECT_EQ (calls[i].kind, Kind::change) << i;
        }
    }

    EXPECT_GE (calls.size(), 7u);
    EXPECT_NEAR (realValue (rig->processor, "drive"), 12.0f, 1.0e-3f);
    EXPECT_GT (normalised ("drive"), before);
}

TEST_F (EditorBridge, ARightClickThenAControlChangeBindsTheKnob)
{
    rig->host.stateChanges = 0;
    click (rig->controlOnScreen ("lf_gain"), 3);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return rig->processor.midiLearnMap.getLearnTarget() == "lf_gain"; }));
    EXPECT_TRUE (EditorRig::waitUntil ([] { return rig->page ("window.VANTRO500_PAGE.midiStatus.midiLearn").toString() == "lf_gain"; }));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 21, 100), 0);
    rig->processAudio (1, 0.0f, midi);

    EXPECT_TRUE (EditorRig::waitUntil ([]
    {
        return rig->page ("window.VANTRO500_PAGE.readoutText").toString().endsWith ("-> MIDI CC 21");
    })) << rig->page ("window.VANTRO500_PAGE.readoutText").toString();
    EXPECT_EQ (rig->processor.midiLearnMap.getMappings(), (std::vector<MidiLearnMap::Mapping> { { 21, "lf_gain" } }));
    EXPECT_EQ (rig->host.stateChanges, 1) << "the host was not told of the new binding once";

    // Later values of that controller turn the knob on the page.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
    rig->processAudio (1, 0.0f, midi);
    EXPECT_TRUE (EditorRig::waitUntil ([] { return std::abs ((double) controlState ("lf_gain") - 1.0) < 1.0e-4; }));
}

// The page's "clear" and "clearAll" reach the learn table through the bridge; the host
// hears of each that removes a binding, and of nothing else the page asks of the table.
TEST_F (EditorBridge, ClearingFromThePageTellsTheHostWhenABindingGoes)
{
    using Mappings = std::vector<MidiLearnMap::Mapping>;
    struct Case
    {
        const char* what;
        Mappings before;
        std::vector<const char*> payloads;
        Mappings after;
        int stateChanges;
    };

    const Case cases[] = {
        { "clear of an id bound nowhere", { { 22, "mix" } }, { "{action:'clear', id:'lf_gain'}" }, { { 22, "mix" } }, 0 },
        { "clear of a bound id", { { 21, "lf_gain" }, { 22, "mix" } }, { "{action:'clear', id:'lf_gain'}" }, { { 22, "mix" } }, 1 },
        { "clearAll with bindings", { { 21, "lf_gain" }, { 22, "mix" } }, { "{action:'clearAll'}" }, {}, 1 },
        { "clearAll ending a learn, with no bindings", {}, { "{action:'arm', id:'mix'}", "{action:'clearAll'}" }, {}, 0 },
        { "arm and cancel", { { 22, "mix" } }, { "{action:'arm', id:'lf_gain'}", "{action:'cancel'}" }, { { 22, "mix" } }, 0 },
    };

    auto& table = rig->processor.midiLearnMap;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        table.replaceBindings (c.before);
        rig->host.stateChanges = 0;

        // The page's events arrive in order; a last arm shows when the others have been handled.
        juce::String script;
        for (auto* payload : c.payloads)
            script << "window.__JUCE__.backend.emitEvent('midiLearn', " << payload << "); ";
        rig->page (script + "window.__JUCE__.backend.emitEvent('midiLearn', {action:'arm', id:'sat'}); true");
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return table.getLearnTarget() == "sat"; }));
        table.cancel();

        EXPECT_EQ (table.getMappings(), c.after);
        EXPECT_EQ (rig->host.stateChanges, c.stateChanges);
    }
}

TEST_F (EditorBridge, KeysTypeAValueIntoTheValueEditor)
{
    click (rig->controlOnScreen ("mix", "value"), 1);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return rig->page ("window.VANTRO500_PAGE.valueEditControl").toString() == "mix"; }));

    typeInto ("valueEditInput", "42.5");

    tapKey ("Return");
    EXPECT_TRUE (EditorRig::waitUntil ([] { return std::abs (realValue (rig->processor, "mix") - 42.5f) < 1.0e-3f; }))
        << realValue (rig->processor, "mix");
    EXPECT_TRUE (rig->page ("window.VANTRO500_PAGE.valueEditControl").isVoid());
}

TEST_F (EditorBridge, KeysTypeANameIntoThePresetField)
{
    const auto presetsBefore = (int) rig->page ("window.VANTRO500_PAGE.PRESETS.length");
    click (centreOf ("presetSave"), 1);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return rig->page ("document.activeElement && document.activeElement.id").toString() == "presetNameInput"; }));

    typeInto ("presetNameInput", "Late Take 2");

    tapKey ("Return");
    ASSERT_TRUE (EditorRig::waitUntil ([&] { return (int) rig->page ("window.VANTRO500_PAGE.PRESETS.length") == presetsBefore + 1; }));
    EXPECT_EQ (rig->page ("window.VANTRO500_PAGE.PRESETS[window.VANTRO500_PAGE.PRESETS.length - 1].name.toUpperCase()").toString(),
               "LATE TAKE 2");
}

// After a click on the module the host's window keeps its keys (its shortcuts), wherever the
// pointer is. The page holds the keyboard only while the value editor, the preset name
// field or the preset browser is open, and then gets the keys even with the pointer off
// the page: the web view has the input focus, and gives it back when they close.
TEST_F (EditorBridge, TheHostKeepsItsKeysUnlessAFieldOrTheBrowserIsOpen)
{
    HostKeyLog hostKeys (*rig->editor);
    const auto editorWindow = (Window) rig->editor->getPeer()->getNativeHandle();
    const auto view = findEmbeddedView (editorWindow);
    ASSERT_NE (view, 0u);

    const auto overThePage = rig->controlOnScreen ("drive");
    const juce::Point<int> offThePage { rig->editor->getScreenX() + rig->editor->getWidth() + 200, 600 };
    const auto hostHears = [&] (const juce::String& key)
    {
        return EditorRig::waitUntil ([&] { return hostKeys.heardKey (key); });
    };
    const auto focusIs = [] (Window w) { return EditorRig::waitUntil ([w] { return inputFocus() == w; }); };

    // A window manager gives the host's window the keyboard when the user clicks into it.
    focusWindow (editorWindow);
    const auto drivePresses = [&]
    {
        return std::count_if (rig->host.calls.begin(), rig->host.calls.end(), [] (auto& call)
        {
            return call.kind == Kind::gestureEnd && call.index == indexOf ("drive");
        });
    };
    const auto pressesBefore = drivePresses();
    click (overThePage, 1);
    ASSERT_TRUE (EditorRig::waitUntil ([&] { return drivePresses() > pressesBefore; })) << "the click did not reach the page";

    tapKeyWith ("Control_L", "s");
    EXPECT_TRUE (hostHears ("ctrl + S")) << hostKeys.describe();
    movePointerTo (offThePage.x, offThePage.y);
    tapKey ("space");
    EXPECT_TRUE (hostHears ("spacebar")) << hostKeys.describe();
    EXPECT_EQ (inputFocus(), editorWindow);

    struct Case
    {
        const char* what;
        std::function<void()> open;
        std::function<void()> typeAndClose;
        const char* hostKeyAfter;
    };

    const auto presetsBefore = (int) rig->page ("window.VANTRO500_PAGE.PRESETS.length");
    const Case cases[] = {
        { "value editor",
          [] { click (rig->controlOnScreen ("mix", "value"), 1); },
          []
          {
              typeText ("63.5");
              tapKey ("Return");
              EXPECT_TRUE (EditorRig::waitUntil ([] { return std::abs (realValue (rig->processor, "mix") - 63.5f) < 1.0e-3f; }))
                  << realValue (rig->processor, "mix");
              EXPECT_TRUE (rig->page ("window.VANTRO500_PAGE.valueEditControl").isVoid());
          },
          "X" },
        { "preset name field",
          [] { click (centreOf ("presetSave"), 1); },
          [&]
          {
              // The user clicks into the host meanwhile, then into the field again: the field
              // takes the keyboard back.
              focusWindow (editorWindow);
              click (centreOf ("presetNameInput"), 1);
              EXPECT_TRUE (focusIs (view)) << "the focus is on " << inputFocus();
              movePointerTo (offThePage.x, offThePage.y);

              typeText ("Keys Kept");
              EXPECT_TRUE (EditorRig::waitUntil ([] { return rig->page ("document.getElementById('presetNameInput').value").toString() == "Keys Kept"; }));
              tapKey ("Return");
              EXPECT_TRUE (EditorRig::waitUntil ([&] { return (int) rig->page ("window.VANTRO500_PAGE.PRESETS.length") == presetsBefore + 1; }));
          },
          "Y" },
        { "preset browser",
          [] { click (centreOf ("presetBrowse"), 1); },
          []
          {
              tapKey ("Escape");
              EXPECT_TRUE (EditorRig::waitUntil ([] { return (bool) rig->page ("document.getElementById('browserOverlay').hidden"); }))
                  << "Escape did not close the browser";
          },
          "Z" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.open();

        // The page takes the keyboard: typed keys reach it with the pointer off the page.
        ASSERT_TRUE (focusIs (view)) << "the focus is on " << inputFocus();
        movePointerTo (offThePage.x, offThePage.y);
        c.typeAndClose();

        // Closed, it hands the keyboard back to the host's window.
        ASSERT_TRUE (focusIs (editorWindow)) << "the focus is on " << inputFocus();
        movePointerTo (overThePage.x, overThePage.y);
        tapKey (juce::String (c.hostKeyAfter).toLowerCase().toStdString());
        EXPECT_TRUE (hostHears (c.hostKeyAfter)) << hostKeys.describe();
    }

    // Nothing typed into the page, nor the browser's Escape, reached the host.
    EXPECT_EQ (hostKeys.describe(), "[ctrl + S, spacebar, X, Y, Z]");
}

TEST_F (EditorBridge, WhereTheControlsAreForTheTestsFromOutside)
{
    // The tests of the VST3 bundle and of the standalone app see the page only from
    // outside; they find its controls at these points of a 640 by 880 view.
    rig->editor->setSize (640, 880);
    ASSERT_TRUE (EditorRig::waitUntil ([] { return rig->page ("window.innerWidth + 'x' + window.innerHeight").toString() == "640x880"; }));
    ASSERT_TRUE (waitForStillCamera());

    auto* spots = new juce::DynamicObject();
    for (auto* id : { "drive", "lf_gain" })
    {
        const auto point = juce::JSON::parse (rig->page (juce::String ("JSON.stringify(window.VANTRO500_PAGE.screenPoint('") + id + "'))").toString());
        ASSERT_TRUE ((double) point["x"] > 0 && (double) point["x"] < 640 && (double) point["y"] > 0 && (double) point["y"] < 880) << id;
        spots->setProperty (id, point);
    }

    // A click there opens the value editor on MIX.
    const auto mixValue = juce::JSON::parse (rig->page ("JSON.stringify(window.VANTRO500_PAGE.screenPoint('mix', 'value'))").toString());
    ASSERT_TRUE ((double) mixValue["x"] > 0 && (double) mixValue["x"] < 640 && (double) mixValue["y"] > 0 && (double) mixValue["y"] < 880);
    spots->setProperty ("mixValue", mixValue);

    if (introSkipBox.isObject())
    {
        auto* skipPoint = new juce::DynamicObject();
        skipPoint->setProperty ("x", (double) introSkipBox["x"] + (double) introSkipBox["width"] / 2);
        skipPoint->setProperty ("y", (double) introSkipBox["y"] + (double) introSkipBox["height"] / 2);
        spots->setProperty ("introSkip", juce::var (skipPoint));
    }

    const juce::File file (VANTRO500_CONTROL_SPOTS_FILE);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (spots))));
}
