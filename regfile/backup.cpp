#include "regfile/backup.h"

#include "classes/key_names.h"
#include "classes/key_path.h"
#include "classes/links.h"
#include "io/console.h"
#include "io/environment.h"
#include "io/json_document.h"
#include "io/output_file.h"
#include "io/paths.h"
#include "regfile/writer.h"
#include "registry/registry.h"
#include "registry/status_text.h"
#include "text/format.h"
#include "text/text.h"

namespace {

// `number` in decimal, zero-padded to `digits`.
std::u16string padded(unsigned number, std::size_t digits)
{
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), u'0');
    return text;
}

// Enough for backups of one key in one millisecond from a few processes.
constexpr unsigned NAME_ATTEMPTS = 100;

std::u16string& last_file()
{
    static std::u16string file;
    return file;
}

std::u16string& backup_command()
{
    static std::u16string command;
    return command;
}

std::vector<HeldFile*>& held_files()
{
    static std::vector<HeldFile*> files;
    return files;
}

// The most units of the command line a record keeps: enough to tell one
// command from another, bounded whatever register was given.
constexpr std::size_t COMMAND_NOTE_UNITS = 1000;

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// The folder, made when missing; false with the reason.
bool backup_folder(std::u16string& folder, bool& off, std::u16string& reason)
{
    if (!find_backup_folder(folder, off, reason))
        return false;
    if (off)
        return true;
    Status status = create_folder_path(folder);
    if (status != ERROR_SUCCESS) {
        reason = format_text(u"the folder %s could not be created. Error code: %ld", {folder, status});
        return false;
    }
    return true;
}

// A backup holds the tree whole or is no backup: the first gap stops it.
std::u16string gap_reason(const TreeGapInfo& info, std::u16string_view long_root)
{
    switch (info.gap) {
    case TreeGap::key_info:
    case TreeGap::value_buffers:
    case TreeGap::value_read:
        return format_text(u"the values of %s\\%s could not be read. %s",
                           {long_root, info.key_path, status_reason(info.status)});
    case TreeGap::subkey_read:
        return format_text(u"the subkeys of %s\\%s could not be read. %s",
                           {long_root, info.key_path, status_reason(info.status)});
    case TreeGap::subkey_open:
        return format_text(u"the key %s\\%s could not be opened. %s",
                           {long_root, gap_child_path(info), status_reason(info.status)});
    case TreeGap::value_name_line_break:
        return format_text(u"a value name in %s\\%s holds a line break, which a backup file cannot hold",
                           {long_root, info.key_path});
    case TreeGap::subkey_name_line_break:
        return format_text(u"a subkey name in %s\\%s holds a line break, which a backup file cannot hold",
                           {long_root, info.key_path});
    case TreeGap::link:
        return format_text(u"%s\\%s is a registry link to %s, which a backup file cannot hold",
                           {long_root, gap_child_path(info), info.target});
    case TreeGap::value_write:  // a backup writes no key
    case TreeGap::subkey_create:
        break;
    }
    return {};
}

// The record after the header: when, and by which command line, with
// every unit that would end a comment line made harmless.
std::u16string backup_notes(const LocalTime& time)
{
    std::u16string notes = u"; Kelvarin backup\n";
    append_formatted(notes, u"; Saved: %s-%s-%s %s:%s:%s.%s\n",
                     {padded(time.year, 4), padded(time.month, 2), padded(time.day, 2), padded(time.hour, 2),
                      padded(time.minute, 2), padded(time.second, 2), padded(time.millisecond, 3)});
    std::u16string_view command = backup_command();
    if (command.empty())
        return notes;
    notes += u"; Command: ";
    for (char16_t unit : command.substr(0, COMMAND_NOTE_UNITS))
        notes.push_back(unit < 0x20 ? u'\uFFFD' : unit);
    if (command.size() > COMMAND_NOTE_UNITS)
        notes += u"\u2026";
    notes += u"\n";
    return notes;
}

std::u16string not_written_whole(const std::u16string& path, Status status)
{
    return format_text(u"the file %s could not be written whole. %s", {path, status_reason(status)});
}

// One attempt at the file `path`: the tree written whole and the file in
// place under its name, held. name_taken when an older file has the name.
Commit write_backup(const RootKey& root, RegKey key, const char16_t* key_path, const std::u16string& path,
                    std::u16string_view notes, HeldFile*& held, std::u16string& reason)
{
    RegFile file;
    if (!reg_file_create(file, path.c_str())) {
        reason = format_text(u"the file %s could not be created. %s", {path, status_reason(file.status)});
        return Commit::failed;
    }
    bool gap = false;
    bool whole = write_tree_file(
        file, key, key_path, root.long_name,
        [&](const TreeGapInfo& info) {
            reason = gap_reason(info, root.long_name);
            gap = true;
            return false;
        },
        notes);
    if (!whole) {
        // Without a gap, the file itself failed (a full disk).
        if (!gap)
            reason = not_written_whole(path, file.status);
        reg_file_discard(file);
        return Commit::failed;
    }
    Commit commit = reg_file_close_held(file, held);
    if (commit == Commit::failed)
        reason = not_written_whole(path, file.status);
    return commit;
}

// The key, opened itself for the walk; false with the reason.
bool open_for_backup(const RootKey& root, const char16_t* key_path, OwnedKey& key, std::u16string& reason)
{
    if (holds_line_break(key_path)) {
        reason = u"its name holds a line break, which a backup file cannot hold";
        return false;
    }
    Status status = open_itself(root.handle, key_path, KEY_READ, key);
    if (status != ERROR_SUCCESS) {
        reason = format_text(u"the key could not be opened. Error code: %ld", {static_cast<long>(status)});
        return false;
    }
    std::u16string target;
    if (!is_link(key.get(), target))
        return true;
    key.reset();
    reason = format_text(u"it is a registry link to %s, which a backup file cannot hold", {target});
    return false;
}

// KELVARIN_BACKUPS_KEEP: how many backups of a key to keep; 0 for all.
// A value that is no number from 1 up keeps all, and says so.
unsigned long backups_to_keep()
{
    std::u16string value;
    if (!environment_variable(u"KELVARIN_BACKUPS_KEEP", value) || trimmed(value).empty())
        return 0;
    std::u16string_view number = trimmed(value);
    unsigned long keep = 0;
    bool digits = !number.empty() && number.size() <= 9;
    for (char16_t unit : number) {
        digits = digits && unit >= u'0' && unit <= u'9';
        if (digits)
            keep = keep * 10 + (unit - u'0');
    }
    if (digits && keep > 0)
        return keep;
    print(MessageKind::note,
          u"KELVARIN_BACKUPS_KEEP is \"%s\", not a number of backups from 1 to 999999999: every backup is kept.\n",
          value);
    return 0;
}

// Keeps the newest `keep` backups of the key that `saved` holds, the new
// one among them; only files named as backups are removed. A file that
// cannot be removed stays, and is named.
void remove_older_backups(const std::u16string& folder, const std::u16string& saved, const RootKey& root,
                          std::u16string_view progid, unsigned long keep)
{
    std::vector<BackupInfo> backups;
    if (read_backups(folder, backups) != ERROR_SUCCESS)
        return;
    unsigned long kept = 1;  // the new one, held open and so not read here
    for (const BackupInfo& backup : backups) {
        if (backup.file == saved || backup.root != &root || !backup.named_as_backup ||
            !reg_same_key_name(backup.key, progid))
            continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        Status status = remove_file(backup.file);
        if (status == ERROR_SUCCESS)
            print(MessageKind::done, u"Removed the older backup %s (KELVARIN_BACKUPS_KEEP=%ld).\n", backup.file, keep);
        else
            print(MessageKind::error, u"Could not remove the older backup %s. Error code: %ld\n", backup.file, status);
    }
}

// The backup's file, saved and held; false with the reason.
bool save(const RootKey& root, const char16_t* progid, const char16_t* key_path, const std::u16string& folder,
          std::u16string& file, std::u16string& reason)
{
    OwnedKey key;
    if (!open_for_backup(root, key_path, key, reason))
        return false;
    // The file names each key as stored, whatever capitals were typed, so
    // that a restore gives the names back as they were.
    std::u16string stored_path;
    Status status = stored_key_path(root, progid, stored_path);
    if (status != ERROR_SUCCESS) {
        reason = format_text(u"the stored names of its key path could not be read. Error code: %ld",
                             {static_cast<long>(status)});
        return false;
    }
    LocalTime time = local_time();
    std::u16string notes = backup_notes(time);
    Commit commit = Commit::name_taken;
    HeldFile* held = nullptr;
    for (unsigned attempt = 1; attempt <= NAME_ATTEMPTS && commit == Commit::name_taken; ++attempt) {
        file = path_in_folder(folder, backup_file_name(time, attempt, root.short_name, progid));
        commit = write_backup(root, key.get(), stored_path.c_str(), file, notes, held, reason);
    }
    key.reset();
    if (commit == Commit::name_taken)
        reason = format_text(u"every name for it in %s is taken", {folder});
    if (commit != Commit::done)
        return false;
    held_files().push_back(held);
    return true;
}

}  // namespace

bool find_backup_folder(std::u16string& folder, bool& off, std::u16string& reason)
{
    std::u16string value;
    off = false;
    if (environment_variable(u"KELVARIN_BACKUPS", value) && !value.empty()) {
        // cmd's `set KELVARIN_BACKUPS=off ` keeps the blank.
        if (equals_ignore_case(trimmed(value), u"off")) {
            off = true;
            return true;
        }
        folder = value;
    } else if (environment_variable(u"LOCALAPPDATA", value) && !value.empty()) {
        folder = path_in_folder(path_in_folder(value, u"Kelvarin"), u"Backups");
    } else {
        reason = u"no folder for backups is known, as neither KELVARIN_BACKUPS nor LOCALAPPDATA is set";
        return false;
    }
    folder = full_path(folder);
    return true;
}

bool save_backup(const RootKey& root, const char16_t* progid)
{
    KeyPath key_path;
    if (!progid_key_path(key_path, progid))
        return false;
    std::u16string folder;
    std::u16string file;
    std::u16string reason;
    bool off = false;
    if (backup_folder(folder, off, reason) && (off || save(root, progid, key_path.text, folder, file, reason))) {
        if (!off) {
            print(MessageKind::done, u"Saved a backup of %s\\%s to %s\n", root.long_name, key_path.text, file);
            json_record_backup(file);
            last_file() = file;
            if (unsigned long keep = backups_to_keep())
                remove_older_backups(folder, file, root, progid, keep);
        }
        return true;
    }
    print(MessageKind::error,
          u"Failed to save a backup of %s\\%s: %s. Nothing was changed. Set KELVARIN_BACKUPS=off to go on "
          u"without one.\n",
          root.long_name, key_path.text, reason);
    return false;
}

void note_backup_command(std::u16string command) { backup_command() = std::move(command); }

void release_backups()
{
    for (HeldFile* held : held_files())
        file_release(held);
    held_files().clear();
}

const std::u16string& last_backup_file() { return last_file(); }
void forget_last_backup()
{
    release_backups();
    last_file().clear();
}
