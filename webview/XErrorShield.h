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

    The handler lives in this module's code: when the module is unloaded it puts the handler
    it replaced back, if it is still the current one.
*/
namespace XErrorShield
{
    /** Makes the shield the current handler (again, if something was installed over it
        since) and registers the framework's connection. Message thread; cheap enough to
        call whenever the plug-in is about to talk to the X server. */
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
