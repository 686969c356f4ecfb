// "backups [<ProgID or key>]": what the backup folder holds, newest first,
// from each file's head alone (regfile/backup.h), with the restore line to
// copy. No registry call: it works when the registry is what went wrong.
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"
#include "text/format.h"

namespace {

std::u16string decimal(std::uint64_t number)
{
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return text;
}

// `number` with at least `digits` digits.
std::u16string padded(unsigned number, std::size_t digits)
{
    std::u16string text = decimal(number);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), u'0');
    return text;
}

std::u16string time_text(const LocalTime& time)
{
    return padded(time.year, 4) + u"-" + padded(time.month, 2) + u"-" + padded(time.day, 2) + u" " +
           padded(time.hour, 2) + u":" + padded(time.minute, 2) + u":" + padded(time.second, 2) + u"." +
           padded(time.millisecond, 3);
}

std::u16string bytes_text(std::uint64_t size) { return decimal(size) + (size == 1 ? u" byte" : u" bytes"); }

std::u16string count_text(std::size_t count) { return decimal(count) + (count == 1 ? u" backup" : u" backups"); }

// One backup's lines, or under --json the result's entry, which carries them.
void report_backup(const BackupInfo& backup)
{
    std::u16string time = time_text(backup.saved);
    std::u16string key = format_text(u"%s\\Software\\Classes\\%s", {backup.root->long_name, backup.key});
    std::u16string restore = format_text(u"kelvarin restore \"%s\" -force", {backup.file});
    std::u16string text = format_text(u"\n%s  %s\n", {time, key});
    if (!backup.command.empty())
        append_formatted(text, u"  Made by: %s\n", {backup.command});
    else
        text += u"  Made by: not recorded (a backup of an earlier version, or an export)\n";
    append_formatted(text, u"  Size:    %s\n", {bytes_text(backup.size)});
    append_formatted(text, u"  Restore: %s\n", {restore});
    if (!json_document_open()) {
        console_message(MessageKind::text, text);
        return;
    }
    JsonWriter& out = json_result();
    out.begin_object();
    out.member(u"time", time);
    out.member(u"root", backup.root->short_name);
    out.member(u"key", key);
    out.member(u"name", backup.key);
    out.key(u"made_by");
    backup.command.empty() ? out.null() : out.string(backup.command);
    out.key(u"size");
    out.number(static_cast<std::int64_t>(backup.size));
    out.member(u"file", backup.file);
    out.member(u"restore", restore);
    out.member(u"text", text);
    out.end_object();
    json_result_written();
}

std::uint64_t total_size(const std::vector<BackupInfo>& backups)
{
    std::uint64_t total = 0;
    for (const BackupInfo& backup : backups)
        total += backup.size;
    return total;
}

// The listing of a folder that could be read.
Outcome print_listing(const std::u16string& folder, std::vector<BackupInfo>& backups, const char16_t* key)
{
    if (backups.empty()) {
        print(u"No backups in %s.\n", folder);
        return done(false);
    }
    std::u16string summary =
        format_text(u"%s in %s, %s in all", {count_text(backups.size()), folder, bytes_text(total_size(backups))});
    if (key) {
        std::vector<BackupInfo> chosen;
        for (BackupInfo& backup : backups) {
            if (backup_is_within(backup, key))
                chosen.push_back(std::move(backup));
        }
        backups = std::move(chosen);
        if (backups.empty()) {
            print(u"%s; none is of %s or a key below it.\n", summary, key);
            return done(false);
        }
        print(u"%s; %s of %s or a key below it, %s, newest first:\n", summary, count_text(backups.size()), key,
              bytes_text(total_size(backups)));
    } else {
        print(u"%s, newest first:\n", summary);
    }
    for (const BackupInfo& backup : backups)
        report_backup(backup);
    return done(false);
}

// Under --json the backups listed are the result, a list; it stays null when
// the folder could not be listed.
void begin_result()
{
    if (json_document_open())
        json_result().begin_array();
}

void end_result()
{
    if (json_document_open())
        json_result().end_array();
}

}  // namespace

Outcome list_backups(const char16_t* key)
{
    std::u16string folder;
    std::u16string reason;
    bool off = false;
    if (!find_backup_folder(folder, off, reason)) {
        print(MessageKind::error, u"Failed to list the backups: %s.\n", reason);
        return incomplete(false);
    }
    if (off) {
        print(u"Backups are turned off (KELVARIN_BACKUPS=off): set KELVARIN_BACKUPS to a folder to list its "
              u"backups.\n");
        begin_result();
        end_result();
        return done(false);
    }
    std::vector<BackupInfo> backups;
    Status status = read_backups(folder, backups);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to list the backups in %s. Error code: %ld\n", folder, status);
        return incomplete(false);
    }
    begin_result();
    Outcome outcome = print_listing(folder, backups, key);
    end_result();
    return outcome;
}
