// show prints a registration from both roots, HKCU first, exactly as
// stored, and only reads.
#include <algorithm>

#include "commands/show_record.h"
#include "support.h"

namespace {

// Ends in a backslash so that a key name can be appended directly.
constexpr char16_t CLASSES[] = u"Software\\Classes\\";

// path(u".foo") gives "Software\Classes\.foo". The string is returned by value, so a c_str() taken
// from the result is valid only until the end of the calling expression; the calls below use it
// within that expression.
std::u16string path(std::u16string_view below) { return std::u16string(CLASSES) + std::u16string(below); }

constexpr char16_t FILE_EXTS[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// The user's choice for `ext` in one of Windows' two keys: "UserChoice"
// holds its ProgId value itself, "UserChoiceLatest" in its ProgId subkey.
void put_choice(std::u16string_view ext, std::u16string_view key, std::u16string_view progid)
{
    // For ".foo" and "UserChoiceLatest" the value goes to "FileExts\.foo\UserChoiceLatest\ProgId",
    // a key that has the same name as the value in it. For "UserChoice" the path stops at that
    // key.
    std::u16string key_path = FILE_EXTS + std::u16string(ext) + u"\\" + std::u16string(key);
    if (key == u"UserChoiceLatest")
        key_path += u"\\ProgId";
    put_string(hkcu(), key_path.c_str(), u"ProgId", progid);
}

// `key` is relative to Software\Classes, and an empty `name` stores the key's default value.
void put_text(RegKey root, std::u16string_view key, const char16_t* name, std::u16string_view text)
{
    put_string(root, path(key).c_str(), name, text);
}

class Show : public RegistryTest {
protected:
    // One string for both roots, so that comparing it before and after a run covers HKCU and HKLM
    // together. The "--" line keeps the parts apart, so a key that moved from one root to the
    // other would change the string.
    std::u16string both_roots() const { return user_dump(u"Software") + u"--\n" + memreg_dump(hklm(), u"Software"); }
};

// The texts of a document's messages, joined: each "text" member after
// "messages", its escapes read back.
std::u16string message_texts(const std::u16string& document)
{
    std::u16string texts;
    const std::u16string member = u"\"text\":\"";
    // Starting at the messages passes over a "text" member inside the record. If the marker is not
    // there, the inner find gives npos, the outer one finds nothing from that position, and the
    // result is empty.
    for (std::size_t at = document.find(member, document.find(u"\"messages\":[")); at != std::u16string::npos;
         at = document.find(member, at)) {
        at += member.size();
        // Stops at a quote that is not escaped, since the branch below takes a backslash together
        // with the character after it. The document must be well-formed JSON, because only a
        // closing quote ends the loop.
        while (document[at] != u'"') {
            char16_t unit = document[at++];
            if (unit == u'\\') {
                unit = document[at++];
                if (unit == u'n')
                    unit = u'\n';
                else if (unit == u't')
                    unit = u'\t';
                else if (unit == u'r')
                    unit = u'\r';
                else if (unit == u'u')
                    unit = static_cast<char16_t>(std::stoi(narrow(document.substr((at += 4) - 4, 4)), nullptr, 16));
            }
            texts.push_back(unit);
        }
    }
    return texts;
}

// Whether a --json record of show says that a part could not be read: a
// root whose key is not known or not read whole, or a user's choice not read.
bool marks_a_gap(const std::u16string& document)
{
    // Only the part before the messages is examined. Without messages, find gives npos and substr
    // keeps the whole document.
    std::u16string record = document.substr(0, document.find(u",\"messages\":["));
    // An extension registered in neither root also has "user_choice":null, as the ExtensionNowhere
    // row of JSON_CASES shows, so the answer means a gap only for names that are registered. A
    // choice that was read and found absent is an object with "progid":null and does not count.
    for (const char16_t* mark : {u"\"found\":null", u"\"complete\":false", u"\"user_choice\":null"}) {
        if (record.find(mark) != std::u16string::npos)
            return true;
    }
    return false;
}

// One row: `arrange` fills the registry, then show runs with `argument`. `arrange` is a plain
// function pointer, so the lambdas in the table cannot capture anything and use only literals,
// globals and the helpers above.
struct ShowCase {
    const char* name;
    void (*arrange)();
    const char16_t* argument;
    // 0 where at least one root holds the name, 2 where neither does.
    int status;
    std::u16string output;
};

const ShowCase CASES[] = {
    {"ProgIdWithAllItCanHold",
     [] {
         // The key's default value is printed as the friendly name. Strings appear as stored: the
         // reference "@foo.dll,-1" is not resolved, and %ProgramFiles% below is not expanded.
         put_text(hklm(), u"Foo.Doc", u"", u"Foo Document");
         put_text(hklm(), u"Foo.Doc", u"FriendlyTypeName", u"@foo.dll,-1");
         put_text(hklm(), u"Foo.Doc\\DefaultIcon", u"", u"foo.dll,0");
         put_text(hklm(), u"Foo.Doc\\shell", u"", u"edit");
         put_value(hklm(), path(u"Foo.Doc\\shell\\edit\\command").c_str(), u"", REG_EXPAND_SZ,
                   utf16_bytes(u"%ProgramFiles%\\foo.exe /e \"%1\""));
         put_text(hklm(), u"Foo.Doc\\shell\\open\\command", u"", u"foo.exe \"%1\"");
         put_text(hklm(), u"Foo.Doc\\shell\\open\\command", u"DelegateExecute", u"{1234}");
         // Two kinds of incomplete verb: print has no command key, while view has the key but no
         // default value in it. The output tells them apart as "no command key" and "no command".
         put_key(hklm(), path(u"Foo.Doc\\shell\\print").c_str());
         put_key(hklm(), path(u"Foo.Doc\\shell\\view\\command").c_str());
         // Names are compared ignoring case, so FOO.DOC counts as Foo.Doc. The next extension
         // refers to the ProgID by the name of a value under OpenWithProgids, and .baz names
         // another ProgID, so it is not listed.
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
         // The headings repeat the argument's spelling, foo.doc, and not the stored one. The roots
         // are not merged: print exists only in HKLM and is listed only in that block.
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
         // A default value that is not a string is shown by its type and size instead of its
         // contents.
         put_value(hkcu(), path(u"Foo.Doc").c_str(), u"", REG_DWORD, {1, 0, 0, 0});
         // Three bytes hold one whole UTF-16 unit, 0x0041, and a single byte more that is dropped,
         // so the icon prints as A.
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
         // The ProgID block at the end of the output follows this HKCU default value, Foo.Doc, and
         // not the user's choice, Machine.Doc. The "registered in" notes depend on the keys made
         // below: Foo.Doc in HKCU, Machine.Doc in HKLM and Gone.Doc in neither.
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
         // Nothing registers Machine.Doc, so no ProgID block follows the user choice. Of the two
         // choices only Latest.Doc is printed; Old.Doc is not mentioned.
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
         // UserChoice does not exist here, so the newer key has to be found without it.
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
         // Stored on UserChoiceLatest itself, while the choice is read from its ProgId subkey, so
         // Flat.Doc must not be printed.
         put_string(hkcu(), (FILE_EXTS + std::u16string(u".foo\\UserChoiceLatest")).c_str(), u"ProgId", u"Flat.Doc");
         // Creates the ProgId subkey without a ProgId value in it. The presence of the key alone
         // must not hide UserChoice.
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
         // A value under another name creates the key but leaves it without a default value. The
         // extension then counts as registered, with "ProgID: none" and status 0.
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
         // victim.exe and victim.ico would turn up in the output if show read through one of the
         // links below.
         put_text(hklm(), u"Victim\\shell\\open\\command", u"", u"victim.exe");
         put_text(hklm(), u"Victim\\DefaultIcon", u"", u"victim.ico");
         put_text(hklm(), u"Victim\\OpenWithProgids", u"Victim.Name", u"");
         put_text(hkcu(), u"Foo.Doc\\shell\\edit\\command", u"", u"edit.exe");
         // Link targets are written as kernel paths, in which \REGISTRY\MACHINE stands for
         // HKEY_LOCAL_MACHINE. The output repeats them in that form.
         memreg_add_link(hkcu(), path(u"Foo.Doc\\DefaultIcon").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\DefaultIcon");
         memreg_add_link(hkcu(), path(u"Foo.Doc\\shell\\open").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell\\open");
         // Here the link is the command key, one level below the verb. Print is still left out of
         // the verb lines and appears only as a link, just like open, whose own key is the link.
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
         // When the shell key itself is a link, neither a default verb nor "Verbs: none" is
         // printed. The link line is all that the block says about verbs.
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
         // Victim.Name would be listed under .foo if OpenWithProgids were read through the link.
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

// Show already derives from a googletest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ShowTable : public Show, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowTable, PrintsTheRegistrationExactly)
{
    GetParam().arrange();
    // Taken after the row has filled the registry, so that a difference at the end can come only
    // from show.
    std::u16string before = both_roots();
    EXPECT_EQ(run({u"show", GetParam().argument}), GetParam().status);
    EXPECT_EQ(output(), GetParam().output);
    EXPECT_EQ(both_roots(), before);
    // A command that only reads has no association change to announce.
    EXPECT_EQ(host_association_notices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Show, ShowTable, ::testing::ValuesIn(CASES), CaseName());

// A failed read at any registry call is reported and gives status 2; show
// never changes the registry and leaves no handle open.
TEST_F(Show, ReportsEveryFailedRead)
{
    // The first row gives Foo.Doc an icon, verbs and extensions that refer to it, so failures can
    // be tried on the reads behind those parts. It has to stay first in CASES.
    CASES[0].arrange();
    CASES[4].arrange();
    // The first row gives .foo no OpenWithProgids list, so this one lets the reading of a list
    // fail as well.
    put_text(hkcu(), u".foo\\OpenWithProgids", u"Foo.Doc", u"");
    const RegCall calls[] = {RegCall::open_key, RegCall::enum_key, RegCall::enum_value, RegCall::query_value,
                             RegCall::query_info_key};
    std::u16string before = both_roots();
    for (const char16_t* name : {u"Foo.Doc", u".foo"}) {
        // Holds the running totals at first, then their difference over one run without faults. A
        // kind called three times in that run is later made to fail at its first, second and third
        // call in turn.
        std::uint64_t counts[std::size(calls)];
        for (std::size_t kind = 0; kind < std::size(calls); ++kind)
            counts[kind] = memreg_call_count(calls[kind]);
        console_reset();
        // An ASSERT, because counts taken from a run that failed would not stand for the reads of
        // a complete one.
        ASSERT_EQ(run({u"show", name}), 0) << narrow(output());
        for (std::size_t kind = 0; kind < std::size(calls); ++kind)
            counts[kind] = memreg_call_count(calls[kind]) - counts[kind];
        console_reset();
        ASSERT_EQ(run({u"--json", u"show", name}), 0);
        // Without this check, a record that marked a gap even on success would pass the checks on
        // failed runs below.
        EXPECT_FALSE(marks_a_gap(output())) << narrow(output());
        for (std::size_t kind = 0; kind < std::size(calls); ++kind) {
            for (std::uint64_t nth = 1; nth <= counts[kind]; ++nth) {
                SCOPED_TRACE(::testing::Message() << narrow(name) << " call kind " << kind << " number " << nth);
                memreg_clear_faults();
                // A single fault per run: the call numbered `nth` among those of this kind,
                // counting from 1.
                memreg_add_fault({calls[kind], ERROR_ACCESS_DENIED, u"", nth});
                console_reset();
                EXPECT_EQ(run({u"show", name}), 2) << narrow(output());
                // A key that cannot say whether it is a link counts as one.
                bool reported = output().find(u"Error code: 5\n") != std::u16string::npos ||
                                output().find(u"link to (a target that could not be read)") != std::u16string::npos;
                // ERROR_ACCESS_DENIED has the value 5, which is the code looked for in the first
                // form of report.
                EXPECT_TRUE(reported) << narrow(output());
                EXPECT_EQ(memreg_open_handles(), 0u);
                // The same failure under --json: the record never claims what it could not read.
                std::u16string text = output();
                // The text run has used the fault up, so it is set again for the second run. The
                // same number hits the same read only if both modes call the registry in the same
                // order, which the comparison of messages below relies on.
                memreg_clear_faults();
                memreg_add_fault({calls[kind], ERROR_ACCESS_DENIED, u"", nth});
                console_reset();
                EXPECT_EQ(run({u"--json", u"show", name}), 2);
                EXPECT_TRUE(marks_a_gap(output())) << narrow(output());
                EXPECT_EQ(message_texts(output()), text);
                EXPECT_EQ(memreg_open_handles(), 0u);
            }
        }
    }
    // Removes the last fault, so that the closing dump is taken with none in force.
    memreg_clear_faults();
    EXPECT_EQ(both_roots(), before);
}

// Under --json the result is a record of what the text prints: strings
// whole, values of other types by type and bytes, each root in the order
// of the blocks, which root Windows uses, the user's choice and the ProgID
// an extension leads to.
struct JsonCase {
    const char* name;
    void (*arrange)();
    const char16_t* argument;
    int status;
    // Just the value of the "result" member. The test itself puts the command before it and the
    // start of the messages after it.
    std::u16string result;
};

const JsonCase JSON_CASES[] = {
    {"ProgIdInBothRootsWithEveryField",
     [] {
         // bytes_hex keeps the stored byte order, so the DWORD 1 is written as 01000000 and not as
         // 00000001.
         put_value(hkcu(), path(u"Foo.Doc").c_str(), u"", REG_DWORD, {1, 0, 0, 0});
         put_text(hkcu(), u"Foo.Doc", u"FriendlyTypeName", u"@foo.dll,-1");
         put_text(hkcu(), u"Foo.Doc\\DefaultIcon", u"", u"foo.dll,0");
         put_text(hkcu(), u"Foo.Doc\\shell", u"", u"edit");
         put_value(hkcu(), path(u"Foo.Doc\\shell\\edit\\command").c_str(), u"", REG_EXPAND_SZ,
                   utf16_bytes(u"%ProgramFiles%\\foo.exe /e \"%1\""));
         put_text(hkcu(), u"Foo.Doc\\shell\\open\\command", u"", u"foo.exe \"%1\"");
         put_text(hkcu(), u"Foo.Doc\\shell\\open\\command", u"DelegateExecute", u"{1234}");
         // In the record both incomplete verbs have a null command. Only command_key tells them
         // apart: false for print, true for view.
         put_key(hkcu(), path(u"Foo.Doc\\shell\\print").c_str());
         put_key(hkcu(), path(u"Foo.Doc\\shell\\view\\command").c_str());
         put_text(hkcu(), u".foo", u"", u"FOO.DOC");
         put_text(hkcu(), u".bar\\OpenWithProgids", u"Foo.Doc", u"");
         // .baz refers to the ProgID by its default value and, in other capitals, by its list. It
         // still gives one entry, with both fields true.
         put_text(hkcu(), u".baz", u"", u"Foo.Doc");
         put_text(hkcu(), u".baz\\OpenWithProgids", u"foo.doc", u"");
         // The shell key above this one has no default value, so default_verb is null for HKLM,
         // where the text would name open as the default.
         put_value(hklm(), path(u"Foo.Doc\\shell\\open\\command").c_str(), u"", REG_BINARY, {0xde, 0xad, 0x0f});
         // A value without bytes is still a value: the icon is an object with an empty bytes_hex,
         // where null would mean that there is none. The type is written as an unsigned decimal,
         // 4294967295.
         put_value(hklm(), path(u"Foo.Doc\\DefaultIcon").c_str(), u"", 0xFFFFFFFFu, {});
     },
     u"Foo.Doc", 0,
     uR"({"name":"Foo.Doc","kind":"progid","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc","found":true,)"
     uR"("friendly_name":{"type":4,"bytes_hex":"01000000"},"friendly_type_name":"@foo.dll,-1","icon":"foo.dll,0",)"
     uR"("shell_key":true,"default_verb":"edit","verbs":[)"
     uR"({"name":"edit","command_key":true,"command":"%ProgramFiles%\\foo.exe /e \"%1\"","delegate_execute":null},)"
     uR"({"name":"open","command_key":true,"command":"foo.exe \"%1\"","delegate_execute":"{1234}"},)"
     uR"({"name":"print","command_key":false,"command":null,"delegate_execute":null},)"
     uR"({"name":"view","command_key":true,"command":null,"delegate_execute":null}],"links":[],)"
     uR"("extensions":[{"extension":".bar","default_value":false,"open_with_progids":true},)"
     uR"({"extension":".baz","default_value":true,"open_with_progids":true},)"
     uR"({"extension":".foo","default_value":true,"open_with_progids":false}],"complete":true},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Doc","found":true,)"
     uR"("friendly_name":null,"friendly_type_name":null,"icon":{"type":4294967295,"bytes_hex":""},)"
     uR"("shell_key":true,"default_verb":null,"verbs":[)"
     uR"({"name":"open","command_key":true,"command":{"type":3,"bytes_hex":"dead0f"},"delegate_execute":null}],)"
     uR"("links":[],"extensions":[],"complete":true}],"priority":"HKCU"})"},
    {"ProgIdOnlyInHklmWithLinkedKeys",
     [] {
         put_text(hklm(), u"Victim\\shell\\open\\command", u"", u"victim.exe");
         // The quotes in the name check that strings are escaped in the record.
         put_text(hklm(), u"Foo.Doc", u"", u"Foo \"Document\"");
         // A linked shell key is recorded under "links" with its target, while shell_key is false
         // and the verbs stay empty, so the record does not present the target's verbs as those of
         // Foo.Doc.
         memreg_add_link(hklm(), path(u"Foo.Doc\\shell").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell");
     },
     u"Foo.Doc", 0,
     uR"({"name":"Foo.Doc","kind":"progid","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc","found":false},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Doc","found":true,)"
     uR"("friendly_name":"Foo \"Document\"","friendly_type_name":null,"icon":null,"shell_key":false,)"
     uR"("default_verb":null,"verbs":[],)"
     uR"("links":[{"key":"shell","target":"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\shell"}],)"
     uR"("extensions":[],"complete":true}],"priority":"HKLM"})"},
    {"ProgIdNowhere", [] {}, u"Foo.Doc", 2,
     uR"({"name":"Foo.Doc","kind":"progid","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc","found":false},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Doc","found":false}],"priority":null})"},
    {"ExtensionInBothRootsLeadingToAProgId",
     [] {
         // "leads_to" follows this default value, so it holds the whole record of Foo.Doc although
         // the user's choice below is Machine.Doc.
         put_text(hkcu(), u".foo", u"", u"Foo.Doc");
         put_text(hkcu(), u".foo\\OpenWithProgids", u"Gone.Doc", u"");
         // Machine.Doc is created in both roots below, so its registered_in lists HKCU and then
         // HKLM. Gone.Doc, created in neither, gets an empty list.
         put_text(hkcu(), u".foo\\OpenWithProgids", u"Machine.Doc", u"");
         put_text(hklm(), u".foo", u"", u"Machine.Doc");
         put_text(hklm(), u".foo", u"Content Type", u"text/foo");
         // Not a string, so perceived_type becomes an object with type and bytes, while
         // content_type beside it stays a plain string.
         put_value(hklm(), path(u".foo").c_str(), u"PerceivedType", REG_DWORD, {2, 0, 0, 0});
         put_text(hklm(), u"Machine.Doc", u"", u"m");
         put_text(hkcu(), u"Machine.Doc", u"", u"m");
         put_text(hkcu(), u"Foo.Doc\\shell\\open\\command", u"", u"foo.exe");
         put_choice(u".foo", u"UserChoiceLatest", u"Machine.Doc");
     },
     u".foo", 0,
     uR"({"name":".foo","kind":"extension","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\.foo","found":true,"default":"Foo.Doc",)"
     uR"("progid":{"name":"Foo.Doc","registered_in":["HKCU"]},"content_type":null,"perceived_type":null,)"
     uR"("open_with_progids":[{"name":"Gone.Doc","registered_in":[]},)"
     uR"({"name":"Machine.Doc","registered_in":["HKCU","HKLM"]}],"links":[],"complete":true},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo","found":true,"default":"Machine.Doc",)"
     uR"("progid":{"name":"Machine.Doc","registered_in":["HKCU","HKLM"]},"content_type":"text/foo",)"
     uR"("perceived_type":{"type":4,"bytes_hex":"02000000"},"open_with_progids":[],"links":[],"complete":true}],)"
     uR"("user_choice":{"progid":"Machine.Doc","key":"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\)"
     uR"(CurrentVersion\\Explorer\\FileExts\\.foo\\UserChoiceLatest\\ProgId"},)"
     uR"("leads_to":{"name":"Foo.Doc","kind":"progid","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\Foo.Doc","found":true,"friendly_name":null,)"
     uR"("friendly_type_name":null,"icon":null,"shell_key":true,"default_verb":null,"verbs":[)"
     uR"({"name":"open","command_key":true,"command":"foo.exe","delegate_execute":null}],"links":[],)"
     uR"("extensions":[{"extension":".foo","default_value":true,"open_with_progids":false}],"complete":true},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo.Doc","found":false}],)"
     uR"("priority":"HKCU"}})"},
    {"ExtensionWithoutAProgIdAndALinkedList",
     [] {
         // The bytes are the letter A and two terminators, but REG_MULTI_SZ is not taken as a
         // single string. The record gives type 7 with the raw bytes, and progid is null.
         put_value(hkcu(), path(u".foo").c_str(), u"", REG_MULTI_SZ, {0x41, 0, 0, 0, 0, 0});
         put_text(hklm(), u"Victim\\OpenWithProgids", u"Victim.Name", u"");
         memreg_add_link(hkcu(), path(u".foo\\OpenWithProgids").c_str(),
                         u"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\OpenWithProgids");
         // An empty string is a stored value, so "default" is "" and not null, yet it names no
         // ProgID. As neither root supplies a name, leads_to is null.
         put_text(hklm(), u".foo", u"", u"");
     },
     u".foo", 0,
     uR"({"name":".foo","kind":"extension","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\.foo","found":true,)"
     uR"("default":{"type":7,"bytes_hex":"410000000000"},"progid":null,"content_type":null,"perceived_type":null,)"
     uR"("open_with_progids":[],)"
     uR"("links":[{"key":"OpenWithProgids","target":"\\REGISTRY\\MACHINE\\Software\\Classes\\Victim\\OpenWithProgids"}],)"
     uR"("complete":true},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo","found":true,"default":"",)"
     uR"("progid":null,"content_type":null,"perceived_type":null,"open_with_progids":[],"links":[],"complete":true}],)"
     uR"("user_choice":{"progid":null,"key":"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\)"
     uR"(Explorer\\FileExts\\.foo\\UserChoice"},"leads_to":null})"},
    {"ExtensionNowhere", [] {}, u".foo", 2,
     uR"({"name":".foo","kind":"extension","roots":[)"
     uR"({"root":"HKCU","key":"HKEY_CURRENT_USER\\Software\\Classes\\.foo","found":false},)"
     uR"({"root":"HKLM","key":"HKEY_LOCAL_MACHINE\\Software\\Classes\\.foo","found":false}],)"
     uR"("user_choice":null,"leads_to":null})"},
};

// A googletest fixture has one parameter type, so the rows of JsonCase need a class apart from
// ShowTable.
class ShowJsonTable : public Show, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(ShowJsonTable, RecordsWhatTheTextPrints)
{
    GetParam().arrange();
    EXPECT_EQ(run({u"show", GetParam().argument}), GetParam().status);
    // Kept before the console is reset, for comparison with the messages of the --json run.
    std::u16string text = output();
    console_reset();
    EXPECT_EQ(run({u"--json", u"show", GetParam().argument}), GetParam().status);
    std::u16string start = u"{\"command\":\"show\",\"result\":" + GetParam().result + u",\"messages\":[";
    // Compares the document only up to the opening of its messages, so a mismatch here is in the
    // record itself. The message texts are checked separately below.
    EXPECT_EQ(output().substr(0, start.size()), start) << narrow(output());
    // The record carries no text: every line is still a message, in order.
    EXPECT_EQ(message_texts(output()), text);
}

// The prefix is the same as for the first table; the full test names still differ because they
// include the suite name.
INSTANTIATE_TEST_SUITE_P(Show, ShowJsonTable, ::testing::ValuesIn(JSON_CASES), CaseName());

TEST(ShowRecord, WritesEachByteAsTwoLowercaseDigits)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::u16string hex;
    };
    // Bytes below 0x10 must keep their leading zero. Without it, 0x0f 0xf0 would come out as
    // "ff0", and the digits could no longer be split into bytes.
    const Case cases[] = {
        {{}, u""},
        {{0x00}, u"00"},
        {{0x0f, 0xf0, 0xa5, 0xff, 0x10}, u"0ff0a5ff10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes_hex(c.bytes), c.hex);
}

}  // namespace
