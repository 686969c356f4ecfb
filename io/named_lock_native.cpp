// The native named locks: one process (the test) against a model of others.
#include <algorithm>
#include <map>
#include <utility>

#include "io/named_lock.h"
#include "io/named_lock_native.h"

namespace {

struct Elsewhere {
    std::uint64_t until;
    LockModelEnd end;
};

struct Model {
    std::uint64_t clock = 0;
    std::map<std::u16string, Elsewhere> elsewhere;
    // An entry is erased when its count falls to 0.
    std::map<std::u16string, std::size_t> ours;  // how often this process holds each
    std::map<std::uintptr_t, std::u16string> names;
    // Starts at 1 because a handle of 0 marks a NamedLock with nothing open.
    std::uintptr_t next_handle = 1;
    std::u16string refused_prefix;
    Status refusal = ERROR_SUCCESS;
    std::vector<LockModelWait> waits;
    std::vector<std::u16string> taken;
};

Model& model()
{
    static Model state;
    return state;
}

void close_held_lock(NamedLock& lock)
{
    Model& m = model();
    auto it = m.names.find(lock.handle);
    // A handle the model doesn't know, such as 0 after an earlier close, changes no count; the
    // lock is only cleared.
    if (it != m.names.end()) {
        if (lock.held) {
            auto held = m.ours.find(it->second);
            // The count is kept by name, since two handles can hold one lock: closing the first
            // takes it from 2 to 1 and the entry stays.
            if (held != m.ours.end() && --held->second == 0)
                m.ours.erase(held);
        }
        m.names.erase(it);
    }
    lock.handle = 0;
    lock.held = false;
}

LockWait take(NamedLock& lock, const std::u16string& name, LockWait how)
{
    Model& m = model();
    ++m.ours[name];
    m.taken.push_back(name);
    lock.held = true;
    return how;
}

}  // namespace

Status named_lock_open(std::u16string_view name, NamedLock& lock)
{
    Model& m = model();
    // Whatever the lock had open is released first, so a refused open leaves it empty.
    close_held_lock(lock);
    if (m.refusal != ERROR_SUCCESS && name.substr(0, m.refused_prefix.size()) == m.refused_prefix)
        return m.refusal;
    lock.handle = m.next_handle++;
    m.names[lock.handle] = std::u16string(name);
    return ERROR_SUCCESS;
}

LockWait named_lock_wait(NamedLock& lock, std::uint32_t milliseconds, Status& status)
{
    Model& m = model();
    status = ERROR_SUCCESS;
    auto it = m.names.find(lock.handle);
    if (it == m.names.end()) {
        status = ERROR_INVALID_HANDLE;
        return LockWait::failed;
    }
    const std::u16string name = it->second;
    // Logged before the outcome is known, so waits that time out are listed here too, while
    // `taken` gets only locks that were acquired.
    m.waits.push_back({name, milliseconds});
    auto other = m.elsewhere.find(name);
    if (other == m.elsewhere.end())
        return take(lock, name, LockWait::acquired);
    // A copy, because the entry is erased before `end` is last read.
    Elsewhere holder = other->second;
    // With the clock at 0 and a hold until 5000, a wait of 3000 times out and moves the clock to
    // 3000. A second one reaches to 6000, so it takes the lock and the clock stops at 5000. A hold
    // ending exactly at the limit is still acquired.
    if (holder.end == LockModelEnd::never || holder.until > m.clock + milliseconds) {
        m.clock += milliseconds;
        return LockWait::timed_out;
    }
    // A hold that ended before now must not turn the clock back.
    m.clock = std::max(m.clock, holder.until);
    m.elsewhere.erase(other);
    return take(lock, name, holder.end == LockModelEnd::abandoned ? LockWait::abandoned : LockWait::acquired);
}

std::uint64_t lock_clock_ms() { return model().clock; }

void lock_model_reset() { model() = Model{}; }

void lock_model_hold_elsewhere(std::u16string_view name, std::uint64_t for_ms, LockModelEnd end)
{
    // Counted from the clock as it stands; a second call for the same name replaces the first
    // hold.
    model().elsewhere[std::u16string(name)] = Elsewhere{model().clock + for_ms, end};
}

void lock_model_refuse_open(std::u16string_view prefix, Status status)
{
    model().refused_prefix = std::u16string(prefix);
    model().refusal = status;
}

std::uint64_t lock_model_clock() { return model().clock; }

const std::vector<LockModelWait>& lock_model_waits() { return model().waits; }

const std::vector<std::u16string>& lock_model_taken() { return model().taken; }

std::size_t lock_model_held()
{
    std::size_t count = 0;
    for (const auto& [name, times] : model().ours)
        count += times;
    return count;
}

void named_lock_close(NamedLock& lock) { close_held_lock(lock); }
