// A page that dies, or whose web view helper dies: the editor starts it again with the
// values of now; a page that dies at every start is started again a few times, then the
// editor stops, says so on screen and leaves the message thread idle, until the user asks
// for the page again (the notice's button, or the window hidden and shown again). At any
// of these starts, and at an opening, a host change made while the page starts is kept.
// The helper's test switches make every page load end its page's process at once, or the
// helper itself end at every start.

#include "EditorParts.h"
#include "EditorRig.h"
#include "HostWindow.h"
#include "XScreen.h"
#include "XTestInput.h"
#include "tests/webview/ProcessProbe.h"
#include "ui/PageStoppedNotice.h"
#include "ui/Vantro500Editor.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace uitest;

namespace
{
// The helper reads its test switches from the environment it inherits when it starts.
struct HelperSwitch
{
    HelperSwitch (const char* n, const char* value) : name (n)  { ::setenv (name, value, 1); }
    ~HelperSwitch()                                              { ::unsetenv (name); }
    const char* name;
};

struct CrashingPages : HelperSwitch
{
    CrashingPages() : HelperSwitch ("VANTRO500_WEBVIEW_TEST_CRASH_PAGE", "1") {}
};

// Every helper started ends at once with status 70.
struct DyingHelpers : HelperSwitch
{
    DyingHelpers() : HelperSwitch ("VANTRO500_WEBVIEW_TEST_EXIT_AT_START", "70") {}
};

// The process that started pid, or 0.
pid_t parentOf (pid_t pid)
{
    // "pid (comm) state ppid ...": the name may hold spaces, so the fields after its ")".
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return (pid_t) stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();
}

// The helpers this process started: its own children by that name (the helper's own
// children carry its name too, for the moment between their start and their program's).
std::set<pid_t> runningHelpers()
{
    std::set<pid_t> found;
    for (auto pid : webtest::descendantsOf (::getpid()))
        if (webtest::commandName (pid) == "vantro500-webvi" && parentOf (pid) == ::getpid())
            found.insert (pid);
    return found;
}

// Adds to seen the helpers running now that were not running before (earlier).
void noteNewHelpers (const std::set<pid_t>& earlier, std::set<pid_t>& seen)
{
    for (auto pid : runningHelpers())
        if (earlier.count (pid) == 0)
            seen.insert (pid);
}

osk::ui::Vantro500WebPanel* panelOf (juce::AudioProcessorEditor& editor)
{
    return childOfType<osk::ui::Vantro500WebPanel> (editor);
}

osk::ui::PageStoppedNotice* noticeOf (juce::AudioProcessorEditor& editor)
{
    auto* panel = panelOf (editor);
    return panel != nullptr ? childOfType<osk::ui::PageStoppedNotice> (*panel) : nullptr;
}

// A screen rectangle's pixels, read back from the X server, as ARGB.
std::vector<juce::uint32> screenPixels (juce::Rectangle<int> area)
{
    const auto ppm = captureScreenPpm ({ area.getX(), area.getY(), area.getWidth(), area.getHeight() });
    const auto header = "P6\n" + std::to_string (area.getWidth()) + " " + std::to_string (area.getHeight()) + "\n255\n";
    std::vector<juce::uint32> pixels;

    for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
        pixels.push_back (0xff000000u | ((juce::uint32) (unsigned char) ppm[i] << 16)
                                      | ((juce::uint32) (unsigned char) ppm[i + 1] << 8)
                                      | (juce::uint32) (unsigned char) ppm[i + 2]);
    return pixels;
}
} // namespace

TEST (EditorPageStop, APageThatKeepsDyingIsStartedAtMostThreeTimesMoreThenTheEditorSaysSo)
{
    std::set<pid_t> helpers, everything;
    EditorRig rig;

    // An earlier test's helper may still be on its way out (ended helpers are reaped in
    // the background); only those started from here on are this editor's.
    const auto earlier = runningHelpers();

    {
        CrashingPages crashing;
        rig.open();

        // Every helper is seen: each lives while its page starts, for far longer than a look.
        ASSERT_TRUE (EditorRig::waitUntil ([&]
        {
            noteNewHelpers (earlier, helpers);
            for (auto pid : webtest::descendantsOf (::getpid()))
                everything.insert (pid);
            return noticeOf (*rig.editor) != nullptr;
        }, 120000)) << helpers.size() << " helpers started, no notice";
    }

    EXPECT_EQ (helpers.size(), 4u) << "the first start and three restarts";
    EXPECT_EQ (rig.browser(), nullptr);

    auto* notice = noticeOf (*rig.editor);
    EXPECT_EQ (notice->getMessage(), "The control page stopped.");
    EXPECT_EQ (notice->getStartAgainButton().getButtonText(), "Start again");
    EXPECT_EQ (notice->getDetail(), "Last error: the page's process was ended.");
    EXPECT_EQ (notice->getBounds(), panelOf (*rig.editor)->getLocalBounds());

    // On screen: the fill colour around one centred block of light text (the message, the
    // button and the line of the reason under them); the corner resizer, at the bottom
    // right, is left out.
    const auto editorArea = rig.editor->getScreenBounds().withTrimmedBottom (24);
    const auto fill = Vantro500Editor::backgroundArgb;
    ASSERT_TRUE (EditorRig::waitUntil ([&] { return screenPixels (editorArea.withHeight (40)).front() == fill; }));

    const auto pixels = screenPixels (editorArea);
    ASSERT_EQ (pixels.size(), (size_t) (editorArea.getWidth() * editorArea.getHeight()));
    int fillPixels = 0, lightInTheMiddle = 0, lightElsewhere = 0;

    for (int y = 0; y < editorArea.getHeight(); ++y)
    {
        for (int x = 0; x < editorArea.getWidth(); ++x)
        {
            const auto argb = pixels[(size_t) (y * editorArea.getWidth() + x)];
            fillPixels += argb == fill ? 1 : 0;

            if (juce::Colour (argb).getBrightness() > 0.5f)
                ++(std::abs (y + editorArea.getY() - rig.editor->getScreenBounds().getCentreY()) < 50 ? lightInTheMiddle : lightElsewhere);
        }
    }

    EXPECT_GT (lightInTheMiddle, 300) << "no text";
    EXPECT_EQ (lightElsewhere, 0);
    EXPECT_GT (fillPixels, (int) pixels.size() * 9 / 10);

    // Afterwards the editor rests: no tick, no helper, nothing started, for some seconds.
    EXPECT_FALSE (panelOf (*rig.editor)->isTicking());
    EditorRig::waitUntil ([&]
    {
        for (auto pid : webtest::descendantsOf (::getpid()))
            everything.insert (pid);
        return ! runningHelpers().empty();
    }, 3000);
    EXPECT_TRUE (runningHelpers().empty());
    EXPECT_EQ (helpers.size(), 4u);
    EXPECT_EQ (rig.browser(), nullptr);

    // Closed: none of the processes started for it is left.
    rig.close();
    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        return std::none_of (everything.begin(), everything.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));

    // A new editor starts from zero: with pages that live, its page comes up.
    rig.open();
    EXPECT_TRUE (rig.waitForPageStarted());
    EXPECT_EQ (noticeOf (*rig.editor), nullptr);
    EXPECT_TRUE (panelOf (*rig.editor)->isTicking());
}

namespace
{
// The editor in a host's window, with what the tests of the ways back need.
struct HostedEditor
{
    // The host's window outlives the editor inside it.
    HostWindow hostWindow { 40, 40 };
    EditorRig rig;

    void open()
    {
        rig.editor.reset (rig.processor.createEditor());
        hostWindow.embed (*rig.editor);
    }

    void setDrive (float decibels)
    {
        auto& parameter = *rig.processor.apvts.getParameter ("drive");
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (decibels));
    }

    // The page's knob stands where the processor's DRIVE is.
    bool pageShowsDriveOfNow()
    {
        const auto expected = (double) rig.processor.apvts.getParameter ("drive")->getValue();
        const auto knob = rig.tryPage ("window.VANTRO500_PAGE ? window.VANTRO500_PAGE.controlStates().drive : null");
        return ! knob.isVoid() && std::abs ((double) knob - expected) < 1.0e-4;
    }

    // A helper other than previous runs the editor's web view now.
    bool waitForAnotherHelper (pid_t previous)
    {
        return EditorRig::waitUntil ([&]
        {
            auto* view = rig.browser();
            return view != nullptr && view->getBrowserProcessId() > 0 && view->getBrowserProcessId() != previous;
        });
    }

    // The page draws the module: far more colours than the notice's few.
    bool pageDrawsTheModule()
    {
        const auto area = rig.editor->getScreenBounds().withTrimmedBottom (24);
        return countDistinctColours ({ area.getX(), area.getY(), area.getWidth(), area.getHeight() }) > 1500;
    }
};
} // namespace

// A helper that dies under an open editor (a crash in GTK or WebKit, a kill) is a page
// that died: a new helper comes at once, with the values the host set meanwhile.
TEST (EditorPageStop, AHelperThatDiesUnderTheEditorIsStartedAgainWithTheValuesOfNow)
{
    HostedEditor hosted;
    auto& rig = hosted.rig;
    hosted.open();
    ASSERT_TRUE (rig.waitForPageStarted());

    std::set<pid_t> everything;
    const auto killed = (pid_t) rig.browser()->getBrowserProcessId();
    ASSERT_GT (killed, 0);

    ::kill (killed, SIGKILL);
    hosted.setDrive (7.5f);
    const auto killedAt = std::chrono::steady_clock::now();

    ASSERT_TRUE (hosted.waitForAnotherHelper (killed)) << "no new helper";

    // For the reader of the log; how quickly is the benchmark's business, not a condition.
    std::cout << "a new helper "
              << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - killedAt).count()
              << " ms after the kill" << std::endl;

    EXPECT_TRUE (rig.waitForPageStarted());
    EXPECT_TRUE (EditorRig::waitUntil ([&] { return hosted.pageShowsDriveOfNow(); })) << "the new page shows an old DRIVE";
    EXPECT_EQ (rig.page ("window.VANTRO500_PAGE.valueText('drive')").toString(), "+7.5 dB");
    EXPECT_EQ (noticeOf (*rig.editor), nullptr);
    EXPECT_TRUE (panelOf (*rig.editor)->isTicking());

    // Closed: the editor's processes end, and nothing is started again.
    for (auto pid : webtest::descendantsOf (::getpid()))
        everything.insert (pid);

    rig.close();
    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        return std::none_of (everything.begin(), everything.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));
    EditorRig::waitUntil ([] { return ! runningHelpers().empty(); }, 2000);
    EXPECT_TRUE (runningHelpers().empty());
}

// A helper that ends at every start stops the page after three restarts, with its exit
// status on the notice; the user brings the page back with the notice's button, or by
// hiding the editor's window and showing it again (what a host's close and reopen do).
// Either way the page starts with the values of now, and the restarts count from zero.
TEST (EditorPageStop, AStoppedPageStartsAgainFromItsButtonOrWhenItsWindowIsShownAgain)
{
    struct WayBack
    {
        const char* name;
        std::function<void (HostedEditor&)> take;
    };

    const WayBack waysBack[] = {
        { "the notice's button",
          [] (HostedEditor& hosted)
          {
              const auto button = noticeOf (*hosted.rig.editor)->getStartAgainButton().getScreenBounds().getCentre();
              movePointerTo (button.x, button.y);
              pressButton (1);
              releaseButton (1);
          } },
        { "the window hidden and shown again",
          [] (HostedEditor& hosted)
          {
              hosted.hostWindow.setMapped (false);
              hosted.hostWindow.setMapped (true);
          } },
    };

    const float driveValues[] = { -6.0f, 4.5f };
    int caseIndex = 0;

    for (const auto& way : waysBack)
    {
        SCOPED_TRACE (way.name);
        HostedEditor hosted;
        auto& rig = hosted.rig;
        std::set<pid_t> helpers;
        const auto earlier = runningHelpers();

        {
            DyingHelpers dying;
            hosted.open();

            ASSERT_TRUE (EditorRig::waitUntil ([&]
            {
                noteNewHelpers (earlier, helpers);
                return noticeOf (*rig.editor) != nullptr;
            }, 60000)) << helpers.size() << " helpers started, no notice";

            // How many ran is not always seen (a helper that ends at once may come and go
            // between two looks), but never more than the first start and three restarts.
            EXPECT_LE (helpers.size(), 4u);
            EXPECT_EQ (noticeOf (*rig.editor)->getDetail(), "Last error: the web view helper exited with status 70.");
            EXPECT_FALSE (panelOf (*rig.editor)->isTicking());
        }

        // Read from the screen: the notice, not a page.
        ASSERT_TRUE (EditorRig::waitUntil ([&]
        {
            const auto area = rig.editor->getScreenBounds().withTrimmedBottom (24);
            return screenPixels (area.withHeight (40)).front() == Vantro500Editor::backgroundArgb;
        }));
        EXPECT_FALSE (hosted.pageDrawsTheModule());

        // The host changes a value while the page is stopped; then the user asks again.
        const float drive = driveValues[caseIndex++];
        hosted.setDrive (drive);
        way.take (hosted);

        ASSERT_TRUE (EditorRig::waitUntil ([&] { return noticeOf (*rig.editor) == nullptr; })) << "still stopped";
        ASSERT_TRUE (rig.waitForPageStarted());
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return hosted.pageShowsDriveOfNow(); })) << "the page shows an old DRIVE";
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return hosted.pageDrawsTheModule(); })) << "the page draws nothing";
        EXPECT_TRUE (panelOf (*rig.editor)->isTicking());

        // A fresh budget: a page that dies now is started again, not stopped at once.
        const auto second = (pid_t) rig.browser()->getBrowserProcessId();
        ::kill (second, SIGKILL);
        EXPECT_TRUE (hosted.waitForAnotherHelper (second)) << "not started again after the way back";
        EXPECT_EQ (noticeOf (*rig.editor), nullptr);
        EXPECT_TRUE (rig.waitForPageStarted());
    }
}

namespace
{
// Sends what the page's own "setParam" sends, as if the page had set the value.
void pageSets (EditorRig& rig, const juce::String& id, double realValue)
{
    rig.page ("window.__JUCE__.backend.emitEvent('setParam', { id: '" + id + "', value: " + juce::String (realValue, 6) + " }); true");
}

// The page's knob position (or switch, as 0 or 1) of a control.
double pageControl (EditorRig& rig, const juce::String& id)
{
    return (double) rig.page ("(s => typeof s === 'boolean' ? (s ? 1 : 0) : s)(window.VANTRO500_PAGE.controlStates()['" + id + "'])");
}
} // namespace

// The host moves a parameter (its own controls, automation, a control surface) while a
// page starts: after the boot data was read, before the page has started. The page's
// start-up hands back the values it was opened with; none of them may undo that move, and
// the started page shows the host's value. A value the page sets later, even the one it
// was opened with, reaches the host as ever.
TEST (EditorPageStop, AHostChangeWhileAPageStartsIsKeptAndShown)
{
    struct Start
    {
        const char* name;
        std::function<void (HostedEditor&)> bringUpHelper;   // returns once a new helper runs
        int delayMs;         // from the new helper to the host's move
        const char* id;      // the parameter the host moves
        float hostValue;     // where it moves it (normalised)
    };

    const auto helperRuns = [] (HostedEditor& hosted)
    {
        return EditorRig::waitUntil ([&]
        {
            auto* view = hosted.rig.browser();
            return view != nullptr && view->getBrowserProcessId() > 0;
        });
    };

    const auto opening = [&] (HostedEditor& hosted)
    {
        hosted.open();
        ASSERT_TRUE (helperRuns (hosted)) << "no helper";
    };

    const auto restart = [] (HostedEditor& hosted)
    {
        hosted.open();
        ASSERT_TRUE (hosted.rig.waitForPageStarted());
        const auto killed = (pid_t) hosted.rig.browser()->getBrowserProcessId();
        ::kill (killed, SIGKILL);
        ASSERT_TRUE (hosted.waitForAnotherHelper (killed)) << "no new helper";
    };

    const auto startAgain = [&] (HostedEditor& hosted)
    {
        {
            DyingHelpers dying;
            hosted.open();
            ASSERT_TRUE (EditorRig::waitUntil ([&] { return noticeOf (*hosted.rig.editor) != nullptr; }, 60000)) << "no notice";
        }

        noticeOf (*hosted.rig.editor)->getStartAgainButton().triggerClick();
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return noticeOf (*hosted.rig.editor) == nullptr; })) << "still stopped";
        ASSERT_TRUE (helperRuns (hosted)) << "no helper";
    };

    // 300 ms on, the page has not loaded here, and a push finds no listener; once it has
    // loaded, it holds what comes until it has started.
    constexpr int onceLoaded = -1;

    const Start starts[] = {
        { "an opening",                                  opening,    300,        "mid_gain", 0.75f },
        { "a restart after the helper was killed",       restart,    300,        "hf_gain",  0.25f },
        { "\"Start again\" on a stopped page",           startAgain, 300,        "pre_in",   0.0f },
        { "a restart, the host moving once it loaded",   restart,    onceLoaded, "lf_gain",  0.8f },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.name);
        HostedEditor hosted;
        auto& rig = hosted.rig;

        start.bringUpHelper (hosted);
        if (::testing::Test::HasFatalFailure())
            return;

        if (start.delayMs == onceLoaded)
            ASSERT_TRUE (EditorRig::waitUntil ([&] { return (bool) rig.tryPage ("document.readyState === 'complete' && location.pathname.endsWith ('index.html')"); }));
        else
            EditorRig::waitUntil ([] { return false; }, start.delayMs);

        auto& parameter = *rig.processor.apvts.getParameter (start.id);
        const auto booted = parameter.getValue();
        ASSERT_GT (std::abs (booted - start.hostValue), 0.1f);
        parameter.setValueNotifyingHost (start.hostValue);
        const auto movedAt = juce::Time::currentTimeMillis();
        const auto callsBefore = rig.host.calls.size();

        ASSERT_TRUE (rig.waitForPageStarted());

        // For the reader of the log: whether the page had loaded (and so listened) when the
        // host moved the parameter.
        const auto loadedAt = (juce::int64) (double) rig.page ("performance.timing.loadEventEnd");
        const auto startedAt = (juce::int64) (double) rig.page ("performance.timeOrigin + window.VANTRO500_PAGE.bootStartedAt");
        std::cout << start.name << ": the page loaded " << (loadedAt - movedAt) << " ms and started "
                  << (startedAt - movedAt) << " ms after the host's move" << std::endl;

        // The page's events reach the processor in the order it sent them: once a value it
        // sets after its start-up has arrived, so has everything the start-up sent.
        pageSets (rig, "sat", 3.0);
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return std::abs (realValue (rig.processor, "sat") - 3.0f) < 1.0e-3f; }));

        EXPECT_FLOAT_EQ (parameter.getValue(), start.hostValue) << "the host's change was set back";
        const auto index = parameter.getParameterIndex();

        for (auto i = callsBefore; i < rig.host.calls.size(); ++i)
            if (rig.host.calls[i].index == index)
                ADD_FAILURE() << "the host heard parameter " << start.id << " at " << rig.host.calls[i].value;

        EXPECT_TRUE (EditorRig::waitUntil ([&] { return std::abs (pageControl (rig, start.id) - start.hostValue) < 1.0e-4; }))
            << "the page shows " << pageControl (rig, start.id);

        // The page's own change back to the value it was opened with is the user's.
        pageSets (rig, start.id, parameter.convertFrom0to1 (booted));
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return std::abs (parameter.getValue() - booted) < 1.0e-4f; }))
            << "a change made on the page after its start-up did not reach the processor";
        ASSERT_FALSE (rig.host.calls.empty());
        EXPECT_EQ (rig.host.calls.back().index, index);
    }
}
