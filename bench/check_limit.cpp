// check's limit for one root: the registry calls that check must make and
// one file test per distinct path, nothing else. Each key of a ProgID or
// extension is opened as itself (`open_itself`). It enumerates the root's
// Software\Classes; for each ProgID it reads DefaultIcon's default value,
// the shell key's default value and each verb's command (default value and
// DelegateExecute); for each name starting with '.' it reads the default
// value and the value names of OpenWithProgids, and opens each ProgID they
// name in HKCU, then in HKLM when HKCU has none. Each distinct program or
// icon file (after the environment's expansion, the quotes and the icon
// index taken off) is tested once with GetFileAttributesW. Below
// Applications each program's registration is read as a ProgID's. An
// extension's default ProgID, once found, has its verbs read up to the
// first command. In HKCU, for each extension below Explorer's FileExts it
// opens each ProgID of OpenWithProgids, resolves each distinct program
// name of OpenWithList once (Applications in HKCU then HKLM, then App
// Paths in both, then SearchPathW), and reads UserChoiceLatest's and
// UserChoice's ProgId and opens the ProgID it names. No output.
//
//   check_limit.exe HKCU|HKLM
//
// Exit status 0 when the classes key was read, 1 otherwise; the number of
// files tested and the number missing are written to the standard output
// as "files N missing M", so that a run that tested nothing is seen.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

const wchar_t CLASSES[] = L"Software\\Classes";
const wchar_t FILE_EXTS[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
const wchar_t APP_PATHS[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

struct Files {
    std::unordered_set<std::wstring> seen;          // values already looked at
    std::unordered_map<std::wstring, bool> exists;  // paths already tested
    unsigned long missing = 0;
};

// The file a command or an icon value names.
std::wstring file_of(const std::wstring& value, bool icon)
{
    wchar_t expanded[2048];
    DWORD units = ExpandEnvironmentStringsW(value.c_str(), expanded, 2048);
    std::wstring text = units > 0 && units <= 2048 ? std::wstring(expanded) : value;
    if (icon) {
        std::size_t comma = text.rfind(L',');
        if (comma != std::wstring::npos)
            text.resize(comma);
    }
    if (!text.empty() && text[0] == L'"') {
        std::size_t close = text.find(L'"', 1);
        return text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    return icon ? text : text.substr(0, text.find(L' '));
}

void test_file(Files& files, const BYTE* data, DWORD size, DWORD type, bool icon)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return;
    std::wstring value(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (!files.seen.insert(value).second)
        return;
    std::wstring path = file_of(value, icon);
    if (files.exists.count(path))
        return;
    bool there = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    files.exists.emplace(path, there);
    files.missing += there ? 0 : 1;
}

BYTE data[1024];

bool query(HKEY key, const wchar_t* name, DWORD& type, DWORD& size)
{
    size = sizeof data;
    return RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS;
}

// Every key of a registration opened as itself, one name at a time; a key
// opened below is asked whether it is a link first (a path below a link's
// own key starts at its target), a key only whose values are read only
// when it holds none of them, as check must.
bool open_itself(HKEY parent, const wchar_t* name, HKEY& key)
{
    return RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, KEY_READ, &key) == ERROR_SUCCESS;
}

bool is_link(HKEY key)
{
    DWORD type = 0;
    DWORD size = 0;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// A key to read below: opened itself and no link.
bool open_to_read_below(HKEY parent, const wchar_t* name, HKEY& key)
{
    if (!open_itself(parent, name, key))
        return false;
    if (!is_link(key))
        return true;
    RegCloseKey(key);
    return false;
}

void check_progid(HKEY classes, const wchar_t* name, Files& files)
{
    HKEY progid;
    if (!open_to_read_below(classes, name, progid))
        return;
    DWORD type = 0;
    DWORD size = 0;
    HKEY icon;
    if (open_itself(progid, L"DefaultIcon", icon)) {
        if (query(icon, nullptr, type, size))
            test_file(files, data, size, type, true);
        else
            is_link(icon);
        RegCloseKey(icon);
    }
    HKEY shell;
    if (open_to_read_below(progid, L"shell", shell)) {
        query(shell, nullptr, type, size);
        for (DWORD index = 0;; ++index) {
            wchar_t verb[256];
            DWORD units = 256;
            if (RegEnumKeyExW(shell, index, verb, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY verb_key;
            if (!open_to_read_below(shell, verb, verb_key))
                continue;
            HKEY command;
            bool opened = open_itself(verb_key, L"command", command);
            RegCloseKey(verb_key);
            if (!opened)
                continue;
            DWORD command_type = 0;
            DWORD command_size = 0;
            bool has_command = query(command, nullptr, command_type, command_size);
            DWORD ignored_type = 0;
            DWORD ignored_size = 0;
            BYTE command_data[1024];
            CopyMemory(command_data, data, command_size <= sizeof command_data ? command_size : 0);
            bool delegates = query(command, L"DelegateExecute", ignored_type, ignored_size);
            if (!delegates && has_command)
                test_file(files, command_data, command_size, command_type, false);
            if (!delegates && !has_command)
                is_link(command);
            RegCloseKey(command);
        }
        RegCloseKey(shell);
    }
    RegCloseKey(progid);
}

// The ProgID's key in HKCU, else in HKLM; null when neither has it.
HKEY named_progid(const wchar_t* progid, DWORD units)
{
    std::wstring path = std::wstring(CLASSES) + L"\\" + std::wstring(progid, units);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
            return key;
    }
    return nullptr;
}

void open_named_progid(const wchar_t* progid, DWORD units)
{
    if (HKEY key = named_progid(progid, units))
        RegCloseKey(key);
}

// The verbs of an extension's default ProgID, up to the first command.
void read_first_command(HKEY progid)
{
    HKEY shell;
    if (RegOpenKeyExW(progid, L"shell", 0, KEY_READ, &shell) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t verb[256 + 9];
        DWORD units = 256;
        if (RegEnumKeyExW(shell, index, verb, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        lstrcpyW(verb + units, L"\\command");
        HKEY command;
        if (RegOpenKeyExW(shell, verb, 0, KEY_READ, &command) != ERROR_SUCCESS)
            continue;
        DWORD type = 0;
        DWORD size = 0;
        bool found = query(command, nullptr, type, size) && size > sizeof(wchar_t);
        RegCloseKey(command);
        if (found)
            break;
    }
    RegCloseKey(shell);
}

void check_extension(HKEY classes, const wchar_t* name)
{
    HKEY ext;
    if (!open_to_read_below(classes, name, ext))
        return;
    DWORD type = 0;
    DWORD size = 0;
    if (query(ext, nullptr, type, size) && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2 * sizeof(wchar_t)) {
        HKEY progid = named_progid(reinterpret_cast<const wchar_t*>(data),
                                   static_cast<DWORD>(wcsnlen(reinterpret_cast<const wchar_t*>(data), size / 2)));
        if (progid) {
            read_first_command(progid);
            RegCloseKey(progid);
        }
    }
    HKEY open_with;
    if (RegOpenKeyExW(ext, L"OpenWithProgids", 0, KEY_READ, &open_with) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t progid[16384];
            DWORD units = 16384;
            if (RegEnumValueW(open_with, index, progid, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            open_named_progid(progid, units);
        }
        RegCloseKey(open_with);
    }
    RegCloseKey(ext);
}

void check_applications(HKEY classes, Files& files)
{
    HKEY applications;
    if (RegOpenKeyExW(classes, L"Applications", 0, KEY_READ, &applications) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(applications, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        check_progid(applications, name, files);
    }
    RegCloseKey(applications);
}

bool opens(HKEY root, const std::wstring& path, REGSAM access = KEY_READ)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Applications in either root, then App Paths in either, then the search path.
bool program_found(const std::wstring& program)
{
    std::wstring registration = std::wstring(CLASSES) + L"\\Applications\\" + program;
    std::wstring app_path = std::wstring(APP_PATHS) + L"\\" + program;
    if (opens(HKEY_CURRENT_USER, registration) || opens(HKEY_LOCAL_MACHINE, registration) ||
        opens(HKEY_CURRENT_USER, app_path) || opens(HKEY_LOCAL_MACHINE, app_path))
        return true;
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, program.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

void check_file_ext(const wchar_t* name, std::unordered_map<std::wstring, bool>& programs)
{
    std::wstring path = std::wstring(FILE_EXTS) + L"\\" + name;
    HKEY ext;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &ext) != ERROR_SUCCESS)
        return;
    HKEY list;
    if (RegOpenKeyExW(ext, L"OpenWithProgids", 0, KEY_READ, &list) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t progid[16384];
            DWORD units = 16384;
            if (RegEnumValueW(list, index, progid, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            open_named_progid(progid, units);
        }
        RegCloseKey(list);
    }
    if (RegOpenKeyExW(ext, L"OpenWithList", 0, KEY_READ, &list) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t value_name[16384];
            DWORD units = 16384;
            DWORD type = 0;
            DWORD size = sizeof data;
            if (RegEnumValueW(list, index, value_name, &units, nullptr, &type, data, &size) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ || lstrcmpiW(value_name, L"MRUList") == 0)
                continue;
            std::wstring program(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
            program.resize(wcsnlen(program.c_str(), program.size()));
            CharLowerW(&program[0]);
            if (!programs.count(program))
                programs.emplace(program, program_found(program));
        }
        RegCloseKey(list);
    }
    RegCloseKey(ext);
    for (const wchar_t* choice : {L"\\UserChoiceLatest\\ProgId", L"\\UserChoice"}) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (path + choice).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        DWORD type = 0;
        DWORD size = 0;
        if (query(key, L"ProgId", type, size) && type == REG_SZ)
            open_named_progid(reinterpret_cast<const wchar_t*>(data),
                              static_cast<DWORD>(wcsnlen(reinterpret_cast<const wchar_t*>(data), size / 2)));
        RegCloseKey(key);
    }
}

void check_file_exts()
{
    HKEY file_exts;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FILE_EXTS, 0, KEY_READ, &file_exts) != ERROR_SUCCESS)
        return;
    std::unordered_map<std::wstring, bool> programs;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(file_exts, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        check_file_ext(name, programs);
    }
    RegCloseKey(file_exts);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    HKEY root = argc > 1 && lstrcmpiW(argv[1], L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY classes;
    if (RegOpenKeyExW(root, CLASSES, 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return 1;
    Files files;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(classes, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (name[0] == L'.')
            check_extension(classes, name);
        else
            check_progid(classes, name, files);
        if (lstrcmpiW(name, L"Applications") == 0)
            check_applications(classes, files);
    }
    RegCloseKey(classes);
    if (root == HKEY_CURRENT_USER)
        check_file_exts();
    printf("files %lu missing %lu\n", static_cast<unsigned long>(files.exists.size()), files.missing);
    return 0;
}
