#include "text/format.h"

#include <cstddef>

#include "text/bytes.h"

namespace {

// Where formatted text goes: a growing string, or a caller's fixed buffer
// that keeps what fits and notes what did not.
struct StringSink {
    std::u16string& text;
    void push_back(char16_t unit) { text.push_back(unit); }
    void append(std::u16string_view part) { text.append(part); }
};

struct BufferSink {
    char16_t* buffer;
    std::size_t room;  // units left before the terminator's place
    std::size_t length = 0;
    bool cut = false;

    void push_back(char16_t unit)
    {
        if (length < room)
            buffer[length++] = unit;
        else
            cut = true;
    }
    void append(std::u16string_view part)
    {
        std::size_t taken = part.size() < room - length ? part.size() : room - length;
        part.copy(buffer + length, taken);
        length += taken;
        cut = cut || taken < part.size();
    }
};

template <typename Sink>
void append_decimal(Sink& out, std::int32_t value)
{
    std::int64_t wide = value;
    if (wide < 0) {
        out.push_back(u'-');
        wide = -wide;
    }
    char16_t reversed[12];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char16_t>(u'0' + wide % 10);
        wide /= 10;
    } while (wide != 0);
    while (count > 0)
        out.push_back(reversed[--count]);
}

template <typename Sink>
void append_argument(Sink& out, const FormatArg& arg, std::u16string_view conversion)
{
    if (conversion == u"s" && arg.kind == FormatArg::Kind::text)
        out.append(arg.text);
    else if (conversion == u"c" && arg.kind == FormatArg::Kind::unit)
        out.push_back(static_cast<char16_t>(arg.number));
    else if (conversion == u"ld" && arg.kind != FormatArg::Kind::text)
        append_decimal(out, static_cast<std::int32_t>(arg.number));
    else if (conversion == u"02x" && arg.kind != FormatArg::Kind::text)
        append_hex(out, static_cast<std::uint32_t>(arg.number), 2);
    else if (conversion == u"08x" && arg.kind != FormatArg::Kind::text)
        append_hex(out, static_cast<std::uint32_t>(arg.number), 8);
    else if (conversion == u"08X" && arg.kind != FormatArg::Kind::text)
        append_hex(out, static_cast<std::uint32_t>(arg.number), 8, true);
    else {
        // A mismatch is a programming error; show it rather than guess.
        out.append(u"%");
        out.append(conversion);
    }
}

// Length of the conversion at the start of `rest` (after the '%').
std::size_t conversion_length(std::u16string_view rest)
{
    for (std::u16string_view conversion : {u"ld", u"02x", u"08x", u"08X", u"s", u"c"}) {
        if (rest.substr(0, conversion.size()) == conversion)
            return conversion.size();
    }
    return 0;
}

template <typename Sink>
void format_into(Sink& out, std::u16string_view format, FormatArgs args)
{
    const FormatArg* next = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        char16_t unit = format[i++];
        if (unit != u'%') {
            out.push_back(unit);
            continue;
        }
        if (i < format.size() && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        std::size_t length = conversion_length(format.substr(i));
        if (length == 0 || next == args.end()) {
            out.push_back(u'%');
            continue;
        }
        append_argument(out, *next++, format.substr(i, length));
        i += length;
    }
}

}  // namespace

void append_formatted(std::u16string& out, std::u16string_view format, FormatArgs args)
{
    StringSink sink{out};
    format_into(sink, format, args);
}

std::u16string format_text(std::u16string_view format, FormatArgs args)
{
    std::u16string out;
    append_formatted(out, format, args);
    return out;
}

std::int32_t format_bounded_args(char16_t* buffer, std::size_t capacity, std::u16string_view format, FormatArgs args)
{
    if (capacity == 0 || capacity > 2147483647u)
        return STRSAFE_E_INVALID_PARAMETER;
    BufferSink sink{buffer, capacity - 1};
    format_into(sink, format, args);
    buffer[sink.length] = u'\0';
    return sink.cut ? STRSAFE_E_INSUFFICIENT_BUFFER : STRSAFE_OK;
}
