// The in-memory registry's own rule for equal key names.
#include "progid/key_names.h"
#include "registry/registry_memory.h"

bool same_key_name(std::u16string_view a, std::u16string_view b)
{
    return memreg_fold_name(a) == memreg_fold_name(b);
}
