#pragma once

// What the virtual X screen shows and which windows it has, for the end-to-end tests.
// Plain Xlib, so every test program can use it.

#include <functional>
#include <string>

struct _XDisplay;

namespace uitest
{

// An X window id (the X headers stay out of the tests that use this).
using Window = unsigned long;

// The tests' own connection to the display (nullptr without one), apart from the
// framework's, so their requests never queue behind its traffic.
_XDisplay* testDisplay();

struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

// A screen rectangle as a binary PPM image (empty on failure): a picture for the test
// artefacts that needs no image library to write.
std::string captureScreenPpm (ScreenArea area);

// How many different colours a screen rectangle shows: a few for a plain fill or a
// splash, thousands for the lit three-dimensional module.
int countDistinctColours (ScreenArea area);

// Waits until a screen rectangle shows the same picture for six seconds, pumpMessages
// running in between (an animation has come to rest). False after timeoutMs: the default
// allows for a page that draws a frame every few seconds on two busy cores, where the
// camera's last glide alone takes a minute.
bool waitForStillScreen (ScreenArea area, const std::function<void (int milliseconds)>& pumpMessages, int timeoutMs = 240000);

// The first top-level window on screen (mapped) whose name is title, or 0.
Window findTopLevelWindow (const std::string& title);

// A window's area on the screen; empty when it does not exist.
ScreenArea screenAreaOf (Window window);

// The innermost window below ancestor that is an embedded client (it carries the
// embedding protocol's info property): the web view's own window. 0 when there is none.
Window findEmbeddedView (Window ancestor);

// The innermost window that takes the pointer at a point of the screen (window shapes
// counted), or 0.
Window windowAt (int x, int y);

// A window's parent, or 0.
Window parentWindowOf (Window window);

// Hands the keyboard focus to a top-level window, as a window manager does when the user
// clicks it (the test screens have no window manager).
void focusWindow (Window window);

// The window that has the keyboard focus now (0 for none, 1 for X's PointerRoot).
Window inputFocus();

// Installs a handler that keeps X errors from ending the program (Xlib's default does).
// Under a bare Xvfb the framework's windows ask for window-manager properties and get
// BadAtom errors, which are harmless; any other error is kept for checkXErrors.
void installXErrorHandler();

// The X errors other than BadAtom seen since installXErrorHandler, as text (empty: none).
std::string unexpectedXErrors();

// Keeps an X error for unexpectedXErrors: what the handler does with each error it sees,
// and what the plug-in's error shield is to do with the errors it drops, when the plug-in's
// code runs in the test's process.
void recordXError (int errorCode, int requestCode, unsigned long resourceId);

// Creates the atoms a window manager would have created: the framework only looks them
// up, and without them on a bare screen its windows ignore a close request. Call before
// the program that opens the windows starts.
void createWindowManagerAtoms();

// Moves a top-level window to a point of the screen, as a window manager does when the
// user drags its title bar.
void moveWindow (Window window, int x, int y);

// Asks a top-level window to close, as its title bar's close button would.
void requestClose (Window window);

// A plain window of one colour laid over a screen rectangle, as a menu or another
// program's window lies over it (override-redirect: no window manager places it). Mapped
// when made; 0 when there is no display.
Window mapCover (ScreenArea area, unsigned long rgb);

// Paints a rectangle of a window (in the window's own coordinates) in one colour, from the
// tests' connection, behind the back of whoever draws that window; returns once it is done.
// What is there afterwards shows whether the window's owner has drawn the rectangle again.
void fillInWindow (Window window, ScreenArea area, unsigned long rgb);

// Takes a cover away (the windows below are told to draw what it hid), and returns once
// the X server has done so; then destroys it.
void removeCover (Window cover);

} // namespace uitest
