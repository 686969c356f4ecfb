// The registry facts the tool relies on, checked the same way against the
// in-memory registry (native) and against Wine's registry (registry_probe.exe).
// Exit status 0 when every check holds; each failure prints one line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "tests/probe/probe_host.h"

namespace {

int failures = 0;

void expect_status(const char* what, Status actual, Status expected)
{
    if (actual != expected) {
        std::printf("FAIL %s: status %ld, expected %ld\n", what, static_cast<long>(actual),
                    static_cast<long>(expected));
        ++failures;
    }
}

void expect_number(const char* what, std::uint32_t actual, std::uint32_t expected)
{
    if (actual != expected) {
        std::printf("FAIL %s: %lu, expected %lu\n", what, static_cast<unsigned long>(actual),
                    static_cast<unsigned long>(expected));
        ++failures;
    }
}

// A row's answer on each host. Where Microsoft documents only that a call
// fails, not its code, Windows' answer is ANY_FAILURE and the probe prints
// the code it got as a NOTE line; NOT_CHECKED prints the answer only.
constexpr Status ANY_FAILURE = -1;
constexpr Status NOT_CHECKED = -2;

struct HostAnswers {
    Status windows;
    Status wine;
    Status memory;
};

const char* host_name()
{
    switch (probe_host()) {
    case ProbeHost::windows:
        return "Windows";
    case ProbeHost::wine:
        return "Wine";
    default:
        return "the in-memory registry";
    }
}

Status answer_here(const HostAnswers& answers)
{
    switch (probe_host()) {
    case ProbeHost::windows:
        return answers.windows;
    case ProbeHost::wine:
        return answers.wine;
    default:
        return answers.memory;
    }
}

void expect_on_host(const std::string& what, Status actual, const HostAnswers& answers)
{
    Status expected = answer_here(answers);
    if (expected == NOT_CHECKED || (expected == ANY_FAILURE && actual != ERROR_SUCCESS)) {
        std::printf("NOTE %s: %ld\n", what.c_str(), static_cast<long>(actual));
    } else if (expected == ANY_FAILURE) {
        std::printf("FAIL %s: status 0, expected a failure\n", what.c_str());
        ++failures;
    } else {
        expect_status(what.c_str(), actual, expected);
    }
}

// The same answer on every host.
HostAnswers everywhere(Status status) { return {status, status, status}; }

const char16_t BASE[] = u"Software\\KelvarinProbe";

Status open_status(RegKey parent, const char16_t* path)
{
    RegKey key;
    Status status = reg_open_key(parent, path, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        reg_close_key(key);
    return status;
}

Status create_status(RegKey parent, const char16_t* path)
{
    RegKey key;
    Status status = reg_create_key(parent, path, KEY_ALL_ACCESS, &key);
    if (status == ERROR_SUCCESS)
        reg_close_key(key);
    return status;
}

void probe_paths(RegKey base)
{
    expect_status("trailing backslash opens the key itself",
                  open_status(hkey_current_user(), u"Software\\KelvarinProbe\\"), ERROR_SUCCESS);
    expect_status("leading backslash is a bad path", open_status(hkey_current_user(), u"\\Software\\KelvarinProbe"),
                  161);
    expect_status("create a\\\\b", create_status(base, u"a\\\\b"), ERROR_SUCCESS);
    expect_status("empty components are skipped", open_status(base, u"a\\b"), ERROR_SUCCESS);
    expect_status("'..' is an ordinary name", open_status(base, u"a\\.."), ERROR_FILE_NOT_FOUND);
    expect_status("empty path opens the key itself", open_status(base, u""), ERROR_SUCCESS);
    expect_status("names ignore case", open_status(base, u"A\\B"), ERROR_SUCCESS);
    expect_status("non-ASCII names ignore case", create_status(base, u"\u00e9t\u00e9"), ERROR_SUCCESS);
    expect_status("non-ASCII names ignore case (open)", open_status(base, u"\u00c9T\u00c9"), ERROR_SUCCESS);
}

void probe_name_limits(RegKey base)
{
    std::u16string name255(255, u'k');
    std::u16string name257(257, u'k');
    expect_status("key name of 255 characters", create_status(base, name255.c_str()), ERROR_SUCCESS);
    // Windows refuses 256 as well; Wine accepts 256, so 257 is the shared limit.
    expect_status("key name of 257 characters", create_status(base, name257.c_str()), ERROR_INVALID_PARAMETER);
    // "Registry element size limits": a key name is at most 255 characters;
    // Microsoft names no code for a longer one.
    std::u16string name256(256, u'k');
    HostAnswers over_limit{ANY_FAILURE, ERROR_SUCCESS, ERROR_INVALID_PARAMETER};
    expect_on_host("create a 256-unit component", create_status(base, name256.c_str()), over_limit);
    expect_on_host("open a 256-unit component", open_status(base, name256.c_str()), over_limit);
    expect_on_host("open a path ending in a 256-unit component", open_status(base, (u"a\\" + name256).c_str()),
                   {ANY_FAILURE, ERROR_FILE_NOT_FOUND, ERROR_INVALID_PARAMETER});

    std::u16string value16383(16383, u'v');
    std::u16string value16384(16384, u'v');
    const std::uint8_t empty[2] = {0, 0};
    expect_status("value name of 16383", reg_set_value(base, value16383.c_str(), REG_SZ, empty, 2), ERROR_SUCCESS);
    expect_status("value name of 16384", reg_set_value(base, value16384.c_str(), REG_SZ, empty, 2),
                  ERROR_INVALID_PARAMETER);
}

// "Registry element size limits": "You can create up to 32 levels at a
// time through a single registry API call." Microsoft names no code for
// more, and the .NET registry tests saw a 509-level create succeed on
// Windows (dotnet/corefx #1615): the Windows run tells which holds.
void probe_levels_per_create()
{
    auto levels = [](const char16_t* top, int count) {
        std::u16string path = std::u16string(u"Software\\KelvarinProbe\\levels\\") + top;
        for (int level = 1; level < count; ++level)
            path += u"\\l";
        return path;
    };
    struct LevelsCase {
        const char* what;
        const char16_t* top;
        int levels;
        HostAnswers create;
        HostAnswers top_after;  // whether the create left its first level
    } cases[] = {
        {"create 32 missing levels in one call", u"a", 32, everywhere(ERROR_SUCCESS), everywhere(ERROR_SUCCESS)},
        {"create 33 missing levels in one call",
         u"b",
         33,
         {ANY_FAILURE, ERROR_SUCCESS, ERROR_INVALID_PARAMETER},
         {NOT_CHECKED, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND}},
        {"create 33 levels of which the first exists", u"c", 33, everywhere(ERROR_SUCCESS), everywhere(ERROR_SUCCESS)},
    };
    create_status(hkey_current_user(), u"Software\\KelvarinProbe\\levels\\c");
    for (const LevelsCase& row : cases) {
        expect_on_host(row.what, create_status(hkey_current_user(), levels(row.top, row.levels).c_str()), row.create);
        expect_on_host(std::string(row.what) + ": its first level after",
                       open_status(hkey_current_user(), levels(row.top, 1).c_str()), row.top_after);
    }
}

void probe_key_enumeration()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\enum", KEY_ALL_ACCESS, &key);
    create_status(key, u"abc");
    char16_t name[8];
    std::uint32_t units = 3;
    expect_status("key name needs room for its terminator", reg_enum_key(key, 0, name, &units), ERROR_MORE_DATA);
    units = 4;
    expect_status("key name that fits", reg_enum_key(key, 0, name, &units), ERROR_SUCCESS);
    expect_number("key name length", units, 3);
    units = 8;
    expect_status("past the last subkey", reg_enum_key(key, 1, name, &units), ERROR_NO_MORE_ITEMS);
    reg_close_key(key);
}

void probe_value_enumeration()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\values", KEY_ALL_ACCESS, &key);
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    reg_set_value(key, u"abc", REG_BINARY, eight, 8);
    char16_t name[8];
    std::uint8_t data[16];
    std::uint32_t type = 0;
    std::uint32_t units = 3, bytes = 16;
    expect_status("value name needs room for its terminator", reg_enum_value(key, 0, name, &units, &type, data, &bytes),
                  ERROR_MORE_DATA);
    units = 8;
    bytes = 4;
    expect_status("value data that does not fit", reg_enum_value(key, 0, name, &units, &type, data, &bytes),
                  ERROR_MORE_DATA);
    expect_number("data size reported", bytes, 8);
    units = 8;
    bytes = 0;
    expect_status("data size without a buffer", reg_enum_value(key, 0, name, &units, &type, nullptr, &bytes),
                  ERROR_SUCCESS);
    expect_number("data size without a buffer", bytes, 8);
    units = 8;
    bytes = 16;
    expect_status("past the last value", reg_enum_value(key, 1, name, &units, &type, data, &bytes),
                  ERROR_NO_MORE_ITEMS);
    bytes = 4;
    expect_status("query that does not fit", reg_query_value(key, u"abc", nullptr, data, &bytes), ERROR_MORE_DATA);
    expect_number("query size reported", bytes, 8);
    expect_status("query of a missing value", reg_query_value(key, nullptr, nullptr, data, &bytes),
                  ERROR_FILE_NOT_FOUND);
    RegKeyInfo info{};
    expect_status("query info", reg_query_info_key(key, &info), ERROR_SUCCESS);
    expect_number("value count", info.value_count, 1);
    expect_number("longest value name", info.max_value_name, 3);
    expect_number("largest data", info.max_value_data, 8);
    reg_close_key(key);
}

// RegDeleteValueW, as unassociate uses it: one value goes, the default
// value by a null name, the others stay, a missing one is 2, a read handle 5.
void probe_value_deletion()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\deletion", KEY_ALL_ACCESS, &key);
    const std::uint8_t text[4] = {u'a', 0, 0, 0};
    reg_set_value(key, nullptr, REG_SZ, text, 4);
    reg_set_value(key, u"Kv.Doc", REG_NONE, nullptr, 0);
    reg_set_value(key, u"kept", REG_SZ, text, 4);
    std::uint32_t bytes = 0;
    expect_status("delete a value in other capitals", reg_delete_value(key, u"KV.DOC"), ERROR_SUCCESS);
    expect_status("query the deleted value", reg_query_value(key, u"Kv.Doc", nullptr, nullptr, &bytes),
                  ERROR_FILE_NOT_FOUND);
    expect_status("delete the default value", reg_delete_value(key, nullptr), ERROR_SUCCESS);
    expect_status("query the deleted default value", reg_query_value(key, nullptr, nullptr, nullptr, &bytes),
                  ERROR_FILE_NOT_FOUND);
    expect_status("delete a missing value", reg_delete_value(key, u"Kv.Doc"), ERROR_FILE_NOT_FOUND);
    RegKeyInfo info{};
    reg_query_info_key(key, &info);
    expect_number("values left after the deletions", info.value_count, 1);
    reg_close_key(key);
    RegKey reader;
    reg_open_key(hkey_current_user(), u"Software\\KelvarinProbe\\deletion", KEY_READ, &reader);
    expect_status("delete a value through a read handle", reg_delete_value(reader, u"kept"), ERROR_ACCESS_DENIED);
    reg_close_key(reader);
}

// A value read whole: the data once, in the caller's buffer; small, large,
// default and missing values.
void probe_whole_value_read()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\whole", KEY_ALL_ACCESS, &key);
    std::vector<std::uint8_t> large((3u << 20) + 1);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 13);
    const std::uint8_t odd[3] = {0x41, 0x00, 0x42};
    reg_set_value(key, u"large", 0x12345, large.data(), static_cast<std::uint32_t>(large.size()));
    reg_set_value(key, nullptr, REG_SZ, odd, 3);
    reg_set_value(key, u"empty", REG_NONE, nullptr, 0);
    struct WholeCase {
        const char* what;
        const char16_t* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"a value over 1 MiB", u"large", 0x12345, large},
        {"the default value, odd length", nullptr, REG_SZ, {0x41, 0x00, 0x42}},
        {"an empty value", u"empty", REG_NONE, {}},
    };
    for (const WholeCase& row : cases) {
        std::vector<std::uint8_t> buffer;
        std::size_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t type = 0;
        expect_status(row.what, reg_query_value_whole(key, row.name, &type, buffer, &offset, &size), ERROR_SUCCESS);
        expect_number((std::string(row.what) + ", type").c_str(), type, row.type);
        expect_number((std::string(row.what) + ", size").c_str(), size, static_cast<std::uint32_t>(row.data.size()));
        bool same = buffer.size() >= offset + size &&
                    std::equal(row.data.begin(), row.data.end(), buffer.begin() + static_cast<long>(offset));
        expect_number((std::string(row.what) + ", bytes").c_str(), same ? 1 : 0, 1);
    }
    // The size query: each value's name, type and size by its index, the
    // same as the enumeration's, also past the last and for a short name buffer.
    for (std::uint32_t index = 0; index < 4; ++index) {
        char16_t name[8];
        char16_t sized_name[8];
        std::uint32_t units = 8, sized_units = 8, type = 0, sized_type = 0, bytes = 0, sized_bytes = 0;
        Status enumerated = reg_enum_value(key, index, name, &units, &type, nullptr, &bytes);
        Status sized = reg_enum_value_size(key, index, sized_name, &sized_units, &sized_type, &sized_bytes);
        std::string what = "size query of value " + std::to_string(index);
        expect_status(what.c_str(), sized, enumerated);
        if (enumerated != ERROR_SUCCESS)
            continue;
        bool same = sized_units == units &&
                    std::u16string_view(sized_name, sized_units + 1) == std::u16string_view(name, units + 1);
        expect_number((what + ", name").c_str(), same ? 1 : 0, 1);
        expect_number((what + ", type").c_str(), sized_type, type);
        expect_number((what + ", size").c_str(), sized_bytes, bytes);
        sized_units = units;
        expect_status((what + ", no room for the terminator").c_str(),
                      reg_enum_value_size(key, index, sized_name, &sized_units, &sized_type, &sized_bytes),
                      ERROR_MORE_DATA);
    }
    std::vector<std::uint8_t> buffer;
    std::size_t offset = 0;
    std::uint32_t size = 0;
    expect_status("a missing value read whole", reg_query_value_whole(key, u"missing", nullptr, buffer, &offset, &size),
                  ERROR_FILE_NOT_FOUND);
    reg_close_key(key);
}

// String data without a terminator is stored as given, whatever lies
// around it in memory (NUL units here, which RegSetValueExW would count).
void probe_unterminated_strings()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\unterminated", KEY_ALL_ACCESS, &key);
    const std::uint8_t memory[] = {0, 0, 0x41, 0x00, 0x42, 0x00, 0, 0, 0, 0};
    struct StringCase {
        const char* what;
        std::uint32_t type;
        std::uint32_t size;
    } cases[] = {
        {"REG_SZ of two units, NUL after", REG_SZ, 4},
        {"REG_EXPAND_SZ of three bytes", REG_EXPAND_SZ, 3},
        {"REG_MULTI_SZ of one byte", REG_MULTI_SZ, 1},
        {"REG_SZ of one unit", REG_SZ, 2},
    };
    for (const StringCase& row : cases) {
        reg_set_value(key, u"s", row.type, memory + 2, row.size);
        std::uint8_t back[16];
        std::uint32_t size = sizeof back;
        expect_status(row.what, reg_query_value(key, u"s", nullptr, back, &size), ERROR_SUCCESS);
        expect_number((std::string(row.what) + ", size stored").c_str(), size, row.size);
    }
    reg_close_key(key);
}

std::string ascii(std::u16string_view name)
{
    std::string text;
    for (char16_t unit : name)
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    return text;
}

// Subkeys come sorted ignoring case, never in creation order. Microsoft
// promises no order (RegEnumKeyExW: "subkeys are not ordered"); Windows
// keeps a key's subkey list sorted by the uppercase names, so '_' comes
// after the letters; Wine sorts by the lowercase names, '_' before them, and
// the in-memory registry does as Wine.
void probe_sort_order()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\sort", KEY_ALL_ACCESS, &key);
    for (const char16_t* name : {u"b", u"_x", u"AB", u"A_", u"a", u"Z", u"1"})
        create_status(key, name);
    const char16_t* uppercase_order[] = {u"1", u"a", u"AB", u"A_", u"b", u"Z", u"_x"};
    const char16_t* lowercase_order[] = {u"1", u"_x", u"a", u"A_", u"AB", u"b", u"Z"};
    const char16_t** expected = probe_host() == ProbeHost::windows ? uppercase_order : lowercase_order;
    for (std::uint32_t index = 0; index < 7; ++index) {
        char16_t name[16] = {};
        std::uint32_t units = 16;
        reg_enum_key(key, index, name, &units);
        if (std::u16string(name) != expected[index]) {
            std::printf("FAIL subkey order at index %lu: %s, expected %s\n", static_cast<unsigned long>(index),
                        ascii(name).c_str(), ascii(expected[index]).c_str());
            ++failures;
        }
    }
    reg_close_key(key);
}

int sign(int number) { return (number > 0) - (number < 0); }

// reg_compare_key_names agrees with the registry's own rule: the names it
// calls one are the names one key answers to.
void probe_name_compare()
{
    struct CompareCase {
        const char* what;
        const char16_t* a;
        const char16_t* b;
        int order;  // the sign of compare(a, b)
    } cases[] = {
        {"same name", u"Foo.Bar", u"Foo.Bar", 0},
        {"ASCII case", u"foo.bar", u"FOO.BAR", 0},
        {"non-ASCII case", u"\u00e9", u"\u00c9", 0},
        {"non-ASCII case in a name", u"caf\u00e9.x", u"CAF\u00c9.X", 0},
        {"Cyrillic case", u"\u0436", u"\u0416", 0},
        {"a before b", u"a", u"b", -1},
        {"A before b", u"A", u"b", -1},
        {"a prefix first", u"ab", u"abc", -1},
        {"empty first", u"", u"a", -1},
        // The uppercase order of CompareStringOrdinal, not the enumeration's.
        {"'_' after letters", u"_", u"a", 1},
        {"'_' after capitals", u"_", u"Z", 1},
        {"'@' before letters", u"@", u"a", -1},
        {"different letters", u"\u00e9", u"e", 1},
    };
    for (const CompareCase& row : cases) {
        int forward = sign(reg_compare_key_names(row.a, row.b));
        int backward = sign(reg_compare_key_names(row.b, row.a));
        expect_number(row.what, static_cast<std::uint32_t>(forward + 1), static_cast<std::uint32_t>(row.order + 1));
        expect_number((std::string(row.what) + ", swapped").c_str(), static_cast<std::uint32_t>(backward + 1),
                      static_cast<std::uint32_t>(-row.order + 1));
        expect_number((std::string(row.what) + ", as reg_same_key_name").c_str(),
                      reg_same_key_name(row.a, row.b) ? 1 : 0, row.order == 0 ? 1 : 0);
    }
    // The registry itself: names the compare calls one open one key.
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\compare", KEY_ALL_ACCESS, &key);
    for (const CompareCase& row : cases) {
        if (row.a[0] == u'\0' || row.b[0] == u'\0')
            continue;
        create_status(key, row.a);
        expect_status((std::string(row.what) + ", in the registry").c_str(), open_status(key, row.b),
                      row.order == 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        reg_delete_tree(key, row.a);
    }
    reg_close_key(key);
}

// Which names with non-ASCII letters name one key ("Structure of the
// Registry": key names are not case sensitive). Windows compares the
// uppercase forms of its own case table, which keeps only the mappings
// that map back: dotless i, long s, the Kelvin sign, final sigma and the
// micro sign get no capital there (so none reaches ASCII), nor does sharp
// s. Wine rebuilds that table and gives the same answers (measured), and
// the in-memory registry folds by a table with them. Each row is one key
// (an open of the other spelling succeeds) or two (it is not found).
void probe_case_fold()
{
    constexpr Status ONE = ERROR_SUCCESS;
    constexpr Status TWO = ERROR_FILE_NOT_FOUND;
    struct FoldCase {
        const char* what;
        const char16_t* a;
        const char16_t* b;
        HostAnswers keys;
    } cases[] = {
        {"e acute", u"\u00e9", u"\u00c9", everywhere(ONE)},
        {"y diaeresis", u"\u00ff", u"\u0178", everywhere(ONE)},
        {"a macron", u"\u0101", u"\u0100", everywhere(ONE)},
        {"dotless i and I", u"\u0131", u"I", everywhere(TWO)},
        {"dotless i and i", u"\u0131", u"i", everywhere(TWO)},
        {"dotted capital I and i", u"\u0130", u"i", everywhere(TWO)},
        {"long s and S", u"\u017f", u"S", everywhere(TWO)},
        {"Kelvin sign and k", u"\u212a", u"k", everywhere(TWO)},
        {"sharp s and capital sharp s", u"\u00df", u"\u1e9e", everywhere(TWO)},
        {"sharp s and ss", u"\u00df", u"ss", everywhere(TWO)},
        {"final sigma and capital sigma", u"\u03c2", u"\u03a3", everywhere(TWO)},
        {"final sigma and sigma", u"\u03c2", u"\u03c3", everywhere(TWO)},
        {"sigma and capital sigma", u"\u03c3", u"\u03a3", everywhere(ONE)},
        {"micro sign and capital mu", u"\u00b5", u"\u039c", everywhere(TWO)},
        {"Greek alpha with tonos", u"\u03ac", u"\u0386", everywhere(ONE)},
        {"Cyrillic zhe", u"\u0436", u"\u0416", everywhere(ONE)},
        {"Cyrillic io", u"\u0451", u"\u0401", everywhere(ONE)},
        {"Armenian ayb", u"\u0561", u"\u0531", everywhere(ONE)},
        {"fullwidth a", u"\uff41", u"\uff21", everywhere(ONE)},
    };
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\fold", KEY_ALL_ACCESS, &key);
    for (const FoldCase& row : cases) {
        create_status(key, row.a);
        expect_on_host(std::string(row.what) + ", in the registry", open_status(key, row.b), row.keys);
        expect_on_host(std::string(row.what) + ", as reg_same_key_name", reg_same_key_name(row.a, row.b) ? ONE : TWO,
                       row.keys);
        reg_delete_tree(key, row.a);
    }
    reg_close_key(key);
}

void probe_access_and_deletion()
{
    RegKey reader;
    reg_open_key(hkey_current_user(), BASE, KEY_READ, &reader);
    const std::uint8_t empty[2] = {0, 0};
    expect_status("set value through a read handle", reg_set_value(reader, u"x", REG_SZ, empty, 2),
                  ERROR_ACCESS_DENIED);
    reg_close_key(reader);
    RegKey writer;
    reg_open_key(hkey_current_user(), BASE, KEY_WRITE, &writer);
    char16_t name[8];
    std::uint32_t units = 8;
    expect_status("enumerate through a write handle", reg_enum_key(writer, 0, name, &units), ERROR_ACCESS_DENIED);
    reg_close_key(writer);

    RegKey doomed;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\doomed\\child", KEY_ALL_ACCESS, &doomed);
    expect_status("delete a tree", reg_delete_tree(hkey_current_user(), u"Software\\KelvarinProbe\\doomed"),
                  ERROR_SUCCESS);
    units = 8;
    expect_status("handle to a deleted key", reg_enum_key(doomed, 0, name, &units), ERROR_KEY_DELETED);
    reg_close_key(doomed);
    expect_status("delete a missing tree", reg_delete_tree(hkey_current_user(), u"Software\\KelvarinProbe\\doomed"),
                  ERROR_FILE_NOT_FOUND);
    expect_status("close a predefined root", reg_close_key(hkey_current_user()), ERROR_SUCCESS);
}

void probe_rename()
{
    RegKey parent;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\ren", KEY_ALL_ACCESS, &parent);
    create_status(parent, u"taken");
    RegKey key;
    reg_create_key(parent, u"r1", KEY_ALL_ACCESS, &key);
    expect_status("rename onto a sibling", reg_rename_key(key, u"taken"), ERROR_ACCESS_DENIED);
    // A new name is looked up ignoring case, so a change of case alone finds
    // the key itself; Microsoft does not document RegRenameKey's answer.
    expect_on_host("rename to itself in other capitals", reg_rename_key(key, u"R1"), everywhere(ERROR_ACCESS_DENIED));
    expect_status("rename to a path", reg_rename_key(key, u"x\\y"), ERROR_INVALID_PARAMETER);
    expect_status("rename to nothing", reg_rename_key(key, u""), ERROR_INVALID_PARAMETER);
    reg_close_key(key);
    reg_create_key(parent, u"A", KEY_ALL_ACCESS, &key);
    expect_on_host("rename A to a", reg_rename_key(key, u"a"), everywhere(ERROR_ACCESS_DENIED));
    reg_close_key(key);
    bool spelled_as_made = false;
    char16_t name[8] = {};
    std::uint32_t units = 8;
    for (std::uint32_t index = 0; reg_enum_key(parent, index, name, &units) == ERROR_SUCCESS; ++index, units = 8)
        spelled_as_made = spelled_as_made || std::u16string(name) == u"A";
    expect_number("a refused rename keeps the key's spelling", spelled_as_made ? 1 : 0, 1);
    reg_open_key(parent, u"r1", KEY_READ, &key);
    expect_status("rename through a read handle", reg_rename_key(key, u"r2"), ERROR_ACCESS_DENIED);
    reg_close_key(key);
    reg_close_key(parent);
}

// Links: made by the host, then used through the registry interface alone.
const char16_t LINKS[] = u"Software\\KelvarinProbe\\links";
constexpr int LINK_CHAIN = 33;  // one past the longest chain Wine follows

std::u16string user_path(std::u16string_view path) { return probe_user_root() + u"\\" + std::u16string(path); }

std::u16string links_path(std::u16string_view name) { return std::u16string(LINKS) + u"\\" + std::u16string(name); }

std::u16string chain_name(int number)
{
    return u"chain\\c" + std::u16string(1, static_cast<char16_t>(u'0' + number / 10)) +
           std::u16string(1, static_cast<char16_t>(u'0' + number % 10));
}

void add_link(const char* what, std::u16string_view name, const std::u16string& nt_target)
{
    expect_status(what, probe_add_link(hkey_current_user(), links_path(name).c_str(), nt_target), ERROR_SUCCESS);
}

void add_link_to(const char* what, std::u16string_view name, std::u16string_view target)
{
    add_link(what, name, user_path(links_path(target)));
}

Status open_link_status(std::u16string_view name, std::uint32_t options)
{
    RegKey key;
    Status status = reg_open_key_ex(hkey_current_user(), links_path(name).c_str(), options, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        reg_close_key(key);
    return status;
}

Status query_status(std::u16string_view path, std::uint32_t options, const char16_t* value,
                    std::uint32_t* type = nullptr, std::uint32_t* bytes = nullptr)
{
    RegKey key;
    Status status = reg_open_key_ex(hkey_current_user(), links_path(path).c_str(), options, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    std::uint32_t size = 0;
    status = reg_query_value(key, value, type, nullptr, bytes ? bytes : &size);
    reg_close_key(key);
    return status;
}

void put_dword(std::u16string_view path, const char16_t* name)
{
    RegKey key;
    reg_create_key(hkey_current_user(), links_path(path).c_str(), KEY_ALL_ACCESS, &key);
    const std::uint8_t one[4] = {1, 0, 0, 0};
    reg_set_value(key, name, REG_DWORD, one, 4);
    reg_close_key(key);
}

// Deletes a link itself, never its target; status of the delete.
Status delete_link(std::u16string_view name)
{
    RegKey key;
    Status status = reg_open_key_ex(hkey_current_user(), links_path(name).c_str(), REG_OPTION_OPEN_LINK, DELETE, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = reg_delete_key_itself(key);
    reg_close_key(key);
    return status;
}

// Every link the probe makes, so that the probe's key can go afterwards:
// a tree that holds a link loop cannot be deleted through the links.
void remove_links()
{
    for (const char16_t* name : {u"to_target", u"dangling", u"dangling_deep", u"lower", u"machine", u"self\\loop",
                                 u"itself", u"terminated", u"doubled", u"holder_first\\link", u"holder_last\\z",
                                 u"at_link", u"in_path", u"at_dangling", u"doomed", u"classes"})
        delete_link(name);
    for (int number = LINK_CHAIN; number >= 1; --number)
        delete_link(chain_name(number));
}

void probe_link_basics()
{
    put_dword(u"target", u"tv");
    put_dword(u"target\\child", u"cv");
    add_link_to("make a link", u"to_target", u"target");
    expect_status("open through a link sees the target", query_status(u"to_target", 0, u"tv"), ERROR_SUCCESS);
    expect_status("open through a link hides the link value", query_status(u"to_target", 0, u"SymbolicLinkValue"),
                  ERROR_FILE_NOT_FOUND);
    expect_status("a link inside a path is followed", query_status(u"to_target\\child", 0, u"cv"), ERROR_SUCCESS);
    expect_status("open-link applies to the last name only",
                  query_status(u"to_target\\child", REG_OPTION_OPEN_LINK, u"cv"), ERROR_SUCCESS);
    std::uint32_t type = 0, bytes = 0;
    expect_status("open the link itself",
                  query_status(u"to_target", REG_OPTION_OPEN_LINK, u"SymbolicLinkValue", &type, &bytes), ERROR_SUCCESS);
    expect_number("the link value's type", type, REG_LINK);
    expect_number("the link value holds the target without terminator", bytes,
                  static_cast<std::uint32_t>(user_path(links_path(u"target")).size() * 2));
    expect_status("the link itself lacks the target's values", query_status(u"to_target", REG_OPTION_OPEN_LINK, u"tv"),
                  ERROR_FILE_NOT_FOUND);

    RegKey link;
    reg_open_key_ex(hkey_current_user(), links_path(u"to_target").c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link);
    RegKeyInfo info{};
    expect_status("query info of the link itself", reg_query_info_key(link, &info), ERROR_SUCCESS);
    expect_number("the link has no subkeys", info.subkey_count, 0);
    expect_number("the link has one value", info.value_count, 1);
    expect_status("a path below a link's own handle starts at its target", open_status(link, u"child"), ERROR_SUCCESS);
    RegKey same;
    expect_status("the empty path below a link's handle is the link", reg_open_key_ex(link, u"", 0, KEY_READ, &same),
                  ERROR_SUCCESS);
    std::uint32_t size = 0;
    expect_status("the empty path below a link's handle is the link (value)",
                  reg_query_value(same, u"SymbolicLinkValue", nullptr, nullptr, &size), ERROR_SUCCESS);
    reg_close_key(same);
    reg_close_key(link);
}

// What a key opened as itself shows: a link has no subkeys and holds its
// SymbolicLinkValue; followed, it shows its target's subkeys.
struct KeyView {
    Status open;
    std::uint32_t subkeys;
    Status link_value;  // the query of SymbolicLinkValue, REG_LINK or not
};

KeyView view_key(RegKey parent, const char16_t* path, std::uint32_t options)
{
    KeyView view{ERROR_SUCCESS, 0, ERROR_FILE_NOT_FOUND};
    RegKey key;
    if ((view.open = reg_open_key_ex(parent, path, options, KEY_READ, &key)) != ERROR_SUCCESS)
        return view;
    RegKeyInfo info{};
    reg_query_info_key(key, &info);
    view.subkeys = info.subkey_count;
    std::uint32_t type = 0, bytes = 0;
    view.link_value = reg_query_value(key, u"SymbolicLinkValue", &type, nullptr, &bytes);
    if (view.link_value == ERROR_SUCCESS && type != REG_LINK)
        view.link_value = ERROR_FILE_NOT_FOUND;
    reg_close_key(key);
    return view;
}

// On Windows HKCU\Software\Classes is a link to HKEY_USERS\<SID>_Classes
// made at logon (Microsoft's "HKEY_CLASSES_ROOT Key" page names only the
// key; the Windows run shows the link), so a command that opens it as
// itself reads an empty key. The probe's own link
// shows that on every host; the real key shows it on Windows, while Wine's
// prefix has a plain key or a link as it was made, and the in-memory
// registry the probe starts with has none.
void probe_classes_link()
{
    put_dword(u"classes_target\\Some.Doc", u"v");
    add_link_to("make a link over a classes tree", u"classes", u"classes_target");
    std::u16string link = links_path(u"classes");
    KeyView itself = view_key(hkey_current_user(), link.c_str(), REG_OPTION_OPEN_LINK);
    expect_number("a link opened as itself has no subkeys", itself.subkeys, 0);
    expect_status("a link opened as itself holds SymbolicLinkValue", itself.link_value, ERROR_SUCCESS);
    KeyView followed = view_key(hkey_current_user(), link.c_str(), 0);
    expect_number("a link followed shows its target's subkeys", followed.subkeys, 1);

    KeyView classes = view_key(hkey_current_user(), u"Software\\Classes", REG_OPTION_OPEN_LINK);
    expect_on_host("HKCU\\Software\\Classes opened as itself", classes.open,
                   {ERROR_SUCCESS, NOT_CHECKED, ERROR_FILE_NOT_FOUND});
    expect_on_host("HKCU\\Software\\Classes holds SymbolicLinkValue", classes.link_value,
                   {ERROR_SUCCESS, NOT_CHECKED, ERROR_FILE_NOT_FOUND});
    bool link_without_subkeys = classes.link_value != ERROR_SUCCESS || classes.subkeys == 0;
    expect_number("HKCU\\Software\\Classes as a link has no subkeys of its own", link_without_subkeys ? 1 : 0, 1);
}

void probe_link_create_and_enumerate()
{
    RegKey key;
    expect_status("create at a link",
                  reg_create_key(hkey_current_user(), links_path(u"to_target").c_str(), KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
    std::uint32_t size = 0;
    expect_status("create at a link opens its target", reg_query_value(key, u"tv", nullptr, nullptr, &size),
                  ERROR_SUCCESS);
    reg_close_key(key);
    expect_status("create below a link", create_status(hkey_current_user(), links_path(u"to_target\\made").c_str()),
                  ERROR_SUCCESS);
    expect_status("create below a link makes the key in its target", open_link_status(u"target\\made", 0),
                  ERROR_SUCCESS);

    RegKey parent;
    reg_open_key(hkey_current_user(), LINKS, KEY_READ, &parent);
    char16_t name[32];
    std::uint32_t units = 32;
    bool listed = false;
    for (std::uint32_t index = 0; reg_enum_key(parent, index, name, &units) == ERROR_SUCCESS; ++index, units = 32)
        listed = listed || std::u16string(name) == u"to_target";
    reg_close_key(parent);
    if (!listed) {
        std::printf("FAIL a link is listed by its name\n");
        ++failures;
    }
}

void probe_link_targets()
{
    add_link_to("make a link to a missing key", u"dangling", u"absent");
    expect_status("open a link to a missing key", open_link_status(u"dangling", 0), ERROR_FILE_NOT_FOUND);
    expect_status("open below a link to a missing key", open_link_status(u"dangling\\x", 0), ERROR_FILE_NOT_FOUND);
    expect_status("open a link to a missing key itself", open_link_status(u"dangling", REG_OPTION_OPEN_LINK),
                  ERROR_SUCCESS);
    expect_status("create at a link to a missing key",
                  create_status(hkey_current_user(), links_path(u"dangling").c_str()), ERROR_SUCCESS);
    expect_status("create at a link makes its missing target", open_link_status(u"absent", 0), ERROR_SUCCESS);
    add_link_to("make a link below a missing key", u"dangling_deep", u"none\\deeper");
    expect_status("create at a link does not make its target's parent",
                  create_status(hkey_current_user(), links_path(u"dangling_deep").c_str()), ERROR_FILE_NOT_FOUND);

    std::u16string lower = user_path(links_path(u"target"));
    for (char16_t& unit : lower)
        unit = (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    add_link("make a link in lower case", u"lower", lower);
    expect_status("a link's target ignores case", query_status(u"lower", 0, u"tv"), ERROR_SUCCESS);

    RegKey machine;
    // A link names an NT path, which WOW64 does not redirect: the key lies
    // where a 32-bit program's view of HKLM meets the 64-bit one.
    reg_create_key(hkey_local_machine(), u"Software\\Classes\\KelvarinProbe", KEY_ALL_ACCESS, &machine);
    const std::uint8_t one[4] = {1, 0, 0, 0};
    reg_set_value(machine, u"mv", REG_DWORD, one, 4);
    reg_close_key(machine);
    add_link("make a link to HKLM", u"machine", u"\\REGISTRY\\MACHINE\\Software\\Classes\\KelvarinProbe");
    expect_status("a link leads from HKCU into HKLM", query_status(u"machine", 0, u"mv"), ERROR_SUCCESS);
    reg_delete_tree(hkey_local_machine(), u"Software\\Classes\\KelvarinProbe");

    add_link("make a link with an empty name in its root", u"doubled", u"\\REGISTRY\\\\MACHINE\\Software");
    expect_status("a link's root is matched exactly", open_link_status(u"doubled", 0), ERROR_FILE_NOT_FOUND);

    // A terminator stays in the last name, which then names no key.
    std::u16string target = user_path(links_path(u"target"));
    add_link("make a link to rewrite", u"terminated", target);
    RegKey link;
    reg_open_key_ex(hkey_current_user(), links_path(u"terminated").c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS,
                    &link);
    reg_set_value(link, u"SymbolicLinkValue", REG_LINK, reinterpret_cast<const std::uint8_t*>(target.c_str()),
                  static_cast<std::uint32_t>((target.size() + 1) * 2));
    reg_close_key(link);
    expect_status("a link value with a terminator names no key", open_link_status(u"terminated", 0),
                  ERROR_FILE_NOT_FOUND);
}

void probe_link_chains()
{
    add_link_to("make the first link of a chain", chain_name(1), u"target");
    for (int number = 2; number <= LINK_CHAIN; ++number)
        add_link_to("make a link of a chain", chain_name(number), chain_name(number - 1));
    expect_status("a chain of 32 links", query_status(chain_name(LINK_CHAIN - 1), 0, u"tv"), ERROR_SUCCESS);
    expect_status("a chain of 33 links", open_link_status(chain_name(LINK_CHAIN), 0), ERROR_INVALID_PARAMETER);
    expect_status("create at a chain of 33 links",
                  create_status(hkey_current_user(), links_path(chain_name(LINK_CHAIN)).c_str()),
                  ERROR_INVALID_PARAMETER);

    add_link_to("make a link to itself", u"itself", u"itself");
    expect_status("open a link to itself", open_link_status(u"itself", 0), ERROR_INVALID_PARAMETER);
    expect_status("open a link to itself, itself", open_link_status(u"itself", REG_OPTION_OPEN_LINK), ERROR_SUCCESS);

    put_dword(u"self", u"sv");
    add_link_to("make a self-link", u"self\\loop", u"self");
    expect_status("a self-link opened through twice", query_status(u"self\\loop\\loop", 0, u"sv"), ERROR_SUCCESS);
    std::u16string deep = u"self";
    for (int round = 0; round < 40; ++round)
        deep += u"\\loop";
    expect_status("a self-link opened through 40 times", query_status(deep, 0, u"sv"), ERROR_SUCCESS);
    expect_status("the self-link itself at the end of a path",
                  query_status(u"self\\loop\\loop", REG_OPTION_OPEN_LINK, u"SymbolicLinkValue"), ERROR_SUCCESS);
}

void probe_link_deletion()
{
    put_dword(u"victim", u"v");
    put_dword(u"victim\\sub", u"v");
    add_link_to("make a link to delete", u"doomed", u"victim");
    RegKey link;
    reg_open_key_ex(hkey_current_user(), links_path(u"doomed").c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &link);
    expect_status("delete a link itself without DELETE access", reg_delete_key_itself(link), ERROR_ACCESS_DENIED);
    reg_close_key(link);
    reg_open_key_ex(hkey_current_user(), links_path(u"doomed").c_str(), REG_OPTION_OPEN_LINK, DELETE, &link);
    expect_status("delete a link itself", reg_delete_key_itself(link), ERROR_SUCCESS);
    expect_status("delete a deleted key again", reg_delete_key_itself(link), ERROR_SUCCESS);
    reg_close_key(link);
    expect_status("the deleted link is gone", open_link_status(u"doomed", REG_OPTION_OPEN_LINK), ERROR_FILE_NOT_FOUND);
    expect_status("deleting a link leaves its target", query_status(u"victim\\sub", 0, u"v"), ERROR_SUCCESS);
    RegKey victim;
    reg_open_key_ex(hkey_current_user(), links_path(u"victim").c_str(), 0, DELETE, &victim);
    expect_status("delete a key that has subkeys itself", reg_delete_key_itself(victim), ERROR_ACCESS_DENIED);
    reg_close_key(victim);
}

// RegDeleteTreeW goes through the links in a tree: it deletes what a link
// leads to, and then fails on the link that stays.
void probe_delete_tree_with_links()
{
    struct TreeCase {
        const char* what;
        const char16_t* holder;  // deleted as a tree
        const char16_t* plain;   // a key of the holder's tree
        const char16_t* link;
        const char16_t* target;
        Status status;
        Status holder_after, plain_after, target_after, target_sub_after;
    } cases[] = {
        {"a tree whose first subkey is a link", u"holder_first", u"holder_first\\plain", u"holder_first\\link",
         u"tree_target1", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
         ERROR_FILE_NOT_FOUND},
        {"a tree whose last subkey is a link", u"holder_last", u"holder_last\\a", u"holder_last\\z", u"tree_target2",
         ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {"a tree that is a link", u"at_link", nullptr, u"at_link", u"tree_target3", ERROR_SUCCESS, ERROR_SUCCESS,
         ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {"a tree behind a link in its path", u"in_path\\sub", nullptr, u"in_path", u"tree_target4", ERROR_SUCCESS,
         ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND},
    };
    for (const TreeCase& row : cases) {
        std::u16string target(row.target), sub = target + u"\\sub";
        put_dword(target, u"t");
        put_dword(sub, u"t");
        if (row.plain)
            put_dword(row.plain, u"p");
        add_link_to(row.what, row.link, target);
        std::string what(row.what);
        expect_status(row.what, reg_delete_tree(hkey_current_user(), links_path(row.holder).c_str()), row.status);
        expect_status((what + ": the link stays").c_str(), open_link_status(row.link, REG_OPTION_OPEN_LINK),
                      row.holder_after);
        if (row.plain)
            expect_status((what + ": the plain key").c_str(), open_link_status(row.plain, 0), row.plain_after);
        expect_status((what + ": the target").c_str(), open_link_status(target, 0), row.target_after);
        expect_status((what + ": the target's subkey").c_str(), open_link_status(sub, 0), row.target_sub_after);
    }
    add_link_to("make a link to a missing tree", u"at_dangling", u"no_tree");
    expect_status("delete a tree that is a link to a missing key",
                  reg_delete_tree(hkey_current_user(), links_path(u"at_dangling").c_str()), ERROR_FILE_NOT_FOUND);
    expect_status("the link to a missing tree stays", open_link_status(u"at_dangling", REG_OPTION_OPEN_LINK),
                  ERROR_SUCCESS);
}

}  // namespace

int main()
{
    std::printf("registry probe on %s\n", host_name());
    remove_links();
    reg_delete_tree(hkey_current_user(), BASE);
    RegKey base;
    expect_status("create the probe key", reg_create_key(hkey_current_user(), BASE, KEY_ALL_ACCESS, &base),
                  ERROR_SUCCESS);
    probe_paths(base);
    probe_name_limits(base);
    probe_levels_per_create();
    probe_key_enumeration();
    probe_value_enumeration();
    probe_sort_order();
    probe_name_compare();
    probe_case_fold();
    probe_whole_value_read();
    probe_unterminated_strings();
    probe_access_and_deletion();
    probe_value_deletion();
    probe_rename();
    probe_link_basics();
    probe_classes_link();
    probe_link_create_and_enumerate();
    probe_link_targets();
    probe_link_chains();
    probe_link_deletion();
    probe_delete_tree_with_links();
    remove_links();
    reg_close_key(base);
    reg_delete_tree(hkey_current_user(), BASE);
    std::printf(failures == 0 ? "registry probe: all checks hold\n" : "registry probe: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
