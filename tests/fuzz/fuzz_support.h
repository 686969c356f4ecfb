// Shared by the fuzz targets: a working directory of their own, registry
// helpers, and how a finding is reported (what broke, then abort, which
// libFuzzer records with the input that did it).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry_memory.h"
#include "tests/support/encoding.h"
#include "tests/support/scratch_dir.h"
#include "text/format.h"
#include "text/utf8.h"

[[noreturn]] inline void finding(const std::string& what, std::u16string_view detail = u"")
{
    std::string text;
    append_utf8(text, detail);
    std::fprintf(stderr, "\nFINDING: %s\n%s\n", what.c_str(), text.c_str());
    std::abort();
}

// Each process works in a fresh temporary directory, removed at exit.
inline void enter_scratch_directory()
{
    static ScratchDirectory directory("kelvarin-fuzz-");
    if (!directory.entered())
        finding("no temporary directory");
}

// Sets a value, creating the key and every key on its path.
inline void put(RegKey root, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                const std::vector<std::uint8_t>& data)
{
    RegKey key;
    std::u16string path_text(path);
    std::u16string name_text(name);
    if (reg_create_key(root, path_text.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
        reg_set_value(key, name_text.c_str(), type, data.data(), static_cast<std::uint32_t>(data.size())) !=
            ERROR_SUCCESS)
        finding("the fixture could not be built", path);
    reg_close_key(key);
}

// A name in a dump: control characters and '%' as %xx, so that a name
// with a line break cannot pass for lines of its own.
inline std::u16string dump_name(std::u16string_view name)
{
    std::u16string text;
    for (char16_t unit : name) {
        if (unit < 0x20 || unit == u'%')
            text += format_text(u"%%%02x", {unit});
        else
            text.push_back(unit);
    }
    return text;
}

// Walks a tree through the registry calls in the order an index walk meets
// it, every key opened itself (a link is never followed): `on_key(path,
// key)` for each key, which says whether to go on into it, then
// `on_value(name, type, data, size)` for each of its values; a subkey is
// entered when `enter(name)` allows. Paths are the caller's `path` with the
// subkey names below it.
template <typename OnKey, typename OnValue, typename Enter>
void walk_tree(RegKey key, const std::u16string& path, OnKey on_key, OnValue on_value, Enter enter)
{
    if (!on_key(path, key))
        return;
    RegKeyInfo info{};
    if (reg_query_info_key(key, &info) != ERROR_SUCCESS)
        finding("a key could not be read", path);
    std::vector<char16_t> name(std::max(info.max_value_name, info.max_subkey_name) + 1);
    std::vector<std::uint8_t> data(info.max_value_data + 1);
    for (std::uint32_t i = 0; i < info.value_count; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = 0;
        if (reg_enum_value(key, i, name.data(), &units, &type, data.data(), &bytes) != ERROR_SUCCESS)
            finding("a value could not be read", path);
        on_value(std::u16string_view(name.data(), units), type, data.data(), std::size_t{bytes});
    }
    for (std::uint32_t i = 0; i < info.subkey_count; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        if (reg_enum_key(key, i, name.data(), &units) != ERROR_SUCCESS)
            finding("a subkey could not be read", path);
        std::u16string child_name(name.data(), units);
        if (!enter(child_name))
            continue;
        RegKey child;
        if (reg_open_key_ex(key, child_name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &child) != ERROR_SUCCESS)
            finding("a subkey could not be opened", path);
        walk_tree(child, path.empty() ? child_name : path + u"\\" + child_name, on_key, on_value, enter);
        reg_close_key(child);
    }
}

// The key's link target when it is a link (opened itself).
inline bool link_target(RegKey key, std::u16string& target)
{
    static constexpr char16_t LINK_VALUE[] = u"SymbolicLinkValue";
    std::uint32_t type = REG_NONE;
    std::uint32_t bytes = 0;
    if (reg_query_value(key, LINK_VALUE, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_LINK)
        return false;
    std::vector<std::uint8_t> data(std::size_t{bytes} + 2);
    if (reg_query_value(key, LINK_VALUE, &type, data.data(), &bytes) != ERROR_SUCCESS)
        finding("a link could not be read");
    target.assign(reinterpret_cast<const char16_t*>(data.data()), bytes / 2);
    return true;
}

// memreg_dump's form, read through the registry calls with every name
// passed through dump_name: a link shows its target and is never entered,
// and "missing\n" stands for a key that is not there or lies below a link.
inline std::u16string safe_dump(RegKey root, const std::u16string& path)
{
    RegKey key = root;
    std::u16string target;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = std::min(path.find(u'\\', start), path.size());
        std::u16string name = path.substr(start, end - start);
        start = end + 1;
        RegKey child;
        bool found = !(key != root && link_target(key, target)) &&
                     reg_open_key_ex(key, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &child) == ERROR_SUCCESS;
        if (key != root)
            reg_close_key(key);
        if (!found)
            return u"missing\n";
        key = child;
    }
    std::u16string out;
    walk_tree(
        key, u"",
        [&](const std::u16string& relative, RegKey at) {
            // dump_name leaves backslashes alone, so escaping the whole path
            // is escaping each name in it.
            out += u"[" + dump_name(relative) + u"]\n";
            if (!link_target(at, target))
                return true;
            out += u"  link \"" + target + u"\"\n";
            return false;
        },
        [&](std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::size_t size) {
            append_formatted(out, u"  \"%s\" %ld ", {dump_name(name), long{type}});
            out += hex_text(data, size) + u"\n";
        },
        [](const std::u16string&) { return true; });
    if (key != root)
        reg_close_key(key);
    return out;
}
