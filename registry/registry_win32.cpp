// The Windows backend: each call forwards to advapi32 (the delete of a key
// itself to ntdll) and does nothing else.
#include "registry/registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "registry/wide_win32.h"
#include "registry/wine.h"

namespace {

HKEY to_hkey(RegKey key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

Status reg_open_key_ex(RegKey parent, const char16_t* path, std::uint32_t options, std::uint32_t access, RegKey* out)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(to_hkey(parent), wide(path), options, access, &key);
    *out = reinterpret_cast<RegKey>(key);
    return status;
}

Status reg_close_key(RegKey key) { return RegCloseKey(to_hkey(key)); }

Status reg_create_key(RegKey parent, const char16_t* path, std::uint32_t access, RegKey* out)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(to_hkey(parent), wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                  &key, nullptr);
    *out = reinterpret_cast<RegKey>(key);
    return status;
}

Status reg_delete_tree(RegKey parent, const char16_t* path) { return RegDeleteTreeW(to_hkey(parent), wide(path)); }

// advapi32 has no call that deletes a link itself: RegDeleteKeyW opens the
// key by name and so follows the link. NtDeleteKey works on the handle.
Status reg_delete_key_itself(RegKey key)
{
    using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
    using NtStatusToErrorFn = ULONG(WINAPI*)(LONG);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return ERROR_GEN_FAILURE;
    auto nt_delete_key = reinterpret_cast<NtDeleteKeyFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDeleteKey")));
    auto to_error =
        reinterpret_cast<NtStatusToErrorFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    if (!nt_delete_key || !to_error)
        return ERROR_GEN_FAILURE;
    return static_cast<Status>(to_error(nt_delete_key(to_hkey(key))));
}

// KEY_VALUE_PARTIAL_INFORMATION: TitleIndex, Type, DataLength, then Data.
Status reg_query_value_whole(RegKey key, const char16_t* value_name, std::uint32_t* type,
                             std::vector<std::uint8_t>& buffer, std::size_t* offset, std::uint32_t* size)
{
    struct CountedName {
        USHORT length;
        USHORT capacity;
        const wchar_t* text;
    };
    using NtQueryValueKeyFn = LONG(WINAPI*)(HANDLE, CountedName*, int, void*, ULONG, ULONG*);
    using NtStatusToErrorFn = ULONG(WINAPI*)(LONG);
    constexpr int PARTIAL_INFORMATION = 2;
    constexpr std::size_t HEADER = 12;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query =
        ntdll ? reinterpret_cast<NtQueryValueKeyFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryValueKey")))
              : nullptr;
    auto to_error = ntdll ? reinterpret_cast<NtStatusToErrorFn>(
                                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                          : nullptr;
    if (!query || !to_error)
        return ERROR_GEN_FAILURE;
    std::size_t units = value_name ? std::char_traits<char16_t>::length(value_name) : 0;
    CountedName name{static_cast<USHORT>(units * 2), static_cast<USHORT>(units * 2),
                     wide(value_name ? value_name : u"")};
    if (buffer.size() < HEADER + 256)
        buffer.resize(HEADER + 256);
    for (;;) {
        ULONG needed = 0;
        LONG status =
            query(to_hkey(key), &name, PARTIAL_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        // STATUS_BUFFER_OVERFLOW and STATUS_BUFFER_TOO_SMALL tell the size.
        if ((status == static_cast<LONG>(0x80000005) || status == static_cast<LONG>(0xC0000023)) &&
            needed > buffer.size()) {
            buffer.resize(needed);
            continue;
        }
        if (status != 0)
            return static_cast<Status>(to_error(status));
        std::uint32_t header[3];
        std::memcpy(header, buffer.data(), sizeof(header));
        if (type)
            *type = header[1];
        *offset = HEADER;
        *size = header[2];
        return ERROR_SUCCESS;
    }
}

Status reg_rename_key(RegKey key, const char16_t* new_name)
{
    return RegRenameKey(to_hkey(key), nullptr, wide(new_name));
}

Status reg_enum_key(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units)
{
    DWORD units = *name_units;
    LONG status = RegEnumKeyExW(to_hkey(key), index, wide(name), &units, nullptr, nullptr, nullptr, nullptr);
    *name_units = units;
    return status;
}

Status reg_enum_value(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* data_bytes)
{
    DWORD units = *name_units;
    DWORD value_type = 0;
    DWORD bytes = data_bytes ? *data_bytes : 0;
    LONG status = RegEnumValueW(to_hkey(key), index, wide(name), &units, nullptr, type ? &value_type : nullptr, data,
                                data_bytes ? &bytes : nullptr);
    *name_units = units;
    if (type)
        *type = value_type;
    if (data_bytes)
        *data_bytes = bytes;
    return status;
}

// KEY_VALUE_FULL_INFORMATION: TitleIndex, Type, DataOffset, DataLength,
// NameLength, then Name and the data. With room for the name and none for
// the data the call answers STATUS_BUFFER_OVERFLOW and its size; Wine's
// server then sends the header, the name and only what fits of the data.
Status reg_enum_value_size(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units,
                           std::uint32_t* type, std::uint32_t* data_bytes)
{
    using NtEnumerateValueKeyFn = LONG(WINAPI*)(HANDLE, ULONG, int, void*, ULONG, ULONG*);
    using NtStatusToErrorFn = ULONG(WINAPI*)(LONG);
    constexpr int FULL_INFORMATION = 1;
    constexpr std::size_t HEADER = 20;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto enumerate = ntdll ? reinterpret_cast<NtEnumerateValueKeyFn>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "NtEnumerateValueKey")))
                           : nullptr;
    auto to_error = ntdll ? reinterpret_cast<NtStatusToErrorFn>(
                                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                          : nullptr;
    if (!enumerate || !to_error)
        return ERROR_GEN_FAILURE;
    std::vector<std::uint8_t> buffer(HEADER + std::size_t{*name_units} * 2);
    ULONG needed = 0;
    LONG status =
        enumerate(to_hkey(key), index, FULL_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != 0 && status != static_cast<LONG>(0x80000005))  // STATUS_BUFFER_OVERFLOW
        return static_cast<Status>(to_error(status));
    std::uint32_t header[5];
    std::memcpy(header, buffer.data(), sizeof(header));
    std::uint32_t units = header[4] / 2;
    if (units >= *name_units)
        return ERROR_MORE_DATA;
    std::memcpy(name, buffer.data() + HEADER, std::size_t{units} * 2);
    name[units] = u'\0';
    *name_units = units;
    *type = header[1];
    // Windows's DataLength is the value's; Wine's is the part of the data
    // that fit after the name, the whole size being in `needed`.
    std::size_t name_end = HEADER + header[4];
    if (status == 0 || !running_under_wine())
        *data_bytes = header[3];
    else
        *data_bytes = static_cast<std::uint32_t>(needed > name_end ? needed - name_end : 0);
    return ERROR_SUCCESS;
}

Status reg_query_value(RegKey key, const char16_t* value_name, std::uint32_t* type, std::uint8_t* data,
                       std::uint32_t* data_bytes)
{
    DWORD value_type = 0;
    DWORD bytes = data_bytes ? *data_bytes : 0;
    LONG status = RegQueryValueExW(to_hkey(key), wide(value_name), nullptr, type ? &value_type : nullptr, data,
                                   data_bytes ? &bytes : nullptr);
    if (type)
        *type = value_type;
    if (data_bytes)
        *data_bytes = bytes;
    return status;
}

Status reg_query_info_key(RegKey key, RegKeyInfo* info)
{
    DWORD subkeys = 0, max_subkey = 0, values = 0, max_name = 0, max_data = 0;
    LONG status = RegQueryInfoKeyW(to_hkey(key), nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                                   &max_name, &max_data, nullptr, nullptr);
    *info = RegKeyInfo{subkeys, max_subkey, values, max_name, max_data};
    return status;
}

// RegSetValueExW lengthens string data by a NUL unit when its last unit is
// not NUL and the unit after the data is; for one byte it looks at the unit
// before it. Such data goes from a copy with non-NUL units around it, so
// the bytes stored are the bytes given.
Status reg_set_value(RegKey key, const char16_t* value_name, std::uint32_t type, const std::uint8_t* data,
                     std::uint32_t data_bytes)
{
    bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    bool unterminated = data_bytes % 2 != 0 || (data_bytes >= 2 && (data[data_bytes - 2] | data[data_bytes - 1]) != 0);
    if (!text || !data || !unterminated)
        return RegSetValueExW(to_hkey(key), wide(value_name), 0, type, data, data_bytes);
    std::vector<std::uint8_t> guarded(std::size_t{data_bytes} + 4, 0xFF);
    std::memcpy(guarded.data() + 2, data, data_bytes);
    return RegSetValueExW(to_hkey(key), wide(value_name), 0, type, guarded.data() + 2, data_bytes);
}

Status reg_delete_value(RegKey key, const char16_t* value_name)
{
    return RegDeleteValueW(to_hkey(key), wide(value_name));
}

// The registry compares key names through the system's uppercase table, the
// table CompareStringOrdinal uses when it ignores case.
int reg_compare_key_names(std::u16string_view a, std::u16string_view b)
{
    return CompareStringOrdinal(wide(a.data()), static_cast<int>(a.size()), wide(b.data()), static_cast<int>(b.size()),
                                TRUE) -
           CSTR_EQUAL;
}

bool reg_same_key_name(std::u16string_view a, std::u16string_view b) { return reg_compare_key_names(a, b) == 0; }

// The uppercase table of the registry and of CompareStringOrdinal.
std::u16string reg_fold_key_name(std::u16string_view name)
{
    using UpcaseFn = WCHAR(WINAPI*)(WCHAR);
    static const UpcaseFn upcase = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll
                   ? reinterpret_cast<UpcaseFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlUpcaseUnicodeChar")))
                   : nullptr;
    }();
    std::u16string folded(name);
    for (char16_t& unit : folded) {
        if (upcase)
            unit = static_cast<char16_t>(upcase(static_cast<WCHAR>(unit)));
        else if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - 32);
    }
    return folded;
}
