// restore: the ProgID tree that a backup or export file holds, written back
// with every value's type and bytes, then read back against the file.
#include "classes/links.h"
#include "commands/commands.h"
#include "commands/replace.h"
#include "commands/restore_check.h"
#include "io/console.h"
#include "io/input_file.h"
#include "regfile/restore_file.h"
#include "text/text.h"

#include <new>

namespace {

// The keys on the way down to the one being written, and their paths.
// Each is read back as it is let go: its values and subkeys are all
// written by then, and its handle is still at hand.
struct Writer {
    std::vector<OwnedKey> open;        // open[d]: the key at depth d
    std::vector<std::size_t> indexes;  // open[d]'s index in the record
    std::u16string path;
    std::vector<std::size_t> path_lengths;  // the path cut to each open key

    void leave_to(std::size_t depth, RestoreCheck& check)
    {
        while (open.size() > depth) {
            check_restored_key(check, open.back().get(), indexes.back(),
                               std::u16string_view(path).substr(0, path_lengths.back()));
            open.pop_back();
            indexes.pop_back();
            path_lengths.pop_back();
        }
        path.resize(path_lengths.empty() ? 0 : path_lengths.back());
    }
};

void print_value_failure(const RestoreValue& value, std::u16string_view path, Status status)
{
    if (value.name.empty())
        print(MessageKind::error, u"Failed to set the default value of %s. Error code: %ld\n", quoted_cut(path),
              status);
    else
        print(MessageKind::error, u"Failed to set value \"%s\" of %s. Error code: %ld\n", quoted_cut(value.name),
              quoted_cut(path), status);
}

bool write_key(Writer& writer, const RootKey& root, const char16_t* key_path, std::size_t index, RestoreCheck& check)
{
    const RestoreKey& key = check.tree.keys[index];
    writer.leave_to(key.depth, check);
    RegKey parent = key.depth == 0 ? root.handle : writer.open.back().get();
    // The ProgID's key is named by its whole path, every other by its name
    // below its parent, so that no path grows with the tree's depth.
    const char16_t* name = key.depth == 0 ? key_path : key.name.c_str();
    if (key.depth == 0)
        writer.path = key_path;
    else
        writer.path.append(u"\\").append(key.name);
    OwnedKey created;
    // Read too: the read-back goes through this handle.
    Status status = create_key(parent, name, KEY_WRITE | KEY_READ, created);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to create key %s. Error code: %ld\n", quoted_cut(writer.path), status);
        return false;
    }
    RegKey written = created.get();
    writer.open.push_back(std::move(created));
    writer.indexes.push_back(index);
    writer.path_lengths.push_back(writer.path.size());
    for (const RestoreValue& value : key.values) {
        status = reg_set_value(written, value.name.c_str(), value.type, value.data.data(),
                               static_cast<std::uint32_t>(value.data.size()));
        if (status != ERROR_SUCCESS) {
            print_value_failure(value, writer.path, status);
            return false;
        }
    }
    return true;
}

// Every key in the file's order, each read back as the writer lets it go;
// stops at the first failure to write, and then reads nothing back.
bool write_tree(const RootKey& root, const char16_t* key_path, RestoreCheck& check)
{
    Writer writer;
    for (std::size_t index = 0; index < check.tree.keys.size(); ++index) {
        if (!write_key(writer, root, key_path, index, check))
            return false;
    }
    writer.leave_to(0, check);
    return true;
}

// The file is read a piece at a time: only the record grows with it.
RestoreRead read_file(const char16_t* file_name, RestoreTree& tree, RestoreRefusal& refusal, Status& status)
{
    InputFile* file = nullptr;
    status = input_open(file_name, file);
    if (status != ERROR_SUCCESS)
        return RestoreRead::unreadable;
    RestoreSource source = [&](char* bytes, std::size_t size, std::size_t& got) {
        status = input_read(file, bytes, size, got);
        return status == ERROR_SUCCESS;
    };
    RestoreRead read = RestoreRead::unreadable;
    // Not left to the entry: a file too large to hold is this file's
    // failed read, told with its name and code.
    try {
        read = read_restore_source(source, tree, refusal);
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;  // a record larger than the process can hold
    }
    input_close(file);
    return read;
}

}  // namespace

bool read_restore(const char16_t* file_name, RestoreTree& tree, Outcome& failed)
{
    RestoreRefusal refusal;
    Status status = ERROR_SUCCESS;
    RestoreRead read = read_file(file_name, tree, refusal, status);
    if (read == RestoreRead::accepted)
        return true;
    if (read == RestoreRead::unreadable) {
        print(MessageKind::error, u"Failed to read %s. Error code: %ld\n", quoted_cut(file_name), status);
        failed = incomplete(false);
        return false;
    }
    if (refusal.line != 0)
        print(MessageKind::error, u"Refused to restore from %s, line %ld: %s. Nothing was changed.\n",
              quoted_cut(file_name), static_cast<long>(refusal.line), refusal.reason);
    else
        print(MessageKind::error, u"Refused to restore from %s: %s. Nothing was changed.\n", quoted_cut(file_name),
              refusal.reason);
    failed = refused();
    return false;
}

Outcome restore_progid(const RestoreTree& tree, const char16_t* file_name, bool force)
{
    const RootKey& root = *tree.root;
    KeyPath key_path;
    if (!progid_key_path(key_path, tree.progid.c_str()))
        return refused();
    // Every key on the way is created or written: none may be a link.
    if (refuse_link_on_path(root, key_path.text))
        return incomplete(false);
    ReplaceResult room = make_room(root, key_path.text, force, WithoutForce::ask, tree.progid.c_str());
    if (room.outcome == Replacement::declined) {
        print(MessageKind::cancelled, u"Restore operation cancelled.\n");
        return declined();
    }
    if (room.outcome == Replacement::stopped)
        return incomplete(false);
    if (room.outcome == Replacement::not_removed) {
        print(MessageKind::error, u"Failed to delete existing key %s. Error code: %ld\n", quoted_cut(key_path.text),
              room.status);
        return incomplete(true);
    }
    RestoreCheck check = begin_restore_check(tree);
    if (!write_tree(root, key_path.text, check))
        return incomplete(true);
    std::size_t differences = report_restore_differences(check);
    if (differences != 0) {
        print(MessageKind::error, u"Failed to restore %s to %s exactly: the registry differs from %s in %ld places.\n",
              quoted_cut(tree.progid), root.long_name, quoted_cut(file_name), static_cast<long>(differences));
        return incomplete(true);
    }
    print(MessageKind::done, u"Successfully restored %s to %s from %s\n", tree.progid, root.long_name, file_name);
    return done(true);
}
