// Figures of the plug-in's editor with the built page, printed (never a pass/fail test).
// Run under a display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" bench/webview/editor/editor_bench [startup] [memory] [cycles]
//
//   - from constructing the editor to the page's start (its splash gone) and to the first
//     frame drawn after the splash, median of 10 openings;
//   - resident memory of every process of an open editor: this process's growth, the
//     helper and WebKit's processes;
//   - 100 openings and closings: time per cycle, processes and descriptors left over;
//   - "unseen": the message thread's time to make and delete an editor that is never
//     shown (as hosts do to learn that there is one), and the processes it started;
//   - "hidden": processor time of the browser processes over 10 s during the page's tour
//     while the host's window (the editor's parent) is unmapped, then 10 s shown again.

#include "FreshHome.h"
#include "engine/Vantro500Processor.h"
#include "tests/ui/EditorParts.h"
#include "tests/webview/MessageLoopWait.h"
#include "tests/webview/ProcessProbe.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

using osk::web::WebBrowserComponent;
using webtest::runUntil;

namespace
{
// Waits a benchmark allows a step on a slow, busy machine before it reports the step failed.
constexpr double slowWaitMs = 120000;

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

double epochMilliseconds()
{
    using namespace std::chrono;
    return (double) duration_cast<microseconds> (system_clock::now().time_since_epoch()).count() / 1000.0;
}

WebBrowserComponent* browserOf (juce::AudioProcessorEditor& editor)
{
    return uitest::webViewOf (editor);
}

// The page's answer to a script, or a void var (not loaded yet, or an error).
juce::var ask (WebBrowserComponent& browser, const juce::String& script)
{
    auto answer = std::make_shared<std::optional<juce::var>>();
    browser.evaluateJavascript (script, [answer] (WebBrowserComponent::EvaluationResult r)
    {
        answer->emplace (r.getResult() != nullptr ? *r.getResult() : juce::var());
    });

    runUntil ([&] { return answer->has_value(); }, 30000);
    return answer->value_or (juce::var());
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (Vantro500Processor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    return editor;
}

// Watches the page from inside: the moment its splash is hidden, and the end of the first
// animation frame after that, on the page's own clock (milliseconds since the epoch).
const char* const watchScript = R"JS(
(() => {
  if (window.benchWatch) return true;
  const splash = document.getElementById('loading');
  if (!window.VANTRO500_PAGE || !splash) return false;
  const watch = window.benchWatch = { splashGone: 0, firstFrame: 0 };
  const stamp = () => performance.timeOrigin + performance.now();
  const seen = () => {
    if (!splash.hidden || watch.splashGone) return;
    watch.splashGone = stamp();
    requestAnimationFrame(() => { watch.firstFrame = stamp(); });
  };
  new MutationObserver(seen).observe(splash, { attributes: true, attributeFilter: ['hidden'] });
  seen();
  return true;
})()
)JS";

void printStats (const char* what, std::vector<double> v)
{
    if (v.empty())
        return;

    std::sort (v.begin(), v.end());
    std::printf ("  %-40s median %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n",
                 what, v[v.size() / 2], v.front(), v.back(), v.size());
}

void measureStartup (Vantro500Processor& processor, int runs)
{
    std::vector<double> toStart, toFrame;
    std::printf ("Editor construction to the page's start and first frame after the splash:\n");

    for (int i = 0; i < runs; ++i)
    {
        const auto constructed = epochMilliseconds();
        auto editor = openEditor (processor);
        auto* browser = browserOf (*editor);

        // Injected as soon as the module has run; the splash stays up well beyond that.
        if (! runUntil ([&] { return (bool) ask (*browser, watchScript); }, slowWaitMs))
        {
            std::printf ("  run %d: the page never ran its module\n", i);
            continue;
        }

        juce::var watch;
        if (! runUntil ([&]
            {
                watch = ask (*browser, "JSON.stringify(window.benchWatch)");
                return (double) juce::JSON::parse (watch.toString())["firstFrame"] > 0;
            }, slowWaitMs))
        {
            std::printf ("  run %d: the splash never went\n", i);
            continue;
        }

        const auto parsed = juce::JSON::parse (watch.toString());
        toStart.push_back ((double) parsed["splashGone"] - constructed);
        toFrame.push_back ((double) parsed["firstFrame"] - constructed);
    }

    printStats ("to the page's start (splash gone)", toStart);
    printStats ("to the first frame after the splash", toFrame);
}

void measureMemory (Vantro500Processor& processor)
{
    const auto before = webtest::residentKilobytes (::getpid());
    auto editor = openEditor (processor);
    auto* browser = browserOf (*editor);

    runUntil ([&] { return (bool) ask (*browser, "!!window.VANTRO500_PAGE && document.getElementById('loading').hidden"); }, slowWaitMs);

    // A few seconds of the running page, as a user sees it.
    runUntil ([] { return false; }, 3000);

    std::printf ("\nMemory of an open editor whose page has started (RSS counts shared libraries in full,\n"
                 "PSS shares them out):\n");

    const auto own = webtest::residentKilobytes (::getpid());
    std::printf ("  %-24s RSS %8ld kB (of which %ld kB since the editor opened)\n", "this process (host)", own, own - before);

    long rss = own, pss = webtest::proportionalKilobytes (::getpid());

    for (auto pid : webtest::descendantsOf (::getpid()))
    {
        const auto r = webtest::residentKilobytes (pid), p = webtest::proportionalKilobytes (pid);
        rss += r;
        pss += p;
        std::printf ("  %-24s RSS %8ld kB   PSS %8ld kB\n", webtest::commandName (pid).c_str(), r, p);
    }

    std::printf ("  %-24s RSS %8ld kB   PSS %8ld kB\n", "all processes", rss, pss);
}

void measureCycles (Vantro500Processor& processor, int cycles)
{
    std::printf ("\n%d openings and closings (each waits for the page's module to run):\n", cycles);

    // One opening first: the framework keeps some descriptors for the process's life.
    {
        auto editor = openEditor (processor);
        runUntil ([&] { return (bool) ask (*browserOf (*editor), "!!window.VANTRO500_PAGE"); }, slowWaitMs);
    }
    runUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, slowWaitMs);

    const auto descriptors = webtest::openDescriptors().size();
    std::set<pid_t> seen;
    std::vector<double> times;

    for (int i = 0; i < cycles; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto editor = openEditor (processor);
        runUntil ([&] { return (bool) ask (*browserOf (*editor), "!!window.VANTRO500_PAGE"); }, slowWaitMs);

        for (auto pid : webtest::descendantsOf (::getpid()))
            seen.insert (pid);

        editor.reset();
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }

    runUntil ([&] { return std::none_of (seen.begin(), seen.end(), [] (pid_t p) { return webtest::processIsAlive (p); }); }, 60000);
    runUntil ([&] { return webtest::openDescriptors().size() == descriptors; }, 10000);

    const auto alive = std::count_if (seen.begin(), seen.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    printStats ("one cycle", times);
    std::printf ("  browser processes started %zu, still alive %ld; descriptors %zu before, %zu after\n",
                 seen.size(), (long) alive, descriptors, webtest::openDescriptors().size());
}
void measureUnseen (Vantro500Processor& processor, int runs)
{
    std::printf ("\nAn editor made and deleted without being shown (%d times):\n", runs);
    runUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, slowWaitMs);

    std::vector<double> make, remove, both;
    std::set<pid_t> seen;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto made = juce::Time::getMillisecondCounterHiRes();

        for (auto pid : webtest::descendantsOf (::getpid()))
            seen.insert (pid);

        editor.reset();
        const auto end = juce::Time::getMillisecondCounterHiRes();

        make.push_back (made - start);
        remove.push_back (end - made);
        both.push_back (end - start);

        // A host's messages run between its probes.
        runUntil ([] { return false; }, 50);
    }

    printStats ("making it", make);
    printStats ("deleting it", remove);
    printStats ("making and deleting it", both);
    std::printf ("  processes started meanwhile: %zu\n", seen.size());
    runUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, slowWaitMs);

    // Shown, then closed while its helper is still starting (a user's quick close).
    std::vector<double> closing;

    for (int i = 0; i < runs; ++i)
    {
        auto editor = openEditor (processor);
        runUntil ([] { return false; }, 20);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        closing.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        runUntil ([] { return false; }, 50);
    }

    std::printf ("An editor shown and deleted 20 ms later, its helper still starting (%d times):\n", runs);
    printStats ("deleting it", closing);
    runUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, slowWaitMs);
    std::printf ("  zombies or processes left once the reaping is done: %zu\n", webtest::descendantsOf (::getpid()).size());
}

// Processor time of this process's descendants over a span, per command name, as a
// percentage of one core.
void printBrowserCpu (const char* what, int spanMs)
{
    std::map<pid_t, double> before;

    for (auto pid : webtest::descendantsOf (::getpid()))
        before[pid] = webtest::cpuSeconds (pid);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    runUntil ([] { return false; }, spanMs);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    std::map<std::string, double> byName;
    double total = 0.0;

    for (auto& [pid, used] : before)
    {
        const auto now = webtest::cpuSeconds (pid);
        const auto share = 100.0 * std::max (0.0, now - used) / seconds;
        byName[webtest::commandName (pid)] += share;
        total += share;
    }

    std::printf ("  %-34s all %6.1f %%", what, total);

    for (auto& [name, share] : byName)
        std::printf ("   %s %.1f %%", name.c_str(), share);

    std::printf ("   (of one core, over %.1f s)\n", seconds);
}

void measureHidden (Vantro500Processor& processor)
{
    std::printf ("\nThe browser processes' processor time during the page's tour, the editor in a host's\n"
                 "window that the host unmaps (hides) and maps again:\n");

    auto* display = XOpenDisplay (nullptr);
    const auto host = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, 640, 880, 0, 0, 0);
    XMapWindow (display, host);
    XSync (display, False);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, (void*) host);
        editor->setVisible (true);
        auto* browser = browserOf (*editor);

        runUntil ([&] { return (bool) ask (*browser, "!!window.VANTRO500_PAGE && document.getElementById('loading').hidden"); }, slowWaitMs);
        const auto framesAt = [&] { return (int) ask (*browser, "window.VANTRO500_PAGE.framesDrawn"); };
        std::printf ("  page started; tour running: %s\n", (bool) ask (*browser, "window.VANTRO500_PAGE.introActive") ? "yes" : "no");

        XUnmapWindow (display, host);
        XSync (display, False);
        runUntil ([] { return false; }, 1000);   // the hiding settles

        const auto framesHidden = framesAt();
        printBrowserCpu ("hidden (10 s)", 10000);
        std::printf ("  frames drawn while hidden: %d; the page says: %s\n", framesAt() - framesHidden,
                     ask (*browser, "document.visibilityState").toString().toRawUTF8());

        XMapWindow (display, host);
        XSync (display, False);
        const auto framesShown = framesAt();
        printBrowserCpu ("shown again (10 s)", 10000);
        std::printf ("  frames drawn in those 10 s: %d; tour still running: %s\n", framesAt() - framesShown,
                     (bool) ask (*browser, "window.VANTRO500_PAGE.introActive") ? "yes" : "no");
    }

    runUntil ([] { return false; }, 200);
    XDestroyWindow (display, host);
    XCloseDisplay (display);
}
} // namespace

// With no argument every figure is measured; "startup", "memory" and "cycles" pick some.
int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);   // figures appear as they are measured
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    XSetErrorHandler (ignoreXErrors);

    // The web view's data goes to a folder of the run's own.
    const auto home = bench::useFreshHome ("editor-bench");

    const auto wanted = [&] (const char* name)
    {
        return argc < 2 || std::any_of (argv + 1, argv + argc, [&] (const char* a) { return std::strcmp (a, name) == 0; });
    };

    {
        Vantro500Processor processor;

        if (wanted ("startup"))
            measureStartup (processor, 10);

        if (wanted ("memory"))
            measureMemory (processor);

        if (wanted ("cycles"))
            measureCycles (processor, 100);

        if (wanted ("unseen"))
            measureUnseen (processor, 10);

        if (wanted ("hidden"))
            measureHidden (processor);
    }

    home.deleteRecursively();
    return 0;
}
