// The only file of the web view layer that sees the X11 headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"

namespace osk::web
{

namespace
{
    int ignoreXError (::Display*, XErrorEvent*)
    {
        return 0;
    }
}

void runWithXErrorsIgnored (const std::function<void()>& fn)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
    {
        fn();
        return;
    }

    auto* x11 = juce::X11Symbols::getInstance();

    // Errors of earlier requests belong to whatever handler was there before.
    x11->xSync (display, False);
    auto previous = x11->xSetErrorHandler (ignoreXError);

    fn();

    x11->xSync (display, False);
    x11->xSetErrorHandler (previous);
}

} // namespace osk::web
