#include "registry/status_text.h"

#include <windows.h>

// English where the system has it, so that the text suits the messages
// around it; the system's language else.
bool host_status_text(Status status, std::u16string& text)
{
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t buffer[512];
    DWORD units = FormatMessageW(flags, nullptr, static_cast<DWORD>(status),
                                 MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 512, nullptr);
    if (units == 0)
        units = FormatMessageW(flags, nullptr, static_cast<DWORD>(status), 0, buffer, 512, nullptr);
    while (units > 0 && (buffer[units - 1] == L'\r' || buffer[units - 1] == L'\n' || buffer[units - 1] == L' '))
        --units;
    text.assign(reinterpret_cast<const char16_t*>(buffer), units);
    return units > 0;
}
