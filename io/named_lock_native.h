// Test controls of the native named locks: a model of other processes that
// hold a lock, each until a time on the model's clock, which only a wait
// moves, so that a test of ten seconds' wait takes none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/status.h"

// How another process's hold of a lock ends.
enum class LockModelEnd {
    released,   // it releases the lock
    abandoned,  // it ends holding it
    never,      // it holds it past any wait
};

// No lock held anywhere, no open refused, the clock at 0, the logs empty.
void lock_model_reset();

// Another process holds the lock of that full name until the clock has moved
// `for_ms` on from now.
void lock_model_hold_elsewhere(std::u16string_view name, std::uint64_t for_ms, LockModelEnd end);

// Opens of every name that begins with `prefix` fail with `status`.
void lock_model_refuse_open(std::u16string_view prefix, Status status);

// The clock as the waits have moved it.
std::uint64_t lock_model_clock();

// One wait of this process: the lock's name and the milliseconds it allowed.
struct LockModelWait {
    std::u16string name;
    std::uint32_t milliseconds;
};
const std::vector<LockModelWait>& lock_model_waits();

// The names of the locks this process took, in the order it took them.
const std::vector<std::u16string>& lock_model_taken();

// How many locks this process holds now.
std::size_t lock_model_held();
