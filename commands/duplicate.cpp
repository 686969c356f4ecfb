// duplicate: a ProgID's key and subtree copied to a new ProgID in the same root.
#include "classes/key_names.h"
#include "classes/links.h"
#include "classes/tree_copy.h"
#include "commands/choice_note.h"
#include "commands/commands.h"
#include "commands/extension_note.h"
#include "commands/key_steps.h"
#include "commands/replace.h"
#include "io/console.h"

namespace {

// A value or subkey enumeration that fails ends the copy of its key; a
// child that cannot be opened or created, or a value that cannot be
// written, is left out without a word.
bool report_clone_failure(const TreeGapInfo& failure)
{
    switch (failure.gap) {
    case TreeGap::key_info:
    case TreeGap::value_buffers:
    case TreeGap::value_read:
        print(MessageKind::error, u"Failed to copy value: %ld\n", failure.status);
        return false;
    case TreeGap::subkey_read:
        print(MessageKind::error, u"Failed to copy subkey: %ld\n", failure.status);
        return false;
    case TreeGap::link:
        report_skipped_link(gap_child_path(failure), failure.target);
        return true;
    case TreeGap::value_write:
    case TreeGap::subkey_open:
    case TreeGap::subkey_create:
    case TreeGap::value_name_line_break:  // only files have these
    case TreeGap::subkey_name_line_break:
        return true;
    }
    return true;
}

}  // namespace

bool clone_key_tree(RegKey source, RegKey destination, const char16_t* source_path)
{
    return copy_tree(source, destination, source_path, TreeCopyOptions{KEY_WRITE, report_clone_failure}).complete;
}

Outcome duplicate_progid(const RootKey& root, const char16_t* progid, const char16_t* new_progid, bool force)
{
    KeyPath source_path;
    KeyPath destination_path;
    if (!progid_key_path(source_path, progid) || !progid_key_path(destination_path, new_progid))
        return refused();
    // The existence test would find the source itself and -force remove it.
    KeyRelation relation = relate_key_paths(source_path.text, destination_path.text);
    if (relation == KeyRelation::same) {
        print(MessageKind::error,
              u"Error: Destination key %s is the source key %s itself. Choose a different new ProgID.\n",
              destination_path.text, source_path.text);
        return refused();
    }
    if (refuse_nested_keys(relation, source_path.text, destination_path.text))
        return refused();
    OwnedKey source;
    if (!open_source_key(root, source_path.text, KEY_READ, source))
        return incomplete(false);
    // A destination through a link could be the source itself, or lie outside.
    if (refuse_link_on_path(root, destination_path.text))
        return incomplete(false);
    // A removal that fails leaves the old key to be merged into.
    ReplaceResult room = make_room(root, destination_path.text, force, WithoutForce::refuse, new_progid);
    if (room.outcome == Replacement::refused || room.outcome == Replacement::stopped)
        return incomplete(false);
    OwnedKey destination;
    if (!create_destination_key(root, destination_path.text, KEY_WRITE, destination))
        return incomplete(room.outcome != Replacement::absent);
    bool whole = clone_key_tree(source.get(), destination.get(), source_path.text);
    source.reset();
    destination.reset();
    print(MessageKind::done, u"Successfully duplicated %s to %s\n", source_path.text, destination_path.text);
    if (room.outcome == Replacement::removed) {
        note_user_choices({new_progid});
        note_extensions_naming({{new_progid, LeftBehind::replaced}});
    }
    return whole && room.outcome != Replacement::not_removed ? done(true) : incomplete(true);
}
