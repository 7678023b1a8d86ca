/*
 * Sends fake pointer and key events through the XTest extension on the shared connection from
 * testDisplay, and syncs after each action so the server has taken the events before the call
 * returns. dragPointer builds on the pointer calls; typeText maps each character to a keysym name
 * for tapKey, which finds the keycode and whether shift must be held. Without a display every call
 * does nothing.
 */
#include "XTestInput.h"
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>

namespace uitest
{

namespace
{
Display* display() { return testDisplay(); }

void flush()
{
    if (auto* d = display())
        XSync (d, False);
}

// A keycode of 0 means the keysym has no key in the current keymap; such events are skipped rather
// than sent.
void keyEvent (KeyCode code, bool down)
{
    if (auto* d = display(); d != nullptr && code != 0)
        XTestFakeKeyEvent (d, code, down ? True : False, CurrentTime);
}

// Only punctuation whose keysym name differs from the character is listed; letters, digits and
// anything else fall to the default.
const char* keysymNameFor (char c)
{
    switch (c)
    {
        case ' ': return "space";
        case '-': return "minus";
        case '+': return "plus";
        case '.': return "period";
        case ',': return "comma";
        case '_': return "underscore";
        case '/': return "slash";
        case '#': return "numbersign";
        default:  return nullptr;
    }
}
} // namespace

// A screen number of -1 moves the pointer on its current screen.
void movePointerTo (int x, int y)
{
    if (auto* d = display())
        XTestFakeMotionEvent (d, -1, x, y, CurrentTime);

    flush();
}

void pressButton (int button)
{
    if (auto* d = display())
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);

    flush();
}

void releaseButton (int button)
{
    if (auto* d = display())
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);

    flush();
}

// From (0,0) to (60,30) in 6 steps the pointer passes (10,5), (20,10) and so on, and ends exactly
// at (60,30), as the last step's fraction is steps/steps. With zero steps the release comes at the
// start point.
void dragPointer (int fromX, int fromY, int toX, int toY, int steps)
{
    movePointerTo (fromX, fromY);
    pressButton (1);

    // The X server keeps the events in order: each step reaches the window before the release.
    for (int step = 1; step <= steps; ++step)
        movePointerTo (fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);

    releaseButton (1);
}

// An unknown name gives keycode 0, and then nothing is pressed.
void tapKey (const std::string& keysymName)
{
    auto* d = display();

    if (d == nullptr)
        return;

    const auto sym = XStringToKeysym (keysymName.c_str());
    const auto code = XKeysymToKeycode (d, sym);

    // A keysym on the shifted level of its key needs shift held.
    const bool shifted = code != 0 && XkbKeycodeToKeysym (d, code, 0, 0) != sym && XkbKeycodeToKeysym (d, code, 0, 1) == sym;
    const auto shift = XKeysymToKeycode (d, XK_Shift_L);

    if (shifted)
        keyEvent (shift, true);

    keyEvent (code, true);
    keyEvent (code, false);

    if (shifted)
        keyEvent (shift, false);

    flush();
}

void tapKeyWith (const std::string& modifierKeysymName, const std::string& keysymName)
{
    auto* d = display();

    if (d == nullptr)
        return;

    const auto modifier = XKeysymToKeycode (d, XStringToKeysym (modifierKeysymName.c_str()));
    keyEvent (modifier, true);
    tapKey (keysymName);
    keyEvent (modifier, false);
    flush();
}

// Characters with neither a listed keysym name nor a letter or digit are dropped; an uppercase
// letter is its own keysym, which tapKey presses with shift.
void typeText (const std::string& text)
{
    for (const char c : text)
    {
        if (const auto* name = keysymNameFor (c))
            tapKey (name);
        else if (std::isalnum ((unsigned char) c))
            tapKey (std::string (1, c));
    }
}

} // namespace uitest
