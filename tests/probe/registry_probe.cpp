// The registry facts the tool relies on, checked the same way against the
// in-memory registry (native) and against Wine's registry (registry_probe.exe).
// Exit status 0 when every check holds; each failure prints one line.
#include <cstdio>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace {

int failures = 0;

void expect_status(const char* what, RegStatus actual, RegStatus expected)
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

const char16_t BASE[] = u"Software\\KelvarinProbe";

RegStatus open_status(RegKey parent, const char16_t* path)
{
    RegKey key;
    RegStatus status = reg_open_key(parent, path, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        reg_close_key(key);
    return status;
}

RegStatus create_status(RegKey parent, const char16_t* path)
{
    RegKey key;
    RegStatus status = reg_create_key(parent, path, KEY_ALL_ACCESS, &key);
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

    std::u16string value16383(16383, u'v');
    std::u16string value16384(16384, u'v');
    const std::uint8_t empty[2] = {0, 0};
    expect_status("value name of 16383", reg_set_value(base, value16383.c_str(), REG_SZ, empty, 2), ERROR_SUCCESS);
    expect_status("value name of 16384", reg_set_value(base, value16384.c_str(), REG_SZ, empty, 2),
                  ERROR_INVALID_PARAMETER);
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

void probe_sort_order()
{
    RegKey key;
    reg_create_key(hkey_current_user(), u"Software\\KelvarinProbe\\sort", KEY_ALL_ACCESS, &key);
    for (const char16_t* name : {u"b", u"_x", u"AB", u"A_", u"a", u"Z", u"1"})
        create_status(key, name);
    // Lowercase order: '_' sorts before the letters.
    const char16_t* expected[] = {u"1", u"_x", u"a", u"A_", u"AB", u"b", u"Z"};
    for (std::uint32_t index = 0; index < 7; ++index) {
        char16_t name[16];
        std::uint32_t units = 16;
        reg_enum_key(key, index, name, &units);
        if (std::u16string(name) != expected[index]) {
            std::printf("FAIL subkey order at index %lu\n", static_cast<unsigned long>(index));
            ++failures;
        }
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
    expect_status("rename to itself in other capitals", reg_rename_key(key, u"R1"), ERROR_ACCESS_DENIED);
    expect_status("rename to a path", reg_rename_key(key, u"x\\y"), ERROR_INVALID_PARAMETER);
    expect_status("rename to nothing", reg_rename_key(key, u""), ERROR_INVALID_PARAMETER);
    reg_close_key(key);
    reg_open_key(parent, u"r1", KEY_READ, &key);
    expect_status("rename through a read handle", reg_rename_key(key, u"r2"), ERROR_ACCESS_DENIED);
    reg_close_key(key);
    reg_close_key(parent);
}

}  // namespace

int main()
{
    reg_delete_tree(hkey_current_user(), BASE);
    RegKey base;
    expect_status("create the probe key", reg_create_key(hkey_current_user(), BASE, KEY_ALL_ACCESS, &base),
                  ERROR_SUCCESS);
    probe_paths(base);
    probe_name_limits(base);
    probe_key_enumeration();
    probe_value_enumeration();
    probe_sort_order();
    probe_access_and_deletion();
    probe_rename();
    reg_close_key(base);
    reg_delete_tree(hkey_current_user(), BASE);
    std::printf(failures == 0 ? "registry probe: all checks hold\n" : "registry probe: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
