#include "export/export.h"
#include "text/format.h"

namespace {

// A Windows file name holds none of these, nor control characters; with
// them replaced the name has no directory part and no stream name.
bool unfit_for_file_name(char16_t unit)
{
    return unit < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos;
}

}  // namespace

std::u16string export_file_name(std::u16string_view short_root, const char16_t* progid)
{
    char16_t name[EXPORT_NAME_CAPACITY];
    // Names are cut at 255 units, as documented.
    format_bounded(name, EXPORT_NAME_CAPACITY, u"%s_%s.reg", short_root, progid);
    std::u16string text(name);
    for (char16_t& unit : text) {
        if (unfit_for_file_name(unit))
            unit = u'_';
    }
    return text;
}
