// The registry compares key names through the system's uppercase table, the
// table CompareStringOrdinal uses when it ignores case.
#include "progid/key_names.h"

#include <windows.h>

bool same_key_name(std::u16string_view a, std::u16string_view b)
{
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}
