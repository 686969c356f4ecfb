// The input file on Windows: CreateFileW and ReadFile, no runtime
// translation of the bytes. The name is opened as the export and the backup
// write theirs (user_file_path), so that any backup can be restored.
#include "io/input_file.h"

#include <windows.h>

#include "io/paths_win32.h"
#include "registry/wide_win32.h"

struct InputFile {
    HANDLE handle;
};

Status input_open(const char16_t* name, InputFile*& file)
{
    file = nullptr;
    HANDLE handle = CreateFileW(wide(user_file_path(name)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<Status>(GetLastError());
    file = new InputFile{handle};
    return ERROR_SUCCESS;
}

Status input_read(InputFile* file, void* bytes, std::size_t size, std::size_t& got)
{
    got = 0;
    // One ReadFile takes a DWORD; the reader asks for far less.
    DWORD asked = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD read_now = 0;
    if (!ReadFile(file->handle, bytes, asked, &read_now, nullptr))
        return static_cast<Status>(GetLastError());
    got = read_now;
    return ERROR_SUCCESS;
}

Status input_rewind(InputFile* file)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN))
        return static_cast<Status>(GetLastError());
    return ERROR_SUCCESS;
}

void input_close(InputFile* file)
{
    CloseHandle(file->handle);
    delete file;
}
