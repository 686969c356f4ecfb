/*
 * Holds a table row for each command word and the small functions that read those rows. The
 * dispatcher looks up the first word with find_command, tests the argument count against min_argc
 * and max_argc, checks the root, the administrator gate and the key names, locks what changed_keys
 * returns and only then calls the row's run function. The run functions mostly hand the parsed
 * CommandLine on, so they depend on those earlier checks. restore differs, as its root stands in
 * its file: run_restore does the gate and the locking itself. A word without a row can go to
 * nearest_command for a suggestion.
 */
#include "app/command_table.h"

#include <algorithm>
#include <vector>

#include "app/host.h"
#include "classes/key_path.h"
#include "commands/commands.h"
#include "io/console.h"
#include "regfile/writer.h"
#include "text/text.h"

namespace {

const char16_t MODIFY_GATE[] = u"Error: You need to run this program as an administrator to modify HKLM.\n";
const char16_t COPY_GATE[] = u"Error: You need to run this program as an administrator to copy to HKLM.\n";
const char16_t DUPLICATE_GATE[] = u"Error: You need to run this program as an administrator to duplicate in HKLM.\n";
// The %s takes the root word as it was typed. Rows whose command can name a root need this message
// or the next one, because named_root prints it without a null test.
const char16_t INVALID_ROOT[] = u"Invalid root key: %s. Use HKLM or HKCU.\n";
const char16_t INVALID_SOURCE_ROOT[] = u"Invalid source root key: %s. Use HKLM or HKCU.\n";

// The functions here that dereference line.root do so without a test: accept_root_and_keys has
// already refused a word that names no root.
Outcome run_delete(const CommandLine& line) { return delete_progid(*line.root, line.progid); }
Outcome run_copy(const CommandLine& line)
{
    // The named root is the source and the other one the target: `copy HKCU Foo` reads HKCU and
    // writes HKLM. The row's WrittenRoot::other makes the gate look at that same target, so the
    // two must change together.
    return copy_progid(*line.root, other_root(*line.root), line.progid, line.force);
}
Outcome run_register(const CommandLine& line)
{
    return register_open_command(*line.root, line.progid, line.second, line.force);
}
Outcome run_export(const CommandLine& line) { return export_progid(*line.root, line.progid); }
Outcome run_rename(const CommandLine& line) { return rename_progid(*line.root, line.progid, line.second, line.force); }
Outcome run_duplicate(const CommandLine& line)
{
    return duplicate_progid(*line.root, line.progid, line.second, line.force);
}
Outcome run_associate(const CommandLine& line)
{
    // line.progid is simply argv[3], which for associate and unassociate is the extension; the
    // ProgID is in line.second. `associate HKCU .foo Foo` thus passes ".foo" first and "Foo"
    // second.
    return associate_extension(*line.root, line.progid, line.second, line.force);
}
Outcome run_unassociate(const CommandLine& line) { return unassociate_extension(*line.root, line.progid, line.second); }
Outcome run_show(const CommandLine& line) { return show_registration(line.progid); }
// The root goes on as a pointer because null is a valid value here: a bare `check` names no root,
// which stands for both.
Outcome run_check(const CommandLine& line) { return check_registrations(line.root); }
// line.progid is null for a bare `backups`, since run_optional_name sets it only when a name was
// given.
Outcome run_backups(const CommandLine& line) { return list_backups(line.progid); }
// The root is known only once the file is read, so the gate comes then.
Outcome run_restore(const CommandLine& line)
{
    RestoreInput file;
    // Has a value before the call, so the early return below gives a defined outcome whatever
    // read_restore leaves in it.
    Outcome failed = refused();
    if (!read_restore(line.progid, file, failed))
        return failed;
    // The message comes from the row, reached through line.command. Asking before the locks are
    // taken means that a refused user holds none; a file that names HKCU passes for everyone.
    if (!passes_gate(*line.command, *file.root))
        return refused();
    // Must live in this scope until restore_progid has returned; in an inner block it would be
    // destroyed before the change.
    ChangeLocks locks;
    // finish has locked nothing for this command, as changed_keys returns no keys for
    // ChangedKeys::file. A lock that can't be had ends the command as incomplete, the same result
    // finish gives for the other commands.
    if (!hold_change_locks({{file.root, file.progid}}, locks))
        return incomplete(false);
    return restore_progid(file, line.force);
}

// Row order counts, because nearest_command keeps the earlier of two equally near words. The
// designated initializers must follow the field order of Command; a row without key_suffix gets an
// empty one, and a row without json_result gets JsonResult::own. Keep the fields of a row in step:
// a written_root other than none needs a gate_message, operands that can name a root need an
// invalid_root_message, and key_suffix must be the longest path used below the key, since the
// length check before the run is given it.
const Command COMMANDS[] = {
    {.word = u"delete",
     .synopsis = u"delete HKLM|HKCU <ProgID>",
     .takes = u"a root and a ProgID",
     .operands = Operands::progid,
     .takes_force = false,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::progid,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = INVALID_ROOT,
     .run = run_delete,
     .help = u"Removes the ProgID's key with all its values and everything below it. It\n"
             u"does not ask.\n"
             u"\n"
             u"- delete HKLM needs a command prompt run as administrator.\n"
             u"- The tree is saved to a backup file first; restore puts it back.\n"
             u"\n"
             u"Example: kelvarin delete HKCU Foo.Document\n",
     .json_result = JsonResult::changes},
    {.word = u"copy",
     .synopsis = u"copy HKLM|HKCU <ProgID> [-force]",
     .takes = u"a root and a ProgID",
     .operands = Operands::progid,
     .takes_force = true,
     .written_root = WrittenRoot::other,
     .changes = ChangedKeys::progid_in_both,
     .gate_message = COPY_GATE,
     .invalid_root_message = INVALID_SOURCE_ROOT,
     .run = run_copy,
     .help = u"Copies the ProgID's key and its whole tree from the named root to the other\n"
             u"one, under the same name: copy HKCU copies to HKLM, copy HKLM to HKCU.\n"
             u"\n"
             u"- copy HKCU writes to HKLM and needs a command prompt run as administrator.\n"
             u"- A ProgID that exists in the other root is replaced after a yes to the\n"
             u"  question, or at once with -force; its tree is saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin copy HKCU Foo.Document\n",
     .json_result = JsonResult::changes},
    {.word = u"export",
     .synopsis = u"export HKLM|HKCU <ProgID>",
     .takes = u"a root and a ProgID",
     .operands = Operands::progid,
     .takes_force = false,
     .written_root = WrittenRoot::none,
     .changes = ChangedKeys::none,
     .gate_message = nullptr,
     .invalid_root_message = INVALID_ROOT,
     .run = run_export,
     .help = u"Writes the ProgID's key and its whole tree to <ROOT>_<ProgID>.reg in the\n"
             u"current folder, a file that reg import and restore read back. The\n"
             u"registry is only read, from either root by any user.\n"
             u"\n"
             u"Example: kelvarin export HKCU Foo.Document\n",
     .json_result = JsonResult::changes_and_file},
    {.word = u"register",
     .synopsis = u"register HKLM|HKCU <ProgID> <command line> [-force]",
     .takes = u"a root, a ProgID and a command line",
     .operands = Operands::progid_and_text,
     .takes_force = true,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::progid,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = INVALID_ROOT,
     .key_suffix = OPEN_COMMAND_SUFFIX,
     .run = run_register,
     .help = u"Sets the ProgID's open command, the default value of its shell\\open\\command\n"
             u"key, creating the keys that are missing. The whole command line, program\n"
             u"and arguments, is one argument.\n"
             u"\n"
             u"- register HKLM needs a command prompt run as administrator.\n"
             u"- An existing command key is replaced after a yes to the question, or at\n"
             u"  once with -force; the ProgID is saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin register HKCU Foo.Document \"\\\"C:\\Tools\\foo.exe\\\" \\\"%1\\\"\"\n",
     .json_result = JsonResult::changes},
    {.word = u"rename",
     .synopsis = u"rename HKLM|HKCU <ProgID> <NewProgID> [-force]",
     .takes = u"a root, a ProgID and a new ProgID",
     .operands = Operands::progid_and_new_progid,
     .takes_force = true,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::both_progids,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = INVALID_ROOT,
     .run = run_rename,
     .help = u"Gives the ProgID's key a new name in place, with everything below it.\n"
             u"\n"
             u"- rename HKLM needs a command prompt run as administrator.\n"
             u"- An existing NewProgID is refused, or with -force replaced; its tree is\n"
             u"  saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin rename HKCU Foo.Document Foo.Document.2\n",
     .json_result = JsonResult::changes},
    {.word = u"duplicate",
     .synopsis = u"duplicate HKLM|HKCU <ProgID> <NewProgID> [-force]",
     .takes = u"a root, a ProgID and a new ProgID",
     .operands = Operands::progid_and_new_progid,
     .takes_force = true,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::both_progids,
     .gate_message = DUPLICATE_GATE,
     .invalid_root_message = INVALID_ROOT,
     .run = run_duplicate,
     .help = u"Copies the ProgID's key and its whole tree to a new ProgID in the same root.\n"
             u"\n"
             u"- duplicate HKLM needs a command prompt run as administrator.\n"
             u"- An existing NewProgID is refused, or with -force replaced; its tree is\n"
             u"  saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin duplicate HKCU Foo.Document Foo.Document.Copy\n",
     .json_result = JsonResult::changes},
    {.word = u"restore",
     .synopsis = u"restore <backup-file> [-force]",
     .takes = u"a backup file",
     .operands = Operands::file,
     .takes_force = true,
     .written_root = WrittenRoot::file,
     .changes = ChangedKeys::file,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = nullptr,
     .run = run_restore,
     .help = u"Writes the ProgID tree that a backup or export file holds back into the\n"
             u"root the file names, then reads it back to compare. The file is checked\n"
             u"whole before anything changes.\n"
             u"\n"
             u"- A file of HKLM needs a command prompt run as administrator.\n"
             u"- An existing ProgID is replaced after a yes to the question, or at once\n"
             u"  with -force; it is saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin restore HKCU_Foo.Document.reg\n",
     .json_result = JsonResult::changes_and_file},
    {.word = u"show",
     .synopsis = u"show <ProgID>|<.ext>",
     .takes = u"a ProgID or an extension",
     .operands = Operands::name,
     .takes_force = false,
     .written_root = WrittenRoot::none,
     .changes = ChangedKeys::none,
     .gate_message = nullptr,
     .invalid_root_message = nullptr,
     .run = run_show,
     .help = u"Shows one ProgID, or one extension, as Windows sees it, from both roots:\n"
             u"its names, icon, verbs and their commands, and the extensions that name\n"
             u"it; for an extension the ProgID it leads to and the user's choice. It only\n"
             u"reads.\n"
             u"\n"
             u"Example: kelvarin show .txt\n"},
    {.word = u"check",
     .synopsis = u"check [HKLM|HKCU]",
     .takes = u"at most a root",
     .operands = Operands::optional_root,
     .takes_force = false,
     .written_root = WrittenRoot::none,
     .changes = ChangedKeys::none,
     .gate_message = nullptr,
     .invalid_root_message = INVALID_ROOT,
     .run = run_check,
     .help = u"Finds the registrations that point at nothing: commands and icons whose\n"
             u"file does not exist, extensions that name a ProgID registered nowhere.\n"
             u"Both roots when none is named. It only reads; the exit status is 4 when\n"
             u"it finds problems.\n"
             u"\n"
             u"Example: kelvarin check HKCU\n"},
    {.word = u"backups",
     .synopsis = u"backups [<ProgID>]",
     .takes = u"at most a ProgID or a key below one",
     .operands = Operands::optional_name,
     .takes_force = false,
     .written_root = WrittenRoot::none,
     .changes = ChangedKeys::none,
     .gate_message = nullptr,
     .invalid_root_message = nullptr,
     .run = run_backups,
     .help = u"Lists the backups that the commands saved before removing or replacing a\n"
             u"key, newest first: when, the key, the command that saved it, its size and\n"
             u"the restore command that puts it back. With a ProgID (or a key below one),\n"
             u"only the backups of that key and the keys below it, in either root. It\n"
             u"reads only the backup folder, never the registry.\n"
             u"\n"
             u"- The folder is %LOCALAPPDATA%\\Kelvarin\\Backups, or KELVARIN_BACKUPS.\n"
             u"- KELVARIN_BACKUPS_KEEP=<n> keeps only the newest n backups of each key.\n"
             u"\n"
             u"Example: kelvarin backups Foo.Document\n"},
    {.word = u"associate",
     .synopsis = u"associate HKLM|HKCU <.ext> <ProgID> [-force]",
     .takes = u"a root, an extension and a ProgID",
     .operands = Operands::extension_and_progid,
     .takes_force = true,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::progid,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = INVALID_ROOT,
     .key_suffix = OPEN_WITH_PROGIDS_SUFFIX,
     .run = run_associate,
     .help = u"Makes the extension's default value name the ProgID and adds the ProgID to\n"
             u"its OpenWithProgids, creating the extension's key when it is missing. The\n"
             u"ProgID must be registered in that root or the other. The extension's other\n"
             u"values and subkeys stay.\n"
             u"\n"
             u"- associate HKLM needs a command prompt run as administrator.\n"
             u"- A default value that names another ProgID is replaced after a yes to the\n"
             u"  question, or at once with -force; the extension's key is saved to a\n"
             u"  backup file first.\n"
             u"\n"
             u"Example: kelvarin associate HKCU .foo Foo.Document\n",
     .json_result = JsonResult::changes},
    {.word = u"unassociate",
     .synopsis = u"unassociate HKLM|HKCU <.ext> <ProgID>",
     .takes = u"a root, an extension and a ProgID",
     .operands = Operands::extension_and_progid,
     .takes_force = false,
     .written_root = WrittenRoot::named,
     .changes = ChangedKeys::progid,
     .gate_message = MODIFY_GATE,
     .invalid_root_message = INVALID_ROOT,
     .key_suffix = OPEN_WITH_PROGIDS_SUFFIX,
     .run = run_unassociate,
     .help = u"Removes the ProgID from the extension's OpenWithProgids in that root and,\n"
             u"when the extension's default value names it, clears that value. Each of\n"
             u"the two that is not there is said; the exit status is 2 when neither was.\n"
             u"The extension's other values and subkeys stay.\n"
             u"\n"
             u"- unassociate HKLM needs a command prompt run as administrator.\n"
             u"- The extension's key is saved to a backup file first.\n"
             u"\n"
             u"Example: kelvarin unassociate HKCU .foo Foo.Document\n",
     .json_result = JsonResult::changes},
};

}  // namespace

// finish locks these keys before it calls run, so a key that an operation changes but that is left
// out here is not held against another Kelvarin.
std::vector<ChangedKey> changed_keys(const CommandLine& line)
{
    switch (line.command->changes) {
    case ChangedKeys::progid:
        // For associate and unassociate this is the extension's key: `associate HKCU .foo Foo`
        // gives .foo in HKCU, and Foo is not locked.
        return {{line.root, line.progid}};
    case ChangedKeys::both_progids:
        return {{line.root, line.progid}, {line.root, line.second}};
    case ChangedKeys::progid_in_both:
        // Both ends of the copy: `copy HKCU Foo` gives Foo in HKCU and Foo in HKLM, so another
        // Kelvarin can change neither the source nor the target meanwhile.
        return {{line.root, line.progid}, {&other_root(*line.root), line.progid}};
    default:
        // Covers none, which changes no key, and file, whose key is unknown until run_restore has
        // read the file.
        return {};
    }
}

bool passes_gate(const Command& command, const RootKey& written)
{
    // Compares handles, so the root itself counts and not the word it was typed as. HKCU passes
    // for everyone, and is_administrator is asked only for HKLM.
    if (written.handle != root_hklm().handle || is_administrator())
        return true;
    // gate_message is null in the rows that write nothing, but they don't get this far:
    // passes_named_gate returns true for WrittenRoot::none before calling this function. restore
    // calls it directly and has a message.
    print(MessageKind::error, command.gate_message);
    return false;
}

// The program's name and the command word come first, then the root and
// the ProgID, or the file alone.
int min_argc(const Command& command)
{
    switch (command.operands) {
    case Operands::progid:
        return 4;
    case Operands::file:
    case Operands::name:
        return 3;
    case Operands::optional_root:
    case Operands::optional_name:
        return 2;
    default:
        // The kinds with two operands after the root: `kelvarin rename HKCU Foo Bar` is 5 words. A
        // new Operands value lands here too unless it gets its own case.
        return 5;
    }
}
int max_argc(const Command& command)
{
    bool optional = command.operands == Operands::optional_root || command.operands == Operands::optional_name;
    // The one extra word is either -force or the optional operand, as no row has both: copy takes
    // 4 to 5, rename 5 to 6, check 2 to 3 and delete just 4. run_command relies on this, because
    // it looks for -force only when argc equals this maximum.
    return min_argc(command) + (command.takes_force || optional ? 1 : 0);
}

// Matches whole words in any case: `DELETE` finds delete, while `del` finds nothing and is then
// treated as a search term or an unknown command. The pointer leads into the static table, so
// callers may keep it and must not free it.
const Command* find_command(std::u16string_view word)
{
    for (const Command& command : COMMANDS) {
        if (equals_ignore_case(word, command.word))
            return &command;
    }
    return nullptr;
}

namespace {

// Edits from `word` to `command`, counting a swap of two neighbours as one
// (the optimal string alignment distance), ignoring case; only the last
// three rows are kept.
std::size_t edit_distance(std::u16string_view word, std::u16string_view command)
{
    // Column j stands for the first j units of the command, so column 0 is the empty prefix and
    // one column more than its length is needed.
    std::size_t columns = command.size() + 1;
    std::vector<std::size_t> before(columns), previous(columns), row(columns);
    // Row 0: from an empty word, the first j units take j insertions.
    for (std::size_t j = 0; j < columns; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= word.size(); ++i) {
        // Column 0: removing all i units read so far leaves the empty prefix.
        row[0] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            bool same = fold_ascii(word[i - 1]) == fold_ascii(command[j - 1]);
            // The cheapest of three steps: remove the word's unit (from above), insert the
            // command's unit (from the left), or replace one by the other (from the diagonal),
            // which is free when they match.
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // The last two units match crosswise, so one swap can stand for two edits. For `ocpy`
            // against `copy`, at i = 2 and j = 2 the minimum above is 2 and before[0] + 1 gives 1.
            // The tests on i and j keep the unsigned indexes from wrapping and keep `before` from
            // being read until it holds a computed row.
            if (i > 1 && j > 1 && fold_ascii(word[i - 1]) == fold_ascii(command[j - 2]) &&
                fold_ascii(word[i - 2]) == fold_ascii(command[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Rotates the buffers without copying: previous becomes before, the finished row becomes
        // previous, and the oldest is left to be overwritten. The order matters, since swapping
        // the other way round would put the finished row in before.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    // The last swap moved the finished row into previous. For an empty word the loop doesn't run,
    // and this is the command's length.
    return previous[columns - 1];
}

// The largest distance that still earns a suggestion, and also the length cutoff in
// nearest_command.
constexpr std::size_t NEAR_EDITS = 2;

}  // namespace

const Command* nearest_command(std::u16string_view word)
{
    const Command* nearest = nullptr;
    // One above the limit, so the strict comparison below accepts two edits and rejects three;
    // when no row gets under it, nearest stays null.
    std::size_t nearest_edits = NEAR_EDITS + 1;
    for (const Command& command : COMMANDS) {
        // Lengths further apart than that need more edits; a long term costs nothing.
        std::size_t apart = word.size() > command.word.size() ? word.size() - command.word.size()
                                                              : command.word.size() - word.size();
        // A word of 12 units is 8 apart from `copy` and is skipped without computing rows. Taking
        // the smaller length from the larger above keeps the unsigned difference from wrapping.
        if (apart > NEAR_EDITS)
            continue;
        std::size_t edits = edit_distance(word, command.word);
        // Strict, so the earlier row keeps a tie: `nassociate` is one edit from both associate and
        // unassociate, and associate wins because it stands first.
        if (edits < nearest_edits) {
            nearest = &command;
            nearest_edits = edits;
        }
    }
    return nearest;
}
