// Little-endian bytes and lowercase hexadecimal, written one way: registry
// data, UTF-16LE files and the hex the tool writes and reads have the same
// bytes on both hosts, whatever the host's own byte order.
#pragma once

#include <cstdint>

// The UTF-16 unit of the two bytes at `bytes`, low byte first.
template <typename Byte>
constexpr char16_t read_utf16le_unit(const Byte* bytes)
{
    static_assert(sizeof(Byte) == 1);
    return static_cast<char16_t>(static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8);
}

// The 32-bit number of the four bytes at `bytes`, low byte first.
template <typename Byte>
constexpr std::uint32_t read_u32le(const Byte* bytes)
{
    static_assert(sizeof(Byte) == 1);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// Writes `unit` at `at`, low byte first; the place after it.
template <typename Byte>
constexpr Byte* put_utf16le_unit(Byte* at, char16_t unit)
{
    static_assert(sizeof(Byte) == 1);
    *at++ = static_cast<Byte>(unit & 0xFF);
    *at++ = static_cast<Byte>(unit >> 8);
    return at;
}

// Appends to a container of bytes, low byte first.
template <typename Bytes>
void append_utf16le_unit(Bytes& out, char16_t unit)
{
    using Byte = typename Bytes::value_type;
    static_assert(sizeof(Byte) == 1);
    out.push_back(static_cast<Byte>(unit & 0xFF));
    out.push_back(static_cast<Byte>(unit >> 8));
}

template <typename Bytes>
void append_u32le(Bytes& out, std::uint32_t value)
{
    using Byte = typename Bytes::value_type;
    static_assert(sizeof(Byte) == 1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<Byte>((value >> (8 * i)) & 0xFF));
}

// The lowercase hexadecimal digit of the low four bits of `value`.
constexpr char16_t hex_digit(unsigned value) { return u"0123456789abcdef"[value & 0xF]; }
constexpr char16_t upper_hex_digit(unsigned value) { return u"0123456789ABCDEF"[value & 0xF]; }

// `value` in hexadecimal (lowercase unless `upper`), at least `digits`
// digits (zeros in front) and at least one; `out` takes units by push_back.
template <typename Out>
void append_hex(Out& out, std::uint32_t value, int digits, bool upper = false)
{
    int shown = digits > 1 ? digits : 1;
    while (shown < 8 && (value >> (4 * shown)) != 0)
        ++shown;
    for (int i = shown - 1; i >= 0; --i)
        out.push_back(i >= 8 ? u'0' : upper ? upper_hex_digit(value >> (4 * i)) : hex_digit(value >> (4 * i)));
}

// A byte as its two lowercase hexadecimal digits.
template <typename Out>
void append_hex_byte(Out& out, std::uint8_t byte)
{
    out.push_back(hex_digit(byte >> 4));
    out.push_back(hex_digit(byte));
}

// True, with its value, for a hexadecimal digit of either case; `value`
// is left alone otherwise.
constexpr bool parse_hex_digit(char16_t unit, unsigned& value)
{
    if (unit >= u'0' && unit <= u'9')
        value = unit - u'0';
    else if (unit >= u'a' && unit <= u'f')
        value = unit - u'a' + 10;
    else if (unit >= u'A' && unit <= u'F')
        value = unit - u'A' + 10;
    else
        return false;
    return true;
}
