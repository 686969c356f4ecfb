// unassociate: a ProgID taken out of an extension's OpenWithProgids and,
// where it names it, out of its default value. Every other value and
// subkey of the extension stays.
#include "classes/links.h"
#include "classes/registration.h"
#include "commands/change_guard.h"
#include "commands/commands.h"
#include "commands/extension_key.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"

namespace {

// Deletes one value of the key at `key_path`, opened itself.
Status remove_value(const RootKey& root, const char16_t* key_path, const char16_t* value_name)
{
    OwnedKey key;
    Status status = open_itself(root.handle, key_path, KEY_SET_VALUE, key);
    if (status == ERROR_SUCCESS)
        status = reg_delete_value(key.get(), value_name);
    if (status == ERROR_SUCCESS)
        json_record_change(root.long_name, key_path, ChangeAction::value_removed, value_name ? value_name : u"");
    return status;
}

}  // namespace

Outcome unassociate_extension(const RootKey& root, const char16_t* ext_name, const char16_t* progid)
{
    ExtensionKey ext;
    if (!extension_key(ext, ext_name))
        return refused();
    // Only the extension's own keys are changed: none may be a link.
    if (refuse_link_on_path(root, ext.open_with_path))
        return incomplete(false);
    ExtensionNaming naming;
    bool exists = false;
    if (!read_extension_key(root, ext, progid, exists, naming))
        return incomplete(false);
    if (!exists) {
        print(MessageKind::error, u"Extension %s is not registered in %s; nothing was changed.\n", ext_name,
              root.long_name);
        return incomplete(false);
    }
    // Each piece that is not there is said, also when the other goes.
    if (!naming.default_names)
        print(MessageKind::note, u"The default value of %s\\%s does not name %s.\n", root.long_name, ext.path.text,
              progid);
    if (!naming.listed)
        print(MessageKind::note, u"%s\\%s does not list %s.\n", root.long_name, ext.open_with_path, progid);
    if (!naming.default_names && !naming.listed) {
        print(MessageKind::cancelled, u"Nothing was changed.\n");
        return incomplete(false);
    }
    if (!save_backup(root, ext_name))
        return incomplete(false);
    // The backup's line is shown before the first removal.
    ChangeGuard change;
    change.begin();
    bool changed = false;
    if (naming.default_names) {
        Status status = remove_value(root, ext.path.text, nullptr);
        if (status != ERROR_SUCCESS) {
            print(MessageKind::error, u"Failed to clear the default value of %s\\%s. Error code: %ld\n", root.long_name,
                  ext.path.text, status);
            return incomplete(false);
        }
        changed = true;
        print(MessageKind::done, u"Cleared the default value of %s\\%s, which named %s.\n", root.long_name,
              ext.path.text, progid);
    }
    if (naming.listed) {
        Status status = remove_value(root, ext.open_with_path.c_str(), progid);
        if (status != ERROR_SUCCESS) {
            print(MessageKind::error, u"Failed to remove %s from %s\\%s. Error code: %ld\n", progid, root.long_name,
                  ext.open_with_path, status);
            return incomplete(changed);
        }
        print(MessageKind::done, u"Removed %s from %s\\%s.\n", progid, root.long_name, ext.open_with_path);
    }
    print(MessageKind::done, u"Successfully unassociated %s from %s in %s.\n", ext_name, progid, root.long_name);
    return done(true);
}
