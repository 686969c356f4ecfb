// The one owner of how a failure names its reason: the system's text of a
// Win32 code and the code, "There is not enough space on the disk. (112)".
// The texts of the codes Kelvarin meets are Windows' own (FormatMessage,
// English), kept here so that both hosts print the same bytes whatever the
// system's language or Wine's wording; another code gets the host's text.
#pragma once

#include <string>

#include "registry/status.h"

// "<text> (<code>)", or "Error code: <code>" for a code without a text.
std::u16string status_reason(Status status);

// Windows' text of a code in the table; null for any other.
const char16_t* known_status_text(Status status);

// The host's text of any other code (FormatMessage on Windows, none
// natively); false when it has none.
bool host_status_text(Status status, std::u16string& text);
