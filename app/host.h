// The two host checks the dispatcher makes before it runs a command.
#pragma once

#include <cstdint>

struct WindowsVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;
};

// True for Windows 10 build 16299 or later.
bool meets_minimum_windows_build();
bool version_meets_minimum(const WindowsVersion& version);

// Supplied by the host: the running version (all zero when it cannot be
// had) and membership of the builtin Administrators group.
WindowsVersion query_windows_version();
bool is_administrator();

// Tells Explorer that file associations changed, so icons and double-click
// actions follow without a restart.
void notify_association_change();
