// Folders and paths on Linux: '/' paths, the UTF-16 names stored as UTF-8,
// and errno told as the Win32 code the Windows host would report.
#include "io/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "io/output_file_native.h"
#include "text/utf8.h"

namespace {

std::string utf8(std::u16string_view text)
{
    std::string out;
    append_utf8(out, text);
    return out;
}

std::u16string utf16(std::string_view bytes)
{
    std::u16string out;
    append_utf16(out, bytes, true);
    return out;
}

Status mkdir_error(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
        return ERROR_DISK_FULL;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The codes the Windows host gives for a folder it cannot list.
Status list_error(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_GEN_FAILURE;
    }
}

LocalTime local_time_of(const struct timespec& when)
{
    struct tm parts {};
    localtime_r(&when.tv_sec, &parts);
    return LocalTime{static_cast<unsigned>(parts.tm_year + 1900),  static_cast<unsigned>(parts.tm_mon + 1),
                     static_cast<unsigned>(parts.tm_mday),         static_cast<unsigned>(parts.tm_hour),
                     static_cast<unsigned>(parts.tm_min),          static_cast<unsigned>(parts.tm_sec),
                     static_cast<unsigned>(when.tv_nsec / 1000000)};
}

bool is_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

Status create_folder_path(const std::u16string& path)
{
    const std::string whole = utf8(path);
    if (whole.empty())
        return ERROR_PATH_NOT_FOUND;
    // Each level ends before a '/'; empty components ("//", the leading
    // '/' of an absolute path) are no folders.
    for (std::size_t end = 0; end <= whole.size(); ++end) {
        if (end < whole.size() && whole[end] != '/')
            continue;
        if (end == 0 || whole[end - 1] == '/')
            continue;
        const std::string level = whole.substr(0, end);
        if (mkdir(level.c_str(), 0777) == 0)
            continue;
        int error = errno;
        if (error != EEXIST)
            return mkdir_error(error);
        if (!is_directory(level))
            return ERROR_ALREADY_EXISTS;
    }
    return is_directory(whole) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

std::u16string path_in_folder(const std::u16string& folder, const std::u16string& name)
{
    if (!folder.empty() && folder.back() == u'/')
        return folder + name;
    return folder + u'/' + name;
}

std::u16string full_path(const std::u16string& path)
{
    if (!path.empty() && path.front() == u'/')
        return path;
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        buffer.resize(buffer.size() * 2);
    }
    return path_in_folder(utf16(buffer.data()), path);
}

Status list_folder_files(const std::u16string& folder, std::vector<FolderFile>& files)
{
    files.clear();
    const std::string path = utf8(folder);
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return list_error(errno);
    while (const struct dirent* entry = readdir(directory)) {
        struct stat status;
        std::string name = entry->d_name;
        if (stat((path + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        files.push_back(
            FolderFile{utf16(name), static_cast<std::uint64_t>(status.st_size), local_time_of(status.st_mtim)});
    }
    closedir(directory);
    return ERROR_SUCCESS;
}

// A file held open as Windows holds a backup cannot be deleted here either.
Status remove_file(const std::u16string& path)
{
    const std::string name = utf8(path);
    if (file_is_held(name))
        return ERROR_SHARING_VIOLATION;
    if (unlink(name.c_str()) == 0)
        return ERROR_SUCCESS;
    switch (errno) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_GEN_FAILURE;
    }
}
