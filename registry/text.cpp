#include "registry/text.h"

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

std::size_t text_length(const char16_t* text)
{
    return std::u16string_view(text).size();
}
