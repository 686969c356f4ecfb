// associate and unassociate change only an extension's default value and
// its OpenWithProgids, each as asked, with the question, the backup and the
// refusals of the other changing commands.
#include <filesystem>
#include <fstream>

#include "io/environment_native.h"
#include "support.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

// CLASSES is relative to a root and goes to the registry helpers together with a root handle; the
// two long forms are what the expected messages print. Objects in one file are initialised in the
// order they are defined, so these must stay above the tables, which read them while they are
// being built.
const std::u16string CLASSES = u"Software\\Classes\\";
const std::u16string HKCU_CLASSES = u"HKEY_CURRENT_USER\\Software\\Classes\\";
const std::u16string HKLM_CLASSES = u"HKEY_LOCAL_MACHINE\\Software\\Classes\\";
const char16_t USER[] = u"HKEY_CURRENT_USER";
const char16_t MACHINE[] = u"HKEY_LOCAL_MACHINE";

// Serves subkeys as well as extensions: .kvx\ShellNew becomes Software\Classes\.kvx\ShellNew.
std::u16string path_of(std::u16string_view ext) { return CLASSES + std::u16string(ext); }

void put_ext_string(RegKey root, std::u16string_view key, const char16_t* name, std::u16string_view text)
{
    put_string(root, path_of(key).c_str(), name, text);
}

// An entry of OpenWithProgids is a value whose name is the ProgID; type REG_NONE and no data, so
// nothing but the name counts.
void put_listed(RegKey root, std::u16string_view ext, const char16_t* progid)
{
    put_value(root, (path_of(ext) + u"\\OpenWithProgids").c_str(), progid, REG_NONE, {});
}

// The dump lines of a string value and of a name in OpenWithProgids, as
// memreg_dump writes them.
std::u16string sz(std::u16string_view name, std::u16string_view text)
{
    // The 1 is REG_SZ, followed by the text's UTF-16 bytes in hex. An empty name stands for the
    // key's default value, so sz(u"", u"Kv.Doc") is the line of a default naming Kv.Doc.
    return u"  \"" + std::u16string(name) + u"\" 1 " + hex_text(utf16_bytes(text)) + u"\n";
}
// The 0 is REG_NONE. The blank before the line end stays even though no data follows it, and the
// comparison is exact, so it must not be trimmed.
std::u16string listed(std::u16string_view progid) { return u"  \"" + std::u16string(progid) + u"\" 0 \n"; }

// Kv.Doc and Other.Doc in HKCU, Mach.Doc in HKLM, and extensions in each
// state an association can be in.
void put_world()
{
    // Kv.Doc is in HKCU alone and Mach.Doc in HKLM alone, so the cases can name a ProgID of the
    // root being changed or of the other one. Gone.Doc is created in neither root, and neither are
    // the extensions .new and .none. HKLM gets no extension at all.
    put_string(hkcu(), u"Software\\Classes\\Kv.Doc\\shell\\open\\command", u"", u"kv.exe \"%1\"");
    put_string(hkcu(), u"Software\\Classes\\Other.Doc", u"", u"other");
    put_string(hklm(), u"Software\\Classes\\Mach.Doc", u"", u"machine");
    // Another ProgID's, with values and a subkey that must stay.
    put_ext_string(hkcu(), u".kvx", u"", u"Other.Doc");
    put_ext_string(hkcu(), u".kvx", u"Content Type", u"text/x-kv");
    put_ext_string(hkcu(), u".kvx\\ShellNew", u"NullFile", u"");
    put_listed(hkcu(), u".kvx", u"Other.Doc");
    // Associated already, in other capitals.
    put_ext_string(hkcu(), u".kvy", u"", u"kv.doc");
    put_listed(hkcu(), u".kvy", u"KV.DOC");
    // The key exists but holds neither a default value nor a list, unlike .new, which has no key.
    put_key(hkcu(), path_of(u".emp").c_str());
    // A default that is no string: REG_DWORD with four bytes of data. The question cannot quote it
    // as a ProgID and shows its type and size instead.
    put_value(hkcu(), path_of(u".dw").c_str(), u"", REG_DWORD, {1, 0, 0, 0});
    // An empty string as the default names no ProgID, so associate replaces it without a question.
    put_ext_string(hkcu(), u".blank", u"", u"");
    // Half an association each: .half has the default without a list, .lst the list without a
    // default. They show that associate adds the missing piece and that unassociate is content
    // with the one it finds.
    put_ext_string(hkcu(), u".half", u"", u"Kv.Doc");
    put_listed(hkcu(), u".lst", u"Kv.Doc");
    put_ext_string(hkcu(), u".stale", u"", u"Gone.Doc");
    put_listed(hkcu(), u".stale", u"Gone.Doc");
    // A second name in the list, which must outlive the removal of Gone.Doc.
    put_listed(hkcu(), u".stale", u"Other.Doc");
}

// One run: the words, what standard input holds, the status and output,
// the extension key that it may change and that key afterwards ("" when
// nothing may change anywhere).
struct AssociationCase {
    const char* name;
    std::vector<const char16_t*> words;
    // One answer to a line. Empty means that input ends at once, which a question takes as a
    // cancellation with status 3, not as consent.
    std::u16string input;
    // 0 when the association is as asked, even if it already was; 1 when the words or a missing
    // right refuse the command; 2 when there was nothing to act on or the registry failed; 3 when
    // the question was not answered with yes.
    int status;
    std::u16string output;
    // Matters only when ext is set: with an empty ext both roots are compared whole, and the
    // refusals name hkcu() merely to fill the field.
    RegKey root;
    // Decides three checks at once: which tree is left out of the comparison, whether `after` is
    // looked at, and whether one notice or none is expected.
    std::u16string ext;
    // Paths in it are relative to the extension's key, so [] is the key itself and
    // [OpenWithProgids] its list.
    std::u16string after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AssociationCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const AssociationCase& c, std::ostream* os) { *os << c.name; }

const std::u16string KV = sz(u"", u"Kv.Doc");
// What .kvx holds besides its association. Both commands must keep this value and the ShellNew
// subkey, so the two pieces return in the expected dumps of either table. The dump puts
// OpenWithProgids before ShellNew although put_world creates ShellNew first.
const std::u16string KVX_REST_VALUES = sz(u"Content Type", u"text/x-kv");
const std::u16string SHELL_NEW = u"[ShellNew]\n" + sz(u"NullFile", u"");

// clang-format off
const AssociationCase ASSOCIATE[] = {
    {"NewExtensionIsCreated", {u"associate", u"HKCU", u".new", u"Kv.Doc"}, u"", 0,
     associated(u".new", u"Kv.Doc", USER), hkcu(), u".new",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    {"EmptyExtensionKey", {u"associate", u"HKCU", u".emp", u"Kv.Doc"}, u"", 0,
     associated(u".emp", u"Kv.Doc", USER), hkcu(), u".emp",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    {"AnotherProgIdAnsweredYes", {u"associate", u"HKCU", u".kvx", u"Kv.Doc"}, u"y\n", 0,
     association_question(HKCU_CLASSES + u".kvx", u"Other.Doc", u"Kv.Doc") + associated(u".kvx", u"Kv.Doc", USER),
     hkcu(), u".kvx",
     u"[]\n" + KV + KVX_REST_VALUES + u"[OpenWithProgids]\n" + listed(u"Other.Doc") + listed(u"Kv.Doc") + SHELL_NEW},
    {"AnotherProgIdForced", {u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"}, u"", 0,
     associated(u".kvx", u"Kv.Doc", USER), hkcu(), u".kvx",
     u"[]\n" + KV + KVX_REST_VALUES + u"[OpenWithProgids]\n" + listed(u"Other.Doc") + listed(u"Kv.Doc") + SHELL_NEW},
    {"AnotherProgIdAnsweredNo", {u"associate", u"HKCU", u".kvx", u"Kv.Doc"}, u"x\nn\n", 3,
     association_question(HKCU_CLASSES + u".kvx", u"Other.Doc", u"Kv.Doc") + answer_again() +
         association_question(HKCU_CLASSES + u".kvx", u"Other.Doc", u"Kv.Doc") + association_cancelled(),
     hkcu(), u"", u""},
    {"AnotherProgIdInputEnded", {u"associate", u"HKCU", u".kvx", u"Kv.Doc"}, u"", 3,
     association_question(HKCU_CLASSES + u".kvx", u"Other.Doc", u"Kv.Doc") + u"\n" + association_cancelled(),
     hkcu(), u"", u""},
    {"DefaultOfAnotherType", {u"associate", u"HKCU", u".dw", u"Kv.Doc"}, u"y\n", 0,
     association_question(HKCU_CLASSES + u".dw", u"(a value of type 0x00000004, 4 bytes)", u"Kv.Doc") +
         associated(u".dw", u"Kv.Doc", USER),
     hkcu(), u".dw", u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    {"EmptyDefaultIsNotAsked", {u"associate", u"HKCU", u".blank", u"Kv.Doc"}, u"", 0,
     associated(u".blank", u"Kv.Doc", USER), hkcu(), u".blank",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    // The piece that is there is left as it is.
    {"DefaultNamesItAlready", {u"associate", u"HKCU", u".half", u"KV.DOC"}, u"", 0,
     associated(u".half", u"KV.DOC", USER), hkcu(), u".half",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"KV.DOC")},
    {"ListedAlready", {u"associate", u"HKCU", u".lst", u"Kv.Doc"}, u"", 0,
     associated(u".lst", u"Kv.Doc", USER), hkcu(), u".lst",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    {"AssociatedAlready", {u"associate", u"HKCU", u".kvy", u"Kv.Doc", u"-force"}, u"", 0,
     already_associated(HKCU_CLASSES + u".kvy", u"Kv.Doc"), hkcu(), u"", u""},
    // Windows reads the merged view: a ProgID of either root will do.
    {"ProgIdOfTheOtherRoot", {u"associate", u"HKCU", u".new", u"Mach.Doc"}, u"", 0,
     associated(u".new", u"Mach.Doc", USER), hkcu(), u".new",
     u"[]\n" + sz(u"", u"Mach.Doc") + u"[OpenWithProgids]\n" + listed(u"Mach.Doc")},
    {"MachineRoot", {u"associate", u"HKLM", u".kvx", u"Kv.Doc"}, u"", 0,
     associated(u".kvx", u"Kv.Doc", MACHINE), hklm(), u".kvx",
     u"[]\n" + KV + u"[OpenWithProgids]\n" + listed(u"Kv.Doc")},
    {"ProgIdRegisteredNowhere", {u"associate", u"HKCU", u".new", u"Gone.Doc"}, u"", 2,
     progid_nowhere(u"Gone.Doc", USER, MACHINE), hkcu(), u"", u""},
    {"ProgIdBelowAnother", {u"associate", u"HKCU", u".new", u"Kv.Doc\\shell"}, u"", 1,
     nested_progid_refused(u".new", u"Kv.Doc\\shell"), hkcu(), u"", u""},
};

// A piece that is absent is reported before the one that is removed, so DefaultOnly begins with
// the missing list entry. One piece found is enough for status 0; with neither it is 2. Names
// match whatever their capitals: other.doc removes Other.Doc, while the messages repeat the name
// as typed. Keys left without values are not deleted, hence the bare [] and [OpenWithProgids]
// after BothPieces.
const AssociationCase UNASSOCIATE[] = {
    {"BothPieces", {u"unassociate", u"HKCU", u".kvy", u"Kv.Doc"}, u"", 0,
     default_cleared(HKCU_CLASSES + u".kvy", u"Kv.Doc") + unlisted(u"Kv.Doc", HKCU_CLASSES + u".kvy\\OpenWithProgids") +
         unassociated(u".kvy", u"Kv.Doc", USER),
     hkcu(), u".kvy", u"[]\n[OpenWithProgids]\n"},
    {"OtherValuesAndSubkeysStay", {u"unassociate", u"HKCU", u".kvx", u"other.doc"}, u"", 0,
     default_cleared(HKCU_CLASSES + u".kvx", u"other.doc") +
         unlisted(u"other.doc", HKCU_CLASSES + u".kvx\\OpenWithProgids") +
         unassociated(u".kvx", u"other.doc", USER),
     hkcu(), u".kvx", u"[]\n" + KVX_REST_VALUES + u"[OpenWithProgids]\n" + SHELL_NEW},
    {"DefaultOnly", {u"unassociate", u"HKCU", u".half", u"Kv.Doc"}, u"", 0,
     not_listed(HKCU_CLASSES + u".half\\OpenWithProgids", u"Kv.Doc") +
         default_cleared(HKCU_CLASSES + u".half", u"Kv.Doc") + unassociated(u".half", u"Kv.Doc", USER),
     hkcu(), u".half", u"[]\n"},
    {"ListOnly", {u"unassociate", u"HKCU", u".lst", u"Kv.Doc"}, u"", 0,
     default_not_naming(HKCU_CLASSES + u".lst", u"Kv.Doc") +
         unlisted(u"Kv.Doc", HKCU_CLASSES + u".lst\\OpenWithProgids") +
         unassociated(u".lst", u"Kv.Doc", USER),
     hkcu(), u".lst", u"[]\n[OpenWithProgids]\n"},
    // The stale names check reports: a ProgID that exists nowhere goes too.
    {"ProgIdRegisteredNowhere", {u"unassociate", u"HKCU", u".stale", u"Gone.Doc"}, u"", 0,
     default_cleared(HKCU_CLASSES + u".stale", u"Gone.Doc") +
         unlisted(u"Gone.Doc", HKCU_CLASSES + u".stale\\OpenWithProgids") +
         unassociated(u".stale", u"Gone.Doc", USER),
     hkcu(), u".stale", u"[]\n[OpenWithProgids]\n" + listed(u"Other.Doc")},
    {"NeitherPiece", {u"unassociate", u"HKCU", u".kvx", u"Kv.Doc"}, u"", 2,
     default_not_naming(HKCU_CLASSES + u".kvx", u"Kv.Doc") +
         not_listed(HKCU_CLASSES + u".kvx\\OpenWithProgids", u"Kv.Doc") + nothing_changed(),
     hkcu(), u"", u""},
    {"EmptyExtensionKey", {u"unassociate", u"HKCU", u".emp", u"Kv.Doc"}, u"", 2,
     default_not_naming(HKCU_CLASSES + u".emp", u"Kv.Doc") +
         not_listed(HKCU_CLASSES + u".emp\\OpenWithProgids", u"Kv.Doc") + nothing_changed(),
     hkcu(), u"", u""},
    {"MissingExtension", {u"unassociate", u"HKCU", u".none", u"Kv.Doc"}, u"", 2,
     extension_missing(u".none", USER), hkcu(), u"", u""},
    {"OnlyTheNamedRoot", {u"unassociate", u"HKLM", u".kvy", u"Kv.Doc"}, u"", 2,
     extension_missing(u".kvy", MACHINE), hklm(), u"", u""},
};

// Refused before the registry is read: status 1, no registry call.
const AssociationCase REFUSED[] = {
    {"NoDot", {u"associate", u"HKCU", u"kvx", u"Kv.Doc"}, u"", 1, invalid_extension(u"kvx"), hkcu(), u"", u""},
    {"DotAlone", {u"unassociate", u"HKCU", u".", u"Kv.Doc"}, u"", 1, invalid_extension(u"."), hkcu(), u"", u""},
    {"PathBelowAnExtension", {u"associate", u"HKCU", u".kvx\\ShellNew", u"Kv.Doc"}, u"", 1,
     invalid_extension(u".kvx\\ShellNew"), hkcu(), u"", u""},
    {"EmptyExtension", {u"unassociate", u"HKCU", u"", u"Kv.Doc"}, u"", 1,
     u"Error: Invalid extension '': it must not be empty, begin or end with a backslash, or hold two backslashes "
     u"in a row.\n", hkcu(), u"", u""},
    {"FlagAsExtension", {u"associate", u"HKCU", u"-force", u"Kv.Doc"}, u"", 1,
     u"Error: Invalid extension '-force': -force is the flag, and it goes last.\n", hkcu(), u"", u""},
    {"RedirectedProgId", {u"associate", u"HKCU", u".kvx", u"CLSID"}, u"", 1,
     u"Error: Invalid ProgID 'CLSID': CLSID is not a ProgID but a key that 64-bit Windows redirects to its 32-bit "
     u"view.\n", hkcu(), u"", u""},
    {"EmptyProgId", {u"unassociate", u"HKCU", u".kvx", u""}, u"", 1,
     u"Error: Invalid ProgID '': it must not be empty, begin or end with a backslash, or hold two backslashes "
     u"in a row.\n", hkcu(), u"", u""},
    {"InvalidRoot", {u"associate", u"HKCR", u".kvx", u"Kv.Doc"}, u"", 1,
     u"Invalid root key: HKCR. Use HKLM or HKCU.\n", hkcu(), u"", u""},
};
// clang-format on

// A dump of a root without the lines of the tree at `key_path` (none when
// the path is empty).
std::u16string without_tree(const std::u16string& dump, const std::u16string& key_path)
{
    // No path means that no key may change, so nothing may be hidden from the comparison.
    if (key_path.empty())
        return dump;
    std::u16string kept;
    bool inside = false;
    for (std::size_t line = 0; line < dump.size();) {
        // One past the line end, so that a kept line carries its newline along. The dump has to
        // close its last line with one too, or the search would find no end.
        std::size_t end = dump.find(u'\n', line) + 1;
        std::u16string_view text(dump.data() + line, end - line);
        // Only key lines begin with a bracket; value lines begin with two blanks, as sz and listed
        // show, so a bracket inside a value's name is not mistaken for a key.
        if (text.front() == u'[') {
            // Drops the opening bracket, the closing one and the newline: "[.kvx]\n" has 7 units,
            // and 4 of them from position 1 give .kvx.
            std::u16string_view path = text.substr(1, text.size() - 3);
            // Worked out anew at each key line and kept for the value lines below it. The
            // backslash test is what separates a subkey from a longer name: with .kvx as the key,
            // .kvx\ShellNew is inside and .kvxy is not. The length is tested first, so that the
            // index stays in range.
            inside = reg_same_key_name(path, key_path) ||
                     (path.size() > key_path.size() && path[key_path.size()] == u'\\' &&
                      reg_same_key_name(path.substr(0, key_path.size()), key_path));
        }
        if (!inside)
            kept += text;
        line = end;
    }
    return kept;
}

// One body serves all three tables, so a new case is a new row; a case that needs a link, a
// registry fault or a user without rights goes into a test of its own below.
class AssociationTable : public RegistryTest, public ::testing::WithParamInterface<AssociationCase> {};

// The status, the output byte for byte, the one extension key as expected
// and everything else in both roots as it was; Explorer told only after a
// change.
TEST_P(AssociationTable, ChangesOnlyWhatItSays)
{
    const AssociationCase& c = GetParam();
    put_world();
    const std::u16string ext_path = c.ext.empty() ? u"" : path_of(c.ext);
    // Leaves the extension's tree out of the named root only. MachineRoot writes .kvx in HKLM, and
    // the .kvx of HKCU, which has the same path, must still be found unchanged.
    auto rest = [&](RegKey root) {
        std::u16string whole = root == hkcu() ? user_dump() : memreg_dump(root, u"");
        return root == c.root ? without_tree(whole, ext_path) : whole;
    };
    const std::u16string user_before = rest(hkcu());
    const std::u16string machine_before = rest(hklm());
    console_reset(c.input);
    // Otherwise the HKLM rows would stop at the demand for an administrator; that refusal has its
    // own test.
    host_set_administrator(true);
    // The program's name takes the first place, as in a real command line, and counts towards
    // argc.
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    // Read right before the run, so that the setup and the dumps above cannot be mistaken for
    // calls of the command.
    std::uint64_t calls = memreg_call_count(RegCall::any);
    EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status);
    EXPECT_EQ(output(), c.output) << narrow(output());
    // Status 1 has to follow from the words alone, also for ProgIdBelowAnother in the first table.
    // The count is compared before the dumps further down.
    if (c.status == 1) {
        EXPECT_EQ(memreg_call_count(RegCall::any), calls);
    }
    if (!c.ext.empty()) {
        EXPECT_EQ(memreg_dump(c.root, ext_path.c_str()), c.after);
    }
    EXPECT_EQ(rest(hkcu()), user_before);
    EXPECT_EQ(rest(hklm()), machine_before);
    // One notice for the whole command, even where both the default and the list were written.
    EXPECT_EQ(host_association_notices(), c.ext.empty() ? 0 : 1);
}

// The prefixes keep the tests apart: EmptyExtensionKey and ProgIdRegisteredNowhere are rows in
// both of the first two tables.
INSTANTIATE_TEST_SUITE_P(Associate, AssociationTable, ::testing::ValuesIn(ASSOCIATE), CaseName());
INSTANTIATE_TEST_SUITE_P(Unassociate, AssociationTable, ::testing::ValuesIn(UNASSOCIATE), CaseName());
INSTANTIATE_TEST_SUITE_P(AssociateRefusal, AssociationTable, ::testing::ValuesIn(REFUSED), CaseName());

class Associate : public RegistryTest {};

// HKLM is written by administrators only, as by every changing command.
TEST_F(Associate, MachineRootNeedsAnAdministrator)
{
    put_world();
    host_set_administrator(false);
    const std::u16string before = memreg_dump(hklm(), u"");
    // HKLM has no .kvx, and an administrator's unassociate would answer with status 2 that the
    // extension is missing. Status 1 here shows that the right to write is checked before the key
    // is looked for.
    for (auto words : {std::vector<const char16_t*>{u"associate", u"HKLM", u".kvx", u"Kv.Doc"},
                       std::vector<const char16_t*>{u"unassociate", u"HKLM", u".kvx", u"Kv.Doc"}}) {
        console_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 1);
        EXPECT_EQ(output(), administrator_needed());
    }
    EXPECT_EQ(memreg_dump(hklm(), u""), before);
}

// A link as the extension or its list would have the write land elsewhere.
TEST_F(Associate, NeverWritesThroughALink)
{
    put_world();
    // A real key behind the link, so that a write that followed it would succeed and show up in
    // the final dump.
    put_string(hkcu(), u"Software\\Victim", u"", u"untouched");
    const char16_t target[] = u"\\REGISTRY\\USER\\S-1\\Software\\Victim";
    ASSERT_EQ(memreg_add_link(hkcu(), u"Software\\Classes\\.lnk", target), ERROR_SUCCESS);
    // put_world gives .emp no list, so the link takes the place where associate would create one.
    // The extension's own key is an ordinary key, which makes the list a separate check.
    ASSERT_EQ(memreg_add_link(hkcu(), u"Software\\Classes\\.emp\\OpenWithProgids", target), ERROR_SUCCESS);
    // Taken once the links are in place, as they belong to the state that has to survive all three
    // runs.
    const std::u16string before = user_dump();
    struct Row {
        std::vector<const char16_t*> words;
        std::u16string link;
    };
    // -force answers the question about another ProgID in advance; it does not lift the refusal of
    // a link, as the first row shows.
    const Row rows[] = {
        {{u"associate", u"HKCU", u".lnk", u"Kv.Doc", u"-force"}, u"Software\\Classes\\.lnk"},
        {{u"associate", u"HKCU", u".emp", u"Kv.Doc"}, u"Software\\Classes\\.emp\\OpenWithProgids"},
        {{u"unassociate", u"HKCU", u".lnk", u"Kv.Doc"}, u"Software\\Classes\\.lnk"},
    };
    for (const Row& row : rows) {
        console_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), row.words.begin(), row.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 2);
        EXPECT_EQ(output(), u"Error: " + row.link + u" is a registry link to " + target +
                                u"; Kelvarin does not follow links. Use the target's name.\n");
    }
    EXPECT_EQ(user_dump(), before);
    EXPECT_EQ(host_association_notices(), 0);
}

// A failed read changes nothing; a failed write says so, and what was
// written before it counts as a change.
TEST_F(Associate, FailuresSayWhatWasNotDone)
{
    struct Row {
        const char* name;
        RegFault fault;
        std::vector<const char16_t*> words;
        std::u16string output;
        // Whether a part was written before the failure. The notice to Explorer follows this and
        // not the status, which is 2 in all the rows.
        bool changed;
    };
    const std::u16string kvx = HKCU_CLASSES + u".kvx";
    // The write rows fix the order of the steps. When the list fails, the default has already been
    // replaced; when the default fails, the list is still untouched. Both print the same message,
    // so only `changed` tells them apart. Unassociate likewise clears the default before it
    // removes the name. KEY_READ limits a fault to opens that ask for reading. A ProgID that
    // cannot be read is reported as a failed read, not as registered nowhere.
    const Row rows[] = {
        {"extension unreadable",
         {RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx", 0, ANY_INDEX, KEY_READ},
         {u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"},
         u"Failed to read " + kvx + u". Error code: 5\n",
         false},
        {"list unreadable",
         {RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx\\OpenWithProgids", 0, ANY_INDEX,
          KEY_READ},
         {u"unassociate", u"HKCU", u".kvx", u"Other.Doc"},
         u"Failed to read " + kvx + u". Error code: 5\n",
         false},
        {"ProgID unreadable",
         {RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Kv.Doc"},
         {u"associate", u"HKCU", u".new", u"Kv.Doc"},
         u"Failed to read " + HKCU_CLASSES + u"Kv.Doc. Error code: 5\n",
         false},
        {"list not written",
         {RegCall::set_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx\\OpenWithProgids"},
         {u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"},
         association_failed(u".kvx", u"Kv.Doc", USER, 5),
         true},
        {"default not written",
         {RegCall::set_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx"},
         {u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"},
         association_failed(u".kvx", u"Kv.Doc", USER, 5),
         false},
        {"default not cleared",
         {RegCall::delete_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx"},
         {u"unassociate", u"HKCU", u".kvx", u"Other.Doc"},
         default_not_cleared(kvx, 5),
         false},
        {"name not removed",
         {RegCall::delete_value, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvx\\OpenWithProgids"},
         {u"unassociate", u"HKCU", u".kvx", u"Other.Doc"},
         default_cleared(kvx, u"Other.Doc") + not_unlisted(u"Other.Doc", kvx + u"\\OpenWithProgids", 5),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Registry, notices and console would otherwise carry over from the row before, and the
        // counts below are for one command.
        reset_registry();
        host_reset();
        console_reset();
        put_world();
        const std::u16string before = user_dump();
        // Only now, after put_world: the rows that deny set_value on .kvx or its list would
        // otherwise hit the setup's own writes.
        memreg_add_fault(row.fault);
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), row.words.begin(), row.words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 2);
        EXPECT_EQ(output(), row.output) << narrow(output());
        // The dump has to see the registry as it is, not through the fault.
        memreg_clear_faults();
        EXPECT_EQ(user_dump() != before, row.changed);
        EXPECT_EQ(host_association_notices(), row.changed ? 1 : 0);
        // The early returns after a failure must close the keys they had opened, too.
        EXPECT_EQ(memreg_open_handles(), 0u);
    }
}

// The extension's key is saved before the first change and restores as it
// was; without a backup nothing changes.
class AssociateBackup : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // ctest runs the tests side by side in one folder: each its own files.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name keeps the folders apart, so two tests of this fixture must not share
        // one.
        folder_ = std::filesystem::current_path().string() + "/association-backups-" + test;
        blocker_ = "association-blocker-" + test;
        // A run that was broken off may have left files behind, and an old backup would spoil the
        // check that a new extension saves none.
        std::filesystem::remove_all(folder_);
        std::filesystem::remove(blocker_);
        put_world();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::remove(blocker_);
        RegistryTest::TearDown();
    }
    // Widens byte by byte, which holds for a path in ASCII.
    std::u16string folder() const { return std::u16string(folder_.begin(), folder_.end()); }

    std::string folder_;
    // A plain file put where a folder would be needed, so that no backup folder can be made below
    // it.
    std::string blocker_;
};

TEST_F(AssociateBackup, SavesTheExtensionFirstAndRestoresIt)
{
    for (auto words : {std::vector<const char16_t*>{u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"},
                       std::vector<const char16_t*>{u"unassociate", u"HKCU", u".kvx", u"Other.Doc"}}) {
        SCOPED_TRACE(narrow(words[0]));
        reset_registry();
        put_world();
        console_reset();
        std::filesystem::remove_all(folder_);
        // Set on every turn, because the restore at the end of the last one switched backups off.
        environment_set(u"KELVARIN_BACKUPS", folder());
        const std::u16string before = memreg_dump(hkcu(), u"Software\\Classes\\.kvx");
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 0);
        const std::u16string saved = u"Saved a backup of " + HKCU_CLASSES + u".kvx to ";
        // A search from the end that may start only at position 0 is a test for how the text
        // begins: the line about the backup has to be the very first.
        ASSERT_EQ(output().rfind(saved, 0), 0u) << narrow(output());
        // The path is the rest of that first line, from the end of the fixed words up to the
        // newline.
        std::u16string file = output().substr(saved.size(), output().find(u'\n') - saved.size());
        // Without a real change the comparison after the restore would hold even if the restore
        // did nothing.
        EXPECT_NE(memreg_dump(hkcu(), u"Software\\Classes\\.kvx"), before);
        console_reset();
        // The restore replaces an existing key as well; with backups off it does not save one of
        // its own.
        environment_set(u"KELVARIN_BACKUPS", u"off");
        EXPECT_EQ(run({u"restore", file.c_str(), u"-force"}), 0) << narrow(output());
        EXPECT_EQ(memreg_dump(hkcu(), u"Software\\Classes\\.kvx"), before);
    }
}

TEST_F(AssociateBackup, NoBackupNoChange)
{
    std::ofstream(blocker_) << "x";
    const std::string cwd = std::filesystem::current_path().string();
    // A path below a plain file: the folder cannot be created, whatever rights the user has.
    const std::u16string blocked = std::u16string(cwd.begin(), cwd.end()) + u"/" +
                                   std::u16string(blocker_.begin(), blocker_.end()) + u"/sub";
    environment_set(u"KELVARIN_BACKUPS", blocked);
    // One dump serves both commands, since neither may change anything for the other to find.
    const std::u16string before = user_dump();
    for (auto words : {std::vector<const char16_t*>{u"associate", u"HKCU", u".kvx", u"Kv.Doc", u"-force"},
                       std::vector<const char16_t*>{u"unassociate", u"HKCU", u".kvx", u"Other.Doc"}}) {
        SCOPED_TRACE(narrow(words[0]));
        console_reset();
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 2);
        // Checks the beginning and, below, the assurance that nothing changed; the reason between
        // them is left open.
        EXPECT_EQ(output().rfind(u"Failed to save a backup of " + HKCU_CLASSES + u".kvx: ", 0), 0u) << narrow(output());
        EXPECT_NE(output().find(u"Nothing was changed."), std::u16string::npos);
    }
    EXPECT_EQ(user_dump(), before);
    EXPECT_EQ(host_association_notices(), 0);
}

// A new extension key holds nothing to lose: no backup, no line.
TEST_F(AssociateBackup, ANewExtensionNeedsNone)
{
    environment_set(u"KELVARIN_BACKUPS", folder());
    EXPECT_EQ(run({u"associate", u"HKCU", u".new", u"Kv.Doc"}), 0);
    // The whole output is compared, so a line about a saved backup would fail here.
    EXPECT_EQ(output(), associated(u".new", u"Kv.Doc", USER));
    // The folder may have been created as long as it is empty. Existence is asked first because
    // is_empty throws for a path that is not there.
    EXPECT_FALSE(std::filesystem::exists(folder_) && !std::filesystem::is_empty(folder_));
}

}  // namespace
