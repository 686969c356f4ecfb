// check judges what "Open with" reads beside the ProgIDs: the programs below
// Applications, the user's lists below FileExts and an extension's default
// ProgID that cannot open; each finding is followed by what removes it.
#include <functional>

#include "io/environment_native.h"
#include "io/file_lookup_native.h"
#include "support.h"

namespace {

const char16_t CLASSES[] = u"Software\\Classes\\";
const char16_t FILE_EXTS[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
const char16_t APP_PATHS[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char16_t APP[] = u"\"C:\\Program Files\\My App\\app.exe\" \"%1\"";

std::u16string classes(std::u16string_view key) { return CLASSES + std::u16string(key); }
std::u16string file_exts(std::u16string_view key) { return FILE_EXTS + std::u16string(key); }

void put(RegKey root, const std::u16string& key, const char16_t* name, std::u16string_view text)
{
    put_string(root, key.c_str(), name, text);
}

void put_none(RegKey root, const std::u16string& key, const char16_t* name)
{
    put_value(root, key.c_str(), name, REG_NONE, {});
}

void put_verb(RegKey root, std::u16string_view key, const char16_t* verb, std::u16string_view command)
{
    put(root, classes(key) + u"\\shell\\" + verb + u"\\command", u"", command);
}

std::u16string finding(std::u16string_view label, std::u16string_view name, std::u16string_view problem,
                       std::u16string_view fix)
{
    return u"\n" + std::u16string(label) + u": " + std::u16string(name) + u"\nProblem: " + std::u16string(problem) +
           u"\nFix: " + std::u16string(fix) + u"\n";
}

const char16_t NOWHERE[] = u"in none of the system, Windows and PATH folders";

std::u16string list_program_gone(std::u16string_view program)
{
    return u"its OpenWithList names the program " + std::u16string(program) +
           u", which is registered below Applications in neither root, in no App Paths and " + NOWHERE;
}

std::u16string neither_root(std::u16string_view what, std::u16string_view progid)
{
    return u"its " + std::u16string(what) + u" names the ProgID " + std::u16string(progid) +
           u", which is registered in neither root";
}

std::u16string reg_delete(std::u16string_view key, std::u16string_view value)
{
    return u"reg delete HKCU\\" + std::u16string(FILE_EXTS) + std::u16string(key) + u" /v " + std::u16string(value) +
           u" /f";
}

std::u16string choice_fix(std::u16string_view ext)
{
    return u"none by Kelvarin, which does not change a user's choice; choose another default app for " +
           std::u16string(ext) + u" in Windows' settings";
}

std::u16string cannot_open(std::u16string_view progid)
{
    return u"its default value names the ProgID " + std::u16string(progid) +
           u", which has no verb that can open a file";
}

class CheckOpenWith : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        fake_files_reset();
        fake_search_folders_set({u"C:\\windows\\system32", u"C:\\windows"});
        for (const char16_t* file :
             {u"C:\\windows\\system32\\notepad.exe", u"C:\\Program Files\\My App\\app.exe", u"C:\\icons\\app.ico"})
            fake_file_add(file);
        put_verb(hklm(), u"Sound.Doc", u"open", APP);
    }

    std::u16string checked(const std::u16string& findings, std::size_t count)
    {
        std::u16string out = u"\nHKEY_CURRENT_USER\n=================\n" + findings;
        if (count == 0)
            return out + u"\nNo problems found in HKEY_CURRENT_USER.\n";
        return out + u"\nFound " + std::u16string(1, static_cast<char16_t>(u'0' + count)) +
               u" problems in HKEY_CURRENT_USER.\n";
    }
};

struct Case {
    const char* name;
    std::function<void()> plant;
    std::u16string findings;  // empty: a sound entry
    std::size_t count;
};

// Each entry alone: the stale ones with their fix, the sound ones beside
// them not at all.
TEST_F(CheckOpenWith, JudgesEachEntryAsWindowsReadsIt)
{
    const Case cases[] = {
        // Applications
        {"an application whose program is there", [] { put_verb(hkcu(), u"Applications\\app.exe", u"open", APP); }, u"",
         0},
        {"an application whose program is gone",
         [] { put_verb(hkcu(), u"Applications\\gone.exe", u"open", u"\"C:\\gone\\gone.exe\" \"%1\""); },
         finding(u"Application", u"gone.exe", u"verb open runs C:\\gone\\gone.exe, which does not exist",
                 u"kelvarin delete HKCU Applications\\gone.exe"),
         1},
        {"a gone verb beside a sound one",
         [] {
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
             put_verb(hkcu(), u"Applications\\app.exe", u"print", u"\"C:\\gone\\print.exe\" /p \"%1\"");
         },
         finding(u"Application", u"app.exe", u"verb print runs C:\\gone\\print.exe, which does not exist",
                 u"kelvarin delete HKCU Applications\\app.exe\\shell\\print"),
         1},
        {"a gone icon of a sound application",
         [] {
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
             put(hkcu(), classes(u"Applications\\app.exe\\DefaultIcon"), u"", u"C:\\icons\\gone.ico,0");
         },
         finding(u"Application", u"app.exe", u"its icon file C:\\icons\\gone.ico does not exist",
                 u"kelvarin delete HKCU Applications\\app.exe\\DefaultIcon"),
         1},
        {"a sound icon",
         [] {
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
             put(hkcu(), classes(u"Applications\\app.exe\\DefaultIcon"), u"", u"C:\\icons\\app.ico,0");
         },
         u"", 0},
        {"a gone program and its icon: the application goes",
         [] {
             put_verb(hkcu(), u"Applications\\gone.exe", u"open", u"\"C:\\gone\\gone.exe\" %1");
             put(hkcu(), classes(u"Applications\\gone.exe\\DefaultIcon"), u"", u"C:\\gone\\gone.exe,0");
         },
         finding(u"Application", u"gone.exe", u"verb open runs C:\\gone\\gone.exe, which does not exist",
                 u"kelvarin delete HKCU Applications\\gone.exe") +
             u"\nApplication: gone.exe\nProblem: its icon file C:\\gone\\gone.exe does not exist\nFix: kelvarin "
             u"delete HKCU Applications\\gone.exe\n",
         2},
        {"a name with a blank, quoted in its fix",
         [] { put_verb(hkcu(), u"Applications\\My Gone.exe", u"open", u"\"C:\\gone\\My Gone.exe\" \"%1\""); },
         finding(u"Application", u"My Gone.exe", u"verb open runs C:\\gone\\My Gone.exe, which does not exist",
                 u"kelvarin delete HKCU \"Applications\\My Gone.exe\""),
         1},
        {"a DelegateExecute verb runs no file",
         [] {
             put_verb(hkcu(), u"Applications\\pkg.exe", u"open", u"");
             put(hkcu(), classes(u"Applications\\pkg.exe\\shell\\open\\command"), u"DelegateExecute", u"{123}");
         },
         u"", 0},
        {"no verb, the program on the search path",
         [] { put(hkcu(), classes(u"Applications\\notepad.exe"), u"NoOpenWith", u""); }, u"", 0},
        {"no verb, the program in the machine's App Paths",
         [] {
             put(hkcu(), classes(u"Applications\\listed.exe\\SupportedTypes"), u".txt", u"");
             put(hklm(), APP_PATHS + std::u16string(u"listed.exe"), u"", u"C:\\Program Files\\My App\\app.exe");
         },
         u"", 0},
        {"no verb, App Paths naming a gone file",
         [] {
             put(hkcu(), classes(u"Applications\\listed.exe"), u"FriendlyAppName", u"Listed");
             put(hkcu(), APP_PATHS + std::u16string(u"listed.exe"), u"", u"\"C:\\gone\\listed.exe\"");
         },
         finding(u"Application", u"listed.exe",
                 u"it has no verb, and its program listed.exe is in no App Paths and " + std::u16string(NOWHERE),
                 u"kelvarin delete HKCU Applications\\listed.exe"),
         1},
        // FileExts
        {"OpenWithProgids naming a ProgID of the other root",
         [] { put_none(hkcu(), file_exts(u".kvy\\OpenWithProgids"), u"Sound.Doc"); }, u"", 0},
        {"OpenWithProgids naming a gone ProgID",
         [] { put_none(hkcu(), file_exts(u".kvy\\OpenWithProgids"), u"Gone.Doc"); },
         finding(u"FileExts", u".kvy", neither_root(u"OpenWithProgids", u"Gone.Doc"),
                 reg_delete(u".kvy\\OpenWithProgids", u"Gone.Doc")),
         1},
        {"OpenWithList naming a program on the search path, MRUList beside it",
         [] {
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"a", u"notepad.exe");
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"MRUList", u"a");
         },
         u"", 0},
        {"OpenWithList naming a gone program",
         [] {
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"a", u"notepad.exe");
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"b", u"gone.exe");
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"MRUList", u"ba");
         },
         finding(u"FileExts", u".kvy", list_program_gone(u"gone.exe"), reg_delete(u".kvy\\OpenWithList", u"b")), 1},
        {"OpenWithList naming a program registered below Applications",
         [] {
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"a", u"app.exe");
             put_verb(hklm(), u"Applications\\app.exe", u"open", APP);
         },
         u"", 0},
        {"OpenWithList naming a program of the user's App Paths",
         [] {
             put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"a", u"listed.exe");
             put(hkcu(), APP_PATHS + std::u16string(u"listed.exe"), u"", u"C:\\Program Files\\My App\\app.exe");
         },
         u"", 0},
        {"UserChoice naming a gone ProgID", [] { put(hkcu(), file_exts(u".kvy\\UserChoice"), u"ProgId", u"Gone.Doc"); },
         finding(u"FileExts", u".kvy", neither_root(u"UserChoice", u"Gone.Doc"), choice_fix(u".kvy")), 1},
        {"UserChoiceLatest naming a gone ProgID, UserChoice a sound one",
         [] {
             put(hkcu(), file_exts(u".kvy\\UserChoiceLatest\\ProgId"), u"ProgId", u"Gone.Latest");
             put(hkcu(), file_exts(u".kvy\\UserChoice"), u"ProgId", u"Sound.Doc");
         },
         finding(u"FileExts", u".kvy", neither_root(u"UserChoiceLatest", u"Gone.Latest"), choice_fix(u".kvy")), 1},
        {"UserChoice naming a program below Applications",
         [] {
             put(hkcu(), file_exts(u".kvy\\UserChoice"), u"ProgId", u"Applications\\app.exe");
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
         },
         u"", 0},
        // an extension's default ProgID
        {"a default ProgID without a verb",
         [] {
             put(hkcu(), classes(u".kvz"), u"", u"NoVerb.Doc");
             put(hkcu(), classes(u"NoVerb.Doc\\DefaultIcon"), u"", u"C:\\icons\\app.ico,0");
         },
         finding(u"Extension", u".kvz", cannot_open(u"NoVerb.Doc"), u"kelvarin unassociate HKCU .kvz NoVerb.Doc"), 1},
        {"a default ProgID whose only verb has an empty command",
         [] {
             put(hkcu(), classes(u".kvz"), u"", u"Empty.Doc");
             put_verb(hkcu(), u"Empty.Doc", u"open", u"");
         },
         finding(u"Extension", u".kvz", cannot_open(u"Empty.Doc"), u"kelvarin unassociate HKCU .kvz Empty.Doc"), 1},
        {"a default ProgID whose verb is in the other root",
         [] {
             put(hkcu(), classes(u".kvz"), u"", u"Sound.Doc");
             put(hkcu(), classes(u"Sound.Doc"), u"", u"Sound document");
         },
         u"", 0},
        {"a default ProgID opened by a handler of its own",
         [] {
             put(hkcu(), classes(u".kva"), u"", u"Clsid.Doc");
             put(hkcu(), classes(u"Clsid.Doc\\CLSID"), u"", u"{123}");
             put(hkcu(), classes(u".kvb"), u"", u"Shortcut.Doc");
             put(hkcu(), classes(u"Shortcut.Doc"), u"IsShortcut", u"");
             put(hkcu(), classes(u".kvc"), u"", u"Handler.Doc");
             put(hkcu(), classes(u"Handler.Doc\\shell\\open"), u"ExplorerCommandHandler", u"{123}");
             put(hkcu(), classes(u".kvd"), u"", u"Drop.Doc");
             put(hkcu(), classes(u"Drop.Doc\\shell\\open\\DropTarget"), u"Clsid", u"{123}");
             put(hkcu(), classes(u".kve"), u"", u"Menu.Doc");
             put(hkcu(), classes(u"Menu.Doc\\shellex\\ContextMenuHandlers\\x"), u"", u"{123}");
         },
         u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_registry();
        put_verb(hklm(), u"Sound.Doc", u"open", APP);
        console_reset();
        c.plant();
        EXPECT_EQ(run({u"check", u"HKCU"}), c.count == 0 ? 0 : 4);
        EXPECT_EQ(output(), checked(c.findings, c.count));
    }
}

// The fix a finding names is a command Kelvarin takes, and it removes the
// finding: afterwards check finds nothing.
TEST_F(CheckOpenWith, EachFixRemovesItsFinding)
{
    struct Fix {
        const char* name;
        std::function<void()> plant;
        std::vector<const char16_t*> words;
    };
    const Fix fixes[] = {
        {"the application",
         [] { put_verb(hkcu(), u"Applications\\My Gone.exe", u"open", u"\"C:\\gone\\gone.exe\" %1"); },
         {u"delete", u"HKCU", u"Applications\\My Gone.exe"}},
        {"its verb",
         [] {
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
             put_verb(hkcu(), u"Applications\\app.exe", u"print", u"C:\\gone\\print.exe %1");
         },
         {u"delete", u"HKCU", u"Applications\\app.exe\\shell\\print"}},
        {"its icon",
         [] {
             put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
             put(hkcu(), classes(u"Applications\\app.exe\\DefaultIcon"), u"", u"C:\\icons\\gone.ico");
         },
         {u"delete", u"HKCU", u"Applications\\app.exe\\DefaultIcon"}},
        {"a ProgID's verb",
         [] {
             put_verb(hkcu(), u"Kept.Doc", u"open", APP);
             put_verb(hkcu(), u"Kept.Doc", u"print", u"C:\\gone\\print.exe %1");
         },
         {u"delete", u"HKCU", u"Kept.Doc\\shell\\print"}},
        {"a ProgID's icon",
         [] {
             put_verb(hkcu(), u"Kept.Doc", u"open", APP);
             put(hkcu(), classes(u"Kept.Doc\\DefaultIcon"), u"", u"C:\\icons\\gone.ico");
         },
         {u"delete", u"HKCU", u"Kept.Doc\\DefaultIcon"}},
        {"an extension's default",
         [] { put(hkcu(), classes(u".kvg"), u"", u"Gone.Doc"); },
         {u"unassociate", u"HKCU", u".kvg", u"Gone.Doc"}},
        {"an extension's OpenWithProgids",
         [] { put_none(hkcu(), classes(u".kvg\\OpenWithProgids"), u"Gone.Doc"); },
         {u"unassociate", u"HKCU", u".kvg", u"Gone.Doc"}},
    };
    for (const Fix& fix : fixes) {
        SCOPED_TRACE(fix.name);
        reset_registry();
        fix.plant();
        console_reset();
        ASSERT_EQ(run({u"check", u"HKCU"}), 4);
        std::u16string typed = u"Fix: kelvarin";
        for (const char16_t* word : fix.words) {
            std::u16string text(word);
            typed += u" " + (text.find(u' ') == std::u16string::npos ? text : u"\"" + text + u"\"");
        }
        EXPECT_NE(output().find(typed + u"\n"), std::u16string::npos) << narrow(output());
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), fix.words.begin(), fix.words.end());
        console_reset();
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 0) << narrow(output());
        console_reset();
        EXPECT_EQ(run({u"check", u"HKCU"}), 0);
        EXPECT_EQ(output(), checked(u"", 0));
    }
}

void every_kind()
{
    put(hkcu(), classes(u".kvz"), u"", u"NoVerb.Doc");
    put(hkcu(), classes(u"NoVerb.Doc"), u"", u"No verb");
    put_verb(hkcu(), u"Applications\\gone.exe", u"open", u"\"C:\\gone\\gone.exe\" %1");
    put_verb(hkcu(), u"Applications\\app.exe", u"open", APP);
    put(hkcu(), classes(u"Applications\\listed.exe"), u"FriendlyAppName", u"Listed");
    put(hklm(), APP_PATHS + std::u16string(u"listed.exe"), u"", u"C:\\Program Files\\My App\\app.exe");
    put_none(hkcu(), file_exts(u".kvy\\OpenWithProgids"), u"Gone.Doc");
    put_none(hkcu(), file_exts(u".kvy\\OpenWithProgids"), u"Sound.Doc");
    put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"a", u"lost.exe");
    put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"b", u"app.exe");
    put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"c", u"gone.exe");
    put(hkcu(), file_exts(u".kvy\\OpenWithList"), u"d", u"listed.exe");
    put(hkcu(), file_exts(u".kvy\\UserChoice"), u"ProgId", u"Gone.Doc");
}

// Entries of every kind in one run, in the order check meets them: the
// classes key's enumeration (extensions, then Applications), then FileExts.
TEST_F(CheckOpenWith, ReportsEveryKindInOneRun)
{
    every_kind();
    EXPECT_EQ(run({u"check", u"HKCU"}), 4);
    EXPECT_EQ(
        output(),
        checked(
            finding(u"Extension", u".kvz", cannot_open(u"NoVerb.Doc"), u"kelvarin unassociate HKCU .kvz NoVerb.Doc") +
                finding(u"Application", u"gone.exe", u"verb open runs C:\\gone\\gone.exe, which does not exist",
                        u"kelvarin delete HKCU Applications\\gone.exe") +
                finding(u"FileExts", u".kvy", neither_root(u"OpenWithProgids", u"Gone.Doc"),
                        reg_delete(u".kvy\\OpenWithProgids", u"Gone.Doc")) +
                finding(u"FileExts", u".kvy", list_program_gone(u"lost.exe"), reg_delete(u".kvy\\OpenWithList", u"a")) +
                finding(u"FileExts", u".kvy", neither_root(u"UserChoice", u"Gone.Doc"), choice_fix(u".kvy")),
            5));
}

// Every registry call of the new reads that fails is reported and gives
// status 2, with no handle left open.
TEST_F(CheckOpenWith, ReportsEveryFailedRead)
{
    every_kind();
    const RegCall calls[] = {RegCall::open_key, RegCall::enum_key, RegCall::enum_value, RegCall::query_value,
                             RegCall::query_info_key};
    std::uint64_t counts[std::size(calls)];
    for (std::size_t kind = 0; kind < std::size(calls); ++kind)
        counts[kind] = memreg_call_count(calls[kind]);
    ASSERT_EQ(run({u"check", u"HKCU"}), 4);
    for (std::size_t kind = 0; kind < std::size(calls); ++kind)
        counts[kind] = memreg_call_count(calls[kind]) - counts[kind];
    for (std::size_t kind = 0; kind < std::size(calls); ++kind) {
        for (std::uint64_t nth = 1; nth <= counts[kind]; ++nth) {
            SCOPED_TRACE(::testing::Message() << "call kind " << kind << " number " << nth);
            memreg_clear_faults();
            memreg_add_fault({calls[kind], ERROR_ACCESS_DENIED, u"", nth});
            console_reset();
            EXPECT_EQ(run({u"check", u"HKCU"}), 2) << narrow(output());
            EXPECT_NE(output().find(u"Error code: 5\n"), std::u16string::npos) << narrow(output());
            EXPECT_EQ(memreg_open_handles(), 0u);
        }
    }
    memreg_clear_faults();
}

// The machine root has Applications too, and no FileExts of its own.
TEST_F(CheckOpenWith, TheMachineRootsApplications)
{
    put_verb(hklm(), u"Applications\\gone.exe", u"open", u"\"C:\\gone\\gone.exe\" %1");
    put_none(hkcu(), file_exts(u".kvy\\OpenWithProgids"), u"Gone.Doc");
    EXPECT_EQ(run({u"check", u"HKLM"}), 4);
    EXPECT_EQ(output(),
              u"\nHKEY_LOCAL_MACHINE\n==================\n" +
                  finding(u"Application", u"gone.exe", u"verb open runs C:\\gone\\gone.exe, which does not exist",
                          u"kelvarin delete HKLM Applications\\gone.exe") +
                  u"\nFound 1 problems in HKEY_LOCAL_MACHINE.\n");
}

}  // namespace
