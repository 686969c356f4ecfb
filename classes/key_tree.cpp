#include "classes/key_tree.h"

#include <string>
#include <vector>

#include "classes/links.h"
#include "classes/tree_walk.h"
#include "io/console.h"

namespace {

// What the removal of a key needs: its counts, its subkeys, whether it is a
// link, and the right to delete it.
constexpr std::uint32_t REMOVAL_ACCESS = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE;

// Why a tree cannot be held whole: the key concerned and the status.
struct Blocked {
    std::u16string key_path;
    Status status = ERROR_SUCCESS;
    bool unreadable = false;  // its subkeys could not be read, rather than the key opened
};

// A visitor of the tree walk that opens every key for its removal and keeps
// it; the first key it cannot open or read stops the walk.
Status hold(const RootKey& root, const char16_t* key_path, HeldTree& tree, Blocked& blocked)
{
    tree.keys.clear();
    OwnedKey top;
    Status status = open_itself(root.handle, key_path, REMOVAL_ACCESS, top);
    if (status != ERROR_SUCCESS) {
        blocked = Blocked{key_path, status, false};
        return status;
    }
    std::u16string target;
    if (!is_link(top.get(), target)) {
        TreeVisitor visitor;
        visitor.keep = [&](OwnedKey& key) { tree.keys.push_back(std::move(key)); };
        visitor.gap = [&](const TreeGapInfo& gap) {
            switch (gap.gap) {
            case TreeGap::link:  // kept itself, and goes as a link
                return WalkOn::go_on;
            case TreeGap::subkey_open:
                blocked = Blocked{gap_child_path(gap), gap.status, false};
                break;
            default:  // key_info, subkey_read
                blocked = Blocked{std::u16string(gap.key_path), gap.status, true};
                break;
            }
            return WalkOn::stop;
        };
        if (!walk_tree(top.get(), key_path, visitor, REMOVAL_ACCESS)) {
            tree.keys.clear();
            return blocked.status;
        }
    }
    tree.keys.push_back(std::move(top));
    return ERROR_SUCCESS;
}

// The removal of a copy the command made is no visitor of the tree walk: it
// deletes what it can as it goes, so a key's next child is always at the
// index of the children it had to keep, where the walk counts its subkeys
// once and steps past each.

// A key being emptied; the children it could not remove come first in its
// enumeration, so the next one to remove is at index `kept`.
struct Level {
    OwnedKey key;
    std::uint32_t kept;
};

void note(Status& first, Status status)
{
    if (first == ERROR_SUCCESS)
        first = status;
}

// Removes the child `name` of the top level when it is a link; otherwise
// opens it for the walk. False when the level is done with this child.
bool enter_child(std::vector<Level>& stack, const char16_t* name, Status& first)
{
    Level& level = stack.back();
    OwnedKey child;
    Status status = open_itself(level.key.get(), name, KEY_READ | DELETE, child);
    if (status != ERROR_SUCCESS) {
        note(first, status);
        ++level.kept;
        return false;
    }
    std::u16string target;
    if (!is_link(child.get(), target)) {
        stack.push_back(Level{std::move(child), 0});
        return true;
    }
    // A link goes as a link; the key it points at stays as it is.
    status = reg_delete_key_itself(child.get());
    if (status != ERROR_SUCCESS) {
        note(first, status);
        ++level.kept;
    }
    return false;
}

// The top level has no children left to remove: the key itself goes.
void remove_level(std::vector<Level>& stack, Status& first)
{
    Status status = reg_delete_key_itself(stack.back().key.get());
    stack.pop_back();
    if (status != ERROR_SUCCESS) {
        note(first, status);
        if (!stack.empty())
            ++stack.back().kept;
    }
}

}  // namespace

Status key_open_status(const RootKey& root, const char16_t* key_path)
{
    OwnedKey key;
    return open_itself(root.handle, key_path, KEY_READ, key);
}

bool key_exists(const RootKey& root, const char16_t* key_path)
{
    return key_open_status(root, key_path) == ERROR_SUCCESS;
}

bool hold_tree_for_removal(const RootKey& root, const char16_t* key_path, HeldTree& tree)
{
    Blocked blocked;
    if (hold(root, key_path, tree, blocked) == ERROR_SUCCESS)
        return true;
    if (blocked.unreadable)
        print(MessageKind::error,
              u"Cannot remove %s\\%s: its subkeys could not be read. Error code: %ld. Nothing was changed.\n",
              root.long_name, blocked.key_path, blocked.status);
    else
        print(MessageKind::error,
              u"Cannot remove %s\\%s: it may not be deleted. Error code: %ld. Nothing was changed.\n", root.long_name,
              blocked.key_path, blocked.status);
    return false;
}

// Bottom up through the held handles (NtDeleteKey on Windows): deleting by
// name, as RegDeleteKeyW and RegDeleteTreeW do, would follow a link.
Status remove_held_tree(HeldTree& tree)
{
    Status status = ERROR_SUCCESS;
    for (OwnedKey& key : tree.keys) {
        status = reg_delete_key_itself(key.get());
        if (status != ERROR_SUCCESS)
            break;
        ++tree.removed;
    }
    tree.keys.clear();
    return status;
}

Status remove_key_tree(const RootKey& root, const char16_t* key_path)
{
    OwnedKey top;
    Status first = open_itself(root.handle, key_path, KEY_READ | DELETE, top);
    if (first != ERROR_SUCCESS)
        return first;
    std::u16string target;
    bool link = is_link(top.get(), target);
    std::vector<Level> stack;
    stack.push_back(Level{std::move(top), 0});
    if (link) {
        remove_level(stack, first);
        return first;
    }
    while (!stack.empty()) {
        char16_t name[SUBKEY_NAME_CAPACITY];
        std::uint32_t units = SUBKEY_NAME_CAPACITY;
        Status status = reg_enum_key(stack.back().key.get(), stack.back().kept, name, &units);
        if (status == ERROR_SUCCESS) {
            enter_child(stack, name, first);
            continue;
        }
        if (status != ERROR_NO_MORE_ITEMS)
            note(first, status);
        remove_level(stack, first);
    }
    return first;
}

Status remove_link(const RootKey& root, const char16_t* key_path)
{
    OwnedKey link;
    Status status = open_itself(root.handle, key_path, KEY_QUERY_VALUE | DELETE, link);
    if (status != ERROR_SUCCESS)
        return status;
    return reg_delete_key_itself(link.get());
}
