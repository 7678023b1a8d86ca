#pragma once

struct _XDisplay;

namespace osk::web
{

/**
    Keeps the X protocol errors of this plug-in's own connections to the X server away from
    the host, and passes everything else on untouched.

    Xlib has one error handler per process. In a plug-in the framework installs none, so an
    error on the framework's connection (a request about a window that another client has
    just destroyed: asking whether the editor holds the focus while the focus is on a window
    that is going) reaches the host's handler, and some toolkits end the process there. The
    shield is a process-wide handler that drops the errors of the connections registered
    with it (the framework's, and any this plug-in opens itself) and hands every other error
    to the handler that was installed before it, which may be Xlib's default.

    An error reaches the handler whenever its connection is next read, which can be long
    after the request that caused it (after the editor has gone): a connection stays
    registered until it is closed.

    The handler it passes on to is the one that was current at the first install, and stays
    that one. A later install puts the shield back on top only where it was displaced by
    that same handler being set again; any other handler found current (one installed over
    the shield, which may pass errors on to it, or one set for a moment around the call) is
    left in place, so the shield never passes an error on to a handler that may loop back
    to it or be gone.

    The handler lives in this module's code, and a handler installed over it may pass errors
    on to it for the rest of the process: from the first install on, the module stays
    loaded until the process ends, whatever the host unloads. Where it cannot be kept
    loaded, the shield is not installed at all.
*/
namespace XErrorShield
{
    /** Makes the shield the current handler (again, if it was displaced by the handler it
        passes on to: see above) and registers the framework's connection. Message thread;
        cheap enough to call whenever the plug-in is about to talk to the X server. */
    void install();

    /** install() with the framework's connection handed in rather than looked up (nullptr
        while it has none): all of the shield but that look-up needs nothing but Xlib. */
    void install (_XDisplay* frameworkDisplay);

    /** A connection of our own, registered before its first request and removed after it
        is closed. Message thread. False when there is no room left (the connection's
        errors then go where the host sends them). */
    bool addConnection (_XDisplay* display);
    void removeConnection (_XDisplay* display);

    /** Whether errors of this connection are dropped (for tests). */
    bool covers (_XDisplay* display) noexcept;

    /** While one lives (message thread), errors of our connections are expected ones (a
        window gone between being found and being asked about): see the observer. */
    struct ExpectedErrors
    {
        ExpectedErrors() noexcept;
        ~ExpectedErrors();
        ExpectedErrors (const ExpectedErrors&) = delete;
        ExpectedErrors& operator= (const ExpectedErrors&) = delete;
    };

    /** For tests that fail on unexpected X errors: called, on the thread that read the
        connection, with each error of our connections dropped outside ExpectedErrors.
        nullptr for none. Returns the one it replaces. */
    using DroppedErrorObserver = void (*) (int errorCode, int requestCode, unsigned long resourceId);
    DroppedErrorObserver setDroppedErrorObserver (DroppedErrorObserver observer) noexcept;
}

} // namespace osk::web
