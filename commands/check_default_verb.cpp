// check: an extension whose default value names a ProgID that exists but
// cannot open a file leaves a double-click doing nothing. Windows merges
// the two roots' ProgID keys, so one root that can open suffices.
#include "classes/key_path.h"
#include "classes/open_with.h"
#include "commands/check_fix.h"
#include "text/format.h"

void check_default_verb(Check& check, std::u16string_view ext, const std::u16string& progid)
{
    KeyPath path;
    if (!progid_key_path(path, progid))
        return;
    for (const RootKey* root : {&root_hkcu(), &root_hklm()}) {
        OwnedKey key;
        Status status = open_for_reading(root->handle, path.text, key);
        bool can = false;
        if (status == ERROR_SUCCESS)
            status = can_open_files(key.get(), can);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        if (status != ERROR_SUCCESS) {
            print_read_failure(*root, path.text, status);
            check.whole = false;
            return;
        }
        if (can)
            return;
    }
    report_with_fix(
        check, u"Extension", ext,
        format_text(u"its default value names the ProgID %s, which has no verb that can open a file", {progid}),
        unassociate_fix(check.root, ext, progid));
}
