// The export file's bytes: FF FE, then every UTF-16 unit low byte first,
// every line feed as CR LF. Text is gathered and written in large blocks.
#pragma once

#include <string>
#include <string_view>

#include "io/output_file.h"

// The first line of every file, written and read.
inline constexpr char16_t REG_FILE_HEADER[] = u"Windows Registry Editor Version 5.00";

struct RegFile {
    OutputFile* file = nullptr;
    std::string bytes;              // encoded, not yet written
    bool failed = false;            // a write failed; nothing more is written
    Status status = ERROR_SUCCESS;  // why the file failed: the file call's code
};

// Starts the file; false when it cannot. An existing file of the name is
// left as it is until reg_file_close puts the complete file in its place.
bool reg_file_create(RegFile& file, const char16_t* name);

void reg_file_write(RegFile& file, std::u16string_view text);

// Writes what is pending and puts the file in place of any old one; false
// when any byte did not reach it, and then the old file is kept as it was.
bool reg_file_close(RegFile& file);

// As reg_file_close, but a file of the name is never replaced.
Commit reg_file_close_new(RegFile& file);

// As reg_file_close_new, and the file stays held open (file_commit_held)
// when it has its name.
Commit reg_file_close_held(RegFile& file, HeldFile*& held);

// Gives up the file: nothing of it is left, and an old file of the name
// stays as it was.
void reg_file_discard(RegFile& file);

// Appends the UTF-16LE bytes of `text`, each line feed as CR LF; nothing
// else is combined, validated or converted.
void encode_utf16le(std::string& out, std::u16string_view text);
