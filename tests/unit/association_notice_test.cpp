// Explorer is told of changed associations once after a command that changed
// the registry, once its answer is on the console, and never after one that
// changed nothing: a search, an export, a refusal, a cancellation or a
// failure before any change.
#include "support.h"
#include "tests/support/scratch_dir.h"

namespace {

// One command run against the fixture's registry, with the status and the number of notices it
// must end with. The two are independent: status 2 goes with a notice when part of the work was
// done before the failure, and without one when nothing was.
struct NoticeCase {
    const char* what;
    std::vector<const char16_t*> words;
    std::u16string input;
    RegFault fault;  // RegCall::any with an empty path: none
    int status;
    int notices;
};

class AssociationNotice : public RegistryTest {
protected:
    // Also called by the test itself before each row, so it has to build the complete starting
    // state. Foo is in both roots so that a copy from HKCU meets an existing key in HKLM and has
    // to ask.
    void SetUp() override
    {
        RegistryTest::SetUp();
        put_string(hkcu(), u"Software\\Classes\\Foo\\shell\\open\\command", u"", u"foo.exe");
        put_string(hkcu(), u"Software\\Classes\\Bar", u"", u"bar");
        put_string(hklm(), u"Software\\Classes\\Foo", u"", u"machine");
    }
};

TEST_F(AssociationNotice, OnceAfterAChangeAndNeverWithout)
{
    const RegFault none{RegCall::any, ERROR_SUCCESS, u"", 0};
    // Without a path the fault is not tied to one key.
    const RegFault denied_delete{RegCall::delete_key_itself, ERROR_ACCESS_DENIED};
    const RegFault denied_source{RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo"};
    // The path is in HKLM because the copy from HKCU writes there. Only this one value is refused;
    // the rest of the tree is copied, hence status 2 together with a notice.
    const RegFault denied_value{RegCall::set_value, ERROR_ACCESS_DENIED,
                                u"HKLM\\Software\\Classes\\Foo\\shell\\open\\command"};
    const NoticeCase cases[] = {
        {"delete", {u"delete", u"HKCU", u"Foo"}, u"", none, 0, 1},
        {"delete of a missing ProgID", {u"delete", u"HKCU", u"Nope"}, u"", none, 2, 0},
        {"copy over an existing key", {u"copy", u"HKCU", u"Foo", u"-force"}, u"", none, 0, 1},
        {"copy with a value left out", {u"copy", u"HKCU", u"Foo", u"-force"}, u"", denied_value, 2, 1},
        {"copy answered no", {u"copy", u"HKCU", u"Foo"}, u"n\n", none, 3, 0},
        {"copy with input closed", {u"copy", u"HKCU", u"Foo"}, u"", none, 3, 0},
        {"copy of an unreadable source", {u"copy", u"HKCU", u"Foo"}, u"", denied_source, 2, 0},
        {"duplicate", {u"duplicate", u"HKCU", u"Foo", u"Foo.Copy"}, u"", none, 0, 1},
        {"duplicate onto an existing key", {u"duplicate", u"HKCU", u"Foo", u"Bar"}, u"", none, 2, 0},
        {"duplicate onto itself", {u"duplicate", u"HKCU", u"Foo", u"FOO"}, u"", none, 1, 0},
        {"rename", {u"rename", u"HKCU", u"Foo", u"Baz"}, u"", none, 0, 1},
        {"register", {u"register", u"HKCU", u"New", u"new.exe"}, u"", none, 0, 1},
        {"register answered no", {u"register", u"HKCU", u"Foo", u"new.exe"}, u"n\n", none, 3, 0},
        {"a delete refused by the registry", {u"delete", u"HKCU", u"Foo"}, u"", denied_delete, 2, 1},
        {"search", {u"foo"}, u"", none, 0, 0},
        {"export", {u"export", u"HKCU", u"Foo"}, u"", none, 0, 0},
        {"an invalid ProgID", {u"delete", u"HKCU", u""}, u"", none, 1, 0},
        {"a wrong argument count", {u"delete", u"HKCU"}, u"", none, 1, 0},
    };
    // Dumped once, as SetUp brings the same registry back before every row.
    const std::u16string hkcu_before = user_dump(u"Software");
    const std::u16string hklm_before = memreg_dump(hklm(), u"Software");
    // The export row writes its file into the current folder, so the test moves into a folder of
    // its own and stops if it could not.
    ScratchDirectory scratch("kelvarin-notice-");
    ASSERT_TRUE(scratch.entered());
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        memreg_clear_faults();
        // ERROR_SUCCESS marks the rows that run without a fault.
        if (c.fault.status != ERROR_SUCCESS)
            memreg_add_fault(c.fault);
        console_reset(c.input);
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status) << narrow(output());
        EXPECT_EQ(host_association_notices(), c.notices);
        // The answer is on the console before Explorer is told.
        if (c.notices) {
            // Output still waiting at the moment of the notice would mean that Explorer was told
            // before the user.
            EXPECT_EQ(host_unshown_at_notice(), u"") << narrow(output());
        }
        // Both roots count, since a copy writes to the one its command line does not name.
        bool unchanged = user_dump(u"Software") == hkcu_before && memreg_dump(hklm(), u"Software") == hklm_before;
        // Where Explorer is not told, nothing may have changed.
        EXPECT_TRUE(c.notices != 0 || unchanged);
    }
}

}  // namespace
