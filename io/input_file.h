// A file read from its start in pieces, so that a large file is never held
// whole: the restore reader keeps one piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct InputFile;

// Opens the file to read. 0 and the file, or the Win32 error code (2 when
// there is no such file, 5 when it cannot be read) and null.
std::uint32_t input_open(const char16_t* name, InputFile*& file);

// Reads up to `size` bytes; `got` is 0 only at the file's end. 0, or the
// Win32 error code of a failed read.
std::uint32_t input_read(InputFile* file, void* bytes, std::size_t size, std::size_t& got);

// Releases the file.
void input_close(InputFile* file);
