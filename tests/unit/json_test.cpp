// The JSON writer's escaping and commas, and the --json document around a
// run: the same run, its messages with their kinds, its status.
#include "app/version.h"
#include "io/console_native.h"
#include "support.h"
#include "tests/support/messages.h"
#include "text/json.h"

namespace {

using namespace messages;

std::u16string escaped(std::u16string_view text)
{
    std::u16string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonString, EscapesExactlyWhatJsonRequires)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string json;
    };
    const Case cases[] = {
        {"empty", u"", u"\"\""},
        {"plain", u"Foo.Doc", u"\"Foo.Doc\""},
        {"quote and backslash", u"a\"b\\c", u"\"a\\\"b\\\\c\""},
        {"short escapes", u"\b\f\n\r\t", u"\"\\b\\f\\n\\r\\t\""},
        {"other controls", std::u16string(u"\0\x01\x1f", 3), u"\"\\u0000\\u0001\\u001f\""},
        {"DEL and slash stay", u"\x7f/", u"\"\x7f/\""},
        {"non-ASCII stays", u"Caf\u00e9 \u4e2d", u"\"Caf\u00e9 \u4e2d\""},
        {"a pair stays", u"\U0001F600", u"\"\U0001F600\""},
        {"lone high at the end", u"a\xd800", u"\"a\\ud800\""},
        {"lone high before a letter",
         u"\xdbff"
         u"b",
         u"\"\\udbffb\""},
        {"lone low", u"\xdc00", u"\"\\udc00\""},
        {"low then high", u"\xdfff\xd800", u"\"\\udfff\\ud800\""},
        {"high, pair", u"\xd800\xd83d\xde00", u"\"\\ud800\U0001F600\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(c.text), c.json);
    }
}

TEST(JsonWriter, PutsCommasBetweenItemsAtEveryDepth)
{
    JsonWriter writer;
    writer.begin_object();
    writer.member(u"a", u"x");
    writer.key(u"list");
    writer.begin_array();
    writer.number(0);
    writer.number(-42);
    writer.number(INT64_MIN);
    writer.begin_object();
    writer.end_object();
    writer.begin_array();
    writer.end_array();
    writer.boolean(true);
    writer.null();
    writer.json_value(u"[1]");
    writer.end_array();
    writer.key(u"b");
    writer.boolean(false);
    writer.end_object();
    EXPECT_EQ(writer.text(), u"{\"a\":\"x\",\"list\":[0,-42,-9223372036854775808,{},[],true,null,[1]],\"b\":false}");
}

TEST(JsonWriter, KeepsItsPlaceWhenItsTextIsTaken)
{
    JsonWriter writer;
    writer.begin_array();
    writer.string(u"a");
    std::u16string taken = writer.text();
    writer.text().clear();
    writer.string(u"b");
    writer.end_array();
    EXPECT_EQ(taken + writer.text(), u"[\"a\",\"b\"]");
}

class JsonDocument : public RegistryTest {};

TEST_F(JsonDocument, WrapsTheRunItsMessagesAndItsStatus)
{
    struct Case {
        const char* name;
        std::initializer_list<const char16_t*> words;
        int status;
        std::u16string document;
    };
    const Case cases[] = {
        {"version",
         {u"--json", u"--version"},
         0,
         u"{\"command\":\"version\",\"result\":null,\"messages\":[{\"kind\":\"text\",\"text\":"
         u"\"Kelvarin " KELVARIN_VERSION u"\\n\"}],\"status\":0}\n"},
        {"switch in capitals",
         {u"--JSON", u"-v"},
         0,
         u"{\"command\":\"version\",\"result\":null,\"messages\":[{\"kind\":\"text\",\"text\":"
         u"\"Kelvarin " KELVARIN_VERSION u"\\n\"}],\"status\":0}\n"},
        {"missing key",
         {u"--json", u"delete", u"HKCU", u"Gone.Doc"},
         2,
         u"{\"command\":\"delete\",\"result\":null,\"messages\":[{\"kind\":\"error\",\"text\":\"Key "
         u"Software\\\\Classes\\\\Gone.Doc does not exist.\\n\"}],\"status\":2}\n"},
        {"refused name",
         {u"--json", u"delete", u"HKCU", u"a\\\\b"},
         1,
         u"{\"command\":\"delete\",\"result\":null,\"messages\":[{\"kind\":\"error\",\"text\":\"Error: Invalid ProgID "
         u"'a\\\\\\\\b': it must not be empty, begin or end with a backslash, or hold two backslashes in a "
         u"row.\\n\"}],\"status\":1}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        EXPECT_EQ(run(c.words), c.status);
        EXPECT_EQ(output(), c.document) << narrow(output());
    }
}

TEST_F(JsonDocument, UsageErrorsAndHelpAreDocumentsToo)
{
    struct Case {
        const char* name;
        std::initializer_list<const char16_t*> words;
        int status;
        std::u16string start;
    };
    const Case cases[] = {
        {"nothing after the switch", {u"--json"}, 1, u"{\"command\":\"usage\",\"result\":null,\"messages\":[{"},
        {"help", {u"--json", u"/?"}, 0, u"{\"command\":\"help\",\"result\":null,\"messages\":[{"},
        {"command help", {u"--json", u"delete", u"/?"}, 0, u"{\"command\":\"delete\",\"result\":null,\"messages\":[{"},
        {"mistyped command",
         {u"--json", u"delte", u"HKCU", u"Foo"},
         1,
         u"{\"command\":\"usage\",\"result\":null,\"messages\":[{\"kind\":\"error\",\"text\":\"Unknown command "
         u"'delte'.\\n\"},{\"kind\":\"note\",\"text\":\"Did you mean 'delete'?\\n\"},{\"kind\":\"text\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        EXPECT_EQ(run(c.words), c.status);
        EXPECT_EQ(output().rfind(c.start, 0), 0u) << narrow(output());
        std::u16string end = u"}],\"status\":" + std::u16string(1, static_cast<char16_t>(u'0' + c.status)) + u"}\n";
        ASSERT_GE(output().size(), end.size());
        EXPECT_EQ(output().substr(output().size() - end.size()), end) << narrow(output());
        // One line: every line end inside a message is escaped.
        EXPECT_EQ(output().find(u'\n'), output().size() - 1);
    }
}

TEST_F(JsonDocument, AQuestionIsAnsweredNoUnlessForced)
{
    put_string(hklm(), u"Software\\Classes\\Foo.Bar", u"", u"machine");
    put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"user");
    const std::u16string before = user_dump();
    // An answer waiting on standard input is not read.
    console_reset(u"y\n");
    EXPECT_EQ(run({u"--json", u"copy", u"HKLM", u"Foo.Bar"}), 3);
    std::u16string question = overwrite_question(u"Software\\Classes\\Foo.Bar");
    EXPECT_EQ(output(), u"{\"command\":\"copy\",\"result\":null,\"messages\":[{\"kind\":\"question\",\"text\":\"" +
                            escaped(question).substr(1, escaped(question).size() - 2) +
                            u"\"},{\"kind\":\"note\",\"text\":\"\\nAnswered no: a --json run does not wait for an "
                            u"answer; -force answers yes.\\n\"},{\"kind\":\"cancelled\",\"text\":\"Copy operation "
                            u"cancelled.\\n\"}],\"status\":3}\n")
        << narrow(output());
    EXPECT_EQ(user_dump(), before);

    console_reset();
    EXPECT_EQ(run({u"--json", u"copy", u"HKLM", u"Foo.Bar", u"-force"}), 0);
    EXPECT_NE(output().find(u"{\"kind\":\"done\",\"text\":\"Successfully copied"), std::u16string::npos)
        << narrow(output());
    EXPECT_NE(user_dump(), before);
}

TEST_F(JsonDocument, Utf16IsTextOutputOnlyAndFirstOnly)
{
    struct Case {
        const char* name;
        std::initializer_list<const char16_t*> words;
        int status;
        std::u16string output;
        bool utf16;
    };
    const std::u16string both = u"Error: --json and --utf16 do not go together: --json output is always UTF-8.\n";
    const Case cases[] = {
        {"text", {u"--utf16", u"--version"}, 0, u"Kelvarin " KELVARIN_VERSION u"\n", true},
        {"in capitals", {u"--UTF16", u"-v"}, 0, u"Kelvarin " KELVARIN_VERSION u"\n", true},
        {"without it", {u"--version"}, 0, u"Kelvarin " KELVARIN_VERSION u"\n", false},
        {"before --json", {u"--utf16", u"--json", u"--version"}, 1, both, false},
        {"after --json",
         {u"--json", u"--utf16", u"--version"},
         1,
         u"{\"command\":\"usage\",\"result\":null,\"messages\":[{\"kind\":\"error\",\"text\":\"Error: --json and "
         u"--utf16 do not go together: --json output is always UTF-8.\\n\"}],\"status\":1}\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        EXPECT_EQ(run(c.words), c.status);
        EXPECT_EQ(output(), c.output) << narrow(output());
        EXPECT_EQ(console_utf16(), c.utf16);
    }
}

TEST_F(JsonDocument, SearchMatchesAreTheResult)
{
    put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
    EXPECT_EQ(run({u"--json", u"foo", u"HKCU"}), 0);
    EXPECT_EQ(output(), u"{\"command\":\"search\",\"result\":[{\"root\":\"HKCU\",\"progid\":\"Foo.Bar\","
                        u"\"command\":\"foo.exe \\\"%1\\\"\",\"text\":\"\\nProgID: Foo.Bar\\nPath: foo.exe "
                        u"\\\"%1\\\"\\n\"}],\"messages\":[{\"kind\":\"text\",\"text\":\"\\nHKEY_CURRENT_USER\\n="
                        u"================\\n\"}],\"status\":0}\n")
        << narrow(output());
    console_reset();
    EXPECT_EQ(run({u"--json", u"nothing-like-it", u"HKCU"}), 0);
    EXPECT_EQ(output().rfind(u"{\"command\":\"search\",\"result\":[],\"messages\":[", 0), 0u) << narrow(output());
}

TEST_F(JsonDocument, CheckProblemsAreTheResultWithTheirFix)
{
    put_string(hkcu(), u"Software\\Classes\\.kdx", u"", u"Gone Doc");
    put_string(hkcu(), u"Software\\Classes\\Kd.Icon\\DefaultIcon", u"", u"C:\\Gone\\x.ico");
    EXPECT_EQ(run({u"--json", u"check", u"HKCU"}), 4);
    const std::u16string entries[] = {
        u"{\"root\":\"HKCU\",\"extension\":\".kdx\",\"kind\":\"default_progid\",\"problem\":\"its default "
        u"value names the ProgID Gone Doc, which is registered in neither root\",\"text\":\"\\nExtension: "
        u".kdx\\nProblem: its default value names the ProgID Gone Doc, which is registered in neither "
        u"root\\nFix: kelvarin unassociate HKCU .kdx \\\"Gone Doc\\\"\\n\",\"fix\":\"kelvarin unassociate HKCU .kdx "
        u"\\\"Gone Doc\\\"\"}",
        u"{\"root\":\"HKCU\",\"progid\":\"Kd.Icon\",\"kind\":\"icon\",\"problem\":\"its icon file "
        u"C:\\\\Gone\\\\x.ico does not exist\",\"text\":\"\\nProgID: Kd.Icon\\nProblem: its icon file "
        u"C:\\\\Gone\\\\x.ico does not exist\\nFix: kelvarin delete HKCU Kd.Icon\\\\DefaultIcon\\n\",\"fix\":"
        u"\"kelvarin delete HKCU Kd.Icon\\\\DefaultIcon\"}",
    };
    EXPECT_EQ(output().rfind(u"{\"command\":\"check\",\"result\":[" + entries[0] + u"," + entries[1] + u"],", 0), 0u)
        << narrow(output());
    EXPECT_NE(output().find(u"{\"kind\":\"text\",\"text\":\"\\nFound 2 problems in HKEY_CURRENT_USER.\\n\"}]"),
              std::u16string::npos)
        << narrow(output());
}

}  // namespace
