// The lock's ownership, the same on every host; closing is the host's.
#include "io/named_lock.h"

#include <utility>

NamedLock::NamedLock(NamedLock&& other) noexcept
    : handle(std::exchange(other.handle, 0)), held(std::exchange(other.held, false))
{
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept
{
    if (this != &other) {
        named_lock_close(*this);
        handle = std::exchange(other.handle, 0);
        held = std::exchange(other.held, false);
    }
    return *this;
}

NamedLock::~NamedLock() { named_lock_close(*this); }
