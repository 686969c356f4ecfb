// Named mutexes on Windows: CreateMutexW, WaitForSingleObject, ReleaseMutex.
#include "io/named_lock.h"

#include <windows.h>

#include <utility>

#include "registry/wide_win32.h"

namespace {

HANDLE to_handle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_lock(NamedLock& lock)
{
    if (lock.held)
        ReleaseMutex(to_handle(lock.handle));
    if (lock.handle)
        CloseHandle(to_handle(lock.handle));
    lock.handle = 0;
    lock.held = false;
}

}  // namespace

NamedLock::NamedLock(NamedLock&& other) noexcept
    : handle(std::exchange(other.handle, 0)), held(std::exchange(other.held, false))
{
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept
{
    if (this != &other) {
        close_lock(*this);
        handle = std::exchange(other.handle, 0);
        held = std::exchange(other.held, false);
    }
    return *this;
}

NamedLock::~NamedLock() { close_lock(*this); }

Status named_lock_open(std::u16string_view name, NamedLock& lock)
{
    close_lock(lock);
    std::u16string text(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(text.c_str()));
    if (!mutex)
        return static_cast<Status>(GetLastError());
    lock.handle = reinterpret_cast<std::uintptr_t>(mutex);
    return ERROR_SUCCESS;
}

LockWait named_lock_wait(NamedLock& lock, std::uint32_t milliseconds, Status& status)
{
    status = ERROR_SUCCESS;
    switch (WaitForSingleObject(to_handle(lock.handle), milliseconds)) {
    case WAIT_OBJECT_0:
        lock.held = true;
        return LockWait::acquired;
    case WAIT_ABANDONED:
        lock.held = true;
        return LockWait::abandoned;
    case WAIT_TIMEOUT:
        return LockWait::timed_out;
    default:
        status = static_cast<Status>(GetLastError());
        return LockWait::failed;
    }
}

std::uint64_t lock_clock_ms() { return GetTickCount64(); }
