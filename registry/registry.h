// The registry interface every operation is written against: the registry
// calls with their Win32 meaning. Two backends implement it:
// registry_win32.cpp forwards to advapi32, registry_memory.cpp is the
// in-memory registry of the native build.
//
// The constants carry their Win32 names and values. Where <windows.h> came
// first its macros stand in for them (the same numbers); where it comes
// after, its macros take over from there. Either order compiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/status.h"

using RegKey = struct RegKeyOpaque*;

#ifndef KEY_READ  // <winnt.h> defines them all
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
#endif

#ifndef KEY_WOW64_64KEY  // <winnt.h>
// A 32-bit process on 64-bit Windows reads the 64-bit view of a redirected key.
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
#endif

#ifndef DELETE  // <winnt.h> defines the standard rights
inline constexpr std::uint32_t DELETE = 0x10000;
#endif

#ifndef REG_OPTION_OPEN_LINK  // <winnt.h>
// Opens a link key itself instead of the key it points at.
inline constexpr std::uint32_t REG_OPTION_OPEN_LINK = 0x0008;
#endif

#ifndef REG_SZ  // <winnt.h> defines them all
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;
#endif

// Registry limits: a key name holds at most 255 characters, a value name
// at most 16383; the tree is at most 512 levels deep.
inline constexpr std::size_t MAX_KEY_NAME = 255;
inline constexpr std::size_t MAX_VALUE_NAME = 16383;
inline constexpr std::size_t MAX_TREE_DEPTH = 512;

// A buffer for one subkey name from an enumeration: 255 characters (Wine
// takes 256), the terminator, and room.
inline constexpr std::uint32_t SUBKEY_NAME_CAPACITY = 260;

// The two predefined roots, as the registry numbers them.
inline RegKey hkey_local_machine() { return reinterpret_cast<RegKey>(std::uintptr_t{0x80000002u}); }
inline RegKey hkey_current_user() { return reinterpret_cast<RegKey>(std::uintptr_t{0x80000001u}); }

// Counts and sizes from RegQueryInfoKeyW: lengths in UTF-16 units without
// the terminator, data in bytes.
struct RegKeyInfo {
    std::uint32_t subkey_count;
    std::uint32_t max_subkey_name;
    std::uint32_t value_count;
    std::uint32_t max_value_name;
    std::uint32_t max_value_data;
};

// RegOpenKeyExW: `path` below `parent` (a root or an open key). A link met
// on the way is followed; so is one at the end unless `options` holds
// REG_OPTION_OPEN_LINK, which opens that link key itself.
Status reg_open_key_ex(RegKey parent, const char16_t* path, std::uint32_t options, std::uint32_t access, RegKey* out);

// RegOpenKeyExW with options 0: every link on the path is followed.
inline Status reg_open_key(RegKey parent, const char16_t* path, std::uint32_t access, RegKey* out)
{
    return reg_open_key_ex(parent, path, 0, access, out);
}

// RegCloseKey.
Status reg_close_key(RegKey key);

// RegCreateKeyExW: class none, REG_OPTION_NON_VOLATILE, no security
// attributes, no disposition; creates every missing key on the path.
Status reg_create_key(RegKey parent, const char16_t* path, std::uint32_t access, RegKey* out);

// RegDeleteTreeW with a subkey path: removes that key and all below it.
Status reg_delete_tree(RegKey parent, const char16_t* path);

// NtDeleteKey: deletes the key behind the handle, which needs DELETE
// access; a link opened with REG_OPTION_OPEN_LINK goes, never its target.
// A key that has subkeys is refused (ERROR_ACCESS_DENIED).
Status reg_delete_key_itself(RegKey key);

// RegRenameKey on an open key, no subkey name.
Status reg_rename_key(RegKey key, const char16_t* new_name);

// RegEnumKeyExW: `name_units` holds the capacity in units (terminator
// included) and receives the length without the terminator.
Status reg_enum_key(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units);

// RegEnumValueW: `name_units` as above; `data_bytes` holds the capacity in
// bytes and receives the data length. `type` and `data` may be null.
Status reg_enum_value(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* data_bytes);

// The name, type and data size of the value at `index`, its data not
// transferred: `name_units` as above. RegEnumValueW without a data buffer
// would do on Windows, but Wine's copies the whole value through a buffer
// of its own; on Windows this is NtEnumerateValueKey with room for the
// header and the name only.
Status reg_enum_value_size(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* name_units,
                           std::uint32_t* type, std::uint32_t* data_bytes);

// RegQueryValueExW: `value_name` null or empty for the default value;
// `type` may be null.
Status reg_query_value(RegKey key, const char16_t* value_name, std::uint32_t* type, std::uint8_t* data,
                       std::uint32_t* data_bytes);

// The value `value_name` (null or empty: the default value) read whole
// into `buffer`, grown as needed: its data is `size` bytes at `offset`.
// The data is copied once, also on Wine, whose RegQueryValueExW copies a
// large value through a buffer of its own (NtQueryValueKey on Windows).
Status reg_query_value_whole(RegKey key, const char16_t* value_name, std::uint32_t* type,
                             std::vector<std::uint8_t>& buffer, std::size_t* offset, std::uint32_t* size);

// RegQueryInfoKeyW for the counts and sizes above.
Status reg_query_info_key(RegKey key, RegKeyInfo* info);

// RegSetValueExW: `value_name` null or empty for the default value. The
// value gets exactly `data_bytes` bytes, also string data that has no
// terminator (which RegSetValueExW itself may lengthen).
Status reg_set_value(RegKey key, const char16_t* value_name, std::uint32_t type, const std::uint8_t* data,
                     std::uint32_t data_bytes);

// RegDeleteValueW: `value_name` null or empty for the default value;
// ERROR_FILE_NOT_FOUND when the key has no such value.
Status reg_delete_value(RegKey key, const char16_t* value_name);

// True when the registry takes the two key names (one component each) for
// the same name: it ignores case, also of letters beyond ASCII, by its own
// rule (on Windows the uppercase table of CompareStringOrdinal).
bool reg_same_key_name(std::u16string_view a, std::u16string_view b);

// The order of two names under that rule: negative, 0 (the same name) or
// positive. Any names, not only key names: value names compare the same way.
int reg_compare_key_names(std::u16string_view a, std::u16string_view b);

// The name in the one spelling the registry sees in every spelling of it:
// two names are one name exactly when their folds are equal (on Windows
// each unit through the same uppercase table, RtlUpcaseUnicodeChar).
std::u16string reg_fold_key_name(std::u16string_view name);
