// The command table: each command word with the operands it takes, whether
// a last -force may follow them, which root it writes, and the operation it
// runs once its arguments are checked.
#pragma once

#include <string_view>
#include <vector>

#include "commands/change_lock.h"
#include "commands/outcome.h"
#include "registry/root_key.h"

struct Command;

// The arguments of one command, parsed.
struct CommandLine {
    const Command* command;
    const RootKey* root;     // the root named on the command line; null for a file
    const char16_t* progid;  // argv[3]; the file or name of a command without a root (argv[2]); an extension
    const char16_t* second;  // argv[4]: new ProgID, command text or the extension's ProgID; else null
    bool force;
};

// What follows the root: the ProgID, and for some commands a second operand.
enum class Operands {
    progid,                 // delete HKCU Foo
    progid_and_new_progid,  // rename HKCU Foo Bar: both name keys and are checked
    progid_and_text,        // register HKCU Foo "command line"
    extension_and_progid,   // associate HKCU .foo Foo: an extension's name, then a ProgID
    file,                   // restore backup.reg: no root, the file names it
    name,                   // show txtfile, show .txt: no root, both are read
    optional_root,          // check [HKLM|HKCU]: nothing else
    optional_name,          // backups [Foo]: at most a ProgID or a key below one, no root
};

// `file`: the root the file names, gated by the operation once it is read.
enum class WrittenRoot { none, named, other, file };

// The keys a command changes, each held against another Kelvarin from
// before its first read to the command's end (commands/change_lock.h).
enum class ChangedKeys {
    none,            // it only reads
    progid,          // the ProgID (or extension) in the named root: delete HKCU Foo
    both_progids,    // the ProgID and the new ProgID in the named root: rename, duplicate
    progid_in_both,  // the ProgID in the named root and in the other: copy
    file,            // the ProgID the file names, in its root: restore, once the file is read
};

// What a --json run of the command gives as its result.
enum class JsonResult {
    own,               // what the command writes itself (the search's matches, check's problems), else null
    changes,           // what it changed and its backup (io/json_document.h)
    changes_and_file,  // the same and the file it wrote or read
};

struct Command {
    std::u16string_view word;
    const char16_t* synopsis;  // the command's line of the usage, as its help and count refusal show it
    const char16_t* takes;     // what follows the word, in words: "a root and a ProgID"
    Operands operands;
    bool takes_force;              // a last argument may be -force
    WrittenRoot written_root;      // the root the administrator gate looks at
    ChangedKeys changes;           // the keys it holds against another Kelvarin
    const char16_t* gate_message;  // printed when the gate refuses
    const char16_t* invalid_root_message;
    std::u16string_view key_suffix = {};  // what follows the ProgID in its longest key path
    Outcome (*run)(const CommandLine& line);
    const char16_t* help;  // what `<word> /?` prints after the synopsis
    JsonResult json_result = JsonResult::own;
};

// The keys the command line names that its command changes, as the
// dispatcher locks them; none for `file` (the file names them).
std::vector<ChangedKey> changed_keys(const CommandLine& line);

// The administrator gate for a command that writes `written`: false after
// printing the command's gate message.
bool passes_gate(const Command& command, const RootKey& written);

// The argument counts a command accepts, the program's name and the
// command word included; the force flag, where it is taken, is the last.
int min_argc(const Command& command);
int max_argc(const Command& command);

// The commands in the order the first argument is compared with them;
// null when `word` is no command word (a search term).
const Command* find_command(std::u16string_view word);

// The command word nearest to `word`, at most two edits away (an edit
// inserts, removes or replaces a unit, or swaps two neighbours), ignoring
// case; the first in table order among equally near ones; null when none is
// that near.
const Command* nearest_command(std::u16string_view word);
