// The strict reader of a file to restore. The file is untrusted: it is
// read into a record before anything is changed, one piece at a time so
// that only the record grows with the file, and refused
// unless it is one tree below Software\Classes of HKLM or HKCU, whose top
// key is a ProgID or a key below one, in the forms an export (or regedit)
// writes:
//
//   FF FE, then UTF-16LE lines ending in CR LF (or LF alone)
//   "Windows Registry Editor Version 5.00"
//   ; comment lines, right after it only (a backup's record)
//   empty lines between blocks; the file ends with an empty line
//   [HKEY_CURRENT_USER\Software\Classes\<top>]        the first key line:
//        the top key, <ProgID> or <ProgID>\a\b...
//   [HKEY_CURRENT_USER\Software\Classes\<top>\x\y]    later key lines:
//        each inside the top key's tree, and a child of the key line
//        before it or of one of its parents
//   @="text"  "name"="text"      \\ and \" the only escapes
//   "name"=dword:1a2b3c4d        1 to 8 hexadecimal digits
//   "name"=hex:00,ff             REG_BINARY; "name"=hex(N):.. type N (hex)
//   a hex list may go on after ",\" on the next line, after blanks
//   "" or @ names the default value in every form
//
// Root and classes names are compared ignoring case; key and value names as
// the registry compares them (reg_compare_key_names), and no key or value
// may appear twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/root_key.h"

struct RestoreValue {
    std::u16string name;  // empty: the default value
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

struct RestoreKey {
    std::u16string name;                // its own name; the top key: its path below the classes key
    std::size_t parent;                 // index in RestoreTree::keys; the first key: none
    std::size_t depth;                  // 0 for the top key
    std::vector<RestoreValue> values;   // in the file's order
    std::vector<std::size_t> children;  // indexes, in the file's order
};

struct RestoreTree {
    const RootKey* root = nullptr;
    std::u16string progid;         // the top key's path below the classes key: "Foo" or "Foo\\shell\\open"
    std::vector<RestoreKey> keys;  // in the file's order: each parent before its children
};

struct RestoreRefusal {
    std::size_t line = 0;   // 1-based; 0 when no line is to blame (the file as a whole)
    std::u16string reason;  // a clause: "the key ... lies outside ..."
};

// The file's bytes in order: up to `size` of them, `got` 0 only at the end;
// false when they cannot be read.
using RestoreSource = std::function<bool(char* bytes, std::size_t size, std::size_t& got)>;

enum class RestoreRead { accepted, refused, unreadable };

// The bytes asked of the source at a time, and all the reader keeps of the
// file besides the record and the line being gathered.
constexpr std::size_t RESTORE_PIECE = std::size_t{1} << 20;

// The record of the source's bytes, or the refusal; unreadable when the
// source failed anywhere, which outweighs any refusal. `piece` is for
// tests (at least 2).
RestoreRead read_restore_source(const RestoreSource& source, RestoreTree& tree, RestoreRefusal& refusal,
                                std::size_t piece = RESTORE_PIECE);

// The record of `bytes`, or false with the refusal.
bool read_restore_file(std::string_view bytes, RestoreTree& tree, RestoreRefusal& refusal,
                       std::size_t piece = RESTORE_PIECE);
