/*
 * Builds the JSON frames the component sends to the helper and reads the ones it receives. Each
 * make function assembles a DynamicObject through makeObject and serialises it with frameOf; only
 * makeResourceAnswer also fills the binary body. makeInitialisationJson prepares the text that
 * makeInit later carries as one string field.
 */
#include "HelperMessages.h"

#include <algorithm>

namespace osk::web::messages
{

namespace
{
    wire::Frame frameOf (const juce::var& object)
    {
        wire::Frame frame;
        // The object is serialised on a single line, and the frame's body is left empty.
        frame.json = juce::JSON::toString (object, true).toStdString();
        return frame;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The returned var takes over the reference-counted object. A repeated property name keeps
        // the last value.
        auto* object = new juce::DynamicObject();

        for (auto& p : properties)
            object->setProperty (p.first, p.second);

        return juce::var (object);
    }
}

juce::String makeInitialisationJson (const std::vector<std::pair<juce::String, juce::var>>& data)
{
    // The keys are written here rather than as object properties, so that any text
    // (empty, or not a valid identifier) stays exactly the key the page sees.
    std::vector<std::pair<juce::String, juce::Array<juce::var>>> keys;

    for (auto& [key, value] : data)
    {
        // The linear search keeps keys in first-use order: (a,1), (b,2), (a,3) gives a mapped to
        // [1, 3], then b mapped to [2].
        auto found = std::find_if (keys.begin(), keys.end(), [&k = key] (auto& entry) { return entry.first == k; });

        if (found == keys.end())
            found = keys.insert (keys.end(), { key, {} });

        found->second.add (value);
    }

    juce::String json ("{");

    for (auto& [key, values] : keys)
    {
        // "{" has length 1, so every key except the first is preceded by a comma.
        if (json.length() > 1)
            json << ",";

        json << "\n  " << juce::JSON::toString (key) << ": " << juce::JSON::toString (juce::var (values));
    }

    // Empty input gives "{}".
    return json + (keys.empty() ? "}" : "\n}");
}

wire::Frame makeInit (const InitSettings& s)
{
    auto colour = makeObject ({ { "r", (int) s.background.getRed() },
                                { "g", (int) s.background.getGreen() },
                                { "b", (int) s.background.getBlue() },
                                { "a", (int) s.background.getAlpha() } });

    // hostWindow is sent as int64 because var has no unsigned 64-bit type. A default File is sent
    // as an empty string rather than a path.
    return frameOf (makeObject ({ { "type", "init" },
                                  { "hostWindow", (juce::int64) s.hostWindow },
                                  { "background", colour },
                                  { "userDataFolder", s.userDataFolder == juce::File() ? juce::String() : s.userDataFolder.getFullPathName() },
                                  { "nativeIntegration", s.nativeIntegration },
                                  { "initialisationData", s.initialisationJson },
                                  { "allowedOrigin", s.allowedOrigin } }));
}

wire::Frame makeNavigate (const juce::String& url)
{
    return frameOf (makeObject ({ { "type", "navigate" }, { "url", url } }));
}

wire::Frame makeEvaluate (juce::int64 id, const juce::String& script)
{
    return frameOf (makeObject ({ { "type", "eval" }, { "id", id }, { "script", script } }));
}

wire::Frame makeEmit (const juce::String& eventName, const juce::String& payloadJson)
{
    return frameOf (makeObject ({ { "type", "emit" }, { "name", eventName }, { "json", payloadJson } }));
}

wire::Frame makeResourceAnswer (juce::int64 id, std::optional<std::pair<std::vector<std::byte>, juce::String>> resource)
{
    // Bytes over the frame limit are answered as a 404 with text/plain and an empty body, rather
    // than as a frame the writer would refuse.
    const bool found = resource.has_value() && resource->first.size() <= wire::maxBodyBytes;

    auto frame = frameOf (makeObject ({ { "type", "resource" },
                                        { "id", id },
                                        { "status", found ? 200 : 404 },
                                        { "mime", found ? resource->second : juce::String ("text/plain") } }));

    if (found)
        frame.body = std::move (resource->first);

    return frame;
}

juce::var parse (const wire::Frame& frame)
{
    juce::var result;
    // The explicit length means the JSON text needs no terminating zero.
    const auto text = juce::String::fromUTF8 (frame.json.data(), (int) frame.json.size());

    // Valid JSON that is not an object, such as an array or a number, also gives a void var.
    if (juce::JSON::parse (text, result).failed() || ! result.isObject())
        return {};

    return result;
}

juce::var parseValue (const juce::String& json)
{
    return juce::JSON::fromString (json);
}

} // namespace osk::web::messages
