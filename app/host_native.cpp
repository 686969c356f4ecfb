#include "app/host_native.h"

#include <string>

#include "io/console_native.h"

namespace {

struct NativeHost {
    WindowsVersion version{10, 0, 19045};
    bool administrator = true;
    int administrator_queries = 0;
    int association_notices = 0;
    std::u16string unshown_at_notice;
};

NativeHost& native_host()
{
    static NativeHost host;
    return host;
}

}  // namespace

WindowsVersion query_windows_version() { return native_host().version; }

bool is_administrator()
{
    ++native_host().administrator_queries;
    return native_host().administrator;
}

void notify_association_change()
{
    ++native_host().association_notices;
    native_host().unshown_at_notice = console_output().substr(console_flushed_output().size());
}

void host_reset() { native_host() = NativeHost(); }
void host_set_version(WindowsVersion version) { native_host().version = version; }
void host_set_administrator(bool member) { native_host().administrator = member; }
int host_administrator_queries() { return native_host().administrator_queries; }
int host_association_notices() { return native_host().association_notices; }
std::u16string host_unshown_at_notice() { return native_host().unshown_at_notice; }
