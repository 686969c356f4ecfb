// The strict reader of a file to restore. The file is untrusted: it is
// read one piece at a time and handed on key by key, and refused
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
    std::vector<std::uint8_t> data;  // empty when the reading keeps no data
};

struct RestoreRefusal {
    std::size_t line = 0;   // 1-based; 0 when no line is to blame (the file as a whole)
    std::u16string reason;  // a clause: "the key ... lies outside ..."
};

// What a reading hands on as it goes, in the file's order. The reader
// itself keeps only what its rules need: the names of the current key's
// values and of the subkeys of the keys on the path to it.
class RestoreVisitor {
public:
    virtual ~RestoreVisitor() = default;
    // An accepted key line: the top key at depth 0 (`name` its path below
    // the classes key of `root`), every later key a child of the key at
    // depth - 1 begun last. False stops the reading.
    virtual bool key(const RootKey& root, std::u16string_view name, std::size_t depth) = 0;
    // The values of the key begun last, in the file's order, once its block
    // has ended and they passed their rules; the visitor may take them.
    // False stops the reading.
    virtual bool values(std::vector<RestoreValue>& values) = 0;
};

// The file's bytes in order: up to `size` of them, `got` 0 only at the end;
// false when they cannot be read.
using RestoreSource = std::function<bool(char* bytes, std::size_t size, std::size_t& got)>;

enum class RestoreRead { accepted, refused, unreadable, stopped };

// The bytes asked of the source at a time, and all the reader keeps of the
// file besides the current key's values and the line being gathered.
constexpr std::size_t RESTORE_PIECE = std::size_t{1} << 20;

// The most the reader held at once of the values it hands on, for tests.
struct RestoreHeld {
    std::size_t values = 0;
    std::uint64_t bytes = 0;  // of their data
};

struct RestoreReading {
    bool keep_data = true;              // false: values come with their names and types, without data
    std::size_t piece = RESTORE_PIECE;  // for tests (at least 2)
    RestoreHeld* held = nullptr;        // for tests
};

// Reads the source's bytes to the visitor; refused with the refusal,
// unreadable when the source failed anywhere (which outweighs any
// refusal), stopped when the visitor stopped it (the rest is not read).
RestoreRead read_restore_source(const RestoreSource& source, RestoreVisitor& visitor, RestoreRefusal& refusal,
                                const RestoreReading& reading = {});

// The whole record of a file in memory, for tests and the fuzzers.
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

// The whole record of the source's bytes, read as read_restore_source.
RestoreRead read_restore_record(const RestoreSource& source, RestoreTree& tree, RestoreRefusal& refusal,
                                std::size_t piece = RESTORE_PIECE);

// The record of `bytes`, or false with the refusal.
bool read_restore_file(std::string_view bytes, RestoreTree& tree, RestoreRefusal& refusal,
                       std::size_t piece = RESTORE_PIECE);
