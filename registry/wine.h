// Whether the process runs under Wine, whose RegRenameKey (Wine 8) loses
// the renamed key's next sibling from the parent's list of subkeys.
#pragma once

// True when ntdll exports wine_get_version.
bool running_under_wine();
