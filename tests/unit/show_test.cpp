// show prints a registration from both roots, HKCU first, exactly as
// stored, and only reads.
#include "support.h"

namespace {

constexpr char16_t CLASSES[] = u"Software\\Classes\\";

std::u16string path(std::u16string_view below) { return std::u16string(CLASSES) + std::u16string(below); }

constexpr char16_t FILE_EXTS[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// The user's choice for `ext` in one of Windows' two keys: "UserChoice"
// holds its ProgId value itself, "UserChoiceLatest" in its ProgId subkey.
void put_choice(std::u16string_view ext, std::u16string_view key, std::u16string_view progid)
{
    std::u16string key_path = FILE_EXTS + std::u16string(ext) + u"\\" + std::u16string(key);
    if (key == u"UserChoiceLatest")
        key_path += u"\\ProgId";
    put_string(hkcu(), key_path.c_str(), u"ProgId", progid);
}

void put_text(RegKey root, std::u16string_view key, const char16_t* name, std::u16string_view text)
{
    put_string(root, path(key).c_str(), name, text);
}

class Show : public RegistryTest {
protected:
    std::u16string both_roots() const { return user_dump(u"Software") + u"--\n" + memreg_dump(hklm(), u"Software"); }
};

struct ShowCase {
    const char* name;
    void (*arrange)();
    const char16_t* argument;
    int status;
    std::u16string output;
};

const ShowCase CASES[] = {
    {"ProgIdWithAllItCanHold",
     [] {
         put_text(hklm(), u"Foo.Doc", u"", u"Foo Document");
         put_text(hklm(), u"Foo.Doc", u"FriendlyTypeName", u"@foo.dll,-1");
         put_text(hklm(), u"Foo.Doc\\DefaultIcon", u"", u"foo.dll,0");
         put_text(hklm(), u"Foo.Doc\\shell", u"", u"edit");
         put_value(hklm(), path(u"Foo.Doc\\shell\\edit\\command").c_str(), u"", REG_EXPAND_SZ,
                   utf16_bytes(u"%ProgramFiles%\\foo.exe /e \"%1\""));
         put_text(hklm(), u"Foo.Doc\\shell\\open\\command", u"", u"foo.exe \"%1\"");
         put_text(hklm(), u"Foo.Doc\\shell\\open\\command", u"DelegateExecute", u"{1234}");
         put_key(hklm(), path(u"Foo.Doc\\shell\\print").c_str());
         put_key(hklm(), path(u"Foo.Doc\\shell\\view\\command").c_str());
         put_text(hklm(), u".foo", u"", u"FOO.DOC");
         put_text(hklm(), u".bar\\OpenWithProgids", u"Foo.Doc", u"");
         put_text(hklm(), u".baz", u"", u"Other");
         put_text(hkcu(), u".foo", u"", u"Foo.Doc");  // another root: not this block's
     },
     u"Foo.Doc", 0,
     u"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Doc\n"
     u"  Friendly name: Foo Document\n"
     u"  FriendlyTypeName: @foo.dll,-1\n"
     u"  Icon: foo.dll,0\n"
     u"  Default verb: edit\n"
     u"  Verb edit: %ProgramFiles%\\foo.exe /e \"%1\"\n"
     u"  Verb open: foo.exe \"%1\"\n"
     u"    DelegateExecute: {1234}\n"
     u"  Verb print: no command key\n"
     u"  Verb view: no command\n"
     u"  Extension .bar lists it in OpenWithProgids\n"
     u"  Extension .foo names it (its default value)\n"},
    {"ProgIdInBothRoots",
     [] {
         put_text(hkcu(), u"Foo.Doc\\shell\\open\\command", u"", u"user.exe");
         put_text(hklm(), u"Foo.Doc\\shell\\open\\command", u"", u"machine.exe");
         put_text(hklm(), u"Foo.Doc\\shell\\print\\command", u"", u"print.exe");
     },
     u"foo.doc", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\foo.doc\n"
     u"  Default verb: open (the shell key names none)\n"
     u"  Verb open: user.exe\n"
     u"\nHKEY_LOCAL_MACHINE\\Software\\Classes\\foo.doc\n"
     u"  Default verb: open (the shell key names none)\n"
     u"  Verb open: machine.exe\n"
     u"  Verb print: print.exe\n"
     u"\nFor the current user, the HKEY_CURRENT_USER registration takes priority over the HKEY_LOCAL_MACHINE one.\n"},
    {"ProgIdWithoutVerbsOddValues",
     [] {
         put_value(hkcu(), path(u"Foo.Doc").c_str(), u"", REG_DWORD, {1, 0, 0, 0});
         put_value(hkcu(), path(u"Foo.Doc\\DefaultIcon").c_str(), u"", REG_SZ, {0x41, 0x00, 0x42});
     },
     u"Foo.Doc", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc\n"
     u"  Friendly name: (a value of type 0x00000004, 4 bytes)\n"
     u"  Icon: A\n"
     u"  Verbs: none\n"},
    // The largest type, which a signed number would show as -1.
    {"ProgIdValueOfTheLargestType", [] { put_value(hkcu(), path(u"Foo.Doc").c_str(), u"", 0xFFFFFFFFu, {1}); },
     u"Foo.Doc", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc\n"
     u"  Friendly name: (a value of type 0xFFFFFFFF, 1 bytes)\n"
     u"  Verbs: none\n"},
    {"ProgIdNowhere", [] { put_key(hkcu(), path(u"Other").c_str()); }, u"Foo.Doc", 2,
     u"ProgID Foo.Doc is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n"},
    {"ExtensionInBothRootsWithUserChoice",
     [] {
         put_text(hkcu(), u".foo", u"", u"Foo.Doc");
         put_text(hkcu(), u".foo\\OpenWithProgids", u"Gone.Doc", u"");
         put_text(hklm(), u".foo", u"", u"Machine.Doc");
         put_text(hklm(), u".foo", u"Content Type", u"text/foo");
         put_text(hklm(), u".foo", u"PerceivedType", u"text");
         put_text(hklm(), u"Machine.Doc", u"", u"m");
         put_text(hkcu(), u"Foo.Doc\\shell\\open\\command", u"", u"foo.exe");
         put_string(hkcu(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.foo\\UserChoice",
                    u"ProgId", u"Machine.Doc");
     },
     u".foo", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\.foo\n"
     u"  ProgID: Foo.Doc (registered in HKEY_CURRENT_USER)\n"
     u"  OpenWithProgids: Gone.Doc (registered in neither root)\n"
     u"\nHKEY_LOCAL_MACHINE\\Software\\Classes\\.foo\n"
     u"  ProgID: Machine.Doc (registered in HKEY_LOCAL_MACHINE)\n"
     u"  Content Type: text/foo\n"
     u"  PerceivedType: text\n"
     u"\nUser choice: Machine.Doc (in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoice). Windows protects this choice; Kelvarin does not change it.\n"
     u"\nHKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc\n"
     u"  Default verb: open (the shell key names none)\n"
     u"  Verb open: foo.exe\n"
     u"  Extension .foo names it (its default value)\n"},
    // Windows reads UserChoiceLatest first where it holds a choice.
    {"ExtensionWithBothUserChoices",
     [] {
         put_text(hklm(), u".foo", u"", u"Machine.Doc");
         put_choice(u".foo", u"UserChoice", u"Old.Doc");
         put_choice(u".foo", u"UserChoiceLatest", u"Latest.Doc");
     },
     u".foo", 0,
     u"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo\n"
     u"  ProgID: Machine.Doc (registered in neither root)\n"
     u"\nUser choice: Latest.Doc (in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoiceLatest\\ProgId, which Windows reads before UserChoice). Windows protects this "
     u"choice; Kelvarin does not change it.\n"},
    {"ExtensionWithOnlyTheLatestUserChoice",
     [] {
         put_text(hklm(), u".foo", u"", u"Machine.Doc");
         put_choice(u".foo", u"UserChoiceLatest", u"Latest.Doc");
     },
     u".foo", 0,
     u"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo\n"
     u"  ProgID: Machine.Doc (registered in neither root)\n"
     u"\nUser choice: Latest.Doc (in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoiceLatest\\ProgId, which Windows reads before UserChoice). Windows protects this "
     u"choice; Kelvarin does not change it.\n"},
    // A UserChoiceLatest key without a ProgId leaves the choice to UserChoice.
    {"ExtensionWithAnEmptyLatestUserChoice",
     [] {
         put_text(hklm(), u".foo", u"", u"Machine.Doc");
         put_choice(u".foo", u"UserChoice", u"Old.Doc");
         put_string(hkcu(), (FILE_EXTS + std::u16string(u".foo\\UserChoiceLatest")).c_str(), u"ProgId", u"Flat.Doc");
         put_string(hkcu(), (FILE_EXTS + std::u16string(u".foo\\UserChoiceLatest\\ProgId")).c_str(), u"Hash", u"x");
     },
     u".foo", 0,
     u"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo\n"
     u"  ProgID: Machine.Doc (registered in neither root)\n"
     u"\nUser choice: Old.Doc (in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoice). Windows protects this choice; Kelvarin does not change it.\n"},
    {"ExtensionNamingAMissingProgId", [] { put_text(hklm(), u".foo", u"", u"Gone.Doc"); }, u".foo", 0,
     u"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo\n"
     u"  ProgID: Gone.Doc (registered in neither root)\n"
     u"\nUser choice: none (no ProgId in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoice)\n"},
    {"ExtensionWithoutAProgId",
     [] {
         put_value(hkcu(), path(u".foo").c_str(), u"x", REG_DWORD, {1, 0, 0, 0});
     },
     u".foo", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\.foo\n"
     u"  ProgID: none\n"
     u"\nUser choice: none (no ProgId in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoice)\n"},
    {"ExtensionNowhere", [] {}, u".foo", 2,
     u"Extension .foo is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n"},
    // Keys that are links are named; what they point at is not the ProgID's.
    {"ProgIdWithLinkedKeys",
     [] {
         put_text(hklm(), u"Victim\\shell\\open\\command", u"", u"victim.exe");
         put_text(hklm(), u"Victim\\DefaultIcon", u"", u"victim.ico");
         put_text(hklm(), u"Victim\\OpenWithProgids", u"Victim.Name", u"");
         put_text(hkcu(), u"Foo.Doc\\shell\\edit\\command", u"", u"edit.exe");
         memreg_add_link(hkcu(), path(u"Foo.Doc\\DefaultIcon").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\DefaultIcon");
         memreg_add_link(hkcu(), path(u"Foo.Doc\\shell\\open").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell\\open");
         memreg_add_link(hkcu(), path(u"Foo.Doc\\shell\\print\\command").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell\\open\\command");
     },
     u"Foo.Doc", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc\n"
     u"  Default verb: open (the shell key names none)\n"
     u"  Verb edit: edit.exe\n"
     u"  Registry link DefaultIcon to \\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\DefaultIcon: Kelvarin does "
     u"not follow links.\n"
     u"  Registry link shell\\open to \\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell\\open: Kelvarin does "
     u"not follow links.\n"
     u"  Registry link shell\\print\\command to \\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell\\open\\"
     u"command: Kelvarin does not follow links.\n"},
    {"ProgIdWhoseShellIsALink",
     [] {
         put_text(hklm(), u"Victim\\shell\\open\\command", u"", u"victim.exe");
         memreg_add_link(hkcu(), path(u"Foo.Doc\\shell").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell");
     },
     u"Foo.Doc", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc\n"
     u"  Registry link shell to \\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell: Kelvarin does not follow "
     u"links.\n"},
    {"ExtensionWhoseOpenWithProgidsIsALink",
     [] {
         put_text(hklm(), u"Victim\\OpenWithProgids", u"Victim.Name", u"");
         memreg_add_link(hkcu(), path(u".foo\\OpenWithProgids").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\OpenWithProgids");
     },
     u".foo", 0,
     u"HKEY_CURRENT_USER\\Software\\Classes\\.foo\n"
     u"  ProgID: none\n"
     u"  Registry link OpenWithProgids to \\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\OpenWithProgids: "
     u"Kelvarin does not follow links.\n"
     u"\nUser choice: none (no ProgId in HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     u"FileExts\\.foo\\UserChoice)\n"},
};

class ShowTable : public Show, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowTable, PrintsTheRegistrationExactly)
{
    GetParam().arrange();
    std::u16string before = both_roots();
    EXPECT_EQ(run({u"show", GetParam().argument}), GetParam().status);
    EXPECT_EQ(output(), GetParam().output);
    EXPECT_EQ(both_roots(), before);
    EXPECT_EQ(host_association_notices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Show, ShowTable, ::testing::ValuesIn(CASES), CaseName());

// A failed read at any registry call is reported and gives status 2; show
// never changes the registry and leaves no handle open.
TEST_F(Show, ReportsEveryFailedRead)
{
    CASES[0].arrange();
    CASES[4].arrange();
    put_text(hkcu(), u".foo\\OpenWithProgids", u"Foo.Doc", u"");
    const RegCall calls[] = {RegCall::open_key, RegCall::enum_key, RegCall::enum_value, RegCall::query_value,
                             RegCall::query_info_key};
    std::u16string before = both_roots();
    for (const char16_t* name : {u"Foo.Doc", u".foo"}) {
        std::uint64_t counts[std::size(calls)];
        for (std::size_t kind = 0; kind < std::size(calls); ++kind)
            counts[kind] = memreg_call_count(calls[kind]);
        console_reset();
        ASSERT_EQ(run({u"show", name}), 0) << narrow(output());
        for (std::size_t kind = 0; kind < std::size(calls); ++kind)
            counts[kind] = memreg_call_count(calls[kind]) - counts[kind];
        for (std::size_t kind = 0; kind < std::size(calls); ++kind) {
            for (std::uint64_t nth = 1; nth <= counts[kind]; ++nth) {
                SCOPED_TRACE(::testing::Message() << narrow(name) << " call kind " << kind << " number " << nth);
                memreg_clear_faults();
                memreg_add_fault({calls[kind], ERROR_ACCESS_DENIED, u"", nth});
                console_reset();
                EXPECT_EQ(run({u"show", name}), 2) << narrow(output());
                // A key that cannot say whether it is a link counts as one.
                bool reported = output().find(u"Error code: 5\n") != std::u16string::npos ||
                                output().find(u"link to (a target that could not be read)") != std::u16string::npos;
                EXPECT_TRUE(reported) << narrow(output());
                EXPECT_EQ(memreg_open_handles(), 0u);
            }
        }
    }
    memreg_clear_faults();
    EXPECT_EQ(both_roots(), before);
}

}  // namespace
