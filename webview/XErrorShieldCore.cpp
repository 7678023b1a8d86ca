// The shield itself: Xlib's handler, the table of connections and the install policy. It
// needs nothing but Xlib (and libdl), so that it can be built on its own into a module for
// the tests of what happens when a host unloads it; the framework's connection is looked
// up in XErrorShield.cpp. Xlib's functions are called directly (the module links libX11,
// the library the framework opens by name at run time, so both are the same one).
#include "XErrorShield.h"

#include <array>
#include <atomic>

#include <dlfcn.h>
#include <link.h>

#include <X11/Xlib.h>

namespace osk::web
{

namespace
{
    // The handler may run on any thread that reads a connection, while the message thread
    // registers one: a fixed table of atomics, read without a lock. The first slot is the
    // framework's connection, the others ours.
    constexpr size_t frameworkSlot = 0;
    std::array<std::atomic<::Display*>, 16> connections {};

    // Where every error that is not ours goes: the handler that was current when the shield
    // was first installed (Xlib's default when none was set: never nullptr). Only ever one
    // installed before the shield, never one installed over it, which may pass errors on to
    // the shield.
    std::atomic<XErrorHandler> baseHandler { nullptr };

    std::atomic<XErrorShield::DroppedErrorObserver> droppedErrorObserver { nullptr };
    std::atomic<int> expectedErrorScopes { 0 };

    enum class ModulePin { untried, held, impossible };
    std::atomic<ModulePin> modulePin { ModulePin::untried };

    // Another plug-in's handler that takes whatever is current as the one to pass on to,
    // installed before ours and again over it, would hand an error round in a circle with
    // ours; the second visit ends it.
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

        // Only for an error read on another thread in the instant between the first install
        // setting the shield and storing the handler it replaced.
        const auto base = baseHandler.load (std::memory_order_acquire);

        if (base == nullptr)
            return 0;

        handling = true;
        const auto result = base (display, event);
        handling = false;
        return result;
    }

    // A handler installed over the shield may pass errors on to it for the rest of the
    // process, and no one can take it back when the host closes this module: from the first
    // install on, the module's code stays mapped until the process ends. The main program
    // (the standalone, a test linking this code) is never unloaded anyway.
    bool keepModuleLoaded()
    {
        Dl_info info {};
        link_map* module = nullptr;

        if (dladdr1 (reinterpret_cast<void*> (&shieldHandler), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0
            || module == nullptr)
            return false;

        if (module->l_name == nullptr || module->l_name[0] == '\0')
            return true;

        // A reference never given back; RTLD_NODELETE keeps the code even past the
        // host's own dlclose calls.
        return dlopen (module->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }

    // Message thread. Reading the current handler in Xlib means setting one: the shield is
    // set, and whatever it replaced that is to stay is set back at once.
    void installHandler()
    {
        if (modulePin.load() == ModulePin::untried)
            modulePin.store (keepModuleLoaded() ? ModulePin::held : ModulePin::impossible);

        // Without the shield, as the framework leaves the host, rather than a handler that
        // could outlive its code.
        if (modulePin.load() != ModulePin::held)
            return;

        const auto current = XSetErrorHandler (shieldHandler);

        if (current == shieldHandler)
            return;

        const auto base = baseHandler.load (std::memory_order_acquire);

        if (base == nullptr)
        {
            baseHandler.store (current, std::memory_order_release);
            return;
        }

        // The shield was displaced by code that put back what was there before it: it goes
        // on top again, passing errors on as before.
        if (current == base)
            return;

        // A handler installed over the shield, which may pass errors on to it (taking it as
        // the one to pass on to would make a loop), or one set for a moment around this
        // call (which may be gone soon): it stays current, and the shield keeps its base.
        XSetErrorHandler (current);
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
