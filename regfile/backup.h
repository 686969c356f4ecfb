// The backup before every removal: the whole tree of the key about to be
// removed or replaced goes, in the export's format, to a new file in the
// backup folder. No backup, no removal.
//
// The folder: KELVARIN_BACKUPS when set ("off", blanks around it too,
// turns backups off), else %LOCALAPPDATA%\Kelvarin\Backups; created when
// missing. After the header each file says when and by which command it
// was saved, in comment lines that importers skip:
//
//   ; Kelvarin backup
//   ; Saved: 2026-12-23 20:15:00.123
//   ; Command: kelvarin delete HKCU Foo.Bar
//
// KELVARIN_BACKUPS_KEEP=<n> keeps the newest n backups of each key: the
// older ones go once a new one of that key is saved whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/environment.h"
#include "registry/root_key.h"
#include "registry/status.h"

// Saves the tree of the ProgID's key and prints the line naming the file;
// with backups off, does nothing. False, after printing why, when no whole
// backup could be saved: the caller then changes nothing. The file stays
// held open until release_backups.
bool save_backup(const RootKey& root, const char16_t* progid);

// The command line that the next backups name as the one that made them.
void note_backup_command(std::u16string command);

// Lets go of the backups saved and held since the last call: once the
// change they guard is done.
void release_backups();

// The file of the last backup saved since forget_last_backup; empty when
// none. A failed change names it, so the user knows where the old key is.
const std::u16string& last_backup_file();
// Also lets go of the held backups.
void forget_last_backup();

// Where backups go, without making the folder. False, with the reason,
// when no folder is known; `off` when backups are turned off.
bool find_backup_folder(std::u16string& folder, bool& off, std::u16string& reason);

// One backup file as its head tells it.
struct BackupInfo {
    std::u16string file;  // the full path
    std::uint64_t size;
    LocalTime saved;         // its record's, else the file's last write
    bool recorded;           // the file records when and by what it was saved
    std::u16string command;  // empty when it names none
    const RootKey* root;     // the root its first key line names
    std::u16string key;      // the top key's path below the classes key, as stored
    bool named_as_backup;    // the file name is one that save_backup gives
    unsigned attempt;        // the name's attempt number (1, 2, ...)
};

// The backups in `folder`, newest first: every file whose head is a
// backup's or an export's (the header, then a key line of one of the
// classes keys). ERROR_SUCCESS, also when there is no such folder, or the
// Win32 code of a folder that cannot be read.
Status read_backups(const std::u16string& folder, std::vector<BackupInfo>& backups);

// Whether the backup is of the key `key` (a path below the classes key)
// or of a key below it, names compared as the registry compares them.
bool backup_is_within(const BackupInfo& backup, std::u16string_view key);
