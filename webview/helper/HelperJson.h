#pragma once

// The helper program's small JSON reader and string quoting. The helper links no
// framework, and the messages it reads are flat objects, so a compact reader is
// all it needs. It accepts exactly what the component's JSON writer produces,
// including its "\a" escape and its \uXXXX surrogate pairs for characters
// outside the basic plane.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace osk::web::helper
{

struct JsonValue
{
    enum class Type { null, boolean, number, string, array, object };

    Type type = Type::null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    /** The member with this key, or nullptr (also when this is not an object). */
    const JsonValue* find (std::string_view key) const;

    std::string getString (std::string_view key, std::string fallback = {}) const;
    double getNumber (std::string_view key, double fallback = 0.0) const;
    bool getBool (std::string_view key, bool fallback = false) const;
};

/** Parses one JSON value (surrounding white space allowed). nullopt for anything that is
    not valid JSON, nests deeper than 200 levels, or has trailing text. */
std::optional<JsonValue> parseJson (std::string_view text);

/** Appends text as a quoted JSON string. Quotes, backslashes and control characters are
    escaped; other characters stay as UTF-8; invalid UTF-8 becomes U+FFFD. The result is
    also a valid JavaScript string literal. */
void appendQuoted (std::string& out, std::string_view text);

std::string jsonQuoted (std::string_view text);

} // namespace osk::web::helper
