// Sees the X headers, like XErrorTrap.cpp.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowViewabilityWatch.h"
#include "XErrorShield.h"
#include "XErrorTrap.h"

#include <algorithm>

namespace osk::web
{

namespace
{
    // Far deeper than any real window tree; only a guard against a cycle in bad answers.
    constexpr int deepestTree = 64;
}

/** The watch's own connection to the X server, read through the framework's event loop. */
struct WindowViewabilityWatch::Connection
{
    explicit Connection (std::function<void()> onReadable)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* shared = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        // The same server as the framework's windows, whatever DISPLAY says now.
        if (shared == nullptr)
            return;

        display = juce::X11Symbols::getInstance()->xOpenDisplay (DisplayString (shared));

        if (display == nullptr)
            return;

        // Its errors are ours to drop, whenever they arrive.
        XErrorShield::addConnection (display);

        fd = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        juce::LinuxEventLoop::registerFdCallback (fd, [callback = std::move (onReadable)] (int) { callback(); });
    }

    ~Connection()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (fd);
        juce::X11Symbols::getInstance()->xCloseDisplay (display);

        // Only now: closing reads what the server still had to say.
        XErrorShield::removeConnection (display);
    }

    // Errors are expected (a window destroyed between being found and being watched); they
    // are dropped like the shared connection's, and have all arrived when this returns.
    template <typename Fn>
    void withErrorsIgnored (Fn&& fn)
    {
        runWithXErrorsIgnored ([&]
        {
            fn();
            juce::X11Symbols::getInstance()->xSync (display, False);
        });
    }

    ::Display* display = nullptr;
    int fd = -1;
};

WindowViewabilityWatch::WindowViewabilityWatch (juce::Component& c, std::function<void (bool)> callback)
    : juce::ComponentMovementWatcher (&c),
      component (c),
      onChange (std::move (callback))
{
    connection = std::make_unique<Connection> ([this] { readEvents(); });
    watchWindowAndAncestors();
    seen = readSeen();
}

WindowViewabilityWatch::~WindowViewabilityWatch()
{
    // Closing the connection drops its event masks with it.
    connection.reset();
}

void WindowViewabilityWatch::componentPeerChanged()
{
    watchWindowAndAncestors();
    update();
}

void WindowViewabilityWatch::componentVisibilityChanged()
{
    update();
}

void WindowViewabilityWatch::watchWindowAndAncestors()
{
    auto* peer = component.getPeer();
    window = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;

    if (connection->display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = connection->display;
    std::vector<unsigned long> chain;

    connection->withErrorsIgnored ([&]
    {
        ::Window current = (::Window) window;

        for (int depth = 0; current != 0 && depth < deepestTree; ++depth)
        {
            chain.push_back (current);

            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, current, &root, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                x11->xFree (children);

            // The root window is always mapped.
            if (parent == 0 || parent == root)
                break;

            current = parent;
        }

        for (auto w : watched)
            if (std::find (chain.begin(), chain.end(), w) == chain.end())
                x11->xSelectInput (display, (::Window) w, NoEventMask);

        for (auto w : chain)
            x11->xSelectInput (display, (::Window) w, StructureNotifyMask);
    });

    watched = std::move (chain);
}

void WindowViewabilityWatch::readEvents()
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = connection->display;
    bool chainChanged = false, mapChanged = false, unmapped = false;

    connection->withErrorsIgnored ([&]
    {
        while (x11->xPending (display) > 0)
        {
            XEvent event;
            x11->xNextEvent (display, &event);

            if (event.type == ReparentNotify || event.type == DestroyNotify)
                chainChanged = true;
            else if (event.type == MapNotify || event.type == UnmapNotify)
                mapChanged = true;

            unmapped = unmapped || event.type == UnmapNotify;
        }
    });

    if (chainChanged)
        watchWindowAndAncestors();

    // The state read below is the state of now: a window that was unmapped and mapped
    // again in between (a host's quick close and reopen) still went out of sight.
    if (unmapped && seen)
    {
        seen = false;

        if (onChange != nullptr)
            onChange (false);
    }

    if (chainChanged || mapChanged)
        update();
}

bool WindowViewabilityWatch::readSeen() const
{
    if (! component.isShowing())
        return false;

    // Without a connection of its own the watch knows only what the framework knows.
    if (connection->display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    bool known = false;

    connection->withErrorsIgnored ([&]
    {
        known = juce::X11Symbols::getInstance()->xGetWindowAttributes (connection->display, (::Window) window, &attributes) != 0;
    });

    return known && attributes.map_state == IsViewable;
}

void WindowViewabilityWatch::update()
{
    const bool now = readSeen();

    if (now == seen)
        return;

    seen = now;

    if (onChange != nullptr)
        onChange (seen);
}

} // namespace osk::web
