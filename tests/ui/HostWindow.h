#pragma once

// A host's plug-in window: a plain top-level X window of the test's making that an editor
// is put into, as a host puts it into its own. The host hides the editor behind the
// framework's back by unmapping this window (Ardour's close button does just that).

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{

class HostWindow
{
public:
    // Mapped at (x, y) of the screen, the editor's default size; 0 when there is no display.
    HostWindow (int x, int y, int width = 640, int height = 880);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    // Puts the editor into the window, at its top left, and shows it.
    void embed (juce::Component& editor);

    void setMapped (bool mapped);

    unsigned long getWindow() const noexcept   { return window; }

private:
    unsigned long window = 0;
};

} // namespace uitest
