// The read-back of a restore: each key written is checked against the
// file on the writer's own handle: its values once they are written and
// before its first subkey is made, its subkeys right before the writer
// closes it, when they are all written; a key without subkeys both at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classes/value_reader.h"
#include "regfile/restore_file.h"
#include "registry/root_key.h"

// A difference kept to be shown: the first ones by the file's order of
// keys, as a walk in that order would meet them.
struct ShownDifference {
    std::size_t key;    // the key's place in the file's order of keys
    std::size_t found;  // the order in which the check found it
    std::u16string text;
};

struct RestoreCheck {
    std::u16string long_root;
    std::size_t differences = 0;
    std::vector<ShownDifference> shown;
    std::vector<char16_t> name;  // of subkeys
    IndexedValues values;
    std::size_t key = 0;  // the key being checked
};

RestoreCheck begin_restore_check(const RootKey& root);

// What the file holds of one key, `index` in its order of keys.
struct ExpectedKey {
    std::size_t index;
    const std::vector<RestoreValue>& values;
    const std::vector<std::u16string>& children;  // the subkeys' names
};

// Check through `key`, opened with KEY_READ, at `path` below the root:
// every value and subkey name exactly (case too), types and bytes, and
// nothing the file does not hold. The whole key with one count of its
// subkeys; its values alone; its subkeys alone, to the enumeration's end.
void check_restored_key(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path);
void check_restored_values(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path);
void check_restored_subkeys(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path);

// Prints the differences kept (then how many more) and returns their count.
std::size_t report_restore_differences(const RestoreCheck& check);
