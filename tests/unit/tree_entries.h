// Registry trees for the operation tests: described as a list of keys and
// values, built with the registry calls, compared through memreg_dump.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support.h"

struct TreeEntry {
    std::u16string key;  // below the tree's top key; "" for the top itself
    bool is_value;
    std::u16string name;  // value name, "" for the default value
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

using Tree = std::vector<TreeEntry>;

inline TreeEntry key_entry(std::u16string key) { return TreeEntry{std::move(key), false, u"", 0, {}}; }

inline TreeEntry value_entry(std::u16string key, std::u16string name, std::uint32_t type,
                             std::vector<std::uint8_t> data)
{
    return TreeEntry{std::move(key), true, std::move(name), type, std::move(data)};
}

inline TreeEntry string_entry(std::u16string key, std::u16string name, std::u16string_view text)
{
    return value_entry(std::move(key), std::move(name), REG_SZ, utf16_bytes(text));
}

inline std::u16string child_path(const std::u16string& top, const std::u16string& key)
{
    return key.empty() ? top : top + u"\\" + key;
}

// Creates the top key and every entry below it, in the order given.
inline void build_tree(RegKey root, const std::u16string& top, const Tree& tree)
{
    put_key(root, top.c_str());
    for (const TreeEntry& entry : tree) {
        std::u16string path = child_path(top, entry.key);
        if (entry.is_value)
            put_value(root, path.c_str(), entry.name.c_str(), entry.type, entry.data);
        else
            put_key(root, path.c_str());
    }
}

// How `tree` dumps once built. Clears any armed fault first.
inline std::u16string tree_dump(const Tree& tree)
{
    memreg_clear_faults();
    const std::u16string scratch = u"KelvarinExpected";
    build_tree(hklm(), scratch, tree);
    std::u16string dump = memreg_dump(hklm(), scratch.c_str());
    reg_delete_tree(hklm(), scratch.c_str());
    return dump;
}

inline Tree without(const Tree& tree, const std::function<bool(const TreeEntry&)>& dropped)
{
    Tree kept;
    for (const TreeEntry& entry : tree) {
        if (!dropped(entry))
            kept.push_back(entry);
    }
    return kept;
}

// Drops the key `key` and everything below it.
inline Tree without_key(const Tree& tree, const std::u16string& key)
{
    return without(tree,
                   [key](const TreeEntry& entry) { return entry.key == key || entry.key.rfind(key + u"\\", 0) == 0; });
}

inline Tree without_value(const Tree& tree, const std::u16string& key, const std::u16string& name)
{
    return without(tree,
                   [&](const TreeEntry& entry) { return entry.is_value && entry.key == key && entry.name == name; });
}

// The tree with `key` left empty: no values, no subkeys.
inline Tree emptied(const Tree& tree, const std::u16string& key)
{
    Tree kept = without_key(tree, key);
    kept.push_back(key_entry(key));
    return kept;
}

// Bytes in which every one counts: 1, 8, 15, ... (mod 256).
inline std::vector<std::uint8_t> patterned_bytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// Below a ProgID (Software\Classes\X, three levels), the path of a key as
// deep as the registry allows: d\d\...\d.
inline std::u16string deepest_below_progid()
{
    std::u16string deep = u"d";
    for (std::size_t level = 4; level < MAX_TREE_DEPTH; ++level)
        deep += u"\\d";
    return deep;
}

// A ProgID with every type the registry holds, and data the types do not
// expect, at three levels; the top key's values come before its subkeys
// DefaultIcon and shell.
inline Tree every_type_tree()
{
    return {
        string_entry(u"", u"", u"Foo document"),
        value_entry(u"", u"dword", REG_DWORD, {0x2c, 0x01, 0, 0}),
        value_entry(u"", u"dword of 8 bytes", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}),
        value_entry(u"", u"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}),
        value_entry(u"", u"expand", REG_EXPAND_SZ, utf16_bytes(u"%SystemRoot%\\foo.exe")),
        value_entry(u"", u"multi", REG_MULTI_SZ, utf16_bytes(std::u16string(u"a\0bc\0", 5))),
        value_entry(u"", u"binary", REG_BINARY, {0, 0xff, 0x7f, 0x80}),
        value_entry(u"", u"none", REG_NONE, {}),
        value_entry(u"", u"unterminated", REG_SZ, {u'a', 0, u'b', 0, u'c'}),
        value_entry(u"", u"odd type", 0x12345, {9}),
        string_entry(u"DefaultIcon", u"", u"foo.exe,1"),
        string_entry(u"shell", u"", u"open"),
        key_entry(u"shell\\edit"),
        string_entry(u"shell\\open", u"Verb", u"&Open"),
        string_entry(u"shell\\open\\command", u"", u"\"C:\\Foo\\foo.exe\" \"%1\""),
        value_entry(u"shell\\open\\command", u"flags", REG_DWORD, {1, 0, 0, 0}),
    };
}
