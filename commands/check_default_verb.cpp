// check: an extension whose default value names a ProgID that exists but
// cannot open a file leaves a double-click doing nothing. Windows merges
// the two roots' ProgID keys, so one root that can open suffices.
#include "classes/key_path.h"
#include "classes/open_with.h"
#include "commands/check_fix.h"
#include "text/format.h"

bool check_default_progid(Check& check, std::u16string_view ext, const std::u16string& progid)
{
    KeyPath path;
    if (!progid_key_path(path, progid))
        return false;
    bool registered = false;
    for (const RootKey* root : {&root_hkcu(), &root_hklm()}) {
        OwnedKey key;
        Status status = open_for_reading(root->handle, path.text, key);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        registered = true;
        bool can = false;
        if (status == ERROR_SUCCESS)
            status = can_open_files(key.get(), can);
        // A key that cannot be read is not known to be stale.
        if (status != ERROR_SUCCESS) {
            print_read_failure(*root, path.text, status);
            check.whole = false;
            return true;
        }
        if (can)
            return true;
    }
    if (registered)
        report(check, u"Extension", ext,
               format_text(u"its default value names the ProgID %s, which has no verb that can open a file", {progid}),
               u"default_progid_cannot_open", unassociate_fix(check.root, ext, progid));
    return registered;
}
