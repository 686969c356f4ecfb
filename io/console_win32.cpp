// Standard streams on Windows: WriteConsoleW/ReadConsoleW on a console,
// UTF-8 bytes with CR LF line ends when redirected.
#include "io/console.h"
#include "io/console_input.h"
#include "text/utf8.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

constexpr std::size_t FLUSH_THRESHOLD = 8192;

struct Redirected {
    bool utf16 = false;
    bool mark_written = false;
};

Redirected& redirected()
{
    static Redirected state;
    return state;
}

// UTF-16LE with CR LF line ends, as with_crlf does for UTF-8.
std::string utf16_bytes_with_crlf(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2 + text.size() / 8);
    auto put = [&](char16_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    };
    for (char16_t unit : text) {
        if (unit == u'\n')
            put(u'\r');
        put(unit);
    }
    return bytes;
}

std::u16string& pending_output()
{
    static std::u16string output;
    return output;
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// As wide printing in text mode does: every LF becomes CR LF, also one after
// a CR (a key name may hold CR LF), so that reading CR LF as LF gives the
// text back. A 0x0A byte in UTF-8 is always LF itself.
std::string with_crlf(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (char byte : utf8) {
        if (byte == '\n')
            bytes.push_back('\r');
        bytes.push_back(byte);
    }
    return bytes;
}

void write_bytes(HANDLE handle, std::string_view text)
{
    const char* bytes = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

void write_console(HANDLE handle, std::u16string_view text)
{
    while (!text.empty()) {
        std::size_t size = text.size() < 8192 ? text.size() : 8192;
        // A surrogate pair split over two calls would show as two U+FFFD.
        if (size < text.size() && text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF)
            --size;
        DWORD chunk = static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

// Our own handler, not SetConsoleCtrlHandler(NULL, ...): removing it gives
// back exactly the state the process started with, also one that ignored
// Ctrl+C before. A closed window still ends the process.
BOOL WINAPI ignore_interrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

std::string& undecoded_input()
{
    static std::string bytes;
    return bytes;
}

}  // namespace

void console_write(std::u16string_view text)
{
    std::u16string& output = pending_output();
    output.append(text);
    if (output.size() >= FLUSH_THRESHOLD)
        console_flush();
}

void console_flush()
{
    std::u16string& output = pending_output();
    if (output.empty())
        return;
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(handle)) {
        write_console(handle, output);
    } else if (redirected().utf16) {
        if (!redirected().mark_written) {
            redirected().mark_written = true;
            write_bytes(handle, "\xFF\xFE");
        }
        write_bytes(handle, utf16_bytes_with_crlf(output));
    } else {
        std::string utf8;
        append_utf8(utf8, output);
        write_bytes(handle, with_crlf(utf8));
    }
    output.clear();
}

void console_use_utf16() { redirected().utf16 = true; }

void hold_interrupts(bool hold) { SetConsoleCtrlHandler(ignore_interrupt, hold ? TRUE : FALSE); }

bool console_fill(std::u16string& out)
{
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return false;
    if (is_console(handle)) {
        wchar_t units[256];
        DWORD read = 0;
        if (!ReadConsoleW(handle, units, 256, &read, nullptr) || read == 0)
            return false;
        out.append(reinterpret_cast<const char16_t*>(units), read);
        return true;
    }
    std::string& bytes = undecoded_input();
    std::size_t before = out.size();
    while (out.size() == before) {
        char chunk[512];
        DWORD read = 0;
        bool ok = ReadFile(handle, chunk, sizeof chunk, &read, nullptr) && read > 0;
        if (ok)
            bytes.append(chunk, read);
        bytes.erase(0, append_utf16(out, bytes, !ok));
        if (!ok)
            return out.size() > before;
    }
    return true;
}
