// Named mutexes on Windows: CreateMutexW, WaitForSingleObject, ReleaseMutex.
#include "io/named_lock.h"

#include <windows.h>

#include <utility>

#include "registry/wide_win32.h"

namespace {

HANDLE to_handle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_held_lock(NamedLock& lock)
{
    // Release comes before close, as it needs the open handle and closing alone doesn't give up
    // ownership. Windows lets only the thread that acquired the mutex release it.
    if (lock.held)
        ReleaseMutex(to_handle(lock.handle));
    if (lock.handle)
        CloseHandle(to_handle(lock.handle));
    lock.handle = 0;
    lock.held = false;
}

}  // namespace

Status named_lock_open(std::u16string_view name, NamedLock& lock)
{
    close_held_lock(lock);
    // A view need not end in a null, which CreateMutexW needs.
    std::u16string text(name);
    // An existing mutex of that name also comes back as a valid handle, so only null is a failure.
    // FALSE leaves it unowned until a wait.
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
        // Windows gives ownership here as well; without the flag, closing would skip ReleaseMutex.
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

void named_lock_close(NamedLock& lock) { close_held_lock(lock); }
