// Registry links below the classes key are never followed: every key an
// operation opens there is opened as itself and recognised when it is a
// link, so no command reaches outside the key it names, and no walk loops.
#pragma once

#include <string>
#include <string_view>

#include "registry/owned_key.h"
#include "registry/root_key.h"

// RegOpenKeyExW with REG_OPTION_OPEN_LINK: a link at the end of `path` is
// opened itself, not the key it points at.
Status open_itself(RegKey parent, const char16_t* path, std::uint32_t access, OwnedKey& out);

// The classes key of a root (`path` spells it), opened following the
// system's own link: on Windows HKCU\Software\Classes is a link to the
// user's classes hive, HKEY_USERS\<SID>_Classes. Only the keys below it are
// opened as themselves.
Status open_classes_key(const RootKey& root, const char16_t* path, std::uint32_t access, OwnedKey& out);

// True when the key, opened itself, is a link, or cannot tell whether it is
// one; `target` then holds the NT path it points at, where it can be read.
bool is_link(RegKey key, std::u16string& target);

// As is_link, for a reader that reports what it cannot read: a key that
// cannot say whether it is a link gives the failed call's status instead
// of being taken for one. `linked` tells, with `target`, on ERROR_SUCCESS.
Status read_link(RegKey key, bool& linked, std::u16string& target);

// False when the key's counts show it holds no SymbolicLinkValue: its
// longest value name is shorter. Only the others need is_link's query.
bool may_be_link(const RegKeyInfo& info);

// The first key on `key_path`, from the ProgID's own key down, that is a
// link: true, with its path in `link_path` and, as is_link gives it, what
// it points at in `target`. Keys on the path that do not exist hold no
// link.
bool find_link_on_path(const RootKey& root, std::u16string_view key_path, std::u16string& link_path,
                       std::u16string& target);

// "Error: <key> is a registry link to <target>; ..." for a source or a
// destination that is, or lies below, a link.
void refuse_link(std::u16string_view link_path, std::u16string_view target);

// The message of a link that a walk leaves out.
void report_skipped_link(std::u16string_view link_path, std::u16string_view target);

// True when a key on `key_path` is a link, after printing the refusal
// that names it; the commands' one check of a source or destination.
bool refuse_link_on_path(const RootKey& root, std::u16string_view key_path);
