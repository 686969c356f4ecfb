#include "progid/replace.h"

#include "io/console.h"
#include "progid/progid.h"

bool key_exists(const RootKey& root, const char16_t* key_path)
{
    RegKey key;
    if (reg_open_key(root.handle, key_path, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    reg_close_key(key);
    return true;
}

RegStatus remove_key_tree(const RootKey& root, const char16_t* key_path)
{
    return reg_delete_tree(root.handle, key_path);
}

ReplaceResult make_room(const RootKey& root, const char16_t* key_path, bool force, WithoutForce rule)
{
    if (!key_exists(root, key_path))
        return ReplaceResult{Replacement::absent, ERROR_SUCCESS};
    if (!force && rule == WithoutForce::refuse) {
        print(u"Error: Destination key %s already exists. Use -force to overwrite.\n", key_path);
        return ReplaceResult{Replacement::refused, ERROR_SUCCESS};
    }
    if (!force && !confirm_overwrite(key_path))
        return ReplaceResult{Replacement::declined, ERROR_SUCCESS};
    RegStatus status = remove_key_tree(root, key_path);
    return ReplaceResult{status == ERROR_SUCCESS ? Replacement::removed : Replacement::not_removed, status};
}
