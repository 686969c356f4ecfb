// The registry interface before <windows.h>: it compiles, and every number
// the interface names is the one Win32 gives the same name.
#include "registry/registry.h"

// Expanded once before <windows.h> (the interface's constants) and once
// after it (the Win32 macros of the same names).
#define REGISTRY_NUMBERS                                                                                               \
    ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,              \
        ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY, ERROR_CRC, ERROR_GEN_FAILURE, ERROR_SHARING_VIOLATION,             \
        ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER, ERROR_DISK_FULL, ERROR_BAD_PATHNAME, ERROR_ALREADY_EXISTS,       \
        ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_STACK_OVERFLOW,                        \
        ERROR_REGISTRY_CORRUPT, ERROR_KEY_DELETED, KEY_QUERY_VALUE, KEY_SET_VALUE, KEY_CREATE_SUB_KEY,                 \
        KEY_ENUMERATE_SUB_KEYS, KEY_READ, KEY_WRITE, KEY_ALL_ACCESS, DELETE, REG_OPTION_OPEN_LINK, REG_NONE, REG_SZ,   \
        REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_LINK, REG_MULTI_SZ, REG_QWORD, KEY_WOW64_64KEY

namespace {

constexpr long long OURS[] = {REGISTRY_NUMBERS};

}  // namespace

#include <windows.h>

namespace {

constexpr long long WIN32_VALUES[] = {REGISTRY_NUMBERS};

constexpr bool same_numbers()
{
    static_assert(sizeof OURS == sizeof WIN32_VALUES);
    for (std::size_t i = 0; i < sizeof OURS / sizeof OURS[0]; ++i) {
        if (OURS[i] != WIN32_VALUES[i])
            return false;
    }
    return true;
}

static_assert(same_numbers(), "a registry constant differs from Win32's");

}  // namespace
