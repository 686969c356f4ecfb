// Shared fixture of the unit tests: a fresh in-memory registry, console and
// host for every test, and a check that no test leaves a handle open.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/host_native.h"
#include "io/console_native.h"
#include "io/environment_native.h"
#include "io/named_lock_native.h"
#include "registry/registry_memory.h"
#include "registry/root_key.h"
#include "registry/wine_native.h"
#include "tests/support/encoding.h"
#include "text/text.h"

// Creates the key and every key on its path, at most 32 levels per call,
// as the registry creates them.
inline Status create_path(RegKey root, const char16_t* path, RegKey* key)
{
    constexpr std::size_t LEVELS_PER_CALL = 32;
    std::vector<std::u16string_view> parts = split_key_path(path);
    std::u16string start;
    for (std::size_t level = 1; level < parts.size(); ++level) {
        start += (level > 1 ? u"\\" : u"") + std::u16string(parts[level - 1]);
        if (level % LEVELS_PER_CALL != 0)
            continue;
        if (Status status = reg_create_key(root, start.c_str(), KEY_ALL_ACCESS, key))
            return status;
        reg_close_key(*key);
    }
    return reg_create_key(root, path, KEY_ALL_ACCESS, key);
}

// Creates the key (and every key on its path).
inline void put_key(RegKey root, const char16_t* path)
{
    RegKey key;
    ASSERT_EQ(create_path(root, path, &key), ERROR_SUCCESS);
    reg_close_key(key);
}

inline void put_value(RegKey root, const char16_t* path, const char16_t* name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data)
{
    RegKey key;
    ASSERT_EQ(create_path(root, path, &key), ERROR_SUCCESS);
    EXPECT_EQ(reg_set_value(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())), ERROR_SUCCESS);
    reg_close_key(key);
}

inline void put_string(RegKey root, const char16_t* path, const char16_t* name, std::u16string_view text)
{
    put_value(root, path, name, REG_SZ, utf16_bytes(text));
}

inline RegKey hkcu() { return hkey_current_user(); }
inline RegKey hklm() { return hkey_local_machine(); }
inline RegKey hku() { return memreg_hkey_users(); }

// The user's classes hive below HKEY_USERS, and the NT path a link to it holds.
inline constexpr char16_t USER_CLASSES_HIVE[] = u"S-1-5-21-1000_Classes";
inline constexpr char16_t USER_CLASSES_TARGET[] = u"\\REGISTRY\\USER\\S-1-5-21-1000_Classes";

// How HKCU\Software\Classes is laid out. Windows makes it at logon as a
// link to the user's classes hive (HKEY_USERS\<SID>_Classes); Wine has a
// plain key; a test of the registry itself starts from empty roots.
enum class ClassesLayout { windows, plain_key, empty };

// Lays the classes key out on empty roots, with no counted calls.
inline void lay_out_classes(ClassesLayout layout)
{
    if (layout == ClassesLayout::windows) {
        ASSERT_EQ(memreg_add_key(hku(), USER_CLASSES_HIVE), ERROR_SUCCESS);
        ASSERT_EQ(memreg_add_link(hkcu(), u"Software\\Classes", USER_CLASSES_TARGET), ERROR_SUCCESS);
    } else if (layout == ClassesLayout::plain_key) {
        ASSERT_EQ(memreg_add_key(hkcu(), u"Software\\Classes"), ERROR_SUCCESS);
    }
}

// A fresh registry: empty roots, then the classes key laid out.
inline void reset_registry(ClassesLayout layout = ClassesLayout::windows)
{
    memreg_reset();
    lay_out_classes(layout);
}

// HKCU's tree at `path` ("" or "Software") as it would show with a plain
// classes key: where the classes key is a link, the tree it leads to stands
// in its place, so that a test that compares the user's tree sees inside
// the classes key.
inline std::u16string user_dump(std::u16string_view path = u"")
{
    const std::u16string above = path.empty() ? u"" : std::u16string(path) + u"\\";
    const std::u16string classes_at = std::u16string(u"Software\\Classes").substr(above.size());
    const std::u16string block = u"[" + classes_at + u"]\n  link \"" + std::u16string(USER_CLASSES_TARGET) + u"\"\n";
    std::u16string whole = memreg_dump(hkcu(), std::u16string(path).c_str());
    std::size_t at = whole.find(block);
    if (at == std::u16string::npos)
        return whole;
    std::u16string classes = memreg_dump(hkcu(), u"Software\\Classes");
    std::u16string spliced;
    for (std::size_t line = 0; line < classes.size();) {
        std::size_t end = classes.find(u'\n', line) + 1;
        std::u16string_view text(classes.data() + line, end - line);
        if (text == u"[]\n")
            spliced += u"[" + classes_at + u"]\n";
        else if (text.front() == u'[')
            spliced += u"[" + classes_at + u"\\" + std::u16string(text.substr(1));
        else
            spliced += text;
        line = end;
    }
    return whole.replace(at, block.size(), spliced);
}

class RegistryTest : public ::testing::Test {
protected:
    explicit RegistryTest(ClassesLayout layout = ClassesLayout::windows) : layout_(layout) {}

    void SetUp() override
    {
        reset_registry(layout_);
        console_reset();
        host_reset();
        wine_set_running(false);
        // Backups have tests of their own; elsewhere they would only add a line.
        environment_reset();
        environment_set(u"KELVARIN_BACKUPS", u"off");
        lock_model_reset();
    }

    void TearDown() override
    {
        EXPECT_EQ(memreg_open_handles(), 0u) << "a handle was left open";
        EXPECT_EQ(lock_model_held(), 0u) << "a change lock was left held";
    }

    // Runs the dispatcher on the words after the program's name.
    int run(std::initializer_list<const char16_t*> words)
    {
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        return run_command_line(static_cast<int>(argv.size()), argv.data());
    }

    const std::u16string& output() const { return console_output(); }

private:
    ClassesLayout layout_;
};

// Names each case of a parameterised test by its `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

// A run that meets an existing key: what standard input answers, whether
// -force is given, what is printed, and whether the key is replaced.
struct OverwriteCase {
    const char* name;
    std::u16string input;
    bool force;
    std::u16string output;
    bool replaced;
};

inline void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }
