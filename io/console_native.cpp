#include "io/console_native.h"

#include "io/console.h"
#include "io/console_input.h"

namespace {

struct NativeConsole {
    std::u16string output;
    std::u16string input;
    bool input_taken = false;
    bool utf16 = false;
    std::size_t flushed = 0;
    InterruptHolds interrupts;
};

NativeConsole& native_console()
{
    static NativeConsole console;
    return console;
}

}  // namespace

void console_write(std::u16string_view text) { native_console().output.append(text); }

void console_use_utf16() { native_console().utf16 = true; }

bool console_utf16() { return native_console().utf16; }

void console_flush() { native_console().flushed = native_console().output.size(); }

void hold_interrupts(bool hold)
{
    InterruptHolds& interrupts = native_console().interrupts;
    ++(hold ? interrupts.holds : interrupts.releases);
    interrupts.held = hold;
}

bool console_fill(std::u16string& out)
{
    NativeConsole& console = native_console();
    if (console.interrupts.held)
        ++console.interrupts.reads_while_held;
    if (console.input_taken || console.input.empty())
        return false;
    out.append(console.input);
    console.input_taken = true;
    return true;
}

const std::u16string& console_output() { return native_console().output; }

std::u16string console_flushed_output() { return native_console().output.substr(0, native_console().flushed); }

const InterruptHolds& console_interrupt_holds() { return native_console().interrupts; }

void console_reset(std::u16string_view input)
{
    console_discard_input();
    native_console() = NativeConsole{u"", std::u16string(input), false, false, 0, {}};
}
