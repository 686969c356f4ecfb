// The export file: created (or emptied) under a bare name in the current
// directory, written in large blocks of bytes, closed. The bytes are
// produced by the caller, so both hosts write the same file.
#pragma once

#include <cstddef>

struct OutputFile;

// Null when the file cannot be created.
OutputFile* file_create(const char16_t* name);

// Writes every byte or reports false.
bool file_write(OutputFile* file, const void* bytes, std::size_t size);

// Releases the file in every case; false when it could not be completed.
bool file_close(OutputFile* file);
