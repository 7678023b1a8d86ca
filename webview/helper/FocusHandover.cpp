#include "FocusHandover.h"

namespace osk::web::helper
{

bool FocusHandover::take (Focus now) noexcept
{
    // Already ours (taken before, or given to us by the embedder): nothing to remember, and
    // what was remembered still stands.
    if (now.isOurs)
        return false;

    // A focus of None would leave the keyboard dead when given back; PointerRoot is what X
    // itself falls back to.
    previous = now.window == none ? pointerRoot : now.window;
    return true;
}

FocusHandover::WindowId FocusHandover::giveBack (Focus now) noexcept
{
    const auto held = previous;
    previous = none;

    // The user may have moved the focus elsewhere (clicked the host) meanwhile: that stays.
    return now.isOurs ? held : none;
}

FocusHandover::KeyRoute FocusHandover::route (bool pageTakesKeys, Focus now) const noexcept
{
    if (pageTakesKeys)
        return {};

    // The key came past a focus on another window (one of our ancestors): that window's.
    if (! now.isOurs && now.window != none && now.window != pointerRoot)
        return { false, now.window };

    // The focus is still ours though the page wants no keys: the window we took it from.
    if (now.isOurs && previous != none && previous != pointerRoot)
        return { false, previous };

    // No focus window to hand it to (the pointer decides under PointerRoot): the page may
    // have it, as it would without us.
    return {};
}

} // namespace osk::web::helper
