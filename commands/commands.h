// The ProgID operations. Each prints its own messages, closes what it
// opened and returns its outcome, which the dispatcher turns into the exit
// status. Each builds its key paths with progid_key_path (key_path.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "classes/key_path.h"
#include "classes/key_tree.h"
#include "commands/outcome.h"
#include "io/input_file.h"
#include "regfile/restore_file.h"
#include "registry/root_key.h"

// search.cpp: `classes_path` is the classes key as the search spells it.
// False when the classes key could not be opened or enumerated to its end.
bool search_progids(const RootKey& root, const char16_t* classes_path, std::u16string_view term,
                    std::int32_t& match_flag);
void report_if_match(const RootKey& root, const char16_t* subkey_name, std::u16string_view term,
                     std::int32_t& match_flag);
inline constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
std::size_t find_ignore_case(std::u16string_view text, std::u16string_view term);

// export.cpp
Outcome export_progid(const RootKey& root, const char16_t* progid);

// delete.cpp
Outcome delete_progid(const RootKey& root, const char16_t* progid);

// prompt.cpp: true for a yes. The end of input, or a read error, is no.
bool confirm_overwrite(const char16_t* key_path);
// `question` (ending in "(y/n): "), asked again after any other answer.
bool confirm(std::u16string_view question);

// copy.cpp
Outcome copy_progid(const RootKey& source, const RootKey& destination, const char16_t* progid, bool force);
// Reports each item it could not copy, naming it from `source_path`; true
// when nothing was left out.
bool copy_key_tree(RegKey source, RegKey destination, const char16_t* source_path);

// duplicate.cpp
Outcome duplicate_progid(const RootKey& root, const char16_t* progid, const char16_t* new_progid, bool force);
// True when nothing was left out.
bool clone_key_tree(RegKey source, RegKey destination, const char16_t* source_path);

// rename.cpp
Outcome rename_progid(const RootKey& root, const char16_t* progid, const char16_t* new_progid, bool force);

// rename_by_copy.cpp: rename where RegRenameKey cannot be trusted (Wine).
// Under Wine, refuses a new name that is the source itself (in any
// capitals), which a copy would write onto itself; true when it refused.
bool refuse_same_key_under_wine(const char16_t* source_path, const char16_t* destination_path);
// Copies the tree of `source` exactly to `destination_path`, reads the copy
// back against the source, then removes the source through `source_tree`
// (held whole for its removal before anything changed). The failing call's
// status, 1015 when the copy differs, ERROR_SUCCESS when done. A failure
// before the removal leaves the source as it was and no copy; a failed
// removal leaves the whole copy.
Status rename_by_copy(const RootKey& root, RegKey source, const char16_t* source_path, const char16_t* destination_path,
                      HeldTree& source_tree);

// restore.cpp: a file to restore, checked whole by a first reading that
// keeps only its top key, and kept open until it is written, so that on
// Windows no one can change it in between.
struct FileMark {
    std::uint64_t size = 0;
    // Fletcher's two sums over its 32-bit words: cheap, and a change of a
    // byte or of the order of words moves them.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint32_t partial = 0;  // the bytes of the last word, not yet whole

    bool operator==(const FileMark&) const = default;
};

struct RestoreInput {
    RestoreInput() = default;
    RestoreInput(const RestoreInput&) = delete;
    RestoreInput& operator=(const RestoreInput&) = delete;
    ~RestoreInput();

    const char16_t* name = nullptr;
    InputFile* file = nullptr;
    const RootKey* root = nullptr;
    std::u16string progid;  // the top key's path below the classes key
    FileMark mark;          // of the bytes the first reading checked
};

// True when the file is one ProgID's tree; false with the outcome of its
// refusal (printed, naming the file and the line) or of a failed read.
bool read_restore(const char16_t* file_name, RestoreInput& file, Outcome& failed);
// Writes the file's tree in place of the ProgID (after the overwrite
// question and a backup) as it reads the file a second time, each key read
// back on its handle; a file whose bytes differ from the checked ones
// fails with its name.
Outcome restore_progid(RestoreInput& file, bool force);

// show.cpp: a ProgID, or an extension (a name starting with '.'), from
// both roots.
Outcome show_registration(const char16_t* name);

// check.cpp: the registrations of one root (HKLM then HKCU when null)
// that point at nothing.
Outcome check_registrations(const RootKey* only);

// register.cpp
Outcome register_open_command(const RootKey& root, const char16_t* progid, const char16_t* command, bool force);

// backups.cpp: the saved backups, newest first, each with the line that
// restores it; with `key`, only those of that key and the keys below it.
// Reads the backup folder only.
Outcome list_backups(const char16_t* key);

// associate.cpp: the extension's default value names the ProgID, and its
// OpenWithProgids lists it.
Outcome associate_extension(const RootKey& root, const char16_t* ext, const char16_t* progid, bool force);

// unassociate.cpp: the ProgID taken out of the extension's OpenWithProgids
// and, where it names it, out of its default value.
Outcome unassociate_extension(const RootKey& root, const char16_t* ext, const char16_t* progid);
