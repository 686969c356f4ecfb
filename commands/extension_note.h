// The note after a command removed, renamed or replaced a ProgID that an
// extension of either root still names: without it the extension would
// point at nothing, or at the new tree, without a word.
#pragma once

#include <initializer_list>
#include <string_view>

enum class LeftBehind {
    removed,   // the ProgID is gone from its root (delete, rename's old name)
    replaced,  // the name holds another tree now (copy, duplicate, rename -force)
};

struct LeftName {
    std::u16string_view progid;
    LeftBehind how;
    std::u16string_view new_name = {};  // rename: the name the ProgID has now
};

// One note per extension key, in HKCU then HKLM, whose default value names
// one of `names` or whose OpenWithProgids lists it, with the command that
// mends it as the user types it. A removed ProgID that is still registered
// in a root is no loose end and gets none. One pass over each root's
// classes key at most, none when no name is left to look for; a key that
// cannot be read is passed over: the note only advises.
void note_extensions_naming(std::initializer_list<LeftName> names);
