#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::test {

// A JSON value as a test reads it back: strict parsing (RFC 8259, no trailing commas, no
// comments, nothing after the value), so that a document the tool writes is checked as any
// JSON reader would take it.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's value, UTF-8
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> keys;  // the members' keys in document order

    // The member `key`; a null value when there is none (or this is no object).
    const JsonValue& operator[](const std::string& key) const;
    bool Has(const std::string& key) const { return members.count(key) != 0; }
};

// The value of `text`, or none (with `error` saying where) when it is no valid JSON.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace quor::test
