// rename under Wine: an exact copy of the tree to the new name, a read-back
// comparison of the copy with the source, then the removal of the source.
// Wine 8's RegRenameKey loses the renamed key's next sibling for good.
#include <algorithm>
#include <string_view>
#include <vector>

#include "classes/links.h"
#include "classes/tree_copy.h"
#include "classes/tree_walk.h"
#include "classes/value_reader.h"
#include "commands/commands.h"
#include "commands/replace.h"
#include "io/console.h"
#include "registry/wine.h"

namespace {

// The copy reads back other than the source, and no call failed to say why.
constexpr Status COPY_DIFFERS = ERROR_REGISTRY_CORRUPT;

// Any failure ends the copy of its key; the comparison could not pass after
// it. A link is named: the copy cannot hold one, as RegRenameKey would.
bool stop_at_failure(const TreeGapInfo& failure)
{
    if (failure.gap == TreeGap::link)
        print(MessageKind::error,
              u"Cannot copy the registry link %s to %s: under Wine a rename is a copy, and Kelvarin does not "
              u"follow links.\n",
              gap_child_path(failure), failure.target);
    return false;
}

Status copy_exactly(RegKey source, RegKey copy, const char16_t* source_path)
{
    return copy_tree(source, copy, source_path, TreeCopyOptions{KEY_WRITE, stop_at_failure}).first_failure;
}

// A key there that the existence test could not open must be neither merged
// into nor removed: the copy goes only where no key is. A taken name gives 5,
// as RegRenameKey answers it.
Status new_name_free(const RootKey& root, const char16_t* destination_path)
{
    OwnedKey key;
    Status status = open_itself(root.handle, destination_path, KEY_READ, key);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return status == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : status;
}

bool same_value(const IndexedValues& a, const IndexedValues& b)
{
    return a.type() == b.type() && a.name() == b.name() &&
           std::equal(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

// Compares a source key's values with its copy's by index (the copy wrote
// them in the source's order), and their counts.
Status compare_values(const WalkedKey& source, RegKey copy)
{
    RegKeyInfo to{};
    Status status = reg_query_info_key(copy, &to);
    if (status != ERROR_SUCCESS)
        return status;
    const RegKeyInfo& from = source.info;
    if (from.value_count != to.value_count || from.subkey_count != to.subkey_count)
        return COPY_DIFFERS;
    std::uint32_t max_name = std::max(from.max_value_name, to.max_value_name);
    std::uint32_t max_data = std::max(from.max_value_data, to.max_value_data);
    IndexedValues original;
    IndexedValues copied;
    if (!original.fit(max_name, max_data) || !copied.fit(max_name, max_data))
        return ERROR_OUTOFMEMORY;
    for (std::uint32_t index = 0; index < from.value_count; ++index) {
        if ((status = original.read(source.key, index)) != ERROR_SUCCESS ||
            (status = copied.read(copy, index)) != ERROR_SUCCESS)
            return status;
        if (!same_value(original, copied))
            return COPY_DIFFERS;
    }
    return ERROR_SUCCESS;
}

// The read-back: a visitor of the source's walk that keeps the copy's keys
// on the path beside it. The first difference or failure ends it.
struct Comparison {
    RegKey top_copy;
    std::vector<OwnedKey> copies;  // one per source key entered below the top
    Status status = ERROR_SUCCESS;

    RegKey copy(std::size_t depth) const { return depth == 0 ? top_copy : copies[depth - 1].get(); }
};

// Opens the copy's child at the source child's index, which must have its name.
Entry enter_copy(Comparison& comparison, const WalkedKey& source)
{
    if (source.depth == 0)
        return Entry::walk;
    RegKey parent = comparison.copy(source.depth - 1);
    char16_t name[SUBKEY_NAME_CAPACITY];
    std::uint32_t units = SUBKEY_NAME_CAPACITY;
    Status status = reg_enum_key(parent, source.index, name, &units);
    if (status == ERROR_SUCCESS && std::u16string_view(name, units) != source.name)
        status = COPY_DIFFERS;
    OwnedKey copy;
    if (status == ERROR_SUCCESS)
        status = open_itself(parent, name, KEY_READ, copy);
    if (status != ERROR_SUCCESS) {
        comparison.status = status;
        return Entry::stop;
    }
    comparison.copies.push_back(std::move(copy));
    return Entry::walk;
}

// Walks both trees side by side: names, types and bytes of every value,
// every key's name.
Status compare_trees(RegKey source, RegKey copy, std::u16string_view source_path)
{
    Comparison comparison{copy, {}};
    TreeVisitor visitor;
    visitor.enter = [&](const WalkedKey& key) { return enter_copy(comparison, key); };
    visitor.values = [&](const WalkedKey& key) {
        comparison.status = compare_values(key, comparison.copy(key.depth));
        return comparison.status == ERROR_SUCCESS ? WalkOn::go_on : WalkOn::stop;
    };
    visitor.leave = [&](const WalkedKey& key) {
        if (key.depth > 0)
            comparison.copies.pop_back();
    };
    visitor.gap = [&](const TreeGapInfo& gap) {
        comparison.status = gap.status;
        return WalkOn::stop;
    };
    walk_tree(source, source_path, visitor);
    return comparison.status;
}

// Copies and compares; the copy is removed unless it matches.
Status make_checked_copy(const RootKey& root, RegKey source, const char16_t* source_path,
                         const char16_t* destination_path)
{
    Status status = new_name_free(root, destination_path);
    if (status != ERROR_SUCCESS)
        return status;
    OwnedKey copy;
    if ((status = create_key(root.handle, destination_path, KEY_READ | KEY_WRITE, copy)) != ERROR_SUCCESS)
        return status;
    status = copy_exactly(source, copy.get(), source_path);
    if (status == ERROR_SUCCESS)
        status = compare_trees(source, copy.get(), source_path);
    copy.reset();
    if (status != ERROR_SUCCESS)
        remove_key_tree(root, destination_path);
    return status;
}

}  // namespace

bool refuse_same_key_under_wine(const char16_t* source_path, const char16_t* destination_path)
{
    if (!running_under_wine())
        return false;
    print(MessageKind::error,
          u"Error: Cannot rename %s to %s: it names the same key, which Wine cannot rename in place. "
          u"Rename it to another name first, then to this one.\n",
          source_path, destination_path);
    return true;
}

Status rename_by_copy(const RootKey& root, RegKey source, const char16_t* source_path, const char16_t* destination_path,
                      HeldTree& source_tree)
{
    Status status = make_checked_copy(root, source, source_path, destination_path);
    if (status != ERROR_SUCCESS)
        return status;
    // A failed removal keeps the copy: it is the one whole tree left.
    return remove_held_tree(source_tree);
}
