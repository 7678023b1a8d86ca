#pragma once

#include <juce_core/juce_core.h>

// Where the built plug-in is. The test program is given the module binary inside the
// bundle (the build knows its path); the bundle is three folders up from it:
//   OSK VANTRO 500.vst3/Contents/x86_64-linux/OSK VANTRO 500.so
namespace HostTestEnvironment
{
// Reads "--module=<path>" from the command line; returns false when it is missing.
bool parseCommandLine (int argc, char** argv);

juce::File moduleBinary();
juce::File bundle();
} // namespace HostTestEnvironment
