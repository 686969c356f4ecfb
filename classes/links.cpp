#include "classes/links.h"

#include <iterator>
#include <vector>

#include "classes/key_path.h"
#include "io/console.h"
#include "text/bytes.h"

namespace {

constexpr char16_t LINK_VALUE[] = u"SymbolicLinkValue";
constexpr char16_t UNREADABLE_TARGET[] = u"(a target that could not be read)";

}  // namespace

Status open_itself(RegKey parent, const char16_t* path, std::uint32_t access, OwnedKey& out)
{
    return open_key_ex(parent, path, REG_OPTION_OPEN_LINK, access, out);
}

Status open_classes_key(const RootKey& root, const char16_t* path, std::uint32_t access, OwnedKey& out)
{
    return open_key(root.handle, path, access, out);
}

bool is_link(RegKey key, std::u16string& target)
{
    std::uint32_t type = REG_NONE;
    std::uint32_t bytes = 0;
    Status status = reg_query_value(key, LINK_VALUE, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_LINK))
        return false;
    // A key that cannot say whether it is a link, or whose target cannot be
    // read, is taken for one: it is left out rather than entered.
    target = UNREADABLE_TARGET;
    if (status != ERROR_SUCCESS)
        return true;
    std::vector<std::uint8_t> data(std::size_t{bytes} + 2);
    if (reg_query_value(key, LINK_VALUE, &type, data.data(), &bytes) == ERROR_SUCCESS && type == REG_LINK) {
        target.resize(bytes / 2);
        for (std::size_t i = 0; i < target.size(); ++i)
            target[i] = read_utf16le_unit(data.data() + 2 * i);
    }
    return true;
}

Status read_link(RegKey key, bool& linked, std::u16string& target)
{
    linked = false;
    std::uint32_t type = REG_NONE;
    std::uint32_t bytes = 0;
    Status status = reg_query_value(key, LINK_VALUE, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_LINK))
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    std::vector<std::uint8_t> data(std::size_t{bytes} + 2);
    status = reg_query_value(key, LINK_VALUE, &type, data.data(), &bytes);
    if (status != ERROR_SUCCESS)
        return status;
    linked = true;
    target = UNREADABLE_TARGET;
    if (type == REG_LINK) {
        target.resize(bytes / 2);
        for (std::size_t i = 0; i < target.size(); ++i)
            target[i] = read_utf16le_unit(data.data() + 2 * i);
    }
    return ERROR_SUCCESS;
}

bool may_be_link(const RegKeyInfo& info) { return info.max_value_name >= std::size(LINK_VALUE) - 1; }

bool find_link_on_path(const RootKey& root, std::u16string_view key_path, std::u16string& link_path,
                       std::u16string& target)
{
    std::u16string_view classes(CLASSES_PATH);
    // Each key from the ProgID down, opened itself: the keys above it on the
    // path have been seen not to be links.
    for (std::size_t end = classes.size() + 1; end <= key_path.size(); ++end) {
        if (end < key_path.size() && key_path[end] != u'\\')
            continue;
        std::u16string prefix(key_path.substr(0, end));
        OwnedKey key;
        if (open_itself(root.handle, prefix.c_str(), KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
            return false;
        if (is_link(key.get(), target)) {
            link_path = prefix;
            return true;
        }
    }
    return false;
}

void refuse_link(std::u16string_view link_path, std::u16string_view target)
{
    print(MessageKind::error,
          u"Error: %s is a registry link to %s; Kelvarin does not follow links. Use the target's name.\n", link_path,
          target);
}

void report_skipped_link(std::u16string_view link_path, std::u16string_view target)
{
    print(MessageKind::skipped, u"Skipped the registry link %s to %s: Kelvarin does not follow links.\n", link_path,
          target);
}

bool refuse_link_on_path(const RootKey& root, std::u16string_view key_path)
{
    std::u16string link_path;
    std::u16string target;
    if (!find_link_on_path(root, key_path, link_path, target))
        return false;
    refuse_link(link_path, target);
    return true;
}
