#include "commands/replace.h"

#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"

void record_removal(const RootKey& root, const char16_t* key_path, Status status, const HeldTree& tree)
{
    if (status == ERROR_SUCCESS)
        json_record_change(root.long_name, key_path, ChangeAction::deleted);
    else if (tree.removed != 0)
        json_record_change(root.long_name, key_path, ChangeAction::partly_deleted);
}

ReplaceResult make_room(const RootKey& root, const char16_t* key_path, bool force, WithoutForce rule,
                        const char16_t* saved_progid)
{
    ReplaceResult result{Replacement::absent, ERROR_SUCCESS, {}};
    Status status = key_open_status(root, key_path);
    if (status == ERROR_FILE_NOT_FOUND) {
        result.change.begin();
        return result;
    }
    // A key that is there but cannot be opened would be written into,
    // unasked and with no backup.
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to open key %s to see whether it exists. Error code: %ld\n", key_path,
              status);
        return ReplaceResult{Replacement::stopped, status, {}};
    }
    if (!force && rule == WithoutForce::refuse) {
        print(MessageKind::error, u"Error: Destination key %s already exists. Use -force to overwrite.\n", key_path);
        return ReplaceResult{Replacement::refused, ERROR_SUCCESS, {}};
    }
    // Whole or not at all: a key that may not be deleted stops it before
    // the question, the backup and the first removal.
    HeldTree old_tree;
    if (!hold_tree_for_removal(root, key_path, old_tree))
        return ReplaceResult{Replacement::stopped, ERROR_SUCCESS, {}};
    if (!force && !confirm_overwrite(key_path))
        return ReplaceResult{Replacement::declined, ERROR_SUCCESS, {}};
    if (!save_backup(root, saved_progid))
        return ReplaceResult{Replacement::stopped, ERROR_SUCCESS, {}};
    // The backup's line is shown before the first removal.
    result.change.begin();
    result.status = remove_held_tree(old_tree);
    record_removal(root, key_path, result.status, old_tree);
    result.outcome = result.status == ERROR_SUCCESS ? Replacement::removed : Replacement::not_removed;
    return result;
}
