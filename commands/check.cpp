// check: the registrations of a root that point at nothing: programs and
// icons that are gone, extensions that name ProgIDs that are gone. Only
// reads; each distinct file is asked of the file system once per run.
#include "commands/check.h"
#include "classes/key_path.h"
#include "classes/key_tree.h"
#include "classes/links.h"
#include "classes/open_with.h"
#include "classes/program_path.h"
#include "classes/registration.h"
#include "commands/check_fix.h"
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "text/command_line.h"
#include "text/format.h"

namespace {

const char16_t NOT_SET[] = u"%s names %s, an environment variable that is not set";

}  // namespace

// The one place a problem is told: its text, or under --json the result's
// entry, which carries that text. `kind` names the finding, `fix` is the
// command line that removes it (empty: none).
void report(Check& check, std::u16string_view label, std::u16string_view name, const std::u16string& problem,
            std::u16string_view kind, std::u16string_view fix)
{
    ++check.problems;
    std::u16string text = format_text(u"\n%s: %s\nProblem: %s\n", {label, name, problem});
    if (!fix.empty())
        append_formatted(text, u"Fix: %s\n", {fix});
    if (!json_document_open()) {
        console_message(MessageKind::problem, text);
        return;
    }
    JsonWriter& out = json_result();
    out.begin_object();
    out.member(u"root", check.root.short_name);
    // A FileExts finding is of the user's own lists for an extension.
    out.member(label == u"ProgID" ? u"progid" : label == u"Application" ? u"application" : u"extension", name);
    out.member(u"kind", kind);
    out.member(u"problem", problem);
    out.member(u"text", text);
    out.key(u"fix");
    fix.empty() ? out.null() : out.string(fix);
    out.end_object();
    json_result_written();
}

void read_failed(Check& check, std::u16string_view key_path, Status status)
{
    print_read_failure(check.root, key_path, status);
    check.whole = false;
}

// Not a problem Kelvarin can judge: what a link points at is not the
// registration's, so it is named and left alone.
void note_link(Check& check, std::u16string_view label, std::u16string_view name, std::u16string_view key_path,
               std::u16string_view target)
{
    print(MessageKind::note,
          u"\n%s: %s\nNote: %s\\%s is a registry link to %s; Kelvarin does not follow links, so it is not "
          u"checked.\n",
          label, name, check.root.long_name, key_path, target);
}

// True, after its note or its read failure, when the key opened itself is
// a link or cannot tell: then it is not read.
bool noted_link(Check& check, std::u16string_view label, std::u16string_view name, std::u16string_view key_path,
                OwnedKey& key)
{
    std::u16string target;
    bool linked = false;
    Status status = read_link(key.get(), linked, target);
    if (status != ERROR_SUCCESS) {
        key.reset();
        read_failed(check, key_path, status);
        return true;
    }
    if (!linked)
        return false;
    key.reset();
    note_link(check, label, name, key_path, target);
    return true;
}

// What a command's finding means, or empty when it is sound.
std::u16string command_problem(const std::u16string& verb, const std::u16string& command, const FileResult& result)
{
    std::u16string what = u"verb " + verb;
    switch (result.finding) {
    case FileFinding::found:
    case FileFinding::nothing_to_run:
    case FileFinding::indirect:
        return {};
    case FileFinding::missing:
        return format_text(u"%s runs %s, which does not exist", {what, result.path});
    case FileFinding::not_on_path:
        return format_text(u"%s runs %s, which is in none of the system, Windows and PATH folders",
                           {what, result.path});
    case FileFinding::no_candidate:
        return format_text(u"%s runs a program that does not exist: %s", {what, command});
    case FileFinding::missing_dll:
        return format_text(u"%s runs rundll32 with %s, which does not exist", {what, result.path});
    case FileFinding::unknown_variable:
        return format_text(NOT_SET, {what, result.path});
    }
    return {};
}

std::u16string icon_problem(const FileResult& result)
{
    switch (result.finding) {
    case FileFinding::missing:
    case FileFinding::missing_dll:
    case FileFinding::no_candidate:
        return format_text(u"its icon file %s does not exist", {result.path});
    case FileFinding::not_on_path:
        return format_text(u"its icon file %s is in none of the system, Windows and PATH folders", {result.path});
    case FileFinding::unknown_variable:
        return format_text(NOT_SET, {u"its icon", result.path});
    case FileFinding::found:
    case FileFinding::nothing_to_run:
    case FileFinding::indirect:
        break;
    }
    return {};
}

namespace {

void check_verbs_and_icon(Check& check, const std::u16string& name, const ProgIdRegistration& registration)
{
    for (const Verb& verb : registration.verbs) {
        std::u16string command;
        // A DelegateExecute verb runs a COM object, not its command line.
        if (verb.delegate_execute.present || !value_text(verb.command, command))
            continue;
        std::u16string problem = command_problem(verb.name, command, find_program(command, check.cache));
        if (!problem.empty())
            report(check, u"ProgID", name, problem, u"command",
                   delete_fix(check.root, name + u"\\shell\\" + verb.name));
    }
    std::u16string icon;
    if (value_text(registration.icon, icon)) {
        std::u16string problem = icon_problem(find_icon_file(icon, check.cache));
        if (!problem.empty())
            report(check, u"ProgID", name, problem, u"icon", delete_fix(check.root, name + u"\\DefaultIcon"));
    }
}

// The open command's default value of the ProgID in the machine root, its
// keys read as themselves as every registration's are; a key or value that
// cannot be read is reported.
bool machine_open_command(Check& check, const std::u16string& name, ValueData& command)
{
    KeyPath path;
    if (!progid_key_path(path, name))
        return false;
    OwnedKey key;
    Status status = open_for_reading(root_hklm().handle, path.text, key);
    bool linked = false;
    std::u16string target;
    if (status == ERROR_SUCCESS)
        status = read_link(key.get(), linked, target);
    ProgIdRegistration registration;
    ReadFailure failure{path.text, status};
    if (status == ERROR_SUCCESS && !linked && read_progid(key.get(), path.text, registration, failure, false)) {
        for (const Verb& verb : registration.verbs) {
            if (verb.name.size() == 4 && reg_same_key_name(verb.name, u"open") && verb.command.present) {
                command = verb.command;
                return true;
            }
        }
        return false;
    }
    if (failure.status != ERROR_SUCCESS && failure.status != ERROR_FILE_NOT_FOUND) {
        print_read_failure(root_hklm(), failure.key_path, failure.status);
        check.whole = false;
    }
    return false;
}

// Not a problem: the per-user command wins for this user, which may be meant.
void note_differing_open(Check& check, const std::u16string& name, const ProgIdRegistration& registration)
{
    for (const Verb& verb : registration.verbs) {
        if (verb.name.size() != 4 || !reg_same_key_name(verb.name, u"open") || !verb.command.present)
            continue;
        ValueData machine;
        if (!machine_open_command(check, name, machine))
            return;
        if (machine.type == verb.command.type && machine.bytes == verb.command.bytes)
            return;
        std::u16string user_text;
        std::u16string machine_text;
        value_text(verb.command, user_text);
        value_text(machine, machine_text);
        print(MessageKind::note,
              u"\nProgID: %s\nNote: its open command, %s, differs from HKEY_LOCAL_MACHINE's, %s; for the current "
              u"user this one wins.\n",
              name, user_text, machine_text);
        return;
    }
}

void check_progid(Check& check, RegKey classes, const std::u16string& name)
{
    OwnedKey key;
    Status status = open_for_reading(classes, name.c_str(), key);
    std::u16string key_path = std::u16string(CLASSES_PATH) + u"\\" + name;
    if (status != ERROR_SUCCESS) {
        if (status != ERROR_FILE_NOT_FOUND)
            read_failed(check, key_path, status);
        return;
    }
    if (noted_link(check, u"ProgID", name, key_path, key))
        return;
    ProgIdRegistration registration;
    ReadFailure failure;
    bool read = read_progid(key.get(), key_path, registration, failure, false);
    key.reset();
    if (!read) {
        read_failed(check, failure.key_path, failure.status);
        return;
    }
    for (const LinkedKey& link : registration.links)
        note_link(check, u"ProgID", name, key_path + u"\\" + link.key_path, link.target);
    check_verbs_and_icon(check, name, registration);
    if (check.both_roots && check.root.handle == root_hkcu().handle)
        note_differing_open(check, name, registration);
}

}  // namespace

bool registered_somewhere(Check& check, const std::u16string& progid)
{
    KeyPath path;
    if (!progid_key_path(path, progid))
        return false;
    for (const RootKey* root : {&root_hkcu(), &root_hklm()}) {
        Status status = key_open_status(*root, path.text);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        if (status != ERROR_SUCCESS) {
            print_read_failure(*root, path.text, status);
            check.whole = false;
        }
        return true;
    }
    return false;
}

namespace {

Status check_open_with(Check& check, RegKey ext, const std::u16string& name, const std::u16string& key_path)
{
    std::u16string link_target;
    Status status = for_each_open_with_progid(
        ext,
        [&](const std::u16string& progid) {
            if (!registered_somewhere(check, progid))
                report(check, u"Extension", name,
                       format_text(u"its OpenWithProgids names the ProgID %s, which is registered in neither root",
                                   {progid}),
                       u"open_with_progid", unassociate_fix(check.root, name, progid));
        },
        &link_target);
    if (!link_target.empty())
        note_link(check, u"Extension", name, key_path + u"\\OpenWithProgids", link_target);
    return status;
}

void check_extension(Check& check, RegKey classes, const std::u16string& name)
{
    std::u16string key_path = std::u16string(CLASSES_PATH) + u"\\" + name;
    OwnedKey ext;
    Status status = open_for_reading(classes, name.c_str(), ext);
    if (status != ERROR_SUCCESS) {
        if (status != ERROR_FILE_NOT_FOUND)
            read_failed(check, key_path, status);
        return;
    }
    if (noted_link(check, u"Extension", name, key_path, ext))
        return;
    ValueData value;
    status = read_value(ext.get(), nullptr, value);
    std::u16string progid;
    if (status == ERROR_SUCCESS && value_text(value, progid) && !progid.empty() &&
        !check_default_progid(check, name, progid))
        report(check, u"Extension", name,
               format_text(u"its default value names the ProgID %s, which is registered in neither root", {progid}),
               u"default_progid", unassociate_fix(check.root, name, progid));
    if (status == ERROR_SUCCESS)
        status = check_open_with(check, ext.get(), name, key_path);
    ext.reset();
    if (status != ERROR_SUCCESS)
        read_failed(check, key_path, status);
}

// One root under the search's heading; false when it could not be read whole.
bool check_root(Check& check)
{
    std::u16string underline(check.root.long_name.size(), u'=');
    print(u"\n%s\n%s\n", check.root.long_name, underline);
    Status status = for_each_classes_subkey(check.root, [&](RegKey classes, const std::u16string& name) {
        if (!name.empty() && name.front() == u'.')
            check_extension(check, classes, name);
        else
            check_progid(check, classes, name);
        if (reg_same_key_name(name, APPLICATIONS_KEY))
            check_applications(check, classes);
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        read_failed(check, CLASSES_PATH, status);
    // The user's own Explorer lists live outside the classes key.
    if (check.root.handle == root_hkcu().handle)
        check_file_exts(check);
    if (!check.whole)
        return false;
    if (check.problems == 0)
        print(u"\nNo problems found in %s.\n", check.root.long_name);
    else
        print(u"\nFound %ld problems in %s.\n", static_cast<long>(check.problems), check.root.long_name);
    return true;
}

}  // namespace

Outcome check_registrations(const RootKey* only)
{
    FileCache cache;
    bool whole = true;
    std::size_t problems = 0;
    // Under --json the problems are the result, written as they are found.
    if (json_document_open())
        json_result().begin_array();
    for (const RootKey* root : {&root_hklm(), &root_hkcu()}) {
        if (only && only->handle != root->handle)
            continue;
        Check check{std::move(cache), *root, only == nullptr};
        whole = check_root(check) && whole;
        problems += check.problems;
        cache = std::move(check.cache);
    }
    if (json_document_open())
        json_result().end_array();
    if (!whole)
        return incomplete(false);
    return problems == 0 ? done(false) : found_problems();
}
