// The two roots the tool accepts, with the names used on the command line,
// in messages and in export files.
#pragma once

#include <string_view>

#include "registry/registry.h"

struct RootKey {
    RegKey handle;
    std::u16string_view short_name;  // "HKLM", "HKCU"
    std::u16string_view long_name;   // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"
};

// The roots in the order the command line tests them: HKLM, then HKCU.
const RootKey& root_hklm();
const RootKey& root_hkcu();

// The root whose short name equals `name` ignoring ASCII case, or null.
const RootKey* parse_root(std::u16string_view name);

// The root whose long name (as a .reg file's key lines give it) equals
// `name` ignoring ASCII case, or null.
const RootKey* root_of_long_name(std::u16string_view name);

// The root other than `root` (copy's destination).
const RootKey& other_root(const RootKey& root);

// Any handle other than HKEY_LOCAL_MACHINE counts as HKEY_CURRENT_USER.
const RootKey& root_from_handle(RegKey handle);
