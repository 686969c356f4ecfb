// The export file, in place whole or not at all: the bytes go to a new
// temporary file in the folder of the final name (the current directory
// for a bare name), which takes that name only once it is complete, so a
// failed export leaves an existing file of that name as it was. The bytes are produced by the
// caller, so both hosts write the same file.
#pragma once

#include <cstddef>
#include <string>

#include "registry/status.h"

struct OutputFile;

// A new temporary file for `name`; null when none can be created (then
// nothing is created).
OutputFile* file_create(const char16_t* name);

// Writes every byte or reports false.
bool file_write(OutputFile* file, const void* bytes, std::size_t size);

// Completes the temporary file and puts it in the place of `name`. False
// when it could not: then `name` is as it was and the temporary file is
// gone. Releases the file in every case.
bool file_commit(OutputFile* file);

enum class Commit {
    done,        // the file has the name
    name_taken,  // a file of the name exists and is left as it is
    failed,      // any other failure
};

// As file_commit, but never replaces a file: a backup never takes the
// place of an older one.
Commit file_commit_new(OutputFile* file);

// A committed file kept open, shared for reading only.
struct HeldFile;

// As file_commit_new, and once the file has its name it stays open, shared
// for reading only: until file_release no program can delete, rename or
// write it (Windows answers ERROR_SHARING_VIOLATION), so that a backup
// cannot vanish before the change it guards is done. `held` is set when
// the result is done.
Commit file_commit_held(OutputFile* file, HeldFile*& held);

// Closes a held file; null is nothing.
void file_release(HeldFile* held);

// Removes the temporary file; `name` is as it was. Releases the file.
void file_discard(OutputFile* file);

// The Win32 code of the last call above that failed, so that its message
// can name the reason (a full disk: ERROR_DISK_FULL).
Status file_last_error();

// The temporary file's name for one attempt: short, so that a final name
// of 255 units still has one, and never a name the export writes.
std::u16string file_temporary_name(unsigned long process_id, unsigned attempt);
