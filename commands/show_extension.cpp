// show for an extension: its key in each root, the user's choice, then the
// ProgID it leads to.
#include "classes/key_path.h"
#include "classes/user_choice.h"
#include "commands/show.h"
#include "commands/show_record.h"
#include "io/console.h"
#include "text/format.h"

namespace {

// The names in OpenWithProgids, each with where it is registered.
bool print_open_with(const RootKey& root, RegKey ext, const std::u16string& ext_path, bool& whole, JsonWriter* record)
{
    if (record) {
        record->key(u"open_with_progids");
        record->begin_array();
    }
    std::u16string link_target;
    Status status = for_each_open_with_progid(
        ext,
        [&](const std::u16string& progid) {
            Registered registered = registered_roots(progid, whole);
            print(u"  OpenWithProgids: %s (%s)\n", progid, registered_text(registered));
            if (record)
                write_progid_reference(*record, progid, registered);
        },
        &link_target);
    if (!link_target.empty())
        print(u"  Registry link OpenWithProgids to %s: Kelvarin does not follow links.\n", link_target);
    if (record) {
        record->end_array();
        std::vector<LinkedKey> links;
        if (!link_target.empty())
            links.push_back({u"OpenWithProgids", link_target});
        write_links(*record, links);
    }
    if (status == ERROR_SUCCESS)
        return true;
    print_read_failure(root, ext_path + u"\\OpenWithProgids", status);
    return false;
}

// A named string value of the key, when present; `member` names it in
// `record`.
bool print_named(const RootKey& root, RegKey key, const std::u16string& key_path, const char16_t* name,
                 std::u16string_view member, JsonWriter* record)
{
    ValueData value;
    Status status = read_value(key, name, value);
    if (status != ERROR_SUCCESS) {
        print_read_failure(root, key_path, status);
        return false;
    }
    if (value.present)
        print(u"  %s: %s\n", name, shown(value));
    if (record)
        write_shown_value(*record, member, value);
    return true;
}

// The lines of an extension's block whose key was found; false when a part
// of it could not be read. `leads_to` gets its ProgID when it names one and
// none came from an earlier root.
bool print_found_block(const RootKey& root, const std::u16string& key_path, RegKey key, bool first,
                       std::u16string& leads_to, JsonWriter* record)
{
    print(u"%s%s\\%s\n", first ? u"" : u"\n", root.long_name, key_path);
    ValueData value;
    Status status = read_value(key, nullptr, value);
    if (status != ERROR_SUCCESS) {
        print_read_failure(root, key_path, status);
        return false;
    }
    if (record)
        write_shown_value(*record, u"default", value);
    bool complete = true;
    std::u16string progid;
    if (value_text(value, progid) && !progid.empty()) {
        Registered registered = registered_roots(progid, complete);
        print(u"  ProgID: %s (%s)\n", progid, registered_text(registered));
        if (record) {
            record->key(u"progid");
            write_progid_reference(*record, progid, registered);
        }
        if (leads_to.empty())
            leads_to = progid;
    } else {
        if (value.present)
            print(u"  ProgID: none, the default value is %s\n", shown(value));
        else
            print(u"  ProgID: none\n");
        if (record) {
            record->key(u"progid");
            record->null();
        }
    }
    return print_named(root, key, key_path, u"Content Type", u"content_type", record) &&
           print_named(root, key, key_path, u"PerceivedType", u"perceived_type", record) &&
           print_open_with(root, key, key_path, complete, record) && complete;
}

// The extension's block for one root, and its object in `record`.
Found print_extension_block(const RootKey& root, const std::u16string& ext, bool first, std::u16string& leads_to,
                            bool& whole, JsonWriter* record)
{
    std::u16string key_path = classes_path(ext);
    OwnedKey key;
    Found found = open_registration(root, key_path, key, whole);
    if (record)
        begin_root(*record, root, key_path, found);
    bool complete = found == Found::yes && print_found_block(root, key_path, key.get(), first, leads_to, record);
    if (record)
        end_root(*record, found, complete);
    whole = whole && (found != Found::yes || complete);
    return found;
}

// {"progid", "key"}: the chosen value (null: none) and the key it is read from.
void write_user_choice(JsonWriter& out, const ValueData& value, const RootKey& root, std::u16string_view key_path)
{
    out.begin_object();
    write_shown_value(out, u"progid", value);
    out.member(u"key", std::u16string(root.long_name) + u"\\" + std::u16string(key_path));
    out.end_object();
}

// The ProgID the user chose in Windows' Default apps, from the key Windows
// reads first that holds one. Windows protects it with a hash: Kelvarin
// only reads it.
bool print_user_choice(const std::u16string& ext, JsonWriter* record)
{
    const RootKey& root = root_hkcu();
    if (record)
        record->key(u"user_choice");
    for (ChoiceKey key : CHOICE_KEYS) {
        ValueData value;
        Status status = read_choice(ext, key, value);
        std::u16string key_path = choice_key_path(ext, key);
        if (status != ERROR_SUCCESS) {
            print_read_failure(root, key_path, status);
            if (record)
                record->null();
            return false;
        }
        if (!value.present)
            continue;
        if (record)
            write_user_choice(*record, value, root, key_path);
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
    if (record)
        write_user_choice(*record, ValueData{}, root, user_choice_key_path(ext));
    return true;
}

// Nothing registered: no user choice is read and no ProgID follows.
void write_nothing_more(JsonWriter* record)
{
    if (!record)
        return;
    record->key(u"user_choice");
    record->null();
    record->key(u"leads_to");
    record->null();
}

}  // namespace

Outcome show_extension(const std::u16string& ext, JsonWriter* record)
{
    bool whole = true;
    std::size_t found = 0;
    std::u16string leads_to;
    if (record) {
        record->key(u"roots");
        record->begin_array();
    }
    for (std::size_t i = 0; i < ROOT_COUNT; ++i) {
        if (print_extension_block(root_in_priority(i), ext, found == 0, leads_to, whole, record) == Found::yes)
            ++found;
    }
    if (record)
        record->end_array();
    if (found == 0) {
        if (whole)
            print(MessageKind::error, u"Extension %s is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n",
                  ext);
        write_nothing_more(record);
        return incomplete(false);
    }
    whole = print_user_choice(ext, record) && whole;
    if (!leads_to.empty() && progid_path_fits(leads_to)) {
        if (record) {
            // The ProgID's blocks that follow, as show of the ProgID has them.
            record->key(u"leads_to");
            record->begin_object();
            record->member(u"name", leads_to);
            record->member(u"kind", u"progid");
        }
        print_progid_blocks(leads_to, false, whole, record);
        if (record)
            record->end_object();
    } else if (record) {
        record->key(u"leads_to");
        record->null();
    }
    return whole ? done(false) : incomplete(false);
}
