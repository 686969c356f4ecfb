// "backups" lists what the backup folder holds from the files alone, and
// KELVARIN_BACKUPS_KEEP keeps the newest backups of each key.
#include <filesystem>

#include "export_support.h"
#include "io/environment_native.h"
#include "io/paths.h"
#include "text/json.h"

namespace {

// Checks how backups are listed and thinned out, by running whole commands and comparing their
// printed text and exit status. The fixture points KELVARIN_BACKUPS at a folder on disk; saved_by
// runs a command at a set time and reads the backup's path from the output, write_reg puts
// hand-made files beside those, and block builds the text expected for a file. Clock, console,
// environment and registry outlive a single command, so a test sets or resets them before the run
// it judges. Text is widened here byte by byte, which holds for ASCII alone.
std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The three times rise in this order, and their parts test the printing: 123 milliseconds needs no
// padding, while SECOND's 7 must come out as .007.
constexpr LocalTime FIRST = {2026, 12, 23, 20, 15, 0, 123};
constexpr LocalTime SECOND = {2026, 12, 24, 8, 0, 5, 7};
// Later than SECOND although its month and day are smaller, so an order that did not weigh the
// year first would put it last.
constexpr LocalTime THIRD = {2027, 1, 2, 9, 30, 0, 0};

// Holds the folder's path and the helpers that make backups and the text expected for them. The
// folder itself is not created here: a saved backup or create_folder_path brings it into being.
class Backups : public ExportTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the variable set below is laid on top of whatever
        // state it prepares.
        ExportTest::SetUp();
        folder_ = u16(std::filesystem::current_path().string() + "/backups");
        environment_set(u"KELVARIN_BACKUPS", folder_);
    }

    // Gives the ProgID a default value and a command three keys further down, so that deleting
    // shell\open alone removes a real subtree and still leaves Foo.Bar in place.
    void add_progid(RegKey root, const char16_t* text)
    {
        put_string(root, u"Software\\Classes\\Foo.Bar", u"", text);
        put_string(root, u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
    }

    // Runs the command at `time`; the file its backup line names.
    std::u16string saved_by(const LocalTime& time, std::initializer_list<const char16_t*> words)
    {
        // The time must be set before the run, as the backup takes its time from this clock. It
        // stays at that value afterwards.
        local_time_set(time);
        // Drops earlier output, so the search below sees this run alone; the caller can still read
        // the run's full output afterwards.
        console_reset();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_EQ(run(words), 0) << narrow(output());
        const std::u16string to = u" to ";
        std::size_t start = output().find(to);
        std::size_t end = output().find(u'\n');
        // The path is what lies between the first " to " and the first line feed: "Saved a backup
        // of K to F" gives F. When " to " is missing or comes only after the first line, the
        // result is empty, which callers can test for.
        if (start == std::u16string::npos || start > end)
            return {};
        return output().substr(start + to.size(), end - start - to.size());
    }

    std::u16string in_folder(const std::u16string& name) const { return folder_ + u"/" + name; }

    // Writes `text` as a UTF-16LE file with its mark, each line feed as CR LF.
    static void write_reg(const std::u16string& path, const std::u16string& text)
    {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            // The length is given because the bytes hold a NUL, at which a plain C string would
            // end. One line feed thus becomes 0D 00 0A 00, the last two bytes coming from the
            // append below.
            if (unit == u'\n')
                bytes.append("\r\0", 2);
            // Low byte first, as UTF-16LE asks: u'A' (0x0041) is written as 41 00.
            bytes.append({static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)});
        }
        write_file(narrow(path), bytes);
    }

    // Builds one listed entry, starting with the blank line that parts it from what comes before.
    // The made_by text goes in as given, so the caller supplies any quoting the command line is
    // expected to show.
    static std::u16string block(const std::u16string& when, const std::u16string& key, const std::u16string& made_by,
                                std::uint64_t size, const std::u16string& file)
    {
        return u"\n" + when + u"  " + key + u"\n  Made by: " + made_by + u"\n  Size:    " + u16(std::to_string(size)) +
               (size == 1 ? u" byte" : u" bytes") + u"\n  Restore: kelvarin restore \"" + file + u"\" -force\n";
    }

    // Asks the disk instead of fixing a number in the test, so the file must still exist when the
    // expected text is built; file_size throws otherwise.
    static std::uint64_t size_of(const std::u16string& file) { return std::filesystem::file_size(narrow(file)); }

    // Used word for word in the expected output, so it must be spelled exactly as the variable's
    // value is.
    std::u16string folder_;
};

// Three backups of two keys in both roots, listed newest first, each with
// what made it and the line that restores it; an argument keeps that key
// and the keys below it, names compared as the registry does. No registry
// call is made.
TEST_F(Backups, ListsNewestFirstWithTheLineThatRestores)
{
    add_progid(hkcu(), u"user");
    add_progid(hklm(), u"machine");
    // Saved in the order THIRD, FIRST, SECOND, so neither the order of creation nor its reverse
    // gives the expected listing; only sorting by the backup's time does.
    std::u16string user = saved_by(THIRD, {u"register", u"HKCU", u"Foo.Bar", u"new.exe \"%1\"", u"-force"});
    // The name is typed in capitals on purpose: the listing is to show the key as
    // Foo.Bar\shell\open, but the command that made the backup as it was typed.
    std::u16string nested = saved_by(FIRST, {u"delete", u"HKCU", u"FOO.BAR\\shell\\open"});
    std::u16string machine = saved_by(SECOND, {u"delete", u"HKLM", u"Foo.Bar"});
    // Stops the test here, because size_of would throw on an empty path below.
    ASSERT_FALSE(nested.empty() || machine.empty() || user.empty());
    std::u16string cu = u"HKEY_CURRENT_USER\\Software\\Classes\\";
    std::u16string lm = u"HKEY_LOCAL_MACHINE\\Software\\Classes\\";
    // An argument with a blank is shown in quotes and its own quotes get a backslash, so new.exe
    // "%1" appears as "new.exe \"%1\"".
    std::u16string user_block = block(u"2027-01-02 09:30:00.000", cu + u"Foo.Bar",
                                      u"kelvarin register HKCU Foo.Bar \"new.exe \\\"%1\\\"\" -force", size_of(user),
                                      user);
    std::u16string machine_block =
        block(u"2026-12-24 08:00:05.007", lm + u"Foo.Bar", u"kelvarin delete HKLM Foo.Bar", size_of(machine), machine);
    std::u16string nested_block = block(u"2026-12-23 20:15:00.123", cu + u"Foo.Bar\\shell\\open",
                                        u"kelvarin delete HKCU FOO.BAR\\shell\\open", size_of(nested), nested);
    std::u16string all = u16(std::to_string(size_of(user) + size_of(machine) + size_of(nested)));
    // Left without an ending, as the cases go on differently: with a comma when all is listed,
    // with a semicolon when a name narrows the list. Count and size here cover the whole folder
    // even then.
    std::u16string summary = u"3 backups in " + folder_ + u", " + all + u" bytes in all";
    struct Case {
        const char* name;
        std::vector<const char16_t*> words;
        std::u16string output;
    };
    // A name matches whole key parts, without regard to capitals: Foo.Bar\SHELL finds
    // Foo.Bar\shell\open, whereas Foo.Ba finds nothing although Foo.Bar begins with it. Finding
    // nothing still ends with status 0.
    const Case cases[] = {
        {"all", {u"backups"}, summary + u", newest first:\n" + user_block + machine_block + nested_block},
        {"a ProgID in other capitals",
         {u"backups", u"foo.bar"},
         summary + u"; 3 backups of foo.bar or a key below it, " + all + u" bytes, newest first:\n" + user_block +
             machine_block + nested_block},
        {"a key below it",
         {u"backups", u"Foo.Bar\\SHELL"},
         summary + u"; 1 backup of Foo.Bar\\SHELL or a key below it, " + u16(std::to_string(size_of(nested))) +
             u" bytes, newest first:\n" + nested_block},
        {"a name that only starts the same",
         {u"backups", u"Foo.Ba"},
         summary + u"; none is of Foo.Ba or a key below it.\n"},
    };
    // Done once, after the backups were made, so that the checks for zero calls inside the loop
    // see the listing commands and not the setup.
    memreg_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 0);
        EXPECT_EQ(output(), c.output);
        EXPECT_EQ(memreg_call_count(RegCall::any), 0u);
    }
    // The line, run as printed, puts the tree back.
    reset_registry();
    add_progid(hklm(), u"machine");
    // Taken before the delete, as the reference that the restored tree must equal, values and
    // subkeys included.
    std::u16string before = memreg_dump(hklm(), u"Software\\Classes\\Foo.Bar");
    EXPECT_EQ(run({u"delete", u"HKLM", u"Foo.Bar"}), 0);
    // Turned off only after the delete, so the restore runs without making backups of its own. The
    // file it reads is named in full and does not depend on this variable.
    environment_set(u"KELVARIN_BACKUPS", u"off");
    EXPECT_EQ(run({u"restore", machine.c_str(), u"-force"}), 0) << narrow(output());
    EXPECT_EQ(memreg_dump(hklm(), u"Software\\Classes\\Foo.Bar"), before);
}

// A file that records nothing (an earlier version's backup, an export put
// there) is listed from its key line, its time from its name or else from
// the file; a file that is no backup is not listed.
TEST_F(Backups, ListsWhatAFileWithoutARecordTells)
{
    // No command has saved anything in this test, so the folder has to be made before files can be
    // written into it.
    ASSERT_EQ(create_folder_path(folder_), ERROR_SUCCESS);
    // The name supplies the time: 20250101-101010-001 is listed as 2025-01-01 10:10:10.001, and
    // the -2 after it does not show.
    std::u16string old = in_folder(u"20250101-101010-001-2_HKCU_Old.Key.reg");
    write_reg(old, u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Classes\\Old.Key]\n"
                   u"@=\"x\"\n\n");
    // No time in this name, so the file's last write time is listed. The key line spells
    // SOFTWARE\CLASSES in capitals, yet the listing is expected to show Software\Classes.
    std::u16string exported = in_folder(u"HKLM_Exported.reg");
    write_reg(exported,
              u"Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES\\Exported]\n\n");
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3);
    std::filesystem::last_write_time(narrow(exported), when);
    std::vector<FolderFile> files;
    // Read before the files that must not be listed are added, hence exactly two entries.
    ASSERT_EQ(list_folder_files(folder_, files), ERROR_SUCCESS);
    ASSERT_EQ(files.size(), 2u);
    // Picked by name, so the order of the folder's files does not matter. It refers into files,
    // which must therefore stay unchanged until file_time is built.
    const LocalTime& written = files[0].name == u"HKLM_Exported.reg" ? files[0].written : files[1].written;
    // Not listed: another header, a key outside the classes keys, no key line, not .reg.
    write_reg(in_folder(u"20260101-000000-000_HKCU_A.reg"),
              u"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Classes\\A]\n\n");
    write_reg(in_folder(u"run.reg"), u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Run]\n\n");
    write_reg(in_folder(u"empty.reg"), u"Windows Registry Editor Version 5.00\n\n");
    // Header and key line are those of a proper backup, which leaves the extension as the only
    // reason to pass it over.
    write_reg(in_folder(u"notes.txt"),
              u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Classes\\B]\n\n");
    auto two = [](unsigned n) { return (n < 10 ? u"0" : u"") + u16(std::to_string(n)); };
    // Adding 1000 and dropping the first digit pads the milliseconds to three places: 7 becomes
    // 1007 and then 007. This holds for 0 to 999.
    std::u16string file_time = u16(std::to_string(written.year)) + u"-" + two(written.month) + u"-" + two(written.day) +
                               u" " + two(written.hour) + u":" + two(written.minute) + u":" + two(written.second) +
                               u"." + u16(std::to_string(1000 + written.millisecond)).substr(1);
    std::u16string none = u"not recorded (a backup of an earlier version, or an export)";
    console_reset();
    EXPECT_EQ(run({u"backups"}), 0);
    // Count and total take in the two listed files alone; the four others add nothing to either.
    EXPECT_EQ(output(), u"2 backups in " + folder_ + u", " + u16(std::to_string(size_of(old) + size_of(exported))) +
                            u" bytes in all, newest first:\n" +
                            block(u"2025-01-01 10:10:10.001", u"HKEY_CURRENT_USER\\Software\\Classes\\Old.Key", none,
                                  size_of(old), old) +
                            block(file_time, u"HKEY_LOCAL_MACHINE\\Software\\Classes\\Exported", none,
                                  size_of(exported), exported));
}

// What is said when there is nothing to list or no folder to read, and
// the names the command refuses before it reads anything.
TEST_F(Backups, SaysWhyItListsNothing)
{
    // A plain file where a folder would have to be, so blocker/sub can never exist as a path. The
    // command treats this like a folder not yet made, not as a failure.
    std::u16string blocker = u16(std::filesystem::current_path().string() + "/blocker");
    write_file("blocker", "x");
    struct Case {
        const char* name;
        // The complete set of variables for the case, as the environment is emptied first; an
        // empty list means that neither KELVARIN_BACKUPS nor LOCALAPPDATA is set.
        std::vector<std::pair<std::u16string, std::u16string>> variables;
        std::vector<const char16_t*> words;
        std::u16string output;
        // 0 when there is just nothing to list, 1 for a name that is refused, 2 when no folder can
        // be determined.
        int status;
        // Under --json: an empty list when nothing is listed, null when the folder is not read.
        std::u16string result;
    };
    // The off case shows that blanks and capitals around the word do not count. In the last case
    // the source's four backslashes are two in the name, which makes an empty key part between
    // them.
    const Case cases[] = {
        {"no folder yet",
         {{u"KELVARIN_BACKUPS", folder_}},
         {u"backups"},
         u"No backups in " + folder_ + u".\n",
         0,
         u"[]"},
        {"off with blanks around it",
         {{u"KELVARIN_BACKUPS", u" Off "}},
         {u"backups"},
         u"Backups are turned off (KELVARIN_BACKUPS=off): set KELVARIN_BACKUPS to a folder to list its backups.\n",
         0,
         u"[]"},
        {"no folder known",
         {},
         {u"backups"},
         u"Failed to list the backups: no folder for backups is known, as neither KELVARIN_BACKUPS nor LOCALAPPDATA "
         u"is set.\n",
         2,
         u"null"},
        {"a file in the folder's place",
         {{u"KELVARIN_BACKUPS", blocker + u"/sub"}},
         {u"backups"},
         u"No backups in " + blocker + u"/sub.\n",
         0,
         u"[]"},
        {"an empty name",
         {{u"KELVARIN_BACKUPS", folder_}},
         {u"backups", u"Foo\\\\Bar"},
         u"Error: Invalid ProgID 'Foo\\\\Bar': it must not be empty, begin or end with a backslash, or hold two "
         u"backslashes in a row.\n",
         1,
         u"null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the folder that SetUp put into the environment; without this the case with
        // no variables would still find one.
        environment_reset();
        for (const auto& [name, value] : c.variables)
            environment_set(name, value);
        console_reset();
        memreg_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status);
        EXPECT_EQ(output(), c.output);
        EXPECT_EQ(memreg_call_count(RegCall::any), 0u);
        // Listing only reads: it must not create the folder it was asked about.
        EXPECT_FALSE(std::filesystem::exists(narrow(folder_)));
        // The JSON check below compares from the first character, so the plain run's output has to
        // go first.
        console_reset();
        // Goes in right after the program's name, giving kelvarin.exe --json backups and then the
        // name, if the case has one.
        argv.insert(argv.begin() + 1, u"--json");
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. The messages themselves are not compared here.
        EXPECT_EQ(output().rfind(u"{\"command\":\"backups\",\"result\":" + c.result + u",\"messages\":[", 0), 0u)
            << narrow(output());
    }
}

// Under --json each backup listed is an entry of the result that carries
// its lines; the first line stays a message.
TEST_F(Backups, JsonListsEachBackupWithItsLines)
{
    add_progid(hkcu(), u"user");
    std::u16string nested = saved_by(FIRST, {u"delete", u"HKCU", u"FOO.BAR\\shell\\open"});
    ASSERT_FALSE(nested.empty());
    std::u16string old = in_folder(u"20250101-101010-001-2_HKCU_Old.Key.reg");
    // Written by hand without a record of its command, to get an entry whose made_by is null
    // beside one that has it.
    write_reg(old, u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Classes\\Old.Key]\n"
                   u"@=\"x\"\n\n");
    // The result brings its own quotes, which is why the strings below add none around it.
    auto json = [](std::u16string_view text) {
        std::u16string out;
        append_json_string(out, text);
        return out;
    };
    // An empty made_by stands for a file without a record: the field becomes null, while the text
    // still carries the sentence a reader would see. The root is fixed, so this fits keys under
    // HKCU only.
    auto entry = [&](const std::u16string& when, const std::u16string& name, const std::u16string& made_by,
                     const std::u16string& file) {
        std::u16string key = u"HKEY_CURRENT_USER\\Software\\Classes\\" + name;
        std::u16string text =
            block(when, key, made_by.empty() ? u"not recorded (a backup of an earlier version, or an export)" : made_by,
                  size_of(file), file);
        return u"{\"time\":" + json(when) + u",\"root\":\"HKCU\",\"key\":" + json(key) + u",\"name\":" + json(name) +
               u",\"made_by\":" + (made_by.empty() ? u"null" : json(made_by)) + u",\"size\":" +
               u16(std::to_string(size_of(file))) + u",\"file\":" + json(file) + u",\"restore\":" +
               json(u"kelvarin restore \"" + file + u"\" -force") + u",\"text\":" + json(text) + u"}";
    };
    std::u16string summary = u"2 backups in " + folder_ + u", " + u16(std::to_string(size_of(nested) + size_of(old))) +
                             u" bytes in all, newest first:\n";
    console_reset();
    EXPECT_EQ(run({u"--json", u"backups"}), 0);
    // Compares the entire output, so the order of the fields and the closing line feed count too.
    // The 2026 backup precedes the 2025 one.
    EXPECT_EQ(output(), u"{\"command\":\"backups\",\"result\":[" +
                            entry(u"2026-12-23 20:15:00.123", u"Foo.Bar\\shell\\open",
                                  u"kelvarin delete HKCU FOO.BAR\\shell\\open", nested) +
                            u"," + entry(u"2025-01-01 10:10:10.001", u"Old.Key", u"", old) +
                            u"],\"messages\":[{\"kind\":\"text\",\"text\":" + json(summary) + u"}],\"status\":0}\n")
        << narrow(output());
}

// KELVARIN_BACKUPS_KEEP=2: three deletes of one ProgID leave its two
// newest backups; another key's backup and a file not named as a backup
// stay.
TEST_F(Backups, KeepsTheNewestOfEachKey)
{
    // The blanks are deliberate: the value must still be read as 2, and the message below shows it
    // without them.
    environment_set(u"KELVARIN_BACKUPS_KEEP", u" 2 ");
    put_string(hkcu(), u"Software\\Classes\\Foo.Baz", u"", u"other");
    // As old as the oldest backup of foo.bar, so it would be the first to go if backups were
    // counted across keys.
    std::u16string other = saved_by(FIRST, {u"delete", u"HKCU", u"Foo.Baz"});
    ASSERT_EQ(create_folder_path(folder_), ERROR_SUCCESS);
    // Its key line names Foo.Bar too; only its name sets it apart, so it must neither be removed
    // nor use up one of the two places.
    std::u16string mine = in_folder(u"my copy.reg");
    write_reg(mine, u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar]\n\n");
    std::vector<std::u16string> saved;
    // Each delete takes the key away, so it is added again every time. After the second run two
    // backups exist and nothing goes; the third makes three, and the one from FIRST is removed.
    for (const LocalTime& time : {FIRST, SECOND, THIRD}) {
        add_progid(hkcu(), u"again");
        saved.push_back(saved_by(time, {u"delete", u"HKCU", u"foo.bar"}));
    }
    // This is the third run's output alone, as saved_by resets the console. It fixes the order:
    // the new backup is saved, then the old one removed, then the key's deletion reported.
    EXPECT_EQ(output(), u"Saved a backup of HKEY_CURRENT_USER\\Software\\Classes\\foo.bar to " + saved[2] +
                            u"\nRemoved the older backup " + saved[0] +
                            u" (KELVARIN_BACKUPS_KEEP=2).\nSuccessfully deleted Software\\Classes\\foo.bar\n");
    for (const std::u16string& file : {other, mine, saved[1], saved[2]})
        EXPECT_TRUE(std::filesystem::exists(narrow(file))) << narrow(file);
    EXPECT_FALSE(std::filesystem::exists(narrow(saved[0])));
}

// Nothing is removed but after a whole new backup, nor for a value that
// is no count.
TEST_F(Backups, KeepsEveryBackupOtherwise)
{
    struct Case {
        const char* name;
        std::u16string keep;
        bool write_fails;
        std::u16string note;  // printed before the backup line
    };
    // Ends with a line feed, so that it can be set directly before the next line in the check
    // below.
    auto no_count = [](const std::u16string& value) {
        return u"KELVARIN_BACKUPS_KEEP is \"" + value +
               u"\", not a number of backups from 1 to 999999999: every backup is kept.\n";
    };
    // The first case has a valid count of 1, under which a successful backup would push out the
    // first; the failed write is what must prevent that. 1234567890 has ten digits and lies above
    // the limit of 999999999.
    const Case cases[] = {
        {"the new backup fails", u"1", true, u""},
        {"zero", u"0", false, no_count(u"0")},
        {"not a number", u"two", false, no_count(u"two")},
        {"negative", u"-1", false, no_count(u"-1")},
        {"too many digits", u"1234567890", false, no_count(u"1234567890")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the backups of the one before.
        std::filesystem::remove_all(narrow(folder_));
        // Replaces the previous case's value, so the first backup is not saved under it; the
        // case's own value is set just before the second delete.
        environment_set(u"KELVARIN_BACKUPS_KEEP", u"");
        add_progid(hkcu(), u"first");
        std::u16string first = saved_by(FIRST, {u"delete", u"HKCU", u"Foo.Bar"});
        add_progid(hkcu(), u"second");
        environment_set(u"KELVARIN_BACKUPS_KEEP", c.keep);
        local_time_set(SECOND);
        console_reset();
        // Set only now, after the first backup is on disk, so that the fault strikes the write of
        // the second.
        if (c.write_fails)
            file_set_faults({.write_nth = 1});
        EXPECT_EQ(run({u"delete", u"HKCU", u"Foo.Bar"}), c.write_fails ? 2 : 0);
        // Lifted at once, or the fault setting would reach into the next case.
        file_set_faults({});
        EXPECT_TRUE(std::filesystem::exists(narrow(first)));
        if (!c.write_fails) {
            // The note must stand between a line end and the success line with nothing else there,
            // so a line about a removed backup in that place would fail the check too.
            EXPECT_NE(output().find(u"\n" + c.note + u"Successfully deleted"), std::u16string::npos)
                << narrow(output());
        }
    }
}

}  // namespace
