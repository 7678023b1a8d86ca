#pragma once

#include <functional>

namespace osk::web
{

/**
    Runs fn with X protocol errors of this process ignored, then waits until the X server
    has answered every request fn made.

    Outside a standalone app the framework installs no X error handler of its own, so
    an error (for instance on the window of a helper that has just died) would reach
    the host's handler or Xlib's default one, which ends the process.
*/
void runWithXErrorsIgnored (const std::function<void()>& fn);

} // namespace osk::web
