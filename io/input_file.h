// A file read from its start in pieces, so that a large file is never held
// whole: the restore reader keeps one piece at a time. It is opened for
// reading shared with readers only: on Windows no one can write, move or
// delete it while it is open.
#pragma once

#include <cstddef>

#include "registry/status.h"

struct InputFile;

// Opens the file to read. ERROR_SUCCESS and the file, or the Win32 error
// code (ERROR_FILE_NOT_FOUND when there is no such file,
// ERROR_ACCESS_DENIED when it cannot be read) and null.
Status input_open(const char16_t* name, InputFile*& file);

// Reads up to `size` bytes; `got` is 0 only at the file's end.
// ERROR_SUCCESS, or the Win32 error code of a failed read.
Status input_read(InputFile* file, void* bytes, std::size_t size, std::size_t& got);

// Reads from the start again. ERROR_SUCCESS, or the Win32 error code.
Status input_rewind(InputFile* file);

// Releases the file.
void input_close(InputFile* file);
