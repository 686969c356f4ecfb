// Test controls of the in-memory registry: reset, handle accounting, call
// counting, fault injection, per-key rights, links and a canonical dump of
// a subtree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "registry/registry.h"

enum class RegCall {
    any,
    open_key,
    close_key,
    create_key,
    delete_tree,
    delete_key_itself,
    rename_key,
    enum_key,
    enum_value,
    query_value,
    query_info_key,
    set_value,
    delete_value,
};

inline constexpr std::uint32_t ANY_INDEX = 0xFFFFFFFFu;

// Makes matching calls return `status` instead of doing their work. A call
// matches by kind, by the full path of the key it works on
// ("HKCU\\Software\\Classes\\Foo", compared ignoring case; empty matches
// every key; a path as named, not where a link on it leads, also through a
// handle opened by such a path), for the enumerations by index and, with
// `access` not 0, only by an open or create that asks for every one of those
// rights. With `nth` 0 every matching call fails, otherwise only the nth one
// (counted from 1).
struct RegFault {
    RegCall call = RegCall::any;
    Status status = ERROR_ACCESS_DENIED;
    std::u16string path;
    std::uint64_t nth = 0;
    std::uint32_t index = ANY_INDEX;
    std::uint32_t access = 0;
    // Throws std::bad_alloc instead, as the call would if memory ran out.
    bool out_of_memory = false;
    // Called when the fault strikes, before the call answers: a test looks
    // at the world as the call finds it. With `status` ERROR_SUCCESS the call
    // then does its work.
    std::function<void()> observe;
};

// HKEY_USERS (its Win32 number), a third root of this registry that the
// tool never names: the tests keep the user's classes hive below it, as
// Windows does, and make HKCU\Software\Classes a link to it.
inline RegKey memreg_hkey_users() { return reinterpret_cast<RegKey>(std::uintptr_t{0x80000003u}); }

// Empties the roots, closes every handle, clears faults and counters.
void memreg_reset();

std::size_t memreg_open_handles();

void memreg_add_fault(const RegFault& fault);
void memreg_clear_faults();

// Creates the link key `path` below `root` (its missing parents too) as
// RegCreateKeyExW with REG_OPTION_CREATE_LINK does, with `nt_target` in its
// SymbolicLinkValue (REG_LINK, UTF-16 without a terminator), e.g.
// \REGISTRY\MACHINE\Software\X or \REGISTRY\USER\<SID>\Software\X
// (any SID is the current user), or \REGISTRY\USER\<SID>_Classes\X for
// the key <SID>_Classes of HKEY_USERS and below. ERROR_ALREADY_EXISTS (183)
// when the key exists. Makes no counted calls and ignores faults.
Status memreg_add_link(RegKey root, const char16_t* path, const char16_t* nt_target);

// Denies the rights `access` on the key `path` below `root` (links on the
// way are followed, the named key itself is not), as a DACL with an access-denied entry does: an open
// or create of that key asking for any of them fails with 5, one asking for
// others succeeds; RegRenameKey fails with 5 when any key of the subtree
// denies DELETE. 0 grants every right again. A key made later starts with
// every right. ERROR_FILE_NOT_FOUND when the key does not exist. Makes no
// counted calls and ignores faults.
Status memreg_deny_access(RegKey root, const char16_t* path, std::uint32_t access);

// Creates the key `path` below `root` and its missing parents, following
// links on the path as RegCreateKeyExW does. Makes no counted calls and
// ignores faults.
Status memreg_add_key(RegKey root, const char16_t* path);

// Calls made since the last reset, of one kind or of all (RegCall::any).
std::uint64_t memreg_call_count(RegCall call);

// The subtree at `path` below `root` as text: one line per key (path
// relative to the named key) and one per value (name, type, hex bytes), in
// enumeration order; "missing\n" when the key does not exist. The named
// path is opened as a plain open opens it, following every link on it, the
// named key's own too; below it a link is a key line and a line
// `  link "<target>"` in place of its SymbolicLinkValue, and is never
// followed. Makes no counted calls and ignores faults.
std::u16string memreg_dump(RegKey root, const char16_t* path);

// A key name folded as this registry folds names to compare them.
std::u16string memreg_fold_name(std::u16string_view name);
