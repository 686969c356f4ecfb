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
// it: `on_key(path)` for each key, then `on_value(name, type, data, size)`
// for each of its values; a subkey is entered when `enter(name)` allows.
// Paths are the caller's `path` with the subkey names below it.
template <typename OnKey, typename OnValue, typename Enter>
void walk_tree(RegKey key, const std::u16string& path, OnKey on_key, OnValue on_value, Enter enter)
{
    on_key(path);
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
        if (reg_open_key(key, child_name.c_str(), KEY_READ, &child) != ERROR_SUCCESS)
            finding("a subkey could not be opened", path);
        walk_tree(child, path.empty() ? child_name : path + u"\\" + child_name, on_key, on_value, enter);
        reg_close_key(child);
    }
}

// memreg_dump's form, read through the registry calls with every name
// passed through dump_name: "missing\n" when the key cannot be opened.
inline std::u16string safe_dump(RegKey root, const std::u16string& path)
{
    RegKey key;
    if (reg_open_key(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return u"missing\n";
    std::u16string out;
    // dump_name leaves backslashes alone, so escaping the whole path is
    // escaping each name in it.
    walk_tree(
        key, u"", [&](const std::u16string& relative) { out += u"[" + dump_name(relative) + u"]\n"; },
        [&](std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::size_t size) {
            append_formatted(out, u"  \"%s\" %ld ", {dump_name(name), long{type}});
            out += hex_text(data, size) + u"\n";
        },
        [](const std::u16string&) { return true; });
    reg_close_key(key);
    return out;
}
