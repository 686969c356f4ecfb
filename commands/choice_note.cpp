#include "commands/choice_note.h"

#include <string>

#include "classes/user_choice.h"
#include "io/console.h"

namespace {

// The ProgID the choice names when it is one of `progids`.
bool names_one_of(const ValueData& value, std::initializer_list<std::u16string_view> progids, std::u16string& named)
{
    if (!value_text(value, named))
        return false;
    for (std::u16string_view progid : progids) {
        if (reg_same_key_name(named, progid))
            return true;
    }
    return false;
}

}  // namespace

void note_user_choices(std::initializer_list<std::u16string_view> progids)
{
    for_each_file_ext([&](const std::u16string& ext) {
        for (ChoiceKey key : CHOICE_KEYS) {
            ValueData value;
            std::u16string named;
            if (read_choice(ext, key, value) == ERROR_SUCCESS && names_one_of(value, progids, named)) {
                print(MessageKind::note, u"Note: the user's choice for %s names %s; Windows will reset that default.\n",
                      ext, named);
                return;
            }
        }
    });
}
