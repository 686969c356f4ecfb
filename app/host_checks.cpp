#include "app/host.h"

bool version_meets_minimum(const WindowsVersion& version)
{
    if (version.major > 10)
        return true;
    return version.major == 10 && version.minor == 0 && version.build > 16298;
}

bool meets_minimum_windows_build() { return version_meets_minimum(query_windows_version()); }
