// Which file a command or an icon names, found as Windows finds it, for
// check, and as 64-bit Explorer finds it under WOW64 (classes/explorer_view.h).
// The command is expanded first (ExpandEnvironmentStringsW); a
// quoted first token is the path; an unquoted command is tried as
// CreateProcess tries it, at each blank from the left, with ".exe"
// appended to a name without an extension; a name without a folder is
// searched on the system and Windows folders and PATH. For rundll32 the
// DLL before the first comma must exist too. An indirect string "@{...}"
// is no file; "@<file>,-<id>" names its file. Every distinct path up to
// MAX_PATH is asked of the file system once per cache, a longer one each
// time; a path that cannot name a file (io/path_text.h, may_name_file) is
// not asked, and the unquoted search ends at the first such prefix.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

enum class FileFinding {
    found,             // the program (and a rundll32 DLL) exist
    nothing_to_run,    // an empty command or icon, or one naming the file itself (%1)
    missing,           // `path` does not exist
    not_on_path,       // the bare name `path` is in none of the search folders
    no_candidate,      // an unquoted command: no prefix of it names a file
    indirect,          // an indirect string the shell resolves (@{...}), not a file
    missing_dll,       // rundll32 runs the DLL `path`, which does not exist
    unknown_variable,  // `path` is the %NAME% of a variable that is not set
};

struct FileResult {
    FileFinding finding;
    std::u16string path;
};

// Answers of the file system, by path as Windows compares it (ASCII case).
struct FileCache {
    std::unordered_map<std::u16string, bool> exists;
    std::unordered_map<std::u16string, std::u16string> searched;  // empty: not found
};

FileResult find_program(std::u16string_view command, FileCache& cache);

// An unquoted command whose program path holds a blank, read as typed:
// CreateProcess tries each prefix ending at a blank, so `tried_first` (the
// first word, ".exe" appended) runs when it exists. The program path
// ends with the first prefix whose file part has an extension. Both are
// empty for a quoted command, a first word with an extension or without
// a folder, or no prefix with an extension.
struct UnquotedProgram {
    std::u16string program;
    std::u16string tried_first;
};
UnquotedProgram unquoted_program_with_blank(std::u16string_view command);

// A program file, as a path or a bare name (App Paths' value, an entry of
// an Open with list): expanded, quotes around it allowed, a bare name
// searched; no arguments and no ".exe" appended.
FileResult find_program_file(std::u16string_view file, FileCache& cache);

// An icon: "<file>[,<index>]", quotes around the file allowed.
FileResult find_icon_file(std::u16string_view icon, FileCache& cache);
