#pragma once

#include <functional>

namespace osk::web
{

/**
    Runs fn, then waits until the X server has answered every request fn made on the
    framework's connection, with the errors of those requests dropped.

    Errors of this plug-in's connections never reach the host's handler (XErrorShield):
    this installs the shield again before fn's requests go out (back on top, if the host
    displaced it), and makes sure that their errors have arrived, and been dropped as
    expected ones, when it returns.
*/
void runWithXErrorsIgnored (const std::function<void()>& fn);

} // namespace osk::web
