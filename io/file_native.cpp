// The export file on Linux: a real file in the current directory, the
// UTF-16 name stored as UTF-8.
#include "io/file_native.h"
#include "io/file.h"

#include <cstdio>
#include <string>

#include "text/utf8.h"

struct OutputFile {
    std::FILE* stream;
};

namespace {

struct NativeFiles {
    FileFaults faults;
    // Up by one in file_create and down by one in file_close, so 0 means each created file was
    // closed.
    std::size_t open = 0;
    std::uint64_t writes = 0;
};

NativeFiles& native_files()
{
    static NativeFiles files;
    return files;
}

}  // namespace

OutputFile* file_create(const char16_t* name)
{
    if (native_files().faults.create)
        return nullptr;
    std::string path;
    append_utf8(path, name);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return nullptr;
    ++native_files().open;
    return new OutputFile{stream};
}

bool file_write(OutputFile* file, const void* bytes, std::size_t size)
{
    NativeFiles& files = native_files();
    // The count rises before the comparison, so the first write is number 1 and a write_nth of 0
    // matches none.
    if (++files.writes == files.faults.write_nth)
        return false;
    return std::fwrite(bytes, 1, size, file->stream) == size;
}

bool file_close(OutputFile* file)
{
    // fwrite may leave bytes in the stream's buffer, so a full disk can first show here, when
    // fclose flushes them. The object is freed even then.
    bool closed = std::fclose(file->stream) == 0;
    delete file;
    --native_files().open;
    return closed && !native_files().faults.close;
}

void file_set_faults(const FileFaults& faults)
{
    native_files().faults = faults;
    // Makes write_nth count from this call.
    native_files().writes = 0;
}

std::size_t file_open_count() { return native_files().open; }
std::uint64_t file_write_count() { return native_files().writes; }
