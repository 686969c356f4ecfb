// The one policy for a key that a command is about to replace: ask, or
// refuse, unless -force was given; then hold its tree whole for the
// removal, save a backup and remove it.
#pragma once

#include "classes/key_tree.h"
#include "commands/change_guard.h"
#include "registry/root_key.h"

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
    stopped,      // nothing was changed: the key could not be looked at or removed whole, or no backup saved
};

struct ReplaceResult {
    Replacement outcome;
    Status status;  // the removal's status
    // Begun when the command goes on to change the registry (absent,
    // removed, not_removed): it holds interrupts until the result goes,
    // which is when the command is done.
    ChangeGuard change;
};

// Makes room for a new key at `key_path`, after a backup of the tree of
// `saved_progid`'s key (the key itself, or the ProgID it lies in), and
// begins the change (ReplaceResult::change) before the first removal or,
// with nothing to replace, before the caller's first write. Each command
// decides what a failed removal means for it.
ReplaceResult make_room(const RootKey& root, const char16_t* key_path, bool force, WithoutForce rule,
                        const char16_t* saved_progid);

// Records, for --json, what the removal of a held tree did: the key
// deleted, partly deleted when it stopped after a first key, or nothing.
void record_removal(const RootKey& root, const char16_t* key_path, Status status, const HeldTree& tree);
