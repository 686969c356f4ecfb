#include "commands/change_lock.h"

#include <algorithm>

#include "classes/key_path.h"
#include "io/console.h"
#include "registry/registry.h"
#include "text/bytes.h"

namespace {

std::uint64_t fnv1a_64(std::u16string_view units)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char16_t unit : units) {
        for (unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
            hash ^= byte;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

std::u16string_view progid_of(std::u16string_view name) { return name.substr(0, name.find(u'\\')); }

struct Wanted {
    std::u16string name;
    std::u16string key;  // the ProgID's key as messages name it
};

// The key's full path for messages, "HKEY_CURRENT_USER\Software\Classes\Foo".
std::u16string key_text(const RootKey& root, std::u16string_view progid)
{
    return std::u16string(root.long_name) + u"\\" + CLASSES_PATH + u"\\" + std::u16string(progid);
}

// Global\ reaches every session's Kelvarin; a process that may not make or
// open the lock there uses its session's namespace.
Status open_lock(const std::u16string& name, NamedLock& lock)
{
    if (named_lock_open(u"Global\\" + name, lock) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    return named_lock_open(u"Local\\" + name, lock);
}

}  // namespace

std::u16string change_lock_name(const RootKey& root, std::u16string_view name)
{
    std::uint64_t hash = fnv1a_64(reg_fold_key_name(progid_of(name)));
    std::u16string digits;
    for (int shift = 60; shift >= 0; shift -= 4)
        digits += hex_digit(static_cast<unsigned>((hash >> shift) & 0xFu));
    return u"Kelvarin.Change." + std::u16string(root.short_name) + u"." + digits;
}

bool hold_change_locks(const std::vector<ChangedKey>& keys, ChangeLocks& locks)
{
    std::vector<Wanted> wanted;
    for (const ChangedKey& key : keys)
        wanted.push_back({change_lock_name(*key.root, key.name), key_text(*key.root, progid_of(key.name))});
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.name < b.name; });
    wanted.erase(
        std::unique(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.name == b.name; }),
        wanted.end());
    const std::uint64_t deadline = lock_clock_ms() + CHANGE_LOCK_WAIT_MS;
    for (const Wanted& want : wanted) {
        NamedLock lock;
        Status status = open_lock(want.name, lock);
        LockWait wait = LockWait::failed;
        if (status == ERROR_SUCCESS)
            wait = named_lock_wait(lock, 0, status);
        if (wait == LockWait::timed_out) {
            print(MessageKind::note, u"Waiting for another Kelvarin that is changing %s...\n", want.key);
            console_flush();
            std::uint64_t now = lock_clock_ms();
            wait = named_lock_wait(lock, static_cast<std::uint32_t>(deadline > now ? deadline - now : 0), status);
        }
        if (wait == LockWait::timed_out) {
            print(MessageKind::error,
                  u"Error: Another Kelvarin is still changing %s after %ld seconds. Nothing was changed.\n", want.key,
                  static_cast<long>(CHANGE_LOCK_WAIT_MS / 1000));
            locks.held.clear();
            return false;
        }
        if (wait == LockWait::failed) {
            print(MessageKind::error,
                  u"Error: Cannot lock %s against other Kelvarins. Error code: %ld. Nothing was changed.\n", want.key,
                  status);
            locks.held.clear();
            return false;
        }
        if (wait == LockWait::abandoned)
            print(MessageKind::note,
                  u"Note: another Kelvarin ended while it was changing %s, which it may have left half changed; "
                  u"the backup it saved, if any, puts it back.\n",
                  want.key);
        locks.held.push_back(std::move(lock));
    }
    return true;
}
