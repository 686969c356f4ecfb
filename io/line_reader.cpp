// fgetws semantics over the host's input: whole lines or count - 1 units,
// CR LF read as LF, and Ctrl+Z ends the input as it does in text mode.
#include "io/console.h"
#include "io/console_input.h"

namespace {

constexpr char16_t END_OF_FILE_MARK = 0x1A;

struct PendingInput {
    std::u16string units;
    std::size_t next = 0;
    bool ended = false;
};

PendingInput& pending()
{
    static PendingInput input;
    return input;
}

bool ensure_available(PendingInput& input, std::size_t ahead)
{
    if (input.ended)
        return false;
    while (input.units.size() - input.next < ahead) {
        input.units.erase(0, input.next);
        input.next = 0;
        if (!console_fill(input.units))
            return false;
    }
    return true;
}

}  // namespace

bool console_read_line(char16_t* buffer, int count)
{
    console_flush();
    PendingInput& input = pending();
    int length = 0;
    while (length + 1 < count && ensure_available(input, 1)) {
        char16_t unit = input.units[input.next++];
        if (unit == END_OF_FILE_MARK) {
            input.ended = true;
            break;
        }
        if (unit == u'\r' && ensure_available(input, 1) && input.units[input.next] == u'\n')
            unit = input.units[input.next++];
        buffer[length++] = unit;
        if (unit == u'\n')
            break;
    }
    if (count > 0)
        buffer[length] = u'\0';
    return length > 0;
}

void console_discard_input() { pending() = PendingInput(); }
