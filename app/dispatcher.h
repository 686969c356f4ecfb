// The program's entry logic: host gates, command selection, argument
// checks, then exactly one operation or the search.
#pragma once

int run_command_line(int argc, const char16_t* const* argv);
void print_usage(const char16_t* program_name);
