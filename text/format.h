// Our own printf-style formatter for the conversions the tool uses, so the
// text is the same on both hosts: %s (UTF-16 text), %c (one UTF-16 unit),
// %ld (signed 32-bit decimal), %02x and %08x (unsigned hexadecimal,
// lowercase, zero-padded) and %%.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct FormatArg {
    enum class Kind { text, unit, number };
    Kind kind;
    std::u16string_view text;
    std::int64_t number;

    FormatArg(std::u16string_view value) : kind(Kind::text), text(value), number(0) {}
    FormatArg(const std::u16string& value) : kind(Kind::text), text(value), number(0) {}
    FormatArg(const char16_t* value) : kind(Kind::text), text(value ? value : u"(null)"), number(0) {}
    FormatArg(char16_t value) : kind(Kind::unit), number(value) {}
    FormatArg(int value) : kind(Kind::number), number(value) {}
    FormatArg(unsigned value) : kind(Kind::number), number(value) {}
    FormatArg(long value) : kind(Kind::number), number(value) {}
    FormatArg(unsigned long value) : kind(Kind::number), number(static_cast<std::int64_t>(value)) {}
    FormatArg(long long value) : kind(Kind::number), number(value) {}
    FormatArg(unsigned long long value) : kind(Kind::number), number(static_cast<std::int64_t>(value)) {}
};

using FormatArgs = std::initializer_list<FormatArg>;

// Appends the formatted text to `out`.
void append_formatted(std::u16string& out, std::u16string_view format, FormatArgs args);

std::u16string format_text(std::u16string_view format, FormatArgs args);

// Statuses of format_bounded, those of StringCchPrintfW.
inline constexpr std::int32_t STRSAFE_OK = 0;
inline constexpr std::int32_t STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<std::int32_t>(0x8007007Au);
inline constexpr std::int32_t STRSAFE_E_INVALID_PARAMETER = static_cast<std::int32_t>(0x80070057u);

// Formats into `buffer` of `capacity` units, terminator included, with the
// cutting rules of StringCchPrintfW: a result that does not fit is cut to
// capacity - 1 units and terminated; a capacity of 0 or over INT32_MAX
// writes nothing.
std::int32_t format_bounded_args(char16_t* buffer, std::size_t capacity, std::u16string_view format, FormatArgs args);

template <typename... Args>
std::int32_t format_bounded(char16_t* buffer, std::size_t capacity, std::u16string_view format, const Args&... args)
{
    return format_bounded_args(buffer, capacity, format, {FormatArg(args)...});
}
