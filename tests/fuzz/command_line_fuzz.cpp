// Arbitrary command lines, with arbitrary answers on standard input, run
// by the dispatcher over a small registry. Whatever the arguments: no
// crash and no hang, no handle or file left open, status 0 to 3 (4 only
// from check), a refusal (status 1) makes no registry call, and nothing
// changes but the trees the command names, each only in a shape the
// command may leave it in.
// The registry holds links (to a key outside the classes key, to their own
// ProgID, a ProgID that is one): no command may change what they point at,
// and the oracle's dumps show them as links, never following them.
//
// Input: one flags byte (bit 0: the user is no administrator; low four
// bits all set: Windows is too old; bit 4: the host is Wine), then the arguments separated by 00
// bytes, then, after an FF byte, what standard input delivers. Bytes 01
// to 7F are ASCII; 80 is a run (count byte, unit byte: (count + 1) * 8
// units, for over-long arguments); 81 to FE pick from units that fold,
// sort or encode unusually.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/host_native.h"
#include "io/console_native.h"
#include "io/named_lock_native.h"
#include "io/output_file_native.h"
#include "registry/root_key.h"
#include "registry/wine_native.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dump_blocks.h"

namespace {

const char16_t UNUSUAL[] = {0x00E9, 0x00C9, 0x0130, 0x0131, 0x212A, 0x017F, 0x00DF, 0x1E9E, 0xD83D,
                            0xDE00, 0xDBFF, 0xDC00, 0xFFFF, 0xFEFF, 0x2028, 0x0085, 0x00A0, 0x4E2D,
                            0x0410, 0x0430, 0xFF21, 0xFF41, 0x03A3, 0x03C3, 0x03C2, 0x000A, 0x000D};
constexpr std::size_t MAX_ARGUMENTS = 12;

char16_t decode_unit(std::uint8_t byte)
{
    return byte < 0x80 ? byte : UNUSUAL[(byte - 0x81u) % (sizeof(UNUSUAL) / sizeof(UNUSUAL[0]))];
}

struct Input {
    bool administrator = true;
    bool old_windows = false;
    bool wine = false;
    std::vector<std::u16string> words;  // after the program's name
    std::u16string stdin_text;
};

Input decode(const std::uint8_t* data, std::size_t size)
{
    Input input;
    if (size == 0)
        return input;
    input.administrator = (data[0] & 1) == 0;
    input.old_windows = (data[0] & 0x0F) == 0x0F;
    input.wine = (data[0] & 0x10) != 0;
    std::u16string* text = nullptr;
    bool in_stdin = false;
    for (std::size_t i = 1; i < size; ++i) {
        std::uint8_t byte = data[i];
        if (!in_stdin && byte == 0xFF) {
            in_stdin = true;
            text = &input.stdin_text;
            continue;
        }
        if (!in_stdin && (byte == 0x00 || !text)) {
            if (input.words.size() == MAX_ARGUMENTS)
                break;
            input.words.emplace_back();
            text = &input.words.back();
            if (byte == 0x00)
                continue;
        }
        if (byte == 0x80 && i + 2 < size) {
            text->append((data[i + 1] + 1u) * 8, decode_unit(data[i + 2] == 0 ? 'x' : data[i + 2]));
            i += 2;
        } else {
            text->push_back(in_stdin && byte == 0 ? u'\0' : decode_unit(byte));
        }
    }
    return input;
}

const std::u16string CLASSES = u"Software\\Classes\\";
const std::u16string USER = u"\\REGISTRY\\USER\\S-1-5-21-1\\";

void add_link(RegKey root, const std::u16string& path, const std::u16string& target)
{
    if (memreg_add_link(root, path.c_str(), target.c_str()) != ERROR_SUCCESS)
        finding("the fixture could not be built", path);
}

void build_fixture()
{
    put(hkey_current_user(), CLASSES + u"Foo", u"", REG_SZ, utf16_bytes(u"Foo document"));
    put(hkey_current_user(), CLASSES + u"Foo", u"flags", REG_DWORD, {1, 0, 0, 0});
    put(hkey_current_user(), CLASSES + u"Foo", u"bytes", REG_BINARY, {0, 0xff});
    put(hkey_current_user(), CLASSES + u"Foo\\shell\\open\\command", u"", REG_EXPAND_SZ, utf16_bytes(u"foo.exe %1"));
    put(hkey_current_user(), CLASSES + u"Foo\\DefaultIcon", u"", REG_SZ, utf16_bytes(u"foo.exe,1"));
    put(hkey_current_user(), CLASSES + u"Foo.Bar\\sub", u"x", REG_MULTI_SZ, utf16_bytes(u"a"));
    put(hkey_current_user(), CLASSES + u"Bar", u"", REG_SZ, utf16_bytes(u"bar"));
    put(hkey_current_user(), CLASSES + u"*\\shell\\open\\command", u"", REG_SZ, utf16_bytes(u"star.exe"));
    put(hkey_current_user(), CLASSES + u"\u00c9t\u00e9", u"", REG_NONE, {});
    put(hkey_current_user(), u"Software\\Keep", u"k", REG_SZ, utf16_bytes(u"outside the classes"));
    put(hkey_local_machine(), CLASSES + u"Foo\\shell\\open\\command", u"", REG_SZ, utf16_bytes(u"lm foo.exe"));
    put(hkey_local_machine(), CLASSES + u"LmOnly", u"", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    put(hkey_local_machine(), u"Software\\Keep", u"k", REG_DWORD, {2, 0, 0, 0});
    add_link(hkey_current_user(), CLASSES + u"Foo\\ext", USER + u"Software\\Keep");
    add_link(hkey_current_user(), CLASSES + u"Foo.Bar\\loop", USER + CLASSES + u"Foo.Bar");
    add_link(hkey_current_user(), CLASSES + u"*\\up", USER + u"Software");
    add_link(hkey_current_user(), CLASSES + u"Lnk", u"\\REGISTRY\\MACHINE\\Software\\Keep");
    // A copy of Foo.Bar from HKCU would land on its own source.
    add_link(hkey_local_machine(), CLASSES + u"Foo.Bar", USER + CLASSES + u"Foo.Bar");
    add_link(hkey_local_machine(), CLASSES + u"LmLink", USER + CLASSES + u"Foo");
}

bool same_word(std::u16string_view a, std::u16string_view b)
{
    auto fold = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

enum class Shape {
    kept_or_removed,  // delete
    kept_or_copied,   // copy, duplicate: untouched, or the source's tree exactly
    kept_or_command,  // register: untouched, or only the new open command
    kept_or_moved,    // rename: the source at its name, or whole at the new one
    kept_or_linked,   // associate, unassociate: all but the default value and OpenWithProgids untouched
};

// A tree the command names, and what it may become.
struct Named {
    RegKey root;
    std::u16string path;
    Shape shape;
    RegKey source_root;
    std::u16string source;   // copied from, or moved to
    std::u16string command;  // the open command written
};

// The trees that the command line names, by its command word and root.
std::vector<Named> named_trees(const std::vector<std::u16string>& words)
{
    if (words.size() < 3)
        return {};
    RegKey root = same_word(words[1], u"HKLM")   ? hkey_local_machine()
                  : same_word(words[1], u"HKCU") ? hkey_current_user()
                                                 : nullptr;
    if (!root)
        return {};
    RegKey other = root == hkey_local_machine() ? hkey_current_user() : hkey_local_machine();
    const std::u16string& word = words[0];
    std::u16string progid = words.size() > 2 ? CLASSES + words[2] : u"";
    std::u16string second = words.size() > 3 ? CLASSES + words[3] : u"";
    if (same_word(word, u"delete"))
        return {{root, progid, Shape::kept_or_removed, nullptr, u"", u""}};
    if (same_word(word, u"copy"))
        return {{other, progid, Shape::kept_or_copied, root, progid, u""}};
    if (same_word(word, u"register") && words.size() > 3)
        return {{root, progid + u"\\shell\\open\\command", Shape::kept_or_command, nullptr, u"", words[3]}};
    if (same_word(word, u"rename") && words.size() > 3)
        return {{root, progid, Shape::kept_or_moved, nullptr, second, u""}};
    if (same_word(word, u"duplicate") && words.size() > 3)
        return {{root, second, Shape::kept_or_copied, root, progid, u""}};
    if ((same_word(word, u"associate") || same_word(word, u"unassociate")) && words.size() > 3)
        return {{root, progid, Shape::kept_or_linked, nullptr, u"", u""}};
    return {};  // the search and the export change nothing
}

// Only the arguments can bring a line feed into a key name, which would
// break memreg_dump's lines; then the slower dump of escaped names serves.
bool plain_names = true;

std::u16string dump(RegKey root, const std::u16string& path)
{
    return plain_names ? memreg_dump(root, path.c_str()) : safe_dump(root, path);
}

// A copy leaves out every link, and nothing lies below one in a dump.
std::u16string without_links(const std::u16string& dump_text)
{
    std::vector<DumpBlock> kept;
    for (DumpBlock& block : parse_dump(dump_text)) {
        if (block.values.empty() || block.values.front().rfind(u"  link \"", 0) != 0)
            kept.push_back(std::move(block));
    }
    return join_blocks(kept);
}

// An extension's tree without what associate and unassociate may change:
// its default value and the names in OpenWithProgids; a key they made, and
// an empty one, read as none.
std::u16string without_association(const std::u16string& dump_text)
{
    std::vector<DumpBlock> kept;
    for (DumpBlock& block : parse_dump(dump_text)) {
        if (block.folded == memreg_fold_name(u"OpenWithProgids"))
            continue;
        if (block.path.empty())
            std::erase_if(block.values, [](const std::u16string& value) { return value.rfind(u"  \"\" ", 0) == 0; });
        kept.push_back(std::move(block));
    }
    if (kept.size() == 1 && kept.front().values.empty())
        kept.clear();
    return join_blocks(kept);
}

std::u16string shown(const std::u16string& path) { return plain_names ? path : dump_name(path); }

struct State {
    std::u16string hklm;
    std::u16string hkcu;
    std::vector<std::u16string> named;
    std::vector<std::u16string> sources;
};

State state_of(const std::vector<Named>& trees)
{
    State state{dump(hkey_local_machine(), u""), dump(hkey_current_user(), u""), {}, {}};
    for (const Named& tree : trees) {
        state.named.push_back(dump(tree.root, tree.path));
        state.sources.push_back(tree.shape == Shape::kept_or_moved    ? dump(tree.root, tree.source)
                                : tree.shape == Shape::kept_or_copied ? dump(tree.source_root, tree.source)
                                                                      : u"");
    }
    return state;
}

bool shape_holds(const Named& tree, const std::u16string& before, const std::u16string& source,
                 const std::u16string& after, const std::u16string& source_after)
{
    const std::u16string missing = u"missing\n";
    switch (tree.shape) {
    case Shape::kept_or_removed:
        return after == before || after == missing;
    case Shape::kept_or_copied:
        return after == before || after == without_links(source);
    case Shape::kept_or_command:
        return after == before || after == command_dump(tree.command);
    case Shape::kept_or_moved:
        return (after == before && (source_after == source || source_after == missing)) ||
               (after == missing && source_after == before);
    case Shape::kept_or_linked:
        return after == before || without_association(after) == without_association(before);
    }
    return false;
}

std::vector<std::u16string> tops_in(const std::vector<Named>& trees, RegKey root)
{
    std::vector<std::u16string> tops;
    for (const Named& tree : trees) {
        if (tree.root != root)
            continue;
        tops.push_back(shown(tree.path));
        if (tree.shape == Shape::kept_or_moved)
            tops.push_back(shown(tree.source));
    }
    return tops;
}

void check_files(const std::vector<std::u16string>& words, int status)
{
    std::vector<std::filesystem::path> files = current_directory_entries();
    // An export that left part of the tree out still writes its file.
    bool exports = (status == 0 || status == 2) && words.size() == 3 && same_word(words[0], u"export");
    if (files.empty())
        return;
    std::string name = files[0].filename().string();
    if (!exports || files.size() > 1 || !(name.rfind("HKCU_", 0) == 0 || name.rfind("HKLM_", 0) == 0) ||
        !std::filesystem::is_regular_file(files[0]))
        finding("a file that the command may not leave: " + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enter_scratch_directory();
    empty_current_directory();
    Input input = decode(data, size);
    memreg_reset();
    console_reset(input.stdin_text);
    lock_model_reset();
    host_reset();
    host_set_administrator(input.administrator);
    if (input.old_windows)
        host_set_version({10, 0, 16298});
    wine_set_running(input.wine);
    file_set_faults({});
    build_fixture();

    plain_names = true;
    for (const std::u16string& word : input.words)
        plain_names = plain_names && word.find(u'\n') == std::u16string::npos;
    std::vector<Named> trees = named_trees(input.words);
    State before = state_of(trees);
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    for (const std::u16string& word : input.words)
        argv.push_back(word.c_str());
    std::uint64_t calls = memreg_call_count(RegCall::any);
    int status = run_command_line(static_cast<int>(argv.size()), argv.data());
    calls = memreg_call_count(RegCall::any) - calls;
    State after = state_of(trees);

    const std::u16string& output = console_output();
    // 4 is check's answer when it finds problems, and no other command's.
    bool checks = !input.words.empty() && same_word(input.words[0], u"check");
    if (status < 0 || status > 4 || (status == 4 && !checks))
        finding("exit status " + std::to_string(status), output);
    if (memreg_open_handles() != 0)
        finding("registry handles left open", output);
    if (lock_model_held() != 0)
        finding("a change lock left held", output);
    if (file_open_count() != 0)
        finding("a file left open", output);
    if (output.empty())
        finding("nothing printed");
    if (status == 1 && calls != 0)
        finding("a refusal that made registry calls", output);
    check_files(input.words, status);
    if (status == 1 && (after.hklm != before.hklm || after.hkcu != before.hkcu))
        finding("a refusal that changed the registry", output);
    for (RegKey root : {hkey_local_machine(), hkey_current_user()}) {
        const std::u16string& was = root == hkey_local_machine() ? before.hklm : before.hkcu;
        const std::u16string& is = root == hkey_local_machine() ? after.hklm : after.hkcu;
        std::vector<std::u16string> tops = tops_in(trees, root);
        if (outside(is, tops, &was) != outside(was, tops))
            finding("a change outside the trees the command names", output);
    }
    for (std::size_t i = 0; i < trees.size(); ++i) {
        if (!shape_holds(trees[i], before.named[i], before.sources[i], after.named[i], after.sources[i]))
            finding("a named tree left in a shape the command may not leave it in", output);
    }
    return 0;
}
