// The read-back of a restore: each key written is checked against the
// file's record on the writer's own handle, right before the writer closes
// it, when its values and its subkeys are all written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classes/value_reader.h"
#include "regfile/restore_file.h"

// A difference kept to be shown: the first ones by the file's order of
// keys, as a walk in that order would meet them.
struct ShownDifference {
    std::size_t key;    // index in RestoreTree::keys
    std::size_t found;  // the order in which the check found it
    std::u16string text;
};

struct RestoreCheck {
    const RestoreTree& tree;
    std::u16string long_root;
    std::size_t differences = 0;
    std::vector<ShownDifference> shown;
    std::vector<char16_t> name;  // of subkeys
    IndexedValues values;
    std::size_t key = 0;  // the key being checked
};

RestoreCheck begin_restore_check(const RestoreTree& tree);

// Checks the record's key `index` through `key`, opened with KEY_READ, at
// `path` below the root: every value and subkey name exactly (case too),
// types and bytes, and nothing the record does not hold.
void check_restored_key(RestoreCheck& check, RegKey key, std::size_t index, std::u16string_view path);

// Prints the differences kept (then how many more) and returns their count.
std::size_t report_restore_differences(const RestoreCheck& check);
