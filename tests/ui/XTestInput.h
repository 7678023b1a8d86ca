#pragma once

// Real pointer and key input for the end-to-end tests: events made by the X server's test
// extension, which reach whatever window is under the pointer or has the input focus,
// exactly as a user's would. Plain Xlib, so every test program can use it.

#include <string>

namespace uitest
{

// Moves the pointer to a point of the screen.
void movePointerTo (int x, int y);

// Presses or releases a pointer button (1 left, 2 middle, 3 right) where the pointer is.
void pressButton (int button);
void releaseButton (int button);

// A left-button drag: pressed at one point, moved to another in even steps, released.
void dragPointer (int fromX, int fromY, int toX, int toY, int steps = 6);

// Presses and releases a key named by its X keysym name ("Return", "a", "minus", "BackSpace").
void tapKey (const std::string& keysymName);

// Presses and releases a key with a modifier held, both named by X keysym names
// ("Control_L" and "s" make a Ctrl+S).
void tapKeyWith (const std::string& modifierKeysymName, const std::string& keysymName);

// Types text made of printable ASCII characters, shift included where needed.
void typeText (const std::string& text);

} // namespace uitest
