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

    void replaceAll (std::string& s, std::string_view what, std::string_view with)
    {
        for (auto at = s.find (what); at != std::string::npos; at = s.find (what, at + with.size()))
            s.replace (at, what.size(), with);
    }
}

std::string makeBridgeScript (std::string_view initialisationJson)
{
    std::string script (bridgeTemplate);
    replaceAll (script, "@HANDLER@", bridgeMessageHandlerName);
    replaceAll (script, "@INIT@", jsonQuoted (initialisationJson.empty() ? std::string_view ("{}") : initialisationJson));
    return script;
}

std::string makeEmitScript (std::string_view eventName, std::string_view payloadJson)
{
    std::string s = "(function(){var j=window.__JUCE__;if(j&&j.backend)j.backend.emitByBackend(";
    appendQuoted (s, eventName);
    s += ',';
    appendQuoted (s, payloadJson);
    s += ");})();";
    return s;
}

} // namespace osk::web::helper
