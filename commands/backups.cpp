// "backups [<ProgID or key>]": what the backup folder holds, newest first,
// from each file's head alone (regfile/backup.h), with the restore line to
// copy. No registry call: it works when the registry is what went wrong.
#include "commands/commands.h"
#include "io/console.h"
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

void print_backup(const BackupInfo& backup)
{
    print(u"\n%s  %s\\Software\\Classes\\%s\n", time_text(backup.saved), backup.root->long_name, backup.key);
    if (!backup.command.empty())
        print(u"  Made by: %s\n", backup.command);
    else
        print(u"  Made by: not recorded (a backup of an earlier version, or an export)\n");
    print(u"  Size:    %s\n", bytes_text(backup.size));
    print(u"  Restore: kelvarin restore \"%s\" -force\n", backup.file);
}

std::uint64_t total_size(const std::vector<BackupInfo>& backups)
{
    std::uint64_t total = 0;
    for (const BackupInfo& backup : backups)
        total += backup.size;
    return total;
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
        return done(false);
    }
    std::vector<BackupInfo> backups;
    Status status = read_backups(folder, backups);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to list the backups in %s. Error code: %ld\n", folder, status);
        return incomplete(false);
    }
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
        print_backup(backup);
    return done(false);
}
