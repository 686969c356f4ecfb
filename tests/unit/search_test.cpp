/*
 * Checks the search for a term in ProgIDs and their open commands against an in-memory registry
 * whose calls can be counted or made to fail. The fixture fills HKCU before each test with ProgIDs
 * picked for their edge cases, and tests that need other contents clear the registry first. A
 * search prints to a captured console and sets a flag; the tests compare the output, the flag and
 * often the number of registry calls. Call counts run on across searches, so they are compared as
 * differences. Long commands recur because the first read holds 1024 bytes.
 */
#include "support.h"

#include "commands/commands.h"
#include "tests/support/messages.h"
#include "text/format.h"

namespace {

const char16_t CLASSES[] = u"Software\\Classes";

// Stores the bytes as the default value of the ProgID's open command. The type is passed apart
// from the data, so a test can store text without a terminator or under a type that is not a
// string.
void put_command(RegKey root, std::u16string_view progid, std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    std::u16string path = u"Software\\Classes\\" + std::u16string(progid) + u"\\shell\\open\\command";
    put_value(root, path.c_str(), u"", type, data);
}

void put_command_text(RegKey root, std::u16string_view progid, std::u16string_view command)
{
    put_command(root, progid, REG_SZ, utf16_bytes(command));
}

// `first` is taken by value, so the caller's vector stays as it was. The tests use this to put an
// odd byte after whole units, or more text after a NUL.
std::vector<std::uint8_t> joined(std::vector<std::uint8_t> first, const std::vector<std::uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A command of `units` characters whose last word is "end<units>".
std::u16string long_command(std::size_t units)
{
    // For 600 units the suffix " end600" has 7 characters and follows 593 q's. `units` must be at
    // least the suffix's length, because the subtraction is unsigned and would wrap.
    std::u16string end = format_text(u" end%ld", {static_cast<long>(units)});
    return std::u16string(units - end.size(), u'q') + end;
}

// 515 units and a NUL make 1032 bytes, and "bar" starts at unit 512, just past the first read's
// 1024 bytes. A search for it succeeds only if the rest of the value is read.
const std::u16string OVER_COMMAND = std::u16string(512, u'x') + u"bar";

// Gives each test seven ProgIDs, five of them with a command to search. NoCommand.bar lacks the
// command key and Named.bar has the key without a default value, so neither may be listed although
// both names contain "bar".
class Search : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        put_command(hkcu(), u"txtfile", REG_EXPAND_SZ, utf16_bytes(u"%SystemRoot%\\system32\\NOTEPAD.EXE %1"));
        put_command_text(hkcu(), u"Foo.Bar", u"\"C:\\Tools\\foo.exe\" \"%1\"");
        put_string(hkcu(), u"Software\\Classes\\NoCommand.bar\\DefaultIcon", u"", u"x.ico");
        put_string(hkcu(), u"Software\\Classes\\Named.bar\\shell\\open\\command", u"cmd", u"bar.exe");
        put_command_text(hkcu(), u"caf\u00e9file", u"\u00e9dit \U0001F600.exe");
        put_command_text(hkcu(), u"Exact1024", std::u16string(511, u'x'));
        put_command_text(hkcu(), u"Over1024", OVER_COMMAND);
    }

    // The names listed, in order, when HKCU is searched for `term`.
    std::vector<std::u16string> listed(std::u16string_view term)
    {
        console_reset();
        std::int32_t flag = 0;
        search_progids(root_hkcu(), CLASSES, term, flag);
        std::vector<std::u16string> names;
        const std::u16string& out = output();
        // A name lies between the 8 characters of "ProgID: " and the next line end. For "\nProgID:
        // Foo.Bar\n" the label is at 1 and the line end at 16, so the name starts at 9 and has 16
        // - 1 - 8 = 7 characters.
        for (std::size_t at = out.find(u"ProgID: "); at != std::u16string::npos; at = out.find(u"ProgID: ", at + 1))
            names.push_back(out.substr(at + 8, out.find(u'\n', at) - at - 8));
        EXPECT_EQ(flag, names.empty() ? 0 : 1);
        return names;
    }
};

using Names = std::vector<std::u16string>;

TEST_F(Search, MatchesNameOrCommandIgnoringAsciiCase)
{
    struct Case {
        std::u16string term;
        Names expected;
    };
    // Expected names stand in enumeration order, which ignores case here: Foo.Bar comes before
    // txtfile. The empty term matches whatever has a readable command, so it lists five names.
    const Case cases[] = {
        {u"notepad", {u"txtfile"}},                    // in the command, other capitals
        {u"TXT", {u"txtfile"}},                        // in the name
        {u"bar", {u"Foo.Bar", u"Over1024"}},           // by name and by a 515-character command's end;
                                                       // NoCommand.bar and Named.bar have no open command
        {u"\"%1\"", {u"Foo.Bar"}},                     // across quotes and blanks
        {u"\\tools\\", {u"Foo.Bar"}},                  // across backslashes
        {u"%systemroot%", {u"txtfile"}},               // REG_EXPAND_SZ as stored
        {u"\u00e9dit", {u"caf\u00e9file"}},            // non-ASCII letters compare exactly
        {u"\u00c9DIT", {}},                            // ... and are not folded
        {u"\U0001F600", {u"caf\u00e9file"}},           // outside the BMP
        {u"xxxxxxxxxx", {u"Exact1024", u"Over1024"}},  // 1024 bytes in one read, 1032 in two
        {u"nothing-like-this", {}},
        {u"", {u"caf\u00e9file", u"Exact1024", u"Foo.Bar", u"Over1024", u"txtfile"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.term), c.expected) << "term: " << narrow(c.term);
}

TEST_F(Search, PrintsEachMatchAsThreeLines)
{
    std::int32_t flag = 0;
    search_progids(root_hkcu(), CLASSES, u"foo", flag);
    EXPECT_EQ(output(), u"\nProgID: Foo.Bar\nPath: \"C:\\Tools\\foo.exe\" \"%1\"\n");
    EXPECT_EQ(flag, 1);
}

TEST_F(Search, ReadsCommandDataOfAnyTypeUpToNulOrLastWholeUnit)
{
    struct Case {
        std::vector<std::uint8_t> data;
        std::u16string shown;
    };
    // The long values with an odd byte take 1201 and 1025 bytes, the second being one byte over
    // the first read. In the last row the text ends after "early" although the whole value needs a
    // second read.
    const Case cases[] = {
        {{'a', 0, 'b', 0}, u"ab"},             // no terminator
        {{'a', 0, 'b', 0, 'c'}, u"ab"},        // odd last byte
        {{'a', 0, 0, 0, 'z', 0, 0, 0}, u"a"},  // inner NUL
        {{}, u""},                             // empty
        // Longer than the first read: the same rule over the whole value.
        {joined(utf16_bytes(std::u16string(600, u'a'), false), {'!'}), std::u16string(600, u'a')},
        {joined(utf16_bytes(std::u16string(512, u'c'), false), {'!'}), std::u16string(512, u'c')},
        {joined(utf16_bytes(std::u16string(600, u'a')), utf16_bytes(u"zz")), std::u16string(600, u'a')},
        {joined(utf16_bytes(u"early"), utf16_bytes(std::u16string(600, u'b'))), u"early"},
    };
    for (const Case& c : cases) {
        reset_registry();
        // The term matches the name, so the entry is printed even when its command is empty.
        put_command(hkcu(), u"Odd", REG_BINARY, c.data);
        console_reset();
        std::int32_t flag = 0;
        search_progids(root_hkcu(), CLASSES, u"odd", flag);
        EXPECT_EQ(output(), u"\nProgID: Odd\nPath: " + c.shown + u"\n");
    }
}

TEST_F(Search, FailuresAsRegistryReportsThem)
{
    const std::u16string over = u"HKCU\\Software\\Classes\\Over1024\\shell\\open\\command";
    struct Case {
        RegFault fault;
        std::u16string term;
        std::u16string expected;
        std::uint64_t queries;  // 7 without a fault: one per command key, two for Over1024
    };
    // Seven queries are one for each of six command keys, Named.bar's included, plus the second
    // read of Over1024. Reads of Foo.Bar that keep asking for more stop after four, giving 6 + 4 =
    // 10; for Over1024 the sum is 5 + 4 = 9.
    const Case cases[] = {
        {{RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes"},
         u"e",
         messages::classes_key_unopened(u"Software\\Classes", ERROR_ACCESS_DENIED),
         0},
        {{RegCall::enum_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes", 0, 2},
         u"e",
         u"\nProgID: caf\u00e9file\nPath: \u00e9dit \U0001F600.exe\n\nProgID: Exact1024\nPath: " +
             std::u16string(511, u'x') + u"\n" + messages::classes_not_enumerated(ERROR_ACCESS_DENIED),
         2},
        {{RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Foo.Bar\\shell\\open\\command"},
         u"foo",
         u"",
         6},
        // Every read too small: the first and a bounded number more.
        {{RegCall::query_value, ERROR_MORE_DATA, u"HKCU\\Software\\Classes\\Foo.Bar\\shell\\open\\command"},
         u"foo",
         u"",
         10},
        // The second read of a long command fails: skipped as the first would be.
        {{RegCall::query_value, ERROR_ACCESS_DENIED, over, 2}, u"over", u"", 7},
        {{RegCall::query_value, ERROR_FILE_NOT_FOUND, over, 2}, u"over", u"", 7},
        // The value grew between the reads: read again at the size reported.
        {{RegCall::query_value, ERROR_MORE_DATA, over, 2},
         u"over",
         u"\nProgID: Over1024\nPath: " + OVER_COMMAND + u"\n",
         8},
        {{RegCall::query_value, ERROR_MORE_DATA, over}, u"over", u"", 9},
    };
    for (const Case& c : cases) {
        memreg_clear_faults();
        memreg_add_fault(c.fault);
        console_reset();
        std::uint64_t before = memreg_call_count(RegCall::query_value);
        std::int32_t flag = 0;
        search_progids(root_hkcu(), CLASSES, c.term, flag);
        EXPECT_EQ(output(), c.expected);
        // Matches printed before a failure still count, as when the enumeration stops after two
        // names.
        EXPECT_EQ(flag, c.expected.find(u"ProgID") != std::u16string::npos ? 1 : 0);
        EXPECT_EQ(memreg_call_count(RegCall::query_value) - before, c.queries) << narrow(c.term);
        EXPECT_EQ(memreg_open_handles(), 0u);
    }
}

TEST_F(Search, MakesOnlyTheCallsEachSubkeyNeeds)
{
    reset_registry();
    const std::uint32_t count = 20000;
    // "proga" fits where i is a multiple of 26, hence even, so all 770 matching keys have a
    // command.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name = u"Prog" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                              format_text(u"%08x", {i});
        if (i % 2 == 0)
            put_command_text(hkcu(), name, u"app.exe \"%1\"");
        else
            put_key(hkcu(), (u"Software\\Classes\\" + name).c_str());
    }
    // Taken after the setup, so that its registry calls are not counted. The indexes used below
    // follow this order.
    std::uint64_t before[] = {memreg_call_count(RegCall::any), memreg_call_count(RegCall::open_key),
                              memreg_call_count(RegCall::query_value), memreg_call_count(RegCall::close_key),
                              memreg_call_count(RegCall::enum_key)};
    std::int32_t flag = 0;
    search_progids(root_hkcu(), CLASSES, u"proga", flag);
    std::uint64_t opens = memreg_call_count(RegCall::open_key) - before[1];
    std::uint64_t queries = memreg_call_count(RegCall::query_value) - before[2];
    std::uint64_t closes = memreg_call_count(RegCall::close_key) - before[3];
    std::uint64_t enums = memreg_call_count(RegCall::enum_key) - before[4];
    // A missing command key costs an open but no query or close: 20001 opens, 10000 queries, 10001
    // closes and 20001 enumerations in all.
    EXPECT_EQ(opens, 1 + count);    // the classes key, then each command key
    EXPECT_EQ(queries, count / 2);  // only where the command key exists
    EXPECT_EQ(closes, 1 + count / 2);
    EXPECT_EQ(enums, count + 1);  // the last one ends the loop
    // Equality with the total rules out calls of any further kind, such as query_info_key.
    EXPECT_EQ(memreg_call_count(RegCall::any) - before[0], opens + queries + closes + enums);
    EXPECT_EQ(flag, 1);
}

TEST_F(Search, ReadsALongCommandWholeInASecondQuery)
{
    struct Case {
        std::size_t units;
        std::uint64_t queries;
    };
    const Case cases[] = {
        {511, 1},  // with its NUL, exactly the first read's 1024 bytes
        {512, 2}, {600, 2}, {2000, 2}, {16000, 2}, {std::size_t{1} << 20, 2},
    };
    for (const Case& c : cases) {
        reset_registry();
        const std::u16string name = format_text(u"Long%ld", {static_cast<long>(c.units)});
        const std::u16string command = long_command(c.units);
        put_command_text(hkcu(), name, command);
        // The second term occurs only in the command's last word, so it is found only if the tail
        // is searched too.
        const std::u16string terms[] = {name, format_text(u"END%ld", {static_cast<long>(c.units)})};
        for (const std::u16string& term : terms) {
            console_reset();
            std::uint64_t before = memreg_call_count(RegCall::query_value);
            std::int32_t flag = 0;
            search_progids(root_hkcu(), CLASSES, term, flag);
            // EXPECT_EQ would print both strings on failure, up to a million characters each.
            EXPECT_TRUE(output() == u"\nProgID: " + name + u"\nPath: " + command + u"\n")
                << narrow(term) << ": " << output().size() << " units printed";
            EXPECT_EQ(memreg_call_count(RegCall::query_value) - before, c.queries) << narrow(term);
            EXPECT_EQ(flag, 1);
        }
    }
}

TEST(SearchIgnoreCase, PositionOfFirstOccurrence)
{
    struct Case {
        std::u16string text;
        std::u16string term;
        std::size_t position;
    };
    // '[' and '{' differ by 0x20 just as 'X' and 'x' do, so folding must apply to letters alone.
    // In "aaab" the try at 0 fails on its third character and the match at 1 overlaps it, so the
    // search may advance by only one position.
    const Case cases[] = {
        {u"Notepad.exe", u"PAD", 4},
        {u"abcabc", u"C", 2},
        {u"abc", u"", 0},
        {u"", u"", 0},
        {u"ab", u"abc", NOT_FOUND},
        {u"[x]", u"{X}", NOT_FOUND},
        {u"\u00e9", u"\u00c9", NOT_FOUND},
        {u"aaab", u"aab", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_ignore_case(c.text, c.term), c.position) << narrow(c.text) << " / " << narrow(c.term);
}

}  // namespace
