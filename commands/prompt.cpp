// The yes-or-no questions, the only reader of standard input.
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "text/format.h"
#include "text/text.h"

namespace {

// One read takes at most 9 characters and the terminator.
constexpr int ANSWER_CAPACITY = 10;

}  // namespace

bool confirm(std::u16string_view question)
{
    char16_t answer[ANSWER_CAPACITY];
    for (;;) {
        print(MessageKind::question, u"%s", question);
        // A script never waits on a question.
        if (json_document_open()) {
            print(MessageKind::note, u"\nAnswered no: a --json run does not wait for an answer; -force answers yes.\n");
            return false;
        }
        // A closed or exhausted input would otherwise ask forever: take it as no.
        if (!console_read_line(answer, ANSWER_CAPACITY)) {
            print(u"\n");
            return false;
        }
        if (equals_ignore_case(answer, u"y\n"))
            return true;
        if (equals_ignore_case(answer, u"n\n"))
            return false;
        print(MessageKind::question, u"Please enter 'y' or 'n'.\n");
    }
}

bool confirm_overwrite(const char16_t* key_path)
{
    return confirm(format_text(u"The key %s already exists. Do you want to overwrite it? (y/n): ", {key_path}));
}
