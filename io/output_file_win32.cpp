// The export file on Windows: CreateFileW and WriteFile, no runtime
// translation of the bytes; the temporary file replaces the final name
// with MoveFileExW once its bytes are on the disk.
#include "io/output_file.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "io/paths_win32.h"
#include "registry/wide_win32.h"

struct OutputFile {
    HANDLE handle;
    std::u16string temporary;
    std::u16string name;
};

namespace {

constexpr unsigned ATTEMPTS = 100;

Status& last_error()
{
    static Status status = ERROR_SUCCESS;
    return status;
}

// False, with the call's code kept for file_last_error.
bool failed(DWORD code = GetLastError())
{
    last_error() = code == ERROR_SUCCESS ? ERROR_GEN_FAILURE : static_cast<Status>(code);
    return false;
}

// A name of 255 units in any folder passes MAX_PATH: each name goes in its
// "\\?\" form (user_file_path). Our names need none of the normalising that
// form skips (no trailing dots or blanks, no reserved characters).
// CREATE_NEW: an existing file of the name is never taken over. DELETE,
// so that a backup can take its name through its own handle.
HANDLE create_new(const std::u16string& folder, std::u16string& temporary)
{
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt) {
        temporary = user_file_path(folder + file_temporary_name(GetCurrentProcessId(), attempt));
        HANDLE handle = CreateFileW(wide(temporary), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

// The folder part of a name, separator included: the temporary file goes
// there, so that the move stays on one volume. "C:name" keeps its drive.
std::u16string folder_of(const std::u16string& name)
{
    std::size_t last = name.find_last_of(u"\\/");
    if (last != std::u16string::npos)
        return name.substr(0, last + 1);
    if (name.size() >= 2 && name[1] == u':')
        return name.substr(0, 2);
    return u"";
}

// The bytes reach the disk before the name moves, so a crash right after
// the replace cannot leave an empty file in place of the old one.
bool flush_and_close(OutputFile* file)
{
    bool flushed = FlushFileBuffers(file->handle) != 0 || failed();
    return (CloseHandle(file->handle) != 0 || failed()) && flushed;
}

}  // namespace

OutputFile* file_create(const char16_t* name)
{
    std::u16string temporary;
    HANDLE handle = create_new(folder_of(name), temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        failed();
        return nullptr;
    }
    return new OutputFile{handle, temporary, user_file_path(name)};
}

bool file_write(OutputFile* file, const void* bytes, std::size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file->handle, next, chunk, &written, nullptr))
            return failed();
        if (written == 0)
            return failed(ERROR_DISK_FULL);
        next += written;
        size -= written;
    }
    return true;
}

bool file_commit(OutputFile* file)
{
    bool done = flush_and_close(file) && (MoveFileExW(wide(file->temporary), wide(file->name),
                                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
                                          failed());
    if (!done)
        DeleteFileW(wide(file->temporary));
    delete file;
    return done;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
Commit file_commit_new(OutputFile* file)
{
    Commit result = Commit::failed;
    if (flush_and_close(file)) {
        if (MoveFileExW(wide(file->temporary), wide(file->name), MOVEFILE_WRITE_THROUGH))
            result = Commit::done;
        else if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)
            result = Commit::name_taken;
        else
            failed();
    }
    if (result != Commit::done)
        DeleteFileW(wide(file->temporary));
    delete file;
    return result;
}

struct HeldFile {
    HANDLE handle;
};

namespace {

// The file takes its name through its own handle, which shares reading
// only, so that no other program can delete it from the moment it has
// the name. The name goes in NT form: "\\?\" becomes "\??\".
Commit rename_held(OutputFile* file)
{
    std::u16string name = file->name;
    if (name.rfind(u"\\\\?\\", 0) != 0)
        return Commit::failed;
    name[1] = u'?';
    std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, name.data(), name_bytes);
    if (SetFileInformationByHandle(file->handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return Commit::done;
    DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Commit::name_taken : Commit::failed;
}

}  // namespace

Commit file_commit_held(OutputFile* file, HeldFile*& held)
{
    Commit result = FlushFileBuffers(file->handle) ? rename_held(file) : Commit::failed;
    if (result == Commit::done) {
        held = new HeldFile{file->handle};
    } else {
        CloseHandle(file->handle);
        DeleteFileW(wide(file->temporary));
    }
    delete file;
    return result;
}

void file_release(HeldFile* held)
{
    if (!held)
        return;
    CloseHandle(held->handle);
    delete held;
}

void file_discard(OutputFile* file)
{
    CloseHandle(file->handle);
    DeleteFileW(wide(file->temporary));
    delete file;
}

Status file_last_error() { return last_error(); }
