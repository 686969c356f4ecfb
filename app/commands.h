// The command table: each command word with the argument counts it
// accepts, where its force flag sits, which root it writes, and the
// operation it runs once its arguments are checked.
#pragma once

#include <string_view>

#include "registry/root_key.h"

// The arguments of one command, parsed.
struct CommandLine {
    const RootKey* root;     // the root named on the command line
    const char16_t* progid;  // argv[3]
    const char16_t* second;  // argv[4]: new ProgID or command text; else null
    bool force;
};

enum class WrittenRoot { none, named, other };

struct Command {
    std::u16string_view word;
    int min_argc;
    int max_argc;
    int force_argc;              // argc at which the last argument is the force flag; 0: no flag
    WrittenRoot written_root;    // the root the gate looks at
    const char16_t* gate_message;
    const char16_t* invalid_root_message;
    bool second_is_progid;       // argv[4] names a key too
    std::u16string_view key_suffix;  // what follows the ProgID in its longest key path
    void (*run)(const CommandLine& line);
};

// The commands in the order the first argument is compared with them;
// null when `word` is no command word (a search term).
const Command* find_command(std::u16string_view word);
