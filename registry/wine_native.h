// Test control of the native host's Wine check: off unless a test turns it
// on, so that the in-memory registry stands for Windows or for Wine.
#pragma once

#include "registry/wine.h"

void wine_set_running(bool under_wine);
