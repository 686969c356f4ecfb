// Registry trees for the operation tests: described as a list of keys and
// values, built with the registry calls, compared through memreg_dump.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support.h"

struct TreeEntry {
    std::u16string key;   // below the tree's top key; "" for the top itself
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
    return without(tree, [key](const TreeEntry& entry) {
        return entry.key == key || entry.key.rfind(key + u"\\", 0) == 0;
    });
}

inline Tree without_value(const Tree& tree, const std::u16string& key, const std::u16string& name)
{
    return without(tree, [&](const TreeEntry& entry) { return entry.is_value && entry.key == key && entry.name == name; });
}
