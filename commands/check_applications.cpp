// check: the program registrations below Applications, which "Open with"
// lists. A verb whose program is gone is judged by the rules of a
// ProgID's verbs; a registration with no verb runs its program by name.
#include <vector>

#include "classes/key_path.h"
#include "classes/open_with.h"
#include "classes/registration.h"
#include "commands/check_fix.h"
#include "text/format.h"

namespace {

struct Finding {
    std::u16string problem;
    const char16_t* kind;
    std::u16string key;  // below the registration; empty: the registration itself
};

// The fix of each finding: the part that is stale, or the whole
// registration when nothing of it could still run.
void report_findings(Check& check, const std::u16string& program, const std::vector<Finding>& findings,
                     bool something_runs)
{
    std::u16string registration = std::u16string(APPLICATIONS_KEY) + u"\\" + program;
    for (const Finding& finding : findings) {
        std::u16string key = something_runs && !finding.key.empty() ? registration + u"\\" + finding.key : registration;
        report(check, u"Application", program, finding.problem, finding.kind, delete_fix(check.root, key));
    }
}

void check_application(Check& check, RegKey applications, const std::u16string& program)
{
    std::u16string key_path = std::u16string(CLASSES_PATH) + u"\\" + APPLICATIONS_KEY + u"\\" + program;
    OwnedKey key;
    Status status = open_for_reading(applications, program.c_str(), key);
    if (status != ERROR_SUCCESS) {
        if (status != ERROR_FILE_NOT_FOUND)
            read_failed(check, key_path, status);
        return;
    }
    ProgIdRegistration registration;
    ReadFailure failure;
    bool read = read_progid(key.get(), key_path, registration, failure, false);
    key.reset();
    if (!read) {
        read_failed(check, failure.key_path, failure.status);
        return;
    }
    std::vector<Finding> findings;
    bool something_runs = false;
    bool has_verb = false;
    for (const Verb& verb : registration.verbs) {
        std::u16string command;
        if (verb.delegate_execute.present) {
            something_runs = true;
            continue;
        }
        if (!value_text(verb.command, command))
            continue;
        has_verb = true;
        std::u16string problem = command_problem(verb.name, command, find_program(command, check.cache));
        if (problem.empty())
            something_runs = true;
        else
            findings.push_back(Finding{problem, u"command", u"shell\\" + verb.name});
    }
    // Without a verb, "Open with" runs the program found by its name.
    if (!has_verb && !something_runs) {
        if (program_runs_by_name(check, program))
            something_runs = true;
        else
            findings.push_back(
                Finding{format_text(u"it has no verb, and its program %s is in no App Paths and in none of the system, "
                                    u"Windows and PATH folders",
                                    {program}),
                        u"program",
                        {}});
    }
    std::u16string icon;
    if (value_text(registration.icon, icon)) {
        std::u16string problem = icon_problem(find_icon_file(icon, check.cache));
        if (!problem.empty())
            findings.push_back(Finding{problem, u"icon", u"DefaultIcon"});
    }
    report_findings(check, program, findings, something_runs);
}

}  // namespace

bool program_runs_by_name(Check& check, std::u16string_view program)
{
    bool found = false;
    const RootKey* root = nullptr;
    std::u16string key_path;
    Status status = app_path_found(program, check.cache, found, root, key_path);
    if (status != ERROR_SUCCESS) {
        print_read_failure(*root, key_path, status);
        check.whole = false;
        return true;  // not known to be gone
    }
    return found || find_program_file(program, check.cache).finding == FileFinding::found;
}

void check_applications(Check& check, RegKey classes)
{
    OwnedKey applications;
    Status status = open_for_reading(classes, APPLICATIONS_KEY, applications);
    if (status == ERROR_SUCCESS)
        status = for_each_subkey(applications.get(), [&](const std::u16string& program) {
            check_application(check, applications.get(), program);
            return Status{ERROR_SUCCESS};
        });
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        read_failed(check, std::u16string(CLASSES_PATH) + u"\\" + APPLICATIONS_KEY, status);
}
