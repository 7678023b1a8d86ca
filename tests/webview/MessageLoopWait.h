#pragma once

// How the tests and benchmarks that drive the real helper wait for something it reports:
// they run the message loop, which delivers the helper's messages, until a condition holds.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>

namespace webtest
{
// Returns whether done() held before timeoutMs passed. Between two looks at done() the
// message loop runs for pollMs: a condition that costs something to ask (a script in the
// page) is asked less often.
inline bool runUntil (const std::function<bool()>& done, double timeoutMs = 30000, int pollMs = 2)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) std::clamp (end - now, 1.0, (double) pollMs));
    }

    return true;
}
} // namespace webtest
