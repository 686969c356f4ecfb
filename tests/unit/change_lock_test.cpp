// One change per key at a time: every command that changes a ProgID holds
// its lock from before its first registry call to its end, waits for
// another Kelvarin's at most ten seconds (the model's clock, so at once),
// and refuses with nothing changed when it stays held.
#include <algorithm>
#include <regex>

#include "commands/change_lock.h"
#include "export_support.h"
#include "io/named_lock_native.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

constexpr char16_t FOO_HKCU[] = u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar";
constexpr char16_t FOO_HKLM[] = u"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Bar";

std::u16string global(const RootKey& root, std::u16string_view name)
{
    return u"Global\\" + change_lock_name(root, name);
}

TEST(ChangeLockName, FoldsAsTheRegistryAndNamesAnyProgIDSafely)
{
    struct Same {
        const char16_t* a;
        const char16_t* b;
    };
    // A key path locks its ProgID; capitals do not matter, beyond ASCII too.
    for (const Same& c : std::initializer_list<Same>{{u"Foo.Bar", u"FOO.bar"},
                                                     {u"Foo.Bar\\shell\\open", u"foo.bar"},
                                                     {u"\u00E4\u0436.Doc", u"\u00C4\u0416.DOC"}}) {
        EXPECT_EQ(change_lock_name(root_hkcu(), c.a), change_lock_name(root_hkcu(), c.b)) << utf8_of(c.a);
    }
    std::vector<std::u16string> names;
    for (const std::u16string& progid :
         {std::u16string(u"Foo.Bar"), std::u16string(u"Foo.Baz"), std::u16string(u"*"), std::u16string(u"a/b:c*?\"<>|"),
          std::u16string(255, u'x'), std::u16string(u"\u00E4\u0436.Doc")}) {
        for (const RootKey* root : {&root_hkcu(), &root_hklm()})
            names.push_back(change_lock_name(*root, progid));
    }
    // A kernel object's name below its namespace holds no backslash and is short.
    const std::regex shape("Kelvarin\\.Change\\.(HKCU|HKLM)\\.[0-9a-f]{16}");
    for (const std::u16string& name : names)
        EXPECT_TRUE(std::regex_match(utf8_of(name), shape)) << utf8_of(name);
    std::vector<std::u16string> distinct = names;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "two keys share a lock";
}

class ChangeLock : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"Foo Document");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
        put_string(hklm(), u"Software\\Classes\\Foo.Bar", u"", u"old");
        put_string(hkcu(), u"Software\\Classes\\Foo.Old", u"", u"old copy");
    }

    static std::u16string both_roots() { return memreg_dump(hklm(), u"Software") + user_dump(u"Software"); }

    int run_line(const std::vector<const char16_t*>& words)
    {
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        return run_command_line(static_cast<int>(argv.size()), argv.data());
    }

    // Runs the command and returns the locks it took, in their order.
    std::vector<std::u16string> taken_by(const std::vector<const char16_t*>& words)
    {
        lock_model_reset();
        run_line(words);
        return lock_model_taken();
    }
};

struct ChangingLine {
    const char* name;
    std::vector<const char16_t*> words;
    std::vector<std::u16string> locks;  // in any order
};

std::vector<ChangingLine> changing_lines()
{
    return {
        {"delete", {u"delete", u"HKCU", u"Foo.Bar"}, {global(root_hkcu(), u"Foo.Bar")}},
        {"delete_nested", {u"delete", u"HKCU", u"foo.bar\\shell"}, {global(root_hkcu(), u"Foo.Bar")}},
        {"copy",
         {u"copy", u"HKCU", u"Foo.Bar", u"-force"},
         {global(root_hkcu(), u"Foo.Bar"), global(root_hklm(), u"Foo.Bar")}},
        {"duplicate",
         {u"duplicate", u"HKCU", u"Foo.Bar", u"Foo.Old", u"-force"},
         {global(root_hkcu(), u"Foo.Bar"), global(root_hkcu(), u"Foo.Old")}},
        {"rename",
         {u"rename", u"HKCU", u"Foo.Bar", u"Foo.New"},
         {global(root_hkcu(), u"Foo.Bar"), global(root_hkcu(), u"Foo.New")}},
        {"rename_capitals", {u"rename", u"HKCU", u"Foo.Bar", u"FOO.BAR"}, {global(root_hkcu(), u"Foo.Bar")}},
        {"register",
         {u"register", u"HKCU", u"Foo.Bar", u"bar.exe \"%1\"", u"-force"},
         {global(root_hkcu(), u"Foo.Bar")}},
        {"associate", {u"associate", u"HKCU", u".bar", u"Foo.Bar", u"-force"}, {global(root_hkcu(), u".bar")}},
        {"unassociate", {u"unassociate", u"HKCU", u".BAR", u"Foo.Bar"}, {global(root_hkcu(), u".bar")}},
    };
}

TEST_F(ChangeLock, EveryChangingCommandLocksItsProgIDsInNameOrderAndReadersNone)
{
    for (const ChangingLine& line : changing_lines()) {
        SetUp();
        std::vector<std::u16string> taken = taken_by(line.words);
        std::vector<std::u16string> expected = line.locks;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(taken, expected) << line.name;
        EXPECT_EQ(lock_model_held(), 0u) << line.name << ": held after the command";
    }
    // restore locks the ProgID its file names, in the file's root.
    ASSERT_EQ(run({u"export", u"HKCU", u"Foo.Bar"}), 0);
    EXPECT_EQ(taken_by({u"restore", u"HKCU_Foo.Bar.reg", u"-force"}),
              std::vector<std::u16string>{global(root_hkcu(), u"Foo.Bar")});
    for (const std::vector<const char16_t*>& words :
         std::vector<std::vector<const char16_t*>>{{u"export", u"HKCU", u"Foo.Bar"},
                                                   {u"show", u"Foo.Bar"},
                                                   {u"check", u"HKCU"},
                                                   {u"backups", u"Foo.Bar"},
                                                   {u"Foo"},
                                                   {u"restore", u"missing.reg"}}) {
        EXPECT_TRUE(taken_by(words).empty()) << utf8_of(words.front());
    }
}

TEST_F(ChangeLock, WaitsForTheOtherRunOnceAndThenChanges)
{
    lock_model_hold_elsewhere(global(root_hkcu(), u"Foo.Bar"), 3000, LockModelEnd::released);
    EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 0);
    EXPECT_EQ(output(), waiting_for_lock(FOO_HKCU) + deleted(u"Software\\Classes\\Foo.Bar"));
    EXPECT_EQ(console_flushed_output().substr(0, waiting_for_lock(FOO_HKCU).size()), waiting_for_lock(FOO_HKCU))
        << "the waiting line is shown while it waits";
    EXPECT_EQ(lock_model_clock(), 3000u);
    // One try, then one wait for the rest of the ten seconds.
    ASSERT_EQ(lock_model_waits().size(), 2u);
    EXPECT_EQ(lock_model_waits()[0].milliseconds, 0u);
    EXPECT_EQ(lock_model_waits()[1].milliseconds, 10000u);
}

TEST_F(ChangeLock, RefusesAfterTenSecondsWithNothingRead)
{
    for (const ChangingLine& line : changing_lines()) {
        SetUp();
        const std::u16string before = both_roots();
        std::uint64_t calls = memreg_call_count(RegCall::any);
        // The lock named last in the command's order: the first is taken and let go.
        std::vector<std::u16string> locks = line.locks;
        std::sort(locks.begin(), locks.end());
        lock_model_hold_elsewhere(locks.back(), 0, LockModelEnd::never);
        EXPECT_EQ(run_line(line.words), 2) << line.name;
        EXPECT_NE(output().find(u"Error: Another Kelvarin is still changing "), std::u16string::npos) << line.name;
        EXPECT_EQ(memreg_call_count(RegCall::any), calls) << line.name << ": read the registry before the lock";
        EXPECT_EQ(both_roots(), before) << line.name;
        EXPECT_EQ(lock_model_clock(), 10000u) << line.name;
        EXPECT_EQ(lock_model_held(), 0u) << line.name;
        EXPECT_EQ(host_association_notices(), 0) << line.name;
    }
}

TEST_F(ChangeLock, TheTenSecondsAreForAllTheLocksTogether)
{
    struct Case {
        const char* name;
        std::uint64_t first_ms;  // how long the other run holds each lock, in the order they are taken
        std::uint64_t second_ms;
        int status;
    };
    const std::u16string hkcu_lock = global(root_hkcu(), u"Foo.Bar");
    const std::u16string hklm_lock = global(root_hklm(), u"Foo.Bar");
    const bool hkcu_first = hkcu_lock < hklm_lock;
    const std::u16string first = hkcu_first ? FOO_HKCU : FOO_HKLM;
    const std::u16string second = hkcu_first ? FOO_HKLM : FOO_HKCU;
    for (const Case& c : {Case{"within", 4000, 9000, 0}, Case{"beyond", 4000, 12000, 2}}) {
        SetUp();
        const std::u16string before = both_roots();
        lock_model_hold_elsewhere(hkcu_first ? hkcu_lock : hklm_lock, c.first_ms, LockModelEnd::released);
        lock_model_hold_elsewhere(hkcu_first ? hklm_lock : hkcu_lock, c.second_ms, LockModelEnd::released);
        EXPECT_EQ(run({u"copy", u"HKCU", u"Foo.Bar", u"-force"}), c.status) << c.name;
        std::u16string expected = waiting_for_lock(first) + waiting_for_lock(second);
        if (c.status == 2) {
            EXPECT_EQ(output(), expected + lock_timed_out(second)) << c.name;
            EXPECT_EQ(both_roots(), before) << c.name;
            EXPECT_EQ(lock_model_clock(), 10000u) << c.name;
        } else {
            EXPECT_EQ(output().substr(0, expected.size()), expected) << c.name;
            EXPECT_NE(output().find(copied(u"Foo.Bar", u"HKCU", u"HKLM")), std::u16string::npos) << c.name;
            EXPECT_EQ(lock_model_clock(), 9000u) << c.name;
        }
        EXPECT_EQ(lock_model_held(), 0u) << c.name;
    }
}

TEST_F(ChangeLock, TakesALockItsOwnerLeftWithANote)
{
    lock_model_hold_elsewhere(global(root_hkcu(), u"Foo.Bar"), 200, LockModelEnd::abandoned);
    EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 0);
    EXPECT_EQ(output(), waiting_for_lock(FOO_HKCU) + lock_abandoned(FOO_HKCU) + deleted(u"Software\\Classes\\Foo.Bar"));
    EXPECT_EQ(memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar"), u"missing\n");
}

TEST_F(ChangeLock, UsesTheSessionsNamespaceWhenTheGlobalOneIsRefused)
{
    lock_model_refuse_open(u"Global\\", ERROR_ACCESS_DENIED);
    EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 0);
    EXPECT_EQ(lock_model_taken(), std::vector<std::u16string>{u"Local\\" + change_lock_name(root_hkcu(), u"Foo.Bar")});

    SetUp();
    const std::u16string before = both_roots();
    lock_model_refuse_open(u"", ERROR_ACCESS_DENIED);
    EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 2);
    EXPECT_EQ(output(), lock_failed(FOO_HKCU, ERROR_ACCESS_DENIED));
    EXPECT_EQ(both_roots(), before);
}

}  // namespace
