// The tests' own encodings of what they expect: UTF-16LE bytes, a .reg
// file's bytes, lowercase hex, and text for failure messages. No
// GoogleTest here: the fuzz targets use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Each unit low byte first, with one NUL unit after the text unless
// `terminated` is false: a REG_SZ value as the registry stores it.
inline std::vector<std::uint8_t> utf16_bytes(std::u16string_view text, bool terminated = true)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

// A UTF-16LE file: FF FE, then each unit low byte first. Line ends in
// `text` are written as they are, so CR LF must be given as CR LF.
inline std::string utf16le_file(std::u16string_view text)
{
    std::vector<std::uint8_t> units = utf16_bytes(text, false);
    return "\xFF\xFE" + std::string(units.begin(), units.end());
}

// Two lowercase digits per byte, `separator` between bytes.
inline std::u16string hex_text(const std::uint8_t* data, std::size_t size, std::u16string_view separator = u"")
{
    const char16_t digits[] = u"0123456789abcdef";
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0)
            text += separator;
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0xF]);
    }
    return text;
}

inline std::u16string hex_text(const std::vector<std::uint8_t>& bytes, std::u16string_view separator = u"")
{
    return hex_text(bytes.data(), bytes.size(), separator);
}

// gtest prints std::u16string as numbers; show it as text.
inline std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}
