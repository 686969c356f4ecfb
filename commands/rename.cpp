// rename: a ProgID's key takes a new name in place, with everything below it.
#include "classes/key_names.h"
#include "classes/links.h"
#include "commands/choice_note.h"
#include "commands/commands.h"
#include "commands/extension_note.h"
#include "commands/key_steps.h"
#include "commands/replace.h"
#include "io/console.h"
#include "io/json_document.h"
#include "registry/wine.h"

namespace {

bool has_backslash(const char16_t* name) { return std::u16string_view(name).find(u'\\') != std::u16string_view::npos; }

}  // namespace

Outcome rename_progid(const RootKey& root, const char16_t* progid, const char16_t* new_progid, bool force)
{
    KeyPath source_path;
    KeyPath destination_path;
    if (!progid_key_path(source_path, progid) || !progid_key_path(destination_path, new_progid))
        return refused();
    KeyRelation relation = relate_key_paths(source_path.text, destination_path.text);
    if (refuse_nested_keys(relation, source_path.text, destination_path.text))
        return refused();
    if (relation == KeyRelation::same && refuse_same_key_under_wine(source_path.text, destination_path.text))
        return refused();
    // RegRenameKey names the key within its own parent: any other parent
    // than the classes key would have its destination tested and removed
    // while the key went elsewhere, and a name holding a backslash fails.
    if (relation == KeyRelation::apart && (has_backslash(progid) || has_backslash(new_progid))) {
        print(MessageKind::error,
              u"Error: Cannot rename %s to %s: only a ProgID directly below Software\\Classes can be renamed, "
              u"to a name without a backslash.\n",
              source_path.text, destination_path.text);
        return refused();
    }
    OwnedKey source;
    if (!open_source_key(root, source_path.text, KEY_ALL_ACCESS, source))
        return incomplete(false);
    // A destination through a link could be the source itself, or lie outside.
    if (refuse_link_on_path(root, destination_path.text))
        return incomplete(false);
    // The source leaves its name whole or not at all: RegRenameKey needs
    // DELETE on the whole tree, the copy under Wine removes it key by key.
    // Held before the destination is replaced, so that a refusal costs
    // nothing; the same key in other capitals replaces nothing, and
    // RegRenameKey checks the tree's rights itself.
    HeldTree source_tree;
    if (relation != KeyRelation::same && !hold_tree_for_removal(root, source_path.text, source_tree))
        return incomplete(false);
    // The same key in other capitals (Windows only; Wine's was refused
    // above): its existence test would find the source itself, so the
    // registry alone decides. A removal that fails leaves the rename to
    // fail on the old key.
    ReplaceResult room{Replacement::absent, ERROR_SUCCESS, {}};
    if (relation != KeyRelation::same)
        room = make_room(root, destination_path.text, force, WithoutForce::refuse, new_progid);
    if (room.outcome == Replacement::refused || room.outcome == Replacement::stopped)
        return incomplete(false);
    // Begun by make_room, or here for the same key in other capitals.
    room.change.begin();
    bool by_copy = running_under_wine();
    // RegRenameKey checks the rights of the whole tree itself, at once.
    if (!by_copy)
        source_tree.keys.clear();
    Status status = by_copy ? rename_by_copy(root, source.get(), source_path.text, destination_path.text, source_tree)
                            : reg_rename_key(source.get(), new_progid);
    source.reset();
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to rename key from %s to %s. Error code: %ld\n", source_path.text,
              destination_path.text, status);
        // A copy whose source could not be removed stays beside it.
        bool copy_kept = by_copy && key_exists(root, destination_path.text);
        if (copy_kept) {
            json_record_change(root.long_name, destination_path.text, ChangeAction::created);
            record_removal(root, source_path.text, status, source_tree);
        }
        return incomplete(room.outcome != Replacement::absent || copy_kept);
    }
    print(MessageKind::done, u"Successfully renamed %s to %s\n", source_path.text, destination_path.text);
    json_record_change(root.long_name, source_path.text, ChangeAction::renamed, destination_path.text);
    // The same key in other capitals still answers to the choice's name.
    if (room.outcome == Replacement::removed)
        note_user_choices({progid, new_progid});
    else if (relation != KeyRelation::same)
        note_user_choices({progid});
    if (room.outcome == Replacement::removed)
        note_extensions_naming({{progid, LeftBehind::removed, new_progid}, {new_progid, LeftBehind::replaced}});
    else if (relation != KeyRelation::same)
        note_extensions_naming({{progid, LeftBehind::removed, new_progid}});
    return done(true);
}
