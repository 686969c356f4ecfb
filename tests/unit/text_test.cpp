// What a message quotes of a long path or line: 200 units at most, cut
// with an ellipsis, never inside a surrogate pair.
#include <gtest/gtest.h>

#include "text/text.h"

namespace {

TEST(QuotedCut, KeepsAtMost200UnitsAndMarksTheCut)
{
    const std::u16string a200(200, u'a');
    const std::u16string smile = u"\U0001F600";
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string quoted;
    };
    const Case cases[] = {
        {"empty", u"", u""},
        {"200 units", a200, a200},
        {"201 units", a200 + u"b", a200 + u"\u2026"},
        {"a pair at 199 and 200", std::u16string(199, u'a') + smile + u"b", std::u16string(199, u'a') + u"\u2026"},
        {"a pair at 200 and 201", a200 + smile, a200 + u"\u2026"},
        {"a pair that fits", std::u16string(198, u'a') + smile, std::u16string(198, u'a') + smile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quoted_cut(c.text), c.quoted);
    }
}

}  // namespace
