#include "io/path_text.h"

#include <vector>

#include "text/text.h"

namespace {

bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool is_drive_letter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

// The components of `path` from `from` on, split at either separator.
std::vector<std::u16string_view> components(std::u16string_view path, std::size_t from)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = from;
    for (std::size_t at = from; at <= path.size(); ++at) {
        if (at < path.size() && !is_separator(path[at]))
            continue;
        if (at > start)
            parts.push_back(path.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

}  // namespace

bool may_name_file(std::u16string_view path)
{
    if (path.size() > LONGEST_PATH)
        return false;
    std::size_t kept = 0;  // the component's units up to its last that is no dot or blank
    std::size_t length = 0;
    for (char16_t unit : path) {
        if (is_separator(unit) || unit == u':') {
            kept = length = 0;
            continue;
        }
        ++length;
        if (unit != u'.' && unit != u' ')
            kept = length;
        if (kept > LONGEST_PATH_NAME)
            return false;
    }
    return true;
}

std::u16string long_path_form(std::u16string_view full)
{
    bool literal = full.size() >= 4 && full[0] == u'\\' && full[1] == u'\\' && (full[2] == u'?' || full[2] == u'.') &&
                   full[3] == u'\\';
    if (literal)
        return std::u16string(full);
    bool drive = full.size() >= 3 && is_drive_letter(full[0]) && full[1] == u':' && is_separator(full[2]);
    bool unc = full.size() >= 2 && is_separator(full[0]) && is_separator(full[1]);
    if (!drive && !unc)
        return std::u16string(full);
    std::vector<std::u16string_view> parts = components(full, drive ? 3 : 2);
    std::u16string out;
    std::size_t root_parts = 0;
    if (drive) {
        out = u"\\\\?\\";
        out += full.substr(0, 2);
        out += u'\\';
    } else {
        // The server and the share are the root; without both it is no path.
        if (parts.size() < 2)
            return std::u16string(full);
        out = u"\\\\?\\UNC\\";
        root_parts = 2;
    }
    std::vector<std::u16string_view> kept(parts.begin(), parts.begin() + root_parts);
    for (std::size_t index = root_parts; index < parts.size(); ++index) {
        if (parts[index] == u".")
            continue;
        if (parts[index] == u"..") {
            if (kept.size() > root_parts)
                kept.pop_back();
            continue;
        }
        kept.push_back(parts[index]);
    }
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (index > 0)
            out += u'\\';
        out += kept[index];
    }
    // A folder named with its separator keeps it.
    if (!kept.empty() && is_separator(full.back()))
        out += u'\\';
    return out;
}

std::u16string path_past_system_redirection(std::u16string_view full, std::u16string_view system,
                                            std::u16string_view windows, bool wow64)
{
    while (!system.empty() && is_separator(system.back()))
        system.remove_suffix(1);
    while (!windows.empty() && is_separator(windows.back()))
        windows.remove_suffix(1);
    if (!wow64 || system.empty() || windows.empty())
        return std::u16string(full);
    std::u16string_view prefix;
    std::u16string_view path = full;
    if (path.substr(0, 4) == u"\\\\?\\") {
        prefix = path.substr(0, 4);
        path.remove_prefix(4);
    }
    bool below = path.size() >= system.size() && equals_ignore_case(path.substr(0, system.size()), system) &&
                 (path.size() == system.size() || is_separator(path[system.size()]));
    if (!below)
        return std::u16string(full);
    std::u16string out(prefix);
    out += windows;
    out += u"\\Sysnative";
    out += path.substr(system.size());
    return out;
}
