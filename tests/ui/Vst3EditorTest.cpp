// The editor of the built VST3 bundle, opened through the framework's own VST3 hosting as
// a host opens it: the plug-in's own copy of the framework, its helper program inside the
// bundle, the page, and real X input from outside.

#include "CornerDragSteps.h"
#include "HostKeyLog.h"
#include "Screenshot.h"
#include "XScreen.h"
#include "XTestInput.h"
#include "tests/host/HostStateBlob.h"
#include "tests/host/HostedPlugin.h"
#include "tests/webview/ProcessProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <unistd.h>

using namespace uitest;

namespace
{
// Everything the host hears from the plug-in's parameters, in order.
class HostParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    struct Entry
    {
        juce::String name;
        enum class Kind { value, gestureBegin, gestureEnd } kind;
        float value;
    };

    explicit HostParameterLog (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostParameterLog() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    std::vector<Entry> entries()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return log;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.clear();
    }

private:
    void parameterValueChanged (int index, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ({ plugin.getParameters()[index]->getName (64), Entry::Kind::value, value });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ({ plugin.getParameters()[index]->getName (64),
                         starting ? Entry::Kind::gestureBegin : Entry::Kind::gestureEnd, 0.0f });
    }

    juce::AudioPluginInstance& plugin;
    std::mutex lock;
    std::vector<Entry> log;
};

// How often the plug-in told the host its state changed outside its parameters (the
// VST3 component handler's setDirty). The plug-in may call from its own message thread.
class HostStateNotices : private juce::AudioProcessorListener
{
public:
    explicit HostStateNotices (juce::AudioProcessor& p) : plugin (p) { plugin.addListener (this); }
    ~HostStateNotices() override                                       { plugin.removeListener (this); }

    int count() const { return notices.load(); }

private:
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++notices;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& plugin;
    std::atomic<int> notices { 0 };
};

bool pump (const std::function<bool()>& done, int timeoutMs = 60000)
{
    return HostedPlugin::pumpMessagesUntil (done, timeoutMs);
}

ScreenArea areaOf (juce::Component& c)
{
    const auto r = c.getScreenBounds();
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

// Installed before any window opens; errors other than a bare screen's BadAtom fail the run.
struct XErrorCheck : public ::testing::Environment
{
    void SetUp() override    { installXErrorHandler(); }
    void TearDown() override { EXPECT_EQ (unexpectedXErrors(), ""); }
};

[[maybe_unused]] auto* const xErrorCheck = ::testing::AddGlobalTestEnvironment (new XErrorCheck());

// The lit module shows thousands of colours (about 4000 at 640 by 880); a plain fill or the
// splash a few hundred at most (about 300).
constexpr int moduleColours = 1500;

// A strip of the page's plain background shows a colour or two; the lit scene hundreds.
constexpr int freshAreaColours = 60;

class Vst3Editor : public ::testing::Test
{
protected:
    static inline std::unique_ptr<juce::AudioPluginInstance> plugin;
    static inline std::unique_ptr<HostParameterLog> log;
    static inline std::unique_ptr<juce::AudioProcessorEditor> editor;
    static inline juce::uint32 openedAt = 0;

    static void SetUpTestSuite()
    {
        juce::String error;
        plugin = HostedPlugin::create (error);
        ASSERT_NE (plugin, nullptr) << error;

        // A session's values, set by the host before the editor opens: IN off, DRIVE at +7 dB.
        HostedPlugin::parameter (*plugin, "In").setValueNotifyingHost (0.0f);
        HostedPlugin::parameter (*plugin, "Drive").setValueNotifyingHost ((7.0f + 18.0f) / 36.0f);

        log = std::make_unique<HostParameterLog> (*plugin);
        openEditor();
    }

    static void TearDownTestSuite()
    {
        editor.reset();
        log.reset();
        plugin.reset();
    }

    static void openEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        openedAt = juce::Time::getMillisecondCounter();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    static Window hostWindow()
    {
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        return peer != nullptr ? (Window) peer->getNativeHandle() : 0;
    }

    static std::vector<pid_t> browserProcesses()
    {
        return webtest::descendantsOf (::getpid());
    }

    // The page's tour ends at a click on its skip button; then the camera glides to rest.
    static void skipIntroAndSettle()
    {
        const auto spots = controlSpots();
        if (spots["introSkip"].isObject())
        {
            const auto at = toScreen (spots["introSkip"]);
            movePointerTo (at.x, at.y);
            pressButton (1);
            releaseButton (1);
        }

        // The camera has come to rest when the knob's surroundings stop changing (other
        // parts of the page, such as the meter, may move on their own).
        movePointerTo (editor->getScreenX() + 5, editor->getScreenY() + editor->getHeight() - 5);
        const auto drive = toScreen (spots["drive"]);
        ASSERT_TRUE (waitForStillScreen ({ drive.x - 60, drive.y - 60, 120, 120 }, [] (int ms) { pump ([] { return false; }, ms); }));
    }

    // Where the in-process tests found the page's controls in a 640 by 880 view.
    static juce::var controlSpots()
    {
        return juce::JSON::parse (juce::File (VANTRO500_CONTROL_SPOTS_FILE).loadFileAsString());
    }

    static juce::Point<int> toScreen (const juce::var& point)
    {
        return editor->localPointToGlobal (juce::Point<int> (juce::roundToInt ((double) point["x"]), juce::roundToInt ((double) point["y"])));
    }

    // Whether the plug-in's saved state binds cc to id.
    static bool stateBinds (int cc, const juce::String& id)
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto xml = HostStateBlob::processorXml (state);
        auto* learn = xml != nullptr ? xml->getChildByName ("MidiLearn") : nullptr;
        if (learn == nullptr)
            return false;

        for (auto* map : learn->getChildWithTagNameIterator ("Map"))
            if (map->getIntAttribute ("cc", -1) == cc && map->getStringAttribute ("param") == id)
                return true;

        return false;
    }

    // A right-click on the control arms its learn; the controller then reaches the plug-in
    // as the wrapper's MIDI-controller parameter, block by block, until the learn (armed
    // on the plug-in's own message thread) has taken it.
    static bool learnWithController (const juce::String& id, int cc)
    {
        const auto at = toScreen (controlSpots()[juce::Identifier (id)]);
        movePointerTo (at.x, at.y);
        pressButton (3);
        releaseButton (3);

        return pump ([&]
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
            juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
            buffer.clear();
            HostedPlugin::process (*plugin, buffer, midi);
            return stateBinds (cc, id);
        });
    }

    static bool helperRunning()
    {
        const auto all = browserProcesses();
        return std::any_of (all.begin(), all.end(), [] (pid_t p) { return webtest::commandName (p) == "vantro500-webvi"; });
    }
};
} // namespace

TEST_F (Vst3Editor, OpensAt640By880AndShowsTheModule)
{
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_TRUE (pump ([] { return editor->getWidth() == 640 && editor->getHeight() == 880; }))
        << editor->getWidth() << "x" << editor->getHeight();
    EXPECT_TRUE (helperRunning());

    // The web view's window fills the editor and the page draws the module in it.
    ScreenArea view;
    EXPECT_TRUE (pump ([&]
    {
        view = screenAreaOf (findEmbeddedView (hostWindow()));
        return view.width == 640 && view.height == 880;
    })) << view.width << "x" << view.height;

    int colours = 0;
    EXPECT_TRUE (pump ([&] { return (colours = countDistinctColours (areaOf (*editor))) > moduleColours; }))
        << colours << " colours on screen";
}

TEST_F (Vst3Editor, ResizingFromTheHostResizesTheViewWithinTheLimits)
{
    struct Case { int w, h, expectedW, expectedH; };
    const Case cases[] = { { 1000, 760, 1000, 760 }, { 300, 300, 520, 680 }, { 2600, 900, 2400, 900 }, { 640, 880, 640, 880 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        editor->setSize (c.w, c.h);

        EXPECT_TRUE (pump ([&] { return editor->getWidth() == c.expectedW && editor->getHeight() == c.expectedH; }))
            << editor->getWidth() << "x" << editor->getHeight();
        EXPECT_TRUE (pump ([&]
        {
            const auto view = screenAreaOf (findEmbeddedView (hostWindow()));
            return view.width == c.expectedW && view.height == c.expectedH;
        }));
    }
}

TEST_F (Vst3Editor, OpeningChangesNothingTheHostCanSee)
{
    // The page starts by handing back the values it booted with. Those are the values the
    // parameters hold, so the host must hear neither a change nor a gesture: a host marks its
    // session changed for any it hears.
    ASSERT_TRUE (pump ([] { return countDistinctColours (areaOf (*editor)) > moduleColours; }));
    const auto sinceOpening = (int) (juce::Time::getMillisecondCounter() - openedAt);
    pump ([] { return false; }, std::max (0, 10000 - sinceOpening));

    for (const auto& e : log->entries())
        ADD_FAILURE() << "the host heard " << e.name << (e.kind == HostParameterLog::Entry::Kind::value ? " change to " : " gesture ")
                      << e.value;

    EXPECT_LT (HostedPlugin::parameter (*plugin, "In").getValue(), 0.5f) << "IN was switched on";
    EXPECT_NEAR (HostedPlugin::parameter (*plugin, "Drive").getValue(), 25.0f / 36.0f, 1.0e-6f);
}

TEST_F (Vst3Editor, ADragOnDriveReachesTheHostAsOneGesture)
{
    editor->setSize (640, 880);
    skipIntroAndSettle();
    log->clear();

    using Kind = HostParameterLog::Entry::Kind;
    const auto start = toScreen (controlSpots()["drive"]);
    const auto driveEntries = []
    {
        std::vector<HostParameterLog::Entry> found;
        for (auto& e : log->entries())
            if (e.name == "Drive")
                found.push_back (e);
        return found;
    };

    movePointerTo (start.x, start.y);
    pressButton (1);
    ASSERT_TRUE (pump ([&] { return ! driveEntries().empty(); })) << "no gesture began";

    for (int step = 1; step <= 4; ++step)
    {
        const auto before = driveEntries().size();
        movePointerTo (start.x, start.y + 15 * step + 2);   // down: one decibel less per step
        ASSERT_TRUE (pump ([&] { return driveEntries().size() > before; })) << "step " << step;
    }

    releaseButton (1);
    ASSERT_TRUE (pump ([&] { return driveEntries().back().kind == Kind::gestureEnd; }));

    const auto entries = driveEntries();
    EXPECT_EQ (entries.front().kind, Kind::gestureBegin);
    for (size_t i = 1; i + 1 < entries.size(); ++i)
        EXPECT_EQ (entries[i].kind, Kind::value) << i;
    EXPECT_NEAR (HostedPlugin::parameter (*plugin, "Drive").getValue(), (3.0f + 18.0f) / 36.0f, 1.0e-4f);
}

TEST_F (Vst3Editor, ARightClickThenAControllerBindsTheKnob)
{
    // The bindings are saved state that no parameter carries: a host marks its session
    // changed for a new one only when told (setDirty), and a restore it made itself must
    // not come back to it as a change.
    HostStateNotices notices (*plugin);

    EXPECT_TRUE (learnWithController ("lf_gain", 21));
    EXPECT_TRUE (pump ([&] { return notices.count() > 0; })) << "the host was not told of the new binding";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto planted = HostStateBlob::withBindings (state, { { 22, "hf_gain" } });
    ASSERT_FALSE (planted.isEmpty());
    plugin->setStateInformation (planted.getData(), (int) planted.getSize());
    EXPECT_TRUE (stateBinds (22, "hf_gain"));

    // A second learn after the restore; once its notice is in, any notice the restore
    // (or the first learn, twice) sent would be too.
    EXPECT_TRUE (learnWithController ("lf_gain", 23));
    EXPECT_TRUE (pump ([&] { return notices.count() >= 2; }));
    pump ([] { return false; }, 500);
    EXPECT_EQ (notices.count(), 2);
}

// A click on the module leaves the host's keys with the host (its shortcuts work); the
// value editor holds the keyboard while it is open, even with the pointer off the page,
// commits what is typed, and gives the keyboard back when it closes.
TEST_F (Vst3Editor, AfterAClickOnTheModuleTheHostKeepsItsKeys)
{
    editor->setSize (640, 880);
    skipIntroAndSettle();

    HostKeyLog hostKeys (*editor);
    const auto window = hostWindow();
    const auto view = findEmbeddedView (window);
    ASSERT_NE (view, 0u);

    const auto spots = controlSpots();
    ASSERT_TRUE (spots["mixValue"].isObject());
    const auto drive = toScreen (spots["drive"]);
    const auto mixValue = toScreen (spots["mixValue"]);
    const juce::Point<int> offThePage { editor->getScreenX() + editor->getWidth() + 200, 600 };
    const auto hostHears = [&] (const juce::String& key) { return pump ([&] { return hostKeys.heardKey (key); }); };
    const auto focusIs = [] (Window w) { return pump ([w] { return inputFocus() == w; }); };
    const auto clickAt = [] (juce::Point<int> at)
    {
        movePointerTo (at.x, at.y);
        pressButton (1);
        releaseButton (1);
    };

    // The framework's host hands the keyboard on to the plug-in's embedded window whenever its
    // own window gains the focus and none of its components holds it; keys typed there then
    // never come back to the host, whatever the plug-in shows. A host that keeps its own
    // shortcuts (as a DAW's window does) holds the focus in its own component.
    editor->setWantsKeyboardFocus (true);
    editor->grabKeyboardFocus();

    // A window manager gives the host's window the keyboard when the user clicks into it.
    focusWindow (window);
    log->clear();
    clickAt (drive);
    ASSERT_TRUE (pump ([]
    {
        const auto entries = log->entries();
        return std::any_of (entries.begin(), entries.end(), [] (auto& e) { return e.name == "Drive" && e.kind == HostParameterLog::Entry::Kind::gestureEnd; });
    })) << "the click did not reach the page";

    tapKeyWith ("Control_L", "s");
    EXPECT_TRUE (hostHears ("ctrl + S")) << hostKeys.describe();
    EXPECT_EQ (inputFocus(), window);

    clickAt (mixValue);
    ASSERT_TRUE (focusIs (view)) << "the value editor did not take the keyboard";
    movePointerTo (offThePage.x, offThePage.y);
    typeText ("37.5");
    tapKey ("Return");
    EXPECT_TRUE (pump ([] { return std::abs (HostedPlugin::parameter (*plugin, "Mix").getValue() - 0.375f) < 1.0e-4f; }))
        << HostedPlugin::parameter (*plugin, "Mix").getValue();

    ASSERT_TRUE (focusIs (window)) << "the keyboard did not come back";
    tapKey ("x");
    EXPECT_TRUE (hostHears ("X")) << hostKeys.describe();
    movePointerTo (drive.x, drive.y);
    tapKey ("y");
    EXPECT_TRUE (hostHears ("Y")) << hostKeys.describe();

    // The typed value and its Enter went to the page only.
    EXPECT_EQ (hostKeys.describe(), "[ctrl + S, X, Y]");
}

TEST_F (Vst3Editor, TheCornerResizerGrowsAndShrinksTheEditorAboveThePage)
{
    // Through the host: the plug-in's own copy of the framework draws the resizer, and the
    // web view's window must leave its square to it.
    editor->setSize (640, 880);
    ASSERT_TRUE (pump ([] { return screenAreaOf (findEmbeddedView (hostWindow())).width == 640; }));
    skipIntroAndSettle();

    for (const auto& step : cornerDragSteps)
    {
        SCOPED_TRACE (step.what);

        // The resizer's square (18 pixels) is the plug-in editor's own window (inside the
        // host's, the window that holds the page's), and the pixels beside it are the page's.
        const auto windowAtCorner = [&] (int dx, int dy)
        {
            const auto at = editor->localPointToGlobal (juce::Point<int> (editor->getWidth() + dx, editor->getHeight() + dy));
            return windowAt (at.x, at.y);
        };
        const auto editorWindow = parentWindowOf (parentWindowOf (findEmbeddedView (hostWindow())));
        ASSERT_NE (editorWindow, 0u);
        EXPECT_TRUE (pump ([&] { return windowAtCorner (-18, -18) == editorWindow && windowAtCorner (-1, -1) == editorWindow; }))
            << std::hex << windowAtCorner (-18, -18) << " " << windowAtCorner (-1, -1) << " " << editorWindow;
        EXPECT_NE (windowAtCorner (-19, -1), editorWindow);
        EXPECT_NE (windowAtCorner (-1, -19), editorWindow);

        // Inside the square, at the editor's bottom right.
        const auto corner = editor->localPointToGlobal (juce::Point<int> (editor->getWidth() - 7, editor->getHeight() - 7));
        dragPointer (corner.x, corner.y, corner.x + step.dx, corner.y + step.dy);

        EXPECT_TRUE (pump ([&] { return editor->getWidth() == step.width && editor->getHeight() == step.height; }))
            << editor->getWidth() << "x" << editor->getHeight();

        ScreenArea view;
        EXPECT_TRUE (pump ([&]
        {
            view = screenAreaOf (findEmbeddedView (hostWindow()));
            return view.width == step.width && view.height == step.height;
        })) << view.width << "x" << view.height;

        // The page at the largest size draws eight million pixels a frame in software;
        // the next drag waits until it has.
        if (step.width == 2400)
        {
            EXPECT_TRUE (waitForStillScreen ({ view.x + 1100, view.y + 1600, 200, 200 }, [] (int ms) { pump ([] { return false; }, ms); }));
        }

        if (step.width == 740)
        {
            // The page refits: the scene reaches the strips that were not there before.
            ASSERT_TRUE (waitForStillScreen (view, [] (int ms) { pump ([] { return false; }, ms); }));
            EXPECT_TRUE (saveScreenshot (areaOf (*editor), juce::File (VANTRO500_TEST_ARTEFACTS_DIR).getChildFile ("vst3-corner-resized.png")));

            const ScreenArea rightStrip { view.x + 645, view.y + 40, 90, view.height - 80 };
            const ScreenArea bottomStrip { view.x + 40, view.y + 885, 560, 90 };
            EXPECT_GT (countDistinctColours (rightStrip), freshAreaColours) << "right";
            EXPECT_GT (countDistinctColours (bottomStrip), freshAreaColours) << "bottom";
        }
    }

    // The rest of the page takes the pointer as before: a drag on DRIVE reaches the host as
    // one gesture.
    movePointerTo (editor->getScreenX() + 5, editor->getScreenY() + editor->getHeight() - 5);
    const auto start = toScreen (controlSpots()["drive"]);
    ASSERT_TRUE (waitForStillScreen ({ start.x - 60, start.y - 60, 120, 120 }, [] (int ms) { pump ([] { return false; }, ms); }));
    log->clear();

    const auto driveKinds = []
    {
        std::vector<HostParameterLog::Entry::Kind> kinds;
        for (auto& e : log->entries())
            if (e.name == "Drive")
                kinds.push_back (e.kind);
        return kinds;
    };

    dragPointer (start.x, start.y, start.x, start.y - 32, 2);
    ASSERT_TRUE (pump ([&] { return ! driveKinds().empty() && driveKinds().back() == HostParameterLog::Entry::Kind::gestureEnd; }));
    EXPECT_EQ (driveKinds().front(), HostParameterLog::Entry::Kind::gestureBegin);
    EXPECT_GT (driveKinds().size(), 2u) << "no value between the gesture's brackets";
}

TEST_F (Vst3Editor, ClosingAndReopeningEndsEachBrowserAndStartsAFreshOne)
{
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (pump (helperRunning));
        const auto processes = browserProcesses();

        editor.reset();
        EXPECT_TRUE (pump ([&]
        {
            return std::none_of (processes.begin(), processes.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
        }));

        openEditor();
    }

    EXPECT_TRUE (pump ([] { return countDistinctColours (areaOf (*editor)) > moduleColours; }));
}
