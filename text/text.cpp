/*
 * Compares, splits, measures and shortens UTF-16 text held in views.
 */
#include "text/text.h"

bool equals_ignore_case(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i]))
            return false;
    }
    return true;
}

std::vector<std::u16string_view> split_key_path(std::u16string_view path)
{
    // The parts are views into the caller's text, which must outlive them.
    std::vector<std::u16string_view> parts;
    while (!path.empty()) {
        std::size_t cut = path.find(u'\\');
        // With no backslash left, cut is npos and substr takes the whole rest.
        std::u16string_view part = path.substr(0, cut);
        if (!part.empty())
            parts.push_back(part);
        path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
    }
    return parts;
}

std::size_t text_length(const char16_t* text) { return std::u16string_view(text).size(); }

std::u16string quoted_cut(std::u16string_view text)
{
    if (text.size() <= QUOTED_UNITS)
        return std::u16string(text);
    std::size_t kept = QUOTED_UNITS;
    // A high surrogate at index 199 would lose its low half, so 199 units stay.
    if (text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF)
        --kept;
    return std::u16string(text.substr(0, kept)) + u"\u2026";
}
