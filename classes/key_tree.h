// The one test of whether a key exists and the one removal of a key's
// tree, each opening every key below the classes key as itself.
#pragma once

#include <cstddef>
#include <vector>

#include "registry/owned_key.h"
#include "registry/root_key.h"

// Opens the key itself (a link is not followed) for reading and closes it:
// ERROR_SUCCESS when it is there and readable, ERROR_FILE_NOT_FOUND when it
// is not there, otherwise the failure (the key may be there).
Status key_open_status(const RootKey& root, const char16_t* key_path);

// True when key_open_status succeeds. An existing key that cannot be
// opened counts as absent.
bool key_exists(const RootKey& root, const char16_t* key_path);

// A tree opened for its removal: every key opened as itself with the rights
// its removal needs, children before their parent, the top key last; a link
// in the tree is held as itself, never entered. A right granted to a held
// handle cannot be taken from it, so the removal needs no open of its own.
struct HeldTree {
    std::vector<OwnedKey> keys;
    std::size_t removed = 0;  // the keys remove_held_tree removed, so a stop partway is told
};

// Opens the tree at `key_path` whole for its removal. A key that cannot be
// opened so (one that may be read but not deleted), or whose subkeys cannot
// be read, stops it: the message naming that key is printed, `tree` is left
// empty and the result is false. Every command that removes a tree calls it
// before its backup and before the first removal, so it changes nothing.
bool hold_tree_for_removal(const RootKey& root, const char16_t* key_path, HeldTree& tree);

// Removes a held tree key by key through its handles; a link goes as a link,
// never its target. The status of the first failure, which ends it: only a
// change made by another program since the tree was held can cause one.
Status remove_held_tree(HeldTree& tree);

// Removes as much as it can of the tree at `key_path`, key by key from the
// bottom, each opened as itself, without a message: for a tree the command
// made itself (the copy of a rename that failed its read-back), where more
// removed is better than whole or nothing. The status of the first failure.
Status remove_key_tree(const RootKey& root, const char16_t* key_path);

// Removes the link at `key_path` itself; its target stays. A key that is no
// link and has subkeys is refused (5).
Status remove_link(const RootKey& root, const char16_t* key_path);
