/*
 * Keeps the plug-in module's path in a function-local static that parseCommandLine sets and the
 * other two functions read.
 */
#include "HostTestEnvironment.h"

namespace
{
juce::File& moduleFile()
{
    static juce::File file;
    return file;
}
} // namespace

bool HostTestEnvironment::parseCommandLine (int argc, char** argv)
{
    const juce::String prefix ("--module=");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        if (argument.startsWith (prefix))
            moduleFile() = juce::File::getCurrentWorkingDirectory().getChildFile (argument.substring (prefix.length()));
    }

    return moduleFile() != juce::File();
}

juce::File HostTestEnvironment::moduleBinary()
{
    return moduleFile();
}

juce::File HostTestEnvironment::bundle()
{
    // Three parents up from the module binary is the bundle folder.
    return moduleFile().getParentDirectory().getParentDirectory().getParentDirectory();
}
