#include "classes/tree_walk.h"

#include <vector>

#include "classes/links.h"
#include "registry/owned_key.h"

namespace {

struct Frame {
    OwnedKey owned;  // empty for the caller's top key
    RegKey key;
    std::size_t path_length;  // this key's path is the walk's path cut here
    std::size_t name_length;
    std::uint32_t index;
    RegKeyInfo info{};
    bool counted = false;
    std::uint32_t next_subkey = 0;
    Status info_status = ERROR_SUCCESS;  // of the counts taken when the key was opened
    bool info_taken = false;
};

struct Walk {
    const TreeVisitor& visitor;
    std::uint32_t access;
    std::u16string path;
    std::vector<Frame> stack;
    char16_t name[SUBKEY_NAME_CAPACITY];
    bool stopped = false;
};

WalkedKey seen(const Walk& walk, std::size_t depth)
{
    const Frame& frame = walk.stack[depth];
    std::u16string_view path = std::u16string_view(walk.path).substr(0, frame.path_length);
    return WalkedKey{frame.key,  path,         path.substr(path.size() - frame.name_length), frame.index, depth,
                     frame.info, frame.counted};
}

std::u16string_view top_path(const Walk& walk)
{
    return std::u16string_view(walk.path).substr(0, walk.stack.back().path_length);
}

WalkOn gap(Walk& walk, const TreeGapInfo& info)
{
    WalkOn on = walk.visitor.gap ? walk.visitor.gap(info) : WalkOn::end_key;
    if (on == WalkOn::stop)
        walk.stopped = true;
    return on;
}

// The top key's counts, then its values; false when its walk ends here.
bool read_key(Walk& walk)
{
    Frame& frame = walk.stack.back();
    Status status = frame.info_taken ? frame.info_status : reg_query_info_key(frame.key, &frame.info);
    if (status != ERROR_SUCCESS) {
        gap(walk, TreeGapInfo{TreeGap::key_info, top_path(walk), {}, 0, status, {}});
        return false;
    }
    frame.counted = true;
    if (!walk.visitor.values)
        return true;
    WalkOn on = walk.visitor.values(seen(walk, walk.stack.size() - 1));
    if (on == WalkOn::stop)
        walk.stopped = true;
    return on == WalkOn::go_on;
}

void leave(Walk& walk)
{
    if (walk.visitor.leave)
        walk.visitor.leave(seen(walk, walk.stack.size() - 1));
    if (walk.visitor.keep && walk.stack.back().owned)
        walk.visitor.keep(walk.stack.back().owned);
    walk.stack.pop_back();
}

// The visitor's answer for a key just pushed: walk it, or take it off again.
void enter(Walk& walk)
{
    Entry entry = walk.visitor.enter ? walk.visitor.enter(seen(walk, walk.stack.size() - 1)) : Entry::walk;
    if (entry == Entry::walk) {
        if (!read_key(walk))
            leave(walk);
        return;
    }
    walk.stack.pop_back();
    if (entry == Entry::stop)
        walk.stopped = true;
    else if (entry == Entry::skip_rest && !walk.stack.empty())
        leave(walk);
}

// A gap in the top key's subkeys: the key goes on unless told otherwise.
void subkey_gap(Walk& walk, const TreeGapInfo& info)
{
    if (gap(walk, info) != WalkOn::go_on)
        leave(walk);
}

// Opens the top key's next subkey and enters it, or leaves the top key.
void step(Walk& walk)
{
    std::size_t depth = walk.stack.size() - 1;
    Frame& frame = walk.stack.back();
    if (frame.next_subkey >= frame.info.subkey_count) {
        leave(walk);
        return;
    }
    std::uint32_t index = frame.next_subkey++;
    std::uint32_t units = SUBKEY_NAME_CAPACITY;
    Status status = reg_enum_key(frame.key, index, walk.name, &units);
    if (status == ERROR_NO_MORE_ITEMS) {
        leave(walk);  // subkeys removed since the count was taken
        return;
    }
    if (status != ERROR_SUCCESS) {
        subkey_gap(walk, TreeGapInfo{TreeGap::subkey_read, top_path(walk), {}, index, status, {}});
        return;
    }
    std::u16string_view name(walk.name, units);
    Entry admitted = walk.visitor.admit ? walk.visitor.admit(seen(walk, depth), name) : Entry::walk;
    if (admitted != Entry::walk) {
        if (admitted == Entry::stop)
            walk.stopped = true;
        else if (admitted == Entry::skip_rest)
            leave(walk);
        return;
    }
    OwnedKey child;
    status = open_itself(frame.key, walk.name, walk.access, child);
    if (status != ERROR_SUCCESS) {
        subkey_gap(walk, TreeGapInfo{TreeGap::subkey_open, top_path(walk), name, index, status, {}});
        return;
    }
    // The counts first: they tell most keys apart from a link without asking
    // for its value, and the key's walk uses them.
    RegKeyInfo info{};
    Status info_status = reg_query_info_key(child.get(), &info);
    // Following a link would walk another key's tree, or this one's forever.
    std::u16string target;
    if ((info_status != ERROR_SUCCESS || may_be_link(info)) && is_link(child.get(), target)) {
        if (walk.visitor.keep)
            walk.visitor.keep(child);
        subkey_gap(walk, TreeGapInfo{TreeGap::link, top_path(walk), name, index, ERROR_NOT_SUPPORTED, target});
        return;
    }
    walk.path.resize(frame.path_length);
    walk.path.push_back(u'\\');
    walk.path.append(name);
    RegKey key = child.get();
    walk.stack.push_back(
        Frame{std::move(child), key, walk.path.size(), units, index, info, false, 0, info_status, true});
    enter(walk);
}

}  // namespace

std::u16string gap_child_path(const TreeGapInfo& gap)
{
    std::u16string path(gap.key_path);
    path += u'\\';
    path += gap.name;
    return path;
}

bool walk_tree(RegKey top, std::u16string_view top_path, const TreeVisitor& visitor, std::uint32_t access)
{
    Walk walk{visitor, access, std::u16string(top_path), {}, {}, false};
    walk.stack.push_back(Frame{OwnedKey{}, top, walk.path.size(), 0, 0});
    enter(walk);
    while (!walk.stack.empty()) {
        if (walk.stopped) {
            while (!walk.stack.empty())
                leave(walk);
            break;
        }
        step(walk);
    }
    return !walk.stopped;
}
