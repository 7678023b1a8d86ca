// The error shield built on its own into a module that a host loads and unloads again, in
// a process whose X error handler is the host's, while other code sets handlers around it:
// every error of the host's connection reaches the host's handler exactly once, none of
// ours does, and no handler is left pointing into a module that has gone. The shield is
// the whole process's handler and keeps its module loaded, so each case runs in a child
// process of its own, which tells the test what it saw through a pipe and its exit status.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The child's three connections: the host's and two of the plug-in's (the framework's
    // and one of its own).
    Display* hostDisplay = nullptr;
    Display* frameworkDisplay = nullptr;
    Display* ownDisplay = nullptr;

    struct Calls
    {
        int onHost = 0, onOurs = 0;

        void count (Display* display) noexcept   { ++(display == hostDisplay ? onHost : onOurs); }
    };

    Calls hostCalls, forwardingCalls, momentaryCalls;

    int hostHandler (Display* display, XErrorEvent*)
    {
        hostCalls.count (display);
        return 0;
    }

    // Another plug-in's handler installed over the shield, passing every error on to it.
    XErrorHandler forwardTarget = nullptr;

    int forwardingHandler (Display* display, XErrorEvent* event)
    {
        forwardingCalls.count (display);
        return forwardTarget (display, event);
    }

    // Set by some code for a moment around a call into the plug-in.
    int momentaryHandler (Display* display, XErrorEvent*)
    {
        momentaryCalls.count (display);
        return 0;
    }

    struct Module
    {
        void* handle = nullptr;
        void (*install) (Display*) = nullptr;
        bool (*addConnection) (Display*) = nullptr;
    };

    // What the child saw, written as it goes: a child that crashes has still said why.
    int reportFd = -1;
    bool childFailed = false;

    void note (const std::string& text)
    {
        const auto line = text + "\n";
        [[maybe_unused]] const auto written = ::write (reportFd, line.data(), line.size());
    }

    void fail (const std::string& text)
    {
        childFailed = true;
        note (text);
    }

    bool moduleIsMapped()
    {
        auto* handle = ::dlopen (VANTRO500_SHIELD_MODULE, RTLD_NOW | RTLD_NOLOAD);

        if (handle != nullptr)
            ::dlclose (handle);

        return handle != nullptr;
    }

    // An error on display's next read: a request about a window destroyed just before, as
    // one destroyed by another client meanwhile.
    void makeError (Display* display)
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (display, window);
        XSync (display, False);

        XWindowAttributes attributes;
        XGetWindowAttributes (display, window, &attributes);
        XSync (display, False);
    }

    struct Case
    {
        const char* name;
        void (*steps) (Module&);
        int forwardingCallsForTheHostsError;
    };

    const Case cases[] = {
        { "AHandlerOverOursThatPassesOnToItThenTheModuleUnloaded", [] (Module& module)
          {
              forwardTarget = XSetErrorHandler (forwardingHandler);
              ::dlclose (module.handle);

              if (moduleIsMapped())
                  note ("the module stayed mapped after the host closed it");
              else
                  fail ("the module was unmapped when the host closed it");
          }, 1 },

        { "AHandlerSetForAMomentAroundAReinstall", [] (Module& module)
          {
              const auto old = XSetErrorHandler (momentaryHandler);
              module.install (frameworkDisplay);
              XSetErrorHandler (old);
          }, 0 },

        { "AHandlerOverOursThatPassesOnToItThenAReinstall", [] (Module& module)
          {
              forwardTarget = XSetErrorHandler (forwardingHandler);
              module.install (frameworkDisplay);
          }, 1 },

        { "TheHostsHandlerSetAgainOverOursThenAReinstall", [] (Module& module)
          {
              XSetErrorHandler (hostHandler);
              module.install (frameworkDisplay);
          }, 0 },
    };

    [[noreturn]] void runChild (const Case& c)
    {
        hostDisplay = XOpenDisplay (nullptr);
        frameworkDisplay = XOpenDisplay (nullptr);
        ownDisplay = XOpenDisplay (nullptr);

        if (hostDisplay == nullptr || frameworkDisplay == nullptr || ownDisplay == nullptr)
        {
            fail ("no connection to the X server");
            ::_exit (1);
        }

        XSetErrorHandler (hostHandler);

        Module module;
        module.handle = ::dlopen (VANTRO500_SHIELD_MODULE, RTLD_NOW | RTLD_LOCAL);

        if (module.handle != nullptr)
        {
            module.install = reinterpret_cast<void (*) (Display*)> (::dlsym (module.handle, "xErrorShieldInstall"));
            module.addConnection = reinterpret_cast<bool (*) (Display*)> (::dlsym (module.handle, "xErrorShieldAddConnection"));
        }

        if (module.install == nullptr || module.addConnection == nullptr)
        {
            fail (std::string ("the module did not load: ") + ::dlerror());
            ::_exit (1);
        }

        module.install (frameworkDisplay);

        if (! module.addConnection (ownDisplay))
            fail ("the module took no connection of its own");

        c.steps (module);

        for (auto* display : { frameworkDisplay, ownDisplay, hostDisplay })
            makeError (display);

        const auto expect = [] (const char* what, int calls, int expected)
        {
            const auto text = std::string (what) + ": " + std::to_string (calls) + " (expected " + std::to_string (expected) + ")";

            if (calls == expected)
                note (text);
            else
                fail (text);
        };

        expect ("the host's handler, for the host's error", hostCalls.onHost, 1);
        expect ("the host's handler, for the plug-in's errors", hostCalls.onOurs, 0);
        expect ("the momentary handler", momentaryCalls.onHost + momentaryCalls.onOurs, 0);
        expect ("the handler over ours, for the host's error", forwardingCalls.onHost, c.forwardingCallsForTheHostsError);

        ::_exit (childFailed ? 1 : 0);
    }

    void PrintTo (const Case& c, std::ostream* out)
    {
        *out << c.name;
    }

    class XErrorShieldModule : public ::testing::TestWithParam<Case>
    {
    protected:
        // The server resets when its last client goes and refuses connections meanwhile: a
        // connection of the test's own, never used, keeps it up from one child to the next.
        static void SetUpTestSuite()      { keepServerUp = XOpenDisplay (nullptr); }
        static void TearDownTestSuite()   { if (keepServerUp != nullptr) XCloseDisplay (keepServerUp); }

        static inline Display* keepServerUp = nullptr;
    };
}

TEST_P (XErrorShieldModule, TheHostsErrorReachesItsHandlerOnceAndOursNever)
{
    ASSERT_NE (keepServerUp, nullptr) << "no X server";

    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ::close (fds[0]);
        reportFd = fds[1];
        runChild (GetParam());
    }

    ::close (fds[1]);
    std::string report;
    char buffer[512];

    for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) != 0;)
    {
        if (n > 0)
            report.append (buffer, (size_t) n);
        else if (errno != EINTR)
            break;
    }

    ::close (fds[0]);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    if (WIFSIGNALED (status))
        FAIL() << "the child process was ended by signal " << WTERMSIG (status) << " (" << ::strsignal (WTERMSIG (status))
               << "); it saw:\n" << report;

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << report;
}

INSTANTIATE_TEST_SUITE_P (Cases, XErrorShieldModule, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });
