#include "io/console_native.h"

#include "io/console.h"
#include "io/console_input.h"

namespace {

struct NativeConsole {
    std::u16string output;
    std::u16string input;
    bool input_taken = false;
};

NativeConsole& native_console()
{
    static NativeConsole console;
    return console;
}

}  // namespace

void console_write(std::u16string_view text) { native_console().output.append(text); }

void console_flush() {}

bool console_fill(std::u16string& out)
{
    NativeConsole& console = native_console();
    if (console.input_taken || console.input.empty())
        return false;
    out.append(console.input);
    console.input_taken = true;
    return true;
}

const std::u16string& console_output() { return native_console().output; }

void console_reset(std::u16string_view input)
{
    console_discard_input();
    native_console() = NativeConsole{u"", std::u16string(input), false};
}
