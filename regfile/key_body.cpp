// The export's visitor of the tree walk (classes/tree_walk.h): each key's
// line, then its values, before any of its subkeys is entered, so one value
// reader (classes/value_reader.h) serves every level.
#include <algorithm>

#include "classes/links.h"
#include "classes/value_reader.h"
#include "io/console.h"
#include "regfile/writer.h"
#include "registry/status_text.h"

namespace {

struct Writer {
    RegFile& file;
    const TreeGapHandler& on_gap;
    std::u16string_view long_root;
    IndexedValues values;
    std::u16string text;
    bool complete = true;  // nothing was left out
};

// A part of the tree is left out; the handler says whether to go on at all.
WalkOn left_out(Writer& writer, const TreeGapInfo& gap, WalkOn then)
{
    writer.complete = false;
    return writer.on_gap(gap) ? then : WalkOn::stop;
}

Entry admit_subkey(Writer& writer, const WalkedKey& parent, std::u16string_view name)
{
    if (!holds_line_break(name))
        return Entry::walk;
    TreeGapInfo gap{TreeGap::subkey_name_line_break, parent.path, name, 0, ERROR_SUCCESS, {}};
    return left_out(writer, gap, WalkOn::go_on) == WalkOn::stop ? Entry::stop : Entry::skip;
}

// The key's line; the top key's comes with the file's header.
Entry write_key(Writer& writer, const WalkedKey& key)
{
    if (key.depth > 0)
        write_key_line(writer.file, writer.long_root, key.path);
    // The file is lost; the tree need not be read further.
    return writer.file.failed ? Entry::stop : Entry::walk;
}

// The key's value lines and the empty line that ends its block.
WalkOn write_values(Writer& writer, const WalkedKey& key)
{
    if (!writer.values.fit(key.info.max_value_name, key.info.max_value_data))
        return left_out(writer, TreeGapInfo{TreeGap::value_buffers, key.path, {}, 0, ERROR_OUTOFMEMORY, {}},
                        WalkOn::end_key);
    for (std::uint32_t index = 0; index < key.info.value_count; ++index) {
        Status status = writer.values.read(key.key, index);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return left_out(writer, TreeGapInfo{TreeGap::value_read, key.path, {}, index, status, {}}, WalkOn::end_key);
        if (holds_line_break(writer.values.name())) {
            TreeGapInfo gap{TreeGap::value_name_line_break, key.path, writer.values.name(), index, ERROR_SUCCESS, {}};
            if (left_out(writer, gap, WalkOn::go_on) == WalkOn::stop)
                return WalkOn::stop;
            continue;
        }
        write_value_line(writer.file, writer.text, writer.values.name(), writer.values.type(), writer.values.data(),
                         writer.values.size());
    }
    reg_file_write(writer.file, u"\n");
    return writer.file.failed ? WalkOn::stop : WalkOn::go_on;
}

// The walk's own gaps: a key that cannot be opened still gets its line, so
// the file says where the tree is incomplete; the rest of its parent is
// left out, as is everything below a key whose counts cannot be read.
WalkOn walk_gap(Writer& writer, const TreeGapInfo& gap)
{
    if (gap.gap == TreeGap::subkey_open)
        write_key_line(writer.file, writer.long_root, gap_child_path(gap));
    return left_out(writer, gap, gap.gap == TreeGap::link ? WalkOn::go_on : WalkOn::end_key);
}

}  // namespace

void write_key_line(RegFile& file, std::u16string_view long_root, std::u16string_view key_path)
{
    std::u16string line;
    line.reserve(long_root.size() + key_path.size() + 4);
    line.append(u"[").append(long_root).append(u"\\").append(key_path).append(u"]\n");
    reg_file_write(file, line);
}

bool report_tree_gap(const TreeGapInfo& info)
{
    switch (info.gap) {
    case TreeGap::key_info:
    case TreeGap::value_buffers:
    case TreeGap::value_read:
        print(MessageKind::error, u"Failed to enumerate values in key: %s. %s\n", info.key_path,
              status_reason(info.status));
        break;
    case TreeGap::subkey_read:
        print(MessageKind::error, u"Failed to enumerate subkeys in key: %s. %s\n", info.key_path,
              status_reason(info.status));
        break;
    case TreeGap::subkey_open:
        print(MessageKind::error, u"Failed to open subkey: %s. %s\n", gap_child_path(info), status_reason(info.status));
        break;
    case TreeGap::value_name_line_break:
        print(MessageKind::skipped,
              u"Skipped a value of %s: its name holds a line break, which an export file cannot hold.\n",
              info.key_path);
        break;
    case TreeGap::subkey_name_line_break:
        print(MessageKind::skipped,
              u"Skipped a subkey of %s: its name holds a line break, which an export file cannot hold.\n",
              info.key_path);
        break;
    case TreeGap::link:
        report_skipped_link(gap_child_path(info), info.target);
        break;
    case TreeGap::value_write:  // a walk that writes a file writes no key
    case TreeGap::subkey_create:
        break;
    }
    return true;
}

bool write_key_body(RegKey key, RegFile& file, std::u16string_view key_path, std::u16string_view long_root,
                    const TreeGapHandler& on_gap)
{
    Writer writer{file, on_gap, long_root, {}, {}};
    TreeVisitor visitor;
    visitor.admit = [&](const WalkedKey& parent, std::u16string_view name) {
        return admit_subkey(writer, parent, name);
    };
    visitor.enter = [&](const WalkedKey& walked) { return write_key(writer, walked); };
    visitor.values = [&](const WalkedKey& walked) { return write_values(writer, walked); };
    visitor.gap = [&](const TreeGapInfo& gap) { return walk_gap(writer, gap); };
    bool walked = walk_tree(key, key_path, visitor);
    return walked && !file.failed && writer.complete;
}

bool write_tree_file(RegFile& file, RegKey key, std::u16string_view key_path, std::u16string_view long_root,
                     const TreeGapHandler& on_gap, std::u16string_view notes)
{
    reg_file_write(file, REG_FILE_HEADER);
    reg_file_write(file, u"\n");
    reg_file_write(file, notes);
    reg_file_write(file, u"\n");
    write_key_line(file, long_root, key_path);
    return write_key_body(key, file, key_path, long_root, on_gap);
}
