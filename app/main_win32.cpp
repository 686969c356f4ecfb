// The Windows entry point: the wide argument vector, as the runtime split
// it, goes to the dispatcher.
#include "app/dispatcher.h"
#include "io/console.h"

// Arguments name registry keys, and "*" is itself a key name under the
// classes key: the runtime must not expand them as file patterns.
extern "C" {
int _dowildcard = 0;
}

extern "C" int wmain(int argc, wchar_t** argv)
{
    int status = run_command_line(argc, reinterpret_cast<const char16_t* const*>(argv));
    console_flush();
    return status;
}
