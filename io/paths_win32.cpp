// Folders and paths on Windows: the folder path is created level by level
// in its "\\?\" form, so that a deep path is not held to MAX_PATH.
#include "io/paths_win32.h"
#include "io/environment.h"
#include "io/path_text.h"
#include "io/paths.h"

#include <windows.h>

#include <utility>

#include "registry/wide_win32.h"

namespace {

bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool starts_with(const std::u16string& text, std::u16string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The end of the component that starts at `from`, separator included.
std::size_t after_component(const std::u16string& path, std::size_t from)
{
    std::size_t end = path.find(u'\\', from);
    return end == std::u16string::npos ? path.size() : end + 1;
}

// How much of a path in "\\?\" form is a root that is no folder to
// create: "\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\".
std::size_t root_length(const std::u16string& path)
{
    if (starts_with(path, u"\\\\?\\UNC\\") || starts_with(path, u"\\\\.\\UNC\\"))
        return after_component(path, after_component(path, 8));
    return after_component(path, 4);
}

// A folder from a call that answers with the length it needs.
template <typename Call>
std::u16string folder_from(Call call)
{
    std::u16string text(MAX_PATH, u'\0');
    for (;;) {
        UINT length = call(wide(text.data()), static_cast<UINT>(text.size()));
        if (length == 0)
            return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length + 1);
    }
}

struct SystemFolders {
    std::u16string system;
    std::u16string windows;
    bool wow64;
};

// The shared Windows folder, not a Terminal Server user's own.
SystemFolders system_folders()
{
    return SystemFolders{system_directory(), system_windows_directory(), running_under_wow64()};
}

bool is_directory(const std::u16string& path)
{
    DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::u16string system_directory()
{
    return folder_from([](wchar_t* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); });
}

std::u16string windows_directory()
{
    return folder_from([](wchar_t* buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); });
}

std::u16string system_windows_directory()
{
    return folder_from([](wchar_t* buffer, UINT size) { return GetSystemWindowsDirectoryW(buffer, size); });
}

Status create_folder_path(const std::u16string& path)
{
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    const std::u16string whole = user_file_path(path);
    const std::size_t root = root_length(whole);
    bool walked_any = false;
    for (std::size_t end = root; end < whole.size();) {
        std::size_t next = after_component(whole, end);
        std::size_t stop = whole[next - 1] == u'\\' ? next - 1 : next;
        if (stop > end) {
            const std::u16string level = whole.substr(0, stop);
            walked_any = true;
            if (!CreateDirectoryW(wide(level), nullptr)) {
                DWORD error = GetLastError();
                if (error != ERROR_ALREADY_EXISTS)
                    return static_cast<Status>(error);
                if (!is_directory(level))
                    return ERROR_ALREADY_EXISTS;
            }
        }
        end = next;
    }
    // A root alone: there is nothing to create, only to find.
    if (!walked_any) {
        DWORD attributes = GetFileAttributesW(wide(whole));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return static_cast<Status>(GetLastError());
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return ERROR_ALREADY_EXISTS;
    }
    return ERROR_SUCCESS;
}

std::u16string path_in_folder(const std::u16string& folder, const std::u16string& name)
{
    if (!folder.empty() && is_separator(folder.back()))
        return folder + name;
    return folder + u'\\' + name;
}

bool full_path_name(const std::u16string& path, std::u16string& full)
{
    DWORD size = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
    if (size == 0)
        return false;
    std::u16string resolved(size, u'\0');
    DWORD length = GetFullPathNameW(wide(path), size, wide(resolved.data()), nullptr);
    if (length == 0 || length >= size)
        return false;
    resolved.resize(length);
    full = std::move(resolved);
    return true;
}

std::u16string full_path(const std::u16string& path)
{
    std::u16string full;
    return full_path_name(path, full) ? full : path;
}

std::u16string long_path(const std::u16string& path)
{
    std::u16string full;
    return full_path_name(path, full) ? long_path_form(full) : path;
}

std::u16string user_file_path(const std::u16string& path)
{
    static const SystemFolders folders = system_folders();
    std::u16string full;
    if (!full_path_name(path, full))
        return path;
    return long_path_form(path_past_system_redirection(full, folders.system, folders.windows, folders.wow64));
}

namespace {

// `zone` is the active time zone, asked for once per listing: asked for
// each file (a null zone) it cost Wine two reads of the system's zone a
// file, a third of listing 1,000 backups.
LocalTime local_time_of(const FILETIME& written, const TIME_ZONE_INFORMATION* zone)
{
    SYSTEMTIME universal{}, local{};
    if (!FileTimeToSystemTime(&written, &universal) || !SystemTimeToTzSpecificLocalTime(zone, &universal, &local))
        local = universal;
    return LocalTime{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                     local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace

Status list_folder_files(const std::u16string& folder, std::vector<FolderFile>& files)
{
    files.clear();
    TIME_ZONE_INFORMATION zone_information{};
    const TIME_ZONE_INFORMATION* zone =
        GetTimeZoneInformation(&zone_information) != TIME_ZONE_ID_INVALID ? &zone_information : nullptr;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(wide(path_in_folder(user_file_path(folder), u"*")), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return static_cast<Status>(GetLastError());
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        files.push_back(FolderFile{reinterpret_cast<const char16_t*>(found.cFileName), size,
                                   local_time_of(found.ftLastWriteTime, zone)});
    } while (FindNextFileW(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : static_cast<Status>(error);
}

Status remove_file(const std::u16string& path)
{
    return DeleteFileW(wide(user_file_path(path))) ? ERROR_SUCCESS : static_cast<Status>(GetLastError());
}
