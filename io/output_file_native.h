// Test controls of the native export file: failures on demand and a count
// of files left open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FileFaults {
    bool create = false;          // file_create fails and creates nothing
    std::uint64_t write_nth = 0;  // the nth file_write (from 1) fails; 0: none
    bool close = false;           // closing the temporary file fails (still closes)
    bool replace = false;         // the temporary file cannot take the final name
};

// Also clears the count of writes.
void file_set_faults(const FileFaults& faults);

std::size_t file_open_count();
// Files committed held and not yet released (file_commit_held); remove_file
// refuses such a file as Windows does.
std::size_t file_held_count();
bool file_is_held(const std::string& name);
std::uint64_t file_write_count();
