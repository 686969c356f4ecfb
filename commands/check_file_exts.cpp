// check: the user's Explorer lists below FileExts, which "Open with" and a
// double-click read beside the classes key: the ProgIDs of OpenWithProgids,
// the program names of OpenWithList and the user's choice. They live
// outside the classes key, so reg.exe removes a stale entry; Windows
// guards the choice with a hash, so nothing here changes it.
#include "classes/key_path.h"
#include "classes/open_with.h"
#include "classes/user_choice.h"
#include "commands/check_fix.h"
#include "text/format.h"

namespace {

const char16_t LABEL[] = u"FileExts";

// Applications\<name> first, then App Paths and the search path; once
// per name, as many lists name the same few programs.
bool program_found(Check& check, const std::u16string& program)
{
    std::u16string folded = program;
    for (char16_t& unit : folded) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    }
    auto known = check.programs.find(folded);
    if (known != check.programs.end())
        return known->second;
    bool found = registered_somewhere(check, std::u16string(APPLICATIONS_KEY) + u"\\" + program) ||
                 program_runs_by_name(check, program);
    check.programs.emplace(folded, found);
    return found;
}

void check_lists(Check& check, const std::u16string& ext, RegKey key, const std::u16string& key_path)
{
    Status status = for_each_open_with_progid(key, [&](const std::u16string& progid) {
        if (!progid.empty() && !registered_somewhere(check, progid))
            report(
                check, LABEL, ext,
                format_text(u"its OpenWithProgids names the ProgID %s, which is registered in neither root", {progid}),
                u"file_exts_open_with_progid", reg_delete_value_fix(key_path + u"\\OpenWithProgids", progid));
    });
    if (status == ERROR_SUCCESS)
        status = for_each_open_with_program(key, [&](const std::u16string& value_name, const std::u16string& program) {
            if (!program_found(check, program))
                report(check, LABEL, ext,
                       format_text(u"its OpenWithList names the program %s, which is registered below "
                                   u"Applications in neither root, in no App Paths and in none of the "
                                   u"system, Windows and PATH folders",
                                   {program}),
                       u"file_exts_open_with_list", reg_delete_value_fix(key_path + u"\\OpenWithList", value_name));
        });
    if (status != ERROR_SUCCESS)
        read_failed(check, key_path, status);
}

void check_choices(Check& check, const std::u16string& ext)
{
    for (ChoiceKey choice : CHOICE_KEYS) {
        ValueData value;
        std::u16string progid;
        Status status = read_choice(ext, choice, value);
        if (status != ERROR_SUCCESS) {
            read_failed(check, choice_key_path(ext, choice), status);
            continue;
        }
        if (!value_text(value, progid) || progid.empty() || registered_somewhere(check, progid))
            continue;
        const char16_t* name = choice == ChoiceKey::latest ? u"UserChoiceLatest" : u"UserChoice";
        const char16_t* kind = choice == ChoiceKey::latest ? u"user_choice_latest" : u"user_choice";
        report(check, LABEL, ext,
               format_text(u"its %s names the ProgID %s, which is registered in neither root", {name, progid}), kind,
               format_text(u"none by Kelvarin, which does not change a user's choice; choose another "
                           u"default app for %s in Windows' settings",
                           {ext}));
    }
}

}  // namespace

void check_file_exts(Check& check)
{
    Status status = for_each_file_ext([&](const std::u16string& ext) {
        std::u16string key_path = std::u16string(FILE_EXTS_PATH) + u"\\" + ext;
        OwnedKey key;
        Status ext_status = open_for_reading(root_hkcu().handle, key_path.c_str(), key);
        if (ext_status != ERROR_SUCCESS) {
            if (ext_status != ERROR_FILE_NOT_FOUND)
                read_failed(check, key_path, ext_status);
            return;
        }
        check_lists(check, ext, key.get(), key_path);
        key.reset();
        check_choices(check, ext);
    });
    if (status != ERROR_SUCCESS)
        read_failed(check, FILE_EXTS_PATH, status);
}
