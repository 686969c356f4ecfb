// delete: a ProgID's key with all its values and everything below it.
#include "classes/links.h"
#include "commands/change_guard.h"
#include "commands/choice_note.h"
#include "commands/commands.h"
#include "commands/extension_note.h"
#include "commands/replace.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"

Outcome delete_progid(const RootKey& root, const char16_t* progid)
{
    KeyPath key_path;
    if (!progid_key_path(key_path, progid))
        return refused();
    if (!key_exists(root, key_path.text)) {
        print(MessageKind::error, u"Key %s does not exist.\n", key_path.text);
        return incomplete(false);
    }
    std::u16string link_path;
    std::u16string target;
    bool link = find_link_on_path(root, key_path.text, link_path, target);
    // A key below a link lies in the link's target, outside the classes key.
    if (link && link_path != key_path.text) {
        refuse_link(link_path, target);
        return incomplete(false);
    }
    // Whole or not at all: a key that may not be deleted stops it before the
    // backup. A link is one key and goes as itself.
    HeldTree tree;
    if (!link && !hold_tree_for_removal(root, key_path.text, tree))
        return incomplete(false);
    if (!save_backup(root, progid))
        return incomplete(false);
    // The backup's line is shown before the removal, which runs to its end.
    ChangeGuard change;
    change.begin();
    // Told once whether the ProgID is a link, the removal acts on that answer.
    Status status = link ? remove_link(root, key_path.text) : remove_held_tree(tree);
    record_removal(root, key_path.text, status, tree);
    if (status == ERROR_SUCCESS && link) {
        print(MessageKind::done,
              u"Successfully deleted the registry link %s; the key it pointed to, %s, is untouched.\n", key_path.text,
              target);
        note_user_choices({progid});
        note_extensions_naming({{progid, LeftBehind::removed}});
        return done(true);
    }
    if (status == ERROR_SUCCESS) {
        print(MessageKind::done, u"Successfully deleted %s\n", key_path.text);
        note_user_choices({progid});
        note_extensions_naming({{progid, LeftBehind::removed}});
        return done(true);
    }
    print(MessageKind::error, u"Failed to delete %s. Error code: %ld\n", key_path.text, status);
    // Only a change by another program since the tree was held gets here;
    // the removal goes from the bottom up, so part of the tree may be gone.
    return incomplete(true);
}
