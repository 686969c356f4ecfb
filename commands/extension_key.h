// The extension key that associate and unassociate change, and what it
// says of one ProgID before they change it.
#pragma once

#include <string>

#include "classes/key_path.h"
#include "classes/registration.h"
#include "registry/root_key.h"

struct ExtensionKey {
    KeyPath path;                   // Software\Classes\<ext>
    std::u16string open_with_path;  // and \OpenWithProgids
};

// False when the extension's paths do not fit (the dispatcher refuses such
// names, so nothing is done).
bool extension_key(ExtensionKey& key, const char16_t* ext);

// Opens the extension's key itself and reads what it says of `progid`;
// `exists` false, with nothing named, when the key is not there. False
// after the read failure's message.
bool read_extension_key(const RootKey& root, const ExtensionKey& ext, const char16_t* progid, bool& exists,
                        ExtensionNaming& naming);
