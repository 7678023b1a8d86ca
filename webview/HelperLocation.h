#pragma once

#include <string>

namespace osk::web
{

/** File name of the helper program, installed next to the module that contains this code. */
constexpr const char* helperProgramName = "vantro500-webview";

/**
    Full path of the helper program that belongs to this module: the same folder as
    the shared library (inside a .vst3 bundle) or executable (standalone app, test
    program) that this code was linked into. Empty when it cannot be worked out.
    The file itself is not checked: a missing helper simply fails to start.
*/
std::string getHelperProgramPath();

} // namespace osk::web
