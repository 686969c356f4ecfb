#include "app/dispatcher.h"

#include <new>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/host.h"
#include "app/open_command_words.h"
#include "app/version.h"
#include "classes/key_path.h"
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"
#include "text/command_line.h"
#include "text/format.h"
#include "text/text.h"

namespace {

// The exit status of each result; the dispatcher's own refusals are 1.
int exit_status(Result result)
{
    switch (result) {
    case Result::done:
        return 0;
    case Result::refused:
        return 1;
    case Result::incomplete:
        return 2;
    case Result::declined:
        return 3;
    case Result::found:
        return 4;
    }
    return 2;
}

// True when the root was read whole.
bool search_root(const RootKey& root, const char16_t* classes_path, const char16_t* term)
{
    std::int32_t match_flag = 0;
    std::u16string underline(root.long_name.size(), u'=');
    print(u"\n%s\n%s\n", root.long_name, underline);
    bool whole = search_progids(root, classes_path, term, match_flag);
    if (match_flag == 0)
        print(u"\nNo results found in %s for '%s'.\n", root.long_name, term);
    return whole;
}

int run_search(int argc, const char16_t* const* argv)
{
    const char16_t* term = argv[1];
    const RootKey* only = argc == 3 ? parse_root(argv[2]) : nullptr;
    bool whole = true;
    // Under --json the matches are the result, written as they are found.
    if (json_document_open())
        json_result().begin_array();
    if (only) {
        whole = search_root(*only, SEARCH_CLASSES_PATH, term);
    } else {
        whole = search_root(root_hklm(), SEARCH_CLASSES_PATH, term);
        whole = search_root(root_hkcu(), CLASSES_PATH, term) && whole;
    }
    if (json_document_open())
        json_result().end_array();
    return exit_status(whole ? Result::done : Result::incomplete);
}

// A key name from the command line must name exactly one key below the
// classes key: an empty one would name the classes key itself, a cut key
// path could name another key, and a 32-bit program on 64-bit Windows
// would reach another tree below a redirected key. -force there is the
// flag typed too early, not a name.
bool check_key_argument(const char16_t* label, const char16_t* name, std::u16string_view suffix)
{
    if (is_misplaced_flag(label, name))
        return false;
    std::u16string_view text(name);
    if (text.empty() || text.front() == u'\\' || text.back() == u'\\' ||
        text.find(u"\\\\") != std::u16string_view::npos) {
        print(MessageKind::error,
              u"Error: Invalid %s '%s': it must not be empty, begin or end with a backslash, "
              u"or hold two backslashes in a row.\n",
              label, text);
        return false;
    }
    FirstComponent first = classify_first_component(text);
    std::u16string_view first_text = text.substr(0, text.find(u'\\'));
    if (first == FirstComponent::redirected) {
        print(MessageKind::error,
              u"Error: Invalid %s '%s': %s is not a ProgID but a key that 64-bit Windows redirects to its 32-bit "
              u"view.\n",
              label, text, first_text);
        return false;
    }
    if (first == FirstComponent::wow64_view) {
        print(MessageKind::error,
              u"Error: Invalid %s '%s': %s is not a ProgID but the 32-bit view of the classes key on 64-bit "
              u"Windows.\n",
              label, text, first_text);
        return false;
    }
    if (!progid_path_fits(text, suffix)) {
        print(MessageKind::error, u"Error: Invalid %s '%s': its registry path would be longer than %ld characters.\n",
              label, text, static_cast<long>(KEY_PATH_CAPACITY - 1));
        return false;
    }
    return true;
}

// An extension's name is a key name that begins with a dot and holds no
// backslash: a path below it would change another key.
bool check_extension_argument(const char16_t* name, std::u16string_view suffix)
{
    if (!check_key_argument(u"extension", name, suffix))
        return false;
    if (is_extension_name(name))
        return true;
    print(MessageKind::error,
          u"Error: Invalid extension '%s': it must begin with a dot, have a name after it and hold no backslash.\n",
          name);
    return false;
}

// The gate of the root a command names on its command line.
bool passes_named_gate(const Command& command, const RootKey& named)
{
    if (command.written_root != WrittenRoot::named && command.written_root != WrittenRoot::other)
        return true;
    return passes_gate(command, command.written_root == WrittenRoot::named ? named : other_root(named));
}

// The root the command line names, or null after the command's refusal.
const RootKey* named_root(const Command& command, const char16_t* word)
{
    const RootKey* root = parse_root(word);
    if (!root)
        print(MessageKind::error, command.invalid_root_message, word);
    return root;
}

// The checks of a command line that names a root and keys; false when one
// refuses (after its message).
bool accept_root_and_keys(const Command& command, const char16_t* const* argv, CommandLine& line)
{
    line.root = named_root(command, argv[2]);
    if (!line.root)
        return false;
    if (!passes_named_gate(command, *line.root))
        return false;
    if (command.operands == Operands::extension_and_progid)
        return check_extension_argument(line.progid, command.key_suffix) &&
               check_key_argument(u"ProgID", line.second, {});
    if (!check_key_argument(u"ProgID", line.progid, command.key_suffix))
        return false;
    bool second_is_progid = command.operands == Operands::progid_and_new_progid;
    if (second_is_progid && !check_key_argument(u"new ProgID", line.second, command.key_suffix))
        return false;
    return true;
}

// Runs the command and turns its outcome into the exit status.
int finish(const Command& command, const CommandLine& line)
{
    forget_last_backup();
    // Held from before the first read of the keys until the change is over.
    ChangeLocks locks;
    if (!hold_change_locks(changed_keys(line), locks))
        return exit_status(Result::incomplete);
    Outcome outcome = command.run(line);
    // The change is done: its backup may go.
    release_backups();
    // A change that failed after its backup names the backup.
    if (outcome.result == Result::incomplete && outcome.changed && !last_backup_file().empty())
        print(MessageKind::note, u"The backup saved before the change is %s; the restore command puts it back.\n",
              last_backup_file());
    // Once, for the whole command, and only when the registry changed; the
    // answer is shown first, as telling Explorer takes a while (under Wine
    // it loads shell32 and starts winemenubuilder).
    if (outcome.changed) {
        console_flush();
        notify_association_change();
    }
    return exit_status(outcome.result);
}

// check [HKLM|HKCU]: the root when one is given.
int run_optional_root(const Command& command, int argc, const char16_t* const* argv)
{
    CommandLine line{&command, nullptr, nullptr, nullptr, false};
    if (argc == 3) {
        line.root = named_root(command, argv[2]);
        if (!line.root)
            return 1;
    }
    return finish(command, line);
}

// backups [<ProgID>]: the name, when one is given, is checked as any key
// name is.
int run_optional_name(const Command& command, int argc, const char16_t* const* argv)
{
    CommandLine line{&command, nullptr, nullptr, nullptr, false};
    if (argc == 3) {
        if (!check_key_argument(u"ProgID", argv[2], {}))
            return 1;
        line.progid = argv[2];
    }
    return finish(command, line);
}

// The command line as a backup records it: each word as cmd would pass it.
void note_command_line(int argc, const char16_t* const* argv)
{
    std::u16string command = u"kelvarin";
    for (int i = 1; i < argc; ++i)
        command.append(u" ").append(crt_word(argv[i]));
    note_backup_command(std::move(command));
}

int run_command(const Command& command, int argc, const char16_t* const* argv)
{
    // Also a refusal of the line says, under --json, that nothing was changed.
    if (command.json_result != JsonResult::own)
        json_result_records_changes(command.json_result == JsonResult::changes_and_file);
    if (argc < min_argc(command) || argc > max_argc(command)) {
        print(MessageKind::error, u"Error: %s takes %s: %s.\n", command.word, command.takes, command.synopsis);
        print_usage(argv[0]);
        return 1;
    }
    note_command_line(argc, argv);
    if (command.operands == Operands::optional_root)
        return run_optional_root(command, argc, argv);
    if (command.operands == Operands::optional_name)
        return run_optional_name(command, argc, argv);
    bool rootless = command.operands == Operands::file || command.operands == Operands::name;
    CommandLine line{&command, nullptr, rootless ? argv[2] : argv[3], argc > 4 ? argv[4] : nullptr, false};
    line.force = command.takes_force && argc == max_argc(command) && equals_ignore_case(argv[argc - 1], u"-force");
    if (!rootless && !accept_root_and_keys(command, argv, line))
        return 1;
    if (command.operands == Operands::progid_and_text && !accept_open_command(argc, argv, line.force))
        return 1;
    if (command.operands == Operands::name && !check_key_argument(u"name", line.progid, {}))
        return 1;
    return finish(command, line);
}

// Windows console tools answer these with their usage text.
bool is_help_switch(const char16_t* word)
{
    for (const char16_t* help : {u"/?", u"-?", u"-h", u"--help"}) {
        if (equals_ignore_case(word, help))
            return true;
    }
    return false;
}

bool is_version_switch(const char16_t* word)
{
    for (const char16_t* version : {u"--version", u"-v", u"/v"}) {
        if (equals_ignore_case(word, version))
            return true;
    }
    return false;
}

// A search is a term and at most a root: anything else after the first
// word is a command line whose command was mistyped, and searching would
// report a success for it.
bool is_search(int argc, const char16_t* const* argv) { return argc == 2 || (argc == 3 && parse_root(argv[2])); }

int refuse_unknown_command(const char16_t* const* argv)
{
    print(MessageKind::error, u"Unknown command '%s'.\n", argv[1]);
    if (const Command* nearest = nearest_command(argv[1]))
        print(MessageKind::note, u"Did you mean '%s'?\n", nearest->word);
    print_usage(argv[0]);
    return 1;
}

}  // namespace

void print_usage(const char16_t* program_name)
{
    print(u"\nKelvarin v%s - ProgID registration inspector and editor\n", KELVARIN_SHORT_VERSION);
    print(u"====================================\n\n");
    print(u"Available command line arguments:\n\n<search-term> [HKLM|HKCU]\n\ndelete [HKLM|HKCU] <ProgID> \n");
    print(u"export [HKLM|HKCU] <ProgID>\ncopy [HKLM|HKCU] <ProgID>\n\nrename [HKLM|HKCU] <ProgID> <NewProgID>\n"
          u"duplicate [HKLM|HKCU] <ProgID> <NewProgID>\n\nregister [HKLM|HKCU] <ProgID> <path> [arguments]\n"
          u"\nrestore <backup-file>\nshow <ProgID or .ext>\ncheck [HKLM|HKCU]\nbackups [<ProgID>]\n"
          u"\nassociate [HKLM|HKCU] <.ext> <ProgID>\nunassociate [HKLM|HKCU] <.ext> <ProgID>\n");
    print(u"\nExample: \"%s Edge\" lists all ProgID's and executable paths related to Edge\n", program_name);
    print(u"\nFor more information see README.md, which comes with kelvarin.exe in its zip file.\n");
}

namespace {

int run_words(int argc, const char16_t* const* argv)
{
    if (!meets_minimum_windows_build()) {
        print(MessageKind::error, u"Error: This program requires Windows 10 version 1709 (build 16299) or later.\n");
        return 1;
    }
    if (argc < 2) {
        print_usage(argc > 0 ? argv[0] : u"");
        return 1;
    }
    // Alone only: "/? HKCU" stays a search, as any first word does.
    if (argc == 2 && is_help_switch(argv[1])) {
        print_usage(argv[0]);
        return 0;
    }
    if (argc == 2 && is_version_switch(argv[1])) {
        print(u"Kelvarin %s\n", KELVARIN_VERSION);
        return 0;
    }
    const Command* command = find_command(argv[1]);
    if (command && argc == 3 && is_help_switch(argv[2])) {
        // The text holds "%1": written as it is, not as a format.
        console_message(MessageKind::text, std::u16string(command->synopsis) + u"\n\n" + command->help);
        return 0;
    }
    if (command)
        return run_command(*command, argc, argv);
    return is_search(argc, argv) ? run_search(argc, argv) : refuse_unknown_command(argv);
}

// The one place that meets out of memory, whatever was running; the
// keys held on the way are closed by their owners as it unwinds.
int run_guarded(int argc, const char16_t* const* argv)
{
    try {
        return run_words(argc, argv);
    } catch (const std::bad_alloc&) {
        print(MessageKind::error, u"Error: Out of memory.\n");
        return exit_status(Result::incomplete);
    }
}

bool is_json_switch(const char16_t* word) { return equals_ignore_case(word, u"--json"); }

bool is_utf16_switch(const char16_t* word) { return equals_ignore_case(word, u"--utf16"); }

// The two switches choose the output's form: one of them, first.
bool refuse_both_switches()
{
    print(MessageKind::error, u"Error: --json and --utf16 do not go together: --json output is always UTF-8.\n");
    return true;
}

// The words after the first one, with the program's name first.
std::vector<const char16_t*> without_first_word(int argc, const char16_t* const* argv)
{
    std::vector<const char16_t*> words(argv, argv + argc);
    words.erase(words.begin() + 1);
    return words;
}

// The document's "command": the row's word, "search", "help", "version",
// or "usage" for a line that names no command.
std::u16string_view document_command(int argc, const char16_t* const* argv)
{
    if (argc < 2 || is_utf16_switch(argv[1]))
        return u"usage";
    if (argc == 2 && is_help_switch(argv[1]))
        return u"help";
    if (argc == 2 && is_version_switch(argv[1]))
        return u"version";
    if (const Command* command = find_command(argv[1]))
        return command->word;
    return is_search(argc, argv) ? u"search" : u"usage";
}

// --json first: the same run, its words after the switch, as one document.
int run_as_document(int argc, const char16_t* const* argv)
{
    std::vector<const char16_t*> words = without_first_word(argc, argv);
    json_document_begin(document_command(argc - 1, words.data()));
    int status = argc > 2 && is_utf16_switch(words[1]) && refuse_both_switches() ? 1
                                                                                 : run_guarded(argc - 1, words.data());
    json_document_end(status);
    return status;
}

}  // namespace

int run_command_line(int argc, const char16_t* const* argv)
{
    if (argc >= 2 && is_json_switch(argv[1]))
        return run_as_document(argc, argv);
    if (argc >= 2 && is_utf16_switch(argv[1])) {
        std::vector<const char16_t*> words = without_first_word(argc, argv);
        if (argc > 2 && is_json_switch(words[1]) && refuse_both_switches())
            return 1;
        console_use_utf16();
        return run_guarded(argc - 1, words.data());
    }
    return run_guarded(argc, argv);
}
