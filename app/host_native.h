// Test controls of the native host checks.
#pragma once

#include <string>

#include "app/host.h"

// Defaults: Windows 10 build 19045, an administrator.
void host_reset();
void host_set_version(WindowsVersion version);
void host_set_administrator(bool member);
int host_administrator_queries();
// How often Explorer would have been told of changed associations.
int host_association_notices();
// What had been printed but not yet flushed when Explorer was last told.
std::u16string host_unshown_at_notice();
