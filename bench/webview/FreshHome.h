#pragma once

// The web view keeps its data under the home folder, so a benchmark gives each run a
// fresh one of its own: no earlier run and no user setting changes what it measures.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace bench
{
// Creates an empty folder, makes it HOME for this process and the ones it starts, and
// drops XDG_CONFIG_HOME, which would point the web view's data elsewhere. The caller
// deletes the folder when it is done.
inline juce::File useFreshHome (const char* name)
{
    const auto home = juce::File::createTempFile (name);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    return home;
}
} // namespace bench
