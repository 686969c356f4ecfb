#include "commands/extension_key.h"

bool extension_key(ExtensionKey& key, const char16_t* ext)
{
    if (!progid_key_path(key.path, ext, OPEN_WITH_PROGIDS_SUFFIX))
        return false;
    key.open_with_path = key.path.text;
    return progid_key_path(key.path, ext);
}

bool read_extension_key(const RootKey& root, const ExtensionKey& ext, const char16_t* progid, bool& exists,
                        ExtensionNaming& naming)
{
    naming = ExtensionNaming{};
    OwnedKey key;
    Status status = open_for_reading(root.handle, ext.path.text, key);
    exists = status == ERROR_SUCCESS;
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    std::u16string failed_path = ext.path.text;
    if (status == ERROR_SUCCESS)
        status = read_extension_naming(key.get(), progid, naming);
    if (status == ERROR_SUCCESS)
        return true;
    print_read_failure(root, failed_path, status);
    return false;
}
