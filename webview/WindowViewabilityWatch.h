#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace osk::web
{

/**
    Tells when a component can be seen on screen and when it no longer can: showing in the
    framework's sense (visible, with every parent, in a window), and that window viewable
    in the X server's, every window above it mapped.

    Hosts hide an editor by unmapping their own window above it, which the framework does
    not notice. So the component's window and its ancestors are watched for being mapped,
    unmapped, reparented or destroyed, on a connection to the X server of our own (an event
    mask belongs to the connection that sets it, so the host's masks and the framework's
    stay as they are). The connection is read when it has something to say, through the
    framework's event loop: no timer, and no thread.

    Meant for the rare times that something must follow the window while no web view does
    (a page that has stopped); it lives on the message thread.
*/
class WindowViewabilityWatch : private juce::ComponentMovementWatcher
{
public:
    /** onChange is called on the message thread, whenever the component goes from seen
        to unseen or back; a window hidden and shown again before the watch could look is
        still told as both. onChange must not delete the watch. */
    WindowViewabilityWatch (juce::Component& component, std::function<void (bool isSeen)> onChange);
    ~WindowViewabilityWatch() override;

    bool isSeen() const noexcept     { return seen; }

private:
    struct Connection;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void watchWindowAndAncestors();
    void readEvents();
    void update();
    bool readSeen() const;

    juce::Component& component;
    std::function<void (bool)> onChange;
    std::unique_ptr<Connection> connection;
    unsigned long window = 0;
    std::vector<unsigned long> watched;
    bool seen = false;

    JUCE_DECLARE_NON_COPYABLE (WindowViewabilityWatch)
};

} // namespace osk::web
