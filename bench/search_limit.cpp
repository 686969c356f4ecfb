// The search's limit: the registry calls that the search of one root must
// make (enumerate the classes key; for each subkey open its open-command
// key below the root, query the default value into 1024 bytes, close) and
// nothing else. No matching, no formatting, no output.
//
//   search_limit.exe HKCU|HKLM
//
// Exit status 0 when at least one open command was read, 1 otherwise, so a
// run that measured nothing is seen.
#include <windows.h>

namespace {

const wchar_t CLASSES[] = L"SOFTWARE\\Classes";
const wchar_t COMMAND[] = L"\\shell\\open\\command";

// "SOFTWARE\Classes\<name>\shell\open\command", as the search builds it.
void command_path(wchar_t* path, const wchar_t* name, DWORD name_units)
{
    const DWORD classes_units = sizeof CLASSES / sizeof CLASSES[0] - 1;
    CopyMemory(path, CLASSES, classes_units * sizeof(wchar_t));
    path[classes_units] = L'\\';
    CopyMemory(path + classes_units + 1, name, name_units * sizeof(wchar_t));
    CopyMemory(path + classes_units + 1 + name_units, COMMAND, sizeof COMMAND);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    HKEY root = argc > 1 && lstrcmpiW(argv[1], L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY classes;
    if (RegOpenKeyExW(root, CLASSES, 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return 1;
    DWORD commands_read = 0;
    wchar_t name[256];
    wchar_t path[512];
    BYTE value[1024];
    for (DWORD index = 0;; ++index) {
        DWORD name_units = 256;
        if (RegEnumKeyExW(classes, index, name, &name_units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        command_path(path, name, name_units);
        HKEY command;
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &command) != ERROR_SUCCESS)
            continue;
        DWORD size = sizeof value;
        if (RegQueryValueExW(command, nullptr, nullptr, nullptr, value, &size) == ERROR_SUCCESS)
            ++commands_read;
        RegCloseKey(command);
    }
    RegCloseKey(classes);
    return commands_read > 0 ? 0 : 1;
}
