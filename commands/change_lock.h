// One change per key at a time: a command that changes keys below the
// classes key holds, from before its first read of them to its end, a
// named lock for each ProgID it changes, so that two Kelvarins never
// interleave their registry calls on one ProgID. Read-only commands take
// none. The locks themselves are io/named_lock.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/named_lock.h"
#include "registry/root_key.h"

// A key a command changes: its root and the name the command line gives
// (a ProgID, or a key path below one, which locks its ProgID).
struct ChangedKey {
    const RootKey* root;
    std::u16string_view name;
};

// How long a run waits for another Kelvarin's locks, all of them together.
inline constexpr std::uint32_t CHANGE_LOCK_WAIT_MS = 10000;

// The lock's name, without its namespace: "Kelvarin.Change.<root>.<hash>",
// <root> the short name (HKLM, HKCU) and <hash> the FNV-1a 64-bit hash of
// the ProgID (the name's first component) folded as the registry compares
// names (reg_fold_key_name), over its UTF-16 units low byte first, in 16
// lowercase hexadecimal digits. Any text, of any length, gives a name a
// kernel object can have; two ProgIDs that share a hash share a lock, which
// only makes one run wait for the other.
std::u16string change_lock_name(const RootKey& root, std::u16string_view name);

// The locks a run holds; released when it ends.
struct ChangeLocks {
    std::vector<NamedLock> held;
};

// Takes the lock of each key, in the order of their names (so that two runs
// that need two locks cannot hold one each and wait for the other), each
// once. A lock another Kelvarin holds is waited for, with one line naming
// the key, for at most CHANGE_LOCK_WAIT_MS in all. False after its message,
// holding nothing, when a lock stays held or cannot be taken: the command
// then changes nothing. A lock whose last owner ended without releasing it
// is taken with a note that its key may be half changed.
bool hold_change_locks(const std::vector<ChangedKey>& keys, ChangeLocks& locks);
