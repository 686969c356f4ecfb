// Test controls of the native input file: failures on demand and a count
// of files left open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "registry/status.h"

struct InputFaults {
    std::uint64_t read_nth = 0;       // the nth input_read (from 1) fails; 0: none
    Status read_error = ERROR_CRC;    // the code it fails with
    std::function<void()> on_rewind;  // runs before each input_rewind: a file changed between readings
};

// Also clears the count of reads.
void input_set_faults(const InputFaults& faults);

std::size_t input_open_count();
std::uint64_t input_read_count();
