// delete: a ProgID's key with all its values and everything below it.
#include "io/console.h"
#include "progid/progid.h"
#include "progid/replace.h"

void delete_progid(const RootKey& root, const char16_t* progid)
{
    KeyPath key_path;
    if (!progid_key_path(key_path, progid))
        return;
    if (!key_exists(root, key_path.text)) {
        print(u"Key %s does not exist.\n", key_path.text);
        return;
    }
    RegStatus status = remove_key_tree(root, key_path.text);
    if (status == ERROR_SUCCESS)
        print(u"Successfully deleted %s\n", key_path.text);
    else
        print(u"Failed to delete %s. Error code: %ld\n", key_path.text, status);
}
