// show: one ProgID or extension as Windows sees it, from both roots, the
// per-user one first. Only reads.
#include "commands/show.h"
#include "classes/key_path.h"
#include "classes/key_tree.h"
#include "classes/links.h"
#include "classes/registration.h"
#include "commands/commands.h"
#include "commands/show_record.h"
#include "io/console.h"
#include "io/json_document.h"
#include "text/format.h"

// Prints one ProgID's registration from both roots and, when a JSON document is open, records the
// same facts as its result. show_registration sends names starting with a dot to show_extension
// and others to show_progid, which goes through print_progid_blocks: for each root the key is
// opened, read whole, closed and printed, and then the root's extension keys are scanned for the
// ProgID. Failures are printed where they occur and lower the shared `whole` flag, which nothing
// here sets back to true, so the final outcome can tell a full answer from a partial one.
const RootKey& root_in_priority(std::size_t index) { return index == 0 ? root_hkcu() : root_hklm(); }

// Falls back to a description when value_text cannot give text: type 3 with 5 bytes then reads "(a
// value of type 0x00000003, 5 bytes)".
std::u16string shown(const ValueData& value)
{
    std::u16string text;
    if (value_text(value, text))
        return text;
    // The type unsigned, as Win32 has it: 0xFFFFFFFF, never -1.
    return format_text(u"(a value of type 0x%08X, %ld bytes)",
                       {static_cast<unsigned long>(value.type), static_cast<long>(value.bytes.size())});
}

// The result of progid_key_path is not looked at, so the name must fit a key path;
// registered_roots tests that with progid_path_fits before it calls this.
std::u16string classes_path(std::u16string_view name)
{
    KeyPath path;
    progid_key_path(path, name);
    return path.text;
}

// Found::yes is the one result that leaves an open key for the caller. Found::no means the key is
// absent, which is a complete answer and leaves `whole` alone; Found::unknown has already printed
// its reason and cleared `whole`.
Found open_registration(const RootKey& root, const std::u16string& key_path, OwnedKey& key, bool& whole)
{
    Status status = open_for_reading(root.handle, key_path.c_str(), key);
    if (status == ERROR_FILE_NOT_FOUND)
        return Found::no;
    if (status != ERROR_SUCCESS) {
        print_read_failure(root, key_path, status);
        whole = false;
        return Found::unknown;
    }
    std::u16string target;
    if (!is_link(key.get(), target))
        return Found::yes;
    // Closed before the refusal, so a caller cannot go on to read a link's key as if it were the
    // registration.
    key.reset();
    refuse_link(format_text(u"%s\\%s", {root.long_name, key_path}), target);
    whole = false;
    return Found::unknown;
}

namespace {

// Compares exactly, case included, so `relative` must be spelt as the reader of the registration
// stores link paths.
bool is_linked(const ProgIdRegistration& registration, std::u16string_view relative)
{
    for (const LinkedKey& link : registration.links) {
        if (link.key_path == relative)
            return true;
    }
    return false;
}

void print_verbs(const ProgIdRegistration& registration)
{
    if (!registration.has_shell_key) {
        // A shell key that is a link is named among the links.
        if (!is_linked(registration, u"shell"))
            print(u"  Verbs: none\n");
        return;
    }
    std::u16string default_verb;
    // A default verb that is absent as text and one that is empty are both reported as "open".
    if (value_text(registration.default_verb, default_verb) && !default_verb.empty())
        print(u"  Default verb: %s\n", default_verb);
    else
        print(u"  Default verb: open (the shell key names none)\n");
    for (const Verb& verb : registration.verbs) {
        if (verb.linked)
            continue;
        // The order matters: a missing command key is told apart from a command key without a
        // command value, and only then is the value shown.
        if (!verb.has_command_key)
            print(u"  Verb %s: no command key\n", verb.name);
        else if (!verb.command.present)
            print(u"  Verb %s: no command\n", verb.name);
        else
            print(u"  Verb %s: %s\n", verb.name, shown(verb.command));
        if (verb.delegate_execute.present)
            print(u"    DelegateExecute: %s\n", shown(verb.delegate_execute));
    }
}

// One extension key against the ProgID: the lines that name it.
Status check_extension(RegKey classes, const char16_t* ext_name, const std::u16string& progid, JsonWriter* record)
{
    OwnedKey ext;
    Status status = open_for_reading(classes, ext_name, ext);
    // A key that is gone by the time it is opened counts as naming nothing, so it does not fail
    // the whole scan.
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    ValueData value;
    status = read_value(ext.get(), nullptr, value);
    std::u16string named;
    // Compared with the registry's own name rule, because a default value may spell the ProgID in
    // another case and still mean the same key.
    bool names = status == ERROR_SUCCESS && value_text(value, named) && reg_same_key_name(named, progid);
    if (names)
        print(u"  Extension %s names it (its default value)\n", ext_name);
    bool listed = false;
    if (status == ERROR_SUCCESS)
        status = open_with_lists(ext.get(), progid, listed);
    if (listed)
        print(u"  Extension %s lists it in OpenWithProgids\n", ext_name);
    if (record && (names || listed)) {
        record->begin_object();
        record->member(u"extension", ext_name);
        record->key(u"default_value");
        record->boolean(names);
        record->key(u"open_with_progids");
        record->boolean(listed);
        record->end_object();
    }
    return status;
}

// Every extension key of the root, one at a time: nothing is kept.
bool print_extensions_naming(const RootKey& root, const std::u16string& progid, JsonWriter* record)
{
    if (record) {
        record->key(u"extensions");
        record->begin_array();
    }
    Status status = for_each_classes_subkey(root, [&](RegKey classes, const std::u16string& name) {
        return !name.empty() && name.front() == u'.' ? check_extension(classes, name.c_str(), progid, record)
                                                     : ERROR_SUCCESS;
    });
    // The array is closed before the status is looked at, so the JSON stays well formed when the
    // scan fails halfway.
    if (record)
        record->end_array();
    if (status == ERROR_SUCCESS)
        return true;
    print_read_failure(root, CLASSES_PATH, status);
    return false;
}

// The lines of a ProgID's block whose key was found; false when a part of
// it could not be read.
bool print_found_block(const RootKey& root, const std::u16string& progid, const std::u16string& key_path, OwnedKey& key,
                       bool first, JsonWriter* record)
{
    ProgIdRegistration registration;
    ReadFailure failure;
    bool read = read_progid(key.get(), key_path, registration, failure);
    // Everything needed is in `registration` by now, so the handle is not held during the scan of
    // the extensions.
    key.reset();
    print(u"%s%s\\%s\n", first ? u"" : u"\n", root.long_name, key_path);
    // The heading is already out, so the failure appears under the key it belongs to; nothing of a
    // partly read registration is printed or recorded.
    if (!read) {
        print_read_failure(root, failure.key_path, failure.status);
        return false;
    }
    if (record)
        write_registration(*record, registration);
    if (registration.friendly_name.present)
        print(u"  Friendly name: %s\n", shown(registration.friendly_name));
    if (registration.friendly_type_name.present)
        print(u"  FriendlyTypeName: %s\n", shown(registration.friendly_type_name));
    if (registration.icon.present)
        print(u"  Icon: %s\n", shown(registration.icon));
    print_verbs(registration);
    // What a link points at is not the ProgID's: named, never shown.
    for (const LinkedKey& link : registration.links)
        print(u"  Registry link %s to %s: Kelvarin does not follow links.\n", link.key_path, link.target);
    return print_extensions_naming(root, progid, record);
}

// The ProgID's block for one root, and its object in `record`.
Found print_progid_block(const RootKey& root, const std::u16string& progid, bool first, bool& whole, JsonWriter* record)
{
    std::u16string key_path = classes_path(progid);
    OwnedKey key;
    Found found = open_registration(root, key_path, key, whole);
    // The root's object is begun and ended whatever was found, so a root without the key still has
    // its entry in the record.
    if (record)
        begin_root(*record, root, key_path, found);
    bool complete = found == Found::yes && print_found_block(root, progid, key_path, key, first, record);
    if (record)
        end_root(*record, found, complete);
    // Only a key that was found can be incomplete here: an absent one is a full answer, and for an
    // unknown one open_registration has cleared `whole` already.
    whole = whole && (found != Found::yes || complete);
    return found;
}

}  // namespace

std::size_t print_progid_blocks(const std::u16string& progid, bool first, bool& whole, JsonWriter* record)
{
    if (record) {
        record->key(u"roots");
        record->begin_array();
    }
    Found found[ROOT_COUNT];
    std::size_t count = 0;
    for (std::size_t i = 0; i < ROOT_COUNT; ++i) {
        // `first` holds until a block has been printed: if the first root lacks the ProgID, the
        // second root's block still starts without a blank line.
        found[i] = print_progid_block(root_in_priority(i), progid, first && count == 0, whole, record);
        if (found[i] == Found::yes)
            ++count;
    }
    if (record) {
        record->end_array();
        // Relies on the order of root_in_priority: found[0] is the current user's root and
        // found[1] the machine's. Without a root to name, the member is written as null.
        const RootKey* priority = priority_root(found[0], found[1]);
        record->key(u"priority");
        priority ? record->string(priority->short_name) : record->null();
    }
    if (count == ROOT_COUNT)
        print(u"\nFor the current user, the HKEY_CURRENT_USER registration takes priority over the "
              u"HKEY_LOCAL_MACHINE one.\n");
    return count;
}

// Opens the keys only to learn whether they exist. `roots` keeps the priority order and points at
// the root objects without owning them.
Registered registered_roots(const std::u16string& progid, bool& whole)
{
    Registered registered;
    // A name read from the registry can be longer than any key name.
    if (!progid_path_fits(progid))
        return registered;
    std::u16string key_path = classes_path(progid);
    for (std::size_t i = 0; i < ROOT_COUNT; ++i) {
        const RootKey& root = root_in_priority(i);
        Status status = key_open_status(root, key_path.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            print_read_failure(root, key_path, status);
            registered.unknown = true;
        }
        if (status == ERROR_SUCCESS)
            registered.roots.push_back(&root);
    }
    whole = whole && !registered.unknown;
    return registered;
}

std::u16string registered_text(const Registered& registered)
{
    // Unknown matters only when no root was found: if one root has the key and the other could not
    // be read, the text names just the one that has it.
    if (registered.unknown && registered.roots.empty())
        return u"not known whether it is registered: its key could not be read";
    if (registered.roots.empty())
        return u"registered in neither root";
    std::u16string roots;
    for (const RootKey* root : registered.roots) {
        // The prefix depends on what is already there, giving "registered in A and B" for two
        // roots.
        roots += roots.empty() ? u"registered in " : u" and ";
        roots += root->long_name;
    }
    return roots;
}

namespace {

Outcome show_progid(const std::u16string& progid, JsonWriter* record)
{
    bool whole = true;
    if (print_progid_blocks(progid, true, whole, record) != 0)
        return whole ? done(false) : incomplete(false);
    // With `whole` false a read failure or a refused link was already printed, and claiming the
    // ProgID is not registered could be untrue.
    if (whole)
        print(MessageKind::error, u"ProgID %s is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n", progid);
    return incomplete(false);
}

}  // namespace

Outcome show_registration(const char16_t* name)
{
    std::u16string text(name);
    // Needs a name of at least one character, as front() of an empty string is undefined.
    bool extension = text.front() == u'.';
    // Under --json the record of what is shown is the result.
    JsonWriter* record = json_document_open() ? &json_result() : nullptr;
    if (record) {
        record->begin_object();
        record->member(u"name", text);
        record->member(u"kind", extension ? u"extension" : u"progid");
    }
    Outcome outcome = extension ? show_extension(text, record) : show_progid(text, record);
    if (record) {
        record->end_object();
        json_result_written();
    }
    return outcome;
}
