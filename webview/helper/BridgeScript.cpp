/*
 * Builds the JavaScript the helper hands to the web view: a bridge script that defines a frozen
 * window.__JUCE__ object (initialisation data and an event backend posting to a named message
 * handler), a keyboard watch script that posts whether the page wants the keys, and short emit
 * scripts that deliver one backend event to the page's listeners. The two templates carry
 * @HANDLER@ and @INIT@ placeholders that replaceAll fills in. An emit script only reaches
 * listeners once the bridge script has run in that page and defined __JUCE__.
 */
#include "BridgeScript.h"

#include "HelperJson.h"

namespace osk::web::helper
{

namespace
{
    // Runs before any script of the page. Everything the page could tamper with (the
    // message handler, JSON, Map) is captured here first, and the object it defines can
    // be neither replaced nor modified.
    constexpr const char* bridgeTemplate = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__JUCE__')) return;

  const handler = window.webkit.messageHandlers.@HANDLER@;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify, parse = JSON.parse;
  const freeze = Object.freeze, isArray = Array.isArray;

  const report = (error) => {
    if (typeof window.reportError === 'function') window.reportError(error);
    else setTimeout(() => { throw error; }, 0);
  };

  const deepFreeze = (value) => {
    if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
      freeze(value);
      for (const key of Object.keys(value)) deepFreeze(value[key]);
    }
    return value;
  };

  let initialisationData;
  try {
    initialisationData = parse(@INIT@);
    if (initialisationData === null || typeof initialisationData !== 'object' || isArray(initialisationData))
      initialisationData = {};
  } catch (e) {
    initialisationData = {};
  }

  const listeners = new Map();   // event name -> Map(id -> function), in the order added
  let nextListenerId = 1;

  const backend = freeze({
    addEventListener(eventName, fn) {
      if (typeof fn !== 'function') throw new TypeError('addEventListener needs a function');
      const name = String(eventName);
      let forName = listeners.get(name);
      if (forName === undefined) { forName = new Map(); listeners.set(name, forName); }
      const id = nextListenerId++;
      forName.set(id, fn);
      return freeze([name, id]);
    },
    removeEventListener(token) {
      if (!isArray(token) || token.length !== 2) return;
      const forName = listeners.get(String(token[0]));
      if (forName !== undefined) forName.delete(token[1]);
    },
    emitEvent(eventName, payload) {
      post(stringify({ name: String(eventName), payload: payload === undefined ? null : payload }));
    },
    emitByBackend(eventName, jsonText) {
      const forName = listeners.get(String(eventName));
      if (forName === undefined || forName.size === 0) return;
      let payload;
      try { payload = parse(jsonText); } catch (e) { report(e); return; }
      for (const fn of Array.from(forName.values())) {
        try { fn(payload); } catch (e) { report(e); }
      }
    }
  });

  Object.defineProperty(window, '__JUCE__', {
    value: freeze({ initialisationData: deepFreeze(initialisationData), backend }),
    writable: false, enumerable: false, configurable: false
  });
})();
)JS";

    // Runs before any script of the page, in every page. It only reads the document; what it
    // posts is the one thing the helper needs to decide where the keyboard belongs.
    constexpr const char* keyboardWatchTemplate = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.@HANDLER@;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const schedule = window.setTimeout.bind(window);

  // Input types whose keys are typed text; buttons, boxes and sliders leave the keys alone.
  const textInputs = new Set(['', 'text', 'search', 'url', 'tel', 'email', 'password', 'number',
                              'date', 'datetime-local', 'month', 'time', 'week']);

  const shown = (el) => el.isConnected && el.getClientRects().length > 0;

  const takesText = (el) => {
    if (el.isContentEditable) return true;
    const tag = el.localName;
    if (tag === 'textarea') return !el.disabled && !el.readOnly;
    if (tag !== 'input') return false;
    return textInputs.has((el.getAttribute('type') || '').toLowerCase()) && !el.disabled && !el.readOnly;
  };

  const modalShown = () => {
    for (const el of document.querySelectorAll('[aria-modal="true"]')) if (shown(el)) return true;
    return false;
  };

  const wantsKeys = () => {
    const el = document.activeElement;
    return (el !== null && el !== document.body && takesText(el) && shown(el)) || modalShown();
  };

  let posted = false, pending = false;

  const wantsNow = () => {
    try { return wantsKeys(); } catch (e) { return false; }
  };

  const send = (value) => {
    posted = value;
    post(value);
  };

  // Giving the keys back waits for the end of the task, so a focus passing from one field
  // to another within it is no gap.
  const update = () => {
    pending = false;
    const now = wantsNow();
    if (now !== posted) send(now);
  };

  const later = () => {
    if (pending) return;
    pending = true;
    schedule(update, 0);
  };

  // Taking them is said at once, before the helper can see anything the page does next (a
  // key typed straight after the click that opened a field). A click says it again even
  // unchanged: the user may have clicked the host in between, and a click back into the
  // page's field brings its keys back.
  const check = (again) => {
    const now = wantsNow();
    if (now && (!posted || again)) send(true);
    else if (now !== posted) later();
  };

  window.addEventListener('focusin', () => check(false), true);
  window.addEventListener('focusout', later, true);
  window.addEventListener('keyup', () => check(false), true);
  // After the page's own click handlers (the bubbling phase), which may have opened a field.
  window.addEventListener('click', () => check(true));
  // A click whose propagation the page stopped: its pointerup is seen here first (capture
  // on the window), and looked at once the page has handled it.
  window.addEventListener('pointerup', () => schedule(() => check(true), 0), true);

  new MutationObserver(() => check(false)).observe(document, {
    subtree: true, attributes: true, attributeFilter: ['hidden', 'aria-modal']
  });
})();
)JS";

    // Replaces every occurrence of what in s, left to right, in place.
    void replaceAll (std::string& s, std::string_view what, std::string_view with)
    {
        // The next search starts just past the inserted text, so text brought in by with is never
        // searched again. For example, "@A@@A@" with "@A@" replaced by "x" finds 0 and gives
        // "x@A@", then searches from 1, finds 1 and gives "xx".
        for (auto at = s.find (what); at != std::string::npos; at = s.find (what, at + with.size()))
            s.replace (at, what.size(), with);
    }
}

// The bridge script for one page, with its message handler name and initialisation data filled in.
std::string makeBridgeScript (std::string_view initialisationJson)
{
    std::string script (bridgeTemplate);
    replaceAll (script, "@HANDLER@", bridgeMessageHandlerName);
    // An empty argument becomes "{}". The text is quoted so that the template's parse receives it
    // as a string. Text that does not parse, or that parses to null, an array or a non-object,
    // leaves the page with an empty object as initialisationData, through the template's own
    // checks.
    replaceAll (script, "@INIT@", jsonQuoted (initialisationJson.empty() ? std::string_view ("{}") : initialisationJson));
    return script;
}

// Only the handler name is filled in here. The watch script returns at once in a page where that
// handler is not registered.
std::string makeKeyboardWatchScript()
{
    std::string script (keyboardWatchTemplate);
    replaceAll (script, "@HANDLER@", keyboardMessageHandlerName);
    return script;
}

// A script that calls emitByBackend with eventName and payloadJson on the page's bridge.
// emitByBackend returns before parsing when the name has no listeners, and reports a payload that
// does not parse instead of calling any listener.
std::string makeEmitScript (std::string_view eventName, std::string_view payloadJson)
{
    // This guard makes the script do nothing in a page where the bridge script never ran, where
    // window.__JUCE__ or its backend is missing.
    std::string s = "(function(){var j=window.__JUCE__;if(j&&j.backend)j.backend.emitByBackend(";
    // The event name goes in as a quoted literal, so no name can break out of the call.
    appendQuoted (s, eventName);
    s += ',';
    // The payload is passed as a string and parsed once inside emitByBackend. Each listener then
    // gets the same parsed value, and a listener that throws is reported without stopping the
    // rest.
    appendQuoted (s, payloadJson);
    // Closes the call and runs the function at once, so the script leaves no names behind in the
    // page.
    s += ");})();";
    return s;
}

} // namespace osk::web::helper
