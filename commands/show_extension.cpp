// show for an extension: its key in each root, the user's choice, then the
// ProgID it leads to.
#include "classes/key_path.h"
#include "classes/user_choice.h"
#include "commands/show.h"
#include "io/console.h"
#include "text/format.h"

namespace {

// The names in OpenWithProgids, each with where it is registered.
bool print_open_with(const RootKey& root, RegKey ext, const std::u16string& ext_path, bool& whole)
{
    std::u16string link_target;
    Status status = for_each_open_with_progid(
        ext,
        [&](const std::u16string& progid) {
            print(u"  OpenWithProgids: %s (%s)\n", progid, where_registered(progid, whole));
        },
        &link_target);
    if (!link_target.empty())
        print(u"  Registry link OpenWithProgids to %s: Kelvarin does not follow links.\n", link_target);
    if (status == ERROR_SUCCESS)
        return true;
    print_read_failure(root, ext_path + u"\\OpenWithProgids", status);
    return false;
}

// A named string value of the key, when present.
bool print_named(const RootKey& root, RegKey key, const std::u16string& key_path, const char16_t* name)
{
    ValueData value;
    Status status = read_value(key, name, value);
    if (status != ERROR_SUCCESS) {
        print_read_failure(root, key_path, status);
        return false;
    }
    if (value.present)
        print(u"  %s: %s\n", name, shown(value));
    return true;
}

// The extension's block for one root; false when it is not there. `leads_to`
// gets its ProgID when it names one and none came from an earlier root.
bool print_extension_block(const RootKey& root, const std::u16string& ext, bool first, std::u16string& leads_to,
                           bool& whole)
{
    std::u16string key_path = classes_path(ext);
    OwnedKey key;
    if (!open_registration(root, key_path, key, whole))
        return false;
    print(u"%s%s\\%s\n", first ? u"" : u"\n", root.long_name, key_path);
    ValueData value;
    Status status = read_value(key.get(), nullptr, value);
    std::u16string progid;
    if (status != ERROR_SUCCESS) {
        print_read_failure(root, key_path, status);
        whole = false;
    } else if (value_text(value, progid) && !progid.empty()) {
        print(u"  ProgID: %s (%s)\n", progid, where_registered(progid, whole));
        if (leads_to.empty())
            leads_to = progid;
    } else {
        if (value.present)
            print(u"  ProgID: none, the default value is %s\n", shown(value));
        else
            print(u"  ProgID: none\n");
    }
    whole = status == ERROR_SUCCESS && print_named(root, key.get(), key_path, u"Content Type") &&
            print_named(root, key.get(), key_path, u"PerceivedType") &&
            print_open_with(root, key.get(), key_path, whole) && whole;
    return true;
}

// The ProgID the user chose in Windows' Default apps, from the key Windows
// reads first that holds one. Windows protects it with a hash: Kelvarin
// only reads it.
bool print_user_choice(const std::u16string& ext)
{
    const RootKey& root = root_hkcu();
    for (ChoiceKey key : CHOICE_KEYS) {
        ValueData value;
        Status status = read_choice(ext, key, value);
        std::u16string key_path = choice_key_path(ext, key);
        if (status != ERROR_SUCCESS) {
            print_read_failure(root, key_path, status);
            return false;
        }
        if (!value.present)
            continue;
        if (key == ChoiceKey::latest)
            print(u"\nUser choice: %s (in %s\\%s, which Windows reads before UserChoice). Windows protects this "
                  u"choice; Kelvarin does not change it.\n",
                  shown(value), root.long_name, key_path);
        else
            print(u"\nUser choice: %s (in %s\\%s). Windows protects this choice; Kelvarin does not change it.\n",
                  shown(value), root.long_name, key_path);
        return true;
    }
    print(u"\nUser choice: none (no ProgId in %s\\%s)\n", root.long_name, user_choice_key_path(ext));
    return true;
}

}  // namespace

Outcome show_extension(const std::u16string& ext)
{
    bool whole = true;
    std::size_t found = 0;
    std::u16string leads_to;
    for (std::size_t i = 0; i < ROOT_COUNT; ++i) {
        if (print_extension_block(root_in_priority(i), ext, found == 0, leads_to, whole))
            ++found;
    }
    if (found == 0) {
        if (whole)
            print(MessageKind::error, u"Extension %s is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n",
                  ext);
        return incomplete(false);
    }
    whole = print_user_choice(ext) && whole;
    if (!leads_to.empty() && progid_path_fits(leads_to))
        print_progid_blocks(leads_to, false, whole);
    return whole ? done(false) : incomplete(false);
}
