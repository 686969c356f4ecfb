#include "commands/key_steps.h"

#include "classes/links.h"
#include "io/console.h"
#include "io/json_document.h"

bool open_source_key(const RootKey& root, const char16_t* source_path, std::uint32_t access, OwnedKey& key)
{
    if (refuse_link_on_path(root, source_path))
        return false;
    // No key on the path is a link: opened itself, it is the key named.
    Status status = open_itself(root.handle, source_path, access, key);
    if (status == ERROR_SUCCESS)
        return true;
    print(MessageKind::error, u"Failed to open source key: %s. Error code: %ld\n", source_path, status);
    return false;
}

bool create_destination_key(const RootKey& root, const char16_t* destination_path, std::uint32_t access, OwnedKey& key)
{
    Status status = create_key(root.handle, destination_path, access, key);
    if (status == ERROR_SUCCESS) {
        json_record_change(root.long_name, destination_path, ChangeAction::created);
        return true;
    }
    print(MessageKind::error, u"Failed to create destination key: %s. Error code: %ld\n", destination_path, status);
    return false;
}
