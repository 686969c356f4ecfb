// The JSON writer's escaping and commas, and the --json document around a
// run: the same run, its messages with their kinds, its status.
#include <filesystem>
#include <optional>
#include <vector>

#include "app/version.h"
#include "io/console_native.h"
#include "io/environment_native.h"
#include "support.h"
#include "tests/support/messages.h"
#include "tests/support/scratch_dir.h"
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
         u"{\"command\":\"delete\",\"result\":{\"changes\":[],\"backup\":null},\"messages\":[{\"kind\":"
         u"\"error\",\"text\":\"Key "
         u"Software\\\\Classes\\\\Gone.Doc does not exist.\\n\"}],\"status\":2}\n"},
        {"refused name",
         {u"--json", u"delete", u"HKCU", u"a\\\\b"},
         1,
         u"{\"command\":\"delete\",\"result\":{\"changes\":[],\"backup\":null},\"messages\":[{\"kind\":"
         u"\"error\",\"text\":\"Error: Invalid ProgID "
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
    EXPECT_EQ(output(), u"{\"command\":\"copy\",\"result\":{\"changes\":[],\"backup\":null},\"messages\":[{"
                        u"\"kind\":\"question\",\"text\":\"" +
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

// The result of a changing command: what it did to which key, its backup
// and the file it wrote or read, as full paths.
class JsonChanges : public RegistryTest {
protected:
    // A folder of each test's own: the suites run side by side, and one
    // test's teardown would remove another's backups and file.
    void SetUp() override
    {
        RegistryTest::SetUp();
        scratch_.emplace("kelvarin-json-");
        ASSERT_TRUE(scratch_->entered());
        cwd_ = std::filesystem::current_path().u16string();
        folder_ = cwd_ + u"/json-backups";
        std::filesystem::remove_all(std::filesystem::path(folder_));
        std::filesystem::remove("HKCU_Foo.Bar.reg");
        environment_set(u"KELVARIN_BACKUPS", folder_);
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"Foo Document");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"foo.exe \"%1\"");
        put_string(hkcu(), u"Software\\Classes\\Foo.Bar\\DefaultIcon", u"", u"foo.exe,0");
        put_string(hkcu(), u"Software\\Classes\\Foo.Baz", u"", u"the other");
        put_string(hkcu(), u"Software\\Classes\\.kva", u"", u"Foo.Bar");
        put_value(hkcu(), u"Software\\Classes\\.kva\\OpenWithProgids", u"Foo.Bar", REG_NONE, {});
        put_string(hklm(), u"Software\\Classes\\Foo.Bar", u"", u"machine");
        put_string(hklm(), u"Software\\Classes\\Foo.New", u"", u"machine only");
    }

    void TearDown() override
    {
        std::filesystem::remove_all(std::filesystem::path(folder_));
        std::filesystem::remove("HKCU_Foo.Bar.reg");
        scratch_.reset();
        RegistryTest::TearDown();
    }

    // The document's result, as JSON text.
    std::u16string result() const
    {
        std::size_t start = output().find(u"\"result\":");
        std::size_t end = output().find(u",\"messages\":[");
        if (start == std::u16string::npos || end == std::u16string::npos)
            return output();
        start += 9;
        return output().substr(start, end - start);
    }

public:
    std::u16string backup_of(std::u16string_view name) const
    {
        return folder_ + u"/20261223-201500-123_HKCU_" + std::u16string(name) + u".reg";
    }

    std::u16string cwd_;
    std::u16string folder_;
    std::optional<ScratchDirectory> scratch_;
};

const std::u16string USER_CLASSES = u"HKEY_CURRENT_USER\\Software\\Classes\\";

std::u16string change(std::u16string_view key, std::u16string_view action)
{
    return u"{\"key\":" + escaped(USER_CLASSES + std::u16string(key)) + u",\"action\":\"" + std::u16string(action) +
           u"\"}";
}

std::u16string renamed(std::u16string_view from, std::u16string_view to)
{
    return u"{\"key\":" + escaped(USER_CLASSES + std::u16string(from)) + u",\"action\":\"renamed\",\"to\":" +
           escaped(USER_CLASSES + std::u16string(to)) + u"}";
}

std::u16string value_change(std::u16string_view key, std::u16string_view action, std::u16string_view value)
{
    return u"{\"key\":" + escaped(USER_CLASSES + std::u16string(key)) + u",\"action\":\"" + std::u16string(action) +
           u"\",\"value\":" + escaped(value) + u"}";
}

std::u16string or_null(const std::u16string& path) { return path.empty() ? u"null" : escaped(path); }

// {"changes", "backup"} and, for a command that writes or reads a file, "file".
std::u16string record(std::vector<std::u16string> changes, const std::u16string& backup,
                      std::optional<std::u16string> file = std::nullopt)
{
    std::u16string text = u"{\"changes\":[";
    for (std::size_t i = 0; i < changes.size(); ++i)
        text += (i ? u"," : u"") + changes[i];
    text += u"],\"backup\":" + or_null(backup);
    if (file)
        text += u",\"file\":" + or_null(*file);
    return text + u"}";
}

TEST_F(JsonChanges, EachCommandRecordsWhatItDidWithItsBackupAndFile)
{
    const std::optional<std::u16string> no_file = std::u16string();
    const std::optional<std::u16string> exported = std::u16string(u"HKCU_Foo.Bar.reg");
    struct Case {
        const char* name;
        std::vector<const char16_t*> before;  // text runs first, one line each
        std::vector<const char16_t*> words;
        int status;
        std::vector<std::u16string> changes;
        std::u16string saved;                // whose backup; empty for none
        std::optional<std::u16string> file;  // in the current folder; empty for null
        bool wine = false;
    };
    const Case cases[] = {
        {"delete", {}, {u"delete", u"HKCU", u"Foo.Bar"}, 0, {change(u"Foo.Bar", u"deleted")}, u"Foo.Bar"},
        {"export", {}, {u"export", u"HKCU", u"Foo.Bar"}, 0, {}, u"", exported},
        {"copy over a key, forced",
         {},
         {u"copy", u"HKLM", u"Foo.Bar", u"-force"},
         0,
         {change(u"Foo.Bar", u"replaced")},
         u"Foo.Bar"},
        {"copy to a new key", {}, {u"copy", u"HKLM", u"Foo.New"}, 0, {change(u"Foo.New", u"created")}, u""},
        {"duplicate", {}, {u"duplicate", u"HKCU", u"Foo.Bar", u"Foo.Copy"}, 0, {change(u"Foo.Copy", u"created")}, u""},
        {"rename", {}, {u"rename", u"HKCU", u"Foo.Bar", u"Foo.Moved"}, 0, {renamed(u"Foo.Bar", u"Foo.Moved")}, u""},
        {"rename by copy under Wine",
         {},
         {u"rename", u"HKCU", u"Foo.Bar", u"Foo.Moved"},
         0,
         {renamed(u"Foo.Bar", u"Foo.Moved")},
         u"",
         std::nullopt,
         true},
        {"rename over a key, forced",
         {},
         {u"rename", u"HKCU", u"Foo.Bar", u"Foo.Baz", u"-force"},
         0,
         {change(u"Foo.Baz", u"deleted"), renamed(u"Foo.Bar", u"Foo.Baz")},
         u"Foo.Baz"},
        {"register over a command, forced",
         {},
         {u"register", u"HKCU", u"Foo.Bar", u"bar.exe \"%1\"", u"-force"},
         0,
         {change(u"Foo.Bar\\shell\\open\\command", u"replaced")},
         u"Foo.Bar"},
        {"register anew",
         {},
         {u"register", u"HKCU", u"Foo.Baz", u"baz.exe \"%1\""},
         0,
         {change(u"Foo.Baz\\shell\\open\\command", u"created")},
         u""},
        {"restore over the key, forced",
         {u"export", u"HKCU", u"Foo.Bar"},
         {u"restore", u"HKCU_Foo.Bar.reg", u"-force"},
         0,
         {change(u"Foo.Bar", u"replaced")},
         u"Foo.Bar",
         exported},
        {"restore of a deleted key",
         {u"export", u"HKCU", u"Foo.Bar", u"delete", u"HKCU", u"Foo.Bar"},
         {u"restore", u"HKCU_Foo.Bar.reg"},
         0,
         {change(u"Foo.Bar", u"created")},
         u"",
         exported},
        {"associate a new extension",
         {},
         {u"associate", u"HKCU", u".kvn", u"Foo.Bar"},
         0,
         {change(u".kvn", u"created"), value_change(u".kvn", u"value_set", u""),
          value_change(u".kvn\\OpenWithProgids", u"value_set", u"Foo.Bar")},
         u""},
        {"unassociate",
         {},
         {u"unassociate", u"HKCU", u".kva", u"Foo.Bar"},
         0,
         {value_change(u".kva", u"value_removed", u""),
          value_change(u".kva\\OpenWithProgids", u"value_removed", u"Foo.Bar")},
         u".kva"},
        {"refused name", {}, {u"duplicate", u"HKCU", u"Foo.Bar", u"\\Foo"}, 1, {}, u""},
        {"argument count", {}, {u"export", u"HKCU"}, 1, {}, u"", no_file},
        {"missing file", {}, {u"restore", u"missing.reg"}, 2, {}, u"", no_file},
        {"question answered no", {}, {u"associate", u"HKCU", u".kva", u"Foo.Baz"}, 3, {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        wine_set_running(c.wine);
        // Each text run before is three words: a command, a root, a ProgID.
        for (std::size_t at = 0; at < c.before.size(); at += 3)
            ASSERT_EQ(run({c.before[at], c.before[at + 1], c.before[at + 2]}), 0) << narrow(output());
        std::filesystem::remove_all(std::filesystem::path(folder_));
        console_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe", u"--json"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status) << narrow(output());
        std::optional<std::u16string> file = c.file;
        if (file && !file->empty())
            file = cwd_ + u"/" + *file;
        std::u16string backup = c.saved.empty() ? u"" : backup_of(c.saved);
        EXPECT_EQ(result(), record(c.changes, backup, file)) << narrow(output());
        if (!backup.empty()) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(backup)));
        }
        if (file && !file->empty()) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*file)));
        }
    }
}

// After a backup, a removal that stops partway or a write that fails: the
// result holds only what was done, and the backup.
TEST_F(JsonChanges, AFailureAfterTheBackupRecordsOnlyWhatWasDone)
{
    struct Case {
        const char* name;
        std::vector<const char16_t*> words;
        RegFault fault;
        std::vector<std::u16string> changes;
    };
    const Case cases[] = {
        {"delete stops at its first key",
         {u"delete", u"HKCU", u"Foo.Bar"},
         {.call = RegCall::delete_key_itself, .nth = 1},
         {}},
        {"delete stops partway",
         {u"delete", u"HKCU", u"Foo.Bar"},
         {.call = RegCall::delete_key_itself, .nth = 2},
         {change(u"Foo.Bar", u"partly_deleted")}},
        {"copy cannot make its key after the removal",
         {u"copy", u"HKLM", u"Foo.Bar", u"-force"},
         {.call = RegCall::create_key, .path = u"HKCU\\Software\\Classes\\Foo.Bar"},
         {change(u"Foo.Bar", u"deleted")}},
        {"register cannot set its command",
         {u"register", u"HKCU", u"Foo.Bar", u"bar.exe \"%1\"", u"-force"},
         {.call = RegCall::set_value, .path = u"HKCU\\Software\\Classes\\Foo.Bar\\shell\\open\\command"},
         {change(u"Foo.Bar\\shell\\open\\command", u"replaced")}},
        {"unassociate cannot remove the list's name",
         {u"unassociate", u"HKCU", u".kva", u"Foo.Bar"},
         {.call = RegCall::delete_value, .path = u"HKCU\\Software\\Classes\\.kva\\OpenWithProgids"},
         {value_change(u".kva", u"value_removed", u"")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        memreg_add_fault(c.fault);
        std::vector<const char16_t*> argv{u"kelvarin.exe", u"--json"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 2) << narrow(output());
        std::u16string saved = c.words[0] == std::u16string_view(u"unassociate") ? u".kva" : u"Foo.Bar";
        EXPECT_EQ(result(), record(c.changes, backup_of(saved))) << narrow(output());
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(backup_of(saved))));
        memreg_clear_faults();
    }
}

}  // namespace
