#include "app/open_command_words.h"

#include <string>

#include "io/console.h"
#include "text/command_line.h"
#include "text/text.h"

namespace {

const char16_t MISPLACED_FLAG[] = u"Error: Invalid %s '%s': -force is the flag, and it goes last.\n";
const char16_t SPLIT_COMMAND[] =
    u"Error: register takes the whole open command as one argument; '%s' would be left out. Type it as one:\n"
    u"  cmd:                     kelvarin register %s\n"
    u"  PowerShell 7.3 or later: kelvarin register %s\n"
    u"  Windows PowerShell 5.1:  kelvarin register %s\n";

bool has_blank(std::u16string_view word) { return word.find_first_of(u" \t") != std::u16string_view::npos; }

// The open command the words would make as one argument: the program
// quoted where it holds a blank, a %1 or %L quoted (a file's path may hold
// blanks), any other word holding a blank quoted.
std::u16string joined_command(int argc, const char16_t* const* argv)
{
    std::u16string line;
    for (int at = 4; at < argc; ++at) {
        std::u16string_view word(argv[at]);
        bool quoted = !word.empty() && word.front() == u'"';
        bool file = equals_ignore_case(word, u"%1") || equals_ignore_case(word, u"%L");
        if (at > 4)
            line += u' ';
        if (!quoted && (has_blank(word) || (at > 4 && file)))
            line += u"\"" + std::u16string(word) + u"\"";
        else
            line += word;
    }
    return line;
}

}  // namespace

bool is_misplaced_flag(const char16_t* label, const char16_t* word)
{
    if (!equals_ignore_case(word, u"-force"))
        return false;
    print(MessageKind::error, MISPLACED_FLAG, label, word);
    return true;
}

bool accept_open_command(int argc, const char16_t* const* argv, bool force)
{
    if (is_misplaced_flag(u"open command", argv[4]))
        return false;
    if (argc <= 5 || force)
        return true;
    std::u16string command = joined_command(argc, argv);
    std::u16string cmd_root = crt_word(argv[2]) + u" " + crt_word(argv[3]) + u" ";
    std::u16string ps_root = powershell_word(argv[2]) + u" " + powershell_word(argv[3]) + u" ";
    std::u16string for_crt = crt_quoted(command);
    // Windows PowerShell 5.1 passes the quotes inside an argument as they
    // are and only puts quotes around it: the inner ones must come escaped.
    std::u16string for_windows_powershell = powershell_quoted(for_crt.substr(1, for_crt.size() - 2));
    print(MessageKind::error, SPLIT_COMMAND, argv[argc - 1], cmd_root + for_crt, ps_root + powershell_quoted(command),
          ps_root + for_windows_powershell);
    return false;
}
