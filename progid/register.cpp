// register: the ProgID's open command, written as the default value of its
// shell\open\command key.
#include "io/console.h"
#include "progid/progid.h"
#include "text/format.h"
#include "text/text.h"

namespace {

// 1023 characters of command text and the terminator.
constexpr std::size_t COMMAND_CAPACITY = 1024;

}  // namespace

void register_open_command(const RootKey& root, const char16_t* progid, const char16_t* command, bool force)
{
    char16_t command_text[COMMAND_CAPACITY];
    format_bounded(command_text, COMMAND_CAPACITY, u"%s", command);
    char16_t key_path[KEY_PATH_CAPACITY];
    format_bounded(key_path, KEY_PATH_CAPACITY, u"Software\\Classes\\%s\\shell\\open\\command", progid);
    RegKey key;
    if (reg_open_key(root.handle, key_path, KEY_READ, &key) == ERROR_SUCCESS) {
        reg_close_key(key);
        if (!force && !confirm_overwrite(key_path)) {
            print(u"Registration operation cancelled.\n");
            return;
        }
        // A key that survives is opened by the create below and its default value replaced.
        reg_delete_tree(root.handle, key_path);
    }
    RegStatus status = reg_create_key(root.handle, key_path, KEY_WRITE, &key);
    if (status != ERROR_SUCCESS) {
        print(u"Failed to create registry key for %s. Error code: %ld\n", progid, status);
        return;
    }
    std::uint32_t bytes = static_cast<std::uint32_t>((text_length(command_text) + 1) * sizeof(char16_t));
    status = reg_set_value(key, nullptr, REG_SZ, reinterpret_cast<const std::uint8_t*>(command_text), bytes);
    if (status == ERROR_SUCCESS)
        print(u"Successfully registered %s with command %s\n", progid, command_text);
    else
        print(u"Failed to set command for %s. Error code: %ld\n", progid, status);
    reg_close_key(key);
}
