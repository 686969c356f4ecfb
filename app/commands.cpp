/*
 * Maps each command word to the operation it runs and to the limits on its arguments. find_command
 * returns the row for a word, and the row's run function passes the parsed CommandLine on to the
 * operation. These functions test nothing themselves and dereference line.root, so the root must
 * be parsed and the row's limits applied before one is called.
 */
#include "app/commands.h"

#include "export/export.h"
#include "progid/progid.h"
#include "text/text.h"

namespace {

const char16_t MODIFY_GATE[] = u"Error: You need to run this program as an administrator to modify HKLM.\n";
const char16_t COPY_GATE[] = u"Error: You need to run this program as an administrator to copy to HKLM.\n";
const char16_t DUPLICATE_GATE[] = u"Error: You need to run this program as an administrator to duplicate in HKLM.\n";
const char16_t INVALID_ROOT[] = u"Invalid root key: %s. Use HKLM or HKCU.\n";
const char16_t INVALID_SOURCE_ROOT[] = u"Invalid source root key: %s. Use HKLM or HKCU.\n";

void run_delete(const CommandLine& line) { delete_progid(*line.root, CLASSES_PATH, line.progid); }
void run_copy(const CommandLine& line) { copy_progid(*line.root, other_root(*line.root), line.progid, line.force); }
void run_register(const CommandLine& line)
{
    register_open_command(*line.root, line.progid, line.second, line.force);
}
void run_export(const CommandLine& line) { export_progid(*line.root, CLASSES_PATH, line.progid); }
void run_rename(const CommandLine& line) { rename_progid(*line.root, line.progid, line.second, line.force); }
void run_duplicate(const CommandLine& line) { duplicate_progid(*line.root, line.progid, line.second, line.force); }

// Initialized by position, so the values must follow the field order of Command. The numbers are
// the least argc, the greatest, and the one at which the last word is the force flag: copy takes 4
// or 5 with the flag at 5, delete exactly 4 with no flag.
const Command COMMANDS[] = {
    {u"delete", 4, 4, 0, WrittenRoot::named, MODIFY_GATE, INVALID_ROOT, false, u"", run_delete},
    {u"copy", 4, 5, 5, WrittenRoot::other, COPY_GATE, INVALID_SOURCE_ROOT, false, u"", run_copy},
    {u"export", 4, 4, 0, WrittenRoot::none, nullptr, INVALID_ROOT, false, u"", run_export},
    {u"register", 5, 6, 6, WrittenRoot::named, MODIFY_GATE, INVALID_ROOT, false, u"\\shell\\open\\command",
     run_register},
    {u"rename", 5, 6, 6, WrittenRoot::named, MODIFY_GATE, INVALID_ROOT, true, u"", run_rename},
    {u"duplicate", 5, 6, 6, WrittenRoot::named, DUPLICATE_GATE, INVALID_ROOT, true, u"", run_duplicate},
};

}  // namespace

const Command* find_command(std::u16string_view word)
{
    for (const Command& command : COMMANDS) {
        if (equals_ignore_case(word, command.word))
            return &command;
    }
    return nullptr;
}
