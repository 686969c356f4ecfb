// A named mutex that every process of the machine, or of the session, sees
// under one name: the host's part of keeping two Kelvarins off one key. A
// mutex whose owner ends is abandoned, not kept, so a dead run holds nothing.
// The policy (names, order, waiting, messages) is commands/change_lock.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "registry/status.h"

// How a wait for a lock ended.
enum class LockWait {
    acquired,   // held now
    abandoned,  // held now; its last owner ended without releasing it
    timed_out,  // another process still holds it
    failed,     // the wait itself failed (its status says why)
};

// One open lock, held or not; closed (and released when held) by its
// destructor. Move-only.
class NamedLock {
public:
    NamedLock() = default;
    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock();

    std::uintptr_t handle = 0;
    bool held = false;
};

// Releases the lock when held and closes it; the destructor's part, the
// host's own.
void named_lock_close(NamedLock& lock);

// Opens the mutex of that full name (with its namespace, `Global\...` or
// `Local\...`), making it when no process has it open; it is not held yet.
Status named_lock_open(std::u16string_view name, NamedLock& lock);

// Waits at most `milliseconds` (0: only tries) for the lock; `status`
// holds the reason of a failed wait.
LockWait named_lock_wait(NamedLock& lock, std::uint32_t milliseconds, Status& status);

// A clock in milliseconds for the waits' budget, from any start.
std::uint64_t lock_clock_ms();
