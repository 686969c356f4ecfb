// Every command that removes or replaces a key saves the key's whole tree
// first, in the export's format, and changes nothing when it cannot.
#include <filesystem>
#include <functional>

#include "export_support.h"
#include "io/environment_native.h"
#include "io/paths.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

constexpr char16_t STAMP[] = u"20261223-201500-123";

std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class Backup : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        folder_ = std::filesystem::current_path().string() + "/backups";
        arrange();
    }

    // The registry, the folder and the console as every case starts.
    void arrange()
    {
        reset_registry();
        console_reset();
        file_set_faults({});
        std::filesystem::remove_all(folder_);
        environment_set(u"KELVARIN_BACKUPS", u16(folder_));
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"Foo Document");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
        put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\DefaultIcon", u"odd", REG_SZ, {0x41, 0x00, 0x42});
        put_string(hkcu(), u"Software\\Classes\\Foo.Baz", u"", u"the source");
        put_string(hklm(), u"Software\\Classes\\Foo.Bar", u"", u"machine copy");
    }

    // The file an export of the HKCU key writes now.
    std::string export_bytes()
    {
        EXPECT_EQ(run({u"export", u"HKCU", u"Foo.Bar"}), 0);
        console_reset();
        std::string bytes = read_file("HKCU_Foo.Bar.reg");
        std::filesystem::remove("HKCU_Foo.Bar.reg");
        return bytes;
    }

    std::u16string backup_path(std::u16string_view name) const { return u16(folder_) + u"/" + std::u16string(name); }
    std::u16string first_backup() const { return backup_path(std::u16string(STAMP) + u"_HKCU_Foo.Bar.reg"); }

    static std::u16string saved_line(const std::u16string& file)
    {
        return u"Saved a backup of HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar to " + file + u"\n";
    }

    std::string folder_;
};

// Each removing command, onto the existing HKCU Foo.Bar, whose whole
// ProgID key is saved.
struct RemovingCase {
    const char* name;
    std::vector<const char16_t*> words;
};

const RemovingCase REMOVING[] = {
    {"Delete", {u"delete", u"HKCU", u"Foo.Bar"}},
    {"CopyForce", {u"copy", u"HKLM", u"Foo.Bar", u"-force"}},
    {"DuplicateForce", {u"duplicate", u"HKCU", u"Foo.Baz", u"Foo.Bar", u"-force"}},
    {"RenameForce", {u"rename", u"HKCU", u"Foo.Baz", u"Foo.Bar", u"-force"}},
    {"RegisterForce", {u"register", u"HKCU", u"Foo.Bar", u"new.exe", u"-force"}},
};

class BackupBefore : public Backup, public ::testing::WithParamInterface<RemovingCase> {
protected:
    int run_case()
    {
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
        return run_command_line(static_cast<int>(argv.size()), argv.data());
    }
};

// The export's bytes with a backup's record after the header line: when,
// and the command line (the clock stands still).
std::string with_record(const std::string& exported, const std::vector<const char16_t*>& words)
{
    std::u16string record = u"; Kelvarin backup\r\n; Saved: 2026-12-23 20:15:00.123\r\n; Command: kelvarin";
    for (const char16_t* word : words)
        record.append(u" ").append(word);
    record += u"\r\n";
    std::string bytes;
    for (char16_t unit : record)
        bytes.append({static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)});
    std::size_t after_header = 2 + 2 * (std::u16string_view(REG_HEADER).size() - 2);
    return exported.substr(0, after_header) + bytes + exported.substr(after_header);
}

// The backup holds the tree as it was before the command touched it, so it
// was written before the first removal; and it restores that tree. It is
// the export's file with the record of its making after the header.
TEST_P(BackupBefore, SavesTheOldTreeWhole)
{
    std::u16string before = memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar");
    std::string expected = with_record(export_bytes(), GetParam().words);
    EXPECT_EQ(run_case(), 0) << utf8_of(output());
    EXPECT_EQ(output().substr(0, output().find(u'\n') + 1), saved_line(first_backup()));
    EXPECT_TRUE(same_bytes(read_file(utf8_of(first_backup())), expected));
    console_reset();
    environment_set(u"KELVARIN_BACKUPS", u"off");
    std::u16string file = first_backup();
    EXPECT_EQ(run({u"restore", file.c_str(), u"-force"}), 0) << utf8_of(output());
    EXPECT_EQ(memreg_dump(hkcu(), u"Software\\Classes\\Foo.Bar"), before);
}

// No backup, no removal: whatever keeps it from being written whole.
TEST_P(BackupBefore, ChangesNothingWithoutABackup)
{
    struct Failure {
        const char* name;
        std::function<void()> arrange;
        std::u16string reason;
    };
    std::string blocked = std::filesystem::current_path().string() + "/blocker/sub";
    const Failure failures[] = {
        {"folder cannot be made",
         [&] {
             std::ofstream("blocker") << "x";
             environment_set(u"KELVARIN_BACKUPS", u16(blocked));
         },
         u"the folder " + u16(blocked) + u" could not be created. Error code: 183"},
        {"disk full", [] { file_set_faults({.write_nth = 1}); },
         u"the file " + first_backup() + u" could not be written whole. " + messages::reason(ERROR_DISK_FULL)},
        // A tree larger than one block meets the full disk during the walk.
        {"disk full in the walk",
         [] {
             put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\big", u"big", REG_BINARY,
                       std::vector<std::uint8_t>(1 << 20, 7));
             file_set_faults({.write_nth = 1});
         },
         u"the file " + first_backup() + u" could not be written whole. " + messages::reason(ERROR_DISK_FULL)},
        {"file cannot be made", [] { file_set_faults({.create = true}); },
         u"the file " + first_backup() + u" could not be created. " + messages::reason(ERROR_ACCESS_DENIED)},
        {"values unreadable",
         [] {
             memreg_add_fault(
                 {RegCall::enum_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo.Bar\\shell\\open\\command"});
         },
         u"the values of HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell\\open\\command could not be read. " +
             messages::reason(ERROR_ACCESS_DENIED)},
        // For reading: the removal's open, which asks for less, succeeds.
        {"subkey unopenable",
         [] {
             memreg_add_fault({RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo.Bar\\DefaultIcon",
                               0, ANY_INDEX, KEY_READ});
         },
         u"the key HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\DefaultIcon could not be opened. " +
             messages::reason(ERROR_ACCESS_DENIED)},
        {"line break in a value name", [] { put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell", u"a\nb", u"x"); },
         u"a value name in HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell holds a line break, which a "
         u"backup file cannot hold"},
        {"link in the tree",
         [] {
             memreg_add_link(hkcu(), u"Software\\Classes\\Foo.Bar\\lnk", u"\\REGISTRY\\USER\\S-1\\Software\\Victim");
         },
         u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\lnk is a registry link to "
         u"\\REGISTRY\\USER\\S-1\\Software\\Victim, which a backup file cannot hold"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        arrange();
        std::filesystem::remove("blocker");
        failure.arrange();
        std::u16string before = both_roots();
        EXPECT_EQ(run_case(), 2);
        EXPECT_NE(output().find(u"Failed to save a backup of HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar: " +
                                failure.reason +
                                u". Nothing was changed. Set KELVARIN_BACKUPS=off to go on without one.\n"),
                  std::u16string::npos)
            << utf8_of(output());
        EXPECT_EQ(both_roots(), before);
        EXPECT_EQ(file_open_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(utf8_of(first_backup())));
        EXPECT_EQ(memreg_open_handles(), 0u);
    }
    memreg_clear_faults();
    file_set_faults({});
}

// From the moment it has its name until the removal is done the backup
// cannot be deleted, as Windows refuses to delete a file held open without
// delete sharing; afterwards it can.
TEST_P(BackupBefore, HoldsTheBackupUntilTheRemovalEnds)
{
    Status during = ERROR_SUCCESS;
    memreg_add_fault({.call = RegCall::delete_key_itself, .status = ERROR_SUCCESS, .nth = 1, .observe = [&] {
                          during = remove_file(first_backup());
                      }});
    EXPECT_EQ(run_case(), 0) << utf8_of(output());
    memreg_clear_faults();
    EXPECT_EQ(during, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(file_held_count(), 0u);
    EXPECT_EQ(remove_file(first_backup()), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Commands, BackupBefore, ::testing::ValuesIn(REMOVING), CaseName());

TEST_F(Backup, NeverReusesANameAndNamesItAfterAFailedChange)
{
    ASSERT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 0);
    console_reset();
    put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\DefaultIcon", u"", u"again");
    // The same millisecond: the clock stands still.
    memreg_add_fault(
        {RegCall::delete_key_itself, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo.Bar\\DefaultIcon"});
    EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 2);
    std::u16string second = backup_path(std::u16string(STAMP) + u"-2_HKCU_Foo.Bar.reg");
    EXPECT_EQ(output(), saved_line(second) + delete_failed(u"Software\\Classes\\Foo.Bar", 5) +
                            u"The backup saved before the change is " + second +
                            u"; the restore command puts it back.\n");
    EXPECT_TRUE(std::filesystem::exists(utf8_of(first_backup())));
    EXPECT_TRUE(std::filesystem::exists(utf8_of(second)));
}

TEST_F(Backup, FolderFollowsTheEnvironment)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> variables;
        std::u16string expected_folder;  // empty: no backup line
    };
    std::u16string here = u16(std::filesystem::current_path().string());
    const Case cases[] = {
        {"local app data", {{u"LOCALAPPDATA", here + u"/local"}}, here + u"/local/Kelvarin/Backups"},
        {"the variable wins",
         {{u"LOCALAPPDATA", here + u"/local"}, {u"KELVARIN_BACKUPS", here + u"/mine"}},
         here + u"/mine"},
        {"off in any capitals", {{u"KELVARIN_BACKUPS", u"OFF"}}, u""},
        // cmd's `set KELVARIN_BACKUPS=off ` keeps the blank.
        {"off with blanks around it", {{u"KELVARIN_BACKUPS", u" off \t"}}, u""},
        {"a relative folder", {{u"KELVARIN_BACKUPS", u"rel/dir"}}, here + u"/rel/dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrange();
        environment_reset();
        for (const auto& [name, value] : c.variables)
            environment_set(name, value);
        EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), 0);
        std::u16string deleted_line = deleted(u"Software\\Classes\\Foo.Bar");
        if (c.expected_folder.empty()) {
            EXPECT_EQ(output(), deleted_line);
            continue;
        }
        std::u16string file = c.expected_folder + u"/" + STAMP + u"_HKCU_Foo.Bar.reg";
        EXPECT_EQ(output(), saved_line(file) + deleted_line);
        EXPECT_TRUE(std::filesystem::exists(utf8_of(file)));
    }
}

// Refusals that need no fault: nowhere to save, or a tree a file cannot hold.
TEST_F(Backup, RefusesWhatItCannotSave)
{
    struct Case {
        const char* name;
        const char16_t* progid;
        bool folder_known;
        std::u16string reason;
    };
    const Case cases[] = {
        {"no folder is known", u"Foo.Bar", false,
         u"no folder for backups is known, as neither KELVARIN_BACKUPS nor LOCALAPPDATA is set"},
        // Deleting a link removes only the link, but a file cannot hold one.
        {"the ProgID is a link", u"Foo.Link", true,
         u"it is a registry link to \\REGISTRY\\USER\\S-1\\Software\\Victim, which a backup file cannot hold"},
    };
    memreg_add_link(hkcu(), u"Software\\Classes\\Foo.Link", u"\\REGISTRY\\USER\\S-1\\Software\\Victim");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment_reset();
        if (c.folder_known)
            environment_set(u"KELVARIN_BACKUPS", u16(folder_));
        console_reset();
        std::u16string before = both_roots();
        EXPECT_EQ(run({u"delete", u"HKCU", c.progid}), 2);
        EXPECT_EQ(output(), u"Failed to save a backup of HKEY_CURRENT_USER\\Software\\Classes\\" +
                                std::u16string(c.progid) + u": " + c.reason +
                                u". Nothing was changed. Set KELVARIN_BACKUPS=off to go on without one.\n");
        EXPECT_EQ(both_roots(), before);
    }
}

// Every removing command, on a ProgID or a key two levels below one, in
// either root: its printed backup, restored, gives back both classes keys
// exactly, names too.
struct UndoCase {
    std::string name;
    bool machine;            // the key is in HKLM
    std::u16string typed;    // the key as the command line names it
    std::u16string command;  // what removes it
};

std::vector<UndoCase> undo_cases()
{
    std::vector<UndoCase> cases;
    const char* commands[] = {"delete", "copy", "duplicate", "rename", "register", "restore"};
    const std::pair<const char*, std::u16string> keys[] = {{"Progid", u"Foo.Bar"}, {"Nested", u"Foo.Bar\\shell\\open"}};
    for (const char* command : commands) {
        for (const auto& key : keys) {
            for (bool machine : {false, true}) {
                // rename takes only ProgIDs directly below the classes key.
                if (std::string(command) == "rename" && key.second != u"Foo.Bar")
                    continue;
                std::string name = std::string(command) + key.first + (machine ? "Hklm" : "Hkcu");
                cases.push_back({name, machine, key.second, u16(command)});
            }
        }
    }
    // Typed in other capitals than stored.
    cases.push_back({"DeleteCaseOnlyHkcu", false, u"FOO.BAR", u"delete"});
    cases.push_back({"DeleteCaseOnlyNestedHklm", true, u"FOO.BAR\\SHELL\\OPEN", u"delete"});
    return cases;
}

class BackupUndo : public Backup, public ::testing::WithParamInterface<UndoCase> {
protected:
    void SetUp() override
    {
        Backup::SetUp();
        fill();
    }

    void fill()
    {
        for (RegKey root : {hkcu(), hklm()}) {
            // The roots differ, so that a copy changes something.
            std::u16string mark = root == hkcu() ? u"user" : u"machine";
            put_string(root, u"Software\\Classes\\Foo.Bar", u"root", mark);
            put_string(root, u"Software\\Classes\\Foo.Bar\\shell\\open", u"root", mark);
            put_string(root, u"Software\\Classes\\Foo.Bar", u"", u"Foo Document");
            put_value(root, u"Software\\Classes\\Foo.Bar", u"Flags", REG_DWORD, {1, 0, 0, 0});
            put_string(root, u"Software\\Classes\\Foo.Bar\\DefaultIcon", u"", u"foo.exe,1");
            put_string(root, u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
            put_value(root, u"Software\\Classes\\Foo.Bar\\shell\\open", u"odd", REG_BINARY, {0x41, 0x00, 0x42});
            // A command key below the nested key, for register to replace.
            put_string(root, u"Software\\Classes\\Foo.Bar\\shell\\open\\shell\\open\\command", u"", u"inner.exe");
            put_string(root, u"Software\\Classes\\Foo.Baz", u"", u"the source");
            put_string(root, u"Software\\Classes\\Foo.Baz\\Sub", u"x", u"y");
        }
    }

    static std::u16string classes()
    {
        return memreg_dump(hkcu(), u"Software\\Classes") + u"--\n" + memreg_dump(hklm(), u"Software\\Classes");
    }

    // The file named by the first "Saved a backup" line of the output.
    std::u16string printed_backup() const
    {
        const std::u16string saved = u"Saved a backup of ";
        std::size_t start = output().find(saved);
        if (start == std::u16string::npos)
            return {};
        std::size_t end = output().find(u'\n', start);
        std::u16string line = output().substr(start, end - start);
        return line.substr(line.rfind(u" to ") + 4);
    }

    // A file whose tree replaces the key on restore.
    std::u16string replacement_file(const UndoCase& undo)
    {
        std::u16string root = undo.machine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
        std::u16string text = std::u16string(u"\uFEFF") + REG_HEADER + u"[" + root + u"\\Software\\Classes\\" +
                              undo.typed + u"]\r\n@=\"replaced\"\r\n\r\n";
        std::string bytes;
        for (char16_t unit : text)
            bytes.append({static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)});
        std::ofstream("replacement.reg", std::ios::binary) << bytes;
        return u"replacement.reg";
    }

    int run_words(const std::vector<std::u16string>& words)
    {
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        for (const std::u16string& word : words)
            argv.push_back(word.c_str());
        return run_command_line(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_P(BackupUndo, RestoresWhatTheCommandRemoved)
{
    const UndoCase& undo = GetParam();
    std::u16string root = undo.machine ? u"HKLM" : u"HKCU";
    std::u16string other = undo.machine ? u"HKCU" : u"HKLM";
    std::vector<std::u16string> words;
    if (undo.command == u"delete")
        words = {u"delete", root, undo.typed};
    else if (undo.command == u"copy")  // from the other root onto this one
        words = {u"copy", other, undo.typed, u"-force"};
    else if (undo.command == u"duplicate")
        words = {u"duplicate", root, u"Foo.Baz", undo.typed, u"-force"};
    else if (undo.command == u"rename")
        words = {u"rename", root, u"Foo.Baz", undo.typed, u"-force"};
    else if (undo.command == u"register")
        words = {u"register", root, undo.typed, u"new.exe \"%1\"", u"-force"};
    else
        words = {u"restore", replacement_file(undo), u"-force"};
    std::u16string before = classes();
    // A rename moves its source, which no backup brings back: expected gone.
    if (undo.command == u"rename") {
        environment_set(u"KELVARIN_BACKUPS", u"off");
        ASSERT_EQ(run_words({u"delete", root, u"Foo.Baz"}), 0);
        before = classes();
        arrange();
        fill();
    }
    EXPECT_EQ(run_words(words), 0) << utf8_of(output());
    std::u16string file = printed_backup();
    ASSERT_FALSE(file.empty()) << utf8_of(output());
    EXPECT_NE(classes(), before);
    console_reset();
    EXPECT_EQ(run_words({u"restore", file, u"-force"}), 0) << utf8_of(output());
    EXPECT_EQ(classes(), before) << utf8_of(output());
}

INSTANTIATE_TEST_SUITE_P(Commands, BackupUndo, ::testing::ValuesIn(undo_cases()), CaseName());

}  // namespace
