// The read-back after a restore: each key of the ProgID's tree against the
// file, names exactly (case too), types and bytes, on the writer's handle. A key is looked up among its parent's
// children and a value among its key's values by the registry's own name order.
#include "commands/restore_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "commands/commands.h"
#include "io/console.h"
#include "text/format.h"

namespace {

constexpr std::size_t SHOWN_DIFFERENCES = 10;

// Counts a difference; keeps its text when it is among the first shown by
// the file's order (keys are checked children first, shown parents first).
template <typename... Args>
void differ(RestoreCheck& check, std::u16string_view format, const Args&... args)
{
    ShownDifference found{check.key, check.differences++, {}};
    auto earlier = [](const ShownDifference& a, const ShownDifference& b) {
        return a.key != b.key ? a.key < b.key : a.found < b.found;
    };
    if (check.shown.size() == SHOWN_DIFFERENCES && !earlier(found, check.shown.back()))
        return;
    found.text = format_text(format, {FormatArg(args)...});
    check.shown.insert(std::upper_bound(check.shown.begin(), check.shown.end(), found, earlier), std::move(found));
    if (check.shown.size() > SHOWN_DIFFERENCES)
        check.shown.pop_back();
}

std::u16string value_label(std::u16string_view name)
{
    return name.empty() ? std::u16string(u"the default value") : format_text(u"the value \"%s\"", {name});
}

// Finds which of the file's names the registry takes for a name read
// back. The registry gives a key's names back in the order they were
// written, as a rule, so the name at the same index is tried first; only
// on a miss are the names sorted, once, and searched: a compare through
// the system per pair made a key of 100,000 values cost a second under
// Wine.
template <typename NameOf>
class NameLookup {
public:
    NameLookup(std::size_t count, NameOf name_of) : count_(count), name_of_(name_of) {}

    // The index whose name the registry takes for `name`, or NOT_FOUND.
    std::size_t find(std::size_t index, std::u16string_view name)
    {
        if (index < count_ && name_of_(index) == name)
            return index;
        if (order_.size() != count_)
            sort();
        auto at =
            std::lower_bound(order_.begin(), order_.end(), name, [&](std::size_t item, std::u16string_view wanted) {
                return reg_compare_key_names(name_of_(item), wanted) < 0;
            });
        if (at == order_.end() || reg_compare_key_names(name_of_(*at), name) != 0)
            return NOT_FOUND;
        return *at;
    }

private:
    void sort()
    {
        order_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i)
            order_[i] = i;
        std::sort(order_.begin(), order_.end(),
                  [&](std::size_t a, std::size_t b) { return reg_compare_key_names(name_of_(a), name_of_(b)) < 0; });
    }

    std::size_t count_;
    NameOf name_of_;
    std::vector<std::size_t> order_;
};

// Up to the enumeration's end, past the count: a value set since the
// count was taken is one the file does not hold.
void check_values(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path)
{
    auto name_of = [&](std::size_t i) -> std::u16string_view { return expected.values[i].name; };
    NameLookup<decltype(name_of)> lookup(expected.values.size(), name_of);
    std::vector<bool> seen(expected.values.size(), false);
    for (std::uint32_t index = 0;; ++index) {
        Status status = check.values.read(key, index);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            differ(check, u"Could not read the values of %s\\%s back. Error code: %ld\n", check.long_root, path,
                   status);
            return;
        }
        std::u16string_view name = check.values.name();
        std::uint32_t type = check.values.type();
        std::uint32_t data_bytes = check.values.size();
        std::size_t found = lookup.find(index, name);
        if (found == NOT_FOUND) {
            differ(check, u"Difference in %s\\%s: %s is not in the file.\n", check.long_root, path, value_label(name));
            continue;
        }
        seen[found] = true;
        const RestoreValue& value = expected.values[found];
        bool same = value.name == name && value.type == type && value.data.size() == data_bytes &&
                    (data_bytes == 0 || std::memcmp(value.data.data(), check.values.data(), data_bytes) == 0);
        if (!same)
            differ(check,
                   u"Difference in %s\\%s: %s is of type %ld with %ld bytes, in the file \"%s\" of type %ld "
                   u"with %ld bytes, or its bytes differ.\n",
                   check.long_root, path, value_label(name), static_cast<long>(type), static_cast<long>(data_bytes),
                   value.name, static_cast<long>(value.type), static_cast<long>(value.data.size()));
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i])
            differ(check, u"Difference in %s\\%s: %s is missing.\n", check.long_root, path,
                   value_label(expected.values[i].name));
    }
}

// The subkeys the count names (or all to the enumeration's end): each was
// checked when it was closed, and none is added while the key is open but
// by another program.
void check_subkeys(RestoreCheck& check, RegKey key, std::uint32_t count, const ExpectedKey& expected,
                   std::u16string_view path)
{
    auto name_of = [&](std::size_t i) -> std::u16string_view { return expected.children[i]; };
    NameLookup<decltype(name_of)> lookup(expected.children.size(), name_of);
    std::vector<bool> seen(expected.children.size(), false);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint32_t name_units = static_cast<std::uint32_t>(check.name.size());
        Status status = reg_enum_key(key, index, check.name.data(), &name_units);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            differ(check, u"Could not read the subkeys of %s\\%s back. Error code: %ld\n", check.long_root, path,
                   status);
            return;
        }
        std::u16string_view name(check.name.data(), name_units);
        std::size_t found = lookup.find(index, name);
        if (found == NOT_FOUND) {
            differ(check, u"Difference in %s\\%s: the subkey %s is not in the file.\n", check.long_root, path, name);
            continue;
        }
        seen[found] = true;
        if (name_of(found) != name)
            differ(check, u"Difference in %s\\%s: the subkey %s is spelt %s in the file.\n", check.long_root, path,
                   name, name_of(found));
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i])
            differ(check, u"Difference in %s\\%s: the subkey %s is missing.\n", check.long_root, path, name_of(i));
    }
}

// One call for the counts: they size the value buffers and bound the
// subkeys; false when the key's values cannot be read.
bool counted(RestoreCheck& check, RegKey key, std::u16string_view path, RegKeyInfo& info)
{
    if (reg_query_info_key(key, &info) != ERROR_SUCCESS) {
        differ(check, u"Could not read the sizes of %s\\%s back.\n", check.long_root, path);
        return false;
    }
    if (!check.values.fit(info.max_value_name, info.max_value_data)) {
        differ(check, u"Could not read the values of %s\\%s back: no memory for them.\n", check.long_root, path);
        return false;
    }
    return true;
}

}  // namespace

RestoreCheck begin_restore_check(const RootKey& root)
{
    return RestoreCheck{std::u16string(root.long_name), 0, {}, std::vector<char16_t>(SUBKEY_NAME_CAPACITY), {}, 0};
}

void check_restored_key(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path)
{
    check.key = expected.index;
    RegKeyInfo info;
    if (!counted(check, key, path, info))
        return;
    check_values(check, key, expected, path);
    check_subkeys(check, key, info.subkey_count, expected, path);
}

void check_restored_values(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path)
{
    check.key = expected.index;
    RegKeyInfo info;
    if (counted(check, key, path, info))
        check_values(check, key, expected, path);
}

void check_restored_subkeys(RestoreCheck& check, RegKey key, const ExpectedKey& expected, std::u16string_view path)
{
    check.key = expected.index;
    check_subkeys(check, key, UINT32_MAX, expected, path);
}

std::size_t report_restore_differences(const RestoreCheck& check)
{
    for (const ShownDifference& shown : check.shown)
        print(MessageKind::error, u"%s", shown.text);
    if (check.differences > SHOWN_DIFFERENCES)
        print(MessageKind::error, u"... and %ld more differences.\n",
              static_cast<long>(check.differences - SHOWN_DIFFERENCES));
    return check.differences;
}
