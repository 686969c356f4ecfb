// The registry export writer: one ProgID's tree to a .reg file that the
// platform's importer reads back with every value's type and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "classes/tree_walk.h"
#include "io/environment.h"
#include "regfile/reg_file.h"
#include "registry/root_key.h"

// key_body.cpp: the key's values, then its whole subtree, depth first.
// True when nothing was left out.
bool write_key_body(RegKey key, RegFile& file, std::u16string_view key_path, std::u16string_view long_root,
                    const TreeGapHandler& on_gap);
// The export's handler: one message per gap, then on.
bool report_tree_gap(const TreeGapInfo& info);
void write_key_line(RegFile& file, std::u16string_view long_root, std::u16string_view key_path);
// A whole file of the key: the header, the key's line and write_key_body.
// `notes`, comment lines each starting with ';' and ending in a line feed,
// go right after the header, where importers skip them.
bool write_tree_file(RegFile& file, RegKey key, std::u16string_view key_path, std::u16string_view long_root,
                     const TreeGapHandler& on_gap, std::u16string_view notes = {});

// value_line.cpp: whether a name would break its line in the file (a CR or
// LF ends a line for the importer: the rest would be read as lines of
// their own), and the line of one value, line end included.
bool holds_line_break(std::u16string_view name);
void append_value_line(std::u16string& line, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size);
// The same line written to the file in pieces of a bounded size; `scratch`
// is reused between calls.
void write_value_line(RegFile& file, std::u16string& scratch, std::u16string_view name, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size);

// file_name.cpp: "%s_%s.reg" in at most 255 units, with every unit that a
// Windows file name cannot hold replaced by '_'; a name that does not fit
// ends in a hash of the ProgID and ".reg" (the rules are in the file).
inline constexpr std::size_t EXPORT_NAME_CAPACITY = 256;
std::u16string export_file_name(std::u16string_view short_root, const char16_t* progid);
// A backup's name for `attempt` (1, 2, ...) in the same millisecond.
std::u16string backup_file_name(const LocalTime& time, unsigned attempt, std::u16string_view short_root,
                                const char16_t* progid);
