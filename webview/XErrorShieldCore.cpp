// The shield itself: Xlib's handler, the table of connections and the install policy. It
// needs nothing but Xlib (and libdl), so that it can be built on its own into a module for
// the tests of what happens when a host unloads it; the framework's connection is looked
// up in XErrorShield.cpp. Xlib's functions are called directly (the module links libX11,
// the library the framework opens by name at run time, so both are the same one).
#include "XErrorShield.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>

namespace osk::web
{

namespace
{
    // The handler may run on any thread that reads a connection, while the message thread
    // registers one: a fixed table of atomics, read without a lock. The first slot is the
    // framework's connection, the others ours.
    constexpr size_t frameworkSlot = 0;
    std::array<std::atomic<::Display*>, 16> connections {};

    std::atomic<XErrorHandler> previousHandler { nullptr };
    std::atomic<XErrorShield::DroppedErrorObserver> droppedErrorObserver { nullptr };
    std::atomic<int> expectedErrorScopes { 0 };
    std::atomic<bool> installed { false };

    // Two handlers that each pass on to the one installed before (another plug-in's copy of
    // this idea, installed over ours and then ours over it) would hand an error round in a
    // circle; the second visit ends it.
    thread_local bool handling = false;

    bool isOurs (::Display* display) noexcept
    {
        if (display == nullptr)
            return false;

        for (auto& slot : connections)
            if (slot.load (std::memory_order_acquire) == display)
                return true;

        return false;
    }

    int shieldHandler (::Display* display, XErrorEvent* event)
    {
        if (handling)
            return 0;

        if (isOurs (display))
        {
            if (expectedErrorScopes.load (std::memory_order_acquire) == 0)
                if (const auto observer = droppedErrorObserver.load (std::memory_order_acquire))
                    observer (event->error_code, event->request_code, event->resourceid);

            return 0;
        }

        const auto previous = previousHandler.load (std::memory_order_acquire);

        if (previous == nullptr)
            return 0;

        handling = true;
        const auto result = previous (display, event);
        handling = false;
        return result;
    }

    // Before the module's code goes, the process gets back the handler it had.
    struct RestoreAtUnload
    {
        ~RestoreAtUnload()
        {
            if (! installed.load())
                return;

            const auto current = XSetErrorHandler (previousHandler.load());

            // Something installed over the shield since: that one stays.
            if (current != shieldHandler)
                XSetErrorHandler (current);

            for (auto& slot : connections)
                slot.store (nullptr);
        }
    };

    RestoreAtUnload restoreAtUnload;

    void installHandler()
    {
        const auto current = XSetErrorHandler (shieldHandler);

        // Xlib hands back its default handler when none was set, never nullptr; the one
        // installed before is what every error that is not ours goes to.
        if (current != shieldHandler && current != nullptr)
            previousHandler.store (current, std::memory_order_release);

        installed.store (true);
    }
}

void XErrorShield::install (::Display* frameworkDisplay)
{
    connections[frameworkSlot].store (frameworkDisplay, std::memory_order_release);
    installHandler();
}

bool XErrorShield::addConnection (::Display* display)
{
    if (display == nullptr)
        return false;

    installHandler();

    for (size_t i = frameworkSlot + 1; i < connections.size(); ++i)
    {
        ::Display* empty = nullptr;

        if (connections[i].compare_exchange_strong (empty, display, std::memory_order_acq_rel))
            return true;
    }

    return false;
}

void XErrorShield::removeConnection (::Display* display)
{
    if (display == nullptr)
        return;

    for (size_t i = frameworkSlot + 1; i < connections.size(); ++i)
    {
        ::Display* expected = display;

        if (connections[i].compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel))
            return;
    }
}

bool XErrorShield::covers (::Display* display) noexcept
{
    return isOurs (display);
}

XErrorShield::ExpectedErrors::ExpectedErrors() noexcept
{
    expectedErrorScopes.fetch_add (1, std::memory_order_acq_rel);
}

XErrorShield::ExpectedErrors::~ExpectedErrors()
{
    expectedErrorScopes.fetch_sub (1, std::memory_order_acq_rel);
}

XErrorShield::DroppedErrorObserver XErrorShield::setDroppedErrorObserver (DroppedErrorObserver observer) noexcept
{
    return droppedErrorObserver.exchange (observer, std::memory_order_acq_rel);
}

} // namespace osk::web
