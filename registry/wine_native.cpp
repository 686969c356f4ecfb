#include "registry/wine_native.h"

namespace {

bool& under_wine_flag()
{
    static bool under_wine = false;
    return under_wine;
}

}  // namespace

bool running_under_wine() { return under_wine_flag(); }

void wine_set_running(bool under_wine) { under_wine_flag() = under_wine; }
