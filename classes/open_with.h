// What Windows' "Open with" reads beside the ProgIDs: the program
// registrations below Applications, the program names of a per-user
// OpenWithList, the App Paths of a program, and whether a ProgID has a
// verb that can open a file. Only reads; every key below the classes key
// is opened itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "classes/program_path.h"
#include "classes/registration.h"

// The key below the classes key that holds one key per program file name.
inline constexpr char16_t APPLICATIONS_KEY[] = u"Applications";

// Where a program's own path is registered, below either root.
inline constexpr char16_t APP_PATHS_PATH[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Hands each program an OpenWithList below `ext` names (its value name and
// text), in enumeration order; MRUList and values that are no text are no
// program names. ERROR_SUCCESS when the list is missing or every entry was
// handed on; otherwise the failing call's status.
Status for_each_open_with_program(
    RegKey ext, const std::function<void(const std::u16string& value_name, const std::u16string& program)>& visit);

// Whether the ProgID key can open a file: a verb with a command, a
// DelegateExecute or an ExplorerCommandHandler, a DropTarget, or a handler
// of its own (a CLSID, a shellex key, IsShortcut). Reads the verbs first,
// and stops at the first that can.
Status can_open_files(RegKey progid_key, bool& can);

// Whether App Paths of either root names the program `name` with a file
// that exists (as Explorer sees it; under WOW64 the machine's 64-bit view
// too). A key that cannot be read is its status with `key_path` set.
Status app_path_found(std::u16string_view name, FileCache& cache, bool& found, const RootKey*& root,
                      std::u16string& key_path);
