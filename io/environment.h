// What the host tells about the process's surroundings: environment
// variables and the local time (for the names of backup files).
#pragma once

#include <string>

// False when the variable is not set.
bool environment_variable(const char16_t* name, std::u16string& value);

struct LocalTime {
    unsigned year, month, day, hour, minute, second, millisecond;
};

LocalTime local_time();
