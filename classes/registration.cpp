#include "classes/registration.h"

#include "classes/key_path.h"
#include "classes/links.h"
#include "io/console.h"
#include "text/bytes.h"

namespace {

// Room for the short values most keys hold; longer ones grow it.
constexpr std::uint32_t FIRST_READ_BYTES = 512;

// Reads subkey `name`'s default value (and DelegateExecute) into `verb`.
bool read_verb(RegKey shell, const std::u16string& shell_path, Verb& verb, ReadFailure& failure)
{
    std::u16string command_path = verb.name + u"\\command";
    OwnedKey command;
    Status status = open_for_reading(shell, command_path.c_str(), command);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status == ERROR_SUCCESS) {
        verb.has_command_key = true;
        status = read_value(command.get(), nullptr, verb.command);
        if (status == ERROR_SUCCESS)
            status = read_value(command.get(), u"DelegateExecute", verb.delegate_execute);
    }
    if (status != ERROR_SUCCESS)
        failure = ReadFailure{shell_path + u"\\" + command_path, status};
    return status == ERROR_SUCCESS;
}

bool read_verbs(RegKey progid_key, const std::u16string& key_path, ProgIdRegistration& registration,
                ReadFailure& failure)
{
    std::u16string shell_path = key_path + u"\\shell";
    OwnedKey shell;
    Status status = open_for_reading(progid_key, u"shell", shell);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status == ERROR_SUCCESS) {
        registration.has_shell_key = true;
        status = read_value(shell.get(), nullptr, registration.default_verb);
    }
    for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
        char16_t name[SUBKEY_NAME_CAPACITY];
        std::uint32_t units = SUBKEY_NAME_CAPACITY;
        status = reg_enum_key(shell.get(), index, name, &units);
        if (status == ERROR_NO_MORE_ITEMS) {
            status = ERROR_SUCCESS;
            break;
        }
        if (status == ERROR_SUCCESS) {
            registration.verbs.push_back(Verb{std::u16string(name, units), false, {}, {}});
            if (!read_verb(shell.get(), shell_path, registration.verbs.back(), failure))
                return false;
        }
    }
    if (status != ERROR_SUCCESS)
        failure = ReadFailure{shell_path, status};
    return status == ERROR_SUCCESS;
}

// The default value of the subkey `name`, when there is one.
Status read_subkey_default(RegKey parent, const char16_t* name, ValueData& value)
{
    OwnedKey key;
    Status status = open_for_reading(parent, name, key);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    return read_value(key.get(), nullptr, value);
}

}  // namespace

Status open_for_reading(RegKey parent, const char16_t* path, OwnedKey& key)
{
    return open_itself(parent, path, KEY_READ, key);
}

void print_read_failure(const RootKey& root, std::u16string_view key_path, Status status)
{
    print(u"Failed to read %s\\%s. Error code: %ld\n", root.long_name, key_path, status);
}

Status read_value(RegKey key, const char16_t* name, ValueData& value)
{
    value = ValueData{};
    value.bytes.resize(FIRST_READ_BYTES);
    for (;;) {
        std::uint32_t size = static_cast<std::uint32_t>(value.bytes.size());
        Status status = reg_query_value(key, name, &value.type, value.bytes.data(), &size);
        if (status == ERROR_MORE_DATA && size > value.bytes.size()) {
            value.bytes.resize(size);
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) {
            value = ValueData{};
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            value = ValueData{};
            return status;
        }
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
    for (std::size_t at = 0; at + 1 < value.bytes.size(); at += 2) {
        char16_t unit = read_utf16le_unit(value.bytes.data() + at);
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return true;
}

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
    status = read_subkey_default(progid_key, u"DefaultIcon", registration.icon);
    if (status != ERROR_SUCCESS) {
        failure = ReadFailure{key_path + u"\\DefaultIcon", status};
        return false;
    }
    return read_verbs(progid_key, key_path, registration, failure);
}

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
    OwnedKey classes;
    Status status = open_classes_key(root, CLASSES_PATH, KEY_READ, classes);
    if (status != ERROR_SUCCESS)
        return status;
    return for_each_subkey(classes.get(), [&](const std::u16string& name) { return visit(classes.get(), name); });
}

Status for_each_open_with_progid(RegKey ext, const std::function<void(const std::u16string& progid)>& visit)
{
    OwnedKey open_with;
    Status status = open_for_reading(ext, u"OpenWithProgids", open_with);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    RegKeyInfo info{};
    status = reg_query_info_key(open_with.get(), &info);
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
    std::u16string name(progid);
    std::uint32_t size = 0;
    status = reg_query_value(open_with.get(), name.c_str(), nullptr, nullptr, &size);
    listed = status == ERROR_SUCCESS;
    return status == ERROR_FILE_NOT_FOUND || listed ? ERROR_SUCCESS : status;
}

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
