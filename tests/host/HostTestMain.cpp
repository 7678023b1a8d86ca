#include "HostTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

// The host side of a VST3 session: the framework initialised, this thread its message
// thread, as in a host's main thread. The plug-in module runs its own copy of the
// framework inside, with its own message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (! HostTestEnvironment::parseCommandLine (argc, argv))
    {
        std::cerr << "usage: " << argv[0] << " --module=<path of the plug-in binary inside the .vst3 bundle>\n";
        return 2;
    }

    if (! HostTestEnvironment::moduleBinary().existsAsFile() || ! HostTestEnvironment::bundle().isDirectory())
    {
        std::cerr << "no built plug-in at " << HostTestEnvironment::moduleBinary().getFullPathName() << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return RUN_ALL_TESTS();
}
