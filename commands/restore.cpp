// restore: the ProgID tree that a backup or export file holds, written back
// with every value's type and bytes, then read back against the file.
#include "classes/links.h"
#include "commands/commands.h"
#include "commands/replace.h"
#include "commands/restore_check.h"
#include "io/console.h"
#include "io/input_file.h"
#include "io/json_document.h"
#include "regfile/restore_file.h"
#include "text/text.h"

#include <cstring>
#include <new>

namespace {

// The keys on the way down to the one being written, and their paths.
// The last key's values are set when its block ends and read back before
// its first subkey is made or as it is let go; a key's subkeys are read
// back as it is let go, when they are all written and its handle is still
// at hand.
class TreeWriter : public RestoreVisitor {
public:
    TreeWriter(const RootKey& root, const char16_t* key_path, RestoreCheck& check)
        : root_(root), key_path_(key_path), check_(check)
    {
    }

    bool key(const RootKey& root, std::u16string_view name, std::size_t depth) override
    {
        if (depth == open_.size() && depth != 0 && !open_.back().values_checked)
            check_values(open_.back());
        leave_to(depth);
        RegKey parent = depth == 0 ? root.handle : open_.back().key.get();
        std::u16string own(name);
        // The ProgID's key is named by its whole path, every other by its
        // name below its parent, so that no path grows with the tree's depth.
        if (depth == 0) {
            path_ = key_path_;
        } else {
            path_.append(u"\\").append(own);
            open_.back().children.push_back(own);
        }
        OwnedKey created;
        // Read too: the read-back goes through this handle.
        Status status = create_key(parent, depth == 0 ? key_path_ : own.c_str(), KEY_WRITE | KEY_READ, created);
        if (status != ERROR_SUCCESS) {
            print(MessageKind::error, u"Failed to create key %s. Error code: %ld\n", quoted_cut(path_), status);
            return false;
        }
        if (depth == 0)
            json_record_change(root_.long_name, key_path_, ChangeAction::created);
        open_.push_back(OpenKey{std::move(created), keys_++, path_.size(), {}, false});
        return true;
    }

    bool values(std::vector<RestoreValue>& values) override
    {
        values_ = std::move(values);
        RegKey written = open_.back().key.get();
        for (const RestoreValue& value : values_) {
            Status status = reg_set_value(written, value.name.c_str(), value.type, value.data.data(),
                                          static_cast<std::uint32_t>(value.data.size()));
            if (status != ERROR_SUCCESS) {
                print_value_failure(value, path_, status);
                return false;
            }
        }
        return true;
    }

    // Reads back the keys still open.
    void finish() { leave_to(0); }

private:
    struct OpenKey {
        OwnedKey key;
        std::size_t index;                     // its place in the file's order of keys
        std::size_t path_length;               // the path cut to it
        std::vector<std::u16string> children;  // the names of its subkeys so far
        bool values_checked;
    };

    static void print_value_failure(const RestoreValue& value, std::u16string_view path, Status status)
    {
        if (value.name.empty())
            print(MessageKind::error, u"Failed to set the default value of %s. Error code: %ld\n", quoted_cut(path),
                  status);
        else
            print(MessageKind::error, u"Failed to set value \"%s\" of %s. Error code: %ld\n", quoted_cut(value.name),
                  quoted_cut(path), status);
    }

    std::u16string_view path_of(const OpenKey& key) const
    {
        return std::u16string_view(path_).substr(0, key.path_length);
    }

    // The last key's values, before its first subkey; then they are let go.
    void check_values(OpenKey& key)
    {
        check_restored_values(check_, key.key.get(), {key.index, values_, key.children}, path_of(key));
        key.values_checked = true;
        values_.clear();
    }

    void leave_to(std::size_t depth)
    {
        while (open_.size() > depth) {
            OpenKey& key = open_.back();
            ExpectedKey expected{key.index, values_, key.children};
            if (key.values_checked) {
                check_restored_subkeys(check_, key.key.get(), expected, path_of(key));
            } else {
                check_restored_key(check_, key.key.get(), expected, path_of(key));
                values_.clear();
            }
            open_.pop_back();
        }
        path_.resize(open_.empty() ? 0 : open_.back().path_length);
    }

    const RootKey& root_;
    const char16_t* key_path_;
    RestoreCheck& check_;
    std::vector<OpenKey> open_;         // open_[d]: the key at depth d
    std::vector<RestoreValue> values_;  // the last key's, until they are read back
    std::u16string path_;
    std::size_t keys_ = 0;
};

// The first reading keeps only the top key.
class FileCheck : public RestoreVisitor {
public:
    explicit FileCheck(RestoreInput& file) : file_(file) {}

    bool key(const RootKey& root, std::u16string_view name, std::size_t depth) override
    {
        if (depth == 0) {
            file_.root = &root;
            file_.progid = name;
        }
        return true;
    }

    bool values(std::vector<RestoreValue>&) override { return true; }

private:
    RestoreInput& file_;
};

void add_word(FileMark& mark, std::uint32_t word)
{
    mark.low += word;
    mark.high += mark.low;
}

// A read may end anywhere in a word: its bytes wait in `partial`. The
// whole words are summed in locals: the bytes may alias the mark, so
// sums kept in it would go to memory at every word.
void mark_bytes(FileMark& mark, const char* bytes, std::size_t count)
{
    std::size_t at = 0;
    if (mark.size % 4 == 0) {
        std::uint64_t low = mark.low;
        std::uint64_t high = mark.high;
        for (; at + 4 <= count; at += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes + at, 4);
            low += word;
            high += low;
        }
        mark.low = low;
        mark.high = high;
        mark.size += at;
    }
    for (; at < count; ++at) {
        mark.partial |= std::uint32_t{static_cast<unsigned char>(bytes[at])} << (8 * (mark.size % 4));
        if (++mark.size % 4 == 0) {
            add_word(mark, mark.partial);
            mark.partial = 0;
        }
    }
}

// The file from its start to the visitor, with the mark of the bytes read.
RestoreRead read_file(RestoreInput& file, RestoreVisitor& visitor, bool keep_data, RestoreRefusal& refusal,
                      Status& status, FileMark& mark)
{
    mark = FileMark{};
    RestoreSource source = [&](char* bytes, std::size_t size, std::size_t& got) {
        status = input_read(file.file, bytes, size, got);
        mark_bytes(mark, bytes, got);
        return status == ERROR_SUCCESS;
    };
    // Not left to the entry: a file too large to hold is this file's
    // failed read, told with its name and code.
    try {
        return read_restore_source(source, visitor, refusal, {.keep_data = keep_data});
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;  // more than the process can hold
    }
    return RestoreRead::unreadable;
}

void print_read_failure(const char16_t* file_name, Status status)
{
    print(MessageKind::error, u"Failed to read %s. Error code: %ld\n", quoted_cut(file_name), status);
}

}  // namespace

RestoreInput::~RestoreInput()
{
    if (file != nullptr)
        input_close(file);
}

bool read_restore(const char16_t* file_name, RestoreInput& file, Outcome& failed)
{
    file.name = file_name;
    RestoreRefusal refusal;
    Status status = input_open(file_name, file.file);
    RestoreRead read = RestoreRead::unreadable;
    if (status == ERROR_SUCCESS) {
        json_record_file(file_name);
        FileCheck check(file);
        read = read_file(file, check, false, refusal, status, file.mark);
    }
    if (read == RestoreRead::accepted)
        return true;
    if (read == RestoreRead::unreadable) {
        print_read_failure(file_name, status);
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

Outcome restore_progid(RestoreInput& file, bool force)
{
    const RootKey& root = *file.root;
    KeyPath key_path;
    if (!progid_key_path(key_path, file.progid.c_str()))
        return refused();
    // Every key on the way is created or written: none may be a link.
    if (refuse_link_on_path(root, key_path.text))
        return incomplete(false);
    // The file is read again from its start to be written.
    Status status = input_rewind(file.file);
    if (status != ERROR_SUCCESS) {
        print_read_failure(file.name, status);
        return incomplete(false);
    }
    ReplaceResult room = make_room(root, key_path.text, force, WithoutForce::ask, file.progid.c_str());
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
    RestoreCheck check = begin_restore_check(root);
    TreeWriter writer(root, key_path.text, check);
    RestoreRefusal refusal;
    FileMark mark;
    RestoreRead read = read_file(file, writer, true, refusal, status, mark);
    if (read == RestoreRead::stopped)
        return incomplete(true);  // a failed write, told by the writer
    if (read == RestoreRead::unreadable) {
        print_read_failure(file.name, status);
        return incomplete(true);
    }
    if (read == RestoreRead::accepted)
        writer.finish();
    // Whatever was written is what the file held on this reading, not what
    // was checked.
    if (read == RestoreRead::refused || mark != file.mark) {
        print(MessageKind::error, u"Failed to restore %s to %s: %s changed after it was checked.\n",
              quoted_cut(file.progid), root.long_name, quoted_cut(file.name));
        return incomplete(true);
    }
    std::size_t differences = report_restore_differences(check);
    if (differences != 0) {
        print(MessageKind::error, u"Failed to restore %s to %s exactly: the registry differs from %s in %ld places.\n",
              quoted_cut(file.progid), root.long_name, quoted_cut(file.name), static_cast<long>(differences));
        return incomplete(true);
    }
    print(MessageKind::done, u"Successfully restored %s to %s from %s\n", file.progid, root.long_name, file.name);
    return done(true);
}
