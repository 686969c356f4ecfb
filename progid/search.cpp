// The search: every ProgID below the classes key whose name or open
// command contains the term, ignoring the case of A-Z.
#include "io/console.h"
#include "progid/progid.h"
#include "text/text.h"

namespace {

constexpr std::uint32_t COMMAND_VALUE_BYTES = 1024;

// The default value read as UTF-16 text: up to its first NUL unit, or its
// last whole unit when it holds none.
std::u16string_view command_text(const char16_t* units, std::uint32_t bytes)
{
    std::u16string_view text(units, bytes / 2);
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

std::size_t find_ignore_case(std::u16string_view text, std::u16string_view term)
{
    if (term.size() > text.size())
        return NOT_FOUND;
    for (std::size_t start = 0; start + term.size() <= text.size(); ++start) {
        std::size_t matched = 0;
        while (matched < term.size() && fold_ascii(text[start + matched]) == fold_ascii(term[matched]))
            ++matched;
        if (matched == term.size())
            return start;
    }
    return NOT_FOUND;
}

void report_if_match(const RootKey& root, const char16_t* subkey_name, std::u16string_view term,
                     std::int32_t& match_flag)
{
    KeyPath command_path;
    if (!progid_key_path(command_path, subkey_name, OPEN_COMMAND_SUFFIX))
        return;
    RegKey command_key;
    if (reg_open_key(root.handle, command_path.text, KEY_READ, &command_key) != ERROR_SUCCESS)
        return;
    char16_t value[COMMAND_VALUE_BYTES / 2];
    std::uint32_t size = COMMAND_VALUE_BYTES;
    RegStatus status = reg_query_value(command_key, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(value), &size);
    if (status == ERROR_SUCCESS) {
        std::u16string_view command = command_text(value, size);
        if (find_ignore_case(subkey_name, term) != NOT_FOUND || find_ignore_case(command, term) != NOT_FOUND) {
            print(u"\nProgID: %s\n", subkey_name);
            print(u"Path: %s\n", command);
            match_flag = 1;
        }
    }
    reg_close_key(command_key);
}

bool search_progids(const RootKey& root, const char16_t* classes_path, std::u16string_view term,
                    std::int32_t& match_flag)
{
    RegKey classes;
    if (reg_open_key(root.handle, classes_path, KEY_READ, &classes) != ERROR_SUCCESS) {
        print(u"Failed to open registry key: %s\n", classes_path);
        return false;
    }
    char16_t name[MAX_KEY_NAME + 1];
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t name_units = MAX_KEY_NAME + 1;
        RegStatus status = reg_enum_key(classes, index, name, &name_units);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            print(u"Failed to enumerate registry keys.\n");
            reg_close_key(classes);
            return false;
        }
        report_if_match(root, name, term, match_flag);
    }
    reg_close_key(classes);
    return true;
}
