// Folders and paths of the host's file system, for the backup folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/environment.h"
#include "registry/status.h"

// Creates the folder and every missing folder above it. ERROR_SUCCESS when
// the folder exists afterwards (also when it existed before); otherwise the
// Win32 error code of the step that failed (a file in the way is
// ERROR_ALREADY_EXISTS).
Status create_folder_path(const std::u16string& path);

// `name` in `folder`, joined with the host's separator (none is added when
// the folder ends in one).
std::u16string path_in_folder(const std::u16string& folder, const std::u16string& name);

// The full path of `path` as the host resolves it from the current
// directory; `path` itself when it cannot be resolved.
std::u16string full_path(const std::u16string& path);

// A file found in a folder.
struct FolderFile {
    std::u16string name;  // without the folder
    std::uint64_t size;
    LocalTime written;  // its last write, local time
};

// The files directly in `folder` (no folders), in no set order.
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when there is
// no such folder, or the Win32 code of the failure.
Status list_folder_files(const std::u16string& folder, std::vector<FolderFile>& files);

// Deletes the file: ERROR_SUCCESS or the Win32 code
// (ERROR_SHARING_VIOLATION while a program holds it open without delete
// sharing, as a held backup is: io/output_file.h).
Status remove_file(const std::u16string& path);
