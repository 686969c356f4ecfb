// The registry export writer: one ProgID's tree to a .reg file that the
// platform's importer reads back with every value's type and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/reg_file.h"
#include "progid/outcome.h"
#include "registry/root_key.h"

// export.cpp
Outcome export_progid(const RootKey& root, const char16_t* progid);

// key_body.cpp: the key's values, then its whole subtree, depth first.
// True when nothing was left out.
bool write_key_body(RegKey key, RegFile& file, std::u16string_view key_path, std::u16string_view long_root);
void write_key_line(RegFile& file, std::u16string_view long_root, std::u16string_view key_path);

// value_line.cpp: whether a name would break its line in the file (a CR or
// LF ends a line for the importer: the rest would be read as lines of
// their own), and the line of one value, line end included.
bool holds_line_break(std::u16string_view name);
void append_value_line(std::u16string& line, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size);

// file_name.cpp: "%s_%s.reg" in at most 255 units, with every unit that a
// Windows file name cannot hold replaced by '_'; a name that does not fit
// ends in a hash of the ProgID and ".reg" (the rules are in the file).
inline constexpr std::size_t EXPORT_NAME_CAPACITY = 256;
std::u16string export_file_name(std::u16string_view short_root, const char16_t* progid);
