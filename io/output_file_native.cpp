// The export file on Linux: a real file, its temporary in the same folder,
// the UTF-16 name stored as UTF-8. A name longer than Linux's 255 bytes
// cannot be created here (a 255-unit name can need up to 765): this host
// is for tests, which use names that fit. No fsync: nothing here has to
// outlive a crash of the machine.
#include "io/output_file_native.h"
#include "io/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "text/utf8.h"

struct OutputFile {
    int descriptor;
    std::string temporary;
    std::string name;
};

namespace {

constexpr unsigned ATTEMPTS = 100;

struct NativeFiles {
    FileFaults faults;
    std::size_t open = 0;
    std::uint64_t writes = 0;
    std::multiset<std::string> held;
    Status last_error = ERROR_SUCCESS;
};

NativeFiles& native_files()
{
    static NativeFiles files;
    return files;
}

// False, with errno told as the Win32 code the Windows host would report.
bool failed(int error)
{
    Status status = ERROR_GEN_FAILURE;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        status = ERROR_DISK_FULL;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        status = ERROR_ACCESS_DENIED;
        break;
    case ENOENT:
    case ENOTDIR:
        status = ERROR_PATH_NOT_FOUND;
        break;
    case ENAMETOOLONG:
        status = ERROR_FILENAME_EXCED_RANGE;
        break;
    default:
        break;
    }
    native_files().last_error = status;
    return false;
}

// A fault of the test controls: a full disk for a write or a close, a
// refusal for a create or a rename.
bool faulted(Status status)
{
    native_files().last_error = status;
    return false;
}

std::string utf8(std::u16string_view text)
{
    std::string out;
    append_utf8(out, text);
    return out;
}

// O_EXCL: an existing file, or a link planted under the name, is never
// taken over.
int create_new(const std::string& folder, std::string& temporary)
{
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt) {
        temporary = folder + utf8(file_temporary_name(static_cast<unsigned long>(getpid()), attempt));
        int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

bool write_all(int descriptor, const char* next, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(descriptor, next, size);
        if (written < 0)
            return failed(errno);
        if (written == 0)
            return failed(ENOSPC);
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Closes the descriptor; true when the close succeeded.
bool release(OutputFile* file)
{
    bool closed = close(file->descriptor) == 0 || failed(errno);
    --native_files().open;
    return closed && (!native_files().faults.close || faulted(ERROR_DISK_FULL));
}

}  // namespace

OutputFile* file_create(const char16_t* name)
{
    std::string final_name = utf8(name);
    std::size_t folder_end = final_name.rfind('/') + 1;  // 0 for a bare name
    if (native_files().faults.create) {
        faulted(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (final_name.size() - folder_end > NAME_MAX) {
        failed(ENAMETOOLONG);
        return nullptr;
    }
    // The temporary file's own folder, so that the rename stays on one
    // file system.
    std::string temporary;
    int descriptor = create_new(final_name.substr(0, folder_end), temporary);
    if (descriptor < 0) {
        failed(errno);
        return nullptr;
    }
    ++native_files().open;
    return new OutputFile{descriptor, temporary, final_name};
}

bool file_write(OutputFile* file, const void* bytes, std::size_t size)
{
    NativeFiles& files = native_files();
    if (++files.writes == files.faults.write_nth)
        return faulted(ERROR_DISK_FULL);
    return write_all(file->descriptor, static_cast<const char*>(bytes), size);
}

bool file_commit(OutputFile* file)
{
    bool done = release(file) && (!native_files().faults.replace || faulted(ERROR_ACCESS_DENIED)) &&
                (std::rename(file->temporary.c_str(), file->name.c_str()) == 0 || failed(errno));
    if (!done)
        unlink(file->temporary.c_str());
    delete file;
    return done;
}

// link() fails on an existing name where rename() would replace it.
Commit file_commit_new(OutputFile* file)
{
    Commit result = Commit::failed;
    if (release(file) && (!native_files().faults.replace || faulted(ERROR_ACCESS_DENIED))) {
        if (link(file->temporary.c_str(), file->name.c_str()) == 0)
            result = Commit::done;
        else if (errno == EEXIST)
            result = Commit::name_taken;
        else
            failed(errno);
    }
    unlink(file->temporary.c_str());
    delete file;
    return result;
}

struct HeldFile {
    std::string name;
};

// The file keeps no descriptor here: what Windows' sharing refuses is
// modelled by remove_file (io/paths.h), the one deletion the tool makes.
Commit file_commit_held(OutputFile* file, HeldFile*& held)
{
    std::string name = file->name;
    Commit result = file_commit_new(file);
    if (result == Commit::done) {
        native_files().held.insert(name);
        held = new HeldFile{name};
    }
    return result;
}

void file_release(HeldFile* held)
{
    if (!held)
        return;
    std::multiset<std::string>& names = native_files().held;
    names.erase(names.find(held->name));
    delete held;
}

std::size_t file_held_count() { return native_files().held.size(); }
bool file_is_held(const std::string& name) { return native_files().held.count(name) != 0; }

void file_discard(OutputFile* file)
{
    release(file);
    unlink(file->temporary.c_str());
    delete file;
}

void file_set_faults(const FileFaults& faults)
{
    native_files().faults = faults;
    native_files().writes = 0;
}

std::size_t file_open_count() { return native_files().open; }
std::uint64_t file_write_count() { return native_files().writes; }
Status file_last_error() { return native_files().last_error; }
