#pragma once

#include <functional>

namespace osk::web
{

/**
    Runs fn, then waits until the X server has answered every request fn made on the
    framework's connection, with the errors of those requests dropped.

    Errors of this plug-in's connections never reach the host's handler (XErrorShield):
    this makes sure the shield is the current handler before fn's requests go out, and
    that their errors have arrived, and been dropped as expected ones, when it returns.
*/
void runWithXErrorsIgnored (const std::function<void()>& fn);

} // namespace osk::web
