// The export file on Windows: CreateFileW and WriteFile, no runtime
// translation of the bytes.
#include "io/file.h"

#include <windows.h>

struct OutputFile {
    HANDLE handle;
};

OutputFile* file_create(const char16_t* name)
{
    // Shared and truncated as the runtime's "w" mode opens a file.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(name), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return new OutputFile{handle};
}

bool file_write(OutputFile* file, const void* bytes, std::size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file->handle, next, chunk, &written, nullptr) || written == 0)
            return false;
        next += written;
        size -= written;
    }
    return true;
}

bool file_close(OutputFile* file)
{
    bool closed = CloseHandle(file->handle) != 0;
    delete file;
    return closed;
}
