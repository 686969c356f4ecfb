// The tree operations' limits: the registry calls (and file writes) that
// each operation on one key's tree must make, and nothing else. No
// formatting, no checks, no output.
//
//   tree_limit.exe export  ROOT PATH FILE BYTES  read every key and value,
//                                                 then write BYTES bytes to FILE
//                                                 (flushed, moved onto its name)
//   tree_limit.exe read    ROOT PATH              read every key and value
//   tree_limit.exe copy    ROOT PATH ROOT2 PATH2  read the tree, create every
//                                                 key and set every value
//   tree_limit.exe delete  ROOT PATH              one RegDeleteTreeW
//   tree_limit.exe backup  ROOT PATH FILE BYTES  export, then delete
//   tree_limit.exe restore IMAGE                  create every key and set every
//                                                 value an image file holds
//
// ROOT is HKCU or HKLM. An image (written by bench/regfiles.py) is a list of
// records, little-endian: u32 1, u32 root (0 HKCU, 1 HKLM), u32 units, the
// key's path in UTF-16; or u32 2, u32 name units, the name, u32 type,
// u32 bytes, the data (a value of the last key).
//
// Exit status 0 when the whole work was done, 1 otherwise.
#include <windows.h>

#include <string>
#include <vector>

#include "limit_tree.h"

namespace {

bool copy_tree(HKEY from_root, const wchar_t* from, HKEY to_root, const wchar_t* to)
{
    HKEY copy;
    if (RegCreateKeyExW(to_root, to, 0, nullptr, 0, KEY_WRITE, nullptr, &copy, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = read_tree(from_root, from, copy);
    RegCloseKey(copy);
    return ok;
}

// The image file, read whole, as restore reads its file before any change.
bool read_image(const wchar_t* file_name, std::vector<BYTE>& image)
{
    HANDLE file = CreateFileW(file_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok)
        image.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    ok = ok && ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &got, nullptr) && got == image.size();
    CloseHandle(file);
    return ok;
}

DWORD take(const BYTE*& at)
{
    DWORD value;
    CopyMemory(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

bool restore(const wchar_t* file_name)
{
    std::vector<BYTE> image;
    if (!read_image(file_name, image))
        return false;
    std::vector<wchar_t> text;
    HKEY key = nullptr;
    bool ok = true;
    for (const BYTE* at = image.data(); ok && at < image.data() + image.size();) {
        DWORD kind = take(at);
        if (kind == 1) {
            HKEY root = take(at) == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            DWORD units = take(at);
            text.assign(reinterpret_cast<const wchar_t*>(at), reinterpret_cast<const wchar_t*>(at) + units);
            text.push_back(L'\0');
            at += units * sizeof(wchar_t);
            if (key)
                RegCloseKey(key);
            key = nullptr;
            ok = RegCreateKeyExW(root, text.data(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS;
        } else {
            DWORD units = take(at);
            text.assign(reinterpret_cast<const wchar_t*>(at), reinterpret_cast<const wchar_t*>(at) + units);
            text.push_back(L'\0');
            at += units * sizeof(wchar_t);
            DWORD type = take(at);
            DWORD bytes = take(at);
            ok = key && RegSetValueExW(key, text.data(), 0, type, at, bytes) == ERROR_SUCCESS;
            at += bytes;
        }
    }
    if (key)
        RegCloseKey(key);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 1;
    const wchar_t* mode = argv[1];
    bool ok = false;
    if (lstrcmpW(mode, L"restore") == 0)
        ok = restore(argv[2]);
    else if (argc < 4)
        ok = false;
    else if (lstrcmpW(mode, L"read") == 0)
        ok = read_tree(root_of(argv[2]), argv[3], nullptr);
    else if (lstrcmpW(mode, L"delete") == 0)
        ok = RegDeleteTreeW(root_of(argv[2]), argv[3]) == ERROR_SUCCESS;
    else if (lstrcmpW(mode, L"export") == 0 && argc == 6)
        ok = read_tree(root_of(argv[2]), argv[3], nullptr) && write_bytes(argv[4], _wcstoui64(argv[5], nullptr, 10));
    else if (lstrcmpW(mode, L"backup") == 0 && argc == 6)
        ok = read_tree(root_of(argv[2]), argv[3], nullptr) && write_bytes(argv[4], _wcstoui64(argv[5], nullptr, 10)) &&
             RegDeleteTreeW(root_of(argv[2]), argv[3]) == ERROR_SUCCESS;
    else if (lstrcmpW(mode, L"copy") == 0 && argc == 6)
        ok = copy_tree(root_of(argv[2]), argv[3], root_of(argv[4]), argv[5]);
    return ok ? 0 : 1;
}
