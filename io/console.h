// Standard output and input. Output goes to the console as exact UTF-16
// (WriteConsoleW) or, when redirected, as UTF-8 without a byte-order mark.
#pragma once

#include <string_view>

#include "text/format.h"

void console_write(std::u16string_view text);

// What a message is, for the --json document (io/json_document.h); text
// mode prints every kind the same.
enum class MessageKind { text, error, note, done, skipped, question, cancelled, problem };

// One message: printed as it is, or under --json kept with its kind.
void console_message(MessageKind kind, std::u16string_view text);

// From now on, output redirected to a file or a pipe is UTF-16LE after a
// byte-order mark (what Windows PowerShell 5.1 and type read); a console
// still gets WriteConsoleW.
void console_use_utf16();

// Pending output reaches the console; called before input is read and
// before the process ends.
void console_flush();

// While held, Ctrl+C and Ctrl+Break do not end the process; released, the
// process answers them as it did before. Held only by ChangeGuard
// (commands/change_guard.h).
void hold_interrupts(bool hold);

template <typename... Args>
void print(std::u16string_view format, const Args&... args)
{
    console_message(MessageKind::text, format_text(format, {FormatArg(args)...}));
}

template <typename... Args>
void print(MessageKind kind, std::u16string_view format, const Args&... args)
{
    console_message(kind, format_text(format, {FormatArg(args)...}));
}

// Reads like fgetws(buffer, count, stdin) in text mode: stops after a line
// end (kept, CR LF arrives as LF) or after count - 1 units, and terminates.
// Returns false when nothing could be read (end of input or an error).
bool console_read_line(char16_t* buffer, int count);
