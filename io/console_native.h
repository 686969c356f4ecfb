// Test controls of the native console: captured output, scripted input.
#pragma once

#include <string>
#include <string_view>

// Everything printed since the last reset.
const std::u16string& console_output();

// Clears the output and sets what standard input delivers before its end.
void console_reset(std::u16string_view input = u"");
