#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// The framework's own entry to the callbacks its event loop runs for a file descriptor
// (its plug-in wrappers reach it the same way).
#include <vector>
#include "juce_events/native/juce_linux_EventLoopInternal.h"

#include "XEventBacklog.h"

namespace osk::web
{

namespace
{
    ::Display* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    bool hasBacklog (::Display* display)
    {
        // QueuedAlready: the length of Xlib's queue, with no read and no request.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    }

    // One handling at a time is enough, however many panels tick: it empties the queue.
    bool handlingPending = false;
}

void handleXEventBacklogSoon()
{
    if (handlingPending)
        return;

    auto* display = frameworkDisplay();

    if (display == nullptr || ! hasBacklog (display))
        return;

    handlingPending = true;

    // Not from inside the caller: an event may close or delete windows, the caller's too.
    // The display is looked up again, in case the framework closed it meanwhile.
    const auto posted = juce::MessageManager::callAsync ([]
    {
        handlingPending = false;

        if (auto* current = frameworkDisplay())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (current));
    });

    if (! posted)
        handlingPending = false;
}

} // namespace osk::web
