// delete, rename and a replacing copy or duplicate end with one note per
// extension of either root that still names the ProgID they removed or
// replaced, with the command that mends it; a ProgID that another root
// still registers leaves nothing loose.
#include "support.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

const char16_t USER[] = u"HKEY_CURRENT_USER";
const char16_t MACHINE[] = u"HKEY_LOCAL_MACHINE";
const char16_t BOTH[] = u"its default value and OpenWithProgids";
const char16_t DEFAULT[] = u"its default value";
const char16_t LIST[] = u"its OpenWithProgids";

void put_ext(RegKey root, std::u16string_view ext, const char16_t* progid, bool is_default, bool is_listed)
{
    std::u16string path = u"Software\\Classes\\" + std::u16string(ext);
    if (is_default)
        put_string(root, path.c_str(), u"", progid);
    else
        put_string(root, path.c_str(), u"Content Type", u"text/plain");
    if (is_listed)
        put_value(root, (path + u"\\OpenWithProgids").c_str(), progid, REG_NONE, {});
}

// Kv.Doc in HKCU alone, Both.Doc in both roots, and the extensions that
// name them in each way, in either root.
void put_world()
{
    put_string(hkcu(), u"Software\\Classes\\Kv.Doc\\shell\\open\\command", u"", u"kv.exe \"%1\"");
    for (RegKey root : {hkcu(), hklm()})
        put_string(root, u"Software\\Classes\\Both.Doc", u"", u"both");
    put_string(hkcu(), u"Software\\Classes\\Plain.Doc", u"", u"plain");
    put_ext(hkcu(), u".kvx", u"Kv.Doc", true, true);
    put_ext(hkcu(), u".kvl", u"Kv.Doc", false, true);
    put_ext(hkcu(), u".k v", u"kv.doc", true, false);
    put_ext(hklm(), u".kvm", u"KV.DOC", true, false);
    put_ext(hkcu(), u".both", u"Both.Doc", true, true);
    put_ext(hkcu(), u".oth", u"Other.Doc", true, true);
}

struct NoteCase {
    const char* name;
    std::vector<const char16_t*> words;
    int status;
    std::u16string output;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

// Every extension that names Kv.Doc, in enumeration order, HKCU first.
std::u16string gone_notes(std::u16string_view progid)
{
    std::u16string p(progid);
    return loose_extension(u".k v", USER, p, DEFAULT, u"kelvarin unassociate HKCU \".k v\" " + p) +
           loose_extension(u".kvl", USER, p, LIST, u"kelvarin unassociate HKCU .kvl " + p) +
           loose_extension(u".kvx", USER, p, BOTH, u"kelvarin unassociate HKCU .kvx " + p) +
           loose_extension(u".kvm", MACHINE, p, DEFAULT, u"kelvarin unassociate HKLM .kvm " + p);
}

std::u16string replaced_notes(std::u16string_view progid)
{
    std::u16string p(progid);
    return replaced_extension(u".k v", USER, p, DEFAULT, u"kelvarin unassociate HKCU \".k v\" " + p) +
           replaced_extension(u".kvl", USER, p, LIST, u"kelvarin unassociate HKCU .kvl " + p) +
           replaced_extension(u".kvx", USER, p, BOTH, u"kelvarin unassociate HKCU .kvx " + p) +
           replaced_extension(u".kvm", MACHINE, p, DEFAULT, u"kelvarin unassociate HKLM .kvm " + p);
}

// clang-format off
const NoteCase CASES[] = {
    {"Delete", {u"delete", u"HKCU", u"Kv.Doc"}, 0, deleted(u"Software\\Classes\\Kv.Doc") + gone_notes(u"Kv.Doc")},
    {"DeleteInOtherCapitals", {u"delete", u"HKCU", u"KV.doc"}, 0,
     deleted(u"Software\\Classes\\KV.doc") + gone_notes(u"KV.doc")},
    // HKLM's Both.Doc still answers for .both.
    {"DeleteWhatTheOtherRootHas", {u"delete", u"HKCU", u"Both.Doc"}, 0, deleted(u"Software\\Classes\\Both.Doc")},
    {"DeleteUnnamed", {u"delete", u"HKCU", u"Plain.Doc"}, 0, deleted(u"Software\\Classes\\Plain.Doc")},
    {"Rename", {u"rename", u"HKCU", u"Kv.Doc", u"Kv.New"}, 0,
     renamed(u"Software\\Classes\\Kv.Doc", u"Software\\Classes\\Kv.New") +
         renamed_extension(u".k v", USER, u"Kv.Doc", DEFAULT, u"Kv.New",
                           u"kelvarin unassociate HKCU \".k v\" Kv.Doc, then kelvarin associate HKCU \".k v\" Kv.New") +
         renamed_extension(u".kvl", USER, u"Kv.Doc", LIST, u"Kv.New", u"kelvarin unassociate HKCU .kvl Kv.Doc") +
         renamed_extension(u".kvx", USER, u"Kv.Doc", BOTH, u"Kv.New",
                           u"kelvarin unassociate HKCU .kvx Kv.Doc, then kelvarin associate HKCU .kvx Kv.New") +
         renamed_extension(u".kvm", MACHINE, u"Kv.Doc", DEFAULT, u"Kv.New",
                           u"kelvarin unassociate HKLM .kvm Kv.Doc, then kelvarin associate HKLM .kvm Kv.New")},
    {"RenameWhatTheOtherRootHas", {u"rename", u"HKCU", u"Both.Doc", u"Both.New"}, 0,
     renamed(u"Software\\Classes\\Both.Doc", u"Software\\Classes\\Both.New")},
    // The new name's old tree is gone, the old name still in HKLM.
    {"RenameOntoANamedProgId", {u"rename", u"HKCU", u"Both.Doc", u"Kv.Doc", u"-force"}, 0,
     renamed(u"Software\\Classes\\Both.Doc", u"Software\\Classes\\Kv.Doc") + replaced_notes(u"Kv.Doc")},
    {"CopyOntoANamedProgId", {u"copy", u"HKCU", u"Both.Doc", u"-force"}, 0,
     copied(u"Both.Doc", u"HKCU", u"HKLM") +
         replaced_extension(u".both", USER, u"Both.Doc", BOTH, u"kelvarin unassociate HKCU .both Both.Doc")},
    {"CopyOntoNothing", {u"copy", u"HKCU", u"Kv.Doc", u"-force"}, 0, copied(u"Kv.Doc", u"HKCU", u"HKLM")},
    {"DuplicateOntoANamedProgId", {u"duplicate", u"HKCU", u"Plain.Doc", u"Kv.Doc", u"-force"}, 0,
     duplicated(u"Software\\Classes\\Plain.Doc", u"Software\\Classes\\Kv.Doc") + replaced_notes(u"Kv.Doc")},
    {"DuplicateOfANamedProgId", {u"duplicate", u"HKCU", u"Kv.Doc", u"Kv.Two"}, 0,
     duplicated(u"Software\\Classes\\Kv.Doc", u"Software\\Classes\\Kv.Two")},
};
// clang-format on

class ExtensionNote : public RegistryTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ExtensionNote, FollowsTheChangeOncePerExtension)
{
    const NoteCase& c = GetParam();
    put_world();
    host_set_administrator(true);
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), c.status);
    EXPECT_EQ(output(), c.output) << narrow(output());
}

INSTANTIATE_TEST_SUITE_P(Commands, ExtensionNote, ::testing::ValuesIn(CASES), CaseName());

// The note only advises: an extension it cannot read gets none, and the
// command's outcome stays its own.
TEST(ExtensionNoteFault, SkipsAnExtensionItCannotRead)
{
    reset_registry();
    console_reset();
    environment_reset();
    environment_set(u"KELVARIN_BACKUPS", u"off");
    put_world();
    memreg_add_fault(
        {RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\.kvl", 0, ANY_INDEX, KEY_READ});
    memreg_add_fault({RegCall::query_value, ERROR_ACCESS_DENIED, u"HKLM\\Software\\Classes\\.kvm"});
    const char16_t* argv[] = {u"kelvarin.exe", u"delete", u"HKCU", u"Kv.Doc"};
    EXPECT_EQ(run_command_line(4, argv), 0);
    EXPECT_EQ(console_output(),
              deleted(u"Software\\Classes\\Kv.Doc") +
                  loose_extension(u".k v", USER, u"Kv.Doc", DEFAULT, u"kelvarin unassociate HKCU \".k v\" Kv.Doc") +
                  loose_extension(u".kvx", USER, u"Kv.Doc", BOTH, u"kelvarin unassociate HKCU .kvx Kv.Doc"))
        << narrow(console_output());
    memreg_clear_faults();
    EXPECT_EQ(memreg_open_handles(), 0u);
}

// Each root's classes key is walked once, however many names are looked
// for: each more extension costs one step of that walk and no other listing.
TEST(ExtensionNoteCost, OnePassOverEachRoot)
{
    constexpr int MORE = 50;
    auto enumerations = [](std::vector<const char16_t*> words, int more) {
        reset_registry();
        console_reset();
        environment_reset();
        environment_set(u"KELVARIN_BACKUPS", u"off");
        put_world();
        for (int i = 0; i < more; ++i) {
            std::string name = ".x" + std::to_string(i);
            put_ext(i % 2 ? hkcu() : hklm(), std::u16string(name.begin(), name.end()), u"Other.Doc", true, true);
        }
        std::vector<const char16_t*> argv{u"kelvarin.exe"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::uint64_t before = memreg_call_count(RegCall::enum_key);
        EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 0);
        return memreg_call_count(RegCall::enum_key) - before;
    };
    for (auto words : {std::vector<const char16_t*>{u"delete", u"HKCU", u"Plain.Doc"},
                       std::vector<const char16_t*>{u"delete", u"HKCU", u"Kv.Doc"},
                       std::vector<const char16_t*>{u"rename", u"HKCU", u"Both.Doc", u"Kv.Doc", u"-force"}}) {
        SCOPED_TRACE(narrow(words[2]));
        EXPECT_EQ(enumerations(words, MORE) - enumerations(words, 0), static_cast<std::uint64_t>(MORE));
    }
    // A ProgID still registered elsewhere is not looked for at all.
    EXPECT_EQ(enumerations({u"delete", u"HKCU", u"Both.Doc"}, MORE),
              enumerations({u"delete", u"HKCU", u"Both.Doc"}, 0));
    EXPECT_EQ(memreg_open_handles(), 0u);
}

}  // namespace
