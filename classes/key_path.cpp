#include "classes/key_path.h"

#include "registry/registry.h"
#include "text/format.h"

bool progid_path_fits(std::u16string_view progid, std::u16string_view suffix)
{
    std::size_t length = std::u16string_view(CLASSES_PATH).size() + 1 + progid.size() + suffix.size();
    return length < KEY_PATH_CAPACITY;
}

FirstComponent classify_first_component(std::u16string_view name)
{
    std::u16string_view first = name.substr(0, name.find(u'\\'));
    if (reg_same_key_name(first, u"Wow6432Node"))
        return FirstComponent::wow64_view;
    for (std::u16string_view redirected : {u"CLSID", u"Interface", u"DirectShow", u"Media Type", u"MediaFoundation"}) {
        if (reg_same_key_name(first, redirected))
            return FirstComponent::redirected;
    }
    return FirstComponent::progid;
}

bool is_extension_name(std::u16string_view name)
{
    return name.size() > 1 && name.front() == u'.' && name.find(u'\\') == std::u16string_view::npos;
}

bool progid_key_path(KeyPath& path, std::u16string_view progid, std::u16string_view suffix)
{
    path.text[0] = u'\0';
    if (!progid_path_fits(progid, suffix))
        return false;
    return format_bounded(path.text, KEY_PATH_CAPACITY, u"%s\\%s%s", CLASSES_PATH, progid, suffix) == STRSAFE_OK;
}

std::u16string user_choice_key_path(std::u16string_view ext)
{
    return FILE_EXTS_PATH + (u"\\" + std::u16string(ext)) + u"\\UserChoice";
}

std::u16string user_choice_latest_key_path(std::u16string_view ext)
{
    return FILE_EXTS_PATH + (u"\\" + std::u16string(ext)) + u"\\UserChoiceLatest\\ProgId";
}
