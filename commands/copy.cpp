// copy: a ProgID's key and subtree from one root to the other.
#include "classes/links.h"
#include "classes/tree_copy.h"
#include "commands/choice_note.h"
#include "commands/commands.h"
#include "commands/extension_note.h"
#include "commands/key_steps.h"
#include "commands/replace.h"
#include "io/console.h"

namespace {

// Nothing the copy leaves out goes unsaid: one line per item, then on.
bool report_skipped(const TreeGapInfo& failure)
{
    long index = static_cast<long>(failure.index);
    switch (failure.gap) {
    case TreeGap::key_info:
        print(MessageKind::skipped, u"Skipped the contents of %s: its sizes could not be read. Error code: %ld\n",
              failure.key_path, failure.status);
        break;
    case TreeGap::value_buffers:
        print(MessageKind::skipped, u"Skipped the values of %s: no memory for their buffers. Error code: %ld\n",
              failure.key_path, failure.status);
        break;
    case TreeGap::value_read:
        print(MessageKind::skipped, u"Skipped value %ld of %s: it could not be read. Error code: %ld\n", index,
              failure.key_path, failure.status);
        break;
    case TreeGap::value_write:
        if (failure.name.empty())
            print(MessageKind::skipped, u"Skipped the default value of %s: it could not be written. Error code: %ld\n",
                  failure.key_path, failure.status);
        else
            print(MessageKind::skipped, u"Skipped value \"%s\" of %s: it could not be written. Error code: %ld\n",
                  failure.name, failure.key_path, failure.status);
        break;
    case TreeGap::subkey_read:
        print(MessageKind::skipped, u"Skipped subkey %ld of %s: its name could not be read. Error code: %ld\n", index,
              failure.key_path, failure.status);
        break;
    case TreeGap::subkey_open:
        print(MessageKind::skipped, u"Skipped subkey %s\\%s: it could not be opened. Error code: %ld\n",
              failure.key_path, failure.name, failure.status);
        break;
    case TreeGap::subkey_create:
        print(MessageKind::skipped, u"Skipped subkey %s\\%s: it could not be created. Error code: %ld\n",
              failure.key_path, failure.name, failure.status);
        break;
    case TreeGap::link:
        report_skipped_link(gap_child_path(failure), failure.target);
        break;
    case TreeGap::value_name_line_break:  // only files have these
    case TreeGap::subkey_name_line_break:
        break;
    }
    return true;
}

}  // namespace

bool copy_key_tree(RegKey source, RegKey destination, const char16_t* source_path)
{
    return copy_tree(source, destination, source_path, TreeCopyOptions{KEY_ALL_ACCESS, report_skipped}).complete;
}

Outcome copy_progid(const RootKey& source, const RootKey& destination, const char16_t* progid, bool force)
{
    // The same path in both roots.
    KeyPath key_path;
    if (!progid_key_path(key_path, progid))
        return refused();
    OwnedKey source_key;
    if (!open_source_key(source, key_path.text, KEY_READ, source_key))
        return incomplete(false);
    // A destination through a link would be written outside the classes key.
    if (refuse_link_on_path(destination, key_path.text))
        return incomplete(false);
    ReplaceResult room = make_room(destination, key_path.text, force, WithoutForce::ask, progid);
    if (room.outcome == Replacement::declined) {
        print(MessageKind::cancelled, u"Copy operation cancelled.\n");
        return declined();
    }
    if (room.outcome == Replacement::stopped)
        return incomplete(false);
    if (room.outcome == Replacement::not_removed) {
        print(MessageKind::error, u"Failed to delete existing destination key: %s. Error code: %ld\n", key_path.text,
              room.status);
        return incomplete(true);
    }
    OwnedKey destination_key;
    if (!create_destination_key(destination, key_path.text, KEY_ALL_ACCESS, destination_key))
        return incomplete(room.outcome != Replacement::absent);
    bool whole = copy_key_tree(source_key.get(), destination_key.get(), key_path.text);
    source_key.reset();
    destination_key.reset();
    print(MessageKind::done, u"Successfully copied %s from %s to %s.\n", progid,
          root_from_handle(source.handle).short_name, root_from_handle(destination.handle).short_name);
    if (room.outcome == Replacement::removed) {
        note_user_choices({progid});
        note_extensions_naming({{progid, LeftBehind::replaced}});
    }
    return whole ? done(true) : incomplete(true);
}
