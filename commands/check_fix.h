// What removes a finding of check's "Open with" parts, as the user types
// it: a Kelvarin command for a key below the classes key, reg.exe for a
// value of the user's Explorer lists, which live outside it.
#pragma once

#include <string>
#include <string_view>

#include "commands/check.h"

// kelvarin delete <root> <key>
std::u16string delete_fix(const RootKey& root, std::u16string_view key);

// kelvarin unassociate <root> <.ext> <ProgID>
std::u16string unassociate_fix(const RootKey& root, std::u16string_view ext, std::u16string_view progid);

// reg delete HKCU\<key path> /v <value name> /f
std::u16string reg_delete_value_fix(std::u16string_view key_path, std::u16string_view value_name);
