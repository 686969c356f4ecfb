// What the limit probes share: the walk of a key's tree (each key's
// values and subkeys read, as an export or a backup reads them) and the
// file write of an export or a backup. Win32 API only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

inline HKEY root_of(const wchar_t* name)
{
    return lstrcmpiW(name, L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

struct Buffers {
    std::vector<wchar_t> name;
    std::vector<BYTE> data;
};

// Reads every value and subkey of `key`; with `copy`, sets them below it.
inline bool walk(HKEY key, HKEY copy, Buffers& buffers)
{
    DWORD subkeys = 0;
    DWORD values = 0;
    DWORD max_value_name = 0;
    DWORD max_data = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, &max_value_name,
                         &max_data, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (buffers.name.size() < max_value_name + 1u)
        buffers.name.resize(max_value_name + 1u);
    if (buffers.data.size() < max_data)
        buffers.data.resize(max_data);
    for (DWORD index = 0; index < values; ++index) {
        DWORD units = static_cast<DWORD>(buffers.name.size());
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>(buffers.data.size());
        if (RegEnumValueW(key, index, buffers.name.data(), &units, nullptr, &type, buffers.data.data(), &bytes) !=
            ERROR_SUCCESS)
            return false;
        if (copy && RegSetValueExW(copy, buffers.name.data(), 0, type, buffers.data.data(), bytes) != ERROR_SUCCESS)
            return false;
    }
    for (DWORD index = 0; index < subkeys; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        HKEY child;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS)
            return false;
        HKEY child_copy = nullptr;
        bool ok = !copy ||
                  RegCreateKeyExW(copy, name, 0, nullptr, 0, KEY_WRITE, nullptr, &child_copy, nullptr) == ERROR_SUCCESS;
        ok = ok && walk(child, child_copy, buffers);
        if (child_copy)
            RegCloseKey(child_copy);
        RegCloseKey(child);
        if (!ok)
            return false;
    }
    return true;
}

inline bool read_tree(HKEY root, const wchar_t* path, HKEY copy)
{
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    Buffers buffers;
    bool ok = walk(key, copy, buffers);
    RegCloseKey(key);
    return ok;
}

// As Kelvarin writes its files: a file of its own beside the name, its bytes
// on the disk, then moved onto the name. Keeping the file whole (and
// durable before a removal) is part of the work, so the limit does it too.
inline bool write_bytes(const wchar_t* file_name, unsigned long long bytes)
{
    std::wstring temporary = std::wstring(file_name) + L".limit-tmp";
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static BYTE piece[64 * 1024];
    bool ok = true;
    while (ok && bytes > 0) {
        DWORD size = bytes < sizeof piece ? static_cast<DWORD>(bytes) : static_cast<DWORD>(sizeof piece);
        DWORD written = 0;
        ok = WriteFile(file, piece, size, &written, nullptr) && written == size;
        bytes -= size;
    }
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    return ok && MoveFileExW(temporary.c_str(), file_name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
