// UTF-16 text helpers. Case is ignored by folding only A-Z onto a-z, the
// rule for command words, root names, "-force", answers and search terms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline char16_t fold_ascii(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

bool equals_ignore_case(std::u16string_view a, std::u16string_view b);

// The components of a key path; empty ones are skipped, as the registry
// skips them: "a\\b\" names the key b below a.
std::vector<std::u16string_view> split_key_path(std::u16string_view path);

// Length of a NUL-terminated UTF-16 string (wcslen is 32-bit on Linux).
std::size_t text_length(const char16_t* text);

// The most of a path or line from a file that a message quotes, so that a
// hostile file's refusal stays one short line.
inline constexpr std::size_t QUOTED_UNITS = 200;

// `text` as a message quotes it: whole when it has at most QUOTED_UNITS
// units, else its first QUOTED_UNITS (one less rather than half a
// surrogate pair) and U+2026 HORIZONTAL ELLIPSIS.
std::u16string quoted_cut(std::u16string_view text);
