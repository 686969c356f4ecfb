/*
 * Keeps both accepted roots in one static table and answers each lookup with a reference or
 * pointer into it, so a result stays valid for the rest of the run and callers never free it.
 */
#include "registry/root_key.h"

#include "text/text.h"

namespace {

const RootKey& root_at(int index)
{
    // Built on the first call, so a lookup during another file's static initialization still finds
    // it filled.
    static const RootKey roots[] = {
        {hkey_local_machine(), u"HKLM", u"HKEY_LOCAL_MACHINE"},
        {hkey_current_user(), u"HKCU", u"HKEY_CURRENT_USER"},
    };
    return roots[index];
}

}  // namespace

const RootKey& root_hklm() { return root_at(0); }
const RootKey& root_hkcu() { return root_at(1); }

const RootKey* parse_root(std::u16string_view name)
{
    // The bound must match the number of rows in root_at, which does not check its index.
    for (int i = 0; i < 2; ++i) {
        if (equals_ignore_case(name, root_at(i).short_name))
            return &root_at(i);
    }
    return nullptr;
}

const RootKey* root_of_long_name(std::u16string_view name)
{
    for (int i = 0; i < 2; ++i) {
        if (equals_ignore_case(name, root_at(i).long_name))
            return &root_at(i);
    }
    return nullptr;
}

const RootKey& other_root(const RootKey& root)
{
    return root.handle == hkey_local_machine() ? root_hkcu() : root_hklm();
}

const RootKey& root_from_handle(RegKey handle) { return handle == hkey_local_machine() ? root_hklm() : root_hkcu(); }
