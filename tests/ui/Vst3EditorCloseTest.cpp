// A host whose toolkit ends the process at any X error it is handed (GTK 2's handler calls
// exit), with two editors of the built VST3 bundle embedded in its windows. Its socket
// sends each editor's window the focus messages of the embedding protocol and hands the X
// focus on into the web view of the editor that keeps being closed, as a socket passing the
// focus to its client does. That editor is closed again and again at moments of its page's
// start-up: its window hidden and the editor destroyed, destroyed outright, or the helper's
// windows destroyed under the focus (a page restarting) and then closed. Every focus message
// makes the framework ask the X server whether the editor holds the focus, walking up the
// window tree from the focus window; when that window goes meanwhile, the request fails on
// the plug-in's connection. The host must live through it all, and an error of its own still
// reaches its handler.

#include <gtest/gtest.h>

// The host's own framework connection is one of the host's connections (XWindowSystem); the
// X headers come after the test framework's, whose names they would clash with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostWindow.h"
#include "XScreen.h"
#include "tests/host/HostedPlugin.h"
#include "tests/webview/ProcessProbe.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

using namespace uitest;

namespace
{
// The host's own connections: the tests', its socket's and its framework's (whose windows
// see the focus come and go as well). What the host does on them is its own business (it
// walks window trees that change under it), so their errors are counted and pass; an error of
// any other connection is one the plug-in let through.
std::atomic<Display*> socketDisplay { nullptr }, hostFrameworkDisplay { nullptr };
std::atomic<int> testConnectionErrors { 0 };

int toolkitErrorHandler (Display* display, XErrorEvent* event)
{
    if (display == testDisplay())
        ++testConnectionErrors;

    if (display == testDisplay() || display == socketDisplay.load() || display == hostFrameworkDisplay.load())
        return 0;

    std::fprintf (stderr, "The host received an X Window System error of another connection: error %d, request %d.%d, serial %lu\n",
                  (int) event->error_code, (int) event->request_code, (int) event->minor_code, event->serial);
    std::fflush (stderr);
    std::_Exit (1);
}

// Installed before the plug-in loads, as a toolkit installs its handler when it starts.
struct HostToolkit : public ::testing::Environment
{
    void SetUp() override
    {
        createWindowManagerAtoms();
        hostFrameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        XSetErrorHandler (toolkitErrorHandler);
    }
};

[[maybe_unused]] auto* const hostToolkit = ::testing::AddGlobalTestEnvironment (new HostToolkit());

bool pump (const std::function<bool()>& done, int timeoutMs = 60000)
{
    return HostedPlugin::pumpMessagesUntil (done, timeoutMs);
}

std::vector<pid_t> runningHelpers()
{
    auto all = webtest::descendantsOf (::getpid());
    all.erase (std::remove_if (all.begin(), all.end(), [] (pid_t p)
    {
        return ! webtest::processIsAlive (p) || webtest::commandName (p) != "vantro500-webvi";
    }), all.end());
    return all;
}

// The first child of each window, levels deep (0 when the tree is not that deep yet).
::Window firstDescendant (Display* d, ::Window window, int levels)
{
    for (int level = 0; level < levels && window != 0; ++level)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window first = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) != 0 && count > 0)
            first = children[0];

        if (children != nullptr)
            XFree (children);

        window = first;
    }

    return window;
}

// The innermost window below ancestor that carries the embedding protocol's info: the web
// view's own window.
::Window embeddedClientBelow (Display* d, ::Window window, Atom info)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;

    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        found = embeddedClientBelow (d, children[i], info);

        if (found == 0)
        {
            int n = 0;
            auto* properties = XListProperties (d, children[i], &n);

            for (int p = 0; p < n; ++p)
                if (properties[p] == info)
                    found = children[i];

            if (properties != nullptr)
                XFree (properties);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

// The host's side of the embedding, on a connection of its own, on a thread of its own (a
// toolkit's socket runs in the host's main loop; here the loop is the test's, which must be
// free to close editors): the editors' windows are sent the window-activate and focus-in
// messages a socket sends, and the X focus is given to the web view of the watched host
// window whenever it has one.
class FocusingSocket
{
public:
    FocusingSocket (::Window focusedHost, ::Window otherHost)
        : focused (focusedHost), other (otherHost)
    {
        display = XOpenDisplay (nullptr);
        socketDisplay = display;
        xembed = XInternAtom (display, "_XEMBED", False);
        xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);
        thread = std::thread ([this] { run(); });
    }

    ~FocusingSocket()
    {
        running = false;
        thread.join();
        XCloseDisplay (display);
        socketDisplay = nullptr;
    }

    int messagesSent() const noexcept   { return sent.load(); }
    int focusGiven() const noexcept     { return given.load(); }

private:
    void run()
    {
        while (running)
        {
            // Host window -> host's editor window -> host's embedding window -> plug-in's editor.
            for (auto host : { focused, other })
                if (auto editor = firstDescendant (display, host, 3))
                    for (int i = 0; i < 4; ++i)
                        send (editor, i == 0 ? 1 /* XEMBED_WINDOW_ACTIVATE */ : 4 /* XEMBED_FOCUS_IN */);

            if (auto view = (++round % 2) == 0 ? embeddedClientBelow (display, focused, xembedInfo) : 0)
            {
                XSetInputFocus (display, view, RevertToParent, CurrentTime);
                ++given;
            }
            else
            {
                // Every other time, or while there is no web view: the focus goes to a window
                // of the host's own in the editor's place for a moment, and that window goes
                // again, as the windows a toolkit makes to hold the focus come and go.
                if (holder != 0)
                    XDestroyWindow (display, holder);

                holder = XCreateSimpleWindow (display, focused, 0, 0, 1, 1, 0, 0, 0);
                XMapWindow (display, holder);
                XSetInputFocus (display, holder, RevertToParent, CurrentTime);
            }

            XSync (display, False);

            // A socket's messages come with the host's main loop, never so fast that the
            // editor's framework, which reads its connection until it is empty, could not
            // get back to the host's loop.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void send (::Window window, long opcode)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = opcode;
        XSendEvent (display, window, False, NoEventMask, &event);
        ++sent;
    }

    const ::Window focused, other;
    Display* display = nullptr;
    Atom xembed = 0, xembedInfo = 0;
    ::Window holder = 0;
    unsigned round = 0;
    std::atomic<bool> running { true };
    std::atomic<int> sent { 0 }, given { 0 };
    std::thread thread;
};

std::unique_ptr<juce::AudioProcessorEditor> openIn (juce::AudioPluginInstance& plugin, HostWindow& window)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor != nullptr)
        window.embed (*editor);

    return editor;
}
} // namespace

TEST (Vst3EditorClose, ClosingAnEditorAtAnyMomentOfItsPageStartLeavesTheHostRunning)
{
    juce::String error;
    auto stayingPlugin = HostedPlugin::create (error);
    ASSERT_NE (stayingPlugin, nullptr) << error;
    auto closedPlugin = HostedPlugin::create (error);
    ASSERT_NE (closedPlugin, nullptr) << error;

    HostWindow stayingWindow (700, 40), closedWindow (40, 40);
    ASSERT_NE (closedWindow.getWindow(), 0u);

    // The editor that stays open has its page running before the closing starts.
    auto staying = openIn (*stayingPlugin, stayingWindow);
    ASSERT_NE (staying, nullptr);
    ASSERT_TRUE (pump ([] { return runningHelpers().size() == 1; }));
    const auto stayingHelper = runningHelpers().front();

    FocusingSocket socket (closedWindow.getWindow(), stayingWindow.getWindow());

    // How each close comes: the host hides the window (Ardour's close button) and destroys
    // the editor later; the host destroys the editor with its window; the helper's windows go
    // under the focus (the page restarts) and the window is then hidden, or destroyed.
    enum class Close { hideThenDestroy, helperGoneThenHide, destroy, helperGoneThenDestroy };
    constexpr int closes = 36;
    int closed = 0;

    for (int cycle = 0; cycle < closes; ++cycle)
    {
        SCOPED_TRACE (cycle);
        const auto kind = (Close) (cycle % 4);

        closedWindow.setMapped (true);
        auto editor = openIn (*closedPlugin, closedWindow);
        ASSERT_NE (editor, nullptr);

        // Moments from the very first instant over the helper's start to the page's intro.
        const int momentMs = (cycle / 4) * 250;
        pump ([] { return false; }, momentMs);

        if (kind == Close::helperGoneThenHide || kind == Close::helperGoneThenDestroy)
        {
            // Once the web view is there and holds the focus, its process goes at once.
            pump ([&] { return runningHelpers().size() == 2; });
            const auto before = socket.focusGiven();
            pump ([&] { return socket.focusGiven() > before + 2; }, 5000);

            for (auto helper : runningHelpers())
                if (helper != stayingHelper)
                    ::kill (helper, SIGKILL);

            pump ([] { return false; }, 200);

            if (kind == Close::helperGoneThenHide)
            {
                closedWindow.setMapped (false);
                pump ([] { return false; }, 100);
            }
        }
        else if (kind == Close::hideThenDestroy)
        {
            closedWindow.setMapped (false);
            pump ([] { return false; }, 100);
        }

        editor.reset();
        ++closed;

        // The socket goes on talking to the editor that stays while the closed one's
        // helper ends and its windows go.
        pump ([&] { return runningHelpers().size() == 1; });
        pump ([] { return false; }, 50);
    }

    EXPECT_EQ (closed, closes);
    EXPECT_GT (socket.messagesSent(), closes * 100);
    EXPECT_GT (socket.focusGiven(), closes);

    // The editor that stayed still has its page.
    EXPECT_TRUE (webtest::processIsAlive (stayingHelper));

    // The host's own errors still reach its handler, as they did before the plug-in came.
    const auto before = testConnectionErrors.load();
    auto* d = testDisplay();
    XWindowAttributes attributes {};
    XGetWindowAttributes (d, (::Window) 0x7fffffe, &attributes);
    XSync (d, False);
    EXPECT_EQ (testConnectionErrors.load(), before + 1);

    staying.reset();
    EXPECT_TRUE (pump ([] { return runningHelpers().empty(); }));
}
