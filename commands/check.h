// What check's parts share: the run over one root, its findings and the
// rules that judge a program or an icon. check.cpp walks the classes key;
// check_applications.cpp, check_default_verb.cpp and check_file_exts.cpp
// judge what Windows' "Open with" reads beside the ProgIDs, each finding
// followed by what removes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "classes/program_path.h"
#include "registry/root_key.h"

struct Check {
    FileCache cache;
    const RootKey& root;
    bool both_roots;
    std::size_t problems = 0;
    bool whole = true;  // every key was read
    // Program names of the Open with lists, resolved once per run (ASCII case folded).
    std::unordered_map<std::u16string, bool> programs = {};
};

// "<label>: <name>", "Problem: <problem>" and, when given, "Fix: <fix>":
// the command that removes the finding, or why none here does; counted.
// Under --json, one result entry with its `kind`, the word a script
// tells findings apart by, and its fix.
void report(Check& check, std::u16string_view label, std::u16string_view name, const std::u16string& problem,
            std::u16string_view kind, std::u16string_view fix = {});

// A key of the checked root that could not be read: reported, and the
// check is not whole.
void read_failed(Check& check, std::u16string_view key_path, Status status);

// What a verb's command or an icon's finding means, or empty when sound.
std::u16string command_problem(const std::u16string& verb, const std::u16string& command, const FileResult& result);
std::u16string icon_problem(const FileResult& result);

// Whether some root has the ProgID; a key that cannot be read counts as
// there (it is not known to be gone) and is reported.
bool registered_somewhere(Check& check, const std::u16string& progid);

// check_applications.cpp: whether "Open with" finds the program file
// `program` by its name alone: in App Paths, then on the search path. A key
// that cannot be read is reported and counts as found.
bool program_runs_by_name(Check& check, std::u16string_view program);

// check_applications.cpp: each program registration below the classes
// key's Applications (`classes`, the root's classes key).
void check_applications(Check& check, RegKey classes);

// check_default_verb.cpp: whether some root has the ProgID an extension's
// default value names (as registered_somewhere), and when it has, that it
// can open a file in some root; each key opened once.
bool check_default_progid(Check& check, std::u16string_view ext, const std::u16string& progid);

// check_file_exts.cpp: the user's Explorer lists below FileExts.
void check_file_exts(Check& check);
