// Reading a registration as Windows reads it: a ProgID's names, icon and
// verbs, and an extension's ProgIDs, every value read whole whatever its
// length. Only reads; every key is opened itself (a link is not followed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/owned_key.h"
#include "registry/root_key.h"

// One value as stored.
struct ValueData {
    bool present = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

// Reads the value `name` (null or empty: the default value) whole. A
// missing value is ERROR_SUCCESS with `present` false; another failure its
// status.
Status read_value(RegKey key, const char16_t* name, ValueData& value);

// The text of a string value (REG_SZ, REG_EXPAND_SZ) up to its first NUL;
// false for a missing value or another type.
bool value_text(const ValueData& value, std::u16string& text);

// A key of a registration that is a registry link: its path below the
// ProgID's key (`shell\open`) and what it points at. Its contents are not
// read: they are not the ProgID's.
struct LinkedKey {
    std::u16string key_path;
    std::u16string target;
};

struct Verb {
    std::u16string name;
    bool has_command_key = false;
    ValueData command;           // the command key's default value
    ValueData delegate_execute;  // its DelegateExecute value
    bool linked = false;         // the verb key or its command key is a link, in `links`
};

struct ProgIdRegistration {
    ValueData friendly_name;  // the ProgID key's default value
    ValueData friendly_type_name;
    ValueData icon;  // DefaultIcon's default value
    bool has_shell_key = false;
    ValueData default_verb;        // the shell key's default value
    std::vector<Verb> verbs;       // the shell key's subkeys, in enumeration order
    std::vector<LinkedKey> links;  // DefaultIcon, shell, a verb or a command key that is a link
};

// A failed read: which key, and the status.
struct ReadFailure {
    std::u16string key_path;
    Status status = ERROR_SUCCESS;
};

// Reads the ProgID's registration from the open key at `key_path`, each
// key below it opened itself one name at a time; a key that is a link is
// listed in `links` and not read. False with the failure when a key or
// value could not be read.
// `names`: also its default value and FriendlyTypeName.
bool read_progid(RegKey progid_key, const std::u16string& key_path, ProgIdRegistration& registration,
                 ReadFailure& failure, bool names = true);

// Opens `path` below `parent` itself, for reading values and subkeys. A
// missing key is ERROR_FILE_NOT_FOUND.
Status open_for_reading(RegKey parent, const char16_t* path, OwnedKey& key);

// "Failed to read <root>\<key path>. Error code: <status>", for a key or
// value that show or check could not read.
void print_read_failure(const RootKey& root, std::u16string_view key_path, Status status);

// Hands the name of each subkey of `key` to `visit`, in enumeration order,
// while it answers ERROR_SUCCESS. ERROR_SUCCESS when the enumeration reached
// its end; otherwise the first failure, of the enumeration or `visit`.
Status for_each_subkey(RegKey key, const std::function<Status(const std::u16string& name)>& visit);

// for_each_subkey over the root's classes key, opened as the system links
// it (open_classes_key); a failed open is its status.
Status for_each_classes_subkey(const RootKey& root,
                               const std::function<Status(RegKey classes, const std::u16string& name)>& visit);

// Hands each name in the extension key's OpenWithProgids to `visit`, in
// enumeration order. ERROR_SUCCESS when the key is missing or every name
// was handed on; otherwise the failing call's status. An OpenWithProgids
// that is a link hands on nothing; its target goes to `link_target`.
Status for_each_open_with_progid(RegKey ext, const std::function<void(const std::u16string& progid)>& visit,
                                 std::u16string* link_target = nullptr);

// Whether the extension key's OpenWithProgids holds a value named `progid`
// (in any capitals); a missing OpenWithProgids lists nothing.
Status open_with_lists(RegKey ext, std::u16string_view progid, bool& listed);

// What an extension key says of one ProgID.
struct ExtensionNaming {
    ValueData default_value;
    bool default_names = false;  // the default value is a string naming the ProgID, in any capitals
    bool listed = false;         // OpenWithProgids lists it
};

// Reads the extension key's default value and whether it and its
// OpenWithProgids name `progid`. ERROR_SUCCESS, or the first failed read.
Status read_extension_naming(RegKey ext, std::u16string_view progid, ExtensionNaming& naming);
