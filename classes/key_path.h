// The key path of a ProgID below the classes key: the one place that spells
// it, sizes its buffer and decides whether a ProgID fits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The classes key below a root.
inline constexpr char16_t CLASSES_PATH[] = u"Software\\Classes";

// The search names the classes key in capitals, except for the HKCU half
// of a two-root search; the registry ignores the difference.
inline constexpr char16_t SEARCH_CLASSES_PATH[] = u"SOFTWARE\\Classes";

// What follows a ProgID in the path of its open command's key.
inline constexpr char16_t OPEN_COMMAND_SUFFIX[] = u"\\shell\\open\\command";

// The key path buffer: 511 characters and the terminator.
inline constexpr std::size_t KEY_PATH_CAPACITY = 512;

struct KeyPath {
    char16_t text[KEY_PATH_CAPACITY];
};

// True when "Software\Classes\<progid><suffix>" fits a KeyPath whole.
bool progid_path_fits(std::u16string_view progid, std::u16string_view suffix = {});

// What a name's first component says of it. On 64-bit Windows a 32-bit
// program such as this one reaches CLSID, Interface, DirectShow, Media Type
// and MediaFoundation below the classes key in its 32-bit view,
// Wow6432Node: neither those keys nor the view itself is a ProgID.
enum class FirstComponent {
    progid,      // any other name
    redirected,  // one of the five keys WOW64 redirects
    wow64_view,  // Wow6432Node
};
FirstComponent classify_first_component(std::u16string_view name);

// True when `name` names an extension's key as Windows reads one below the
// classes key: a dot, then at least one unit, and no backslash (a path
// below the extension is no extension).
bool is_extension_name(std::u16string_view name);

// The subkey of an extension's key whose value names are the ProgIDs of
// its "Open with" list.
inline constexpr char16_t OPEN_WITH_PROGIDS[] = u"OpenWithProgids";
inline constexpr char16_t OPEN_WITH_PROGIDS_SUFFIX[] = u"\\OpenWithProgids";

// Writes "Software\Classes\<progid><suffix>" into `path`. A path that does
// not fit is never cut (a cut path can name another key): `path` is left
// empty and the result is false. The dispatcher refuses such ProgIDs, so
// an operation that gets false does nothing.
bool progid_key_path(KeyPath& path, std::u16string_view progid, std::u16string_view suffix = {});

// Where Windows keeps each extension's user choices (below
// HKEY_CURRENT_USER), one subkey per extension.
inline constexpr char16_t FILE_EXTS_PATH[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";

// The key whose ProgId value is the user's choice of a program for an
// extension: "...\FileExts\<ext>\UserChoice".
std::u16string user_choice_key_path(std::u16string_view ext);

// The same for the key that Windows 11 reads first where it has one:
// "...\FileExts\<ext>\UserChoiceLatest\ProgId".
std::u16string user_choice_latest_key_path(std::u16string_view ext);
