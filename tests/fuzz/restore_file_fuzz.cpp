// Arbitrary bytes to the restore reader. Read in pieces of 2 and 3 bytes
// it must give the same record or refusal as in one piece. A refused file
// needs only a reason; an accepted record must hold its shape (parents first, depths,
// names, no name twice), and written back in the export's own lines it
// must read back as the same record. Then the bytes go to the restore
// command over a small registry: a refusal changes nothing, and a restore
// changes nothing outside the ProgID it names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fstream>

#include "app/dispatcher.h"
#include "app/host_native.h"
#include "classes/key_path.h"
#include "io/console_native.h"
#include "io/environment_native.h"
#include "io/input_file_native.h"
#include "io/named_lock_native.h"
#include "io/output_file_native.h"
#include "regfile/restore_file.h"
#include "regfile/writer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dump_blocks.h"

namespace {

// Whether two of the names are one name, as the registry compares them.
template <typename Name>
bool has_repeat(std::size_t count, Name name)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return reg_compare_key_names(name(a), name(b)) < 0; });
    for (std::size_t i = 1; i < count; ++i) {
        if (reg_compare_key_names(name(order[i - 1]), name(order[i])) == 0)
            return true;
    }
    return false;
}

void check_key(const RestoreTree& tree, std::size_t index)
{
    const RestoreKey& key = tree.keys[index];
    if (key.name.empty() || key.name.size() > MAX_KEY_NAME || key.name.find(u'\\') != std::u16string::npos)
        finding("a key name the registry cannot hold", key.name);
    if (index != 0 && (key.parent >= index || key.depth != tree.keys[key.parent].depth + 1))
        finding("a key's parent or depth is wrong", key.name);
    for (std::size_t child : key.children) {
        if (child <= index || child >= tree.keys.size() || tree.keys[child].parent != index)
            finding("a child list names a key that is not a child", key.name);
    }
    if (!std::is_sorted(key.children.begin(), key.children.end()))
        finding("children out of the file's order", key.name);
    if (has_repeat(key.children.size(), [&](std::size_t i) { return tree.keys[key.children[i]].name; }))
        finding("a subkey name appears twice", key.name);
    if (has_repeat(key.values.size(), [&](std::size_t i) { return key.values[i].name; }))
        finding("a value name appears twice", key.name);
    for (const RestoreValue& value : key.values) {
        if (value.name.size() > MAX_VALUE_NAME)
            finding("a value name the registry cannot hold", key.name);
    }
}

void check_shape(const RestoreTree& tree)
{
    if (tree.root != &root_hkcu() && tree.root != &root_hklm())
        finding("an accepted record has no root");
    if (tree.keys.empty() || tree.keys[0].parent != SIZE_MAX || tree.keys[0].depth != 0 ||
        tree.keys[0].name != tree.progid || !progid_path_fits(tree.progid))
        finding("the first key is not the ProgID's", tree.progid);
    std::size_t linked = 0;
    for (std::size_t i = 0; i < tree.keys.size(); ++i) {
        check_key(tree, i);
        linked += tree.keys[i].children.size();
    }
    if (linked + 1 != tree.keys.size())
        finding("a key is missing from its parent's children");
}

// The record in the export's lines.
std::string write_back(const RestoreTree& tree)
{
    std::vector<std::u16string> paths(tree.keys.size());
    std::u16string text = u"Windows Registry Editor Version 5.00\n\n";
    for (std::size_t i = 0; i < tree.keys.size(); ++i) {
        const RestoreKey& key = tree.keys[i];
        paths[i] = i == 0 ? std::u16string(tree.root->long_name) + u"\\" + CLASSES_PATH + u"\\" + key.name
                          : paths[key.parent] + u"\\" + key.name;
        text += u"[" + paths[i] + u"]\n";
        for (const RestoreValue& value : key.values)
            append_value_line(text, value.name, value.type, value.data.data(),
                              static_cast<std::uint32_t>(value.data.size()));
        text += u"\n";
    }
    std::string bytes("\xFF\xFE", 2);
    encode_utf16le(bytes, text);
    return bytes;
}

bool same_records(const RestoreTree& a, const RestoreTree& b)
{
    if (a.root != b.root || a.progid != b.progid || a.keys.size() != b.keys.size())
        return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
        const RestoreKey& x = a.keys[i];
        const RestoreKey& y = b.keys[i];
        if (x.name != y.name || x.parent != y.parent || x.depth != y.depth || x.children != y.children ||
            x.values.size() != y.values.size())
            return false;
        for (std::size_t v = 0; v < x.values.size(); ++v) {
            if (x.values[v].name != y.values[v].name || x.values[v].type != y.values[v].type ||
                x.values[v].data != y.values[v].data)
                return false;
        }
    }
    return true;
}

// Both roots, each with neighbours of the names a fuzzed file tends to use.
void build_registry()
{
    memreg_reset();
    console_reset();
    lock_model_reset();
    host_reset();
    file_set_faults({});
    input_set_faults({});
    environment_reset();
    environment_set(u"KELVARIN_BACKUPS", u"off");
    for (RegKey root : {hkey_current_user(), hkey_local_machine()}) {
        put(root, u"Software\\Classes\\A", u"", REG_SZ, utf16_bytes(u"neighbour"));
        put(root, u"Software\\Classes\\A\\shell\\open\\command", u"", REG_SZ, utf16_bytes(u"a.exe"));
        put(root, u"Software\\Classes\\Ab", u"x", REG_DWORD, {1, 0, 0, 0});
        put(root, u"Software\\Other", u"", REG_SZ, utf16_bytes(u"outside"));
    }
}

// The restore command on the file: the registry outside the ProgID (all of
// it after a refusal) is as it was, and no handle or file stays open.
void check_command(std::string_view bytes, const RestoreTree* tree)
{
    enter_scratch_directory();
    build_registry();
    std::ofstream("fuzz.reg", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::u16string> tops;
    if (tree)
        tops.push_back(std::u16string(CLASSES_PATH) + u"\\" + tree->progid);
    std::u16string user = memreg_dump(hkey_current_user(), u"");
    std::u16string machine = memreg_dump(hkey_local_machine(), u"");
    const char16_t* argv[] = {u"kelvarin.exe", u"restore", u"fuzz.reg", u"-force"};
    int status = run_command_line(4, argv);
    if (!tree && status != 1)
        finding("a refused file did not exit 1", console_output());
    if (tree && status != 0 && status != 2)
        finding("a restore exited neither 0 nor 2", console_output());
    std::u16string user_after = memreg_dump(hkey_current_user(), u"");
    std::u16string machine_after = memreg_dump(hkey_local_machine(), u"");
    if (outside(user_after, tops, &user) != outside(user, tops) ||
        outside(machine_after, tops, &machine) != outside(machine, tops))
        finding("the restore changed the registry outside its ProgID", console_output());
    if (memreg_open_handles() != 0 || file_open_count() != 0 || input_open_count() != 0)
        finding("a handle or a file left open", console_output());
}

// Boundaries inside units, between a CR and its LF, inside hex pairs and
// escapes: none may change what is read.
void check_pieces(std::string_view bytes, bool accepted, const RestoreTree& tree, const RestoreRefusal& refusal)
{
    for (std::size_t piece : {2, 3}) {
        RestoreTree small;
        RestoreRefusal small_refusal;
        if (read_restore_file(bytes, small, small_refusal, piece) != accepted)
            finding("small pieces change whether the file is accepted", refusal.reason);
        if (accepted && !same_records(tree, small))
            finding("small pieces change the record", tree.progid);
        if (!accepted && (small_refusal.line != refusal.line || small_refusal.reason != refusal.reason))
            finding("small pieces change the refusal", small_refusal.reason);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RestoreTree tree;
    RestoreRefusal refusal;
    bool accepted = read_restore_file(bytes, tree, refusal);
    check_pieces(bytes, accepted, tree, refusal);
    if (!accepted) {
        // The record is the reader's scratch then; only the refusal counts.
        if (refusal.reason.empty() || refusal.reason.back() == u'.')
            finding("a refusal without a proper reason", refusal.reason);
        if (refusal.line > size)
            finding("a refusal blames a line the file cannot have");
        check_command(bytes, nullptr);
        return 0;
    }
    check_shape(tree);
    RestoreTree again;
    if (!read_restore_file(write_back(tree), again, refusal))
        finding("the export's lines of an accepted record are refused", refusal.reason);
    if (!same_records(tree, again))
        finding("the export's lines of an accepted record read back differently", tree.progid);
    check_command(bytes, &tree);
    return 0;
}
