// The one test of whether a key exists, the one removal of a key's tree,
// and the one policy for a key that a command is about to replace: ask, or
// refuse, unless -force was given; then save a backup and remove it.
#pragma once

#include "registry/root_key.h"

// Opens the key itself (a link is not followed) for reading and closes it:
// ERROR_SUCCESS when it is there and readable, ERROR_FILE_NOT_FOUND when it
// is not there, otherwise the failure (the key may be there).
RegStatus key_open_status(const RootKey& root, const char16_t* key_path);

// True when key_open_status succeeds. An existing key that cannot be
// opened counts as absent.
bool key_exists(const RootKey& root, const char16_t* key_path);

// Removes the key with its values and everything below it; a link in the
// tree, or the key itself when it is one, goes as a link, never its target.
// Every command that removes a key's tree does it here. The status of the
// first failure; what could be removed is gone.
RegStatus remove_key_tree(const RootKey& root, const char16_t* key_path);

// Removes the link at `key_path` itself; its target stays. A key that is no
// link and has subkeys is refused (5).
RegStatus remove_link(const RootKey& root, const char16_t* key_path);

// What the command does without -force when the key exists.
enum class WithoutForce {
    ask,     // the overwrite question
    refuse,  // "Error: Destination key ... already exists. Use -force to overwrite."
};

enum class Replacement {
    absent,       // there was nothing to replace
    removed,      // the old key and its tree are gone
    not_removed,  // the removal failed with `status`; the old key may remain
    declined,     // the answer was no, or input ended
    refused,      // no -force: refused with its message
    stopped,      // nothing was changed: the key could not be looked at, or no backup saved
};

struct ReplaceResult {
    Replacement outcome;
    RegStatus status;  // the removal's status
};

// Makes room for a new key at `key_path`, after a backup of the tree of
// `saved_progid`'s key (the key itself, or the ProgID it lies in). Each
// command decides what a failed removal means for it.
ReplaceResult make_room(const RootKey& root, const char16_t* key_path, bool force, WithoutForce rule,
                        const char16_t* saved_progid);
