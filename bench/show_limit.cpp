// show's limit for a ProgID: the registry calls that show must make and
// nothing else. For each root whose Software\Classes holds the ProgID: its
// default value and FriendlyTypeName, DefaultIcon's default value, the shell
// key's default value and each verb's command (its default value and
// DelegateExecute); then the enumeration of that root's Software\Classes
// and, for each name starting with '.', open it, query its default value,
// open its OpenWithProgids, query the value named after the ProgID, close
// both. No formatting, no output.
//
//   show_limit.exe PROGID
//
// Exit status 0 when the ProgID was found in a root, 1 otherwise.
#include <windows.h>

#include <string>

namespace {

const wchar_t CLASSES[] = L"Software\\Classes";

BYTE data[1024];

void query(HKEY key, const wchar_t* name)
{
    DWORD size = sizeof data;
    RegQueryValueExW(key, name, nullptr, nullptr, data, &size);
}

void query_subkey_default(HKEY parent, const wchar_t* path)
{
    HKEY key;
    if (RegOpenKeyExW(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    query(key, nullptr);
    RegCloseKey(key);
}

void read_registration(HKEY progid)
{
    query(progid, nullptr);
    query(progid, L"FriendlyTypeName");
    query_subkey_default(progid, L"DefaultIcon");
    HKEY shell;
    if (RegOpenKeyExW(progid, L"shell", 0, KEY_READ, &shell) != ERROR_SUCCESS)
        return;
    query(shell, nullptr);
    for (DWORD index = 0;; ++index) {
        wchar_t name[256 + 9];
        DWORD units = 256;
        if (RegEnumKeyExW(shell, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        lstrcpyW(name + units, L"\\command");
        HKEY command;
        if (RegOpenKeyExW(shell, name, 0, KEY_READ, &command) != ERROR_SUCCESS)
            continue;
        query(command, nullptr);
        query(command, L"DelegateExecute");
        RegCloseKey(command);
    }
    RegCloseKey(shell);
}

void scan_extensions(HKEY root, const wchar_t* progid)
{
    HKEY classes;
    if (RegOpenKeyExW(root, CLASSES, 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(classes, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (name[0] != L'.')
            continue;
        HKEY ext;
        if (RegOpenKeyExW(classes, name, 0, KEY_READ, &ext) != ERROR_SUCCESS)
            continue;
        query(ext, nullptr);
        HKEY open_with;
        if (RegOpenKeyExW(ext, L"OpenWithProgids", 0, KEY_READ, &open_with) == ERROR_SUCCESS) {
            DWORD size = 0;
            RegQueryValueExW(open_with, progid, nullptr, nullptr, nullptr, &size);
            RegCloseKey(open_with);
        }
        RegCloseKey(ext);
    }
    RegCloseKey(classes);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 1;
    std::wstring path = std::wstring(CLASSES) + L"\\" + argv[1];
    bool found = false;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY progid;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &progid) != ERROR_SUCCESS)
            continue;
        found = true;
        read_registration(progid);
        RegCloseKey(progid);
        scan_extensions(root, argv[1]);
    }
    return found ? 0 : 1;
}
