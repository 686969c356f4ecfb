// JSON text (RFC 8259) for the --json document, as UTF-16 that the console
// layer writes out as UTF-8. Strings are escaped exactly: quote, backslash
// and the control characters U+0000..U+001F; a surrogate that is not half
// of a pair (a registry name may hold one) becomes its \uXXXX escape, so
// the output is valid UTF-8 and the unit is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void append_json_string(std::u16string& out, std::u16string_view text);

// Writes values, objects and arrays with their commas into a text that its
// owner may take at any time (streamed output), so memory stays flat.
class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // An object's member name; its value follows.
    void key(std::u16string_view name);
    void string(std::u16string_view value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();
    // A value that another writer already wrote as JSON text.
    void json_value(std::u16string_view json);
    // A member with a string value.
    void member(std::u16string_view name, std::u16string_view value);

    std::u16string& text() { return text_; }

private:
    void before_value();

    std::u16string text_;
    // Per open container: whether it holds an item yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};
