#pragma once

#include <string>
#include <string_view>

namespace osk::web::helper
{

/** Name of the WebKit script message handler that carries page events to the helper. */
constexpr const char* bridgeMessageHandlerName = "oskWebViewBridge";

/** Name of the script message handler through which the page says whether it takes typed
    keys now (a boolean). Internal to the web view layer: the page never names it. */
constexpr const char* keyboardMessageHandlerName = "oskWebViewKeyboard";

/**
    The script injected at document start when native integration is enabled. It defines
    a frozen window.__JUCE__ = { initialisationData, backend } for the page:
      - initialisationData maps each key to the array of values registered under it
        (initialisationJson is that object as JSON text; if it does not parse, the map is empty);
      - backend.addEventListener (name, fn) returns a token for removeEventListener (token);
      - backend.emitEvent (name, payload) posts {name, payload} as JSON text to the helper;
      - backend.emitByBackend (name, jsonText) is how native events arrive: the text is
        parsed once and handed to every listener of that name in the order they were added.
*/
std::string makeBridgeScript (std::string_view initialisationJson);

/**
    The script injected at document start into every page, with or without native
    integration. It tells the helper, through keyboardMessageHandlerName, whether the page
    takes typed keys: while the focused element is a shown, editable text field, or while a
    modal dialog (an element with aria-modal="true") is shown. Taking keys is posted at
    once; giving them back after the task that did it, so a focus passing from one field to
    another within a task is never seen as a gap. Mutations of the hidden attribute are
    watched too: a field or dialog that is hidden gives the keys back without a focus change.
    A click while the page takes keys posts true again, so the helper can take back a focus
    the user moved away.
*/
std::string makeKeyboardWatchScript();

/** A statement that delivers one native event to the page, doing nothing when the page has
    no bridge (native integration off, or a page that is not ours). */
std::string makeEmitScript (std::string_view eventName, std::string_view payloadJson);

} // namespace osk::web::helper
