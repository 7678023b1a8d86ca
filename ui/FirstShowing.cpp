/*
 * Fires a callback once, when the watched component first shows.
 */
#include "FirstShowing.h"

namespace osk::ui
{

FirstShowing::FirstShowing (juce::Component& watched, std::function<void()> onFirstShowing)
    : juce::ComponentMovementWatcher (&watched),
      component (watched),
      callback (std::move (onFirstShowing))
{}

void FirstShowing::check()
{
    if (happened || ! component.isShowing())
        return;

    // Set before the call, so a re-entrant check cannot run it twice.
    happened = true;

    if (callback != nullptr)
        callback();
}

} // namespace osk::ui
