// Sees the X headers, like XErrorTrap.cpp: the framework's connection is looked up here, and
// everything else of the shield is in XErrorShieldCore.cpp, which needs no framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorShield.h"

namespace osk::web
{

void XErrorShield::install()
{
    // The framework's connection, opened by now or here: the editor is about to use it. A
    // framework that closed its display (every instance gone) and opened a new one has the
    // new one registered in place of the old. In the standalone, opening it installs the
    // framework's own handler, which the shield then keeps behind it.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    install (windowSystem != nullptr ? windowSystem->getDisplay() : nullptr);
}

} // namespace osk::web
