#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Every test program runs with the framework initialised and this thread as the
// message thread, as a host's main thread would be.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return RUN_ALL_TESTS();
}
