// Test controls of the native environment: no variable is set until a test
// sets one, and the clock stands still at the time a test gives it.
#pragma once

#include <string>

#include "io/environment.h"

// No variables; the clock at 2026-12-23 20:15:00.123.
void environment_reset();
void environment_set(const std::u16string& name, const std::u16string& value);
void local_time_set(const LocalTime& time);
