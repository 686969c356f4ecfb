#include "commands/extension_note.h"

#include <string>
#include <vector>

#include "classes/key_path.h"
#include "classes/key_tree.h"
#include "classes/registration.h"
#include "io/console.h"
#include "text/command_line.h"

namespace {

bool registered_in_a_root(std::u16string_view progid)
{
    KeyPath path;
    if (!progid_key_path(path, progid))
        return false;
    for (const RootKey* root : {&root_hkcu(), &root_hklm()}) {
        // A key that cannot be looked at is not known to be gone.
        if (key_open_status(*root, path.text) != ERROR_FILE_NOT_FOUND)
            return true;
    }
    return false;
}

std::u16string pieces(const ExtensionNaming& naming)
{
    if (naming.default_names && naming.listed)
        return u"its default value and OpenWithProgids";
    return naming.default_names ? u"its default value" : u"its OpenWithProgids";
}

// "kelvarin <word> <root> <ext> <progid>", each word as cmd passes it on.
std::u16string command(std::u16string_view word, const RootKey& root, std::u16string_view ext,
                       std::u16string_view progid)
{
    return u"kelvarin " + std::u16string(word) + u" " + std::u16string(root.short_name) + u" " + crt_word(ext) + u" " +
           crt_word(progid);
}

void note(const RootKey& root, const std::u16string& ext, const LeftName& name, const ExtensionNaming& naming)
{
    std::u16string unassociate = command(u"unassociate", root, ext, name.progid);
    if (name.how == LeftBehind::replaced) {
        print(MessageKind::note,
              u"Note: %s in %s names %s (%s), which was replaced; if it should not lead to the new one: %s\n", ext,
              root.long_name, name.progid, pieces(naming), unassociate);
    } else if (name.new_name.empty()) {
        print(MessageKind::note,
              u"Note: %s in %s still names %s (%s), which is registered in neither root; to mend it: %s\n", ext,
              root.long_name, name.progid, pieces(naming), unassociate);
    } else if (naming.default_names) {
        print(MessageKind::note, u"Note: %s in %s still names %s (%s), which is now %s; to mend it: %s, then %s\n", ext,
              root.long_name, name.progid, pieces(naming), name.new_name, unassociate,
              command(u"associate", root, ext, name.new_name));
    } else {
        print(MessageKind::note, u"Note: %s in %s still names %s (%s), which is now %s; to mend it: %s\n", ext,
              root.long_name, name.progid, pieces(naming), name.new_name, unassociate);
    }
}

}  // namespace

void note_extensions_naming(std::initializer_list<LeftName> names)
{
    std::vector<LeftName> loose;
    for (const LeftName& name : names) {
        if (name.how == LeftBehind::replaced || !registered_in_a_root(name.progid))
            loose.push_back(name);
    }
    if (loose.empty())
        return;
    for (const RootKey* root : {&root_hkcu(), &root_hklm()}) {
        for_each_classes_subkey(*root, [&](RegKey classes, const std::u16string& ext) {
            if (ext.empty() || ext.front() != u'.')
                return Status{ERROR_SUCCESS};
            OwnedKey key;
            if (open_for_reading(classes, ext.c_str(), key) != ERROR_SUCCESS)
                return Status{ERROR_SUCCESS};
            for (const LeftName& name : loose) {
                ExtensionNaming naming;
                if (read_extension_naming(key.get(), name.progid, naming) == ERROR_SUCCESS &&
                    (naming.default_names || naming.listed))
                    note(*root, ext, name, naming);
            }
            return Status{ERROR_SUCCESS};
        });
    }
}
