/*
 * Converts between UTF-16 and UTF-8, replacing what cannot be decoded with U+FFFD instead of
 * failing. Each direction works out one code point at a time and hands it to put_code_point or
 * put_utf16, which do no checks of their own. For input arriving in pieces, the caller of
 * append_utf16 keeps the bytes beyond the returned count, puts them before the next piece and sets
 * at_end on the last.
 */
#include "text/utf8.h"

namespace {

void put_code_point(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void put_utf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
}

// Leads 0xC0 and 0xC1 could only start overlong forms and those from 0xF5 up would exceed
// U+10FFFF, so they get 0, as do continuation bytes.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

void append_utf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            put_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            put_code_point(out, 0xFFFD);
        } else {
            put_code_point(out, unit);
        }
    }
}

std::size_t append_utf16(std::u16string& out, std::string_view bytes, bool at_end)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = sequence_length(lead);
        if (length == 0) {
            put_utf16(out, 0xFFFD);
            ++i;
            continue;
        }
        if (i + length > bytes.size()) {
            if (!at_end)
                break;
            put_utf16(out, 0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        char32_t cp = length == 1 ? lead : (lead & (0x7F >> length));
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Two-byte forms need no test, since sequence_length starts them at 0xC2.
        bool overlong = (length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!valid || overlong || (cp >= 0xD800 && cp <= 0xDFFF)) {
            put_utf16(out, 0xFFFD);
            // Advancing one byte, not length, keeps valid characters after a broken lead: E2 41 42
            // gives U+FFFD, A, B.
            ++i;
            continue;
        }
        put_utf16(out, cp);
        i += length;
    }
    return i;
}
