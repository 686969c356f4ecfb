/*
 * Runs argument lists through run_command_line and run, and checks the console text, the exit
 * status and whether the registry was called. The grammar is covered by tables: a GrammarCase goes
 * in, the fixture builds argv from it, and expect_output compares the result, handing a trailing
 * USAGE marker on to expect_usage. The plain tests after the tables loop over their own cases, so
 * they reset the registry, console or host between rounds to keep one round's state out of the
 * next. The string constants are built at start-up from top to bottom, so a constant has to stand
 * below the ones it uses.
 */
#include <algorithm>

#include "app/version.h"
#include "support.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

// A marker, not text the program prints. expect_output cuts it off the end of an expected string
// and has expect_usage check what is left of the output, so the long usage text is spelt in one
// place. It is recognised only at the very end of a string.
const std::u16string USAGE = u"<usage>";
const std::u16string ADMIN_MODIFY = administrator_needed();
const std::u16string ADMIN_COPY = u"Error: You need to run this program as an administrator to copy to HKLM.\n";
const std::u16string ADMIN_DUPLICATE =
    u"Error: You need to run this program as an administrator to duplicate in HKLM.\n";

// Checks that the usage text was printed, with the program name in its
// example line, and nothing else.
void expect_usage(const std::u16string& out, const char16_t* program)
{
    // Neighbouring literals join into one before the plus is applied, so the array holds four
    // strings: the title with the version, the underline, everything from the command list through
    // the example line, and the closing line. Text is matched without gaps inside a piece, so a
    // comma added or removed here changes how strict the check is.
    const std::u16string pieces[] = {
        u"\nKelvarin v" KELVARIN_SHORT_VERSION,
        u"\n====================================\n\n",
        u"Available command line arguments:\n\n<search-term> [HKLM|HKCU]\n\ndelete [HKLM|HKCU] <ProgID> \n"
        u"export [HKLM|HKCU] <ProgID>\ncopy [HKLM|HKCU] <ProgID>\n\nrename [HKLM|HKCU] <ProgID> <NewProgID>\n"
        u"duplicate [HKLM|HKCU] <ProgID> <NewProgID>\n\nregister [HKLM|HKCU] <ProgID> <path> [arguments]\n"
        u"\nrestore <backup-file>\nshow <ProgID or .ext>\ncheck [HKLM|HKCU]\nbackups [<ProgID>]\n"
        u"\nassociate [HKLM|HKCU] <.ext> <ProgID>\nunassociate [HKLM|HKCU] <.ext> <ProgID>\n"
        u"\nExample: \"" +
            std::u16string(program) + u" Edge\" lists all ProgID's and executable paths related to Edge\n\n",
        u"For more information see README.md, which comes with kelvarin.exe in its zip file.\n",
    };
    // With position 0, rfind can match only at the very start, which makes this a starts-with
    // test. The loop below uses find, which would accept other text in front of the title.
    EXPECT_EQ(out.rfind(pieces[0], 0), 0u) << narrow(out);
    std::size_t at = 0;
    for (const std::u16string& piece : pieces) {
        // Each search starts where the piece before it ended, so the pieces must appear in the
        // array's order and cannot overlap. A gap between two pieces is accepted here; only the
        // start and the end of the output are pinned down, by the checks before and after the
        // loop.
        std::size_t found = out.find(piece, at);
        // This has to stop the function: going on with npos would make the next start position
        // meaningless. ASSERT returns from expect_usage alone, and the calling test carries on
        // with its next statement.
        ASSERT_NE(found, std::u16string::npos) << "missing: " << narrow(piece) << "\nin: " << narrow(out);
        at = found + piece.size();
    }
    EXPECT_EQ(at, out.size()) << "after the closing line: " << narrow(out.substr(at));
    // The usage text lists the commands without their flag. The flag is named by the refusals of
    // single commands, such as COPY_TAKES, and by the help of single commands.
    EXPECT_EQ(out.find(u"-force"), std::u16string::npos);
}

// Checks `out` against `expected`, which may end in USAGE: then the text
// before it comes first, and the usage text follows.
void expect_output(const std::u16string& out, const std::u16string& expected, const char16_t* program)
{
    // The size test must come first. The marker has 7 characters, so for an expected text of 3 the
    // unsigned difference 3 - 7 would wrap to a huge position and compare would throw. A text
    // without the marker at its end must equal the whole output.
    if (expected.size() < USAGE.size() || expected.compare(expected.size() - USAGE.size(), USAGE.size(), USAGE) != 0) {
        EXPECT_EQ(out, expected);
        return;
    }
    // For an expected text that is USAGE alone this is empty, and the whole output must then be
    // the usage text.
    std::u16string before = expected.substr(0, expected.size() - USAGE.size());
    // An ASSERT because the substr below needs it: if the output were shorter than the text
    // expected before the usage, substr would throw out_of_range instead of reporting a readable
    // difference.
    ASSERT_EQ(out.substr(0, before.size()), before) << narrow(out);
    expect_usage(out.substr(before.size()), program);
}

// A command word with a count it does not take: the command, what it
// takes, then the usage text.
std::u16string takes(const std::u16string& text) { return u"Error: " + text + u".\n" + USAGE; }
// The text passed in ends without a full stop, since takes adds it along with the line break and
// the marker. The result is 'Error: delete takes a root and a ProgID: delete HKLM|HKCU <ProgID>.'
// followed by the usage text.
const std::u16string DELETE_TAKES = takes(u"delete takes a root and a ProgID: delete HKLM|HKCU <ProgID>");
const std::u16string COPY_TAKES = takes(u"copy takes a root and a ProgID: copy HKLM|HKCU <ProgID> [-force]");
const std::u16string EXPORT_TAKES = takes(u"export takes a root and a ProgID: export HKLM|HKCU <ProgID>");
const std::u16string REGISTER_TAKES =
    takes(u"register takes a root, a ProgID and a command line: register HKLM|HKCU <ProgID> <command line> "
          u"[-force]");
const std::u16string RENAME_TAKES =
    takes(u"rename takes a root, a ProgID and a new ProgID: rename HKLM|HKCU <ProgID> <NewProgID> [-force]");
const std::u16string DUPLICATE_TAKES =
    takes(u"duplicate takes a root, a ProgID and a new ProgID: duplicate HKLM|HKCU <ProgID> <NewProgID> [-force]");
const std::u16string RESTORE_TAKES = takes(u"restore takes a backup file: restore <backup-file> [-force]");
const std::u16string SHOW_TAKES = takes(u"show takes a ProgID or an extension: show <ProgID>|<.ext>");
const std::u16string CHECK_TAKES = takes(u"check takes at most a root: check [HKLM|HKCU]");
const std::u16string BACKUPS_TAKES = takes(u"backups takes at most a ProgID or a key below one: backups [<ProgID>]");

// A first word that is no command, with more than a root after it.
std::u16string unknown(const std::u16string& word, const std::u16string& suggestion = {})
{
    // The word is shown as it was typed, so DELET stays in capitals. What follows it decides
    // whether it is refused at all: 'Foo HKCU' is a search, while 'Foo HKU', 'Foo HKCU x' and
    // 'Foo' with an empty second word are refused, because HKU and the empty word are not roots
    // and x is one word too many.
    std::u16string text = u"Unknown command '" + word + u"'.\n";
    // Worked distances from the near-miss table: ocyp is two swaps from copy, and dexxte is two
    // replacements from delete, so both get a suggestion; dexxxe needs three and gets none. cow is
    // two edits from copy (w to p, add y) and two from show (c to h, add s), and copy wins because
    // the usage text lists it first.
    if (!suggestion.empty())
        text += u"Did you mean '" + suggestion + u"'?\n";
    return text + USAGE;
}

// One row of the grammar tables: a command line, the administrator state it runs under, and
// everything that must be seen afterwards. The tables use designated initializers, which C++
// requires in the order of the members, so reordering members here breaks every row.
struct GrammarCase {
    // The words after the program name, which the test puts in front itself. These are bare
    // pointers, so what they point to must outlive the test: literals, or c_str() of constants at
    // namespace scope such as LONG_PROGID, never of a temporary string.
    std::vector<const char16_t*> words;
    bool administrator;
    std::u16string output;  // ending in USAGE: what comes before the usage text
    // In these tables 0 means a help switch was answered, 1 that the line was refused or held no
    // words, and 2 that the command or search ran and found no key to work on.
    int status;
    // Held apart from the status so that a refusal that reads the registry first fails its case
    // even when its text and status are right. In these tables it is true exactly where the status
    // is 2.
    bool touches_registry;
};

// The grammar's table runs on a registry without classes keys.
class DispatcherGrammar : public RegistryTest, public ::testing::WithParamInterface<GrammarCase> {
protected:
    // With nothing stored, a line that gets through the grammar ends in a missing-key message and
    // status 2, so a row can tell 'accepted' from 'refused' without preparing data for the
    // command.
    DispatcherGrammar() : RegistryTest(ClassesLayout::empty) {}
};

// The rows together fix the order of the checks: number of words, root, administrator, names,
// registry. 'DELETE HKLM' without administrator rights reports the missing word; 'delete XYZ Foo'
// reports the root; 'register HKLM X -force' reports the missing rights and not the misplaced
// flag. Moving a check in the dispatcher changes which message such a line gets, since one refusal
// is printed and the later checks are not reached.
TEST_P(DispatcherGrammar, RefusesOrRunsAsTheGrammarSays)
{
    const GrammarCase& c = GetParam();
    // Set in every case, also where the command does not care, so that no row depends on the
    // fixture's default. It must come before the run, which asks for it.
    host_set_administrator(c.administrator);
    // argv[0] is the program name and is repeated in the example line of the usage text, so it
    // must match the name given to expect_output below. No null pointer ends the array; its length
    // reaches the dispatcher as argc alone.
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    int status = run_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(status, c.status);
    expect_output(output(), c.output, u"kelvarin.exe");
    // Compares two truth values: whether there was a call at all, not how many. It relies on the
    // count still being zero when the test body starts, so setup that made counted calls would
    // fail the rows that expect none.
    EXPECT_EQ(memreg_call_count(RegCall::any) > 0, c.touches_registry);
}

const std::u16string MISSING_FOO = key_missing(u"Software\\Classes\\Foo");
const std::u16string LONG_PROGID(494, u'p');  // its key path is 511 characters
// One character more: 17 + 495 = 512, which is refused before the registry is called. Together
// with LONG_PROGID it pins the limit from both sides.
const std::u16string TOO_LONG_PROGID(495, u'p');
// The ProgID's own key path has only 17 + 476 = 493 characters and would pass. register also
// writes a command key below it, whose path is 19 characters longer, and that makes 512. So
// register has to measure the deepest path it will write and not just the ProgID's.
const std::u16string LONG_COMMAND_PROGID(476, u'p');  // its command key path is 512 characters

// Both tails begin with the quote that closes the name, so a row reads as prefix, name, tail. For
// an empty name the prefix meets the tail directly and the message shows two quotes with nothing
// between them.
const std::u16string BAD_NAME_TAIL =
    u"': it must not be empty, begin or end with a backslash, or hold two backslashes in a row.\n";
const std::u16string TOO_LONG_TAIL = u"': its registry path would be longer than 511 characters.\n";

// A search of both roots, or of HKCU alone, in a registry without classes.
std::u16string no_classes_both(const std::u16string& term)
{
    // A missing classes key in HKLM does not end the search: HKCU is still searched, and each root
    // prints its heading, its open error and its own 'No results' line. The status of such a
    // search is 2.
    return u"\nHKEY_LOCAL_MACHINE\n==================\n" +
           messages::classes_key_unopened(u"SOFTWARE\\Classes", ERROR_FILE_NOT_FOUND) +
           u"\nNo results found in HKEY_LOCAL_MACHINE for '" + term + u"'.\n\nHKEY_CURRENT_USER\n=================\n" +
           messages::classes_key_unopened(u"Software\\Classes", ERROR_FILE_NOT_FOUND) +
           u"\nNo results found in HKEY_CURRENT_USER for '" + term + u"'.\n";
}

std::u16string no_classes_hkcu(const std::u16string& term)
{
    // The key is spelt SOFTWARE\Classes here, while the search of both roots spells it
    // Software\Classes for the same HKCU. The registry ignores case but the comparison of the
    // output does not, so this text cannot be shared with the second half of no_classes_both.
    return u"\nHKEY_CURRENT_USER\n=================\n" +
           messages::classes_key_unopened(u"SOFTWARE\\Classes", ERROR_FILE_NOT_FOUND) +
           u"\nNo results found in HKEY_CURRENT_USER for '" + term + u"'.\n";
}

const std::u16string NO_CLASSES_BOTH = no_classes_both(u"Foo");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {}, .administrator = true, .output = USAGE, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete"}, .administrator = true, .output = DELETE_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"DELETE", u"HKLM"}, .administrator = false, .output = DELETE_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"delete", u"HKCU", u"Foo", u"extra"}, .administrator = true, .output = DELETE_TAKES,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete", u"XYZ", u"Foo"}, .administrator = false,
                    .output = u"Invalid root key: XYZ. Use HKLM or HKCU.\n", .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete", u"hklm", u"Foo"}, .administrator = false, .output = ADMIN_MODIFY, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"delete", u"hklm", u"Foo"}, .administrator = true, .output = MISSING_FOO, .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"Delete", u"hkcu", u"Foo"}, .administrator = false, .output = MISSING_FOO, .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"copy", u"XYZ", u"Foo"}, .administrator = true,
                    .output = u"Invalid source root key: XYZ. Use HKLM or HKCU.\n", .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"copy", u"HKCU", u"Foo"}, .administrator = false, .output = ADMIN_COPY, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"copy", u"HKCU", u"Foo", u"-force", u"x"}, .administrator = true, .output = COPY_TAKES,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"copy", u"HKCU"}, .administrator = true, .output = COPY_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"export", u"HKLM"}, .administrator = false, .output = EXPORT_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"export", u"HKLM", u"Foo", u"x"}, .administrator = false, .output = EXPORT_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"Foo"}, .administrator = true, .output = REGISTER_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKLM", u"Foo", u"app.exe"}, .administrator = false, .output = ADMIN_MODIFY,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"Foo", u"a", u"b", u"c"}, .administrator = true, .output = REGISTER_TAKES,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKCU", u"Foo"}, .administrator = true, .output = RENAME_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKLM", u"Foo", u"Bar"}, .administrator = false, .output = ADMIN_MODIFY,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKX", u"Foo", u"Bar"}, .administrator = false,
                    .output = u"Invalid root key: HKX. Use HKLM or HKCU.\n", .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"duplicate", u"HKCU", u"Foo", u"Bar", u"-force", u"extra"}, .administrator = true,
                    .output = DUPLICATE_TAKES, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"duplicate", u"HKLM", u"Foo", u"Bar"}, .administrator = false, .output = ADMIN_DUPLICATE,
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"restore"}, .administrator = true, .output = RESTORE_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"Show", u"txtfile", u".txt"}, .administrator = true, .output = SHOW_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"check", u"HKCU", u"x"}, .administrator = true, .output = CHECK_TAKES, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"backups", u"Foo", u"x"}, .administrator = true, .output = BACKUPS_TAKES, .status = 1,
                    .touches_registry = false}));

// Names that cannot become a key path are refused with status 1 before any registry call. The rows
// cover an empty name, a backslash alone, in front, at the end and doubled, and the length limit
// from both sides. rename and duplicate check two names and say which one is wrong, 'ProgID' or
// 'new ProgID'; a trailing -force does not get a bad name through.
INSTANTIATE_TEST_SUITE_P(
    KeyNames, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {u"delete", u"HKCU", u""}, .administrator = true,
                    .output = u"Error: Invalid ProgID '" + BAD_NAME_TAIL, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete", u"HKCU", u"\\"}, .administrator = true,
                    .output = u"Error: Invalid ProgID '\\" + BAD_NAME_TAIL, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete", u"HKCU", u"\\Foo"}, .administrator = true,
                    .output = u"Error: Invalid ProgID '\\Foo" + BAD_NAME_TAIL, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"delete", u"HKCU", u"Foo\\"}, .administrator = true,
                    .output = u"Error: Invalid ProgID 'Foo\\" + BAD_NAME_TAIL, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"export", u"HKCU", u"Foo\\\\Bar"}, .administrator = true,
                    .output = u"Error: Invalid ProgID 'Foo\\\\Bar" + BAD_NAME_TAIL, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"delete", u"HKCU", LONG_PROGID.c_str()}, .administrator = true,
                    .output = key_missing(u"Software\\Classes\\" + LONG_PROGID), .status = 2, .touches_registry = true},
        GrammarCase{.words = {u"delete", u"HKCU", TOO_LONG_PROGID.c_str()}, .administrator = true,
                    .output = u"Error: Invalid ProgID '" + TOO_LONG_PROGID + TOO_LONG_TAIL, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", LONG_COMMAND_PROGID.c_str(), u"app.exe"}, .administrator = true,
                    .output = u"Error: Invalid ProgID '" + LONG_COMMAND_PROGID + TOO_LONG_TAIL, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKCU", u"Foo", u""}, .administrator = true,
                    .output = u"Error: Invalid new ProgID '" + BAD_NAME_TAIL, .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"duplicate", u"HKCU", u"Foo", u"Bar\\", u"-force"}, .administrator = true,
                    .output = u"Error: Invalid new ProgID 'Bar\\" + BAD_NAME_TAIL, .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"duplicate", u"HKCU", u"", u"Bar"}, .administrator = true,
                    .output = u"Error: Invalid ProgID '" + BAD_NAME_TAIL, .status = 1, .touches_registry = false}));

std::u16string misplaced_flag(const std::u16string& label, const std::u16string& word)
{
    // The word is repeated as typed, because the flag is recognised in any case: -forcE is refused
    // and shown as -forcE. The label tells which place it stood in. In 'rename HKCU -force Bar
    // -force' that is the ProgID; the last word there is a proper flag and does not excuse the
    // first.
    return u"Error: Invalid " + label + u" '" + word + u"': -force is the flag, and it goes last.\n";
}

// -force in a name's or the open command's place is the flag typed too
// early: it would name a key or become the command.
INSTANTIATE_TEST_SUITE_P(
    FlagTypedEarly, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {u"delete", u"HKCU", u"-force"}, .administrator = true,
                    .output = misplaced_flag(u"ProgID", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"copy", u"HKCU", u"-FORCE"}, .administrator = true,
                    .output = misplaced_flag(u"ProgID", u"-FORCE"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"export", u"HKLM", u"-Force"}, .administrator = false,
                    .output = misplaced_flag(u"ProgID", u"-Force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"duplicate", u"HKCU", u"X", u"-force", u"Y"}, .administrator = true,
                    .output = misplaced_flag(u"new ProgID", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKCU", u"Foo", u"-forcE"}, .administrator = true,
                    .output = misplaced_flag(u"new ProgID", u"-forcE"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"rename", u"HKCU", u"-force", u"Bar", u"-force"}, .administrator = true,
                    .output = misplaced_flag(u"ProgID", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"-force", u"app.exe %1"}, .administrator = true,
                    .output = misplaced_flag(u"ProgID", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"X", u"-force", u"foo.exe %1"}, .administrator = true,
                    .output = misplaced_flag(u"open command", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"X", u"-FORCE"}, .administrator = true,
                    .output = misplaced_flag(u"open command", u"-FORCE"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"X", u"-force", u"-force"}, .administrator = true,
                    .output = misplaced_flag(u"open command", u"-force"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"show", u"-force"}, .administrator = true,
                    .output = misplaced_flag(u"name", u"-force"), .status = 1, .touches_registry = false},
        // The gate still comes first.
        GrammarCase{.words = {u"register", u"HKLM", u"X", u"-force"}, .administrator = false, .output = ADMIN_MODIFY,
                    .status = 1, .touches_registry = false}));

// The open command's one-argument form, for each shell, as the refusal of
// a sixth word that is not -force shows it.
std::u16string split_command(const std::u16string& extra, const std::u16string& cmd, const std::u16string& ps7,
                             const std::u16string& ps5)
{
    return u"Error: register takes the whole open command as one argument; '" + extra +
           u"' would be left out. Type it as one:\n"
           u"  cmd:                     kelvarin register " +
           cmd +
           u"\n"
           u"  PowerShell 7.3 or later: kelvarin register " +
           ps7 +
           u"\n"
           u"  Windows PowerShell 5.1:  kelvarin register " +
           ps5 + u"\n";
}

// register writes argv[4] alone: a sixth word would be dropped.
INSTANTIATE_TEST_SUITE_P(
    OneOpenCommand, DispatcherGrammar,
    ::testing::Values(
        // The usage line read as <path> [arguments].
        GrammarCase{.words = {u"register", u"HKCU", u"Foo.One", u"C:\\Program Files\\Foo\\foo.exe", u"%1"},
                    .administrator = true,
                    .output = split_command(u"%1",
                                            u"HKCU Foo.One \"\\\"C:\\Program Files\\Foo\\foo.exe\\\" \\\"%1\\\"\"",
                                            u"HKCU Foo.One '\"C:\\Program Files\\Foo\\foo.exe\" \"%1\"'",
                                            u"HKCU Foo.One '\\\"C:\\Program Files\\Foo\\foo.exe\\\" \\\"%1\\\"'"),
                    .status = 1, .touches_registry = false},
        // As Windows PowerShell 5.1 splits '"C:\Program Files\App\app.exe" "%1"'.
        GrammarCase{.words = {u"register", u"hkcu", u"Foo", u"C:\\Program", u"Files\\App\\app.exe %1"},
                    .administrator = true,
                    .output = split_command(u"Files\\App\\app.exe %1",
                                            u"hkcu Foo \"C:\\Program \\\"Files\\App\\app.exe %1\\\"\"",
                                            u"hkcu Foo 'C:\\Program \"Files\\App\\app.exe %1\"'",
                                            u"hkcu Foo 'C:\\Program \\\"Files\\App\\app.exe %1\\\"'"),
                    .status = 1, .touches_registry = false},
        // A ProgID with a blank, an apostrophe, a backslash before a quote, %L.
        GrammarCase{.words = {u"register", u"HKCU", u"My Doc", u"C:\\It's\\app.exe", u"C:\\out dir\\"},
                    .administrator = true,
                    .output = split_command(u"C:\\out dir\\",
                                            u"HKCU \"My Doc\" \"C:\\It's\\app.exe \\\"C:\\out dir\\\\\\\"\"",
                                            u"HKCU 'My Doc' 'C:\\It''s\\app.exe \"C:\\out dir\\\"'",
                                            u"HKCU 'My Doc' 'C:\\It''s\\app.exe \\\"C:\\out dir\\\\\\\"'"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"Foo", u"app.exe", u"%l"}, .administrator = true,
                    .output = split_command(u"%l", u"HKCU Foo \"app.exe \\\"%l\\\"\"",
                                            u"HKCU Foo 'app.exe \"%l\"'", u"HKCU Foo 'app.exe \\\"%l\\\"'"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"register", u"HKCU", u"Foo", u"foo.exe", u"--quiet"}, .administrator = true,
                    .output = split_command(u"--quiet", u"HKCU Foo \"foo.exe --quiet\"", u"HKCU Foo 'foo.exe --quiet'",
                                            u"HKCU Foo 'foo.exe --quiet'"),
                    .status = 1, .touches_registry = false},
        // Other commands keep ignoring another last word.
        GrammarCase{.words = {u"copy", u"HKCU", u"Foo", u"yes"}, .administrator = true,
                    .output = u"Failed to open source key: Software\\Classes\\Foo. Error code: 2\n", .status = 2,
                    .touches_registry = true}));

// A first word that is no command is a search term, alone or with a root;
// with anything else after it the line is a mistyped command.
INSTANTIATE_TEST_SUITE_P(
    Terms, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {u"Foo"}, .administrator = true, .output = NO_CLASSES_BOTH, .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"Foo", u"HKU"}, .administrator = true, .output = unknown(u"Foo"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"Foo", u"x", u"y", u"z"}, .administrator = true, .output = unknown(u"Foo"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"Foo", u"HKCU", u"x"}, .administrator = true, .output = unknown(u"Foo"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"Foo", u""}, .administrator = true, .output = unknown(u"Foo"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"delete-me", u"hkcu"}, .administrator = false, .output = no_classes_hkcu(u"delete-me"),
                    .status = 2, .touches_registry = true}));

// A mistyped command names the command word nearest to it, within two
// edits (a swap of neighbours is one), ignoring case; a tie goes to the
// word that comes first in the usage text's order.
INSTANTIATE_TEST_SUITE_P(
    NearMisses, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {u"delet", u"HKCU", u"X"}, .administrator = true, .output = unknown(u"delet", u"delete"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"DELET", u"HKLM", u"X"}, .administrator = false, .output = unknown(u"DELET", u"delete"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"remove", u"HKCU", u"Foo.Doc"}, .administrator = true, .output = unknown(u"remove"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"cpoy", u"HKCU", u"Foo"}, .administrator = true, .output = unknown(u"cpoy", u"copy"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"ocyp", u"HKCU", u"Foo"}, .administrator = true, .output = unknown(u"ocyp", u"copy"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"exprot", u"HKLM", u"Foo"}, .administrator = true,
                    .output = unknown(u"exprot", u"export"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"cow", u"HKCU", u"Foo"}, .administrator = true, .output = unknown(u"cow", u"copy"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"dexxte", u"HKCU", u"Foo"}, .administrator = true,
                    .output = unknown(u"dexxte", u"delete"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"dexxxe", u"HKCU", u"Foo"}, .administrator = true, .output = unknown(u"dexxxe"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"regsiter", u"HKCU", u"Foo", u"app.exe"}, .administrator = true,
                    .output = unknown(u"regsiter", u"register"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"renme", u"HKCU", u"Foo", u"Bar"}, .administrator = true,
                    .output = unknown(u"renme", u"rename"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"duplicat", u"HKCU", u"Foo", u"Bar"}, .administrator = true,
                    .output = unknown(u"duplicat", u"duplicate"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"restor", u"backup.reg"}, .administrator = true,
                    .output = unknown(u"restor", u"restore"), .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"sho", u".txt"}, .administrator = true, .output = unknown(u"sho", u"show"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"chek", u"HKCU", u"x"}, .administrator = true, .output = unknown(u"chek", u"check"),
                    .status = 1, .touches_registry = false},
        GrammarCase{.words = {u"notepad", u"foo"}, .administrator = true, .output = unknown(u"notepad"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"notepad"}, .administrator = true, .output = no_classes_both(u"notepad"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"notepad", u"HKCU"}, .administrator = true, .output = no_classes_hkcu(u"notepad"),
                    .status = 2, .touches_registry = true},
        GrammarCase{.words = {u"delet"}, .administrator = true, .output = no_classes_both(u"delet"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"delet", u"hkcu"}, .administrator = true, .output = no_classes_hkcu(u"delet"),
                    .status = 2, .touches_registry = true}));

// A help switch alone prints the usage; with a root, or spelt otherwise,
// it is a search term as any other first word.
INSTANTIATE_TEST_SUITE_P(
    HelpSwitches, DispatcherGrammar,
    ::testing::Values(
        GrammarCase{.words = {u"/?"}, .administrator = false, .output = USAGE, .status = 0, .touches_registry = false},
        GrammarCase{.words = {u"-?"}, .administrator = false, .output = USAGE, .status = 0, .touches_registry = false},
        GrammarCase{.words = {u"-h"}, .administrator = false, .output = USAGE, .status = 0, .touches_registry = false},
        GrammarCase{.words = {u"-H"}, .administrator = false, .output = USAGE, .status = 0, .touches_registry = false},
        GrammarCase{.words = {u"--help"}, .administrator = false, .output = USAGE, .status = 0,
                    .touches_registry = false},
        GrammarCase{.words = {u"--HELP"}, .administrator = false, .output = USAGE, .status = 0,
                    .touches_registry = false},
        GrammarCase{.words = {u"--hElP"}, .administrator = false, .output = USAGE, .status = 0,
                    .touches_registry = false},
        GrammarCase{.words = {u"/?", u"HKCU"}, .administrator = true, .output = no_classes_hkcu(u"/?"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"--help", u"hkcu"}, .administrator = true, .output = no_classes_hkcu(u"--help"),
                    .status = 2, .touches_registry = true},
        GrammarCase{.words = {u"-h", u"x", u"y"}, .administrator = true, .output = unknown(u"-h"), .status = 1,
                    .touches_registry = false},
        GrammarCase{.words = {u"/h"}, .administrator = true, .output = no_classes_both(u"/h"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"/help"}, .administrator = true, .output = no_classes_both(u"/help"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"-help"}, .administrator = true, .output = no_classes_both(u"-help"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"--h"}, .administrator = true, .output = no_classes_both(u"--h"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"?"}, .administrator = true, .output = no_classes_both(u"?"), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"/? "}, .administrator = true, .output = no_classes_both(u"/? "), .status = 2,
                    .touches_registry = true},
        GrammarCase{.words = {u"\u2010h"}, .administrator = true, .output = no_classes_both(u"\u2010h"), .status = 2,
                    .touches_registry = true}));
// clang-format on

class Dispatcher : public RegistryTest {};

// Every command line that names a ProgID or new ProgID, with the name at
// NAME_SLOT; the label its refusal names.
struct NamedLine {
    // Complete but for the program name, with NAME_SLOT standing where the tested name goes. A
    // command that takes two names has one line for each, with an ordinary name in the other
    // place.
    std::vector<const char16_t*> words;
    // What the refusal calls the name: 'ProgID', 'new ProgID', or plain 'name' for show, which
    // takes an extension as well.
    const char16_t* label;
};
// Recognised by its address and not by its text, so the table must use this array itself. A
// literal with the same characters need not share its address and would reach the dispatcher as an
// ordinary word.
const char16_t NAME_SLOT[] = u"<name>";

// Some lines end in -force to show that the flag does not get a redirected name through. Lines on
// HKLM stand beside lines on HKCU because the refusal has to be the same in both roots. Both tests
// below run every name against every line, so a line added here is covered by both.
const NamedLine NAMED_LINES[] = {
    {{u"delete", u"HKCU", NAME_SLOT}, u"ProgID"},
    {{u"delete", u"HKLM", NAME_SLOT}, u"ProgID"},
    {{u"copy", u"HKCU", NAME_SLOT, u"-force"}, u"ProgID"},
    {{u"export", u"HKLM", NAME_SLOT}, u"ProgID"},
    {{u"register", u"HKCU", NAME_SLOT, u"app.exe", u"-force"}, u"ProgID"},
    {{u"rename", u"HKCU", NAME_SLOT, u"Bar"}, u"ProgID"},
    {{u"rename", u"HKCU", u"Foo", NAME_SLOT, u"-force"}, u"new ProgID"},
    {{u"duplicate", u"HKLM", NAME_SLOT, u"X"}, u"ProgID"},
    {{u"duplicate", u"HKCU", u"Foo", NAME_SLOT, u"-force"}, u"new ProgID"},
    {{u"show", NAME_SLOT}, u"name"},
};

std::vector<const char16_t*> with_name(const NamedLine& line, const char16_t* name)
{
    // The result holds pointers into the line and to the name and copies neither text, so both
    // must live until the command has run.
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    for (const char16_t* word : line.words)
        argv.push_back(word == NAME_SLOT ? name : word);
    return argv;
}

// A registry in which each name's key exists, so that a command that ran
// would find something to act on.
void put_redirected_keys()
{
    // Both roots get the keys, since the lines above use both. Foo is there for the lines where
    // the slot is the new name: their source key exists, so a refusal cannot come from a missing
    // source.
    for (RegKey root : {hkcu(), hklm()}) {
        for (const char16_t* path : {u"Software\\Classes\\CLSID\\{0000}", u"Software\\Classes\\Interface\\x",
                                     u"Software\\Classes\\Wow6432Node\\CLSID", u"Software\\Classes\\Foo"})
            put_key(root, path);
    }
}

TEST_F(Dispatcher, RefusesTheKeysWow64RedirectsAsProgids)
{
    // The names test that the match ignores case and looks at the whole first component:
    // INTERFACE\x\y is refused for INTERFACE. Media Type contains a blank, so the component ends
    // at a backslash and not at a blank.
    struct NameCase {
        const char16_t* name;
        // Spelt as the user typed it, so media TYPE\x is reported as 'media TYPE' and not in the
        // usual spelling.
        const char16_t* first;  // its first component, as the message names it
        bool view;              // Wow6432Node itself, not a key redirected to it
    };
    // clang-format off
    const NameCase names[] = {
        {u"CLSID", u"CLSID", false},           {u"clsid", u"clsid", false},
        {u"CLSID\\{0000}", u"CLSID", false},   {u"Interface", u"Interface", false},
        {u"INTERFACE\\x\\y", u"INTERFACE", false}, {u"DirectShow", u"DirectShow", false},
        {u"Media Type", u"Media Type", false}, {u"media TYPE\\x", u"media TYPE", false},
        {u"MediaFoundation", u"MediaFoundation", false},
        {u"Wow6432Node", u"Wow6432Node", true}, {u"wow6432node", u"wow6432node", true},
        {u"WOW6432NODE\\CLSID", u"WOW6432NODE", true},
    };
    // clang-format on
    for (const NamedLine& line : NAMED_LINES) {
        // Names and lines are crossed, so the registry and console are reset in each round. The
        // HKLM lines get as far as the name check only with administrator rights; this test does
        // not set them and relies on the fixture's starting state.
        for (const NameCase& c : names) {
            std::vector<const char16_t*> argv = with_name(line, c.name);
            SCOPED_TRACE(narrow(argv[1]) + " " + narrow(c.name));
            memreg_reset();
            put_redirected_keys();
            console_reset();
            // Taken after the keys are put in place, so that calls made by the setup do not count.
            // Comparing with zero would tie the test to how put_key does its work.
            std::uint64_t calls = memreg_call_count(RegCall::any);
            EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 1);
            EXPECT_EQ(memreg_call_count(RegCall::any), calls);
            std::u16string reason = c.view ? u" is not a ProgID but the 32-bit view of the classes key on 64-bit "
                                             u"Windows.\n"
                                           : u" is not a ProgID but a key that 64-bit Windows redirects to its "
                                             u"32-bit view.\n";
            // The message quotes the full name and then gives the first component alone, for
            // example: Error: Invalid ProgID 'INTERFACE\x\y': INTERFACE is not a ProgID but a key
            // that 64-bit Windows redirects to its 32-bit view.
            EXPECT_EQ(output(),
                      u"Error: Invalid " + std::u16string(line.label) + u" '" + c.name + u"': " + c.first + reason);
        }
    }
}

TEST_F(Dispatcher, NamesThatOnlyResembleRedirectedKeysAreProgids)
{
    // Each name misses a refusal by one feature: more letters after the word (CLSIDFoo,
    // Wow6432Node2, -forced), letters before it (XCLSID), a dot instead of a backslash
    // (CLSID.Doc), the blank left out (MediaType), or the word standing second (Bar\CLSID,
    // Bar\-force). A check by prefix or by substring would wrongly refuse some of them.
    const char16_t* names[] = {u"CLSIDFoo", u"CLSID.Doc",    u"XCLSID",           u"MediaType",
                               u"Media",    u"Wow6432Node2", u"Bar\\CLSID",       u"-forced",
                               u"--force",  u"force",        u"Bar\\Wow6432Node", u"Bar\\-force"};
    for (const NamedLine& line : NAMED_LINES) {
        for (const char16_t* name : names) {
            // rename takes no name below another key; it says so itself.
            if (line.words[0] == std::u16string_view(u"rename") &&
                std::u16string_view(name).find(u'\\') != std::u16string_view::npos)
                continue;
            std::vector<const char16_t*> argv = with_name(line, name);
            SCOPED_TRACE(narrow(argv[1]) + " " + narrow(name));
            memreg_reset();
            put_redirected_keys();
            console_reset();
            std::uint64_t calls = memreg_call_count(RegCall::any);
            // The status is left unchecked: most of these names have no key, so a command may well
            // fail later. What matters is that it reached the registry and did not call the name
            // invalid.
            run_command_line(static_cast<int>(argv.size()), argv.data());
            EXPECT_GT(memreg_call_count(RegCall::any), calls);
            EXPECT_EQ(output().find(u"Error: Invalid"), std::u16string::npos) << narrow(output());
        }
    }
}

TEST_F(Dispatcher, BuildGateComesBeforeEverything)
{
    // The gate is not a plain comparison by major, minor and build: that would let 10.1.20000
    // through, which has to be refused. Major 10 passes with minor 0 and build 16299 or more, and
    // 11 passes even with build 0. The largest 32-bit build number must pass too, which a signed
    // comparison would get wrong.
    struct VersionCase {
        WindowsVersion version;
        bool passes;
    };
    // clang-format off
    const VersionCase cases[] = {
        {{10, 0, 16298}, false}, {{10, 0, 16299}, true}, {{10, 1, 20000}, false}, {{11, 0, 0}, true},
        {{0, 0, 0}, false},      {{6, 3, 9600}, false},  {{10, 0, 0xFFFFFFFFu}, true},
    };
    // clang-format on
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version.major << "." << c.version.minor << "." << c.version.build);
        // Tests the rule by itself first; the run below then shows that the dispatcher obeys it.
        EXPECT_EQ(version_meets_minimum(c.version), c.passes);
        console_reset();
        memreg_reset();
        host_set_version(c.version);
        // An empty command line ends in the usage text with status 1 even when the gate passes, so
        // the status cannot tell the two outcomes apart. The passing branch therefore looks for
        // the gate's message instead.
        int status = run({});
        if (c.passes) {
            EXPECT_EQ(output().find(u"Error: This program requires"), std::u16string::npos);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(output(), u"Error: This program requires Windows 10 version 1709 (build 16299) or later.\n");
            EXPECT_EQ(run({u"delete", u"HKCU", u"Foo"}), 1);
            // Counts from the memreg_reset above and so covers both refused runs, the empty line
            // and the delete.
            EXPECT_EQ(memreg_call_count(RegCall::any), 0u);
            console_reset();
            // A help switch alone normally gives status 0. Here it gets the version message and 1,
            // which shows that the gate comes before help as well.
            EXPECT_EQ(run({u"/?"}), 1);
            EXPECT_EQ(output(), u"Error: This program requires Windows 10 version 1709 (build 16299) or later.\n");
        }
    }
}

TEST_F(Dispatcher, UsageShowsTheProgramNameAsReceived)
{
    // The path is kept whole: the usage example must show C:\Tools\kelvarin.exe, not the bare file
    // name. 'rename' without its other words is used because its refusal ends in the usage text.
    const char16_t* argv[] = {u"C:\\Tools\\kelvarin.exe", u"rename"};
    EXPECT_EQ(run_command_line(2, argv), 1);
    expect_output(output(), RENAME_TAKES, u"C:\\Tools\\kelvarin.exe");
}

TEST_F(Dispatcher, AsksForAdministratorOnlyWhereHklmIsWritten)
{
    struct GateCase {
        std::vector<const char16_t*> words;
        // Exact, not a minimum: one query where HKLM would be written, none elsewhere. copy names
        // its source, so 'copy HKCU Foo' writes to HKLM and asks, while 'copy HKLM Foo' writes to
        // HKCU and does not. A wrong root or a wrong number of words is refused before the
        // question is asked.
        int queries;
    };
    // clang-format off
    const GateCase cases[] = {
        {{u"delete", u"HKCU", u"Foo"}, 0},        {{u"delete", u"HKLM", u"Foo"}, 1},
        {{u"export", u"HKLM", u"Foo"}, 0},        {{u"copy", u"HKLM", u"Foo"}, 0},
        {{u"copy", u"HKCU", u"Foo"}, 1},          {{u"register", u"HKLM", u"Foo", u"x"}, 1},
        {{u"delete", u"Nope", u"Foo"}, 0},        {{u"Foo", u"HKLM"}, 0},
        {{u"delete", u"HKLM", u"Foo", u"x"}, 0},
    };
    // clang-format on
    for (const GateCase& c : cases) {
        // Starts the query count afresh for this case. The administrator state is set after it,
        // since a reset that followed could undo that setting.
        host_reset();
        host_set_administrator(false);
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        run_command_line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(host_administrator_queries(), c.queries) << narrow(c.words[0]) << " " << narrow(c.words[1]);
    }
}

// Splits a command line as the Windows runtime does for the cases a help
// example holds: blanks part words, quotes group them, \" is a quote.
std::vector<std::u16string> split_command_line(std::u16string_view line)
{
    std::vector<std::u16string> words;
    std::u16string word;
    // Two separate states: quoted says whether a blank is ordinary text, in_word whether a word
    // has begun. The second cannot be replaced by testing word for emptiness, because a pair of
    // quotes with nothing inside begins a word that stays empty: a "" b gives three words.
    bool quoted = false;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char16_t unit = line[i];
        // Must be tested before the plain quote, so that an escaped one becomes text and does not
        // switch quoting; this holds inside quotes too. For example, Foo "app.exe \"%1\"" gives
        // the words Foo and app.exe "%1". Any other backslash, as in a path, falls through and is
        // kept. The bound on i protects the look ahead at the last character.
        if (unit == u'\\' && i + 1 < line.size() && line[i + 1] == u'"') {
            word += u'"';
            ++i;
            in_word = true;
        } else if (unit == u'"') {
            // Quotes switch the state without ending the word, so text that touches them joins up:
            // a" b"c is the single word a bc.
            quoted = !quoted;
            in_word = true;
        } else if (unit == u' ' && !quoted) {
            // Only a blank that ends a word stores one, so several blanks in a row do not give
            // empty words.
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += unit;
            in_word = true;
        }
    }
    // The last word usually has no blank after it and would be lost without this. An unclosed
    // quote does not matter here: what was gathered is still stored.
    if (in_word)
        words.push_back(word);
    return words;
}

TEST_F(Dispatcher, CommandHelpFollowsACommandWordAndAHelpSwitch)
{
    struct HelpCase {
        // Lower-case ASCII letters only; the upper-case form below is worked out by shifting each
        // letter and would garble anything else.
        const char16_t* word;
        // The first line of the help text, which a blank line must follow. It has the same form as
        // the command line quoted in the refusals above.
        const char16_t* synopsis;
        // The three flags are compared with whether the help text contains the word
        // 'administrator', '-force' or 'backup'. Each is checked both ways, so a help text that
        // mentions one needlessly fails as well.
        bool administrator;  // it can write HKLM
        bool force;
        bool backup;  // it removes or replaces a key
    };
    // clang-format off
    const HelpCase cases[] = {
        {u"delete", u"delete HKLM|HKCU <ProgID>", true, false, true},
        {u"copy", u"copy HKLM|HKCU <ProgID> [-force]", true, true, true},
        {u"export", u"export HKLM|HKCU <ProgID>", false, false, false},
        {u"register", u"register HKLM|HKCU <ProgID> <command line> [-force]", true, true, true},
        {u"rename", u"rename HKLM|HKCU <ProgID> <NewProgID> [-force]", true, true, true},
        {u"duplicate", u"duplicate HKLM|HKCU <ProgID> <NewProgID> [-force]", true, true, true},
        {u"restore", u"restore <backup-file> [-force]", true, true, true},
        {u"show", u"show <ProgID>|<.ext>", false, false, false},
        {u"check", u"check [HKLM|HKCU]", false, false, false},
        // It lists backups: its help names them.
        {u"backups", u"backups [<ProgID>]", false, false, true},
        {u"associate", u"associate HKLM|HKCU <.ext> <ProgID> [-force]", true, true, true},
        {u"unassociate", u"unassociate HKLM|HKCU <.ext> <ProgID>", true, false, true},
    };
    // clang-format on
    std::vector<std::u16string> helps;
    for (const HelpCase& c : cases) {
        // Four spellings, one of them in capitals. The comparison of the last four texts below
        // counts on exactly this number, so a switch added here needs that 4 changed too.
        for (const char16_t* help_switch : {u"/?", u"-?", u"-h", u"--HELP"}) {
            SCOPED_TRACE(narrow(c.word) + " " + narrow(help_switch));
            memreg_reset();
            console_reset();
            EXPECT_EQ(run({c.word, help_switch}), 0);
            EXPECT_EQ(memreg_call_count(RegCall::any), 0u);
            std::u16string help = output();
            EXPECT_EQ(help.rfind(std::u16string(c.synopsis) + u"\n\n", 0), 0u) << narrow(help);
            EXPECT_EQ(help.find(u"Available command line arguments"), std::u16string::npos) << narrow(help);
            EXPECT_EQ(help.find(u"administrator") != std::u16string::npos, c.administrator) << narrow(help);
            EXPECT_EQ(help.find(u"-force") != std::u16string::npos, c.force) << narrow(help);
            EXPECT_EQ(help.find(u"backup") != std::u16string::npos, c.backup) << narrow(help);
            helps.push_back(help);
        }
        // The same for every switch and in any case of the command word.
        const std::u16string help = helps.back();
        // The last four entries are the ones this command has just added; earlier ones belong to
        // other commands.
        for (std::size_t i = helps.size() - 4; i < helps.size(); ++i)
            EXPECT_EQ(helps[i], help);
        std::u16string upper(c.word);
        // Shifts a letter by the distance between the two alphabets, so 'd' becomes 'D'. The
        // conversion is explicit because the arithmetic is done in int.
        for (char16_t& unit : upper)
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        console_reset();
        EXPECT_EQ(run({upper.c_str(), u"/?"}), 0);
        EXPECT_EQ(output(), help);
        // Its worked example is a command line the command takes: run as
        // shown, it is not refused.
        const std::u16string example = u"\nExample: ";
        std::size_t at = help.find(example);
        // Stops the test if there is no example: adding the marker's size to npos would give a
        // position from which the text below could not be cut sensibly.
        ASSERT_NE(at, std::u16string::npos) << narrow(help);
        at += example.size();
        // Takes the rest of the example's line. If no line break follows, the length comes out
        // very large and substr cuts it at the end of the text.
        std::vector<std::u16string> words = split_command_line(help.substr(at, help.find(u'\n', at) - at));
        // Guards the two element accesses below, which would be out of range for a shorter
        // example.
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words[0], u"kelvarin");
        EXPECT_EQ(words[1], c.word);
        // Points into the strings of words, which must stay unchanged until the run is over.
        std::vector<const char16_t*> argv;
        for (const std::u16string& word : words)
            argv.push_back(word.c_str());
        memreg_reset();
        console_reset();
        // Without this, an example that writes HKLM would be stopped by the administrator check
        // with status 1, and the test could not tell that from a badly formed example.
        host_set_administrator(true);
        int status = run_command_line(static_cast<int>(argv.size()), argv.data());
        // Status 1 stands for a refused line. The registry was just reset, so a missing key and
        // its status 2 are fine here: the example has to be well formed, not to succeed.
        EXPECT_NE(status, 1) << narrow(output());
    }
    // One text per command.
    std::sort(helps.begin(), helps.end());
    // unique drops only neighbouring duplicates, hence the sort. The 12 commands give 48 texts,
    // and the four equal ones of each command must shrink to one, leaving 12. Fewer would mean
    // that two commands share a text. The cast keeps both sides signed.
    EXPECT_EQ(std::unique(helps.begin(), helps.end()) - helps.begin(), static_cast<long>(std::size(cases)));
}

TEST_F(Dispatcher, VersionSwitchesAlonePrintTheVersion)
{
    for (const char16_t* version_switch : {u"--version", u"-v", u"/v", u"--VERSION", u"-V", u"/V"}) {
        SCOPED_TRACE(narrow(version_switch));
        memreg_reset();
        console_reset();
        EXPECT_EQ(run({version_switch}), 0);
        // The literals are joined at compile time, so KELVARIN_VERSION has to be a macro for a
        // string literal and not a variable. This is the whole output, without the 'v' that the
        // title of the usage text puts before its version.
        EXPECT_EQ(output(), u"Kelvarin " KELVARIN_VERSION u"\n");
        EXPECT_EQ(memreg_call_count(RegCall::any), 0u);
    }
    // With a root it is a search term, as a help switch is; spelt
    // otherwise it is a term of its own.
    put_key(hkcu(), u"Software\\Classes");
    // The classes key put in place above makes these searches end with 0 even without a match;
    // without it they would end with 2, as in the grammar tables. The first entry names its type
    // because the loop cannot deduce one from nested braces alone; the other two convert to it.
    for (std::initializer_list<const char16_t*> words :
         {std::initializer_list<const char16_t*>{u"--version", u"HKCU"}, {u"-version", u"hkcu"}, {u"/ver", u"HKCU"}}) {
        console_reset();
        EXPECT_EQ(run(words), 0);
        // The version line starts with the name and a blank, so its absence shows that the words
        // were not taken as a version switch. The heading checked next shows that HKCU was
        // searched instead.
        EXPECT_EQ(output().find(u"Kelvarin "), std::u16string::npos) << narrow(output());
        EXPECT_NE(output().find(u"\nHKEY_CURRENT_USER\n=================\n"), std::u16string::npos);
    }
}

TEST_F(Dispatcher, CommandWordsAreNeverSearchTerms)
{
    // "-force" and words that only resemble commands are search terms.
    put_key(hkcu(), u"Software\\Classes");
    // With nothing but a root after it, a near miss such as cop is searched for and not corrected;
    // a suggestion would need further words, as in 'cow HKCU Foo'. -force in the first place is
    // not a flag, and EXPORT! differs from the command by its last character.
    for (const char16_t* term : {u"-force", u"deletes", u"cop", u"EXPORT!"}) {
        console_reset();
        EXPECT_EQ(run({term, u"HKCU"}), 0);
        EXPECT_NE(output().find(u"\nHKEY_CURRENT_USER\n=================\n"), std::u16string::npos);
    }
}

}  // namespace
