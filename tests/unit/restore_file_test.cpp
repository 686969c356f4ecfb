// The restore reader: every export reads back as the tree it came from,
// every file outside the accepted forms is refused at the line to blame,
// and the forms regedit writes beyond the export's are read too.
#include <algorithm>

#include "export_support.h"
#include "regfile/restore_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One value a key is expected to hold, both as put into the registry and as read back from the
// file. The data is the raw bytes of the value, so a string shows its UTF-16 units and any
// terminator exactly.
struct ExpectedValue {
    std::u16string name;
    std::uint32_t type;
    Bytes data;
};

// `path` is below the ProgID's key; empty for the key itself.
struct ExpectedKey {
    // Names in the path are joined by single backslashes with none in front, as in "shell\open";
    // full_path and tree_entries both depend on this form.
    std::u16string path;
    std::vector<ExpectedValue> values;
};

// A file's bytes: FF FE, then the text with each line feed as CR LF.
std::string crlf_file(std::u16string_view text)
{
    std::u16string with_cr;
    // Only the line feed is rewritten, so "a" and a line feed become "a", CR, LF. A carriage
    // return already in the text is passed through, which lets a case such as LoneCarriageReturn
    // place one inside a line.
    for (char16_t unit : text) {
        if (unit == u'\n')
            with_cr.push_back(u'\r');
        with_cr.push_back(unit);
    }
    return utf16le_file(with_cr);
}

// Both sides of a comparison are turned into text through this function and value_entry, so the
// tree read and the tree expected differ only where their contents do.
std::u16string key_entry(std::u16string_view path) { return u"key " + std::u16string(path); }

std::u16string value_entry(std::u16string_view path, std::u16string_view name, std::uint32_t type, const Bytes& data)
{
    // The key's path is part of the entry, so a value read under the wrong key fails the
    // comparison even when its name and data are right. A REG_DWORD named "flags" in the ProgID's
    // key starts with "key  | value flags | type 4 | ", followed by its data as hex text.
    return key_entry(path) + u" | value " + std::u16string(name) + u" | type " + format_text(u"%x", {type}) + u" | " +
           hex_text(data);
}

// A key has an entry of its own besides those of its values, so a key without values still counts.
std::vector<std::u16string> expected_entries(const std::vector<ExpectedKey>& keys)
{
    std::vector<std::u16string> entries;
    for (const ExpectedKey& key : keys) {
        entries.push_back(key_entry(key.path));
        for (const ExpectedValue& value : key.values)
            entries.push_back(value_entry(key.path, value.name, value.type, value.data));
    }
    // Subkeys can be exported in another order than the case lists them. Sorting here and in
    // tree_entries makes the comparison independent of that; the order within the record is
    // checked by check_shape instead.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The record's shape holds: parents first, depths, child lists.
::testing::AssertionResult check_shape(const RestoreTree& tree)
{
    // The first key is the top of the tree. It has no parent, which the record marks with
    // SIZE_MAX, its depth is 0, and its name is the whole ProgID. Testing for an empty list first
    // keeps the reads of keys[0] in range.
    if (tree.keys.empty() || tree.keys[0].parent != SIZE_MAX || tree.keys[0].depth != 0 ||
        tree.keys[0].name != tree.progid)
        return ::testing::AssertionFailure() << "the first key is not the ProgID's";
    for (std::size_t i = 1; i < tree.keys.size(); ++i) {
        const RestoreKey& key = tree.keys[i];
        // The parent has to be an earlier index, and that is tested first: a parent of SIZE_MAX or
        // a forward index stops the condition before keys[key.parent] is read.
        if (key.parent >= i || key.depth != tree.keys[key.parent].depth + 1 || key.name.empty())
            return ::testing::AssertionFailure() << "key " << i << " has a bad parent, depth or name";
        // The link is stored twice, as the child's parent index and in the parent's child list.
        // The count must be exactly one: zero means the two disagree, two means the child was
        // added again.
        const std::vector<std::size_t>& siblings = tree.keys[key.parent].children;
        if (std::count(siblings.begin(), siblings.end(), i) != 1)
            return ::testing::AssertionFailure() << "key " << i << " is not once among its parent's children";
    }
    // Keys are numbered in the order they are read, so ascending child indices mean that siblings
    // stand in the order of the file.
    for (const RestoreKey& key : tree.keys) {
        if (!std::is_sorted(key.children.begin(), key.children.end()))
            return ::testing::AssertionFailure() << "children out of the file's order";
    }
    return ::testing::AssertionSuccess();
}

// Builds the path of each key from its parent's path in a single pass. This works only when
// parents come before their children, so expect_tree runs check_shape before calling it.
std::vector<std::u16string> tree_entries(const RestoreTree& tree)
{
    std::vector<std::u16string> paths(tree.keys.size());
    std::vector<std::u16string> entries;
    for (std::size_t i = 0; i < tree.keys.size(); ++i) {
        const RestoreKey& key = tree.keys[i];
        // The top key keeps the empty path. A key at depth 1 is its bare name, because joining it
        // to the empty path would put a backslash in front: "shell" at depth 1, then "shell\open"
        // at depth 2.
        if (i != 0)
            paths[i] = (key.depth == 1 ? u"" : paths[key.parent] + u"\\") + key.name;
        entries.push_back(key_entry(paths[i]));
        for (const RestoreValue& value : key.values)
            entries.push_back(value_entry(paths[i], value.name, value.type, value.data));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void expect_tree(const RestoreTree& tree, const RootKey& root, std::u16string_view progid,
                 const std::vector<ExpectedKey>& keys)
{
    // The address is compared, not the contents: the record has to point at the very root object
    // the caller passed, so callers hand on the reference from root_hkcu() or root_hklm() rather
    // than a copy.
    EXPECT_EQ(tree.root, &root);
    EXPECT_EQ(tree.progid, progid);
    // A fatal check, because tree_entries uses the parent indices without testing them. It ends
    // this function only; the calling test goes on.
    ASSERT_TRUE(check_shape(tree));
    std::vector<std::u16string> actual = tree_entries(tree);
    std::vector<std::u16string> expected = expected_entries(keys);
    // The sizes must match before the loop, which indexes both lists by the same number. On a
    // mismatch the test stops here with the two counts.
    ASSERT_EQ(actual.size(), expected.size());
    // The message is limited to 200 characters of the entry, since an entry can hold the hex text
    // of a value of a megabyte.
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "entry " << i << ": " << narrow(actual[i]).substr(0, 200);
}

std::u16string full_path(std::u16string_view progid, std::u16string_view path)
{
    std::u16string text = u"Software\\Classes\\" + std::u16string(progid);
    // An empty path means the ProgID's own key, and a backslash after it would name an empty
    // subkey. For "Foo" the results are "Software\Classes\Foo" for the empty path and
    // "Software\Classes\Foo\a" for "a".
    return path.empty() ? text : text + u"\\" + std::u16string(path);
}

// The fixture for tests that go the whole way from registry to export file to record. The refusal
// and regedit suites do not need it, since their files are built in memory.
class RestoreFile : public ExportTest {
protected:
    // Builds the tree, exports it and reads the file back.
    void round_trip(const RootKey& root, std::u16string_view progid, const std::vector<ExpectedKey>& keys)
    {
        // Keys left from an earlier tree would be exported along with this one if they lay below
        // the same ProgID, so each trip starts from a reset registry and console.
        reset_registry();
        console_reset();
        for (const ExpectedKey& key : keys) {
            std::u16string path = full_path(progid, key.path);
            // The key is made before its values are put, and also when it has none; otherwise a
            // case such as OneEmptyKey would have nothing to export.
            put_key(root.handle, path.c_str());
            for (const ExpectedValue& value : key.values)
                put_value(root.handle, path.c_str(), value.name.c_str(), value.type, value.data);
        }
        std::u16string name(progid);
        // If the export does not finish there is no file worth reading, so the check is fatal and
        // shows what the export wrote to the console.
        ASSERT_EQ(export_progid(root, name.c_str()).result, Result::done) << narrow(output());
        std::string bytes = read_file(narrow(export_file_name(root.short_name, name.c_str())));
        // The record is filled from the file's bytes alone. The comparison is then made with the
        // case's own list, not with the registry, so a loss on the way out and a loss on the way
        // in both show.
        RestoreTree tree;
        RestoreRefusal refusal;
        ASSERT_TRUE(read_restore_file(bytes, tree, refusal))
            << "line " << refusal.line << ": " << narrow(refusal.reason);
        expect_tree(tree, root, progid, keys);
    }
};

struct RoundTripCase {
    const char* name;
    // True puts the tree below HKEY_LOCAL_MACHINE, false below HKEY_CURRENT_USER.
    bool machine;
    std::u16string progid;
    std::vector<ExpectedKey> keys;
};

// GoogleTest prints a parameter when a test fails. Without this overload it would dump the bytes
// of the struct; with it the case's name is shown.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Gathers the characters that have a meaning in the file: the backslash and the quote need escapes
// in a quoted string, the bracket ends a key line, and the emoji takes two UTF-16 units. It is
// used for value names; as a key name its backslash would split it in two.
const std::u16string ODD_NAME = u"a\\b \"q\" \U0001F600 ]x";

// The value cases mix data that fits its type with data that does not. A REG_SZ of three bytes is
// no whole number of UTF-16 units and a REG_DWORD of two bytes is no dword, so neither fits the
// quoted or the dword: form, and their exact bytes must still come back. DefaultInEachForm repeats
// this for the unnamed value, which has its own spelling in the file.
std::vector<RoundTripCase> round_trip_cases()
{
    // The length is given because the text has NULs inside, where a plain literal would end at the
    // first one. The five units are "a", its NUL, an empty string's NUL, "b" and its NUL, so an
    // empty string in the middle of the list has to survive.
    Bytes multi = utf16_bytes(std::u16string(u"a\0\0b\0", 5));
    return {
        {"OneEmptyKey", false, u"Foo.Bar", {{u"", {}}}},
        {"EveryValueForm",
         false,
         u"Foo.Bar",
         {{u"",
           {{u"", REG_SZ, utf16_bytes(u"Foo \"Doc\" C:\\x \U0001F600")},
            {u"odd", REG_SZ, Bytes{0x61, 0x00, 0x62}},
            {u"empty", REG_SZ, utf16_bytes(u"")},
            {u"expand", REG_EXPAND_SZ, utf16_bytes(u"%P%", false)},
            {u"multi", REG_MULTI_SZ, multi},
            {u"none", REG_NONE, {}},
            {u"odd type", 0x12345, Bytes{1, 2, 3}},
            {u"flags", REG_DWORD, Bytes{0xef, 0xbe, 0xad, 0xde}},
            {u"short dword", REG_DWORD, Bytes{1, 2}},
            {u"bin", REG_BINARY, Bytes{0x00, 0x7f, 0xff}},
            {u"empty bin", REG_BINARY, {}},
            {ODD_NAME, REG_SZ, utf16_bytes(u"x")}}}}},
        {"DefaultInEachForm",
         true,
         u"Foo",
         {{u"", {{u"", REG_DWORD, Bytes{1, 0, 0, 0}}}},
          {u"b", {{u"", REG_BINARY, Bytes{9}}}},
          {u"n", {{u"", 0x12345, {}}}},
          {u"s", {{u"", REG_SZ, utf16_bytes(u"")}}},
          {u"u", {{u"", REG_SZ, Bytes{0x61}}}}}},
        {"NestedKeys",
         false,
         u"Foo.Bar.1",
         {{u"", {}},
          {u"shell", {}},
          {u"shell\\open", {{u"x", REG_SZ, utf16_bytes(u"1")}}},
          {u"shell\\open\\command", {{u"", REG_SZ, utf16_bytes(u"\"C:\\a.exe\" \"%1\"")}}},
          {u"shell\\print", {}},
          {u"DefaultIcon", {{u"", REG_EXPAND_SZ, utf16_bytes(u"%SystemRoot%\\a.dll,1")}}},
          {u"\U0001F600 \"k\" ]", {{ODD_NAME, REG_BINARY, Bytes{1}}}}}},
    };
}

class RestoreFileRoundTrip : public RestoreFile, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RestoreFileRoundTrip, ReadsBackTheExportedTree)
{
    const RoundTripCase& c = GetParam();
    round_trip(c.machine ? root_hklm() : root_hkcu(), c.progid, c.keys);
}

INSTANTIATE_TEST_SUITE_P(RestoreFileTrees, RestoreFileRoundTrip, ::testing::ValuesIn(round_trip_cases()), CaseName());

TEST_F(RestoreFile, ReadsBackATreeOf512Levels)
{
    // The ProgID's key is level one of the 512; the loop adds the 511 below it, each inside the
    // one before.
    std::vector<ExpectedKey> keys{{u"", {}}};
    std::u16string path;
    for (int level = 1; level < 512; ++level) {
        // The first level gets no backslash in front: "d", then "d\d", then "d\d\d".
        path += path.empty() ? u"d" : u"\\d";
        // The level is stored in one byte, so it wraps: level 255 stores 255 and level 256 stores
        // 0. Neighbouring levels still differ, so a value moved up or down one key is noticed.
        keys.push_back({path, {{u"level", REG_DWORD, Bytes{static_cast<std::uint8_t>(level), 0, 0, 0}}}});
    }
    round_trip(root_hkcu(), u"Deep", keys);
}

TEST_F(RestoreFile, ReadsBackTheLongestValueNameAndAMegabyte)
{
    Bytes megabyte(1 << 20);
    // Seven is odd, so each run of 256 bytes holds all 256 byte values, and i / 256 shifts the
    // pattern by one from run to run: byte 0 is 0 and byte 256 is 1793, stored as 1. A run that is
    // lost or swapped with its neighbour therefore changes the data.
    for (std::size_t i = 0; i < megabyte.size(); ++i)
        megabyte[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    // Half a million backslashes, each of which a quoted string has to escape, so that nearly the
    // whole text consists of escapes.
    Bytes text = utf16_bytes(std::u16string(1 << 19, u'\\'));
    // The same megabyte is stored as REG_BINARY and under a type number without a name of its own,
    // so that both the plain hex form and the form with a type are read at this size. The first
    // value has a name of the greatest length accepted; LongValueName in value_cases covers one
    // character more.
    round_trip(root_hkcu(), u"Big",
               {{u"",
                 {{std::u16string(MAX_VALUE_NAME, u'n'), REG_SZ, utf16_bytes(u"v")},
                  {u"bin", REG_BINARY, megabyte},
                  {u"text", REG_SZ, text},
                  {u"typed", 0x12345, megabyte}}}});
}

// Files refused: the line to blame and the reason.
struct BadCase {
    const char* name;
    std::string bytes;
    std::size_t line;
    // Compared in full, so a change of wording in the reader has to be made here as well.
    std::u16string reason;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const std::u16string HEAD = u"Windows Registry Editor Version 5.00\n\n";
const std::u16string CU = u"HKEY_CURRENT_USER\\Software\\Classes\\";
// Built from CU, so it must stay below it: objects in one source file are initialised in the order
// of their definitions.
const std::u16string KEY = u"[" + CU + u"Foo]\n";

// The header and the key line Foo (lines 1 to 3), then `rest`.
std::string in_foo(std::u16string_view rest) { return crlf_file(HEAD + KEY + std::u16string(rest)); }

// The key is quoted as the file spells it, including a wrong root name such as HKCU.
std::u16string outside_classes(std::u16string_view key)
{
    return u"the key " + std::u16string(key) +
           u" lies outside HKEY_CURRENT_USER\\Software\\Classes and HKEY_LOCAL_MACHINE\\Software\\Classes";
}

const std::u16string BAD_HEX = u"the hex list is not two-digit bytes separated by commas";
const std::u16string BAD_LINE = u"the line is not a key line or a value line";
const std::u16string BAD_ESCAPE = u"a backslash in a quoted string escapes neither '\\' nor '\"'";
// This is also the outcome of an unescaped quote inside a name: in "a"b"="" the name ends at the
// second quote, and what follows it is b, not an equals sign.
const std::u16string NO_EQUALS = u"the value's name is not followed by '='";
// An unescaped quote in the data ends the string early in the same way, so the rest of the line is
// reported as text after the value.
const std::u16string TRAILING = u"text follows the value on its line";
const std::u16string BAD_DWORD = u"a dword value is not 1 to 8 hexadecimal digits";
const std::u16string BAD_TYPE = u"the type of a hex value is not 1 to 8 hexadecimal digits in \"hex(N):\"";
const std::u16string MIDDLE = u"the file ends in the middle of a line";

std::vector<BadCase> encoding_cases()
{
    // An acceptable file of a header and one empty key. Cases made from it change one thing, so
    // that their refusal can come only from that change: BigEndianMark swaps the two mark bytes
    // and OddByteCount adds one byte.
    std::string good = in_foo(u"\n");
    // Made directly from the units, with its carriage returns written out, because crlf_file would
    // put the mark in front.
    std::vector<std::uint8_t> no_bom = utf16_bytes(u"Windows Registry Editor Version 5.00\r\n\r\n", false);
    const std::u16string bom = u"the file does not start with the UTF-16LE byte-order mark";
    return {
        {"EmptyFile", "", 0, bom},
        {"NoByteOrderMark", std::string(no_bom.begin(), no_bom.end()), 0, bom},
        {"BigEndianMark", "\xFE\xFF" + good.substr(2), 0, bom},
        {"OddByteCount", good + std::string(1, '\0'), 0,
         u"the file has an odd number of bytes, so it is not whole UTF-16LE units"},
        {"OnlyTheMark", "\xFF\xFE", 1, u"the first line is not \"Windows Registry Editor Version 5.00\""},
        {"OldHeader", crlf_file(u"REGEDIT4\n\n" + KEY + u"\n"), 1,
         u"the first line is not \"Windows Registry Editor Version 5.00\""},
        {"HeaderWithBlank", crlf_file(u"Windows Registry Editor Version 5.00 \n\n" + KEY + u"\n"), 1,
         u"the first line is not \"Windows Registry Editor Version 5.00\""},
        {"HeaderWithoutLineEnd", crlf_file(u"Windows Registry Editor Version 5.00"), 1, MIDDLE},
        {"CutInAValueLine", in_foo(u"@=\"Foo Do"), 4, MIDDLE},
        {"CutAfterCarriageReturn", in_foo(u"@=\"x\"\n") + std::string("\r\0", 2), 5, MIDDLE},
        {"CutInAContinuedValue", in_foo(u"\"a\"=hex:01,02,\\\n  03,0"), 4, MIDDLE},
        {"CutAfterAContinuedLine", in_foo(u"\"a\"=hex:01,02,\\\n  03,04,\\\n"), 4,
         u"the file ends in the middle of a value"},
        {"NoEmptyLineAtTheEnd",
         in_foo(u"@=\"x\""
                u"\n"),
         4, u"the file ends without the empty line that ends its last key"},
        {"NoEmptyLineAfterTheKey", crlf_file(HEAD + KEY), 3,
         u"the file ends without the empty line that ends its last key"},
        {"LoneCarriageReturn", in_foo(u"@=\"a\rb\"\n\n"), 4,
         u"the line holds a carriage return that no line feed follows"},
        {"NulCharacter", in_foo(std::u16string(u"@=\"a\0b\"\n\n", 9)), 4, u"the line holds a NUL character"},
        {"NoKey", crlf_file(HEAD), 0, u"the file holds no key"},
        {"NoKeyNoEmptyLine", crlf_file(u"Windows Registry Editor Version 5.00\n"), 0, u"the file holds no key"},
        // Comments only right after the header, where a backup's record is.
        {"CommentAfterTheEmptyLine", crlf_file(HEAD + u"; note\n" + KEY + u"\n"), 3, BAD_LINE},
        {"CommentInAKey", in_foo(u"; note\n\n"), 4, BAD_LINE},
        {"CommentBeforeALaterKey", in_foo(u"\n; note\n[" + CU + u"Foo\\a]\n\n"), 5, BAD_LINE},
        {"CommentBeforeTheHeader", crlf_file(u"; note\n" + HEAD + KEY + u"\n"), 1,
         u"the first line is not \"Windows Registry Editor Version 5.00\""},
        {"CommentsAndNoKey", crlf_file(u"Windows Registry Editor Version 5.00\n; note\n\n"), 0,
         u"the file holds no key"},
    };
}

std::vector<BadCase> key_cases()
{
    std::u16string run = u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // One character over the limit. It is tried both as a subkey and as the ProgID, since the
    // ProgID is a key name too.
    std::u16string long_name(MAX_KEY_NAME + 1, u'k');
    return {
        {"ClassesRoot", crlf_file(HEAD + u"[HKEY_CLASSES_ROOT\\Foo]\n\n"), 3,
         outside_classes(u"HKEY_CLASSES_ROOT\\Foo")},
        {"RunKey", crlf_file(HEAD + u"[" + run + u"]\n\n"), 3, outside_classes(run)},
        {"ClassesKeyItself", crlf_file(HEAD + u"[HKEY_CURRENT_USER\\Software\\Classes]\n\n"), 3,
         outside_classes(u"HKEY_CURRENT_USER\\Software\\Classes")},
        {"OtherRootSpelling", crlf_file(HEAD + u"[HKCU\\Software\\Classes\\Foo]\n\n"), 3,
         outside_classes(u"HKCU\\Software\\Classes\\Foo")},
        {"LaterKeyOutside", in_foo(u"\n[HKEY_CURRENT_USER\\Software\\Microsoft\\x]\n\n"), 5,
         outside_classes(u"HKEY_CURRENT_USER\\Software\\Microsoft\\x")},
        {"SecondProgid", in_foo(u"\n[" + CU + u"Bar]\n\n"), 5, u"the key " + CU + u"Bar lies outside the ProgID Foo"},
        {"SecondProgidsSubkey", in_foo(u"\n[" + CU + u"Bar\\a]\n\n"), 5,
         u"the key " + CU + u"Bar\\a lies outside the ProgID Foo"},
        {"OtherRoot", in_foo(u"\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo\\a]\n\n"), 5,
         u"the key HKEY_LOCAL_MACHINE\\Software\\Classes\\Foo\\a lies outside the ProgID Foo"},
        {"DeletionFirst", crlf_file(HEAD + u"[-" + CU + u"Foo]\n\n"), 3, u"deletion lines are not restored"},
        {"DeletionLater", in_foo(u"\n[-" + CU + u"Foo\\a]\n\n"), 5, u"deletion lines are not restored"},
        {"ValueDeletion", in_foo(u"\"a\"=-\n\n"), 4, u"deletion lines are not restored"},
        {"DefaultDeletion", in_foo(u"@=-\n\n"), 4, u"deletion lines are not restored"},
        {"TextAfterBracket", crlf_file(HEAD + u"[" + CU + u"Foo] ;x\n\n"), 3, u"the key line does not end with ']'"},
        {"NoClosingBracket", crlf_file(HEAD + u"[" + CU + u"Foo\n\n"), 3, u"the key line does not end with ']'"},
        {"TrailingBackslash", in_foo(u"\n[" + CU + u"Foo\\]\n\n"), 5, u"the key line holds an empty key name"},
        {"DoubleBackslash", in_foo(u"\n[" + CU + u"Foo\\\\a]\n\n"), 5, u"the key line holds an empty key name"},
        {"ProgidTrailingBackslash", crlf_file(HEAD + u"[" + CU + u"Foo\\]\n\n"), 3,
         u"the key line holds an empty key name"},
        {"LongKeyName", in_foo(u"\n[" + CU + u"Foo\\" + long_name + u"]\n\n"), 5,
         u"a key name is longer than 255 characters"},
        {"LongProgid", crlf_file(HEAD + u"[" + CU + long_name + u"]\n\n"), 3,
         u"a key name is longer than 255 characters"},
        // A key below a ProgID may be the top key; its tree is all the file holds.
        {"NestedTopThenSibling", crlf_file(HEAD + u"[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\b]\n\n"), 5,
         u"the key " + CU + u"Foo\\b lies outside the ProgID Foo\\a"},
        {"NestedTopThenItsProgid", crlf_file(HEAD + u"[" + CU + u"Foo\\a\\b]\n\n[" + CU + u"Foo\\a]\n\n"), 5,
         u"the key " + CU + u"Foo\\a lies outside the ProgID Foo\\a\\b"},
        {"NestedTopTwice", crlf_file(HEAD + u"[" + CU + u"Foo\\a]\n\n[" + CU + u"FOO\\A]\n\n"), 5,
         u"the key " + CU + u"FOO\\A appears twice"},
        {"NestedTopChildBeforeParent", crlf_file(HEAD + u"[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\a\\x\\y]\n\n"), 5,
         u"the key " + CU + u"Foo\\a\\x\\y comes before its parent"},
        {"ChildBeforeParent", in_foo(u"\n[" + CU + u"Foo\\a\\b]\n\n[" + CU + u"Foo\\a]\n\n"), 5,
         u"the key " + CU + u"Foo\\a\\b comes before its parent"},
        {"ChildAfterASibling", in_foo(u"\n[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\b]\n\n[" + CU + u"Foo\\a\\x]\n\n"), 9,
         u"the key " + CU + u"Foo\\a\\x comes before its parent"},
        {"ProgidTwice", in_foo(u"\n[" + CU + u"foo]\n\n"), 5, u"the key " + CU + u"foo appears twice"},
        {"KeyTwice", in_foo(u"\n[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\b]\n\n[" + CU + u"Foo\\A]\n\n"), 9,
         u"the key " + CU + u"Foo\\A appears twice"},
        {"KeyTwiceAfterItsSubtree",
         in_foo(u"\n[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\a\\x]\n\n[" + CU + u"Foo\\a\\X]\n\n[" + CU +
                u"Foo\\b]\n\n"),
         9, u"the key " + CU + u"Foo\\a\\X appears twice"},
        {"KeyTwiceBeyondAscii", in_foo(u"\n[" + CU + u"Foo\\\u00e9]\n\n[" + CU + u"Foo\\\u00c9]\n\n"), 7,
         u"the key " + CU + u"Foo\\\u00c9 appears twice"},
        {"KeyLineRightAfterValues", in_foo(u"@=\"x\"\n[" + CU + u"Foo\\a]\n\n"), 5,
         u"the key line does not follow an empty line"},
        {"KeyLineRightAfterHeader", crlf_file(u"Windows Registry Editor Version 5.00\n" + KEY + u"\n"), 2,
         u"the key line does not follow an empty line"},
    };
}

std::vector<BadCase> value_cases()
{
    // One character more than the name that ReadsBackTheLongestValueNameAndAMegabyte reads back.
    std::u16string long_name(MAX_VALUE_NAME + 1, u'n');
    return {
        {"ValueBeforeAnyKey", crlf_file(HEAD + u"@=\"x\"\n\n"), 3, u"a value line comes before any key line"},
        {"ValueAfterTheEmptyLine", in_foo(u"@=\"x\"\n\n\"a\"=\"y\"\n\n"), 6,
         u"a value line comes after the empty line that ends its key"},
        {"Comment", in_foo(u"; note\n\n"), 4, BAD_LINE},
        {"LeadingBlank", in_foo(u" @=\"x\"\n\n"), 4, BAD_LINE},
        {"BlankLineOfSpaces", in_foo(u"@=\"x\"\n \n"), 5, BAD_LINE},
        {"ValueTwice", in_foo(u"\"a\"=\"x\"\n\"b\"=\"x\"\n\"A\"=dword:1\n\n"), 6,
         u"the value \"A\" appears twice in its key"},
        {"ValueTwiceBeyondAscii", in_foo(u"\"\u00e9\"=\"x\"\n\"\u00c9\"=hex:\n\n"), 5,
         u"the value \"\u00c9\" appears twice in its key"},
        {"DefaultTwice", in_foo(u"@=\"x\"\n\"\"=dword:1\n\n"), 5, u"the default value appears twice in its key"},
        {"LongValueName", in_foo(u"\"" + long_name + u"\"=\"\"\n\n"), 4,
         u"a value name is longer than 16383 characters"},
        {"UnknownEscape", in_foo(u"\"a\\q\"=\"\"\n\n"), 4, BAD_ESCAPE},
        {"EscapeAtLineEnd", in_foo(u"@=\"a\\\n\n"), 4, BAD_ESCAPE},
        {"BareQuoteInName", in_foo(u"\"a\"b\"=\"\"\n\n"), 4, NO_EQUALS},
        {"BareQuoteInData", in_foo(u"@=\"a\"b\"\n\n"), 4, TRAILING},
        {"BlankAfterData", in_foo(u"@=\"a\" \n\n"), 4, TRAILING},
        {"CommentAfterData", in_foo(u"@=\"a\";x\n\n"), 4, TRAILING},
        {"UnclosedName", in_foo(u"\"abc\n\n"), 4, u"a quoted string has no closing double quote"},
        {"UnclosedData", in_foo(u"@=\"abc\n\n"), 4, u"a quoted string has no closing double quote"},
        {"BlankBeforeEquals", in_foo(u"@ =\"x\"\n\n"), 4, NO_EQUALS},
        {"NoEquals", in_foo(u"\"a\"\n\n"), 4, NO_EQUALS},
        {"NoData", in_foo(u"\"a\"=\n\n"), 4, u"the value's data is not a quoted string, dword: or hex"},
        {"Qword", in_foo(u"\"a\"=qword:1\n\n"), 4, u"the value's data is not a quoted string, dword: or hex"},
        {"UppercaseDword", in_foo(u"\"a\"=DWORD:1\n\n"), 4, u"the value's data is not a quoted string, dword: or hex"},
        {"DwordNoDigits", in_foo(u"\"a\"=dword:\n\n"), 4, BAD_DWORD},
        {"DwordNineDigits", in_foo(u"\"a\"=dword:000000001\n\n"), 4, BAD_DWORD},
        {"DwordNotHex", in_foo(u"\"a\"=dword:1g\n\n"), 4, BAD_DWORD},
        {"DwordBlank", in_foo(u"\"a\"=dword:1 \n\n"), 4, BAD_DWORD},
        {"HexOneDigit", in_foo(u"\"a\"=hex:1\n\n"), 4, BAD_HEX},
        {"HexThreeDigits", in_foo(u"\"a\"=hex:012\n\n"), 4, BAD_HEX},
        {"HexTrailingComma", in_foo(u"\"a\"=hex:01,\n\n"), 4, BAD_HEX},
        {"HexBlank", in_foo(u"\"a\"=hex:01 ,02\n\n"), 4, BAD_HEX},
        {"HexNotHex", in_foo(u"\"a\"=hex:0x\n\n"), 4, BAD_HEX},
        {"ContinuedWithoutAByte", in_foo(u"\"a\"=hex:\\\n  01\n\n"), 4, BAD_HEX},
        {"ContinuedIntoAnEmptyLine", in_foo(u"\"a\"=hex:01,\\\n\n"), 4, BAD_HEX},
        {"ContinuedIntoBlanks", in_foo(u"\"a\"=hex:01,\\\n  \n\n"), 4, BAD_HEX},
        {"ContinuedLineBad", in_foo(u"\"a\"=hex:01,\\\n  02,\\\n  0z\n\n"), 4, BAD_HEX},
        {"BackslashNotAtTheEnd", in_foo(u"\"a\"=hex:01,\\ \n  02\n\n"), 4, BAD_HEX},
        {"TypeEmpty", in_foo(u"\"a\"=hex():01\n\n"), 4, BAD_TYPE},
        {"TypeNineDigits", in_foo(u"\"a\"=hex(000000001):01\n\n"), 4, BAD_TYPE},
        {"TypeUnclosed", in_foo(u"\"a\"=hex(1:01\n\n"), 4, BAD_TYPE},
        {"TypeNoColon", in_foo(u"\"a\"=hex(1)01\n\n"), 4, BAD_TYPE},
        {"TypeNotHex", in_foo(u"\"a\"=hex(q):01\n\n"), 4, BAD_TYPE},
    };
}

class RestoreFileRefusal : public ::testing::TestWithParam<BadCase> {};

// Reads each file without giving a piece size, so the reader's default applies. Its twin below
// repeats the same cases in small pieces and expects the same line and reason.
TEST_P(RestoreFileRefusal, RefusesAtTheLineToBlame)
{
    const BadCase& c = GetParam();
    RestoreTree tree;
    RestoreRefusal refusal;
    EXPECT_FALSE(read_restore_file(c.bytes, tree, refusal));
    EXPECT_EQ(refusal.line, c.line);
    EXPECT_EQ(refusal.reason, c.reason);
    EXPECT_EQ(refusal.reason, c.reason);
}

// Pieces small enough that a boundary falls at every unit of a short file,
// and inside units where they are odd.
std::vector<std::size_t> small_pieces(std::size_t size)
{
    std::vector<std::size_t> pieces;
    // Even sizes cut between units and odd sizes inside them. The size is capped at the file's
    // own, so a file of two bytes is read with piece 2 alone, and an empty file gives no pieces:
    // its case is then covered only by the test with the default size. The template argument is
    // needed because 41 is an int.
    for (std::size_t piece = 2; piece <= std::min<std::size_t>(size, 41); ++piece)
        pieces.push_back(piece);
    return pieces;
}

// Line numbers and reasons must not depend on how the bytes arrive, for instance when a piece ends
// between a carriage return and its line feed, or inside an escape.
TEST_P(RestoreFileRefusal, RefusesAlikeInSmallPieces)
{
    const BadCase& c = GetParam();
    for (std::size_t piece : small_pieces(c.bytes.size())) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        RestoreTree tree;
        RestoreRefusal refusal;
        EXPECT_FALSE(read_restore_file(c.bytes, tree, refusal, piece));
        EXPECT_EQ(refusal.line, c.line);
        EXPECT_EQ(refusal.reason, c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(RestoreFileEncoding, RestoreFileRefusal, ::testing::ValuesIn(encoding_cases()), CaseName());
INSTANTIATE_TEST_SUITE_P(RestoreFileKeys, RestoreFileRefusal, ::testing::ValuesIn(key_cases()), CaseName());
INSTANTIATE_TEST_SUITE_P(RestoreFileValues, RestoreFileRefusal, ::testing::ValuesIn(value_cases()), CaseName());

// Forms regedit writes that the export does not.
struct RegeditCase {
    const char* name;
    std::string bytes;
    bool machine;
    // The paths are relative, as in ExpectedKey, so the ProgID's own key has to be listed with an
    // empty path even when it holds no values.
    std::vector<ExpectedKey> keys;  // below the ProgID Foo
};

void PrintTo(const RegeditCase& c, std::ostream* os) { *os << c.name; }

// Accepted forms with the tree they stand for. Digits are read in either case and a short dword is
// filled up with zeros, in little-endian order: dword:1 gives 01 00 00 00 and dword:DEADbeef gives
// ef be ad de. The type in hex(A) is hexadecimal, so it is 10. BackToAnAncestor goes from
// Foo\a\b\c straight to Foo\d, which is allowed because Foo is still an ancestor of the key
// before.
std::vector<RegeditCase> regedit_cases()
{
    // Passed to utf16le_file instead of crlf_file, which would turn its bare line feeds into CR
    // LF.
    const std::u16string lf_file = u"Windows Registry Editor Version 5.00\n\n[" + CU + u"Foo]\n@=\"x\"\n\n";
    return {
        {"AtAndEmptyQuotes", in_foo(u"@=\"x\"\n\n"), false, {{u"", {{u"", REG_SZ, utf16_bytes(u"x")}}}}},
        {"EmptyQuotesName", in_foo(u"\"\"=\"x\"\n\n"), false, {{u"", {{u"", REG_SZ, utf16_bytes(u"x")}}}}},
        {"AtWithDword", in_foo(u"@=dword:1\n\n"), false, {{u"", {{u"", REG_DWORD, Bytes{1, 0, 0, 0}}}}}},
        {"UppercaseHex",
         in_foo(u"\"a\"=hex:AB,cD,0f\n\"b\"=dword:DEADbeef\n\"c\"=hex(A):FF\n\n"),
         false,
         {{u"",
           {{u"a", REG_BINARY, Bytes{0xab, 0xcd, 0x0f}},
            {u"b", REG_DWORD, Bytes{0xef, 0xbe, 0xad, 0xde}},
            {u"c", 10, Bytes{0xff}}}}}},
        {"ContinuationLines",
         in_foo(u"\"a\"=hex:01,02,\\\n  03,\\\n\t04\n\"b\"=hex(7):61,00,\\\n  00,00\n\n"),
         false,
         {{u"", {{u"a", REG_BINARY, Bytes{1, 2, 3, 4}}, {u"b", REG_MULTI_SZ, Bytes{0x61, 0, 0, 0}}}}}},
        {"ContinuationWithoutBlanks",
         in_foo(u"\"a\"=hex:01,\\\n02\n\n"),
         false,
         {{u"", {{u"a", REG_BINARY, Bytes{1, 2}}}}}},
        {"LineFeedsOnly", utf16le_file(lf_file), false, {{u"", {{u"", REG_SZ, utf16_bytes(u"x")}}}}},
        {"MixedLineEnds",
         utf16le_file(u"Windows Registry Editor Version 5.00\r\n\n[" + CU + u"Foo]\r\n@=\"x\"\n\r\n"),
         false,
         {{u"", {{u"", REG_SZ, utf16_bytes(u"x")}}}}},
        {"LowercaseNames",
         crlf_file(HEAD + u"[hkey_local_machine\\software\\classes\\Foo]\n\n[Hkey_Local_Machine\\SOFTWARE\\CLASSES\\"
                          u"foo\\a]\n\n"),
         true,
         {{u"", {}}, {u"a", {}}}},
        {"SeveralEmptyLines", in_foo(u"\n\n[" + CU + u"Foo\\a]\n\n\n"), false, {{u"", {}}, {u"a", {}}}},
        {"BackToAnAncestor",
         in_foo(u"\n[" + CU + u"Foo\\a]\n\n[" + CU + u"Foo\\a\\b]\n\n[" + CU + u"Foo\\a\\b\\c]\n\n[" + CU +
                u"Foo\\d]\n\n"),
         false,
         {{u"", {}}, {u"a", {}}, {u"a\\b", {}}, {u"a\\b\\c", {}}, {u"d", {}}}},
        {"ShortDword", in_foo(u"\"a\"=dword:1\n\n"), false, {{u"", {{u"a", REG_DWORD, Bytes{1, 0, 0, 0}}}}}},
        // A backup's record, and comment lines of any text, right after the header.
        {"CommentsAfterTheHeader",
         crlf_file(u"Windows Registry Editor Version 5.00\n; Kelvarin backup\n; Saved: 2026-12-23 20:15:00.123\n;"
                   u"\n; [HKEY_LOCAL_MACHINE\\Software\\Classes\\Other]\n\n" +
                   KEY + u"@=\"x\"\n\n"),
         false,
         {{u"", {{u"", REG_SZ, utf16_bytes(u"x")}}}}},
    };
}

class RestoreFileRegedit : public ::testing::TestWithParam<RegeditCase> {};

TEST_P(RestoreFileRegedit, ReadsTheForm)
{
    const RegeditCase& c = GetParam();
    RestoreTree tree;
    RestoreRefusal refusal;
    ASSERT_TRUE(read_restore_file(c.bytes, tree, refusal)) << "line " << refusal.line << ": " << narrow(refusal.reason);
    // The ProgID is expected as Foo in LowercaseNames too, where a later line spells it foo: the
    // first key line decides the spelling.
    expect_tree(tree, c.machine ? root_hklm() : root_hkcu(), u"Foo", c.keys);
}

// Accepted files must give the same tree at each piece size. A new tree and refusal for each round
// keep one reading from hiding a loss in the next.
TEST_P(RestoreFileRegedit, ReadsTheFormInSmallPieces)
{
    const RegeditCase& c = GetParam();
    for (std::size_t piece : small_pieces(c.bytes.size())) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        RestoreTree tree;
        RestoreRefusal refusal;
        ASSERT_TRUE(read_restore_file(c.bytes, tree, refusal, piece)) << narrow(refusal.reason);
        expect_tree(tree, c.machine ? root_hklm() : root_hkcu(), u"Foo", c.keys);
    }
}

INSTANTIATE_TEST_SUITE_P(RestoreFileForms, RestoreFileRegedit, ::testing::ValuesIn(regedit_cases()), CaseName());

// A refusal after an accepted file leaves nothing of the earlier record.
TEST(RestoreFileReuse, StartsEachReadAfresh)
{
    // One tree and one refusal are deliberately shared by the three reads; reuse is what the test
    // is about.
    RestoreTree tree;
    RestoreRefusal refusal;
    ASSERT_TRUE(read_restore_file(in_foo(u"@=\"x\"\n\n"), tree, refusal));
    EXPECT_FALSE(read_restore_file(crlf_file(HEAD), tree, refusal));
    EXPECT_EQ(refusal.line, 0u);
    // This file gives Foo no values, while the first file gave it a default value. An empty list
    // here therefore shows that the value of the first read is gone, and the count of two shows
    // that its key is not kept as well.
    ASSERT_TRUE(read_restore_file(in_foo(u"\n[" + CU + u"Foo\\a]\n\n"), tree, refusal));
    EXPECT_EQ(tree.keys.size(), 2u);
    EXPECT_TRUE(tree.keys[0].values.empty());
}

// A source of `bytes` that gives at most `most` bytes a call, fails once
// `fail_at` bytes are given (none: never), and tells the largest request.
struct TestSource {
    // A view, so the string it was made from must outlive the source.
    std::string_view bytes;
    std::size_t most = SIZE_MAX;
    std::size_t fail_at = SIZE_MAX;
    std::size_t given = 0;
    std::size_t largest_ask = 0;

    // The function returned holds a pointer to this object, so the TestSource must stay alive and
    // in place while it is read from. The tests keep it in a named local and read given or
    // largest_ask from it.
    RestoreSource source()
    {
        return [this](char* out, std::size_t size, std::size_t& got) {
            largest_ask = std::max(largest_ask, size);
            // Failure is decided before any bytes are given. With fail_at 0 the first call fails;
            // with fail_at equal to the size all bytes are handed out and the call after them
            // fails instead of reporting the end.
            if (given >= fail_at)
                return false;
            // The smallest of the four limits wins. The check above leaves fail_at greater than
            // given, so that subtraction cannot wrap. Once the bytes are used up, got is 0 with a
            // result of true, which is how the end of the file is told.
            got = std::min({size, most, bytes.size() - given, fail_at - given});
            std::copy_n(bytes.data() + given, got, out);
            given += got;
            return true;
        };
    }
};

// Compares two records exactly, with order, spelling and links included. That is stricter than
// expect_tree, and suits two readings of the same bytes, where nothing may differ.
bool same_record(const RestoreTree& a, const RestoreTree& b)
{
    auto same_value = [](const RestoreValue& x, const RestoreValue& y) {
        return x.name == y.name && x.type == y.type && x.data == y.data;
    };
    auto same_key = [&](const RestoreKey& x, const RestoreKey& y) {
        // The form of std::equal with both ends given also compares the lengths, so a list that is
        // only the beginning of the other does not pass.
        return x.name == y.name && x.parent == y.parent && x.depth == y.depth && x.children == y.children &&
               std::equal(x.values.begin(), x.values.end(), y.values.begin(), y.values.end(), same_value);
    };
    return a.root == b.root && a.progid == b.progid &&
           std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), b.keys.end(), same_key);
}

// A value longer than the pieces, on one line and over continuation lines,
// escapes, CR LF and LF line ends and key lines, so that some piece size
// puts a boundary at each of their units and bytes.
std::string crossing_file()
{
    std::u16string long_hex;
    // 120 bytes, each followed by a comma, and the ff after the loop brings them to 121 without a
    // comma at the end, which the reader would refuse. The values 0, 37, 74 and so on do not
    // repeat within 256 steps, so a byte that is dropped or doubled changes the data.
    for (int i = 0; i < 120; ++i)
        long_hex += format_text(u"%02x,", {static_cast<unsigned>(i * 37 % 256)});
    long_hex += u"ff";
    // The last value's name is written as an escaped backslash and an escaped quote, four units
    // that read back as two. Its 300 units of data, like the long hex list, exceed the smaller
    // pieces by far, so one value runs over many boundaries.
    std::u16string text = HEAD + KEY + u"@=\"a\\\\b\\\"c\"\n\"long\"=hex:" + long_hex +
                          u"\n\"wrapped\"=hex(7):61,00,\\\n  62,\\\n\t00,00\n\"d\"=dword:0badf00d\n\n[" + CU +
                          u"Foo\\sub]\n\n[" + CU + u"Foo\\sub\\\u00e9\u4e2d]\n\"\\\\\\\"\"=\"" +
                          std::u16string(300, u'x') + u"\"\n\n";
    // The bytes end up with CR LF throughout except where the erase below removes the two bytes of
    // one carriage return. The search finds the bracket of the key line Foo, the first in the
    // file, and the offset of 2 skips that bracket's own unit.
    std::string bytes = crlf_file(text);
    // One LF alone as well, after the key line Foo.
    std::size_t at = bytes.find(std::string("]\0\r\0\n\0", 6));
    return bytes.erase(at + 2, 2);
}

TEST(RestoreFilePieces, ReadsTheSameRecordWithABoundaryAnywhere)
{
    std::string bytes = crossing_file();
    RestoreTree whole;
    RestoreRefusal refusal;
    // The reading with the default piece size is the standard for the others. It is checked
    // against written-out values first, since otherwise all readings could agree on the same
    // mistake.
    ASSERT_TRUE(read_restore_file(bytes, whole, refusal)) << refusal.line << ": " << narrow(refusal.reason);
    ASSERT_EQ(whole.keys.size(), 3u);
    ASSERT_EQ(whole.keys[0].values.size(), 4u);
    EXPECT_EQ(whole.keys[0].values[0].data, utf16_bytes(u"a\\b\"c"));
    EXPECT_EQ(whole.keys[0].values[1].data.size(), 121u);
    EXPECT_EQ(whole.keys[0].values[2].data, (Bytes{0x61, 0, 0x62, 0, 0}));
    EXPECT_EQ(whole.keys[2].values[0].name, u"\\\"");
    EXPECT_EQ(whole.keys[2].name, u"\u00e9\u4e2d");
    // The first read ends at `piece`, so every byte offset is a boundary once.
    for (std::size_t piece = 2; piece <= bytes.size() + 1; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        TestSource test{bytes};
        RestoreTree tree;
        ASSERT_EQ(read_restore_record(test.source(), tree, refusal, piece), RestoreRead::accepted)
            << refusal.line << ": " << narrow(refusal.reason);
        ASSERT_TRUE(same_record(tree, whole));
        // The piece size is a promise about memory as well: the reader may not ask the source for
        // more than it was told.
        EXPECT_LE(test.largest_ask, piece);
    }
}

TEST(RestoreFilePieces, ReadsTheSameRecordFromShortReads)
{
    std::string bytes = crossing_file();
    RestoreTree whole;
    RestoreRefusal refusal;
    ASSERT_TRUE(read_restore_file(bytes, whole, refusal));
    // A source may give less than it was asked for without being at its end. One byte a call
    // splits each unit over two calls, and three and five keep shifting where the units are cut.
    for (std::size_t most : {1, 3, 5}) {
        SCOPED_TRACE("bytes a read " + std::to_string(most));
        TestSource test{bytes, most};
        RestoreTree tree;
        ASSERT_EQ(read_restore_record(test.source(), tree, refusal, 64), RestoreRead::accepted);
        EXPECT_TRUE(same_record(tree, whole));
    }
}

// What a reading hands on, as a visitor sees it: each key's depth and the
// sizes of its values' data.
struct Handed : RestoreVisitor {
    std::vector<std::size_t> depths;
    std::vector<std::vector<std::size_t>> sizes;

    bool key(const RootKey&, std::u16string_view, std::size_t depth) override
    {
        depths.push_back(depth);
        return true;
    }

    bool values(std::vector<RestoreValue>& values) override
    {
        // One inner list is added for each call, also when the values are empty. The sizes then
        // line up with the depths as long as the reader calls this once for each key, which the
        // test checks by expecting 42 of both.
        sizes.emplace_back();
        for (const RestoreValue& value : values)
            sizes.back().push_back(value.data.size());
        return true;
    }
};

// The reader holds one key's values at a time, whatever the file holds
// after it, and none of their data when it is not to keep it.
TEST(RestoreFileHeld, HoldsOnlyTheCurrentKeysValues)
{
    // Writes one unwrapped value line of the given number of bytes. The comma goes before each
    // byte but the first, so two bytes give "ab,ab" with none left over at the end.
    auto hex_value = [](std::u16string_view name, std::size_t bytes) {
        std::u16string line = u"\"" + std::u16string(name) + u"\"=hex:";
        for (std::size_t i = 0; i < bytes; ++i)
            line += i == 0 ? u"ab" : u",ab";
        return line + u"\n";
    };
    // Foo: 300 bytes in three values; Foo\\a: 1,000 in one; then 40 keys
    // of 200 bytes each, 8,300 bytes in all.
    std::u16string body = KEY + hex_value(u"x", 100) + hex_value(u"y", 100) + hex_value(u"z", 100) + u"\n[" + CU +
                          u"Foo\\a]\n" + hex_value(u"big", 1000) + u"\n";
    // The keys are siblings below Foo\a and so all at depth 2. They come after the largest key, so
    // a reader that kept earlier values would show a count and a size that grow with them.
    for (int i = 0; i < 40; ++i)
        body += u"[" + CU + u"Foo\\a\\k" + format_text(u"%ld", {i}) + u"]\n" + hex_value(u"v", 150) +
                hex_value(u"w", 50) + u"\n";
    std::string bytes = crlf_file(HEAD + body);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping data" : "keeping no data");
        TestSource test{bytes};
        Handed handed;
        RestoreRefusal refusal;
        RestoreHeld held;
        // Reads through the visitor instead of building a tree, which would have to keep the
        // values of all keys. The reader reports the most it held through the pointer, so held
        // must outlive the call.
        ASSERT_EQ(read_restore_source(test.source(), handed, refusal, {.keep_data = keep, .held = &held}),
                  RestoreRead::accepted)
            << refusal.line << ": " << narrow(refusal.reason);
        // Foo, Foo\a and the 40 keys below it.
        ASSERT_EQ(handed.depths.size(), 42u);
        EXPECT_EQ(handed.depths[1], 1u);
        EXPECT_EQ(handed.depths[41], 2u);
        ASSERT_EQ(handed.sizes.size(), 42u);
        // Without data a value is still handed on, with its data empty: the three values of Foo
        // then have the sizes 0, 0 and 0 instead of 100 each.
        EXPECT_EQ(handed.sizes[0], (std::vector<std::size_t>{keep ? 100u : 0u, keep ? 100u : 0u, keep ? 100u : 0u}));
        EXPECT_EQ(handed.sizes[41], (std::vector<std::size_t>{keep ? 150u : 0u, keep ? 50u : 0u}));
        // The two figures are separate maxima and come from different keys: three values at once
        // in Foo, and 1,000 bytes at once in Foo\a.
        EXPECT_EQ(held.values, 3u);
        EXPECT_EQ(held.bytes, keep ? 1000u : 0u);
    }
}

// A failed read is the outcome wherever it happens, also after the line
// that a refusal blames: the whole-file refusals need the whole file.
TEST(RestoreFileSource, AFailedReadOutweighsAnyRefusal)
{
    struct Case {
        const char* name;
        std::string bytes;
        // The outcome when the source does not fail. It is checked first, so that the loop is
        // known to start from a file that would really be accepted or refused.
        RestoreRead unfailed;
    };
    const Case cases[] = {
        {"accepted", crossing_file(), RestoreRead::accepted},
        {"refused at line 4", in_foo(u"x\n\n" + std::u16string(200, u'y')), RestoreRead::refused},
        {"no byte-order mark", std::string(300, 'a'), RestoreRead::refused},
        {"odd size", in_foo(u"\n") + "z", RestoreRead::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreTree tree;
        RestoreRefusal refusal;
        TestSource unfailed{c.bytes};
        EXPECT_EQ(read_restore_record(unfailed.source(), tree, refusal, 16), c.unfailed);
        // The end is included: at fail_at equal to the size the reader has seen the whole file,
        // but the call that should confirm the end fails, and that too has to count as unreadable.
        for (std::size_t fail_at = 0; fail_at <= c.bytes.size(); ++fail_at) {
            TestSource test{c.bytes, SIZE_MAX, fail_at};
            EXPECT_EQ(read_restore_record(test.source(), tree, refusal, 16), RestoreRead::unreadable)
                << "failing after " << fail_at;
        }
    }
}

// A key line of `units` units: '[', `start`, names of at most 255 units
// after it, ']'.
std::u16string key_line_of(std::u16string_view start, std::size_t units)
{
    std::u16string line = u"[" + std::u16string(start);
    // The room left for names, with one unit kept for the closing bracket. For start "Foo" and 300
    // units the line so far is 4 long and 295 are left; one round of the loop takes 256 for a
    // backslash and 255 units, and the remaining 39 become a backslash and 38 units. With the
    // bracket that is 4 + 256 + 39 + 1 = 300.
    std::size_t left = units - 1 - line.size();
    for (; left > MAX_KEY_NAME + 2; left -= MAX_KEY_NAME + 1)
        line += u"\\" + std::u16string(MAX_KEY_NAME, u'k');
    return line + u"\\" + std::u16string(left - 1, u'k') + u"]";
}

// The most of a path a refusal quotes: 200 units and an ellipsis.
std::u16string cut(std::u16string_view text) { return std::u16string(text.substr(0, 200)) + u"\u2026"; }

// No key the registry can hold has a line over 131,092 units ('[', the
// longer root name, 512 levels of a backslash and 255 units, ']'). Such a
// line is not gathered: the refusals that need only its start, its shape
// and its end are those of a whole line, the others give way to its
// length; a refusal quotes 200 units of a path.
TEST(RestoreFileLongLines, RefusesAKeyLinePastTheLongestWithoutGatheringIt)
{
    // 1 for the bracket, 18 for HKEY_LOCAL_MACHINE, 512 times 256 for the levels and 1 for the
    // closing bracket: 1 + 18 + 131072 + 1 = 131092. The cases try this length and one unit more,
    // because the limit itself is still read as a whole line.
    const std::size_t longest = 131092;
    const std::u16string other = u"HKEY_CURRENT_USER\\Software\\Other";
    const std::u16string too_long = u"the key line is longer than 131092 characters, more than any registry key's";
    std::u16string outside = key_line_of(other, longest + 1);
    std::u16string empty_late = key_line_of(CU + u"Foo", 200000);
    // Two units are replaced by two, so the length stays at 200,000. The empty name between the
    // backslashes lies beyond the limit, in a part of the line that is checked as it passes but
    // not kept.
    empty_late.replace(150000, 2, u"\\\\");
    std::u16string long_late = key_line_of(CU + u"Foo", 200000);
    long_late[long_late.find(u'\\', 150000)] = u'k';  // two names of 255 become one of 511
    std::u16string nul_late = key_line_of(CU + u"Foo", 200000);
    nul_late[199000] = u'\0';
    struct Case {
        const char* name;
        std::u16string body;  // after the header
        std::size_t line;
        std::u16string reason;
    };
    // The pairs show which refusal wins. At the limit, a path below the classes key is read whole
    // and refused as too long a ProgID; one unit more and the line length is the reason. Outside
    // the classes key the reason is the same on both sides of the limit, since the start of the
    // line settles it. In the deletion case the dash is the unit that takes a line of the longest
    // length past it.
    const Case cases[] = {
        {"the longest, outside", u"\n" + key_line_of(other, longest) + u"\n\n", 3,
         outside_classes(cut(key_line_of(other, longest).substr(1)))},
        {"the longest, its ProgID", u"\n" + key_line_of(CU + u"Foo", longest) + u"\n\n", 3,
         u"the ProgID " + cut(key_line_of(u"Foo", longest - CU.size()).substr(1)) + u" is too long"},
        {"past it, outside", u"\n" + outside + u"\n\n", 3, outside_classes(cut(outside.substr(1)))},
        {"past it, below the classes key", u"\n" + key_line_of(CU + u"Foo", longest + 1) + u"\n\n", 3, too_long},
        {"past it, a later key", u"\n" + KEY + u"\n" + key_line_of(CU + u"Foo", longest + 1) + u"\n\n", 5, too_long},
        {"past it, a deletion", u"\n[-" + key_line_of(CU + u"Foo", longest).substr(1) + u"\n\n", 3,
         u"deletion lines are not restored"},
        {"past it, no bracket", u"\n" + key_line_of(CU + u"Foo", longest + 1) + u"x\n\n", 3,
         u"the key line does not end with ']'"},
        {"past it, after a value", u"\n" + KEY + u"@=\"x\"\n" + key_line_of(CU + u"Foo", longest + 1) + u"\n\n", 5,
         u"the key line does not follow an empty line"},
        {"past it, an empty name late", u"\n" + empty_late + u"\n\n", 3, u"the key line holds an empty key name"},
        {"past it, a long name late", u"\n" + long_late + u"\n\n", 3, u"a key name is longer than 255 characters"},
        {"past it, a NUL late", u"\n" + nul_late + u"\n\n", 3, u"the line holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = crlf_file(u"Windows Registry Editor Version 5.00\n" + c.body);
        // Besides the reader's own piece size an odd one is used, so that boundaries also fall
        // inside units while the long line is being passed over.
        for (std::size_t piece : {RESTORE_PIECE, std::size_t{4097}}) {
            RestoreTree tree;
            RestoreRefusal refusal;
            EXPECT_FALSE(read_restore_file(bytes, tree, refusal, piece));
            EXPECT_EQ(refusal.line, c.line);
            EXPECT_EQ(refusal.reason, c.reason);
        }
    }
}

}  // namespace
