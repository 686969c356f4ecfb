// associate's and unassociate's limits: the registry calls (and file
// writes) that changing one extension that exists must make, and nothing
// else. The extension's key and its OpenWithProgids are each opened once,
// for reading and writing; what they say of the ProgID is read; the
// extension's tree is read and its backup written (flushed, moved onto its
// name, as the commands save theirs); then the values are set or deleted
// on the same handles. No link test, no lock, no notice to Explorer, no
// output.
//
//   extension_limit.exe associate   ROOT EXT PROGID FILE BYTES
//       opens the ProgID's key, then the above; sets the default value to
//       PROGID (REG_SZ) and PROGID in OpenWithProgids (an empty REG_NONE)
//   extension_limit.exe unassociate ROOT EXT PROGID FILE BYTES
//       the above; deletes the default value and PROGID in OpenWithProgids
//
// ROOT is HKCU or HKLM, EXT the extension with its dot, FILE the backup's
// name and BYTES its size (Kelvarin's backup of the same key).
//
// Exit status 0 when the whole work was done, 1 otherwise.
#include <windows.h>

#include <string>

#include "limit_tree.h"

namespace {

const REGSAM READ_WRITE = KEY_READ | KEY_WRITE;

struct Extension {
    HKEY key = nullptr;
    HKEY open_with = nullptr;
    ~Extension()
    {
        if (open_with)
            RegCloseKey(open_with);
        if (key)
            RegCloseKey(key);
    }
};

bool progid_exists(HKEY root, const wchar_t* progid)
{
    HKEY key;
    if (RegOpenKeyExW(root, (std::wstring(L"Software\\Classes\\") + progid).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Opens both keys and reads the default value and the ProgID's entry in the
// list, then saves the backup of the extension's tree.
bool read_and_save(HKEY root, const wchar_t* ext, const wchar_t* progid, const wchar_t* file, unsigned long long bytes,
                   Extension& extension)
{
    if (RegOpenKeyExW(root, (std::wstring(L"Software\\Classes\\") + ext).c_str(), 0, READ_WRITE, &extension.key) !=
        ERROR_SUCCESS)
        return false;
    BYTE value[1024];
    DWORD size = sizeof value;
    DWORD type = 0;
    LONG status = RegQueryValueExW(extension.key, nullptr, nullptr, &type, value, &size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return false;
    if (RegOpenKeyExW(extension.key, L"OpenWithProgids", 0, READ_WRITE, &extension.open_with) != ERROR_SUCCESS)
        return false;
    status = RegQueryValueExW(extension.open_with, progid, nullptr, &type, nullptr, nullptr);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return false;
    Buffers buffers;
    return walk(extension.key, nullptr, buffers) && write_bytes(file, bytes);
}

bool associate(HKEY root, const wchar_t* ext, const wchar_t* progid, const wchar_t* file, unsigned long long bytes)
{
    Extension extension;
    if (!progid_exists(root, progid) || !read_and_save(root, ext, progid, file, bytes, extension))
        return false;
    DWORD name_bytes = static_cast<DWORD>((lstrlenW(progid) + 1) * sizeof(wchar_t));
    return RegSetValueExW(extension.key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progid), name_bytes) ==
               ERROR_SUCCESS &&
           RegSetValueExW(extension.open_with, progid, 0, REG_NONE, nullptr, 0) == ERROR_SUCCESS;
}

bool unassociate(HKEY root, const wchar_t* ext, const wchar_t* progid, const wchar_t* file, unsigned long long bytes)
{
    Extension extension;
    if (!read_and_save(root, ext, progid, file, bytes, extension))
        return false;
    return RegDeleteValueW(extension.key, nullptr) == ERROR_SUCCESS &&
           RegDeleteValueW(extension.open_with, progid) == ERROR_SUCCESS;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 7)
        return 1;
    HKEY root = root_of(argv[2]);
    unsigned long long bytes = _wcstoui64(argv[6], nullptr, 10);
    bool ok = false;
    if (lstrcmpW(argv[1], L"associate") == 0)
        ok = associate(root, argv[3], argv[4], argv[5], bytes);
    else if (lstrcmpW(argv[1], L"unassociate") == 0)
        ok = unassociate(root, argv[3], argv[4], argv[5], bytes);
    return ok ? 0 : 1;
}
