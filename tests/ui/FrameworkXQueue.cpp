// Works on the framework's own X display connection, found only if its window system already
// exists: a poll on the connection's socket, a round trip through XSync, and a count of the events
// Xlib has already read. With no display, each returns false, does nothing or gives 0.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameworkXQueue.h"

#include <poll.h>

namespace uitest
{

namespace
{
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
}

bool waitForFrameworkInput (int timeoutMs)
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return false;

    pollfd wire { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
    // Only 1 counts as input, because poll gives 0 on a timeout and -1 on an error.
    return ::poll (&wire, 1, timeoutMs) == 1;
}

void readFrameworkConnectionAhead()
{
    if (auto* display = frameworkDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

int frameworkEventsQueued()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

} // namespace uitest

