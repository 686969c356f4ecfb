// The search: every ProgID below the classes key whose name or open
// command contains the term, ignoring the case of A-Z.
#include "classes/links.h"
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "registry/owned_key.h"
#include "registry/status_text.h"
#include "text/text.h"

#include <memory>

namespace {

// The first read: enough for nearly every command, and on the stack.
constexpr std::uint32_t COMMAND_VALUE_BYTES = 1024;
// Reads at the reported size before giving up on a value that keeps growing.
constexpr int LONG_READ_ATTEMPTS = 3;
// The largest reported size whose buffer (one unit more) still has a size.
constexpr std::uint32_t LARGEST_LONG_VALUE = 0xFFFFFFFDu;

// The default value read as UTF-16 text: up to its first NUL unit, or its
// last whole unit when it holds none.
std::u16string_view command_text(const char16_t* units, std::uint32_t bytes)
{
    std::u16string_view text(units, bytes / 2);
    return text.substr(0, text.find(u'\0'));
}

Status query_default(RegKey key, char16_t* units, std::uint32_t* bytes)
{
    return reg_query_value(key, nullptr, nullptr, reinterpret_cast<std::uint8_t*>(units), bytes);
}

// A command that did not fit the first read, read whole at the size the
// registry reported (taking the new size when it grew meanwhile); false
// when it cannot be read.
bool read_long_command(RegKey key, std::uint32_t reported, std::unique_ptr<char16_t[]>& units,
                       std::u16string_view& command)
{
    for (int attempt = 0; attempt < LONG_READ_ATTEMPTS && reported <= LARGEST_LONG_VALUE; ++attempt) {
        // One unit more than the reported bytes: an odd last byte fits too.
        std::uint32_t count = reported / 2 + 1;
        units.reset(new char16_t[count]);
        std::uint32_t size = count * 2;
        Status status = query_default(key, units.get(), &size);
        if (status == ERROR_SUCCESS) {
            command = command_text(units.get(), size);
            return true;
        }
        if (status != ERROR_MORE_DATA)
            return false;
        reported = size;
    }
    return false;
}

// The open command's text, in `first` when it fits, else in `rest`.
bool read_command(RegKey key, char16_t (&first)[COMMAND_VALUE_BYTES / 2], std::unique_ptr<char16_t[]>& rest,
                  std::u16string_view& command)
{
    std::uint32_t size = COMMAND_VALUE_BYTES;
    Status status = query_default(key, first, &size);
    if (status == ERROR_SUCCESS) {
        command = command_text(first, size);
        return true;
    }
    return status == ERROR_MORE_DATA && read_long_command(key, size, rest, command);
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
    OwnedKey command_key;
    if (open_key(root.handle, command_path.text, KEY_READ, command_key) != ERROR_SUCCESS)
        return;
    char16_t first[COMMAND_VALUE_BYTES / 2];
    std::unique_ptr<char16_t[]> rest;
    std::u16string_view command;
    if (read_command(command_key.get(), first, rest, command) &&
        (find_ignore_case(subkey_name, term) != NOT_FOUND || find_ignore_case(command, term) != NOT_FOUND)) {
        match_flag = 1;
        std::u16string text = format_text(u"\nProgID: %s\nPath: %s\n", {subkey_name, command});
        if (!json_document_open()) {
            console_message(MessageKind::text, text);
            return;
        }
        // Under --json each match is the result's entry, written as it is found.
        JsonWriter& out = json_result();
        out.begin_object();
        out.member(u"root", root.short_name);
        out.member(u"progid", subkey_name);
        out.member(u"command", command);
        out.member(u"text", text);
        out.end_object();
        json_result_written();
    }
}

bool search_progids(const RootKey& root, const char16_t* classes_path, std::u16string_view term,
                    std::int32_t& match_flag)
{
    OwnedKey classes;
    Status opened = open_classes_key(root, classes_path, KEY_READ, classes);
    if (opened != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to open registry key: %s. %s\n", classes_path, status_reason(opened));
        return false;
    }
    char16_t name[MAX_KEY_NAME + 1];
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t name_units = MAX_KEY_NAME + 1;
        Status status = reg_enum_key(classes.get(), index, name, &name_units);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            print(MessageKind::error, u"Failed to enumerate registry keys. %s\n", status_reason(status));
            return false;
        }
        report_if_match(root, name, term, match_flag);
    }
    return true;
}
