// vantro500-webview: the web view helper program.
//
// The plug-in cannot run GTK and WebKit inside the host's process (the host owns the
// main loop and may use another toolkit), so the web view lives here and is embedded
// into the editor by XEmbed. The component starts this program with its pipes on
// fd 3 (messages to us) and fd 4 (messages from us); when fd 3 reaches end-of-file,
// because the component was destroyed or its host died, we quit, and WebKit's own
// processes end with us. (No parent-death signal: it fires when the thread that started
// us ends, and a host's UI thread need not live as long as the editor.)

#include "HelperChannel.h"
#include "WebViewHost.h"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>

namespace
{
    constexpr int inputFd = 3;
    constexpr int outputFd = 4;

    bool preparePipe (int fd)
    {
        const int fdFlags = ::fcntl (fd, F_GETFD);
        const int statusFlags = ::fcntl (fd, F_GETFL);

        // Close-on-exec keeps WebKit's child processes from holding our pipes open.
        return fdFlags >= 0 && statusFlags >= 0
            && ::fcntl (fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0
            && ::fcntl (fd, F_SETFL, statusFlags | O_NONBLOCK) == 0;
    }
}

int main (int argc, char** argv)
{
    // Test switch: a helper that ends with this exit status at every start, as one whose
    // GTK or WebKit cannot come up does, so that the editor's restarts can be tested.
    if (const char* status = std::getenv ("VANTRO500_WEBVIEW_TEST_EXIT_AT_START"); status != nullptr && *status != '\0')
        return std::atoi (status);

    // A write to a component that has gone must fail with EPIPE, not kill us mid-message.
    std::signal (SIGPIPE, SIG_IGN);

    if (! preparePipe (inputFd) || ! preparePipe (outputFd))
        return 2;

    // Embedding uses XEmbed, which exists only on X11 (XWayland included).
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (&argc, &argv))
        return 3;

    std::unique_ptr<osk::web::helper::WebViewHost> host;

    osk::web::helper::HelperChannel channel (inputFd, outputFd,
                                             [&host] (osk::web::wire::Frame&& frame) { host->handle (std::move (frame)); },
                                             [] { gtk_main_quit(); });

    host = std::make_unique<osk::web::helper::WebViewHost> (channel);

    gtk_main();

    host.reset();
    return 0;
}
