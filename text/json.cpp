/*
 * Builds JSON as UTF-16 text in one growing buffer, escaping strings through append_json_string
 * and placing commas from a small stack. Every value passes through before_value, which decides on
 * the comma from filled_ and after_key_ rather than from the text itself, so the buffer can be
 * emptied in mid-document. Begin and end calls must pair up, and inside an object each value must
 * follow its key; the caller keeps that order.
 */
#include "text/json.h"

#include "text/bytes.h"

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_escape(std::u16string& out, char16_t unit)
{
    out.append(u"\\u");
    append_hex(out, unit, 4);
}

}  // namespace

void append_json_string(std::u16string& out, std::u16string_view text)
{
    out.push_back(u'"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        // Each short escape continues the for loop, so the tests below see only units without one.
        switch (unit) {
        case u'"':
            out.append(u"\\\"");
            continue;
        case u'\\':
            out.append(u"\\\\");
            continue;
        case u'\b':
            out.append(u"\\b");
            continue;
        case u'\f':
            out.append(u"\\f");
            continue;
        case u'\n':
            out.append(u"\\n");
            continue;
        case u'\r':
            out.append(u"\\r");
            continue;
        case u'\t':
            out.append(u"\\t");
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            append_escape(out, unit);
        } else if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // A whole pair is copied as it stands; ++i steps over the low half so that the next
            // round does not take it for a lone one.
            out.push_back(unit);
            out.push_back(text[++i]);
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_escape(out, unit);
        } else {
            out.push_back(unit);
        }
    }
    out.push_back(u'"');
}

void JsonWriter::before_value()
{
    // key() has already written the comma and marked the container filled, so its value adds
    // neither: key a, number 1, key b gives {"a":1,"b":
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back())
            text_.push_back(u',');
        filled_.back() = true;
    }
}

void JsonWriter::begin_object()
{
    before_value();
    text_.push_back(u'{');
    filled_.push_back(false);
}

void JsonWriter::end_object()
{
    filled_.pop_back();
    text_.push_back(u'}');
}

void JsonWriter::begin_array()
{
    before_value();
    text_.push_back(u'[');
    filled_.push_back(false);
}

void JsonWriter::end_array()
{
    filled_.pop_back();
    text_.push_back(u']');
}

void JsonWriter::key(std::u16string_view name)
{
    before_value();
    append_json_string(text_, name);
    text_.push_back(u':');
    after_key_ = true;
}

void JsonWriter::string(std::u16string_view value)
{
    before_value();
    append_json_string(text_, value);
}

void JsonWriter::number(std::int64_t value)
{
    before_value();
    if (value < 0)
        text_.push_back(u'-');
    // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude, 9223372036854775808,
    // has no int64_t form.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char16_t digits[20];
    int count = 0;
    // Digits come out lowest first and are appended in reverse; the do-while lets 0 yield one
    // digit.
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        text_.push_back(digits[--count]);
}

void JsonWriter::boolean(bool value)
{
    before_value();
    text_.append(value ? u"true" : u"false");
}

void JsonWriter::null()
{
    before_value();
    text_.append(u"null");
}

void JsonWriter::member(std::u16string_view name, std::u16string_view value)
{
    key(name);
    string(value);
}

void JsonWriter::json_value(std::u16string_view json)
{
    before_value();
    text_.append(json);
}
