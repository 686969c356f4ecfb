// The input file on Linux: open and read, the UTF-16 name stored as UTF-8,
// errno told as the Win32 code the Windows host would report.
#include "io/input_file_native.h"
#include "io/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/utf8.h"

struct InputFile {
    int descriptor;
};

namespace {

struct NativeInputs {
    InputFaults faults;
    std::size_t open = 0;
    std::uint64_t reads = 0;
};

NativeInputs& native_inputs()
{
    static NativeInputs inputs;
    return inputs;
}

// Reads use this mapping too: Linux opens a directory for reading without complaint, and only read
// then fails with EISDIR, told here as access denied.
Status win32_error(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace

Status input_open(const char16_t* name, InputFile*& file)
{
    // Cleared before the first step that can fail, so an error leaves the caller a null file.
    file = nullptr;
    std::string path;
    append_utf8(path, name);
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return win32_error(errno);
    file = new InputFile{descriptor};
    ++native_inputs().open;
    return ERROR_SUCCESS;
}

Status input_read(InputFile* file, void* bytes, std::size_t size, std::size_t& got)
{
    got = 0;
    NativeInputs& inputs = native_inputs();
    // Counted before the comparison: 1 fails the first read and 0 fails none. A read failed here
    // leaves `got` at 0 and the file's position where it was.
    if (++inputs.reads == inputs.faults.read_nth)
        return inputs.faults.read_error;
    // Only a read interrupted by a signal goes round again. A short read is handed on as it is,
    // with its length in `got`.
    for (;;) {
        ssize_t read_now = read(file->descriptor, bytes, size);
        if (read_now >= 0) {
            got = static_cast<std::size_t>(read_now);
            return ERROR_SUCCESS;
        }
        if (errno != EINTR)
            return win32_error(errno);
    }
}

Status input_rewind(InputFile* file)
{
    NativeInputs& inputs = native_inputs();
    // Runs before the seek, so the next reading from the start sees what the hook did to the file.
    if (inputs.faults.on_rewind)
        inputs.faults.on_rewind();
    if (lseek(file->descriptor, 0, SEEK_SET) < 0)
        return win32_error(errno);
    return ERROR_SUCCESS;
}

void input_close(InputFile* file)
{
    close(file->descriptor);
    --native_inputs().open;
    delete file;
}

void input_set_faults(const InputFaults& faults)
{
    native_inputs().faults = faults;
    // Makes read_nth count from this call.
    native_inputs().reads = 0;
}

std::size_t input_open_count() { return native_inputs().open; }

std::uint64_t input_read_count() { return native_inputs().reads; }
