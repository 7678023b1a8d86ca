#pragma once

#include <cstdint>

namespace osk::web::helper
{

/**
    Where the keyboard belongs while the page is embedded in a host's window: the decisions
    only, free of X calls, so they can be checked on their own.

    The host keeps the keyboard unless the page takes typed keys (a text field or a modal
    dialog). When the page starts taking them the helper moves the X input focus to its own
    window, remembering the window that held it; when the page stops, the focus goes back
    there, but only if it is still the helper's: a focus the user has since moved elsewhere
    stays where it is.

    A key can also reach the helper's window without the focus: X hands a key typed over the
    page to the innermost window under the pointer when the focus is on one of its ancestors
    (a host's top-level window). Such a key is forwarded to the focus window, as if the
    page were not there.

    Window ids are X ids; 0 is X's None and 1 its PointerRoot.
*/
class FocusHandover
{
public:
    using WindowId = std::uint64_t;
    static constexpr WindowId none = 0, pointerRoot = 1;

    /** The X focus as it is now: its window, and whether that window is one of the helper's. */
    struct Focus
    {
        WindowId window = none;
        bool isOurs = false;
    };

    /** The page starts taking keys. True: the helper should move the focus to its window. */
    bool take (Focus now) noexcept;

    /** The page stops taking keys. The window to give the focus to, or none for no change. */
    WindowId giveBack (Focus now) noexcept;

    /** Where a key that reached the helper's window goes: to the page (forwardTo none),
        or to another window. */
    struct KeyRoute
    {
        bool toPage = true;
        WindowId forwardTo = none;
    };

    KeyRoute route (bool pageTakesKeys, Focus now) const noexcept;

    /** The window that held the focus before the helper took it (none while it does not hold it). */
    WindowId heldBefore() const noexcept   { return previous; }

    /** Forgets the window to give back to (the page went away). */
    void reset() noexcept                  { previous = none; }

private:
    WindowId previous = none;
};

} // namespace osk::web::helper
