// The strict reader of a file to restore. Units are decoded from the bytes
// where they are read, lines are found one at a time, and every unit is
// looked at a bounded number of times, so a hostile file costs no more
// than its size (duplicates are found by sorting, not by pairs).
#include "export/restore_file.h"

#include <algorithm>

#include "progid/key_path.h"
#include "registry/registry.h"
#include "text/text.h"

namespace {

constexpr char16_t HEADER[] = u"Windows Registry Editor Version 5.00";
constexpr std::size_t NO_PARENT = static_cast<std::size_t>(-1);

// The file's UTF-16LE units after the byte-order mark.
struct Units {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;

    char16_t operator[](std::size_t i) const { return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); }
};

// One line without its line end: units [begin, end).
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
};

enum class LineRead { line, end, cut, lone_cr, nul };

struct Reader {
    Units text;
    std::size_t next = 0;  // where the next line starts
    std::size_t line = 0;  // the number of the line read last
    RestoreTree& tree;
    RestoreRefusal& refusal;
    std::vector<std::size_t> path;         // the keys from the ProgID's to the last key line's
    std::vector<std::size_t> key_lines;    // each key's line
    std::vector<std::size_t> value_lines;  // each value's line, of the last key
    bool in_key = false;                   // the last key's block has not ended
    bool after_empty = false;              // the line before was empty
};

bool refuse(Reader& reader, std::size_t line, std::u16string reason)
{
    reader.refusal.line = line;
    reader.refusal.reason = std::move(reason);
    return false;
}

std::u16string text_of(const Units& text, std::size_t begin, std::size_t end)
{
    std::u16string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        out.push_back(text[i]);
    return out;
}

LineRead read_line(Reader& reader, Line& line)
{
    const Units& text = reader.text;
    if (reader.next == text.size)
        return LineRead::end;
    ++reader.line;
    line.begin = reader.next;
    for (std::size_t i = reader.next; i < text.size; ++i) {
        char16_t unit = text[i];
        if (unit == u'\0')
            return LineRead::nul;
        if (unit == u'\r' && i + 1 < text.size && text[i + 1] != u'\n')
            return LineRead::lone_cr;
        if (unit == u'\n') {
            line.end = i > line.begin && text[i - 1] == u'\r' ? i - 1 : i;
            reader.next = i + 1;
            return LineRead::line;
        }
    }
    return LineRead::cut;
}

// A line read, or false with the refusal; `at_end` tells of the file's end.
bool next_line(Reader& reader, Line& line, bool& at_end)
{
    LineRead read = read_line(reader, line);
    at_end = read == LineRead::end;
    if (read == LineRead::cut)
        return refuse(reader, reader.line, u"the file ends in the middle of a line");
    if (read == LineRead::lone_cr)
        return refuse(reader, reader.line, u"the line holds a carriage return that no line feed follows");
    if (read == LineRead::nul)
        return refuse(reader, reader.line, u"the line holds a NUL character");
    return true;
}

bool is_hex_digit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

unsigned hex_value(char16_t unit)
{
    if (unit <= u'9')
        return unit - u'0';
    return (fold_ascii(unit) - u'a') + 10;
}

bool same_names(const std::u16string& a, const std::u16string& b) { return reg_compare_key_names(a, b) == 0; }

// The index among `names(i)` for i < count of the first one, in file order,
// whose name an earlier one already has; count when none.
template <typename Name>
std::size_t first_repeat(std::size_t count, Name name)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int relation = reg_compare_key_names(name(a), name(b));
        return relation != 0 ? relation < 0 : a < b;
    });
    std::size_t first = count;
    for (std::size_t i = 1; i < count; ++i) {
        if (same_names(name(order[i - 1]), name(order[i])))
            first = std::min(first, order[i]);
    }
    return first;
}

std::u16string key_text(const Reader& reader, std::size_t index)
{
    std::vector<std::size_t> chain;
    for (std::size_t at = index; at != NO_PARENT; at = reader.tree.keys[at].parent)
        chain.push_back(at);
    std::u16string text(reader.tree.root->long_name);
    text.append(u"\\").append(CLASSES_PATH);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        text.append(u"\\").append(reader.tree.keys[*at].name);
    return text;
}

// The last key's block has ended: its values must differ.
bool end_values(Reader& reader)
{
    reader.in_key = false;
    const std::vector<RestoreValue>& values = reader.tree.keys[reader.path.back()].values;
    std::size_t repeat =
        first_repeat(values.size(), [&](std::size_t i) -> const std::u16string& { return values[i].name; });
    if (repeat == values.size())
        return true;
    const std::u16string& name = values[repeat].name;
    std::u16string reason = name.empty() ? u"the default value" : u"the value \"" + name + u"\"";
    return refuse(reader, reader.value_lines[repeat], reason + u" appears twice in its key");
}

// The key leaves the path: its subkeys are all known and must differ.
bool end_children(Reader& reader, std::size_t key)
{
    const std::vector<std::size_t>& children = reader.tree.keys[key].children;
    std::size_t repeat = first_repeat(
        children.size(), [&](std::size_t i) -> const std::u16string& { return reader.tree.keys[children[i]].name; });
    if (repeat == children.size())
        return true;
    std::size_t child = children[repeat];
    return refuse(reader, reader.key_lines[child], u"the key " + key_text(reader, child) + u" appears twice");
}

// Leaves keys of the path until `depth` keys are left.
bool leave_path(Reader& reader, std::size_t depth)
{
    while (reader.path.size() > depth) {
        if (!end_children(reader, reader.path.back()))
            return false;
        reader.path.pop_back();
    }
    return true;
}

// The components between '[' and ']', each checked for its shape.
bool split_key_line(Reader& reader, std::u16string_view path, std::vector<std::u16string_view>& parts)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'\\')
            continue;
        if (i == start)
            return refuse(reader, reader.line, u"the key line holds an empty key name");
        if (i - start > MAX_KEY_NAME)
            return refuse(reader, reader.line, u"a key name is longer than 255 characters");
        parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return true;
}

const RootKey* root_named(std::u16string_view name)
{
    if (equals_ignore_case(name, root_hkcu().long_name))
        return &root_hkcu();
    if (equals_ignore_case(name, root_hklm().long_name))
        return &root_hklm();
    return nullptr;
}

bool below_classes(const std::vector<std::u16string_view>& parts)
{
    return parts.size() >= 4 && root_named(parts[0]) && reg_same_key_name(parts[1], u"Software") &&
           reg_same_key_name(parts[2], u"Classes");
}

std::size_t add_key(Reader& reader, std::u16string_view name, std::size_t parent)
{
    std::size_t index = reader.tree.keys.size();
    std::size_t depth = parent == NO_PARENT ? 0 : reader.tree.keys[parent].depth + 1;
    reader.tree.keys.push_back(RestoreKey{std::u16string(name), parent, depth, {}, {}});
    reader.key_lines.push_back(reader.line);
    if (parent != NO_PARENT)
        reader.tree.keys[parent].children.push_back(index);
    reader.path.push_back(index);
    reader.in_key = true;
    reader.value_lines.clear();
    return index;
}

bool first_key(Reader& reader, const std::vector<std::u16string_view>& parts, std::u16string_view path)
{
    if (parts.size() > 4)
        return refuse(reader, reader.line, u"the key " + std::u16string(path) + u" comes before its parent");
    if (!progid_path_fits(parts[3], {}))
        return refuse(reader, reader.line, u"the ProgID " + std::u16string(parts[3]) + u" is too long");
    reader.tree.root = root_named(parts[0]);
    reader.tree.progid = std::u16string(parts[3]);
    add_key(reader, parts[3], NO_PARENT);
    return true;
}

// A later key: a child of the last key line's key or of one of its parents.
bool later_key(Reader& reader, const std::vector<std::u16string_view>& parts, std::u16string_view path)
{
    if (root_named(parts[0]) != reader.tree.root || !reg_same_key_name(parts[3], reader.tree.progid))
        return refuse(reader, reader.line,
                      u"the key " + std::u16string(path) + u" lies outside the ProgID " + reader.tree.progid);
    if (parts.size() == 4)
        return refuse(reader, reader.line, u"the key " + std::u16string(path) + u" appears twice");
    std::size_t depth = parts.size() - 4;  // the new key's
    bool on_path = reader.path.size() >= depth;
    for (std::size_t i = 1; on_path && i < depth; ++i)
        on_path = reg_same_key_name(parts[3 + i], reader.tree.keys[reader.path[i]].name);
    if (!on_path)
        return refuse(reader, reader.line, u"the key " + std::u16string(path) + u" comes before its parent");
    if (!leave_path(reader, depth))
        return false;
    add_key(reader, parts.back(), reader.path.back());
    return true;
}

bool key_line(Reader& reader, const Line& line)
{
    const Units& text = reader.text;
    if (line.end - line.begin >= 2 && text[line.begin + 1] == u'-')
        return refuse(reader, reader.line, u"deletion lines are not restored");
    if (line.end - line.begin < 2 || text[line.end - 1] != u']')
        return refuse(reader, reader.line, u"the key line does not end with ']'");
    if (!reader.after_empty)
        return refuse(reader, reader.line, u"the key line does not follow an empty line");
    std::u16string path = text_of(text, line.begin + 1, line.end - 1);
    std::vector<std::u16string_view> parts;
    if (!split_key_line(reader, path, parts))
        return false;
    if (!below_classes(parts))
        return refuse(reader, reader.line,
                      u"the key " + path +
                          u" lies outside HKEY_CURRENT_USER\\Software\\Classes and "
                          u"HKEY_LOCAL_MACHINE\\Software\\Classes");
    if (reader.tree.keys.empty())
        return first_key(reader, parts, path);
    return later_key(reader, parts, path);
}

// A quoted string from `at` (on its opening quote) to its closing quote;
// `at` ends after the closing quote.
bool quoted(Reader& reader, const Line& line, std::size_t& at, std::u16string& out)
{
    const Units& text = reader.text;
    for (++at; at < line.end; ++at) {
        char16_t unit = text[at];
        if (unit == u'"') {
            ++at;
            return true;
        }
        if (unit == u'\\') {
            if (at + 1 == line.end || (text[at + 1] != u'\\' && text[at + 1] != u'"'))
                return refuse(reader, reader.line, u"a backslash in a quoted string escapes neither '\\' nor '\"'");
            unit = text[++at];
        }
        out.push_back(unit);
    }
    return refuse(reader, reader.line, u"a quoted string has no closing double quote");
}

// Up to 8 hexadecimal digits at `at`, then `end_unit` (or the line's end
// when it is 0); `at` ends on it.
bool hex_number(const Reader& reader, const Line& line, std::size_t& at, char16_t end_unit, std::uint32_t& number)
{
    std::size_t start = at;
    number = 0;
    while (at < line.end && at - start < 9 && is_hex_digit(reader.text[at]))
        number = (number << 4) | hex_value(reader.text[at++]);
    std::size_t digits = at - start;
    bool ended = end_unit == 0 ? at == line.end : at < line.end && reader.text[at] == end_unit;
    return digits >= 1 && digits <= 8 && ended;
}

// The bytes of a hex list on one line, from `at`; `more` tells that the list
// goes on at the next line.
bool hex_bytes(Reader& reader, const Line& line, std::size_t at, std::vector<std::uint8_t>& data, bool& more)
{
    const Units& text = reader.text;
    more = false;
    for (;;) {
        if (line.end - at < 2 || !is_hex_digit(text[at]) || !is_hex_digit(text[at + 1]))
            return false;
        data.push_back(static_cast<std::uint8_t>(hex_value(text[at]) << 4 | hex_value(text[at + 1])));
        at += 2;
        if (at == line.end)
            return true;
        if (text[at] != u',' || ++at == line.end)
            return false;
        if (text[at] == u'\\' && at + 1 == line.end) {
            more = true;
            return true;
        }
    }
}

bool hex_list(Reader& reader, const Line& first, std::size_t at, std::vector<std::uint8_t>& data)
{
    std::size_t value_line = reader.line;
    if (at == first.end)
        return true;
    data.reserve((first.end - at + 1) / 3);
    Line line = first;
    for (;;) {
        bool more = false;
        if (!hex_bytes(reader, line, at, data, more))
            return refuse(reader, value_line, u"the hex list is not two-digit bytes separated by commas");
        if (!more)
            return true;
        bool at_end = false;
        if (!next_line(reader, line, at_end)) {
            reader.refusal.line = value_line;  // the value's line is to blame
            return false;
        }
        if (at_end)
            return refuse(reader, value_line, u"the file ends in the middle of a value");
        at = line.begin;
        while (at < line.end && (reader.text[at] == u' ' || reader.text[at] == u'\t'))
            ++at;
    }
}

bool starts_with(const Reader& reader, const Line& line, std::size_t at, std::u16string_view word)
{
    if (line.end - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (reader.text[at + i] != word[i])
            return false;
    }
    return true;
}

bool string_data(Reader& reader, const Line& line, std::size_t at, RestoreValue& value)
{
    std::u16string data;
    if (!quoted(reader, line, at, data))
        return false;
    if (at != line.end)
        return refuse(reader, reader.line, u"text follows the value on its line");
    value.type = REG_SZ;
    value.data.reserve(2 * data.size() + 2);
    for (char16_t unit : data) {
        value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    value.data.insert(value.data.end(), {0, 0});
    return true;
}

bool dword_data(Reader& reader, const Line& line, std::size_t at, RestoreValue& value)
{
    std::uint32_t number = 0;
    if (!hex_number(reader, line, at, 0, number))
        return refuse(reader, reader.line, u"a dword value is not 1 to 8 hexadecimal digits");
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i)
        value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return true;
}

bool typed_hex_data(Reader& reader, const Line& line, std::size_t at, RestoreValue& value)
{
    if (!hex_number(reader, line, at, u')', value.type) || !starts_with(reader, line, at, u"):"))
        return refuse(reader, reader.line, u"the type of a hex value is not 1 to 8 hexadecimal digits in \"hex(N):\"");
    return hex_list(reader, line, at + 2, value.data);
}

// The data after '=': the value's type and bytes.
bool value_data(Reader& reader, const Line& line, std::size_t at, RestoreValue& value)
{
    if (at < line.end && reader.text[at] == u'-')
        return refuse(reader, reader.line, u"deletion lines are not restored");
    if (at < line.end && reader.text[at] == u'"')
        return string_data(reader, line, at, value);
    if (starts_with(reader, line, at, u"dword:"))
        return dword_data(reader, line, at + 6, value);
    if (starts_with(reader, line, at, u"hex:")) {
        value.type = REG_BINARY;
        return hex_list(reader, line, at + 4, value.data);
    }
    if (starts_with(reader, line, at, u"hex("))
        return typed_hex_data(reader, line, at + 4, value);
    return refuse(reader, reader.line, u"the value's data is not a quoted string, dword: or hex");
}

bool value_line(Reader& reader, const Line& line)
{
    if (reader.tree.keys.empty())
        return refuse(reader, reader.line, u"a value line comes before any key line");
    if (!reader.in_key)
        return refuse(reader, reader.line, u"a value line comes after the empty line that ends its key");
    std::size_t first_line = reader.line;
    RestoreValue value{{}, 0, {}};
    std::size_t at = line.begin + 1;
    if (reader.text[line.begin] == u'"') {
        at = line.begin;
        if (!quoted(reader, line, at, value.name))
            return false;
    }
    if (value.name.size() > MAX_VALUE_NAME)
        return refuse(reader, reader.line, u"a value name is longer than 16383 characters");
    if (at == line.end || reader.text[at] != u'=')
        return refuse(reader, reader.line, u"the value's name is not followed by '='");
    if (!value_data(reader, line, at + 1, value))
        return false;
    reader.tree.keys[reader.path.back()].values.push_back(std::move(value));
    reader.value_lines.push_back(first_line);
    return true;
}

bool body_line(Reader& reader, const Line& line)
{
    if (line.begin == line.end) {
        bool ended = !reader.in_key || end_values(reader);
        reader.after_empty = true;
        return ended;
    }
    char16_t first = reader.text[line.begin];
    bool result = false;
    if (first == u'[')
        result = key_line(reader, line);
    else if (first == u'"' || first == u'@')
        result = value_line(reader, line);
    else
        return refuse(reader, reader.line, u"the line is not a key line or a value line");
    reader.after_empty = false;
    return result;
}

bool header_line(Reader& reader)
{
    Line line;
    bool at_end = false;
    if (!next_line(reader, line, at_end))
        return false;
    if (at_end || text_of(reader.text, line.begin, line.end) != HEADER)
        return refuse(reader, 1, u"the first line is not \"Windows Registry Editor Version 5.00\"");
    return true;
}

bool read_body(Reader& reader)
{
    if (!header_line(reader))
        return false;
    for (;;) {
        Line line;
        bool at_end = false;
        if (!next_line(reader, line, at_end))
            return false;
        if (at_end)
            break;
        if (!body_line(reader, line))
            return false;
    }
    if (reader.tree.keys.empty())
        return refuse(reader, 0, u"the file holds no key");
    if (reader.in_key)
        return refuse(reader, reader.line, u"the file ends without the empty line that ends its last key");
    return leave_path(reader, 0);
}

}  // namespace

bool read_restore_file(std::string_view bytes, RestoreTree& tree, RestoreRefusal& refusal)
{
    tree = RestoreTree{};
    refusal = RestoreRefusal{};
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
        refusal.reason = u"the file does not start with the UTF-16LE byte-order mark";
        return false;
    }
    if (bytes.size() % 2 != 0) {
        refusal.reason = u"the file has an odd number of bytes, so it is not whole UTF-16LE units";
        return false;
    }
    Reader reader{{reinterpret_cast<const unsigned char*>(bytes.data()) + 2, bytes.size() / 2 - 1},
                  0,
                  0,
                  tree,
                  refusal,
                  {},
                  {},
                  {},
                  false,
                  false};
    return read_body(reader);
}
