// Figures of the web view layer, printed (never a pass/fail test). Run under a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/webview/webview_bench
//
//   - time from constructing the component to the page's load finishing and to its first
//     animation frame (median, min and max of several cold starts: a new helper each time);
//   - resident memory of the helper and of each WebKit process it started;
//   - a burst of 10 000 page events: delivery time and the longest stall of the message thread;
//   - throughput of a large resource from the provider to the page (fetch + arrayBuffer),
//     and of the bare framing over a pipe.

#include "tests/webview/MessageLoopWait.h"
#include "tests/webview/ProcessProbe.h"
#include "webview/FrameCodec.h"
#include "webview/WebBrowserComponent.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using osk::web::WebBrowserComponent;
using webtest::runUntil;

namespace
{
// Waits a benchmark allows a step on a slow, busy machine before it reports the step failed.
constexpr double slowWaitMs = 120000;

    // Returning from the handler instead of using Xlib's default, which exits the process, lets
    // the benchmark carry on past X protocol errors.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    // The page reports its first animation frame and answers each 'fetch' event by fetching the
    // given path fully. It then reports the byte count and the time the page itself measured.
    constexpr const char* page = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bench</title>
<style>body { margin: 0; background: #111; color: #eee; font: 14px sans-serif; }</style></head>
<body><canvas id="c" width="400" height="300"></canvas>
<script type="module">
  const backend = window.__JUCE__.backend;
  requestAnimationFrame(() => backend.emitEvent('firstFrame', 0));
  backend.addEventListener('fetch', async (what) => {
    const t0 = performance.now();
    const bytes = await (await fetch(what.path)).arrayBuffer();
    backend.emitEvent('fetched', { bytes: bytes.byteLength, ms: performance.now() - t0 });
  });
</script></body></html>)HTML";

    // Records when the page finished loading, on the same clock as the Session's timings.
    class BenchBrowser : public WebBrowserComponent
    {
    public:
        using WebBrowserComponent::WebBrowserComponent;
        void pageFinishedLoading (const juce::String&) override { loadedAt = juce::Time::getMillisecondCounterHiRes(); }
        double loadedAt = 0;
    };

    // Filled by the page's events through the listeners below. These capture this, so a Session
    // must be declared before its browser and so outlive it.
    struct Session
    {
        double firstFrameAt = 0;
        juce::var fetched;
        int burstReceived = 0;
        bool burstDone = false;
        std::map<juce::String, std::vector<std::byte>> blobs;

        WebBrowserComponent::Options options()
        {
            return WebBrowserComponent::Options()
                .withNativeIntegrationEnabled()
                .withKeepPageLoadedWhenBrowserIsHidden()
                .withWinWebView2Options (WebBrowserComponent::Options::WinWebView2().withBackgroundColour (juce::Colours::black))
                .withEventListener ("firstFrame", [this] (juce::var) { firstFrameAt = juce::Time::getMillisecondCounterHiRes(); })
                .withEventListener ("fetched", [this] (juce::var v) { fetched = v; })
                .withEventListener ("burst", [this] (juce::var) { ++burstReceived; })
                .withEventListener ("burstDone", [this] (juce::var) { burstDone = true; })
                .withResourceProvider ([this] (const juce::String& path) -> std::optional<WebBrowserComponent::Resource>
                {
                    // "/blob16.bin?n=2" becomes "blob16.bin": leading slashes and the query are
                    // dropped before lookup.
                    const auto name = path.trimCharactersAtStart ("/").upToFirstOccurrenceOf ("?", false, false);

                    if (name == "index.html")
                    {
                        auto* p = reinterpret_cast<const std::byte*> (page);
                        return WebBrowserComponent::Resource { { p, p + std::strlen (page) }, "text/html" };
                    }

                    // Blobs are added by measureLoadedPage while the page is open; an unknown name
                    // gets no resource.
                    if (auto found = blobs.find (name); found != blobs.end())
                        return WebBrowserComponent::Resource { found->second, "application/octet-stream" };

                    return std::nullopt;
                });
        }
    };

    // Takes its own copy to sort, and needs at least one value. For an even count the median is
    // the upper middle value: n=4 reads index 2.
    void printStats (const char* what, std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        std::printf ("  %-34s median %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n",
                     what, v[v.size() / 2], v.front(), v.back(), v.size());
    }

    // Each run builds and destroys its own Session and browser. The clock starts before
    // construction, so both figures include it.
    void measureStartup (int runs)
    {
        std::vector<double> toLoad, toFrame;

        for (int i = 0; i < runs; ++i)
        {
            Session session;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            BenchBrowser browser (session.options());
            browser.setBounds (0, 0, 800, 600);
            browser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            browser.setVisible (true);
            browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + "index.html");

            // A run counts only when both the load and the first frame arrive; a timed-out run is
            // left out, so n can be below runs.
            if (! runUntil ([&] { return browser.loadedAt > 0 && session.firstFrameAt > 0; }, slowWaitMs))
            {
                std::printf ("  start-up run %d timed out\n", i);
                continue;
            }

            toLoad.push_back (browser.loadedAt - start);
            toFrame.push_back (session.firstFrameAt - start);
        }

        std::printf ("Start-up (construction to ...), cold helper each run:\n");

        // Both vectors are filled together, so one check covers both.
        if (! toLoad.empty())
        {
            printStats ("page load finished", toLoad);
            printStats ("first animation frame", toFrame);
        }
    }

    // Notes the longest gap between the ticks of a 1 ms timer: how long the message thread
    // was kept from everything else.
    struct StallMeter : private juce::Timer
    {
        // last is set here, so the first tick measures the gap from construction.
        StallMeter()                  { last = juce::Time::getMillisecondCounterHiRes(); startTimer (1); }
        ~StallMeter() override        { stopTimer(); }

        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longest = std::max (longest, now - last);
            last = now;
        }

        double last = 0, longest = 0;
    };

    // A burst of page events, as the page might send during a fast knob drag gone wild.
    void measureBurst (BenchBrowser& browser, Session& session)
    {
        // Must match the loop bound written into the script below. The counters are reset because
        // the session is shared with the earlier measurements.
        constexpr int count = 10000;
        session.burstReceived = 0;
        session.burstDone = false;

        StallMeter stalls;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        browser.evaluateJavascript ("for (let i = 0; i < 10000; i++) window.__JUCE__.backend.emitEvent('burst', i);"
                                    "window.__JUCE__.backend.emitEvent('burstDone', 0);");

        // The wait's result is ignored: on a timeout the line reports however many events had
        // arrived.
        runUntil ([&] { return session.burstDone; }, slowWaitMs);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        std::printf ("\nBurst of %d page events: %d delivered in %.0f ms; longest gap between 1 ms timer ticks %.1f ms\n",
                     count, session.burstReceived, elapsed, stalls.longest);
    }

    // One browser is kept open for memory, burst and fetch figures, all taken after the first
    // frame.
    void measureLoadedPage()
    {
        Session session;
        BenchBrowser browser (session.options());
        browser.setBounds (0, 0, 800, 600);
        browser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        browser.setVisible (true);
        browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + "index.html");

        // If the page never draws, none of the later figures are printed.
        if (! runUntil ([&] { return session.firstFrameAt > 0; }, slowWaitMs))
            return;

        // The helper process and every process below it are summed.
        const auto helper = (pid_t) browser.getBrowserProcessId();
        std::vector<pid_t> pids { helper };

        for (auto pid : webtest::descendantsOf (helper))
            pids.push_back (pid);

        long rss = 0, pss = 0;
        std::printf ("\nMemory once the page has loaded (RSS counts shared libraries in full, PSS shares them out):\n");

        for (auto pid : pids)
        {
            const auto r = webtest::residentKilobytes (pid), p = webtest::proportionalKilobytes (pid);
            rss += r;
            pss += p;
            // The helper is printed under a fixed name; the others under their command names.
            std::printf ("  %-22s RSS %8ld kB   PSS %8ld kB\n", pid == helper ? "vantro500-webview" : webtest::commandName (pid).c_str(), r, p);
        }

        std::printf ("  %-22s RSS %8ld kB   PSS %8ld kB\n", "total", rss, pss);

        measureBurst (browser, session);

        std::printf ("\nLarge resource, provider to page (fetch + arrayBuffer):\n");

        for (int megabytes : { 2, 16, 64 })
        {
            const auto name = "blob" + juce::String (megabytes) + ".bin";
            // A blob of megabytes MiB of the byte 0x5a (16 gives 16 777 216 bytes). It stays in
            // the session and is served by the provider from then on.
            session.blobs[name] = std::vector<std::byte> ((size_t) megabytes * 1024 * 1024, std::byte (0x5a));

            std::vector<double> rates;

            for (int i = 0; i < 3; ++i)
            {
                // Cleared first, so the wait below only ends on this request's answer.
                session.fetched = juce::var();
                auto* request = new juce::DynamicObject();
                // Each of the three requests has a distinct URL, while the provider, which drops
                // the query, serves the same blob.
                request->setProperty ("path", name + "?n=" + juce::String (i));
                browser.emitEventIfBrowserIsVisible ("fetch", juce::var (request));

                // A request that never answers ends this size's runs; whatever rates were measured
                // are still printed.
                if (! runUntil ([&] { return session.fetched.isObject(); }, slowWaitMs))
                    break;

                const auto ms = (double) session.fetched["ms"];
                // The time is measured in the page from fetch to arrayBuffer. For example, 16 MB
                // in 80 ms gives 200 MB/s.
                rates.push_back ((double) megabytes / (ms / 1000.0));
            }

            if (! rates.empty())
            {
                std::sort (rates.begin(), rates.end());
                std::printf ("  %3d MB   median %8.1f MB/s   min %8.1f   max %8.1f\n",
                             megabytes, rates[rates.size() / 2], rates.front(), rates.back());
            }
        }
    }

    // The framing alone, between two threads over a pipe: the ceiling of what the pipes carry.
    void measureFramingThroughput()
    {
        int fds[2];

        // Both ends are non-blocking, so each side waits in poll rather than in read or write.
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        ::fcntl (fds[1], F_SETPIPE_SZ, 1024 * 1024);   // as the component's pipes

        constexpr std::size_t frameSize = 8 * 1024 * 1024;
        constexpr int frameCount = 32;

        // Reads in chunks of up to 256 KiB and counts every frame the decoder completes, stopping
        // after frameCount frames.
        std::thread reader ([fd = fds[0]]
        {
            osk::web::wire::FrameDecoder decoder;
            std::deque<osk::web::wire::Frame> frames;
            std::vector<std::uint8_t> buffer (256 * 1024);
            std::size_t received = 0;

            while (received < (std::size_t) frameCount)
            {
                pollfd p { fd, POLLIN, 0 };
                ::poll (&p, 1, -1);
                // A read that returns nothing, e.g. when no data is ready yet, just goes back to
                // polling.
                const auto n = ::read (fd, buffer.data(), buffer.size());

                if (n > 0)
                    decoder.feed (buffer.data(), (std::size_t) n, frames);

                received += frames.size();
                frames.clear();
            }
        });

        // The clock starts before the frames are queued, so queueing is included.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        osk::web::wire::FrameWriter writer;

        // 32 frames of 8 MiB of zero bytes each, 256 MiB in all, behind a small JSON header.
        for (int i = 0; i < frameCount; ++i)
            writer.push ({ R"({"type":"resource","id":1,"status":200})", std::vector<std::byte> (frameSize) });

        // Writes as much as the pipe takes, waits for room, and repeats; any result other than
        // wouldBlock ends the loop.
        while (writer.writeTo (fds[1]) == osk::web::wire::FrameWriter::Result::wouldBlock)
        {
            pollfd p { fds[1], POLLOUT, 0 };
            ::poll (&p, 1, -1);
        }

        // Joining first makes the time include decoding of the last frame.
        reader.join();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        // 32 frames × 8 MB = 256 MB over the elapsed seconds.
        std::printf ("\nFraming over a pipe (8 MB frames, two threads): %.0f MB/s\n", frameCount * 8.0 / seconds);

        ::close (fds[0]);
        ::close (fds[1]);
    }
}

int main()
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);   // figures appear as they are measured
    // JUCE must be initialised for the GUI before any component or message loop is used.
    juce::ScopedJuceInitialiser_GUI juce;
    // The calling thread becomes the message thread, so this thread runs the browser callbacks,
    // timers and runUntil loops.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    XSetErrorHandler (ignoreXErrors);

    // Seven cold starts, enough for a median with min and max.
    measureStartup (7);
    measureLoadedPage();
    measureFramingThroughput();
    return 0;
}
