#pragma once

// The component's side of the messages exchanged with the helper program
// (the helper's side, and the list of message types, is in helper/WebViewHost.h).

#include "FrameCodec.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>
#include <vector>

namespace osk::web::messages
{

struct InitSettings
{
    juce::uint64 hostWindow = 0;
    juce::Colour background;
    juce::File userDataFolder;
    bool nativeIntegration = false;
    juce::String initialisationJson;   // {key: [values...]} as JSON text
    juce::String allowedOrigin;
};

/** The page's initialisation data: each key once, in first-use order, mapped to the array of
    its values in the order they were registered; written by the framework's JSON writer. */
juce::String makeInitialisationJson (const std::vector<std::pair<juce::String, juce::var>>& data);

wire::Frame makeInit (const InitSettings& settings);
wire::Frame makeNavigate (const juce::String& url);
wire::Frame makeEvaluate (juce::int64 id, const juce::String& script);
wire::Frame makeEmit (const juce::String& eventName, const juce::String& payloadJson);

/** The answer to a resource request; no bytes (or more than a frame can carry) is a 404. */
wire::Frame makeResourceAnswer (juce::int64 id, std::optional<std::pair<std::vector<std::byte>, juce::String>> resource);

/** The frame's JSON as an object, or a void var when it is not one. */
juce::var parse (const wire::Frame& frame);

/** A JSON text of any type (a void var for null, and for text that does not parse). */
juce::var parseValue (const juce::String& json);

} // namespace osk::web::messages
