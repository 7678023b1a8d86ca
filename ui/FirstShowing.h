#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace osk::ui
{

// Calls a function once, the first time a component is showing on screen: visible, with
// every parent visible, in a window on the desktop. Hosts make editors that they never
// show (to learn that there is one, while a session loads, for a menu), so whatever costs
// a process or a reading of the engine waits for this.
class FirstShowing : private juce::ComponentMovementWatcher
{
public:
    FirstShowing (juce::Component& watched, std::function<void()> onFirstShowing);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override            { check(); }
    void componentVisibilityChanged() override      { check(); }
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void check();

    juce::Component& component;
    std::function<void()> callback;
    bool happened = false;
};

} // namespace osk::ui
