// Windows path texts worked out without the file system, so that both
// hosts can test the rules the Windows host files follow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest path a file call opens, the "\\?\" form's 32,767 units:
// every file Kelvarin opens goes by that form, and the manifest declares
// longPathAware for the rest. No file or folder name on a Windows file
// system is longer than 255 units (GetVolumeInformationW's component length).
inline constexpr std::size_t LONGEST_PATH = 32767;
inline constexpr std::size_t LONGEST_PATH_NAME = 255;

// Whether `path` may name a file: at most LONGEST_PATH units, and no
// component (between \, / and :) longer than LONGEST_PATH_NAME once
// its trailing dots and blanks, which Windows drops, are left out. Every
// text that begins with one that may not cannot either.
bool may_name_file(std::u16string_view path);

// The "\\?\" form of a full Windows path, which no API holds to MAX_PATH:
// "C:\a" becomes "\\?\C:\a", "\\srv\share\a" becomes "\\?\UNC\srv\share\a".
// Separators become backslashes and "." and ".." components are resolved
// first (the "\\?\" form resolves nothing; ".." stops at the root). A path
// already in "\\?\" form and a "\\.\" device path are kept as they are, and
// so is any text that is no full drive or UNC path.
std::u16string long_path_form(std::u16string_view full);

// The path a 32-bit process under WOW64 opens for the file that `full`
// names to the user's 64-bit programs: WOW64 sends the system folder
// (`system`, GetSystemDirectoryW: C:\Windows\System32) to SysWOW64, so that
// folder and every path below it, compared ignoring case, go through
// `windows`\Sysnative, which only 32-bit processes see and which reaches the
// 64-bit folder. Any other path, and every path when `wow64` is false, is
// kept. A "\\?\" form keeps its prefix.
std::u16string path_past_system_redirection(std::u16string_view full, std::u16string_view system,
                                            std::u16string_view windows, bool wow64);
