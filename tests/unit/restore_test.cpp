// restore writes a file's ProgID tree back exactly, asks before it
// replaces one, and says so when the registry does not read back as the
// file.
#include <filesystem>
#include <functional>

#include "export_support.h"
#include "io/environment_native.h"
#include "regfile/restore_file.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

// These tests drive the export, delete and restore commands through run() against the memreg
// registry and compare exit status, console output and registry dumps. The fixture seeds HKCU with
// a small Foo.Bar tree to restore and a Foo.Baz key beside it, so a whole-root comparison also
// shows damage outside the restored ProgID. A typical test exports and deletes a ProgID, arms a
// fault or edits the file or registry, then restores. Console text, injected faults and call
// counts persist between runs within a test, so the console is reset before output is compared,
// and faults are cleared before later steps that must succeed.
class Restore : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"Foo Document");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
        put_string(hkcu(), u"Software\\Classes\\Foo.Baz", u"", u"neighbour");
    }

    // Exports the HKCU ProgID, then removes it: the file to restore from.
    void export_and_remove(const char16_t* progid)
    {
        // A failed ASSERT here leaves only this helper, not the calling test. The closing
        // console_reset drops the text of export and delete, so that output() later holds the
        // restore's messages alone.
        ASSERT_EQ(run({u"export", u"HKCU", progid}), 0) << utf8_of(output());
        ASSERT_EQ(run({u"delete", u"HKCU", progid}), 0);
        console_reset();
    }
};

TEST_F(Restore, PutsEveryValueFormBackByteForByte)
{
    const char16_t* key = u"Software\\Classes\\Foo.Bar\\forms";
    // Three bytes are one and a half UTF-16 units, so this REG_SZ cannot be carried as quoted text
    // without losing a byte.
    put_value(hkcu(), key, u"odd sz", REG_SZ, {0x41, 0x00, 0x42});
    // The two units "%A" have no terminating null; restoring them with one added would change the
    // size and fail the comparison.
    put_value(hkcu(), key, u"unterminated", REG_EXPAND_SZ, {0x25, 0x00, 0x41, 0x00});
    // Five units: an empty string first, then "A" with its null, then two more nulls. A reader
    // that stops at the first empty string would lose the rest.
    put_value(hkcu(), key, u"multi", REG_MULTI_SZ, {0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0});
    put_value(hkcu(), key, u"none", REG_NONE, {});
    put_value(hkcu(), key, u"odd type", 0x12345, {1, 2, 3});
    put_value(hkcu(), key, u"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
    // One byte under REG_DWORD, where four are usual: the size must survive along with the type.
    put_value(hkcu(), key, u"short dword", REG_DWORD, {0x01});
    // The name holds a backslash and a quote, the two characters that need escaping inside the
    // quoted names of a .reg file.
    put_value(hkcu(), key, u"q\\\"uote", REG_BINARY, {0xFF});
    put_string(hkcu(), key, u"", u"default \"quoted\" \\ back");
    // U+1F600 takes a surrogate pair in UTF-16, here in both the value's name and its data.
    put_string(hkcu(), key, u"\U0001F600", u"non-BMP \U0001F600");
    // Neither "empty" nor "deeper" has a value, so they come back only if keys are exported for
    // their own sake.
    put_key(hkcu(), u"Software\\Classes\\Foo.Bar\\empty\\deeper");
    std::u16string before = both_roots();
    export_and_remove(u"Foo.Bar");
    EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 0);
    EXPECT_EQ(output(), restored(u"Foo.Bar", u"HKEY_CURRENT_USER", u"HKCU_Foo.Bar.reg"));
    EXPECT_EQ(both_roots(), before);
    EXPECT_EQ(host_association_notices(), 2);  // the delete's and the restore's
}

TEST_F(Restore, KeepsTheLimitsOfTheRegistry)
{
    std::u16string deep = u"Software\\Classes\\Foo.Bar";
    // Adds 512 levels below Foo.Bar, which makes a path of 515 keys under the root.
    for (int level = 0; level < 512; ++level)
        deep += u"\\k";
    put_key(hkcu(), deep.c_str());
    // 16,383 characters is the longest name the registry allows a value.
    std::u16string long_name(16383, u'n');
    put_string(hkcu(), u"Software\\Classes\\Foo.Bar", long_name.c_str(), u"long name");
    std::vector<std::uint8_t> megabyte(1 << 20);
    // Since 7 and 256 share no factor, the bytes run through all 256 values before repeating; i =
    // 37 gives 259, stored as 3. A lost or doubled byte shifts the pattern and shows in the dump.
    for (std::size_t i = 0; i < megabyte.size(); ++i)
        megabyte[i] = static_cast<std::uint8_t>(i * 7);
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar", u"big", REG_BINARY, megabyte);
    // Larger than the export reads by enumeration: read on its own.
    megabyte.resize(3 * megabyte.size() + 1, 0x5A);
    // The data is now 3 * 1,048,576 + 1 = 3,145,729 bytes: the patterned megabyte followed by
    // 0x5A.
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\deeper", u"larger", 0x12345, megabyte);
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\deeper", u"after it", REG_SZ, {0x41, 0x00});
    std::u16string before = both_roots();
    export_and_remove(u"Foo.Bar");
    EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 0) << utf8_of(output());
    EXPECT_EQ(both_roots(), before);
}

TEST_F(Restore, AsksBeforeItReplacesAProgID)
{
    struct Case {
        const char* name;
        std::u16string input;
        bool force;
        int status;
        std::u16string output;
        // Chooses the dump expected afterwards: the exported tree if true, the edited one if
        // false.
        bool replaced;
    };
    const std::u16string question = overwrite_question(u"Software\\Classes\\Foo.Bar");
    const std::u16string restored_foo = restored(u"Foo.Bar", u"HKEY_CURRENT_USER", u"HKCU_Foo.Bar.reg");
    // Empty input appears twice with different meanings. Without -force the question meets the end
    // of input, counts as a refusal and gets a line break of its own; with -force no question is
    // printed at all.
    const Case cases[] = {
        {.name = "yes",
         .input = u"y\n",
         .force = false,
         .status = 0,
         .output = question + restored_foo,
         .replaced = true},
        {.name = "no",
         .input = u"n\n",
         .force = false,
         .status = 3,
         .output = question + restore_cancelled(),
         .replaced = false},
        {.name = "input ends",
         .input = u"",
         .force = false,
         .status = 3,
         .output = question + u"\n" + restore_cancelled(),
         .replaced = false},
        {.name = "force", .input = u"", .force = true, .status = 0, .output = restored_foo, .replaced = true},
    };
    // The key is exported but not deleted, so each restore below finds a ProgID already in place.
    ASSERT_EQ(run({u"export", u"HKCU", u"Foo.Bar"}), 0);
    std::u16string exported = memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One value is altered and one key added. Getting the exported dump back therefore takes a
        // real replacement: merging the file into the tree would leave "added" behind. Both edits
        // are made again for each case, so it does not matter whether the case before replaced the
        // tree.
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"changed.exe");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\added", u"", u"extra");
        std::u16string changed = memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar");
        console_reset(c.input);
        if (c.force)
            EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg", u"-force"}), c.status);
        else
            EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), c.status);
        EXPECT_EQ(output(), c.output);
        EXPECT_EQ(memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar"), c.replaced ? exported : changed);
    }
}

TEST_F(Restore, NeedsAnAdministratorForTheMachineRoot)
{
    put_string(hklm(), u"Software\\Classes\\Machine.Id", u"", u"m");
    ASSERT_EQ(run({u"export", u"HKLM", u"Machine.Id"}), 0);
    ASSERT_EQ(run({u"delete", u"HKLM", u"Machine.Id"}), 0);
    // Rights are withdrawn only after the export and delete have succeeded, so the refusal checked
    // below belongs to the restore.
    host_set_administrator(false);
    console_reset();
    std::u16string before = both_roots();
    EXPECT_EQ(run({u"restore", u"HKLM_Machine.Id.reg"}), 1);
    EXPECT_EQ(output(), administrator_needed());
    EXPECT_EQ(both_roots(), before);
}

TEST_F(Restore, RefusesABadFileBeforeAnyRegistryCall)
{
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::u16string output;
    };
    // Builds a file as the reader expects it: the UTF-16 little-endian byte order mark, then the
    // text in that encoding.
    auto utf16_file = [](std::u16string_view text) {
        std::string bytes("\xFF\xFE", 2);
        encode_utf16le(bytes, text);
        return bytes;
    };
    const Case cases[] = {
        {"outside the classes key",
         utf16_file(u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Foo]\n\n"), 1,
         u"Refused to restore from bad.reg, line 3: "},
        {"empty file", "", 1, u"Refused to restore from bad.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("bad.reg", c.bytes);
        console_reset();
        // Counted before both_roots() and compared after the run, so the equality also relies on
        // both_roots() making no counted call.
        std::uint64_t calls = memreg_call_count(RegCall::any);
        std::u16string before = both_roots();
        EXPECT_EQ(run({u"restore", u"bad.reg"}), c.status);
        // Only the start of the message is compared, leaving the reason open; the next check looks
        // for its closing sentence.
        EXPECT_EQ(output().substr(0, c.output.size()), c.output);
        EXPECT_NE(output().find(u". Nothing was changed.\n"), std::u16string::npos) << utf8_of(output());
        EXPECT_EQ(memreg_call_count(RegCall::any), calls);
        EXPECT_EQ(both_roots(), before);
    }
    console_reset();
    // A file that cannot be read gives status 2, while a refused one gives 1.
    EXPECT_EQ(run({u"restore", u"missing.reg"}), 2);
    EXPECT_EQ(output(), u"Failed to read missing.reg. Error code: 2\n");
}

TEST_F(Restore, ReportsWhatDoesNotReadBack)
{
    for (int i = 0; i < 12; ++i)
        put_key(hkcu(), format_text(u"Software\\Classes\\Foo.Bar\\k%ld", {i}).c_str());
    export_and_remove(u"Foo.Bar");
    // The reading back enumerates values; the writing never does.
    memreg_add_fault({RegCall::enum_value, ERROR_ACCESS_DENIED});
    EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 2);
    memreg_clear_faults();
    std::u16string expected;
    // The keys come in string order, so k10 and k11 stand between k1 and k2. These are the ten
    // differences that are spelled out; the others are only counted.
    const char16_t* keys[] = {u"", u"\\k0", u"\\k1", u"\\k10", u"\\k11", u"\\k2", u"\\k3", u"\\k4", u"\\k5", u"\\k6"};
    for (const char16_t* key : keys)
        expected += format_text(
            u"Could not read the values of HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar%s back. Error code: 5\n",
            {key});
    // The tree has 16 keys: Foo.Bar, shell, open, command and k0 to k11. The fault names no key
    // and so strikes them all: ten lines printed, six summed up.
    expected += u"... and 6 more differences.\n"
                u"Failed to restore Foo.Bar to HKEY_CURRENT_USER exactly: the registry differs from "
                u"HKCU_Foo.Bar.reg in 16 places.\n";
    EXPECT_EQ(output(), expected);
}

// The read-back takes each key's counts once, on the writer's handle: what
// another program adds or takes away meanwhile is still a difference.
TEST_F(Restore, ReadsBackWhatAppearsOrGoesWhileItWrites)
{
    const std::u16string shell = u"Software\\Classes\\Foo.Bar\\shell";
    const std::u16string in_shell = u"Difference in HKEY_CURRENT_USER\\" + shell + u": ";
    struct Case {
        const char* name;
        RegCall call;
        std::u16string key;  // where the call strikes
        std::function<void()> meanwhile;
        std::u16string difference;
    };
    // The file gives shell no values, so the third case works only if the read-back still tries to
    // enumerate a key that counted none. The last case removes shell while its parent's subkeys
    // are being listed, so the difference is reported on Foo.Bar.
    const Case cases[] = {
        {"a value before the counts", RegCall::query_info_key, shell,
         [&] { put_string(hkcu(), shell.c_str(), u"extra", u"x"); },
         in_shell + u"the value \"extra\" is not in the file.\n"},
        {"a subkey before the counts", RegCall::query_info_key, shell,
         [&] { memreg_add_key(hkcu(), (shell + u"\\added").c_str()); },
         in_shell + u"the subkey added is not in the file.\n"},
        {"a value after the counts", RegCall::enum_value, shell,
         [&] { put_string(hkcu(), shell.c_str(), u"", u"late"); },
         in_shell + u"the default value is not in the file.\n"},
        {"a subkey taken away", RegCall::enum_key, u"Software\\Classes\\Foo.Bar",
         [&] { EXPECT_EQ(reg_delete_tree(hkcu(), shell.c_str()), ERROR_SUCCESS); },
         u"Difference in HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar: the subkey shell is missing.\n"},
    };
    ASSERT_EQ(run({u"export", u"HKCU", u"Foo.Bar"}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With ERROR_SUCCESS the fault is there for its observe hook, not to fail the call; nth =
        // 1 ties it to the first matching call on that key.
        RegFault fault{c.call, ERROR_SUCCESS, u"HKCU\\" + c.key};
        fault.nth = 1;
        fault.observe = c.meanwhile;
        // Deleted directly and before the fault is added, so that the deletion cannot set off the
        // hook and the restore has nothing to ask about.
        ASSERT_EQ(reg_delete_tree(hkcu(), u"Software\\Classes\\Foo.Bar"), ERROR_SUCCESS);
        memreg_add_fault(fault);
        console_reset();
        EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 2);
        memreg_clear_faults();
        EXPECT_EQ(output(), c.difference + u"Failed to restore Foo.Bar to HKEY_CURRENT_USER exactly: the registry "
                                           u"differs from HKCU_Foo.Bar.reg in 1 places.\n");
    }
}

// No key is opened again to be read back: the opens a restore makes do not
// grow with its tree.
TEST_F(Restore, ReadsBackThroughTheKeysItWrote)
{
    // Returns the difference of two counts taken around the restore alone, leaving out the opens
    // of the export and delete.
    auto opens_of_restore = [&](const char16_t* progid) {
        export_and_remove(progid);
        std::uint64_t before = memreg_call_count(RegCall::open_key);
        EXPECT_EQ(run({u"restore", format_text(u"HKCU_%s.reg", {progid}).c_str()}), 0) << utf8_of(output());
        return memreg_call_count(RegCall::open_key) - before;
    };
    // Foo.Baz grows to 41 keys against the 4 of Foo.Bar, so equal counts rule out an open for each
    // key.
    for (int i = 0; i < 20; ++i)
        put_string(hkcu(), format_text(u"Software\\Classes\\Foo.Baz\\k%ld\\deeper", {i}).c_str(), u"", u"v");
    EXPECT_EQ(opens_of_restore(u"Foo.Baz"), opens_of_restore(u"Foo.Bar"));
}

TEST_F(Restore, StopsAtTheFirstWriteThatFails)
{
    export_and_remove(u"Foo.Bar");
    // Tied to the command key, the fault lets the default value of Foo.Bar itself be written, so
    // the failure comes in the middle of the tree.
    memreg_add_fault(
        {RegCall::set_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo.Bar\\shell\\open\\command"});
    EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 2);
    EXPECT_EQ(output(), u"Failed to set the default value of Software\\Classes\\Foo.Bar\\shell\\open\\command. "
                        u"Error code: 5\n");
}

// The file is checked whole, then read again to be written: bytes that
// differ in between, whether the reader would take them or not, end the
// restore with the file named.
TEST_F(Restore, FailsWhenTheFileChangesBetweenItsReadings)
{
    export_and_remove(u"Foo.Bar");
    std::string checked = read_file("HKCU_Foo.Bar.reg");
    // Returns a copy of the checked file with one piece of text swapped, searching for its UTF-16
    // bytes. The added failure check catches a text the export did not contain.
    auto replaced = [&](std::u16string_view from, std::u16string_view to) {
        std::string bytes = checked;
        std::string old_text, new_text;
        encode_utf16le(old_text, from);
        encode_utf16le(new_text, to);
        std::size_t at = bytes.find(old_text);
        EXPECT_NE(at, std::string::npos);
        return bytes.replace(at, old_text.size(), new_text);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;  // the changed file is written whole
    };
    // The first case keeps the file's size, so comparing sizes would not notice it; the second
    // grows by one character, two bytes. The third moves a key line outside the classes key, which
    // stops the reader there.
    const Case cases[] = {
        {"the same size, other data", replaced(u"Foo Document", u"Foo Documenx"), true},
        {"a longer value", replaced(u"Foo Document", u"Foo Documents"), true},
        {"a line the reader refuses",
         replaced(u"[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell]", u"[HKEY_CURRENT_USER\\Software\\Other]"),
         false},
    };
    const char16_t* progid_key = u"Software\\Classes\\Foo.Bar";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string expected;
        // The expected tree is obtained by restoring the changed file under another name, then
        // removed again so that the real run meets no existing ProgID.
        if (c.whole) {
            write_file("changed.reg", c.bytes);
            ASSERT_EQ(run({u"restore", u"changed.reg"}), 0) << utf8_of(output());
            expected = memreg_dump(hkcu(), progid_key);
            ASSERT_EQ(reg_delete_tree(hkcu(), progid_key), ERROR_SUCCESS);
        }
        // The hook of the case before has overwritten this file, so the checked bytes are put back
        // first.
        write_file("HKCU_Foo.Bar.reg", checked);
        console_reset();
        // The swap happens at the rewind, after the first reading has passed and before the second
        // begins.
        input_set_faults({.on_rewind = [&] { write_file("HKCU_Foo.Bar.reg", c.bytes); }});
        EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 2);
        input_set_faults({});
        EXPECT_EQ(output(), restore_file_changed(u"Foo.Bar", u"HKEY_CURRENT_USER", u"HKCU_Foo.Bar.reg"));
        if (c.whole)
            EXPECT_EQ(memreg_dump(hkcu(), progid_key), expected);
        else  // written up to the line refused
            EXPECT_EQ(key_open_status(root_hkcu(), u"Software\\Classes\\Foo.Bar\\shell"), ERROR_FILE_NOT_FOUND);
        // Requiring success here also shows that the failed restore left the keys it had written;
        // nothing is rolled back.
        ASSERT_EQ(reg_delete_tree(hkcu(), progid_key), ERROR_SUCCESS);
    }
}

// The file is read in pieces of a megabyte, twice: a read that fails at
// the start, in the middle or at the end of the first reading changes
// nothing; one of the second stops the writing with the same message.
TEST_F(Restore, ReportsAReadThatFailsAnywhere)
{
    // 524,288 data bytes, each written in hex as two digits and a comma in UTF-16, take six bytes
    // apiece in the file, or about three megabytes.
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar", u"big", REG_BINARY, std::vector<std::uint8_t>(1 << 19, 0xA5));
    export_and_remove(u"Foo.Bar");
    std::uintmax_t size = std::filesystem::file_size("HKCU_Foo.Bar.reg");
    // Two full pieces give the first reading a middle, and a remainder makes sure of the partial
    // read that the sum below counts.
    ASSERT_GT(size, 2 * RESTORE_PIECE);
    ASSERT_NE(size % RESTORE_PIECE, 0u);
    // A file of 3.2 pieces takes 3 + 2 = 5 reads, the last finding the end, and so 10 over both
    // readings.
    std::uint64_t reads = size / RESTORE_PIECE + 2;  // the full pieces, the rest, the end
    std::u16string before = both_roots();
    // nth runs on across both readings: up to reads it falls in the check, beyond that in the
    // writing.
    for (std::uint64_t nth = 1; nth <= 2 * reads; ++nth) {
        SCOPED_TRACE("read " + std::to_string(nth));
        // Expecting "not found" proves that the round before left no tree, which would otherwise
        // bring up the overwrite question.
        ASSERT_EQ(reg_delete_tree(hkcu(), u"Software\\Classes\\Foo.Bar"), ERROR_FILE_NOT_FOUND);
        console_reset();
        input_set_faults({.read_nth = nth, .read_error = 23});
        std::uint64_t calls = memreg_call_count(RegCall::any);
        int notices = host_association_notices();
        EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 2);
        EXPECT_EQ(output(), u"Failed to read HKCU_Foo.Bar.reg. Error code: 23\n");
        // The count equals nth, so nothing is read after the failure.
        EXPECT_EQ(input_read_count(), nth);
        if (nth <= reads) {
            EXPECT_EQ(memreg_call_count(RegCall::any), calls);
            EXPECT_EQ(both_roots(), before);
        } else {
            EXPECT_EQ(host_association_notices(), notices + 1);  // the registry was changed
            // The result is not checked here; the assert at the top of the next round confirms
            // that the tree is gone.
            reg_delete_tree(hkcu(), u"Software\\Classes\\Foo.Bar");
        }
    }
    input_set_faults({});
    console_reset();
    EXPECT_EQ(run({u"restore", u"HKCU_Foo.Bar.reg"}), 0) << utf8_of(output());
    // An undisturbed restore makes exactly 2 * reads reads, which proves that the loop failed each
    // of them once.
    EXPECT_EQ(input_read_count(), 2 * reads);
}

}  // namespace
