#include "classes/program_path.h"

#include "classes/explorer_view.h"
#include "io/environment.h"
#include "io/file_lookup.h"
#include "io/path_text.h"

namespace {

std::u16string folded(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& unit : out) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    }
    return out;
}

bool has_folder(std::u16string_view path) { return path.find_first_of(u"\\/:") != std::u16string_view::npos; }

std::u16string_view file_part(std::u16string_view path)
{
    std::size_t slash = path.find_last_of(u"\\/:");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool has_extension(std::u16string_view path) { return file_part(path).find(u'.') != std::u16string_view::npos; }

// The answers kept are those of paths up to MAX_PATH, which is what
// registrations name: a longer one is asked again, so that what a run
// keeps does not grow with the length of its commands.
constexpr std::size_t KEPT_PATH = 260;

std::u16string search_for(std::u16string_view name)
{
    std::u16string where;
    if (!search_program_path(std::u16string(name), where, explorer_file_view(running_under_wow64())))
        where.clear();
    return where;
}

bool is_there(std::u16string_view path)
{
    return file_exists(std::u16string(path), explorer_file_view(running_under_wow64()));
}

// The file for `path`, from the cache or the file system; empty when none.
// A path that cannot name a file is not asked.
std::u16string locate(std::u16string_view path, FileCache& cache)
{
    if (!may_name_file(path))
        return {};
    bool kept = path.size() <= KEPT_PATH;
    if (!has_folder(path)) {
        if (!kept)
            return search_for(path);
        std::u16string key = folded(path);
        auto found = cache.searched.find(key);
        if (found == cache.searched.end())
            found = cache.searched.emplace(key, search_for(path)).first;
        return found->second;
    }
    if (!kept)
        return is_there(path) ? std::u16string(path) : std::u16string();
    std::u16string key = folded(path);
    auto found = cache.exists.find(key);
    if (found == cache.exists.end())
        found = cache.exists.emplace(key, is_there(path)).first;
    return found->second ? std::u16string(path) : std::u16string();
}

// The first %NAME% in `text` whose variable is not set; empty when none.
// The expansion leaves exactly those in place.
std::u16string unknown_variable(std::u16string_view text)
{
    for (std::size_t open = text.find(u'%'); open != std::u16string_view::npos; open = text.find(u'%', open + 1)) {
        std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos)
            break;
        std::u16string name(text.substr(open + 1, close - open - 1));
        std::u16string value;
        if (!name.empty() && !environment_variable(name.c_str(), value))
            return u"%" + name + u"%";
    }
    return {};
}

// `text` with its variables expanded as 64-bit Explorer expands them.
std::u16string expanded_for_explorer(std::u16string_view text)
{
    auto is_set = [](std::u16string_view name) {
        std::u16string value;
        return environment_variable(std::u16string(name).c_str(), value);
    };
    return expand_environment(explorer_variables(text, running_under_wow64(), is_set));
}

FileResult absent(std::u16string_view path, FileFinding kind)
{
    std::u16string unknown = unknown_variable(path);
    if (!unknown.empty())
        return FileResult{FileFinding::unknown_variable, unknown};
    return FileResult{has_folder(path) ? kind : FileFinding::not_on_path, std::u16string(path)};
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// rundll32's first argument, up to its comma: "<dll>,<entry> ...".
FileResult check_rundll32(const std::u16string& program, std::u16string_view arguments, FileCache& cache)
{
    arguments = trimmed(arguments);
    std::u16string_view dll;
    if (!arguments.empty() && arguments.front() == u'"') {
        std::size_t close = arguments.find(u'"', 1);
        dll = arguments.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
    } else {
        std::size_t comma = arguments.find(u',');
        dll = trimmed(arguments.substr(0, comma == std::u16string_view::npos ? arguments.find(u' ') : comma));
    }
    if (dll.empty())
        return FileResult{FileFinding::found, program};
    std::u16string name(dll);
    if (!has_extension(name))
        name += u".dll";
    if (!locate(name, cache).empty())
        return FileResult{FileFinding::found, program};
    FileResult result = absent(name, FileFinding::missing_dll);
    if (result.finding == FileFinding::not_on_path)
        result.finding = FileFinding::missing_dll;
    return result;
}

// The program `candidate` names, ".exe" appended where it has no extension.
std::u16string program_file(std::u16string_view candidate)
{
    std::u16string name(candidate);
    if (!has_extension(name))
        name += u".exe";
    return name;
}

// "%1" or "%L" as the program: the file opened is itself the program (an
// executable's own open verb), which exists when it is opened.
bool names_the_file_itself(std::u16string_view token) { return folded(token) == u"%1" || folded(token) == u"%l"; }

// "@{PackageFullName?ms-resource://...}": a packaged app's resource, which
// the shell resolves (SHLoadIndirectString); no file to look for.
bool is_package_resource(std::u16string_view text) { return text.substr(0, 2) == u"@{"; }

FileResult after_found(const std::u16string& program, std::u16string_view arguments, FileCache& cache)
{
    if (folded(file_part(program)) == u"rundll32.exe")
        return check_rundll32(program, arguments, cache);
    return FileResult{FileFinding::found, program};
}

}  // namespace

FileResult find_program(std::u16string_view command, FileCache& cache)
{
    std::u16string expanded = expanded_for_explorer(command);
    std::u16string_view text = trimmed(expanded);
    if (text.empty())
        return FileResult{FileFinding::nothing_to_run, {}};
    if (is_package_resource(text))
        return FileResult{FileFinding::indirect, {}};
    if (text.front() == u'"') {
        std::size_t close = text.find(u'"', 1);
        std::u16string_view quoted =
            text.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
        if (names_the_file_itself(quoted))
            return FileResult{FileFinding::nothing_to_run, {}};
        std::u16string program = program_file(quoted);
        std::u16string where = locate(program, cache);
        if (where.empty())
            return absent(program, FileFinding::missing);
        return after_found(where, close == std::u16string_view::npos ? u"" : text.substr(close + 1), cache);
    }
    if (names_the_file_itself(text.substr(0, text.find(u' '))))
        return FileResult{FileFinding::nothing_to_run, {}};
    // CreateProcess's rule: each prefix ending at a blank, the whole last.
    for (std::size_t end = text.find(u' ');; end = text.find(u' ', end + 1)) {
        std::u16string_view candidate = text.substr(0, end);
        // Each later prefix begins with this one: none of them can be a
        // file either, so a long command costs a bounded number of tests.
        if (!may_name_file(candidate))
            break;
        std::u16string where = locate(program_file(candidate), cache);
        if (!where.empty())
            return after_found(where, end == std::u16string_view::npos ? u"" : text.substr(end + 1), cache);
        if (end == std::u16string_view::npos)
            break;
    }
    std::u16string first(text.substr(0, text.find(u' ')));
    std::u16string unknown = unknown_variable(first);
    if (!unknown.empty())
        return FileResult{FileFinding::unknown_variable, unknown};
    // A first word without a folder is a bare name, whatever follows it.
    if (text.find(u' ') == std::u16string_view::npos || !has_folder(first))
        return absent(program_file(first), FileFinding::missing);
    return FileResult{FileFinding::no_candidate, std::u16string(text)};
}

UnquotedProgram unquoted_program_with_blank(std::u16string_view command)
{
    std::u16string_view text = trimmed(command);
    std::size_t blank = text.find(u' ');
    if (text.empty() || text.front() == u'"' || blank == std::u16string_view::npos)
        return {};
    std::u16string_view first = text.substr(0, blank);
    if (has_extension(first) || !has_folder(first))
        return {};
    for (std::size_t end = text.find(u' ', blank + 1);; end = text.find(u' ', end + 1)) {
        std::u16string_view candidate = text.substr(0, end);
        if (has_extension(candidate))
            return UnquotedProgram{std::u16string(candidate), program_file(first)};
        if (end == std::u16string_view::npos)
            return {};
    }
}

FileResult find_icon_file(std::u16string_view icon, FileCache& cache)
{
    std::u16string expanded = expanded_for_explorer(icon);
    std::u16string_view text = trimmed(expanded);
    if (is_package_resource(text))
        return FileResult{FileFinding::indirect, {}};
    // "@<file>,-<id>", an indirect string of a file's resource: the file.
    if (!text.empty() && text.front() == u'@')
        text = trimmed(text.substr(1));
    // ",<index>" after the file, the index a number, negative for an id.
    std::size_t comma = text.rfind(u',');
    if (comma != std::u16string_view::npos) {
        std::u16string_view index = trimmed(text.substr(comma + 1));
        if (!index.empty() && index.front() == u'-')
            index.remove_prefix(1);
        bool number = !index.empty() && index.find_first_not_of(u"0123456789") == std::u16string_view::npos;
        if (number)
            text = trimmed(text.substr(0, comma));
    }
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text == u"%1")
        return FileResult{FileFinding::nothing_to_run, {}};
    if (locate(text, cache).empty())
        return absent(text, FileFinding::missing);
    return FileResult{FileFinding::found, std::u16string(text)};
}

FileResult find_program_file(std::u16string_view file, FileCache& cache)
{
    std::u16string expanded = expanded_for_explorer(file);
    std::u16string_view text = trimmed(expanded);
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = trimmed(text.substr(1, text.size() - 2));
    if (text.empty())
        return FileResult{FileFinding::nothing_to_run, {}};
    std::u16string where = locate(text, cache);
    if (where.empty())
        return absent(text, FileFinding::missing);
    return FileResult{FileFinding::found, where};
}
