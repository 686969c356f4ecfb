// What each host supplies to the line reader: the next piece of standard
// input as UTF-16, as it arrives. False at end of input or on a read error.
#pragma once

#include <string>

bool console_fill(std::u16string& out);

// Drops input read ahead but not yet handed out (a fresh run in tests).
void console_discard_input();
