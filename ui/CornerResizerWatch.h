#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace osk::ui
{

class Vantro500WebPanel;

// Keeps the editor's corner resizer usable above the page. The framework paints the
// resizer into the editor's window, where the web view's own window would cover it and
// take its pointer input; so this follows the resizer's bounds and visibility and hands
// the panel the square to leave uncovered (nothing while the resizer is hidden).
class CornerResizerWatch : private juce::ComponentListener
{
public:
    explicit CornerResizerWatch (Vantro500WebPanel& panel);
    ~CornerResizerWatch() override;

    // Follows resizer from now on (nullptr: none).
    void watch (juce::Component* resizer);

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override   { update(); }
    void componentVisibilityChanged (juce::Component&) override            { update(); }
    void componentBeingDeleted (juce::Component&) override;
    void update();

    Vantro500WebPanel& panel;
    juce::Component* resizer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CornerResizerWatch)
};

} // namespace osk::ui
