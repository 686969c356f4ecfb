// The strict reader of a file to restore. The bytes come a piece at a
// time and units are decoded as they pass. Key lines are gathered up to the
// longest a key's line can be (LONGEST_KEY_LINE), value names up to the
// registry's limit; value data goes into the current key's values, or is
// only counted, and each key's values go to the visitor when its block
// ends. What stays is what the rules need: the keys on the path to the
// current one, each with its subkeys' names, and the current key's value
// names. A refusal
// quotes at most QUOTED_UNITS of a path or name (quoted_cut). Every unit is looked at a bounded
// number of times, so a hostile file costs no more than its size
// (duplicates are found by sorting, not by pairs).
#include "regfile/restore_file.h"

#include <algorithm>

#include "classes/key_path.h"
#include "regfile/reg_file.h"
#include "registry/registry.h"
#include "text/bytes.h"
#include "text/text.h"

namespace {

constexpr std::size_t HEADER_SIZE = sizeof REG_FILE_HEADER / sizeof REG_FILE_HEADER[0] - 1;

// The longest line of a key the registry can hold: '[', the longer root
// name, 512 levels of a backslash and a name of 255 units, ']': 131,092.
constexpr std::size_t LONGEST_ROOT_NAME = sizeof u"HKEY_LOCAL_MACHINE" / sizeof(char16_t) - 1;
constexpr std::size_t LONGEST_KEY_LINE = 1 + LONGEST_ROOT_NAME + MAX_TREE_DEPTH * (1 + MAX_KEY_NAME) + 1;
static_assert(LONGEST_KEY_LINE == 131092);

// The file's UTF-16LE units, decoded from one piece of bytes at a time.
class Units {
public:
    Units(const RestoreSource& source, std::size_t piece) : source_(source), bytes_(std::max<std::size_t>(piece, 2)) {}

    // The next unit, left in place; false at the end of the units.
    bool peek(char16_t& unit)
    {
        if (size_ - at_ < 2 && !fill())
            return false;
        unit = read_utf16le_unit(bytes_.data() + at_);
        return true;
    }

    void advance() { at_ += 2; }

    // The units of the piece from the next one on, to be looked at without
    // `peek`; `skip` passes over some of them.
    std::size_t whole_units() const { return (size_ - at_) / 2; }
    char16_t unit_at(std::size_t index) const { return read_utf16le_unit(bytes_.data() + at_ + 2 * index); }
    void skip(std::size_t units) { at_ += 2 * units; }

    // Reads to the end, so that the file's size and any failure are known.
    void drain()
    {
        while (!ended_) {
            at_ = size_ = 0;
            read_more();
        }
    }

    bool failed() const { return failed_; }
    bool odd() const { return total_ % 2 != 0; }

private:
    // A unit can straddle two pieces: its first byte moves to the front.
    bool fill()
    {
        while (size_ - at_ < 2 && !ended_) {
            std::size_t left = size_ - at_;
            if (left != 0)
                bytes_[0] = bytes_[at_];
            at_ = 0;
            size_ = left;
            read_more();
        }
        return size_ - at_ >= 2;
    }

    void read_more()
    {
        std::size_t got = 0;
        if (!source_(bytes_.data() + size_, bytes_.size() - size_, got)) {
            failed_ = ended_ = true;
            return;
        }
        ended_ = got == 0;
        size_ += got;
        total_ += got;
    }

    const RestoreSource& source_;
    std::vector<char> bytes_;
    std::size_t at_ = 0;    // the next unread byte
    std::size_t size_ = 0;  // the bytes of the piece
    std::uint64_t total_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// What ended a line other than its line feed.
enum class Fault { none, nul, lone_cr, cut };

// A subkey as the check for repeated names needs it.
struct Child {
    std::u16string name;
    std::size_t line;
};

// A key on the path from the top key to the last key line's.
struct PathKey {
    std::u16string name;  // the top key: its path below the classes key
    std::vector<Child> children;
};

struct Reader {
    Reader(const RestoreSource& source, RestoreVisitor& to, RestoreRefusal& refused, const RestoreReading& reading)
        : units(source, reading.piece), visitor(to), refusal(refused), keep_data(reading.keep_data), held(reading.held)
    {
    }

    Units units;
    std::size_t line = 0;    // the number of the line read last
    bool line_open = false;  // the line's end has not been read
    Fault fault = Fault::none;
    RestoreVisitor& visitor;
    RestoreRefusal& refusal;
    bool keep_data;
    RestoreHeld* held;
    bool stopped = false;                  // the visitor stopped the reading
    const RootKey* root = nullptr;         // the top key's, once it is read
    std::u16string progid;                 // the top key's path below the classes key
    std::vector<PathKey> path;             // the keys from the top key to the last key line's
    std::vector<RestoreValue> values;      // of the last key, while its block is read
    std::vector<std::size_t> value_lines;  // each value's line, of the last key
    std::uint64_t value_bytes = 0;         // the data kept in `values`
    bool in_key = false;                   // the last key's block has not ended
    bool after_empty = false;              // the line before was empty
    std::size_t top_parts = 0;             // the top key's components below the classes key
};

// The visitor's answer: false stops the reading, and no refusal is made.
bool visited(Reader& reader, bool go_on)
{
    reader.stopped = !go_on;
    return go_on;
}

// Starts the next line; false at the file's end.
bool begin_line(Reader& reader)
{
    char16_t unit;
    if (!reader.units.peek(unit))
        return false;
    ++reader.line;
    reader.line_open = true;
    reader.fault = Fault::none;
    return true;
}

// The line's next unit; false at its end, or at a fault (kept in `fault`).
// A CR LF ends the line like a LF alone.
bool take(Reader& reader, char16_t& unit)
{
    if (!reader.line_open)
        return false;
    reader.line_open = false;
    if (!reader.units.peek(unit)) {
        reader.fault = Fault::cut;
        return false;
    }
    reader.units.advance();
    if (unit == u'\0') {
        reader.fault = Fault::nul;
        return false;
    }
    if (unit == u'\n')
        return false;
    char16_t after;
    if (unit == u'\r' && reader.units.peek(after)) {
        if (after != u'\n') {
            reader.fault = Fault::lone_cr;
            return false;
        }
        reader.units.advance();
        return false;
    }
    reader.line_open = true;
    return true;
}

const char16_t* fault_reason(Fault fault)
{
    switch (fault) {
    case Fault::nul:
        return u"the line holds a NUL character";
    case Fault::lone_cr:
        return u"the line holds a carriage return that no line feed follows";
    default:
        return u"the file ends in the middle of a line";
    }
}

// A fault anywhere on the line outweighs what is wrong before it, as if
// the line had been read whole first: the rest of an open line is read.
bool refuse(Reader& reader, std::size_t line, std::u16string reason)
{
    char16_t unit;
    while (take(reader, unit)) {
    }
    if (reader.fault != Fault::none) {
        line = reader.line;
        reason = fault_reason(reader.fault);
    }
    reader.refusal.line = line;
    reader.refusal.reason = std::move(reason);
    return false;
}

// The line has been read to its end: true unless a fault ended it.
bool line_whole(Reader& reader) { return reader.fault == Fault::none || refuse(reader, reader.line, {}); }

// The rest of the line, of which the first `limit` units are kept.
bool gather(Reader& reader, std::u16string& text, std::size_t limit)
{
    char16_t unit;
    while (take(reader, unit)) {
        if (text.size() < limit)
            text.push_back(unit);
    }
    return line_whole(reader);
}

// The index among `names(i)` for i < count of the first one, in file order,
// whose name an earlier one already has; count when none. Each name is
// folded once (two names are one exactly when their folds are equal) and
// the folds are sorted as plain units: a compare through the system for
// every pair made a key of 100,000 values cost half a second under Wine.
template <typename Name>
std::size_t first_repeat(std::size_t count, Name name)
{
    std::u16string folds;
    std::vector<std::size_t> ends(count);
    for (std::size_t i = 0; i < count; ++i) {
        folds += reg_fold_key_name(name(i));
        ends[i] = folds.size();
    }
    auto fold = [&](std::size_t i) {
        std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::u16string_view(folds).substr(start, ends[i] - start);
    };
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int relation = fold(a).compare(fold(b));
        return relation != 0 ? relation < 0 : a < b;
    });
    std::size_t first = count;
    for (std::size_t i = 1; i < count; ++i) {
        if (fold(order[i - 1]) == fold(order[i]))
            first = std::min(first, order[i]);
    }
    return first;
}

// The path of the last key on the path's child `name`.
std::u16string key_text(const Reader& reader, std::u16string_view name)
{
    std::u16string text(reader.root->long_name);
    text.append(u"\\").append(CLASSES_PATH);
    for (const PathKey& key : reader.path)
        text.append(u"\\").append(key.name);
    return text.append(u"\\").append(name);
}

// The last key's block has ended: its values must differ, and then go to
// the visitor.
bool end_values(Reader& reader)
{
    reader.in_key = false;
    std::vector<RestoreValue>& values = reader.values;
    std::size_t repeat =
        first_repeat(values.size(), [&](std::size_t i) -> const std::u16string& { return values[i].name; });
    if (repeat != values.size()) {
        const std::u16string& name = values[repeat].name;
        std::u16string reason = name.empty() ? u"the default value" : u"the value \"" + quoted_cut(name) + u"\"";
        return refuse(reader, reader.value_lines[repeat], reason + u" appears twice in its key");
    }
    bool go_on = reader.visitor.values(values);
    values.clear();
    reader.value_bytes = 0;
    return visited(reader, go_on);
}

// The last key leaves the path: its subkeys are all known and must differ.
bool end_children(Reader& reader)
{
    const std::vector<Child>& children = reader.path.back().children;
    std::size_t repeat =
        first_repeat(children.size(), [&](std::size_t i) -> const std::u16string& { return children[i].name; });
    if (repeat == children.size())
        return true;
    const Child& child = children[repeat];
    return refuse(reader, child.line, u"the key " + quoted_cut(key_text(reader, child.name)) + u" appears twice");
}

// Leaves keys of the path until `depth` keys are left.
bool leave_path(Reader& reader, std::size_t depth)
{
    while (reader.path.size() > depth) {
        if (!end_children(reader))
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

bool below_classes(const std::vector<std::u16string_view>& parts)
{
    return parts.size() >= 4 && root_of_long_name(parts[0]) && reg_same_key_name(parts[1], u"Software") &&
           reg_same_key_name(parts[2], u"Classes");
}

// A key below the last key on the path (the top key on an empty path).
bool add_key(Reader& reader, std::u16string_view name)
{
    if (!reader.path.empty())
        reader.path.back().children.push_back(Child{std::u16string(name), reader.line});
    std::size_t depth = reader.path.size();
    reader.path.push_back(PathKey{std::u16string(name), {}});
    reader.in_key = true;
    reader.value_lines.clear();
    return visited(reader, reader.visitor.key(*reader.root, name, depth));
}

// The top key: a ProgID or a key below one, whose tree the file holds.
bool first_key(Reader& reader, const std::vector<std::u16string_view>& parts)
{
    std::u16string top(parts[3]);
    for (std::size_t i = 4; i < parts.size(); ++i)
        top.append(u"\\").append(parts[i]);
    if (!progid_path_fits(top, {}))
        return refuse(reader, reader.line, u"the ProgID " + quoted_cut(top) + u" is too long");
    reader.root = root_of_long_name(parts[0]);
    reader.progid = top;
    reader.top_parts = parts.size() - 3;
    return add_key(reader, top);
}

// Whether the key line's components from the ProgID on begin with the top
// key's.
bool inside_top(const Reader& reader, const std::vector<std::u16string_view>& parts)
{
    if (root_of_long_name(parts[0]) != reader.root || parts.size() < 3 + reader.top_parts)
        return false;
    std::vector<std::u16string_view> top = split_key_path(reader.progid);
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (!reg_same_key_name(parts[3 + i], top[i]))
            return false;
    }
    return true;
}

// A later key: a child of the last key line's key or of one of its parents.
bool later_key(Reader& reader, const std::vector<std::u16string_view>& parts, std::u16string_view path)
{
    if (!inside_top(reader, parts))
        return refuse(reader, reader.line,
                      u"the key " + quoted_cut(path) + u" lies outside the ProgID " + quoted_cut(reader.progid));
    std::size_t depth = parts.size() - 3 - reader.top_parts;  // the new key's
    if (depth == 0)
        return refuse(reader, reader.line, u"the key " + quoted_cut(path) + u" appears twice");
    std::size_t first = 3 + reader.top_parts;  // the component of depth 1
    bool on_path = reader.path.size() >= depth;
    for (std::size_t i = 1; on_path && i < depth; ++i)
        on_path = reg_same_key_name(parts[first - 1 + i], reader.path[i].name);
    if (!on_path)
        return refuse(reader, reader.line, u"the key " + quoted_cut(path) + u" comes before its parent");
    if (!leave_path(reader, depth))
        return false;
    return add_key(reader, parts.back());
}

// A key line from its '[': whole, or, past LONGEST_KEY_LINE, its start and
// what split_key_line would have found in its path (the units between '['
// and the last unit), read as they pass.
struct KeyLine {
    std::u16string text;
    bool whole = true;
    char16_t last = 0;
    const char16_t* shape = nullptr;  // the first component's fault, in order
    std::size_t component = 0;        // the units of the path's last component so far
    char16_t held = 0;                // the unit read last: the path's unless the line ends

    void path_unit(char16_t unit)
    {
        if (unit != u'\\') {
            ++component;
            return;
        }
        end_component();
        component = 0;
    }

    void end_component()
    {
        if (shape == nullptr && component == 0)
            shape = u"the key line holds an empty key name";
        else if (shape == nullptr && component > MAX_KEY_NAME)
            shape = u"a key name is longer than 255 characters";
    }
};

// The rest of a key line; no more than LONGEST_KEY_LINE units are kept.
bool gather_key_line(Reader& reader, KeyLine& line)
{
    char16_t unit;
    while (take(reader, unit)) {
        if (line.whole && line.text.size() < LONGEST_KEY_LINE) {
            line.text.push_back(unit);
            continue;
        }
        if (line.whole) {
            line.whole = false;
            for (std::size_t i = 1; i < line.text.size(); ++i)
                line.path_unit(line.text[i]);
        } else {
            line.path_unit(line.held);
        }
        line.held = unit;
    }
    if (!line.whole) {
        line.last = line.held;
        line.end_component();
    }
    return line_whole(reader);
}

// The refusals of a key line past LONGEST_KEY_LINE, in the order the rules
// for a whole one take them; those that need its whole path give way to
// its length.
bool long_key_line(Reader& reader, const KeyLine& line)
{
    if (line.text[1] == u'-')
        return refuse(reader, reader.line, u"deletion lines are not restored");
    if (line.last != u']')
        return refuse(reader, reader.line, u"the key line does not end with ']'");
    if (!reader.after_empty)
        return refuse(reader, reader.line, u"the key line does not follow an empty line");
    if (line.shape != nullptr)
        return refuse(reader, reader.line, line.shape);
    std::u16string_view path = std::u16string_view(line.text).substr(1);
    std::vector<std::u16string_view> parts = split_key_path(path);
    parts.pop_back();  // cut where the kept units end
    if (!below_classes(parts))
        return refuse(reader, reader.line,
                      u"the key " + quoted_cut(path) +
                          u" lies outside HKEY_CURRENT_USER\\Software\\Classes and "
                          u"HKEY_LOCAL_MACHINE\\Software\\Classes");
    return refuse(reader, reader.line, u"the key line is longer than 131092 characters, more than any registry key's");
}

bool key_line(Reader& reader, const KeyLine& key)
{
    if (!key.whole)
        return long_key_line(reader, key);
    std::u16string_view line = key.text;
    if (line.size() >= 2 && line[1] == u'-')
        return refuse(reader, reader.line, u"deletion lines are not restored");
    if (line.size() < 2 || line.back() != u']')
        return refuse(reader, reader.line, u"the key line does not end with ']'");
    if (!reader.after_empty)
        return refuse(reader, reader.line, u"the key line does not follow an empty line");
    std::u16string path(line.substr(1, line.size() - 2));
    std::vector<std::u16string_view> parts;
    if (!split_key_line(reader, path, parts))
        return false;
    if (!below_classes(parts))
        return refuse(reader, reader.line,
                      u"the key " + quoted_cut(path) +
                          u" lies outside HKEY_CURRENT_USER\\Software\\Classes and "
                          u"HKEY_LOCAL_MACHINE\\Software\\Classes");
    if (reader.root == nullptr)
        return first_key(reader, parts);
    return later_key(reader, parts, path);
}

// A quoted string after its opening quote, up to and with its closing
// quote; each unit goes to `put`.
template <typename Put>
bool quoted(Reader& reader, Put put)
{
    char16_t unit;
    for (;;) {
        if (!take(reader, unit))
            return refuse(reader, reader.line, u"a quoted string has no closing double quote");
        if (unit == u'"')
            return true;
        if (unit == u'\\' && (!take(reader, unit) || (unit != u'\\' && unit != u'"')))
            return refuse(reader, reader.line, u"a backslash in a quoted string escapes neither '\\' nor '\"'");
        put(unit);
    }
}

// The units of `word` come next on the line.
bool takes_word(Reader& reader, std::u16string_view word)
{
    char16_t unit;
    for (char16_t expected : word) {
        if (!take(reader, unit) || unit != expected)
            return false;
    }
    return true;
}

// After a byte of a hex list: whether the list goes on, on this line or
// the next, or has ended; false with the refusal.
bool hex_goes_on(Reader& reader, char16_t& unit, bool& more)
{
    const char16_t* bad = u"the hex list is not two-digit bytes separated by commas";
    more = false;
    if (!take(reader, unit))
        return line_whole(reader);
    if (unit != u',' || !take(reader, unit))
        return refuse(reader, reader.line, bad);
    more = true;
    if (unit != u'\\')
        return true;
    if (take(reader, unit))
        return refuse(reader, reader.line, bad);
    if (!line_whole(reader))
        return false;
    if (!begin_line(reader))
        return refuse(reader, reader.line, u"the file ends in the middle of a value");
    while (take(reader, unit) && (unit == u' ' || unit == u'\t')) {
    }
    if (!reader.line_open)
        return refuse(reader, reader.line, bad);
    return true;
}

// A byte of the value's data, kept when the reading keeps data.
void put_byte(Reader& reader, std::vector<std::uint8_t>& data, std::uint8_t byte)
{
    if (reader.keep_data)
        data.push_back(byte);
}

// After a byte's first digit (`unit`): the bytes of a run of "hh," in the
// piece whose next unit is a digit too, each as the unit by unit path would
// take it, without its checks for a line's end (a digit or a comma is none).
void hex_run(Reader& reader, std::vector<std::uint8_t>& data, char16_t& unit)
{
    unsigned high_digit, low_digit, next_digit;
    Units& units = reader.units;
    while (units.whole_units() >= 3 && parse_hex_digit(unit, high_digit) &&
           parse_hex_digit(units.unit_at(0), low_digit) && units.unit_at(1) == u',' &&
           parse_hex_digit(units.unit_at(2), next_digit)) {
        put_byte(reader, data, static_cast<std::uint8_t>(high_digit << 4 | low_digit));
        unit = units.unit_at(2);
        units.skip(3);
    }
}

// The bytes of a hex list from its first line's data on, as they come.
bool hex_bytes(Reader& reader, std::vector<std::uint8_t>& data)
{
    char16_t unit;
    if (!take(reader, unit))
        return line_whole(reader);
    for (bool more = true; more;) {
        hex_run(reader, data, unit);
        char16_t low;
        unsigned high_digit, low_digit;
        if (!parse_hex_digit(unit, high_digit) || !take(reader, low) || !parse_hex_digit(low, low_digit))
            return refuse(reader, reader.line, u"the hex list is not two-digit bytes separated by commas");
        put_byte(reader, data, static_cast<std::uint8_t>(high_digit << 4 | low_digit));
        if (!hex_goes_on(reader, unit, more))
            return false;
    }
    return true;
}

// Every refusal of a hex list blames the value's first line.
bool hex_list(Reader& reader, std::vector<std::uint8_t>& data)
{
    std::size_t value_line = reader.line;
    if (hex_bytes(reader, data))
        return true;
    reader.refusal.line = value_line;
    return false;
}

bool string_data(Reader& reader, RestoreValue& value)
{
    std::vector<std::uint8_t>& data = value.data;
    if (!quoted(reader, [&](char16_t unit) {
            if (reader.keep_data)
                append_utf16le_unit(data, unit);
        }))
        return false;
    char16_t unit;
    if (take(reader, unit))
        return refuse(reader, reader.line, u"text follows the value on its line");
    if (!line_whole(reader))
        return false;
    value.type = REG_SZ;
    if (reader.keep_data)
        data.insert(data.end(), {0, 0});
    return true;
}

bool dword_data(Reader& reader, RestoreValue& value)
{
    const char16_t* bad = u"a dword value is not 1 to 8 hexadecimal digits";
    std::uint32_t number = 0;
    std::size_t digits = 0;
    char16_t unit;
    unsigned digit;
    while (take(reader, unit)) {
        if (!parse_hex_digit(unit, digit) || ++digits > 8)
            return refuse(reader, reader.line, bad);
        number = (number << 4) | digit;
    }
    if (digits == 0 || reader.fault != Fault::none)
        return refuse(reader, reader.line, bad);
    value.type = REG_DWORD;
    if (reader.keep_data)
        append_u32le(value.data, number);
    return true;
}

// After "hex(": 1 to 8 hexadecimal digits, "):", then the list.
bool typed_hex_data(Reader& reader, RestoreValue& value)
{
    const char16_t* bad = u"the type of a hex value is not 1 to 8 hexadecimal digits in \"hex(N):\"";
    std::size_t digits = 0;
    char16_t unit;
    unsigned digit;
    value.type = 0;
    for (;;) {
        if (!take(reader, unit))
            return refuse(reader, reader.line, bad);
        if (!parse_hex_digit(unit, digit))
            break;
        if (++digits > 8)
            return refuse(reader, reader.line, bad);
        value.type = (value.type << 4) | digit;
    }
    if (digits == 0 || unit != u')' || !takes_word(reader, u":"))
        return refuse(reader, reader.line, bad);
    return hex_list(reader, value.data);
}

// The data after '=': the value's type and bytes.
bool value_data(Reader& reader, RestoreValue& value)
{
    const char16_t* bad = u"the value's data is not a quoted string, dword: or hex";
    char16_t unit;
    if (!take(reader, unit))
        return refuse(reader, reader.line, bad);
    if (unit == u'-')
        return refuse(reader, reader.line, u"deletion lines are not restored");
    if (unit == u'"')
        return string_data(reader, value);
    if (unit == u'd')
        return takes_word(reader, u"word:") ? dword_data(reader, value) : refuse(reader, reader.line, bad);
    if (unit != u'h' || !takes_word(reader, u"ex") || !take(reader, unit))
        return refuse(reader, reader.line, bad);
    if (unit == u'(')
        return typed_hex_data(reader, value);
    if (unit != u':')
        return refuse(reader, reader.line, bad);
    value.type = REG_BINARY;
    return hex_list(reader, value.data);
}

// The name up to '='; names longer than the registry holds are kept only
// as far as needed to tell so.
bool value_name(Reader& reader, char16_t first, std::u16string& name)
{
    if (first == u'"' && !quoted(reader, [&](char16_t unit) {
            if (name.size() <= MAX_VALUE_NAME)
                name.push_back(unit);
        }))
        return false;
    if (name.size() > MAX_VALUE_NAME)
        return refuse(reader, reader.line, u"a value name is longer than 16383 characters");
    char16_t unit;
    if (!take(reader, unit) || unit != u'=')
        return refuse(reader, reader.line, u"the value's name is not followed by '='");
    return true;
}

bool value_line(Reader& reader, char16_t first)
{
    if (reader.root == nullptr)
        return refuse(reader, reader.line, u"a value line comes before any key line");
    if (!reader.in_key)
        return refuse(reader, reader.line, u"a value line comes after the empty line that ends its key");
    std::size_t first_line = reader.line;
    RestoreValue value{{}, 0, {}};
    if (!value_name(reader, first, value.name) || !value_data(reader, value))
        return false;
    reader.value_bytes += value.data.size();
    reader.values.push_back(std::move(value));
    reader.value_lines.push_back(first_line);
    if (reader.held != nullptr) {
        reader.held->values = std::max(reader.held->values, reader.values.size());
        reader.held->bytes = std::max(reader.held->bytes, reader.value_bytes);
    }
    return true;
}

bool body_line(Reader& reader)
{
    char16_t first;
    if (!take(reader, first)) {
        if (!line_whole(reader))
            return false;
        bool ended = !reader.in_key || end_values(reader);
        reader.after_empty = true;
        return ended;
    }
    bool result = false;
    if (first == u'[') {
        KeyLine line;
        line.text.push_back(first);
        result = gather_key_line(reader, line) && key_line(reader, line);
    } else if (first == u'"' || first == u'@') {
        result = value_line(reader, first);
    } else if (first == u';' && reader.root == nullptr && !reader.after_empty) {
        // A comment right after the header, where a backup says when and
        // by which command it was saved; importers skip it too.
        std::u16string comment;
        result = gather(reader, comment, 0);
    } else {
        return refuse(reader, reader.line, u"the line is not a key line or a value line");
    }
    reader.after_empty = false;
    return result;
}

bool header_line(Reader& reader)
{
    const char16_t* bad = u"the first line is not \"Windows Registry Editor Version 5.00\"";
    if (!begin_line(reader))
        return refuse(reader, 1, bad);
    std::u16string text;
    if (!gather(reader, text, HEADER_SIZE + 1))
        return false;
    if (text != REG_FILE_HEADER)
        return refuse(reader, 1, bad);
    return true;
}

bool read_body(Reader& reader)
{
    if (!header_line(reader))
        return false;
    while (begin_line(reader)) {
        if (!body_line(reader))
            return false;
    }
    if (reader.root == nullptr)
        return refuse(reader, 0, u"the file holds no key");
    if (reader.in_key)
        return refuse(reader, reader.line, u"the file ends without the empty line that ends its last key");
    return leave_path(reader, 0);
}

// The whole-file refusals outweigh any of a line: the mark is read first,
// the size is known at the end.
RestoreRead read_marked(Reader& reader)
{
    char16_t mark = 0;
    bool marked = reader.units.peek(mark) && mark == 0xFEFF;
    if (marked)
        reader.units.advance();
    bool accepted = marked && read_body(reader);
    if (reader.stopped)
        return RestoreRead::stopped;
    reader.units.drain();
    if (reader.units.failed())
        return RestoreRead::unreadable;
    if (!marked || reader.units.odd()) {
        reader.refusal.line = 0;
        reader.refusal.reason = !marked ? u"the file does not start with the UTF-16LE byte-order mark"
                                        : u"the file has an odd number of bytes, so it is not whole UTF-16LE units";
        return RestoreRead::refused;
    }
    return accepted ? RestoreRead::accepted : RestoreRead::refused;
}

// The whole record, kept key by key.
class TreeRecord : public RestoreVisitor {
public:
    explicit TreeRecord(RestoreTree& tree) : tree_(tree) {}

    bool key(const RootKey& root, std::u16string_view name, std::size_t depth) override
    {
        std::size_t index = tree_.keys.size();
        path_.resize(depth);
        std::size_t parent = depth == 0 ? NO_PARENT : path_.back();
        if (depth == 0) {
            tree_.root = &root;
            tree_.progid = name;
        } else {
            tree_.keys[parent].children.push_back(index);
        }
        tree_.keys.push_back(RestoreKey{std::u16string(name), parent, depth, {}, {}});
        path_.push_back(index);
        return true;
    }

    bool values(std::vector<RestoreValue>& values) override
    {
        tree_.keys.back().values = std::move(values);
        return true;
    }

private:
    static constexpr std::size_t NO_PARENT = static_cast<std::size_t>(-1);
    RestoreTree& tree_;
    std::vector<std::size_t> path_;
};

}  // namespace

RestoreRead read_restore_source(const RestoreSource& source, RestoreVisitor& visitor, RestoreRefusal& refusal,
                                const RestoreReading& reading)
{
    refusal = RestoreRefusal{};
    Reader reader(source, visitor, refusal, reading);
    return read_marked(reader);
}

RestoreRead read_restore_record(const RestoreSource& source, RestoreTree& tree, RestoreRefusal& refusal,
                                std::size_t piece)
{
    tree = RestoreTree{};
    TreeRecord record(tree);
    return read_restore_source(source, record, refusal, {.keep_data = true, .piece = piece});
}

bool read_restore_file(std::string_view bytes, RestoreTree& tree, RestoreRefusal& refusal, std::size_t piece)
{
    RestoreSource source = [&](char* out, std::size_t size, std::size_t& got) {
        got = std::min(size, bytes.size());
        std::copy_n(bytes.data(), got, out);
        bytes.remove_prefix(got);
        return true;
    };
    return read_restore_record(source, tree, refusal, piece) == RestoreRead::accepted;
}
