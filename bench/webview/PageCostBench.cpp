// What the control page costs in the real web view: WebKitGTK in the helper program under
// Xvfb (Mesa's software GL, as in the plug-in on this machine), the page at 640 × 880.
// Prints figures; never a pass/fail test. Run it from the build tree (it takes minutes):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/webview/pagecost/page_cost_bench
//       [options] [[label=]page-folder ...]
//
// A page folder is a built page: node web/build.mjs <folder>; for another branch's page,
// git archive <branch> web | tar -x -C <dir>, link this tree's web/node_modules into
// <dir>/web and run its build.mjs the same way. Several folders are measured
// side by side in one run, in interleaved rounds (A B, then B A, ...) so that the machine's
// load falls on every build alike; without a folder the page embedded in this build is
// measured. Each round opens each page twice, each time in a new helper:
//
//   - with the bridge (boot data, and the panel's own tick sending "params", a silent
//     "meter" and "status" every 33 ms, as in the plug-in in a silent host): start-up; then
//     the intro is skipped, the page is given up to 15 s to stop drawing (2 s without a
//     drawn frame), and the processor time of the web process is read over 10 s at rest,
//     with the frames drawn in that time;
//   - in demo mode (no bridge: the meter beats, so every frame has something to draw):
//     start-up; the intro is skipped and the hero transition left to finish; then drawn
//     frames per second over 5 s.
//
// Start-up figures, on the page's clock from the start of its navigation: the first
// animation frame and the longest wait for one while the splash is up (how smoothly the
// splash turns), the splash gone, the end of the first drawn frame after it, that frame's
// callback time and its interval to the next animation frame (which holds what the browser
// does for the frame after the callback), and the slowest of the first five such intervals.
// WebKitGTK's page clock counts whole milliseconds, so callback times are good to about a
// millisecond: the cost of a frame that draws nothing shows only in processor time.
// Processor time is given in % of one core over all of a process's threads: Mesa's
// software rasteriser works on several, so a figure can pass 100.
//
// Everything is measured from outside the page by pageProbe.js, which the benchmark puts
// first into the page's head, so any build of the page can be measured alike.
//
// Options: --rounds N (3), --rest-seconds S (10), --animate-seconds S (5),
//          --warm-shader-cache (Mesa's shader cache kept per page and filled by one
//          opening before the rounds, as for a user's later openings; by default every
//          opening starts with an empty cache, as the first one after installing),
//          --rest-only (any page, not only the control page: each is opened with the
//          bridge and its silent tick, and again without a page object, and only its
//          processor time at rest is read, from 2 s after its load; the simple pages in
//          bench/webview/floor show what the web view costs on its own: a blank page, an
//          empty animation-frame loop, that loop with a "meter" listener, and a WebGL
//          canvas with the loop, e.g. --rest-only raf=<source>/bench/webview/floor/raf),
//          --meter-every-tick (the tick pushes the meter on every tick, as the panel did
//          before it left out a meter equal to the last; for before/after figures),
//          --after-clicks (with the bridge, after the fresh page's rest: the page is played
//          with real pointer input, knob steps, switch clicks and wheel steps that make its
//          click sounds, and its cost at rest read again, "at rest after clicks"; the
//          state of its audio contexts is printed with each rest).
//
// At rest, each process's share is printed (the helper, the web process, WebKit's
// others, and the host: this program, whose message thread runs the tick), with the
// threads that took time, and, right after each opening with the bridge, the host's
// share over as long with no editor (closed): the open editor's cost to the host is the
// difference.

#include "FreshHome.h"
#include "ServedPage.h"

#include "engine/Vantro500Processor.h"
#include "tests/webview/MessageLoopWait.h"
#include "tests/webview/ProcessProbe.h"
#include "tests/ui/XTestInput.h"
#include "ui/PageEvents.h"
#include "ui/PanelTick.h"
#include "ui/ParameterValues.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <unistd.h>

using osk::web::WebBrowserComponent;
using webtest::runUntil;
using pagebench::ServedPage;

namespace
{
constexpr int pageWidth = 640, pageHeight = 880;
constexpr int settleLimitMs = 15000, quietMs = 2000;

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// With --meter-every-tick the tick pushes the meter on every tick, changed or not.
bool sendMeterEveryTick = false;

// Processor seconds of one process by thread name (threads of one name summed), read
// from /proc/<pid>/task/*/stat: where a process's time goes.
std::map<std::string, double> cpuByThread (pid_t pid)
{
    std::map<std::string, double> seconds;
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
    {
        std::ifstream in (task.path() / "stat");
        std::string text;
        const auto open = std::getline (in, text) ? text.find ('(') : std::string::npos;
        const auto close = text.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;

        // After the name: state, then fields 4 to 13, then utime and stime.
        std::istringstream rest (text.substr (close + 1));
        std::string field;
        for (int i = 3; i <= 13 && rest >> field; ++i) {}
        unsigned long long user = 0, system = 0;
        rest >> user >> system;

        if (rest)
            seconds[text.substr (open + 1, close - open - 1)] += (double) (user + system) / (double) ::sysconf (_SC_CLK_TCK);
    }

    return seconds;
}

// The threads that took at least 0.1 % of a core between two readings, busiest first.
juce::String busyThreads (const std::map<std::string, double>& before, const std::map<std::string, double>& after, double wall)
{
    std::vector<std::pair<double, std::string>> busy;
    for (const auto& [name, used] : after)
    {
        const auto found = before.find (name);
        const auto percent = 100.0 * (used - (found != before.end() ? found->second : 0.0)) / wall;
        if (percent >= 0.1)
            busy.emplace_back (percent, name);
    }

    std::sort (busy.rbegin(), busy.rend());
    juce::StringArray parts;
    for (const auto& [percent, name] : busy)
        parts.add (juce::String (name) + " " + juce::String (percent, 1));

    return parts.isEmpty() ? "none" : parts.joinIntoString (", ");
}

// The host (this process) with no editor: the message loop alone, as with the editor
// closed, over `seconds`. % of a core, and its busy threads into `threads`.
double hostAlone (double seconds, juce::String& threads)
{
    const auto threadsBefore = cpuByThread (::getpid());
    const auto before = webtest::cpuSeconds (::getpid());
    const auto t0 = nowMs();
    runUntil ([] { return false; }, seconds * 1000.0);
    const auto wall = (nowMs() - t0) / 1000.0;
    threads = busyThreads (threadsBefore, cpuByThread (::getpid()), wall);
    return 100.0 * (webtest::cpuSeconds (::getpid()) - before) / wall;
}

void runFor (double ms)
{
    runUntil ([] { return false; }, ms);
}

struct Settings
{
    int rounds = 3;
    double restSeconds = 10, animateSeconds = 5;
    bool warmShaderCache = false;
    bool restOnly = false;
    bool meterEveryTick = false;
    bool afterClicks = false;
};

struct PageUnderTest
{
    juce::String label;
    ServedPage page;
    juce::File shaderCache; // only with a warm cache
};

class ProbedBrowser : public WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;

    void pageProcessTerminated (const juce::String&) override { died = true; }
    void pageFinishedLoading (const juce::String&) override { if (onLoaded != nullptr) onLoaded(); }

    std::function<void()> onLoaded;

    // The probe's JSON answer, parsed; void when there is none (page not there yet, error).
    juce::var ask (const juce::String& script)
    {
        auto answer = std::make_shared<std::optional<juce::var>>();
        evaluateJavascript (script, [answer] (EvaluationResult r)
        {
            answer->emplace (r.getResult() != nullptr ? *r.getResult() : juce::var());
        });

        runUntil ([&] { return answer->has_value() || died; }, 30000, 1);
        const auto text = answer->value_or (juce::var());
        return text.isString() ? juce::JSON::fromString (text.toString()) : text;
    }

    bool died = false;
};

// The panel's tick, sending to one web view: "params" for the values that moved, "meter"
// (silent: the processor processes nothing) when it differs from the last push or the page
// has just loaded, or on every tick with --meter-every-tick (as the panel did before it
// left out repeated meters), and "status" when it changed.
class SilentHostTick : private juce::Timer
{
public:
    SilentHostTick (Vantro500Processor& p, WebBrowserComponent& b, bool everyTick)
        : processor (p), browser (b), meterEveryTick (everyTick)
    {
        for (auto* parameter : processor.getParameters())
            lastValues.add (parameter->getValue());

        startTimer (osk::ui::panelTickIntervalMs);
    }

    ~SilentHostTick() override { stopTimer(); }

    // A meter pushed before the page's scripts ran is lost.
    void pageLoaded() { lastMeterJson.clear(); }

private:
    void timerCallback() override
    {
        if (meterEveryTick)
            lastMeterJson.clear();

        osk::ui::runPanelTick (processor, lastValues, lastMeterJson, lastStatusJson,
                               [this] (const juce::Identifier& id, const juce::var& payload)
                               {
                                   browser.emitEventIfBrowserIsVisible (id, payload);
                               });
    }

    Vantro500Processor& processor;
    WebBrowserComponent& browser;
    bool meterEveryTick;
    juce::Array<float> lastValues;
    juce::String lastMeterJson, lastStatusJson;
};

// The plug-in's web view options, serving this page; without a processor, no page object
// (demo mode).
WebBrowserComponent::Options pageOptions (const ServedPage& page, Vantro500Processor* bridge)
{
    using Options = WebBrowserComponent::Options;

    auto options = Options()
        .withWinWebView2Options (Options::WinWebView2().withBackgroundColour (juce::Colours::black))
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([&page] (const juce::String& path) { return page.serve (path); });

    if (bridge == nullptr)
        return options;

    juce::Array<juce::var> params;
    for (auto* parameter : bridge->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            params.add (osk::ui::makeParamItem (*ranged, ranged->getValue()));

    auto* boot = new juce::DynamicObject();
    boot->setProperty ("params", params);

    return options.withNativeIntegrationEnabled()
        .withInitialisationData ("vantro500", juce::var (boot))
        .withEventListener ("setParam", [bridge] (juce::var v) { osk::ui::onSetParamEvent (*bridge, v); })
        .withEventListener ("gesture", [bridge] (juce::var v) { osk::ui::onGestureEvent (*bridge, v); })
        .withEventListener ("midiLearn", [bridge] (juce::var v) { osk::ui::onMidiLearnAction (*bridge, v); });
}

// Figures by name, in the order first recorded, per page.
struct Figures
{
    std::vector<std::string> names;
    std::map<std::string, std::map<juce::String, std::vector<double>>> values;

    void add (const std::string& name, const juce::String& page, double value)
    {
        if (values.find (name) == values.end())
            names.push_back (name);

        values[name][page].push_back (value);
    }
};

// Processor seconds of the helper and every process under it, by process id.
std::map<pid_t, double> cpuOfTree (pid_t helper)
{
    std::map<pid_t, double> seconds { { helper, webtest::cpuSeconds (helper) } };

    for (auto pid : webtest::descendantsOf (helper))
        seconds[pid] = webtest::cpuSeconds (pid);

    return seconds;
}

// One opening of a page in a new helper, measured as it goes.
class PageLoad
{
public:
    PageLoad (PageUnderTest& p, Vantro500Processor* bridgeTo, const juce::File& shaderCache, Figures& f)
        : page (p), bridge (bridgeTo), figures (f)
    {
        // The helper and WebKit's processes take the environment they are started with.
        ::setenv ("MESA_SHADER_CACHE_DIR", shaderCache.getFullPathName().toRawUTF8(), 1);

        browser = std::make_unique<ProbedBrowser> (pageOptions (page.page, bridge));
        browser->setBounds (40, 40, pageWidth, pageHeight);
        browser->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        browser->setVisible (true);

        if (bridge != nullptr)
        {
            tick = std::make_unique<SilentHostTick> (*bridge, *browser, sendMeterEveryTick);
            browser->onLoaded = [t = tick.get()] { t->pageLoaded(); };
        }

        browser->goToURL (page.page.address());
    }

    ~PageLoad()
    {
        tick.reset();
        browser.reset();

        // The next opening starts with no process of this one left.
        runUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, 15000, 20);
    }

    juce::String report;

    // Waits for the splash to go and five drawn frames after it (or 20 s after the first).
    bool measureStartup()
    {
        juce::var startup;
        double firstSeen = 0;

        const auto complete = [&]
        {
            startup = browser->ask ("window.__pageProbe && window.__pageProbe.startup()");
            const auto* frames = startup["afterSplash"].getArray();
            const auto closed = frames == nullptr ? 0
                              : (int) std::count_if (frames->begin(), frames->end(),
                                                     [] (const juce::var& f) { return (double) f["interval"] > 0; });

            if (closed > 0 && firstSeen == 0)
                firstSeen = nowMs();

            return closed >= 5 || (closed > 0 && nowMs() - firstSeen > 20000) || browser->died;
        };

        if (! runUntil (complete, 120000, 250) || browser->died || firstSeen == 0)
        {
            report << (browser->died ? "the page's process died" : "no drawn frame after the splash within 120 s");
            return false;
        }

        const auto& frames = *startup["afterSplash"].getArray();
        double slowest = 0;
        for (const auto& f : frames)
            slowest = std::max (slowest, (double) f["interval"]);

        const auto& first = frames.getReference (0);
        const auto add = [&] (const std::string& name, double v) { figures.add (name, page.label, v); };
        add ("first animation frame (ms)", startup["firstFrameAt"]);
        add ("longest frame wait, splash up (ms)", startup["longestSplashWait"]);
        add ("splash gone (ms)", startup["splashGoneAt"]);
        add ("first drawn frame after it ends (ms)", first["end"]);
        add ("  its callback (ms)", first["busy"]);
        add ("  its interval to the next (ms)", first["interval"]);
        add ("slowest of the first 5 intervals (ms)", slowest);

        report << juce::String::formatted ("splash gone %.0f ms, first drawn frame after it ends %.0f ms "
                                           "(callback %.0f ms, %.0f ms to the next frame; slowest of the first %d: %.0f ms)",
                                           (double) startup["splashGoneAt"], (double) first["end"], (double) first["busy"],
                                           (double) first["interval"], frames.size(), slowest);
        return true;
    }

    bool skipIntro()
    {
        return (bool) browser->ask ("(() => { const b = document.getElementById('introSkip');"
                                    " if (b) b.click(); return JSON.stringify(!!b); })()");
    }

    juce::var counts() { return browser->ask ("window.__pageProbe.counts()"); }

    // Any page: waits for its load to complete, then 2 s more.
    bool waitLoaded()
    {
        const auto loaded = runUntil ([&]
        {
            return browser->ask ("JSON.stringify(document.readyState)").toString() == "complete" || browser->died;
        }, 60000, 100);

        if (! loaded || browser->died)
        {
            report << (browser->died ? "the page's process died" : "not loaded within 60 s");
            return false;
        }

        runFor (2000);
        return true;
    }

    // Bridge, silent meter: lets the page come to rest, then reads the processes' time.
    // The figures' names start with `what`.
    void measureRest (double seconds, const juce::String& what = "at rest")
    {
        const auto start = nowMs();
        auto lastDrawn = (int) counts()["drawnFrames"];
        auto lastChange = start;

        runUntil ([&]
        {
            const auto drawn = (int) counts()["drawnFrames"];
            if (drawn != lastDrawn)
            {
                lastDrawn = drawn;
                lastChange = nowMs();
            }
            return nowMs() - lastChange >= quietMs;
        }, settleLimitMs, 250);

        const bool settled = nowMs() - lastChange >= quietMs;
        figures.add ((what + ": settled after (s; 15 = never)").toStdString(), page.label,
                     settled ? (lastChange - start) / 1000.0 : 15.0);

        const auto helper = (pid_t) browser->getBrowserProcessId();
        const auto before = counts();
        std::map<pid_t, std::map<std::string, double>> threadsBefore;
        for (const auto& [pid, used] : cpuOfTree (helper))
            threadsBefore[pid] = cpuByThread (pid);
        threadsBefore[::getpid()] = cpuByThread (::getpid());
        const auto hostBefore = webtest::cpuSeconds (::getpid());
        const auto cpuBefore = cpuOfTree (helper);
        const auto t0 = nowMs();
        runFor (seconds * 1000.0);
        const auto cpuAfter = cpuOfTree (helper);
        const auto hostAfter = webtest::cpuSeconds (::getpid());
        const auto wall = (nowMs() - t0) / 1000.0;
        const auto after = counts();

        juce::String threads;
        for (const auto& [pid, byName] : threadsBefore)
            threads << "\n    threads of " << (pid == ::getpid() ? juce::String ("the host")
                                                 : pid == helper ? juce::String ("the helper")
                                                                 : juce::String (webtest::commandName (pid)))
                    << " (% of a core): " << busyThreads (byName, cpuByThread (pid), wall);

        double web = 0, own = 0, others = 0;
        for (const auto& [pid, used] : cpuAfter)
        {
            const auto found = cpuBefore.find (pid);
            const auto delta = used - (found != cpuBefore.end() ? found->second : 0.0);
            const auto name = webtest::commandName (pid);

            (pid == helper ? own : name.rfind ("WebKitWebProces", 0) == 0 ? web : others) += delta;
        }

        const auto percent = [&] (double s) { return 100.0 * s / wall; };
        const auto frames = (int) after["frames"] - (int) before["frames"];
        const auto drawn = (int) after["drawnFrames"] - (int) before["drawnFrames"];

        const auto add = [&] (const char* name, double v) { figures.add ((what + name).toStdString(), page.label, v); };
        add (": web process (% of a core)", percent (web));
        add (": helper (% of a core)", percent (own));
        add (": other WebKit processes (%)", percent (others));
        add (": helper and WebKit together (%)", percent (web + own + others));
        add (": host, editor open (%)", percent (hostAfter - hostBefore));
        add (": frames drawn in the window", drawn);
        add (": animation frames in the window", frames);

        report << juce::String::formatted ("; %s; at rest over %.1f s: web process %.1f %% of a core, helper %.1f %%, "
                                           "other WebKit processes %.1f %%; %d of %d animation frames drawn",
                                           settled ? juce::String::formatted ("settled %.1f s after the skip", (lastChange - start) / 1000.0).toRawUTF8()
                                                   : "still drawing 15 s after the skip",
                                           wall, percent (web), percent (own), percent (others), drawn, frames);
        report << juce::String::formatted ("; host process %.2f %%", percent (hostAfter - hostBefore))
               << "; audio contexts: " << after["audio"].toString() << threads;
    }

    // Plays the page as a user does, with real pointer input through the X server's test
    // extension (input a script makes up is not the user's: the web view would not let it
    // start sound): DRIVE dragged up four whole decibels and back, IN and EQ clicked twice
    // each, HF GAIN wheeled up two steps and down two, every step a knob tick or a switch
    // clack, with a pause between. Every control ends where it was. False when the page
    // has no handle to find its controls by.
    bool playClicks()
    {
        const auto origin = browser->getScreenPosition();
        const auto pointOf = [&] (const char* id) -> std::optional<juce::Point<int>>
        {
            const auto at = browser->ask (juce::String ("JSON.stringify(window.VANTRO500_PAGE && window.VANTRO500_PAGE.screenPoint('")
                                          + id + "'))");
            if (! at.hasProperty ("x"))
                return std::nullopt;
            return origin + juce::Point<int> (juce::roundToInt ((double) at["x"]), juce::roundToInt ((double) at["y"]));
        };
        const auto pause = [] { runFor (150); };

        const auto drive = pointOf ("drive");
        if (! drive)
        {
            report << "; no page handle to play it by";
            return false;
        }

        uitest::movePointerTo (drive->x, drive->y);
        pause();
        uitest::pressButton (1);
        for (const auto dy : { 15, 30, 45, 60, 45, 30, 15, 0 })
        {
            pause();
            uitest::movePointerTo (drive->x, drive->y - dy);
        }
        uitest::releaseButton (1);

        for (const auto* id : { "pre_in", "pre_in", "eq_in", "eq_in" })
        {
            pause();
            if (const auto at = pointOf (id))
            {
                uitest::movePointerTo (at->x, at->y);
                uitest::pressButton (1);
                uitest::releaseButton (1);
            }
        }

        // The wheel dollies the camera as well, so it comes last; up, then down again.
        if (const auto at = pointOf ("hf_gain"))
        {
            uitest::movePointerTo (at->x, at->y);
            for (const auto button : { 4, 4, 5, 5 })
            {
                pause();
                uitest::pressButton (button);
                uitest::releaseButton (button);
            }
        }

        // The pointer leaves the page, so that nothing hovers at rest.
        pause();
        uitest::movePointerTo (0, 0);
        report << "; played";
        return ! browser->died;
    }

    // After a rest: one switch click (and its click back). Reports whether both sounds were
    // heard to their end (within 10 s) and the states the audio context went through.
    void clickAfterPause()
    {
        const auto before = counts();
        for (int i = 0; i < 2; ++i)
        {
            const auto at = browser->ask ("JSON.stringify(window.VANTRO500_PAGE.screenPoint('eq_in'))");
            const auto origin = browser->getScreenPosition();
            uitest::movePointerTo (origin.x + juce::roundToInt ((double) at["x"]), origin.y + juce::roundToInt ((double) at["y"]));
            uitest::pressButton (1);
            uitest::releaseButton (1);
            runFor (150);
        }
        uitest::movePointerTo (0, 0);

        const auto started = (int) before["soundsStarted"] + 2;
        const auto heard = runUntil ([&] { return (int) counts()["soundsEnded"] >= started || browser->died; }, 10000, 50);
        runFor (3000);
        const auto after = counts();
        report << juce::String::formatted ("; two clicks after the rest: %d of %d sounds heard",
                                           (int) after["soundsEnded"] - (int) before["soundsEnded"],
                                           (int) after["soundsStarted"] - (int) before["soundsStarted"])
               << (heard ? "" : " (not all within 10 s)")
               << "; audio context states since the page started: " << after["audioStates"].toString();
    }

    // Demo mode: waits out the hero transition (at least 30 frames and 1.5 s after the
    // skip), then counts drawn frames.
    void measureAnimated (double seconds)
    {
        const auto start = nowMs();
        const auto first = (int) counts()["frames"];
        runUntil ([&] { return nowMs() - start > 1500 && (int) counts()["frames"] - first >= 30; }, 30000, 250);

        browser->ask ("window.__pageProbe.begin()");
        runFor (seconds * 1000.0);
        const auto w = browser->ask ("window.__pageProbe.end()");

        const auto add = [&] (const std::string& name, double v) { figures.add (name, page.label, v); };
        add ("animated: drawn frames per second", w["drawnPerSecond"]);
        add ("animated: mean frame interval (ms)", w["meanInterval"]);
        add ("animated: p95 frame interval (ms)", w["p95Interval"]);
        add ("animated: mean callback (ms)", w["meanCallback"]);

        report << juce::String::formatted ("; animated: %.1f drawn frames/s (%d of %d frames drawn; interval mean %.1f ms, "
                                           "p95 %.1f ms; callback mean %.1f ms)",
                                           (double) w["drawnPerSecond"], (int) w["drawnFrames"], (int) w["frames"],
                                           (double) w["meanInterval"], (double) w["p95Interval"], (double) w["meanCallback"]);
    }

private:
    PageUnderTest& page;
    Vantro500Processor* bridge;
    Figures& figures;
    std::unique_ptr<ProbedBrowser> browser;
    std::unique_ptr<SilentHostTick> tick;
};

// Tenths where they matter, whole numbers for larger figures.
juce::String number (double v)
{
    return juce::String::formatted (std::abs (v) >= 100 ? "%.0f" : "%.1f", v);
}

void printSummary (const Figures& figures, const std::vector<PageUnderTest>& pages, int rounds)
{
    std::printf ("\nSummary at %d x %d, median (min .. max) over %d round%s:\n%-40s", pageWidth, pageHeight, rounds,
                 rounds == 1 ? "" : "s", "");
    for (const auto& p : pages)
        std::printf ("%-30s", p.label.toRawUTF8());
    std::printf ("\n");

    for (const auto& name : figures.names)
    {
        std::printf ("%-40s", name.c_str());
        const auto& byPage = figures.values.at (name);

        for (const auto& p : pages)
        {
            auto found = byPage.find (p.label);
            if (found == byPage.end() || found->second.empty())
            {
                std::printf ("%-30s", "-");
                continue;
            }

            auto v = found->second;
            std::sort (v.begin(), v.end());
            const auto n = v.size();
            const auto median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
            const auto cell = number (median) + " (" + number (v.front()) + " .. " + number (v.back()) + ")";
            std::printf ("%-30s", cell.toRawUTF8());
        }

        std::printf ("\n");
    }
}

juce::String readProbe()
{
    const juce::File probe (VANTRO500_PAGE_PROBE_JS);
    return probe.loadFileAsString();
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);   // figures appear as they are measured

    Settings settings;
    std::vector<std::pair<juce::String, juce::File>> folders;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

        if (arg == "--rounds")                  settings.rounds = std::max (1, next().getIntValue());
        else if (arg == "--rest-seconds")       settings.restSeconds = std::max (1.0, next().getDoubleValue());
        else if (arg == "--animate-seconds")    settings.animateSeconds = std::max (1.0, next().getDoubleValue());
        else if (arg == "--warm-shader-cache")  settings.warmShaderCache = true;
        else if (arg == "--rest-only")          settings.restOnly = true;
        else if (arg == "--after-clicks")       settings.afterClicks = true;
        else if (arg == "--meter-every-tick")   sendMeterEveryTick = true;
        else if (arg.startsWith ("-"))
        {
            std::fprintf (stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        else
        {
            const auto label = arg.containsChar ('=') ? arg.upToFirstOccurrenceOf ("=", false, false) : juce::String();
            const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (
                arg.containsChar ('=') ? arg.fromFirstOccurrenceOf ("=", false, false) : arg));
            folders.emplace_back (label.isNotEmpty() ? label : folder.getFileName(), folder);
        }
    }

    const auto probe = readProbe();
    if (probe.isEmpty())
    {
        std::fprintf (stderr, "cannot read the page probe %s\n", VANTRO500_PAGE_PROBE_JS);
        return 1;
    }

    std::vector<PageUnderTest> pages;
    for (const auto& [label, folder] : folders)
    {
        auto page = ServedPage::fromFolder (folder);
        if (! page)
        {
            std::fprintf (stderr, "no built page (index.html) in %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
        pages.push_back ({ label, std::move (*page), {} });
    }

    if (pages.empty())
        pages.push_back ({ "embedded", ServedPage::embedded(), {} });

    for (auto& p : pages)
        p.page.putScriptFirst (probe);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    XSetErrorHandler (ignoreXErrors);

    // The web view's data and the shader caches go to a folder of the run's own.
    const auto home = bench::useFreshHome ("page-cost-bench");
    ::unsetenv ("XDG_CACHE_HOME");
    ::unsetenv ("MESA_SHADER_CACHE_DISABLE");

    std::printf ("Page cost in the real web view at %d x %d: %zu page(s), %d round(s), %s shader cache\n",
                 pageWidth, pageHeight, pages.size(), settings.rounds, settings.warmShaderCache ? "warm" : "cold");

    Figures figures;
    int openings = 0;
    {
        Vantro500Processor processor;

        if (settings.warmShaderCache)
        {
            for (auto& p : pages)
            {
                p.shaderCache = home.getChildFile ("shaders-" + juce::String (openings++));
                std::printf ("warming the shader cache for %s\n", p.label.toRawUTF8());
                Figures ignored;
                PageLoad warming (p, nullptr, p.shaderCache, ignored);
                if (settings.restOnly)
                    warming.waitLoaded();
                else
                    warming.measureStartup();
            }
        }

        for (int round = 0; round < settings.rounds; ++round)
        {
            std::vector<PageUnderTest*> order;
            for (auto& p : pages)
                order.push_back (&p);
            if (round % 2 == 1)
                std::reverse (order.begin(), order.end());

            for (auto* p : order)
            {
                for (const bool withBridge : { true, false })
                {
                    const auto cache = settings.warmShaderCache ? p->shaderCache
                                                                : home.getChildFile ("shaders-" + juce::String (openings++));
                    {
                        PageLoad load (*p, withBridge ? &processor : nullptr, cache, figures);

                        if (settings.restOnly)
                        {
                            if (load.waitLoaded())
                                load.measureRest (settings.restSeconds, withBridge ? "at rest, bridge" : "at rest, alone");
                        }
                        else if (load.measureStartup())
                        {
                            if (! load.skipIntro())
                                load.report << "; no skip button";
                            else if (withBridge)
                            {
                                load.measureRest (settings.restSeconds);
                                if (settings.afterClicks && load.playClicks())
                                {
                                    load.measureRest (settings.restSeconds, "at rest after clicks");
                                    load.clickAfterPause();
                                }
                            }
                            else
                                load.measureAnimated (settings.animateSeconds);
                        }

                        std::printf ("round %d/%d  %-12s %-6s %s\n", round + 1, settings.rounds, p->label.toRawUTF8(),
                                     withBridge ? "bridge" : settings.restOnly ? "alone" : "demo", load.report.toRawUTF8());
                    }

                    if (! settings.warmShaderCache)
                        cache.deleteRecursively();

                    // The same host with the editor closed, right after, for the open one's share.
                    if (withBridge)
                    {
                        juce::String threads;
                        const auto closed = hostAlone (settings.restSeconds, threads);
                        figures.add ((settings.restOnly ? "at rest, bridge" : "at rest") + std::string (": host, editor closed (%)"),
                                     p->label, closed);
                        std::printf ("round %d/%d  %-12s closed host process %.2f %% of a core\n    threads of the host: %s\n",
                                     round + 1, settings.rounds, p->label.toRawUTF8(), closed, threads.toRawUTF8());
                    }
                }
            }
        }
    }

    printSummary (figures, pages, settings.rounds);
    home.deleteRecursively();
    return 0;
}
