/*
 * Reads ProgID and extension keys into plain structures, going through one value reader that grows
 * its buffer until the value fits. A ProgID is read top down: its names, its icon, then the shell
 * key and, for each verb enumerated there, the verb's command. A key found to be a link goes into
 * the registration's shared list, and the walk does not descend into it. Missing keys and values
 * count as success and leave their fields at the defaults, while another failure ends the walk and
 * is reported with the path it happened at.
 */
#include "classes/registration.h"

#include "classes/key_path.h"
#include "classes/links.h"
#include "io/console.h"
#include "text/bytes.h"

namespace {

// Room for the short values most keys hold; longer ones grow it.
constexpr std::uint32_t FIRST_READ_BYTES = 512;

// Each key is opened as itself, so what is read from it is its own. A
// path below a link's own key starts at its target, so a key that is
// opened below is asked whether it is a link first; a key only whose
// values are read is asked only when it holds none of them (a link's own
// key holds its target alone): one call saved on most such keys. A link
// is recorded as `relative`; `linked` tells the caller not to read it.
Status note_if_link(RegKey key, const std::u16string& relative, ProgIdRegistration& registration, bool& linked)
{
    std::u16string target;
    Status status = read_link(key, linked, target);
    if (status == ERROR_SUCCESS && linked)
        registration.links.push_back(LinkedKey{relative, target});
    return status;
}

// Opens `name` below `parent` itself, then asks whether it is a link; a
// link is recorded and closed.
Status open_own_key(RegKey parent, const char16_t* name, const std::u16string& relative,
                    ProgIdRegistration& registration, OwnedKey& key, bool& linked)
{
    // Cleared before the open, because a failed open returns without asking about links and the
    // caller still tests this flag.
    linked = false;
    Status status = open_for_reading(parent, name, key);
    if (status == ERROR_SUCCESS)
        status = note_if_link(key.get(), relative, registration, linked);
    // With the handle closed, a caller that overlooks `linked` has no key to read the target's
    // contents through.
    if (linked)
        key.reset();
    return status;
}

// The command key's default value and DelegateExecute.
Status read_command(RegKey verb_key, const std::u16string& verb_relative, ProgIdRegistration& registration, Verb& verb)
{
    OwnedKey command;
    Status status = open_for_reading(verb_key, u"command", command);
    // A verb without a command key is a normal result: `has_command_key` stays false and both
    // values stay not present.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    verb.has_command_key = true;
    status = read_value(command.get(), nullptr, verb.command);
    if (status == ERROR_SUCCESS)
        status = read_value(command.get(), u"DelegateExecute", verb.delegate_execute);
    if (status == ERROR_SUCCESS && !verb.command.present && !verb.delegate_execute.present)
        status = note_if_link(command.get(), verb_relative + u"\\command", registration, verb.linked);
    // Takes back the flag set above: a linked command key counts as no command of this ProgID, and
    // `linked` with the entry in `links` tells the two cases apart.
    if (verb.linked)
        verb.has_command_key = false;
    return status;
}

// The verb key, then its command key, each opened as itself: a link
// option on `<verb>\command` would cover only its last name.
bool read_verb(RegKey shell, const std::u16string& shell_path, ProgIdRegistration& registration, Verb& verb,
               ReadFailure& failure)
{
    // Two paths are built for one key: links are recorded relative to the ProgID (`shell\open`),
    // failures with the full key path in front.
    const std::u16string verb_relative = u"shell\\" + verb.name;
    OwnedKey verb_key;
    Status status = open_own_key(shell, verb.name.c_str(), verb_relative, registration, verb_key, verb.linked);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        failure = ReadFailure{shell_path + u"\\" + verb.name, status};
    // A verb key that disappeared between the enumeration and this open is no failure. The verb
    // then stays in the list with nothing but its name, as a linked one does with `linked` set.
    if (status != ERROR_SUCCESS || verb.linked)
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    status = read_command(verb_key.get(), verb_relative, registration, verb);
    if (status != ERROR_SUCCESS)
        failure = ReadFailure{shell_path + u"\\" + verb.name + u"\\command", status};
    return status == ERROR_SUCCESS;
}

// Fills the shell part of the registration. A missing or linked shell key gives true with
// `has_shell_key` false and no verbs. On a failure the verbs read so far stay in the registration,
// the last of them perhaps half filled.
bool read_verbs(RegKey progid_key, const std::u16string& key_path, ProgIdRegistration& registration,
                ReadFailure& failure)
{
    std::u16string shell_path = key_path + u"\\shell";
    OwnedKey shell;
    bool linked = false;
    Status status = open_own_key(progid_key, u"shell", u"shell", registration, shell, linked);
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && linked))
        return true;
    if (status == ERROR_SUCCESS) {
        registration.has_shell_key = true;
        status = read_value(shell.get(), nullptr, registration.default_verb);
    }
    // A failed open or default value read skips this loop and is reported below against the shell
    // key.
    for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
        char16_t name[SUBKEY_NAME_CAPACITY];
        std::uint32_t units = SUBKEY_NAME_CAPACITY;
        status = reg_enum_key(shell.get(), index, name, &units);
        if (status == ERROR_NO_MORE_ITEMS) {
            status = ERROR_SUCCESS;
            break;
        }
        if (status == ERROR_SUCCESS) {
            // The entry is added first and filled in place. The reference from `back()` holds
            // during read_verb because that appends to `links` only; adding to `verbs` there could
            // move the entry.
            registration.verbs.push_back(Verb{std::u16string(name, units), false, {}, {}, false});
            if (!read_verb(shell.get(), shell_path, registration, registration.verbs.back(), failure))
                return false;
        }
    }
    if (status != ERROR_SUCCESS)
        failure = ReadFailure{shell_path, status};
    return status == ERROR_SUCCESS;
}

// The default value of the subkey `name`, when there is one and it is no
// link.
Status read_subkey_default(RegKey parent, const char16_t* name, ProgIdRegistration& registration, ValueData& value)
{
    OwnedKey key;
    Status status = open_for_reading(parent, name, key);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status == ERROR_SUCCESS)
        status = read_value(key.get(), nullptr, value);
    bool linked = false;
    if (status == ERROR_SUCCESS && !value.present)
        status = note_if_link(key.get(), name, registration, linked);
    return status;
}

}  // namespace

Status open_for_reading(RegKey parent, const char16_t* path, OwnedKey& key)
{
    return open_itself(parent, path, KEY_READ, key);
}

void print_read_failure(const RootKey& root, std::u16string_view key_path, Status status)
{
    print(MessageKind::error, u"Failed to read %s\\%s. Error code: %ld\n", root.long_name, key_path, status);
}

// Starts with 512 bytes: a value of 600 fails with ERROR_MORE_DATA and size 600, the buffer grows
// to 600 and the second call fits. It loops rather than retrying once, since the value may grow
// between two calls.
Status read_value(RegKey key, const char16_t* name, ValueData& value)
{
    value = ValueData{};
    value.bytes.resize(FIRST_READ_BYTES);
    for (;;) {
        std::uint32_t size = static_cast<std::uint32_t>(value.bytes.size());
        Status status = reg_query_value(key, name, &value.type, value.bytes.data(), &size);
        // Retries only when the reported size exceeds the buffer, so each round has more room;
        // otherwise the status is returned as a failure instead of looping forever.
        if (status == ERROR_MORE_DATA && size > value.bytes.size()) {
            value.bytes.resize(size);
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) {
            // Drops the preallocated buffer, so that a missing value has no bytes and type 0.
            value = ValueData{};
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            value = ValueData{};
            return status;
        }
        // Cuts the buffer to the bytes stored. A value of zero bytes is still present, unlike a
        // missing one.
        value.bytes.resize(size);
        value.present = true;
        return ERROR_SUCCESS;
    }
}

bool value_text(const ValueData& value, std::u16string& text)
{
    text.clear();
    if (!value.present || (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
        return false;
    // Stored strings need not end in a NUL or have an even length. Reading whole pairs stops at
    // the end of the data and ignores an odd last byte: 41 00 42 00 43 gives "AB".
    for (std::size_t at = 0; at + 1 < value.bytes.size(); at += 2) {
        char16_t unit = read_utf16le_unit(value.bytes.data() + at);
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return true;
}

// Stops at the first failure and keeps what was read before it, so the registration is complete
// only when this returns true. With `names` false the two name values stay not present, which then
// does not mean that the key lacks them.
bool read_progid(RegKey progid_key, const std::u16string& key_path, ProgIdRegistration& registration,
                 ReadFailure& failure, bool names)
{
    registration = ProgIdRegistration{};
    Status status = names ? read_value(progid_key, nullptr, registration.friendly_name) : ERROR_SUCCESS;
    if (status == ERROR_SUCCESS && names)
        status = read_value(progid_key, u"FriendlyTypeName", registration.friendly_type_name);
    if (status != ERROR_SUCCESS) {
        failure = ReadFailure{key_path, status};
        return false;
    }
    status = read_subkey_default(progid_key, u"DefaultIcon", registration, registration.icon);
    if (status != ERROR_SUCCESS) {
        failure = ReadFailure{key_path + u"\\DefaultIcon", status};
        return false;
    }
    return read_verbs(progid_key, key_path, registration, failure);
}

// The position is an index into the live key, so a `visit` that adds or deletes subkeys of `key`
// can make names be skipped or repeated; collect the names first for that. A `visit` returning
// ERROR_NO_MORE_ITEMS ends the walk as a success.
Status for_each_subkey(RegKey key, const std::function<Status(const std::u16string& name)>& visit)
{
    Status status = ERROR_SUCCESS;
    for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
        char16_t name[SUBKEY_NAME_CAPACITY];
        std::uint32_t units = SUBKEY_NAME_CAPACITY;
        status = reg_enum_key(key, index, name, &units);
        if (status == ERROR_SUCCESS)
            status = visit(std::u16string(name, units));
    }
    return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

Status for_each_classes_subkey(const RootKey& root,
                               const std::function<Status(RegKey classes, const std::u16string& name)>& visit)
{
    // Owned here and closed on return: `visit` may use the handle it is given only during the
    // call.
    OwnedKey classes;
    Status status = open_classes_key(root, CLASSES_PATH, KEY_READ, classes);
    if (status != ERROR_SUCCESS)
        return status;
    return for_each_subkey(classes.get(), [&](const std::u16string& name) { return visit(classes.get(), name); });
}

Status for_each_open_with_progid(RegKey ext, const std::function<void(const std::u16string& progid)>& visit,
                                 std::u16string* link_target)
{
    OwnedKey open_with;
    Status status = open_for_reading(ext, u"OpenWithProgids", open_with);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    // A link's one value names its target, not a ProgID; a key whose
    // longest value name is shorter than that value's cannot be one.
    RegKeyInfo info{};
    status = reg_query_info_key(open_with.get(), &info);
    // When the key information could not be read, `info` cannot rule a link out, so the link is
    // asked for anyway. If it is none, the failed status skips the loop and is returned.
    if (status != ERROR_SUCCESS || may_be_link(info)) {
        std::u16string target;
        bool linked = false;
        Status link_status = read_link(open_with.get(), linked, target);
        if (link_status != ERROR_SUCCESS)
            return link_status;
        if (linked) {
            if (link_target)
                *link_target = target;
            return ERROR_SUCCESS;
        }
    }
    // The longest name excludes its terminator, hence one more unit: 7 units need room for 8.
    // `units` is reset each round because the call overwrites it with the length found.
    std::vector<char16_t> name(std::size_t{info.max_value_name} + 1);
    for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        status = reg_enum_value(open_with.get(), index, name.data(), &units, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS)
            visit(std::u16string(name.data(), units));
    }
    return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

Status open_with_lists(RegKey ext, std::u16string_view progid, bool& listed)
{
    listed = false;
    OwnedKey open_with;
    Status status = open_for_reading(ext, OPEN_WITH_PROGIDS, open_with);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    // Copied because a string_view need not end in a NUL, which the query needs. No data is
    // requested, as the value's existence is the whole answer, whatever its type or content.
    std::u16string name(progid);
    std::uint32_t size = 0;
    status = reg_query_value(open_with.get(), name.c_str(), nullptr, nullptr, &size);
    listed = status == ERROR_SUCCESS;
    return status == ERROR_FILE_NOT_FOUND || listed ? ERROR_SUCCESS : status;
}

// A default value that is missing or no string leaves `default_names` false without an error. If
// reading it fails, OpenWithProgids is not looked at and `listed` stays false, so the fields count
// only on ERROR_SUCCESS.
Status read_extension_naming(RegKey ext, std::u16string_view progid, ExtensionNaming& naming)
{
    naming = ExtensionNaming{};
    Status status = read_value(ext, nullptr, naming.default_value);
    if (status != ERROR_SUCCESS)
        return status;
    std::u16string named;
    naming.default_names = value_text(naming.default_value, named) && reg_same_key_name(named, progid);
    return open_with_lists(ext, progid, naming.listed);
}
