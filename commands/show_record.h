// show's --json record: each member stands for lines show prints and holds
// what they print, written where they are printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/show.h"

// Two lowercase hexadecimal digits a byte, in order.
std::u16string bytes_hex(const std::vector<std::uint8_t>& bytes);

// The member `name`: a string value as show prints it (its text up to its
// first NUL), a value of another type as {"type", "bytes_hex"} (its bytes,
// which the text only counts), a missing value null.
void write_shown_value(JsonWriter& out, std::u16string_view name, const ValueData& value);

// A root's object, begun: {"root", "key" (its block's first line), "found"
// (true, false, or null when unknown).
void begin_root(JsonWriter& out, const RootKey& root, const std::u16string& key_path, Found found);
// Ends it; a found key's object says whether all of its block was read.
void end_root(JsonWriter& out, Found found, bool complete);

// The members of a ProgID's registration, as its block prints them.
void write_registration(JsonWriter& out, const ProgIdRegistration& registration);

// "links": each key that is a registry link, with its target.
void write_links(JsonWriter& out, const std::vector<LinkedKey>& links);

// {"name", "registered_in"}: the roots that hold it, or null when none is
// known to and one could not be read.
void write_progid_reference(JsonWriter& out, std::u16string_view progid, const Registered& registered);

// The root whose registration Windows uses for the current user: HKCU when
// it holds the key, HKLM when only it does; null when none does or HKCU's
// could not be read.
const RootKey* priority_root(Found user, Found machine);
