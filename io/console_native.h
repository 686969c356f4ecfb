// Test controls of the native console: captured output, what of it was
// flushed, scripted input, and how interrupts were held.
#pragma once

#include <string>
#include <string_view>

// Everything printed since the last reset.
const std::u16string& console_output();

// What was printed up to the last console_flush.
std::u16string console_flushed_output();

// How hold_interrupts was called since the last reset.
struct InterruptHolds {
    int holds = 0;     // calls that held them
    int releases = 0;  // calls that released them
    bool held = false;
    int reads_while_held = 0;  // input read while they were held
};
const InterruptHolds& console_interrupt_holds();

// Whether console_use_utf16 was called since the last reset.
bool console_utf16();

// Clears the output and the holds, and sets what standard input delivers
// before its end.
void console_reset(std::u16string_view input = u"");
