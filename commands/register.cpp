// register: the ProgID's open command, written as the default value of its
// shell\open\command key.
#include "classes/links.h"
#include "classes/program_path.h"
#include "commands/commands.h"
#include "commands/replace.h"
#include "io/console.h"
#include "io/json_document.h"

namespace {

const char16_t UNQUOTED_PROGRAM[] = u"Note: the program path is not quoted; Windows tries %s first. Quote it: %s\n";
const char16_t NO_FILE[] =
    u"Note: the command passes no file to the program (no \"%%1\"); Windows will start it without the file.\n";

bool passes_the_file(std::u16string_view command)
{
    for (std::size_t at = command.find(u'%'); at != std::u16string_view::npos; at = command.find(u'%', at + 1)) {
        char16_t next = at + 1 < command.size() ? command[at + 1] : u'\0';
        if (next == u'1' || next == u'L' || next == u'l' || next == u'*')
            return true;
    }
    return false;
}

// Advice on a command that was stored, not a refusal: it may be meant.
void note_command_shape(std::u16string_view command)
{
    UnquotedProgram unquoted = unquoted_program_with_blank(command);
    if (!unquoted.program.empty()) {
        std::u16string_view rest = command.substr(command.find(unquoted.program) + unquoted.program.size());
        print(MessageKind::note, UNQUOTED_PROGRAM, unquoted.tried_first,
              u"\"" + unquoted.program + u"\"" + std::u16string(rest));
    }
    // The new command key holds the command alone, never DelegateExecute,
    // so the command is what runs.
    if (command.find_first_not_of(u" \t") != std::u16string_view::npos && !passes_the_file(command))
        print(MessageKind::note, NO_FILE);
}

}  // namespace

Outcome register_open_command(const RootKey& root, const char16_t* progid, const char16_t* command, bool force)
{
    // Written whole: a command the registry cannot hold fails with its status.
    std::u16string_view command_text(command);
    KeyPath key_path;
    if (!progid_key_path(key_path, progid, OPEN_COMMAND_SUFFIX))
        return refused();
    // Every key on the way is created or written: none may be a link.
    if (refuse_link_on_path(root, key_path.text))
        return incomplete(false);
    // A key that survives a failed removal is opened by the create below
    // and its default value replaced.
    // The whole ProgID is saved, so that its backup restores as any other.
    ReplaceResult room = make_room(root, key_path.text, force, WithoutForce::ask, progid);
    if (room.outcome == Replacement::declined) {
        print(MessageKind::cancelled, u"Registration operation cancelled.\n");
        return declined();
    }
    if (room.outcome == Replacement::stopped)
        return incomplete(false);
    OwnedKey key;
    Status status = create_key(root.handle, key_path.text, KEY_WRITE, key);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to create registry key for %s. Error code: %ld\n", progid, status);
        return incomplete(room.outcome != Replacement::absent);
    }
    json_record_change(root.long_name, key_path.text, ChangeAction::created);
    std::uint32_t bytes = static_cast<std::uint32_t>((command_text.size() + 1) * sizeof(char16_t));
    status = reg_set_value(key.get(), nullptr, REG_SZ, reinterpret_cast<const std::uint8_t*>(command), bytes);
    key.reset();
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to set command for %s. Error code: %ld\n", progid, status);
        return incomplete(true);
    }
    print(MessageKind::done, u"Successfully registered %s with command %s\n", progid, command_text);
    // Values of an old command key that could not be removed are still there.
    if (room.outcome == Replacement::not_removed)
        return incomplete(true);
    note_command_shape(command_text);
    return done(true);
}
