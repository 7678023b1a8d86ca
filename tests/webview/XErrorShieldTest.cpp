// The error shield drops the X errors of the framework's connection, the one the web view's
// windows live on, and tells a test's observer of those nobody expected; the errors of
// requests run as ones that may fail are dropped without a word.

#include <gtest/gtest.h>

// The framework's connection; the X headers come after the test framework's, whose names
// they would clash with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "webview/XErrorShield.h"
#include "webview/XErrorTrap.h"

#include <X11/Xproto.h>

#include <vector>

using namespace osk::web;

namespace
{
    struct SeenError
    {
        int errorCode, requestCode;
        unsigned long resourceId;
    };

    std::vector<SeenError> seen;

    void noteError (int errorCode, int requestCode, unsigned long resourceId)
    {
        seen.push_back ({ errorCode, requestCode, resourceId });
    }

    // A window that has just been destroyed: asking about it fails as it does for a window
    // another client destroyed meanwhile.
    ::Window goneWindow (::Display* display)
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (display, window);
        XSync (display, False);
        return window;
    }

    void queryTree (::Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            XFree (children);
    }
}

TEST (XErrorShield, DropsTheFrameworkConnectionsErrorsAndReportsOnlyTheUnexpected)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    // The environment's observer fails the run on any error it is told of: this test's
    // errors are its own.
    XErrorShield::install();
    const auto environmentObserver = XErrorShield::setDroppedErrorObserver (noteError);
    ASSERT_TRUE (XErrorShield::covers (display));

    struct Case
    {
        const char* name;
        bool expected;
    };

    for (const auto& c : { Case { "outside a trap", false }, Case { "inside a trap", true } })
    {
        SCOPED_TRACE (c.name);
        seen.clear();
        const auto window = goneWindow (display);

        // What reaches the process's handler is the host's business; the environment's
        // handler (the one installed before the shield) fails the run if this reaches it.
        if (c.expected)
            runWithXErrorsIgnored ([&] { queryTree (display, window); });
        else
        {
            queryTree (display, window);
            XSync (display, False);
        }

        if (c.expected)
        {
            EXPECT_TRUE (seen.empty());
        }
        else
        {
            ASSERT_EQ (seen.size(), 1u);
            EXPECT_EQ (seen[0].errorCode, BadWindow);
            EXPECT_EQ (seen[0].requestCode, X_QueryTree);
            EXPECT_EQ (seen[0].resourceId, window);
        }
    }

    XErrorShield::setDroppedErrorObserver (environmentObserver);
}
