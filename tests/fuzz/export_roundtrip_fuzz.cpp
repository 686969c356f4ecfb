// Arbitrary keys and values below one ProgID, exported and read back with
// the tests' own .reg reader: the file must give back every key and every
// value with its name, type and bytes, in enumeration order, and nothing
// else. A name with a CR or LF has no form in a .reg file: the export
// leaves such a value, or such a subkey with its tree, out with a message,
// and so does the expected contents here.
//
// Input: a flags byte (bit 0: the ProgID's name comes from the input),
// then operations, each a byte: 0 opens a new subkey of the current key
// (name follows), 1 goes back up a level, 2 sets a value (name, type byte,
// length byte, data bytes), 3 sets a REG_SZ value holding text (name, then
// the text as a name). A name is a length byte (FF: the longest name the
// registry takes) and one byte per unit: 01 to 7F ASCII, 80 to DF units
// that are unusual, E0 to FF a raw unit from the next two bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classes/key_path.h"
#include "commands/commands.h"
#include "io/console_native.h"
#include "io/environment_native.h"
#include "io/output_file_native.h"
#include "regfile/restore_file.h"
#include "regfile/writer.h"
#include "registry/root_key.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/reg_reader.h"

namespace {

const char16_t UNUSUAL[] = {u'\\',  u'"',   u'[',   u']',   u'=',   u'@',   u';',   u' ',   0x0009,
                            0x000A, 0x000D, 0x00E9, 0x0130, 0x212A, 0xD83D, 0xDE00, 0xDC00, 0xFFFF,
                            0xFEFF, 0x2028, 0x0085, 0x4E2D, 0x0001, 0x007F, u'%',   u',',   u':'};
const std::uint32_t TYPES[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                               REG_DWORD, REG_MULTI_SZ, REG_QWORD,     0x12345678u};
constexpr std::size_t PROGID_UNITS = 60;  // its file name stays within a Linux name's 255 bytes
constexpr std::size_t MAX_DEPTH = 200;    // below the ProgID's key

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool done() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

char16_t read_unit(Bytes& in)
{
    std::uint8_t byte = in.next();
    if (byte >= 0xE0)
        return static_cast<char16_t>(in.next() | in.next() << 8);
    if (byte >= 0x80)
        return UNUSUAL[(byte - 0x80u) % (sizeof(UNUSUAL) / sizeof(UNUSUAL[0]))];
    return byte == 0 ? u'x' : byte;
}

// NUL ends a name at the registry's interface; a key name holds no
// backslash. Both become '_'.
std::u16string read_name(Bytes& in, std::size_t longest, bool key)
{
    std::uint8_t length = in.next();
    std::u16string name;
    if (length == 0xFF) {
        name.assign(longest, read_unit(in));
    } else {
        for (std::uint8_t i = 0; i < length && !in.done(); ++i)
            name.push_back(read_unit(in));
        if (name.size() > longest)
            name.resize(longest);
    }
    for (char16_t& unit : name) {
        if (unit == 0 || (key && unit == u'\\'))
            unit = u'_';
    }
    if (key && name.empty())
        name = u"k";
    return name;
}

// Builds the ProgID's tree from the operations; the keys stay open on a
// stack and are closed before the export.
void build_tree(Bytes& in, RegKey top)
{
    std::vector<RegKey> stack{top};
    while (!in.done()) {
        std::uint8_t op = in.next() % 4;
        if (op == 0 && stack.size() < MAX_DEPTH) {
            std::u16string name = read_name(in, MAX_KEY_NAME, true);
            RegKey child;
            if (reg_create_key(stack.back(), name.c_str(), KEY_ALL_ACCESS, &child) != ERROR_SUCCESS)
                finding("a key could not be created", name);
            stack.push_back(child);
        } else if (op == 1 && stack.size() > 1) {
            reg_close_key(stack.back());
            stack.pop_back();
        } else if (op == 2 || op == 3) {
            std::u16string name = read_name(in, MAX_VALUE_NAME, false);
            std::uint32_t type = REG_SZ;
            std::vector<std::uint8_t> data;
            if (op == 2) {
                type = TYPES[in.next() % (sizeof(TYPES) / sizeof(TYPES[0]))];
                for (std::uint8_t length = in.next(); length > 0 && !in.done(); --length)
                    data.push_back(in.next());
            } else {
                data = utf16_bytes(read_name(in, 2000, false));
            }
            if (reg_set_value(stack.back(), name.c_str(), type, data.data(), static_cast<std::uint32_t>(data.size())) !=
                ERROR_SUCCESS)
                finding("a value could not be set", name);
        }
    }
    while (stack.size() > 1) {
        reg_close_key(stack.back());
        stack.pop_back();
    }
}

bool breaks_line(std::u16string_view name) { return name.find_first_of(u"\r\n") != std::u16string_view::npos; }

// One line per key and per value, in the order a walk by index meets them.
void append_key(std::u16string& out, const std::u16string& path) { out += u"[" + path + u"]\n"; }

void append_value(std::u16string& out, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
                  std::size_t size)
{
    out += u"  " + std::u16string(name) + u"\x01" + std::u16string(1, char16_t(type >> 16)) +
           std::u16string(1, char16_t(type & 0xFFFF)) + u"\x01" + hex_text(data, size) + u"\n";
}

// The tree as the registry holds it, less the items no .reg file can hold.
void expect_key(RegKey key, const std::u16string& path, std::u16string& out)
{
    walk_tree(
        key, path,
        [&](const std::u16string& key_path, RegKey) {
            append_key(out, key_path);
            return true;
        },
        [&](std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::size_t size) {
            if (!breaks_line(name))
                append_value(out, name, type, data, size);
        },
        [](const std::u16string& name) { return !breaks_line(name); });
}

std::u16string file_tree(const RegFileContents& contents)
{
    std::u16string out;
    for (const RegFileKey& key : contents.keys) {
        append_key(out, key.path);
        for (const RegFileValue& value : key.values)
            append_value(out, value.name, value.type, value.data.data(), value.data.size());
    }
    return out;
}

bool starts_with(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::u16string_view text, std::u16string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The console may show one message per item left out, then the success
// message, and nothing else.
void check_output(const std::u16string& output, const std::u16string& progid)
{
    const std::u16string success = u"Successfully exported " + progid + u" from HKEY_CURRENT_USER to ";
    const std::u16string_view left_out = u": its name holds a line break, which an export file cannot hold.";
    std::u16string_view rest = output;
    if (rest.empty() || rest.back() != u'\n')
        finding("the export's output does not end with a line end", output);
    while (!rest.empty()) {
        std::size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (rest.empty()
                ? !starts_with(line, success)
                : !((starts_with(line, u"Skipped a value of ") || starts_with(line, u"Skipped a subkey of ")) &&
                    ends_with(line, left_out)))
            finding("the export printed a failure", output);
    }
}

// The file restores what it was exported from, in place of a removed tree.
void check_restore(const std::string& bytes, const std::u16string& top_path, const std::u16string& expected)
{
    RestoreTree tree;
    RestoreRefusal refusal;
    if (!read_restore_file(bytes, tree, refusal))
        finding("restore refuses the export's own file", refusal.reason);
    if (reg_delete_tree(hkey_current_user(), top_path.c_str()) != ERROR_SUCCESS)
        finding("the exported tree could not be removed", top_path);
    // The command reads its file itself, twice: hand it the export's bytes.
    {
        std::ofstream out("export.reg", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    console_reset();
    RestoreInput input;
    Outcome failed;
    if (!read_restore(u"export.reg", input, failed))
        finding("restore refuses the export's own file", console_output());
    Outcome outcome = restore_progid(input, false);
    if (outcome.result != Result::done)
        finding("the restore failed", console_output());
    RegKey top;
    if (reg_open_key(hkey_current_user(), top_path.c_str(), KEY_READ, &top) != ERROR_SUCCESS)
        finding("the restored ProgID cannot be opened", console_output());
    std::u16string restored;
    expect_key(top, u"HKEY_CURRENT_USER\\" + top_path, restored);
    reg_close_key(top);
    if (restored != expected)
        finding("the restore does not give back the tree", u"expected:\n" + expected + u"restored:\n" + restored);
    if (memreg_open_handles() != 0)
        finding("registry handles left open by the restore", console_output());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enter_scratch_directory();
    empty_current_directory();
    memreg_reset();
    console_reset();
    file_set_faults({});
    environment_reset();
    environment_set(u"KELVARIN_BACKUPS", u"off");
    Bytes in{data, size};
    std::u16string progid = u"Fz";
    if (in.next() & 1) {
        progid = read_name(in, PROGID_UNITS, true);
        if (breaks_line(progid))
            progid = u"Fz";
    }
    const std::u16string top_path = std::u16string(CLASSES_PATH) + u"\\" + progid;
    RegKey top;
    if (reg_create_key(hkey_current_user(), top_path.c_str(), KEY_ALL_ACCESS, &top) != ERROR_SUCCESS)
        finding("the ProgID's key could not be created", progid);
    build_tree(in, top);
    std::u16string expected;
    expect_key(top, u"HKEY_CURRENT_USER\\" + top_path, expected);
    reg_close_key(top);

    export_progid(root_hkcu(), progid.c_str());
    const std::u16string& output = console_output();
    if (memreg_open_handles() != 0)
        finding("registry handles left open", output);
    if (file_open_count() != 0)
        finding("the export file left open", output);
    check_output(output, progid);
    std::vector<std::filesystem::path> files = current_directory_entries();
    if (files.size() != 1)
        finding("not exactly one file in the current directory", output);
    std::ifstream stream(files[0], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    RegFileContents contents = read_reg_file(bytes);
    if (!contents.error.empty())
        finding("the file is not a .reg file the importer reads: " + contents.error);
    std::u16string read_back = file_tree(contents);
    if (read_back != expected)
        finding("the file does not give back the tree", u"expected:\n" + expected + u"read back:\n" + read_back);
    check_restore(bytes, top_path, expected);
    return 0;
}
