// The files of the web view layer that see the X11 headers: this one, XErrorShield.cpp,
// XErrorShieldCore.cpp, XEventBacklog.cpp, WindowShape.cpp and WindowViewabilityWatch.cpp.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorShield.h"
#include "XErrorTrap.h"

namespace osk::web
{

void runWithXErrorsIgnored (const std::function<void()>& fn)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
    {
        fn();
        return;
    }

    // A host may have set its handler again since the editor opened, displacing the shield.
    // The shield stays the current handler from here on (handlers are process-wide, and an
    // error of our connection can arrive at any later read), rather than being swapped in
    // and out around fn: that would also swallow the host's own errors meanwhile.
    XErrorShield::install();

    // Errors of earlier requests are not fn's: they arrive first, outside the expected ones.
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xSync (display, False);

    const XErrorShield::ExpectedErrors expected;
    fn();
    x11->xSync (display, False);
}

} // namespace osk::web
