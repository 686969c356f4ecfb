#include "io/console.h"
#include "progid/progid.h"
#include "text/format.h"

void delete_progid(const RootKey& root, const char16_t* classes_path, const char16_t* progid)
{
    char16_t key_path[KEY_PATH_CAPACITY];
    format_bounded(key_path, KEY_PATH_CAPACITY, u"%s\\%s", classes_path, progid);
    RegKey key;
    if (reg_open_key(root.handle, key_path, KEY_READ, &key) != ERROR_SUCCESS) {
        print(u"Key %s\\%s does not exist.\n", classes_path, progid);
        return;
    }
    reg_close_key(key);
    RegStatus status = reg_delete_tree(root.handle, key_path);
    if (status == ERROR_SUCCESS)
        print(u"Successfully deleted %s\\%s\n", classes_path, progid);
    else
        print(u"Failed to delete %s\\%s. Error code: %ld\n", classes_path, progid, status);
}
