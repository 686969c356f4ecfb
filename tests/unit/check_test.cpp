// check finds programs, DLLs and icons that are gone, and extensions that
// name ProgIDs registered nowhere; a file is asked for once per run.
#include "classes/program_path.h"
#include "io/environment_native.h"
#include "io/file_lookup_native.h"
#include "support.h"
#include "text/format.h"

namespace {

// Stands first in the search folders SetUp sets, so a bare name is looked for here before the
// other two: "notepad.exe %1" must come back as C:\windows\system32\notepad.exe.
const char16_t SYSTEM[] = u"C:\\windows\\system32";

// Gives each test the same small world: eight files, three search folders and two variables. A
// path outside the eight counts as gone unless the test adds it, so adding a file here can change
// the expected finding of rows far below.
class Check : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        fake_files_reset();
        // The folder order matters to bare names. tool.exe exists only in the last folder, so the
        // row "bare name on PATH" holds only if the search goes on past the first two.
        fake_search_folders_set({SYSTEM, u"C:\\windows", u"C:\\tools"});
        environment_set(u"SystemRoot", u"C:\\windows");
        environment_set(u"ProgramFiles", u"C:\\Program Files");
        // C:\Program.exe is here to compete with the folders under C:\Program Files: an unquoted
        // command that is cut at its first blank finds it before any longer path is tried.
        for (const char16_t* file :
             {u"C:\\windows\\system32\\notepad.exe", u"C:\\windows\\system32\\rundll32.exe",
              u"C:\\windows\\system32\\shell32.dll", u"C:\\Program Files\\My App\\app.exe", u"C:\\Program.exe",
              u"C:\\tools\\tool.exe", u"C:\\icons\\app.ico", u"C:\\Program Files\\Kelvarin Test\\app.exe"})
            fake_file_add(file);
    }
};

// One row for either finder: find_program takes `command` as a command line, find_icon_file takes
// it as the text of a DefaultIcon value.
struct FindCase {
    const char* name;
    const char16_t* command;
    FileFinding finding;
    // What result.path must hold, which depends on the finding: the full file for a found program,
    // the file that is gone for missing, the DLL and not rundll32 for missing_dll, the variable
    // with its percent signs for unknown_variable, the whole command for no_candidate, and empty
    // when no file is named.
    const char16_t* path;
};

// The rule a command's program is found by, one row per form.
TEST_F(Check, FindsTheProgramAsWindowsDoes)
{
    // An unquoted command is tried at each blank, shortest prefix first. "C:\Program Files\My
    // App\app.exe -x" is cut to "C:\Program", which with ".exe" is C:\Program.exe; that exists, so
    // the longer path is never reached. A quoted path is taken whole, and ".exe" is added only
    // where it has no extension. With no blank there is a single candidate, so its absence is
    // missing; with several it is no_candidate, as no one of them can be named as the file.
    const FindCase cases[] = {
        {"quoted", u"\"C:\\Program Files\\My App\\app.exe\" \"%1\"", FileFinding::found,
         u"C:\\Program Files\\My App\\app.exe"},
        {"quoted missing", u"\"C:\\Program Files\\Gone\\app.exe\" \"%1\"", FileFinding::missing,
         u"C:\\Program Files\\Gone\\app.exe"},
        {"quoted without extension", u"\"C:\\Program Files\\My App\\app\" -x", FileFinding::found,
         u"C:\\Program Files\\My App\\app.exe"},
        {"unquoted, a shorter prefix wins", u"C:\\Program Files\\My App\\app.exe -x", FileFinding::found,
         u"C:\\Program.exe"},
        {"unquoted, the full name", u"C:\\Program Files\\Kelvarin Test\\app.exe %1", FileFinding::found,
         u"C:\\Program.exe"},
        {"unquoted, nothing found", u"C:\\Gone Folder\\app.exe -x", FileFinding::no_candidate,
         u"C:\\Gone Folder\\app.exe -x"},
        {"unquoted single word missing", u"C:\\gone\\app.exe", FileFinding::missing, u"C:\\gone\\app.exe"},
        {"bare name on the system folder", u"notepad.exe %1", FileFinding::found,
         u"C:\\windows\\system32\\notepad.exe"},
        {"bare name without extension", u"notepad %1", FileFinding::found, u"C:\\windows\\system32\\notepad.exe"},
        {"bare name on PATH", u"tool.exe", FileFinding::found, u"C:\\tools\\tool.exe"},
        {"bare name nowhere", u"gone.exe %1", FileFinding::not_on_path, u"gone.exe"},
        {"expanded variable", u"%SystemRoot%\\system32\\notepad.exe %1", FileFinding::found,
         u"C:\\windows\\system32\\notepad.exe"},
        {"quoted expanded variable", u"\"%ProgramFiles%\\My App\\app.exe\" \"%1\"", FileFinding::found,
         u"C:\\Program Files\\My App\\app.exe"},
        {"unknown variable", u"%NOPE%\\app.exe %1", FileFinding::unknown_variable, u"%NOPE%"},
        {"quoted unknown variable", u"\"%NOPE%\\app.exe\" %1", FileFinding::unknown_variable, u"%NOPE%"},
        {"rundll32 with its DLL", u"rundll32.exe shell32.dll,Control_RunDLL %1", FileFinding::found,
         u"C:\\windows\\system32\\rundll32.exe"},
        {"rundll32 full path, DLL without extension", u"%SystemRoot%\\system32\\rundll32.exe shell32,OpenAs_RunDLL %1",
         FileFinding::found, u"C:\\windows\\system32\\rundll32.exe"},
        {"rundll32 with a missing DLL", u"rundll32.exe C:\\gone\\x.dll,Entry", FileFinding::missing_dll,
         u"C:\\gone\\x.dll"},
        {"rundll32 with a bare missing DLL", u"rundll32.exe gone.dll,Entry", FileFinding::missing_dll, u"gone.dll"},
        {"rundll32 with a quoted DLL", u"rundll32.exe \"C:\\gone dir\\x.dll\",Entry", FileFinding::missing_dll,
         u"C:\\gone dir\\x.dll"},
        {"empty", u"", FileFinding::nothing_to_run, u""},
        {"the file itself, quoted", u"\"%1\" %*", FileFinding::nothing_to_run, u""},
        {"the file itself", u"%L %*", FileFinding::nothing_to_run, u""},
        {"blanks only", u"   ", FileFinding::nothing_to_run, u""},
        {"arguments with quotes", u"notepad.exe \"a \\\"b\\\" c\"", FileFinding::found,
         u"C:\\windows\\system32\\notepad.exe"},
        {"an indirect string", u"@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.exe}", FileFinding::indirect, u""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each row keeps an answer found for one command from serving the next, so
        // the rows can be reordered or removed without changing each other.
        FileCache cache;
        FileResult result = find_program(c.command, cache);
        EXPECT_EQ(result.finding, c.finding);
        EXPECT_EQ(result.path, c.path);
    }
}

TEST_F(Check, FindsTheIconFile)
{
    // Only a number after the last comma is an index: "app.ico,0" loses its ",0", while "a,b.ico"
    // stays whole because "b.ico" is no number. A leading "@" is dropped and the rest read as a
    // file, but "@{" begins a package string that names no file, even with blanks before it.
    // Unlike a program, a bare DLL that is found keeps its bare name in the result.
    const FindCase cases[] = {
        {"with an index", u"C:\\icons\\app.ico,0", FileFinding::found, u"C:\\icons\\app.ico"},
        {"with a resource id", u"\"C:\\icons\\app.ico\",-102", FileFinding::found, u"C:\\icons\\app.ico"},
        {"bare DLL", u"shell32.dll,3", FileFinding::found, u"shell32.dll"},
        {"expanded", u"%SystemRoot%\\system32\\shell32.dll,-1", FileFinding::found,
         u"C:\\windows\\system32\\shell32.dll"},
        {"missing", u"C:\\icons\\gone.ico", FileFinding::missing, u"C:\\icons\\gone.ico"},
        {"a comma in the name", u"C:\\icons\\a,b.ico", FileFinding::missing, u"C:\\icons\\a,b.ico"},
        {"the file itself", u"%1", FileFinding::nothing_to_run, u""},
        {"unknown variable", u"%NOPE%\\x.ico,0", FileFinding::unknown_variable, u"%NOPE%"},
        {"quoted missing with an index", u"\"C:\\x\\missing.ico\",0", FileFinding::missing, u"C:\\x\\missing.ico"},
        {"a package's indirect string", u"@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.png}", FileFinding::indirect,
         u""},
        {"indirect, blanks before it", u"  @{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.png}", FileFinding::indirect,
         u""},
        {"a resource of a file", u"@%SystemRoot%\\system32\\shell32.dll,-3", FileFinding::found,
         u"C:\\windows\\system32\\shell32.dll"},
        {"a resource of a missing file", u"@C:\\x\\gone.dll,-101", FileFinding::missing, u"C:\\x\\gone.dll"},
        {"a resource of a quoted file", u"@\"C:\\icons\\app.ico\",-1", FileFinding::found, u"C:\\icons\\app.ico"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileCache cache;
        FileResult result = find_icon_file(c.command, cache);
        EXPECT_EQ(result.finding, c.finding);
        EXPECT_EQ(result.path, c.path);
    }
}

void put_command(RegKey root, const std::u16string& progid, const char16_t* verb, std::u16string_view command)
{
    // The command is the default value, hence the empty name. For progid "Stale.Verb" and verb
    // "print" the key is Software\Classes\Stale.Verb\shell\print\command.
    put_string(root, (u"Software\\Classes\\" + progid + u"\\shell\\" + verb + u"\\command").c_str(), u"", command);
}

void put_text(RegKey root, const std::u16string& key, const char16_t* name, std::u16string_view text)
{
    // `key` is relative to the classes key and may go deeper, as in "Stale.Icon\DefaultIcon". An
    // empty `name` sets the default value; under OpenWithProgids it is the name that carries the
    // ProgID, and the text stays empty.
    put_string(root, (u"Software\\Classes\\" + key).c_str(), name, text);
}

// A 32-bit process on 64-bit Windows: its own variables, 64-bit files that
// only redirection off shows, and x86 twins that only the process sees.
void pretend_wow64()
{
    environment_set_wow64(true);
    // Replaces the value SetUp gave, as a 32-bit process sees its own x86 folder under this name.
    // A finder that expanded %ProgramFiles% with the process's value would look for App64 in the
    // x86 folder and call it missing.
    environment_set(u"ProgramFiles", u"C:\\Program Files (x86)");
    environment_set(u"ProgramFiles(x86)", u"C:\\Program Files (x86)");
    // In a 32-bit process this variable holds the 64-bit folder, which is what %ProgramFiles%
    // means to 64-bit Explorer. CommonProgramW6432 does the same for the common files.
    environment_set(u"ProgramW6432", u"C:\\Program Files");
    environment_set(u"CommonProgramFiles", u"C:\\Program Files (x86)\\Common Files");
    environment_set(u"CommonProgramFiles(x86)", u"C:\\Program Files (x86)\\Common Files");
    environment_set(u"CommonProgramW6432", u"C:\\Program Files\\Common Files");
    // These exist in the native view alone. A test made through the process's redirected view
    // would not see them, and the rows that expect found would fail.
    for (const char16_t* file : {u"C:\\windows\\system32\\only64.exe", u"C:\\windows\\system32\\only64.dll",
                                 u"C:\\Program Files\\App64\\app.exe", u"C:\\Program Files\\App64\\app.ico",
                                 u"C:\\Program Files\\Common Files\\Shared64\\tool.exe"})
        fake_file_add_to_view(file, FileView::native);
    // The reverse case: a system32 path that only the redirected view can show. It must be judged
    // missing, since 64-bit Explorer would not find it there.
    fake_file_add_to_view(u"C:\\windows\\system32\\twin.exe", FileView::process);  // in SysWOW64
    // Ordinary files under their real x86 paths. Twin\app.exe exists here and not under C:\Program
    // Files, so it shows up a wrong expansion: "%ProgramFiles%\Twin\app.exe" must end as missing.
    for (const char16_t* file : {u"C:\\Program Files (x86)\\App32\\app.exe", u"C:\\Program Files (x86)\\Twin\\app.exe",
                                 u"C:\\Program Files (x86)\\Common Files\\Shared32\\tool.exe"})
        fake_file_add(file);
}

// Under WOW64 a program or icon is judged in the folders 64-bit Explorer
// expands and in the 64-bit System32, whatever x86 twin the process sees.
TEST_F(Check, FindsFilesAsExplorerDoesUnderWow64)
{
    // Has to run before any lookup, since it replaces variables that SetUp has already set. The
    // files SetUp added stay, which is why rundll32.exe is still found below.
    pretend_wow64();
    // The rows come in opposing pairs: files that only the native view has must be found, and
    // files with only an x86 twin must not. The two twin.exe rows differ in finding because a full
    // path that is gone is missing, while a bare name found in no search folder is not_on_path.
    const FindCase programs[] = {
        {"program files", u"\"%ProgramFiles%\\App64\\app.exe\" \"%1\"", FileFinding::found,
         u"C:\\Program Files\\App64\\app.exe"},
        {"common files", u"\"%CommonProgramFiles%\\Shared64\\tool.exe\" %1", FileFinding::found,
         u"C:\\Program Files\\Common Files\\Shared64\\tool.exe"},
        {"the x86 folder as it is", u"\"%ProgramFiles(x86)%\\App32\\app.exe\" \"%1\"", FileFinding::found,
         u"C:\\Program Files (x86)\\App32\\app.exe"},
        {"the x86 common folder as it is", u"\"%CommonProgramFiles(x86)%\\Shared32\\tool.exe\"", FileFinding::found,
         u"C:\\Program Files (x86)\\Common Files\\Shared32\\tool.exe"},
        {"the 64-bit System32", u"C:\\windows\\system32\\only64.exe \"%1\"", FileFinding::found,
         u"C:\\windows\\system32\\only64.exe"},
        {"a bare name in the 64-bit System32", u"only64.exe %1", FileFinding::found,
         u"C:\\windows\\system32\\only64.exe"},
        {"rundll32 with a 64-bit DLL", u"rundll32.exe only64.dll,Entry %1", FileFinding::found,
         u"C:\\windows\\system32\\rundll32.exe"},
        {"gone, an x86 twin in Program Files (x86)", u"\"%ProgramFiles%\\Twin\\app.exe\" \"%1\"", FileFinding::missing,
         u"C:\\Program Files\\Twin\\app.exe"},
        {"gone, a twin in SysWOW64", u"\"C:\\windows\\system32\\twin.exe\" \"%1\"", FileFinding::missing,
         u"C:\\windows\\system32\\twin.exe"},
        {"a bare name, a twin in SysWOW64", u"twin.exe %1", FileFinding::not_on_path, u"twin.exe"},
    };
    for (const FindCase& c : programs) {
        SCOPED_TRACE(c.name);
        FileCache cache;
        FileResult result = find_program(c.command, cache);
        EXPECT_EQ(result.finding, c.finding);
        EXPECT_EQ(result.path, c.path);
    }
    // Icons must follow the same expansion and view as programs, so the App64 and Twin cases are
    // repeated through find_icon_file.
    const FindCase icons[] = {
        {"icon in program files", u"%ProgramFiles%\\App64\\app.ico,0", FileFinding::found,
         u"C:\\Program Files\\App64\\app.ico"},
        {"icon of a 64-bit DLL", u"@C:\\windows\\system32\\only64.dll,-2", FileFinding::found,
         u"C:\\windows\\system32\\only64.dll"},
        {"icon gone, an x86 twin", u"%ProgramFiles%\\Twin\\app.exe,0", FileFinding::missing,
         u"C:\\Program Files\\Twin\\app.exe"},
    };
    for (const FindCase& c : icons) {
        SCOPED_TRACE(c.name);
        FileCache cache;
        FileResult result = find_icon_file(c.command, cache);
        EXPECT_EQ(result.finding, c.finding);
        EXPECT_EQ(result.path, c.path);
    }
}

// The registrations of the WOW64 suite: 64-bit-only files are no problem,
// those whose 64-bit file is gone are one though an x86 twin exists.
TEST_F(Check, ReportsWhatExplorerSeesUnderWow64)
{
    pretend_wow64();
    // Written as REG_EXPAND_SZ because the data holds a variable that is still to be expanded. The
    // report then has to name the expanded path, as the Twin.App entry below does.
    put_value(hkcu(), u"Software\\Classes\\App64.Doc\\shell\\open\\command", u"", REG_EXPAND_SZ,
              utf16_bytes(u"\"%ProgramFiles%\\App64\\app.exe\" \"%1\""));
    put_command(hkcu(), u"Only64.Doc", u"open", u"C:\\windows\\system32\\only64.exe \"%1\"");
    put_value(hkcu(), u"Software\\Classes\\Twin.App\\shell\\open\\command", u"", REG_EXPAND_SZ,
              utf16_bytes(u"\"%ProgramFiles%\\Twin\\app.exe\" \"%1\""));
    put_command(hkcu(), u"Twin.Sys", u"open", u"C:\\windows\\system32\\twin.exe \"%1\"");
    // Status 4 means problems were found. The other statuses this suite expects are 0 for none, 1
    // for a root that is not accepted and 2 for a read that failed.
    EXPECT_EQ(run({u"check", u"HKCU"}), 4);
    // App64.Doc and Only64.Doc must not appear at all. The two problems are worded differently
    // because of their quotes: Twin.App's quoted path is one definite file and is named alone,
    // while Twin.Sys's unquoted command has several possible programs, so the whole command is
    // shown.
    EXPECT_EQ(output(), u"\nHKEY_CURRENT_USER\n=================\n"
                        u"\nProgID: Twin.App\nProblem: verb open runs C:\\Program Files\\Twin\\app.exe, which does "
                        u"not exist\nFix: kelvarin delete HKCU Twin.App\\shell\\open\n"
                        u"\nProgID: Twin.Sys\nProblem: verb open runs a program that does not exist: "
                        u"C:\\windows\\system32\\twin.exe \"%1\"\nFix: kelvarin delete HKCU Twin.Sys\\shell\\open\n"
                        u"\nFound 2 problems in HKEY_CURRENT_USER.\n");
}

// Six stale registrations and six sound ones in both roots.
void stale_and_sound()
{
    // Three stale entries go to each root, which the "Found 3 problems" lines of the report rely
    // on. An entry added here changes the exact output expected below, and the number of registry
    // calls in ReportsEveryFailedRead.
    put_command(hklm(), u"Stale.Quoted", u"open", u"\"C:\\Program Files\\Gone\\app.exe\" \"%1\"");
    put_command(hklm(), u"Stale.Verb", u"print", u"C:\\gone\\print.exe /p %1");
    put_text(hklm(), u"Stale.Icon\\DefaultIcon", u"", u"C:\\icons\\gone.ico,0");
    put_command(hkcu(), u"Stale.Dll", u"open", u"rundll32.exe C:\\gone\\x.dll,Entry %1");
    put_text(hkcu(), u".stale", u"", u"Deleted.ProgId");
    // Here the ProgID is the name of the value, not its data, so check must read value names under
    // OpenWithProgids.
    put_text(hkcu(), u".stale2\\OpenWithProgids", u"Nowhere.ProgId", u"");
    put_command(hklm(), u"Sound.Quoted", u"open", u"\"C:\\Program Files\\My App\\app.exe\" \"%1\"");
    // An empty command is sound here: DelegateExecute hands the verb to a COM handler, so there is
    // no program file to look for.
    put_command(hklm(), u"Sound.Delegate", u"open", u"");
    put_text(hklm(), u"Sound.Delegate\\shell\\open\\command", u"DelegateExecute", u"{123}");
    put_text(hklm(), u"Sound.Icon\\DefaultIcon", u"", u"%SystemRoot%\\system32\\shell32.dll,-3");
    put_command(hkcu(), u"Sound.Dll", u"open", u"rundll32.exe shell32.dll,OpenAs_RunDLL %1");
    // The extension is in HKCU and its ProgID only in HKLM. It is sound only if the ProgID is
    // looked up in both roots, not just in the root being checked.
    put_text(hkcu(), u".sound", u"", u"Sound.Quoted");
    put_text(hkcu(), u".sound\\OpenWithProgids", u"Sound.Dll", u"");
}

TEST_F(Check, ReportsEachStaleRegistrationAndNoSoundOne)
{
    stale_and_sound();
    // Taken from both roots before the run and compared after it: check only reports, and the
    // "Fix" lines are text for the user to run, so not one key or value may change.
    std::u16string before = user_dump(u"Software") + memreg_dump(hklm(), u"Software");
    EXPECT_EQ(run({u"check"}), 4);
    // Entries come in name order within a root, not in the order they were written: Stale.Icon is
    // written last in HKLM and reported first. Each fix is as narrow as its problem: a verb's fix
    // deletes that verb's key, an icon's fix deletes DefaultIcon, and an extension's fix removes
    // only the link to the ProgID.
    EXPECT_EQ(output(),
              u"\nHKEY_LOCAL_MACHINE\n==================\n"
              u"\nProgID: Stale.Icon\nProblem: its icon file C:\\icons\\gone.ico does not exist\n"
              u"Fix: kelvarin delete HKLM Stale.Icon\\DefaultIcon\n"
              u"\nProgID: Stale.Quoted\nProblem: verb open runs C:\\Program Files\\Gone\\app.exe, which does not "
              u"exist\nFix: kelvarin delete HKLM Stale.Quoted\\shell\\open\n"
              u"\nProgID: Stale.Verb\nProblem: verb print runs a program that does not exist: C:\\gone\\print.exe "
              u"/p %1\nFix: kelvarin delete HKLM Stale.Verb\\shell\\print\n"
              u"\nFound 3 problems in HKEY_LOCAL_MACHINE.\n"
              u"\nHKEY_CURRENT_USER\n=================\n"
              u"\nExtension: .stale\nProblem: its default value names the ProgID Deleted.ProgId, which is "
              u"registered in neither root\nFix: kelvarin unassociate HKCU .stale Deleted.ProgId\n"
              u"\nExtension: .stale2\nProblem: its OpenWithProgids names the ProgID Nowhere.ProgId, which is "
              u"registered in neither root\nFix: kelvarin unassociate HKCU .stale2 Nowhere.ProgId\n"
              u"\nProgID: Stale.Dll\nProblem: verb open runs rundll32 with C:\\gone\\x.dll, which does not exist\n"
              u"Fix: kelvarin delete HKCU Stale.Dll\\shell\\open\n"
              u"\nFound 3 problems in HKEY_CURRENT_USER.\n");
    EXPECT_EQ(user_dump(u"Software") + memreg_dump(hklm(), u"Software"), before);
}

// A packaged app's icon and command are strings the shell resolves; a
// resource string of a file is that file.
TEST_F(Check, IndirectStringsAreNotFiles)
{
    // The two Pkg entries must leave no trace in the report. Read as file paths they would be
    // reported as gone, with a fix that deletes a working registration.
    put_text(hkcu(), u"Pkg.Icon\\DefaultIcon", u"", u"@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.png}");
    put_command(hkcu(), u"Pkg.Verb", u"open", u"@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.exe}");
    put_text(hkcu(), u"Res.Sound\\DefaultIcon", u"", u"@%SystemRoot%\\system32\\shell32.dll,-3");
    // Reported as C:\x\gone.dll: both the "@" and the ",-101" are taken off before the file is
    // looked for and named.
    put_text(hkcu(), u"Res.Gone\\DefaultIcon", u"", u"@C:\\x\\gone.dll,-101");
    put_text(hkcu(), u"Quoted.Gone\\DefaultIcon", u"", u"\"C:\\x\\missing.ico\",0");
    EXPECT_EQ(run({u"check", u"HKCU"}), 4);
    EXPECT_EQ(output(), u"\nHKEY_CURRENT_USER\n=================\n"
                        u"\nProgID: Quoted.Gone\nProblem: its icon file C:\\x\\missing.ico does not exist\n"
                        u"Fix: kelvarin delete HKCU Quoted.Gone\\DefaultIcon\n"
                        u"\nProgID: Res.Gone\nProblem: its icon file C:\\x\\gone.dll does not exist\n"
                        u"Fix: kelvarin delete HKCU Res.Gone\\DefaultIcon\n"
                        u"\nFound 2 problems in HKEY_CURRENT_USER.\n");
}

TEST_F(Check, OneRootAndNotes)
{
    // `words` are the arguments after the program name, and `output` is everything the run prints,
    // so an extra line fails the row too.
    struct Case {
        const char* name;
        std::vector<const char16_t*> words;
        int status;
        std::u16string output;
    };
    put_command(hklm(), u"Both.Doc", u"open", u"notepad.exe %1");
    put_command(hkcu(), u"Both.Doc", u"open", u"tool.exe %1");
    // The same command in both roots. It must give no note, which shows that the note depends on
    // the commands being different and not on the ProgID being in both roots.
    put_command(hkcu(), u"Same.Doc", u"open", u"notepad.exe %1");
    put_command(hklm(), u"Same.Doc", u"open", u"notepad.exe %1");
    // Expected only when both roots are checked. It is a note and not a problem, so that run still
    // ends with status 0 and "No problems found".
    const std::u16string note = u"\nProgID: Both.Doc\nNote: its open command, tool.exe %1, differs from "
                                u"HKEY_LOCAL_MACHINE's, notepad.exe %1; for the current user this one wins.\n";
    // The root's name is accepted in lower case, as "hkcu" shows. A name that is refused stops the
    // run before any heading is printed, so its message is the whole output.
    const Case cases[] = {
        {"both roots",
         {u"check"},
         0,
         u"\nHKEY_LOCAL_MACHINE\n==================\n\nNo problems found in HKEY_LOCAL_MACHINE.\n"
         u"\nHKEY_CURRENT_USER\n=================\n" +
             note + u"\nNo problems found in HKEY_CURRENT_USER.\n"},
        {"HKCU alone: no note",
         {u"check", u"hkcu"},
         0,
         u"\nHKEY_CURRENT_USER\n=================\n\nNo problems found in HKEY_CURRENT_USER.\n"},
        {"HKLM alone",
         {u"check", u"HKLM"},
         0,
         u"\nHKEY_LOCAL_MACHINE\n==================\n\nNo problems found in HKEY_LOCAL_MACHINE.\n"},
        {"another root", {u"check", u"HKCR"}, 1, u"Invalid root key: HKCR. Use HKLM or HKCU.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Output gathers from run to run, and each row compares all of it, so what the previous
        // row printed has to go first.
        console_reset();
        // run_command_line takes the arguments as main does, with the program's name in front, so
        // the first of `words` is argv[1].
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status);
        EXPECT_EQ(output(), c.output);
    }
}

TEST_F(Check, AsksForEachFileOnce)
{
    // 3,000 values name just three different files. The paths are quoted, so each gives one
    // candidate and no shorter prefixes add to the count.
    for (int i = 0; i < 1000; ++i) {
        std::u16string progid = format_text(u"Many.%ld", {i});
        put_command(hkcu(), progid, u"open", u"\"C:\\Program Files\\My App\\app.exe\" \"%1\"");
        put_command(hkcu(), progid, u"edit", u"\"C:\\Program Files\\Gone\\app.exe\" \"%1\"");
        put_text(hkcu(), progid + u"\\DefaultIcon", u"", u"C:\\icons\\app.ico,0");
    }
    EXPECT_EQ(run({u"check", u"HKCU"}), 4);
    // One test for each distinct path, with one cache serving the whole run. The file that is gone
    // is also asked for once, so a "no" must be remembered just like a "yes".
    EXPECT_EQ(fake_file_tests(), 3u);
    EXPECT_NE(output().find(u"\nFound 1000 problems in HKEY_CURRENT_USER.\n"), std::u16string::npos);
}

// `word` and `count` more of it, one blank before each.
std::u16string blanks_between(std::u16string_view first, std::u16string_view word, std::size_t count)
{
    // The result has first.size() + count * (word.size() + 1) units: "a" with 16,000 more of "a"
    // is 32,001 units long.
    std::u16string command(first);
    for (std::size_t i = 0; i < count; ++i)
        command.append(u" ").append(word);
    return command;
}

// A quoted program path of `size` units: folders of nine units, then a
// name that ends in ".exe".
std::u16string quoted_path_of(std::size_t size)
{
    // `size` counts the path alone, without the quotes and the " %1". It must be at least 7, the
    // length of "C:\.exe"; below that the subtraction for the name would wrap round.
    std::u16string path = u"C:";
    // Adds a folder of ten units, backslash included, only while ten more are left for the name.
    // For 32,767 it stops at 32,752 units, leaving 15.
    while (path.size() + 10 + 10 <= size)
        path += u"\\ddddddddd";
    // The 5 is the backslash and ".exe". With 15 units left the name gets ten "x", and 32,752 + 1
    // + 10 + 4 is 32,767 again. The name stays far below 255 units, so only the length of the
    // whole path is put to the test.
    path += u"\\" + std::u16string(size - path.size() - 5, u'x') + u".exe";
    return u"\"" + path + u"\" %1";
}

// A path no file can have is not asked of the file system: one over
// 32,767 units (the "\\?\" form's limit, the manifest being longPathAware)
// or with a name over 255 units. An unquoted command's prefixes all begin
// with the first one that cannot be a path, so the search ends there and a
// command of 16,000 blanks costs a few hundred tests, not 16,000.
TEST_F(Check, AsksOnlyForPathsAFileCanHave)
{
    struct Case {
        const char* name;
        std::u16string command;
        // How many times the file system may be asked for this command, exactly: one more means a
        // path that cannot exist was tried, one fewer that a possible file was skipped.
        unsigned long tests;
        FileFinding finding;
    };
    // A prefix of n single letters has 2n - 1 units, and 251 is reached at n = 126, hence 126
    // tests. The 255 limit is per name, so "C:\gone\" in front changes nothing, and it holds for
    // folders as well as for the file. The name with trailing dots is 258 units as written but 255
    // once they are dropped, so it is still asked for. A path that is not asked for gets the same
    // finding as one that was asked for and is gone.
    const Case cases[] = {
        // "a" to "a a ... a" of 251 units, which ".exe" brings to 255.
        {"bare words", blanks_between(u"a", u"a", 16000), 126, FileFinding::not_on_path},
        {"words after a folder", blanks_between(u"C:\\gone\\a", u"a", 16000), 126, FileFinding::no_candidate},
        {"the first word found", blanks_between(u"C:\\tools\\tool.exe", u"x", 16000), 1, FileFinding::found},
        {"a path of 32,767 units", quoted_path_of(32767), 1, FileFinding::missing},
        {"a path of 32,768 units", quoted_path_of(32768), 0, FileFinding::missing},
        {"a name of 255 units", u"\"C:\\" + std::u16string(251, u'a') + u".exe\"", 1, FileFinding::missing},
        {"a name of 256 units", u"\"C:\\" + std::u16string(252, u'a') + u".exe\"", 0, FileFinding::missing},
        {"trailing dots Windows drops", u"\"C:\\" + std::u16string(255, u'a') + u"...\"", 1, FileFinding::missing},
        {"a long folder name", u"\"C:\\" + std::u16string(256, u'f') + u"\\app.exe\"", 0, FileFinding::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileCache cache;
        // Only the growth of the counter is compared, as it runs on from row to row.
        unsigned long before = fake_file_tests();
        FileResult result = find_program(c.command, cache);
        EXPECT_EQ(fake_file_tests() - before, c.tests);
        EXPECT_EQ(result.finding, c.finding);
    }
}

// What a run keeps of its answers grows with its commands, not with their
// square: a prefix longer than MAX_PATH is asked, not kept.
TEST_F(Check, KeepsNoLongPrefixOfAHostileCommand)
{
    // Makes 1,000 folders of "\a b", 4,002 units in all. Each name has three units, so the 255
    // limit never ends the search, and the prefixes grow by four units at a time up to the full
    // length. Together they come to about two million units, which is what keeping each of them
    // would cost.
    std::u16string folders = u"C:";
    while (folders.size() < 4000)
        folders += u"\\a b";
    const std::u16string commands[] = {blanks_between(u"a", u"a", 16000), blanks_between(u"b", u"b", 16000),
                                       blanks_between(u"C:\\gone\\a", u"a", 16000), folders};
    // One cache for all four commands, as in a run, because the bound is on what builds up over
    // many commands.
    FileCache cache;
    std::size_t units = 0;
    for (const std::u16string& command : commands) {
        units += command.size();
        // None may be found: a hit would end the search early, and the long prefixes this test is
        // about would never be tried.
        EXPECT_NE(find_program(command, cache).finding, FileFinding::found);
    }
    // Counts the text held in both maps: the paths asked for directly, and the bare names together
    // with the place each was found.
    std::size_t kept = 0;
    for (const auto& [path, found] : cache.exists)
        kept += path.size();
    for (const auto& [name, where] : cache.searched)
        kept += name.size() + where.size();
    // The four commands have 100,013 units together, and the cache may not hold more text than
    // that.
    EXPECT_LE(kept, units);
}

// Every registry call that fails is reported and gives status 2.
TEST_F(Check, ReportsEveryFailedRead)
{
    stale_and_sound();
    // Both.Doc has different open commands in the two roots, so the reads behind the comparison
    // note are among the calls that get to fail.
    put_command(hklm(), u"Both.Doc", u"open", u"notepad.exe %1");
    put_command(hkcu(), u"Both.Doc", u"open", u"tool.exe %1");
    const RegCall calls[] = {RegCall::open_key, RegCall::enum_key, RegCall::enum_value, RegCall::query_value,
                             RegCall::query_info_key};
    // Holds the counters before the first run, then, after the subtraction below, the number of
    // calls of each kind that one full run makes.
    std::uint64_t counts[std::size(calls)];
    for (std::size_t kind = 0; kind < std::size(calls); ++kind)
        counts[kind] = memreg_call_count(calls[kind]);
    // An assertion that ends the test, because the counts are of use only if this run without
    // faults went through to its end.
    ASSERT_EQ(run({u"check"}), 4);
    for (std::size_t kind = 0; kind < std::size(calls); ++kind)
        counts[kind] = memreg_call_count(calls[kind]) - counts[kind];
    for (std::size_t kind = 0; kind < std::size(calls); ++kind) {
        // One run for each call that was counted, with just that call failing. `nth` starts at 1
        // and goes up to and including the count, so the last call of a run is covered too.
        for (std::uint64_t nth = 1; nth <= counts[kind]; ++nth) {
            SCOPED_TRACE(::testing::Message() << "call kind " << kind << " number " << nth);
            memreg_clear_faults();
            // ERROR_ACCESS_DENIED is 5, which is the number looked for in the output below.
            memreg_add_fault({calls[kind], ERROR_ACCESS_DENIED, u"", nth});
            console_reset();
            EXPECT_EQ(run({u"check"}), 2) << narrow(output());
            EXPECT_NE(output().find(u"Error code: 5\n"), std::u16string::npos) << narrow(output());
            // Checked after each failure, so a key left open on any one error path shows up with
            // the kind and number of the call that led there.
            EXPECT_EQ(memreg_open_handles(), 0u);
        }
    }
    // The fault of the last round is still set when the loops end.
    memreg_clear_faults();
}

}  // namespace

namespace {

// The kernel's own name for HKEY_LOCAL_MACHINE\Software\Victim, the form in which a registry link
// holds its target. It must stay the same key that put_victim fills through hklm().
const char16_t VICTIM[] = u"\\REGISTRY\\MACHINE\\Software\\Victim";

// Keys outside the classes key, each with what check would find wrong.
void put_victim()
{
    // Every value here is stale in its own way: a ProgID registered nowhere, a program and an icon
    // that are gone. Following a link to any of them would therefore turn into a reported problem,
    // and the status would be 4 instead of 0.
    put_string(hklm(), u"Software\\Victim", u"", u"Nowhere.Victim");
    put_string(hklm(), u"Software\\Victim\\shell\\open\\command", u"", u"C:\\gone\\victim.exe %1");
    put_string(hklm(), u"Software\\Victim\\DefaultIcon", u"", u"C:\\gone\\victim.ico");
    put_string(hklm(), u"Software\\Victim\\OpenWithProgids", u"Nowhere.Victim", u"");
}

// A ProgID, an extension or a key below one that is a registry link is
// named with its target, and what it points at is not judged.
TEST_F(Check, NamesLinksAndNeverJudgesWhatTheyPointAt)
{
    put_victim();
    struct Link {
        const char16_t* path;  // below HKCU's classes key
        std::u16string target;
    };
    const std::u16string victim = VICTIM;
    // One link for each level check goes through: the extension, its OpenWithProgids, the ProgID,
    // its DefaultIcon, and shell, verb and command. The rows are in name order because the
    // expected report is built in this order; a new row has to go in its sorted place.
    const Link links[] = {
        {u".linked", victim},
        {u".openwith\\OpenWithProgids", victim + u"\\OpenWithProgids"},
        {u"Command.Doc\\shell\\open\\command", victim + u"\\shell\\open\\command"},
        {u"Icon.Doc\\DefaultIcon", victim + u"\\DefaultIcon"},
        {u"Linked.Doc", victim},
        {u"Shell.Doc\\shell", victim + u"\\shell"},
        {u"Verb.Doc\\shell\\open", victim + u"\\shell\\open"},
    };
    // A real, sound verb beside the linked one. It adds nothing to the report, so a link at one
    // verb must not disturb its neighbours.
    put_command(hkcu(), u"Verb.Doc", u"edit", u"notepad.exe %1");
    std::u16string expected = u"\nHKEY_CURRENT_USER\n=================\n";
    for (const Link& link : links) {
        std::u16string path = std::u16string(u"Software\\Classes\\") + link.path;
        ASSERT_EQ(memreg_add_link(hkcu(), path.c_str(), link.target.c_str()), ERROR_SUCCESS) << narrow(path);
        std::u16string name(link.path);
        // The heading names the top key only: ".openwith\OpenWithProgids" becomes ".openwith".
        // Where there is no backslash, find gives npos and substr keeps the whole name.
        name = name.substr(0, name.find(u'\\'));
        expected += format_text(u"\n%s: %s\nNote: HKEY_CURRENT_USER\\%s is a registry link to %s; Kelvarin does not "
                                u"follow links, so it is not checked.\n",
                                {name.front() == u'.' ? u"Extension" : u"ProgID", name, path, link.target});
    }
    expected += u"\nNo problems found in HKEY_CURRENT_USER.\n";
    std::u16string before = user_dump(u"Software") + memreg_dump(hklm(), u"Software");
    // A link gives a note and not a problem, so seven of them still end with status 0.
    EXPECT_EQ(run({u"check", u"HKCU"}), 0);
    EXPECT_EQ(output(), expected);
    EXPECT_EQ(user_dump(u"Software") + memreg_dump(hklm(), u"Software"), before);
    EXPECT_EQ(memreg_open_handles(), 0u);
}

// The machine's open command that the per-user one is compared with is
// read as the machine's registration is: a verb key that is a link holds
// no command of the ProgID's.
TEST_F(Check, ComparesNoOpenCommandBehindALink)
{
    put_victim();
    put_command(hkcu(), u"Both.Doc", u"open", u"notepad.exe %1");
    // On the machine's side the ProgID and its shell key are real, and only the open verb is a
    // link. The link is thus met at the verb, not higher up.
    put_key(hklm(), u"Software\\Classes\\Both.Doc\\shell");
    const std::u16string target = VICTIM + std::u16string(u"\\shell\\open");
    ASSERT_EQ(memreg_add_link(hklm(), u"Software\\Classes\\Both.Doc\\shell\\open", target.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(run({u"check"}), 0);
    // The link leads to "C:\gone\victim.exe %1", which differs from the user's "notepad.exe %1".
    // Had it been followed, the HKEY_CURRENT_USER part would carry a note on differing commands;
    // it must have none, and the link is noted once, under the machine's root.
    EXPECT_EQ(output(), u"\nHKEY_LOCAL_MACHINE\n==================\n"
                        u"\nProgID: Both.Doc\nNote: HKEY_LOCAL_MACHINE\\Software\\Classes\\Both.Doc\\shell\\open is a "
                        u"registry link to " +
                            target +
                            u"; Kelvarin does not follow links, so it is not checked.\n"
                            u"\nNo problems found in HKEY_LOCAL_MACHINE.\n"
                            u"\nHKEY_CURRENT_USER\n=================\n"
                            u"\nNo problems found in HKEY_CURRENT_USER.\n");
    EXPECT_EQ(memreg_open_handles(), 0u);
}

}  // namespace
