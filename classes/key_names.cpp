#include "classes/key_names.h"

#include <vector>

#include "classes/key_path.h"
#include "classes/links.h"
#include "io/console.h"
#include "text/text.h"

namespace {

// How many leading components the two paths share.
std::size_t common_components(const std::vector<std::u16string_view>& a, const std::vector<std::u16string_view>& b)
{
    std::size_t count = 0;
    while (count < a.size() && count < b.size() && reg_same_key_name(a[count], b[count]))
        ++count;
    return count;
}

// The name `parent` enumerates for `name`; neither the registry nor its
// native layer gives a key's stored name by its handle through this API.
Status stored_child_name(RegKey parent, std::u16string_view name, std::u16string& stored)
{
    char16_t text[MAX_KEY_NAME + 1];
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t units = MAX_KEY_NAME + 1;
        Status status = reg_enum_key(parent, index, text, &units);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_FILE_NOT_FOUND;
        if (status != ERROR_SUCCESS)
            return status;
        if (reg_same_key_name(std::u16string_view(text, units), name)) {
            stored.assign(text, units);
            return ERROR_SUCCESS;
        }
    }
}

}  // namespace

Status stored_key_path(const RootKey& root, std::u16string_view progid_path, std::u16string& stored)
{
    stored = CLASSES_PATH;
    OwnedKey parent;
    Status status = open_classes_key(root, CLASSES_PATH, KEY_ENUMERATE_SUB_KEYS, parent);
    std::vector<std::u16string_view> components = split_key_path(progid_path);
    std::u16string name;
    for (std::size_t at = 0; status == ERROR_SUCCESS && at < components.size(); ++at) {
        status = stored_child_name(parent.get(), components[at], name);
        if (status != ERROR_SUCCESS)
            break;
        stored.append(u"\\").append(name);
        // The last key is not entered: its name is all that is asked.
        if (at + 1 < components.size()) {
            OwnedKey child;
            status = open_itself(parent.get(), name.c_str(), KEY_ENUMERATE_SUB_KEYS, child);
            parent = std::move(child);
        }
    }
    return status;
}

KeyRelation relate_key_paths(std::u16string_view source_path, std::u16string_view destination_path)
{
    std::vector<std::u16string_view> source = split_key_path(source_path);
    std::vector<std::u16string_view> destination = split_key_path(destination_path);
    std::size_t common = common_components(source, destination);
    if (common < source.size() && common < destination.size())
        return KeyRelation::apart;
    if (source.size() == destination.size())
        return KeyRelation::same;
    return source.size() < destination.size() ? KeyRelation::destination_inside_source
                                              : KeyRelation::source_inside_destination;
}

bool refuse_nested_keys(KeyRelation relation, const char16_t* source_path, const char16_t* destination_path)
{
    if (relation == KeyRelation::destination_inside_source) {
        print(MessageKind::error,
              u"Error: Destination key %s lies inside the source key %s. Choose a new ProgID outside it.\n",
              destination_path, source_path);
        return true;
    }
    if (relation == KeyRelation::source_inside_destination) {
        print(MessageKind::error,
              u"Error: Source key %s lies inside the destination key %s. Choose a new ProgID outside it.\n",
              source_path, destination_path);
        return true;
    }
    return false;
}
