// The backups in a folder, as `backups` lists them and the retention counts
// them: each file is known by its head alone (the header, the record's
// comment lines, the first key line), so listing costs a few kilobytes a
// file whatever the trees hold, and no registry call.
#include <algorithm>
#include <tuple>

#include "classes/key_path.h"
#include "io/input_file.h"
#include "io/paths.h"
#include "regfile/backup.h"
#include "regfile/reg_file.h"
#include "registry/registry.h"
#include "text/bytes.h"
#include "text/text.h"

namespace {

// Holds the header, the record and a key line of any path a command
// accepts, with room to spare.
constexpr std::size_t HEAD_BYTES = std::size_t{1} << 16;

constexpr std::u16string_view SAVED_NOTE = u"; Saved: ";
constexpr std::u16string_view COMMAND_NOTE = u"; Command: ";

bool starts_with(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with_ignore_case(std::u16string_view text, std::u16string_view suffix)
{
    return text.size() >= suffix.size() && equals_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

// Up to HEAD_BYTES of the file; false when it cannot be read.
// `size` is the listing's: a file read whole stops there, without the
// read that would only find its end.
bool read_head(const std::u16string& path, std::uint64_t size, std::string& bytes)
{
    InputFile* file = nullptr;
    if (input_open(path.c_str(), file) != ERROR_SUCCESS)
        return false;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, HEAD_BYTES)));
    std::size_t have = 0;
    bool read = true;
    while (have < bytes.size()) {
        std::size_t got = 0;
        if (input_read(file, bytes.data() + have, bytes.size() - have, got) != ERROR_SUCCESS) {
            read = false;
            break;
        }
        if (got == 0)
            break;
        have += got;
    }
    input_close(file);
    bytes.resize(have);
    return read;
}

// The whole lines of the head, after its byte-order mark, up to the first
// key line, which is all parse_head reads; a line cut by the head's end is
// left out.
std::vector<std::u16string> head_lines(const std::string& bytes)
{
    std::vector<std::u16string> lines;
    if (bytes.size() < 2 || read_utf16le_unit(bytes.data()) != 0xFEFF)
        return lines;
    std::u16string line;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        char16_t unit = read_utf16le_unit(bytes.data() + at);
        if (unit != u'\n') {
            line.push_back(unit);
            continue;
        }
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        bool key_line = !line.empty() && line.front() == u'[';
        lines.push_back(std::move(line));
        line.clear();
        if (key_line)
            break;
    }
    return lines;
}

// One field of a time: its digits and the unit after them (0: none).
struct TimeField {
    std::size_t digits;
    char16_t after;
};

constexpr TimeField RECORD_TIME[] = {{4, u'-'}, {2, u'-'}, {2, u' '}, {2, u':'}, {2, u':'}, {2, u'.'}, {3, 0}};
constexpr TimeField NAME_TIME[] = {{4, 0}, {2, 0}, {2, u'-'}, {2, 0}, {2, 0}, {2, u'-'}, {3, 0}};

// The time that `text` starts with, in the form `fields` gives; the units
// it took, or 0 when the text does not start so.
std::size_t parse_time(std::u16string_view text, const TimeField (&fields)[7], LocalTime& time)
{
    unsigned values[7] = {};
    std::size_t at = 0;
    for (std::size_t field = 0; field < 7; ++field) {
        for (std::size_t digit = 0; digit < fields[field].digits; ++digit, ++at) {
            if (at == text.size() || text[at] < u'0' || text[at] > u'9')
                return 0;
            values[field] = values[field] * 10 + (text[at] - u'0');
        }
        if (fields[field].after != 0 && (at == text.size() || text[at++] != fields[field].after))
            return 0;
    }
    time = LocalTime{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    return at;
}

// The root and the path below the classes key of a key line.
bool parse_key_line(std::u16string_view line, BackupInfo& info)
{
    if (line.size() < 3 || line.front() != u'[' || line.back() != u']' || line[1] == u'-')
        return false;
    std::vector<std::u16string_view> parts = split_key_path(line.substr(1, line.size() - 2));
    if (parts.size() < 4 || !reg_same_key_name(parts[1], u"Software") || !reg_same_key_name(parts[2], u"Classes"))
        return false;
    info.root = root_of_long_name(parts[0]);
    if (!info.root)
        return false;
    info.key = std::u16string(parts[3]);
    for (std::size_t i = 4; i < parts.size(); ++i)
        info.key.append(u"\\").append(parts[i]);
    return true;
}

// The header, the comment lines after it, then, after empty lines, the
// first key line.
bool parse_head(const std::string& bytes, BackupInfo& info)
{
    std::vector<std::u16string> lines = head_lines(bytes);
    if (lines.empty() || lines[0] != REG_FILE_HEADER)
        return false;
    std::size_t at = 1;
    for (; at < lines.size() && starts_with(lines[at], u";"); ++at) {
        if (starts_with(lines[at], SAVED_NOTE))
            info.recorded =
                parse_time(std::u16string_view(lines[at]).substr(SAVED_NOTE.size()), RECORD_TIME, info.saved) != 0;
        else if (starts_with(lines[at], COMMAND_NOTE))
            info.command = lines[at].substr(COMMAND_NOTE.size());
    }
    if (at == lines.size() || !lines[at].empty())
        return false;
    while (at < lines.size() && lines[at].empty())
        ++at;
    return at < lines.size() && parse_key_line(lines[at], info);
}

// "yyyymmdd-hhmmss-mmm", "-<n>" after it for a later attempt, then "_":
// the time and the attempt of a name save_backup gave.
bool parse_backup_name(std::u16string_view name, LocalTime& time, unsigned& attempt)
{
    std::size_t at = parse_time(name, NAME_TIME, time);
    if (at == 0 || at == name.size())
        return false;
    attempt = 1;
    if (name[at] == u'-') {
        attempt = 0;
        for (++at; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at)
            attempt = attempt * 10 + (name[at] - u'0');
    }
    return at < name.size() && name[at] == u'_';
}

bool newer(const BackupInfo& a, const BackupInfo& b)
{
    auto stamp = [](const BackupInfo& info) {
        const LocalTime& t = info.saved;
        return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, info.attempt);
    };
    if (stamp(a) != stamp(b))
        return stamp(a) > stamp(b);
    return a.file > b.file;
}

}  // namespace

Status read_backups(const std::u16string& folder, std::vector<BackupInfo>& backups)
{
    backups.clear();
    std::vector<FolderFile> files;
    Status status = list_folder_files(folder, files);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    std::string bytes;
    for (const FolderFile& found : files) {
        if (!ends_with_ignore_case(found.name, u".reg"))
            continue;
        BackupInfo info{
            path_in_folder(folder, found.name), found.size, found.written, false, {}, nullptr, {}, false, 1};
        LocalTime named{};
        info.named_as_backup = parse_backup_name(found.name, named, info.attempt);
        if (!read_head(info.file, found.size, bytes) || !parse_head(bytes, info))
            continue;
        // An earlier version's backup records nothing: its name holds the time.
        if (!info.recorded && info.named_as_backup)
            info.saved = named;
        backups.push_back(std::move(info));
    }
    std::sort(backups.begin(), backups.end(), newer);
    return ERROR_SUCCESS;
}

bool backup_is_within(const BackupInfo& backup, std::u16string_view key)
{
    std::vector<std::u16string_view> have = split_key_path(backup.key);
    std::vector<std::u16string_view> wanted = split_key_path(key);
    if (have.size() < wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!reg_same_key_name(have[i], wanted[i]))
            return false;
    }
    return true;
}
