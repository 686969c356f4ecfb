// The line after each finding of check's "Open with" parts: the command
// that removes that entry, typed as cmd passes it on.
#include "commands/check_fix.h"

#include "io/console.h"
#include "text/command_line.h"
#include "text/format.h"

std::u16string delete_fix(const RootKey& root, std::u16string_view key)
{
    return format_text(u"kelvarin delete %s %s", {root.short_name, crt_word(key)});
}

std::u16string unassociate_fix(const RootKey& root, std::u16string_view ext, std::u16string_view progid)
{
    return format_text(u"kelvarin unassociate %s %s %s", {root.short_name, crt_word(ext), crt_word(progid)});
}

std::u16string reg_delete_value_fix(std::u16string_view key_path, std::u16string_view value_name)
{
    return format_text(u"reg delete %s /v %s /f",
                       {crt_word(u"HKCU\\" + std::u16string(key_path)), crt_word(value_name)});
}
