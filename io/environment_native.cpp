// The native environment: what a test set, never the process's own, so
// that no test depends on the machine it runs on.
#include "io/environment_native.h"

#include <map>

namespace {

constexpr LocalTime RESET_TIME = {2026, 12, 23, 20, 15, 0, 123};

struct NativeEnvironment {
    std::map<std::u16string, std::u16string> variables;
    LocalTime time = RESET_TIME;
};

NativeEnvironment& native_environment()
{
    static NativeEnvironment environment;
    return environment;
}

}  // namespace

bool environment_variable(const char16_t* name, std::u16string& value)
{
    const auto& variables = native_environment().variables;
    auto found = variables.find(name);
    if (found == variables.end())
        return false;
    value = found->second;
    return true;
}

LocalTime local_time() { return native_environment().time; }

void environment_reset()
{
    native_environment().variables.clear();
    native_environment().time = RESET_TIME;
}

void environment_set(const std::u16string& name, const std::u16string& value)
{
    native_environment().variables[name] = value;
}

void local_time_set(const LocalTime& time) { native_environment().time = time; }
