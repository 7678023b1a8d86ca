// Where the keyboard goes with a page embedded in a window: the host's window keeps it,
// and the web view takes the X input focus only while the page has a text field focused or
// a modal dialog shown, with or without native integration. The focus is read back from the
// X server.

#include "WebViewTestSupport.h"

#include <X11/Xlib.h>

using namespace webtest;
using Options = WebBrowserComponent::Options;

namespace
{
    std::vector<std::byte> text (const char* s)
    {
        auto* p = reinterpret_cast<const std::byte*> (s);
        return { p, p + std::strlen (s) };
    }

    Display* testDisplay()
    {
        static Display* display = XOpenDisplay (nullptr);
        return display;
    }

    Window inputFocus()
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus (testDisplay(), &focus, &revert);
        return focus;
    }

    // The helper's own window is the embedded client: it carries the embedding's info.
    bool focusIsInTheView()
    {
        auto* d = testDisplay();
        const auto focus = inputFocus();

        if (focus == None || focus == PointerRoot)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const auto info = XInternAtom (d, "_XEMBED_INFO", False);
        const bool has = XGetWindowProperty (d, focus, info, 0, 2, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
                      && type != None;

        if (data != nullptr)
            XFree (data);

        return has;
    }

    const char* const fieldsPage = R"(<!doctype html>
<input id="text">
<input id="number" type="number">
<input id="check" type="checkbox">
<input id="fixed" value="read only" readonly>
<textarea id="area"></textarea>
<div id="editable" contenteditable="true">edit me</div>
<button id="button">press</button>
<div id="dialog" role="dialog" aria-modal="true" hidden>a dialog</div>
<div id="plain" role="dialog" hidden>not modal</div>)";
}

TEST (Keyboard, TheViewTakesTheFocusOnlyForTextFieldsAndModalDialogs)
{
    TestSite site;
    site.add ("fields.html", text (fieldsPage), "text/html");

    for (const bool nativeIntegration : { false, true })
    {
        SCOPED_TRACE (nativeIntegration ? "with native integration" : "without native integration");

        TestBrowser browser (Options().withNativeIntegrationEnabled (nativeIntegration).withResourceProvider (site.provider()));
        showOnDesktop (browser, 480, 320);
        ASSERT_TRUE (loadPage (browser, "fields.html"));
        const auto hostWindow = (Window) browser.getPeer()->getNativeHandle();

        struct Case
        {
            const char* what;
            const char* open;
            bool takesKeys;
            const char* close;
        };

        const Case cases[] = {
            { "text input",          "document.getElementById('text').focus()",     true,  "document.activeElement.blur()" },
            { "number input",        "document.getElementById('number').focus()",   true,  "document.activeElement.blur()" },
            { "text area",           "document.getElementById('area').focus()",     true,  "document.activeElement.blur()" },
            { "editable element",    "document.getElementById('editable').focus()", true,  "document.activeElement.blur()" },
            { "field hidden",        "document.getElementById('text').focus()",     true,  "document.getElementById('text').hidden = true" },
            { "modal dialog",        "document.getElementById('dialog').hidden = false", true, "document.getElementById('dialog').hidden = true" },
            { "checkbox",            "document.getElementById('check').focus()",    false, "document.activeElement.blur()" },
            { "read-only input",     "document.getElementById('fixed').focus()",    false, "document.activeElement.blur()" },
            { "button",              "document.getElementById('button').focus()",  false, "document.activeElement.blur()" },
            { "dialog, not modal",   "document.getElementById('plain').hidden = false", false, "document.getElementById('plain').hidden = true" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);

            // A window manager gives the host's window the keyboard when it is clicked.
            XSetInputFocus (testDisplay(), hostWindow, RevertToParent, CurrentTime);
            XSync (testDisplay(), False);

            evaluate (browser, c.open);

            if (c.takesKeys)
            {
                EXPECT_TRUE (runUntil (focusIsInTheView)) << "the focus is on " << inputFocus();
            }
            else
            {
                // A page that takes keys says so within the script that focused the field,
                // and the helper moves the focus before it answers: seen by now.
                evaluate (browser, "0");
                EXPECT_EQ (inputFocus(), hostWindow);
            }

            // Closed, or never taken: the host's window has the keyboard.
            evaluate (browser, c.close);
            EXPECT_TRUE (runUntil ([&] { return inputFocus() == hostWindow; })) << "the focus is on " << inputFocus();
        }

        evaluate (browser, "document.getElementById('text').hidden = false");
    }
}
