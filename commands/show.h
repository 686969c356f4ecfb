// The pieces that the ProgID and the extension halves of show share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classes/registration.h"
#include "commands/outcome.h"
#include "text/json.h"

inline constexpr std::size_t ROOT_COUNT = 2;

// HKEY_CURRENT_USER's registration takes priority, so it comes first.
const RootKey& root_in_priority(std::size_t index);

// Strings as text up to their first NUL; anything else by type and length.
std::u16string shown(const ValueData& value);

// "Software\Classes\<name>"; names come from the command line (checked
// there) or from the registry (at most 255 units), so they fit.
std::u16string classes_path(std::u16string_view name);

// Whether a root holds the name's key: unknown when it is a link or could
// not be read.
enum class Found { no, yes, unknown };

// The key below the classes key, opened itself when it is found. A link or
// a failure is reported, counts against `whole` and is unknown.
Found open_registration(const RootKey& root, const std::u16string& key_path, OwnedKey& key, bool& whole);

// The ProgID's blocks, HKCU first, and the priority line when both roots
// hold it; the number of roots that hold it. `first`: no empty line before.
// `record` (--json only) gets the members "roots" and "priority".
std::size_t print_progid_blocks(const std::u16string& progid, bool first, bool& whole, JsonWriter* record);

// The roots that hold a ProgID's key, HKCU first; `unknown` when a root's
// key could not be read (reported, and `whole` cleared).
struct Registered {
    std::vector<const RootKey*> roots;
    bool unknown = false;
};
Registered registered_roots(const std::u16string& progid, bool& whole);

// "registered in HKEY_CURRENT_USER", "... and HKEY_LOCAL_MACHINE",
// "registered in neither root", or not known when no root could be read.
std::u16string registered_text(const Registered& registered);

// show_extension.cpp
Outcome show_extension(const std::u16string& ext, JsonWriter* record);
