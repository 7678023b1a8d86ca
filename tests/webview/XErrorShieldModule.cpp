// The error shield on its own in a module, as a host loads the plug-in: the few calls the
// module test makes, by names it can look up.

#include "webview/XErrorShield.h"

#include <X11/Xlib.h>

extern "C"
{
    __attribute__ ((visibility ("default"))) void xErrorShieldInstall (Display* frameworkDisplay)
    {
        osk::web::XErrorShield::install (frameworkDisplay);
    }

    __attribute__ ((visibility ("default"))) bool xErrorShieldAddConnection (Display* display)
    {
        return osk::web::XErrorShield::addConnection (display);
    }
}
