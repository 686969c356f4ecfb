// Every registry call of every command made to fail in turn, with each of
// four statuses. Whatever fails, the command leaves no handle or file open,
// exits as the dispatcher says, prints only its own messages and changes
// only what it may change; and when it prints what a run without a fault
// prints, it has done what that run did.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/file_native.h"
#include "sweep_checks.h"
#include "tests/support/scratch_dir.h"
#include "tree_spec.h"

namespace {

using namespace sweep;

const std::u16string CLASSES = u"Software\\Classes";
const std::u16string FOO = CLASSES + u"\\Foo";
const std::u16string FOO_COMMAND = FOO + u"\\shell\\open\\command";
const std::u16string FOO_PATH = u"\"C:\\Foo\\foo.exe\" \"%1\"";
// A link inside Foo's tree to a key outside the classes key, which no
// command may enter: the victim is compared with the rest of the root.
const std::u16string FOO_LINK = FOO + u"\\shell\\lnk";
const std::u16string VICTIM_TARGET = u"\\REGISTRY\\USER\\S-1-5-21-1\\Software\\Victim";
// A key that cannot tell whether it is a link is taken for one.
const Pattern LINK_REFUSED{Role::last, u"Error: {*} is a registry link to {*}; Kelvarin does not follow links. "
                                       u"Use the target's name."};
// The target as read, or the words for one that could not be read.
// Under a fault, any key of the tree may be taken for one.
const std::u16string SKIPPED_LINK = u"Skipped the registry link " + FOO +
                                    u"\\{*} to {*}: Kelvarin does not follow links.";
const char EXPORT_FILE[] = "HKCU_Foo.reg";

const RegStatus STATUSES[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ERROR_GEN_FAILURE};

// Every call position of a run is one call of one of these kinds, counted
// within its kind: the sweep knows which kind of call it made fail.
struct CallKind {
    RegCall call;
    const char* name;
};

// clang-format off
const CallKind CALL_KINDS[] = {
    {RegCall::open_key, "open_key"},       {RegCall::close_key, "close_key"},
    {RegCall::create_key, "create_key"},   {RegCall::delete_tree, "delete_tree"},
    {RegCall::rename_key, "rename_key"},   {RegCall::enum_key, "enum_key"},
    {RegCall::enum_value, "enum_value"},   {RegCall::query_value, "query_value"},
    {RegCall::query_info_key, "query_info_key"}, {RegCall::set_value, "set_value"},
    {RegCall::delete_key_itself, "delete_key_itself"},
};
// clang-format on

// What an existing destination held before.
Tree stale_tree()
{
    return {
        string_entry(u"", u"", u"stale document"),
        value_entry(u"", u"stale", REG_DWORD, {7, 0, 0, 0}),
        key_entry(u"Stale\\deep"),
        string_entry(u"shell\\open\\command", u"", u"stale.exe"),
    };
}

// The commands' neighbours: none of them may change.
void build_neighbours()
{
    build_tree(hkcu(), CLASSES + u"\\Bar",
               {string_entry(u"", u"", u"old bar"), value_entry(u"sub\\deeper", u"v", REG_BINARY, {1})});
    build_tree(hkcu(), CLASSES + u"\\FooBar", {string_entry(u"", u"", u"no command")});
    build_tree(hkcu(), CLASSES + u"\\Other", {string_entry(u"shell\\open\\command", u"", u"other.exe")});
    build_tree(hklm(), CLASSES + u"\\LmOnly", {string_entry(u"shell\\open\\command", u"", u"lm.exe")});
}

std::u16string prompt(const std::u16string& key_path)
{
    return u"The key " + key_path + u" already exists. Do you want to overwrite it? (y/n): ";
}

std::vector<Pattern> search_patterns(bool both_roots, const std::u16string& term)
{
    std::vector<Pattern> patterns{
        {Role::line, u""},
        {Role::once, u"HKEY_CURRENT_USER"},
        {Role::once, u"================="},
        {Role::line, u"ProgID: Foo"},
        {Role::line, u"Path: " + FOO_PATH},
        {Role::line, u"ProgID: Other"},
        {Role::line, u"Path: other.exe"},
        {Role::line, u"No results found in HKEY_CURRENT_USER for '" + term + u"'."},
        {Role::line,
         u"Failed to open registry key: " + std::u16string(both_roots ? u"Software" : u"SOFTWARE") + u"\\Classes"},
        {Role::line, u"Failed to enumerate registry keys."},
    };
    if (both_roots) {
        patterns.push_back({Role::once, u"HKEY_LOCAL_MACHINE"});
        patterns.push_back({Role::once, u"=================="});
        patterns.push_back({Role::line, u"ProgID: LmOnly"});
        patterns.push_back({Role::line, u"Path: lm.exe"});
        patterns.push_back({Role::line, u"No results found in HKEY_LOCAL_MACHINE for '" + term + u"'."});
        patterns.push_back({Role::line, u"Failed to open registry key: SOFTWARE\\Classes"});
    }
    return patterns;
}

std::vector<Pattern> delete_patterns()
{
    return {
        {Role::last, u"Key " + FOO + u" does not exist."},
        {Role::last, u"Successfully deleted " + FOO},
        // A key taken for a link, when it cannot tell, refuses to go as one.
        {Role::last, u"Failed to delete " + FOO + u". Error code: {status}"},
        {Role::last, u"Successfully deleted the registry link " + FOO + u"; the key it pointed to, {*}, is untouched."},
        LINK_REFUSED,
    };
}

std::vector<Pattern> export_patterns()
{
    return {
        LINK_REFUSED,
        {Role::last, u"Failed to open source key: HKCU\\" + FOO},
        {Role::last, u"Failed to create export file: HKCU_Foo.reg"},
        {Role::last, u"Failed to write export file: HKCU_Foo.reg"},
        {Role::last, u"Successfully exported Foo from HKEY_CURRENT_USER to HKCU_Foo.reg"},
        {Role::line, u"Failed to enumerate values in key: " + FOO + u"{*}"},
        {Role::line, u"Failed to enumerate subkeys in key: " + FOO + u"{*}"},
        {Role::line, u"Failed to open subkey: " + FOO + u"\\{*}"},
        {Role::line, SKIPPED_LINK},
    };
}

std::vector<Pattern> copy_patterns(const std::u16string& from, const std::u16string& to)
{
    return {
        LINK_REFUSED,
        {Role::line, prompt(FOO)},
        {Role::last, u"Failed to open source key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Copy operation cancelled."},
        {Role::last, u"Failed to delete existing destination key: " + FOO + u". Error code: {status}"},
        {Role::last, u"Failed to create destination key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Successfully copied Foo from " + from + u" to " + to + u"."},
        {Role::line, u"Skipped the contents of " + FOO + u"{*}: its sizes could not be read. Error code: {code}"},
        {Role::line, u"Skipped value {n} of " + FOO + u"{*}: it could not be read. Error code: {code}"},
        {Role::line, u"Skipped the default value of " + FOO + u"{*}: it could not be written. Error code: {code}"},
        {Role::line, u"Skipped value \"{*}\" of " + FOO + u"{*}: it could not be written. Error code: {code}"},
        {Role::line, u"Skipped subkey {n} of " + FOO + u"{*}: its name could not be read. Error code: {code}"},
        {Role::line, u"Skipped subkey " + FOO + u"\\{*}: it could not be opened. Error code: {code}"},
        {Role::line, u"Skipped subkey " + FOO + u"\\{*}: it could not be created. Error code: {code}"},
        {Role::line, SKIPPED_LINK},
    };
}

std::vector<Pattern> register_patterns(const std::u16string& progid, const std::u16string& command)
{
    return {
        LINK_REFUSED,
        {Role::line, prompt(CLASSES + u"\\" + progid + u"\\shell\\open\\command")},
        {Role::last, u"Registration operation cancelled."},
        {Role::last, u"Failed to create registry key for " + progid + u". Error code: {code}"},
        {Role::last, u"Failed to set command for " + progid + u". Error code: {code}"},
        {Role::last, u"Successfully registered " + progid + u" with command " + command},
    };
}

std::vector<Pattern> duplicate_patterns(const std::u16string& destination)
{
    return {
        LINK_REFUSED,
        {Role::last, u"Failed to open source key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Error: Destination key " + destination + u" already exists. Use -force to overwrite."},
        {Role::last, u"Failed to create destination key: " + destination + u". Error code: {code}"},
        {Role::last, u"Successfully duplicated " + FOO + u" to " + destination},
        {Role::line, u"Failed to copy value: {code}"},
        {Role::line, u"Failed to copy subkey: {code}"},
        {Role::line, SKIPPED_LINK},
    };
}

std::vector<Pattern> rename_patterns(const std::u16string& destination)
{
    return {
        LINK_REFUSED,
        {Role::last, u"Failed to open source key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Error: Destination key " + destination + u" already exists. Use -force to overwrite."},
        {Role::last, u"Failed to rename key from " + FOO + u" to " + destination + u". Error code: {status}"},
        {Role::last, u"Successfully renamed " + FOO + u" to " + destination},
        {Role::line, u"Cannot copy the registry link " + FOO +
                         u"\\{*} to {*}: under Wine a rename is a copy, and Kelvarin does not follow links."},
    };
}

Region removed(const std::u16string& path) { return {hkcu(), path, Rule::removed, nullptr, u"", u""}; }

Region filled(RegKey root, Rule rule, const std::u16string& path, RegKey source_root)
{
    return {root, path, rule, source_root, FOO, u""};
}

Region command_key(const std::u16string& path, const std::u16string& command)
{
    return {hkcu(), path, Rule::command, nullptr, u"", command};
}

Region renamed(const std::u16string& new_path, Rule rule = Rule::renamed)
{
    return {hkcu(), FOO, rule, nullptr, new_path, u""};
}

struct Scenario {
    std::string label;
    RegKey foo_root;  // where Foo's tree is
    bool stale;       // the other root holds a Foo of its own
    std::vector<std::u16string> args;
    std::u16string input;  // what standard input delivers
    std::vector<Pattern> messages;
    std::u16string last;  // the last line of a run without a fault
    std::vector<Region> regions;
    bool exports = false;
    bool wine = false;  // the host is Wine
};

std::vector<Scenario> scenarios()
{
    // clang-format off
    std::vector<Scenario> list{
        {"search of both roots", hkcu(), false, {u"exe"}, u"", search_patterns(true, u"exe"),
         u"Path: other.exe", {}},
        {"search of HKCU", hkcu(), false, {u"foo", u"HKCU"}, u"", search_patterns(false, u"foo"),
         u"Path: " + FOO_PATH, {}},
        {"delete", hkcu(), false, {u"delete", u"HKCU", u"Foo"}, u"", delete_patterns(),
         u"Successfully deleted " + FOO, {removed(FOO)}},
        {"export", hkcu(), false, {u"export", u"HKCU", u"Foo"}, u"", export_patterns(),
         u"Successfully exported Foo from HKEY_CURRENT_USER to HKCU_Foo.reg", {}, true},
    };
    struct Destination {
        const char* label;
        bool stale;
        bool force;
        const char16_t* input;
    };
    const Destination destinations[] = {{"new destination", false, false, u""},
                                        {"existing destination, -force", true, true, u""},
                                        {"existing destination, answered y", true, false, u"y\n"},
                                        {"existing destination, answered n", true, false, u"n\n"}};
    for (RegKey from : {hkcu(), hklm()}) {
        RegKey to = from == hkcu() ? hklm() : hkcu();
        std::u16string from_name = from == hkcu() ? u"HKCU" : u"HKLM";
        std::u16string to_name = from == hkcu() ? u"HKLM" : u"HKCU";
        for (const Destination& d : destinations) {
            std::vector<std::u16string> args{u"copy", from_name, u"Foo"};
            if (d.force)
                args.push_back(u"-force");
            bool cancelled = std::u16string_view(d.input) == u"n\n";
            list.push_back({"copy from " + std::string(from == hkcu() ? "HKCU" : "HKLM") + ", " + d.label, from,
                            d.stale, args, d.input, copy_patterns(from_name, to_name),
                            cancelled ? u"Copy operation cancelled."
                                      : u"Successfully copied Foo from " + from_name + u" to " + to_name + u".",
                            {filled(to, Rule::filled, FOO, from)}});
        }
    }
    const std::u16string command = u"new.exe \"%1\"";
    const std::u16string registered = u"Successfully registered Foo with command " + command;
    const Region foo_command = command_key(FOO_COMMAND, command);
    list.push_back({"register new ProgID", hkcu(), false, {u"register", u"HKCU", u"New", command}, u"",
                    register_patterns(u"New", command), u"Successfully registered New with command " + command,
                    {command_key(CLASSES + u"\\New\\shell\\open\\command", command)}});
    list.push_back({"register existing, -force", hkcu(), false, {u"register", u"HKCU", u"Foo", command, u"-force"},
                    u"", register_patterns(u"Foo", command), registered, {foo_command}});
    list.push_back({"register existing, answered y", hkcu(), false, {u"register", u"HKCU", u"Foo", command}, u"y\n",
                    register_patterns(u"Foo", command), registered, {foo_command}});
    list.push_back({"register existing, answered n", hkcu(), false, {u"register", u"HKCU", u"Foo", command}, u"n\n",
                    register_patterns(u"Foo", command), u"Registration operation cancelled.", {foo_command}});

    const std::u16string baz = CLASSES + u"\\Baz";
    const std::u16string bar = CLASSES + u"\\Bar";
    const std::u16string bar_exists = u"Error: Destination key " + bar + u" already exists. Use -force to overwrite.";
    list.push_back({"duplicate to a new ProgID", hkcu(), false, {u"duplicate", u"HKCU", u"Foo", u"Baz"}, u"",
                    duplicate_patterns(baz), u"Successfully duplicated " + FOO + u" to " + baz,
                    {filled(hkcu(), Rule::filled_silently, baz, hkcu())}});
    list.push_back({"duplicate to an existing ProgID, -force", hkcu(), false,
                    {u"duplicate", u"HKCU", u"Foo", u"Bar", u"-force"}, u"", duplicate_patterns(bar),
                    u"Successfully duplicated " + FOO + u" to " + bar,
                    {filled(hkcu(), Rule::filled_silently, bar, hkcu())}});
    list.push_back({"duplicate to an existing ProgID", hkcu(), false, {u"duplicate", u"HKCU", u"Foo", u"Bar"}, u"",
                    duplicate_patterns(bar), bar_exists, {filled(hkcu(), Rule::filled_silently, bar, hkcu())}});
    list.push_back({"rename to a new ProgID", hkcu(), false, {u"rename", u"HKCU", u"Foo", u"Baz"}, u"",
                    rename_patterns(baz), u"Successfully renamed " + FOO + u" to " + baz,
                    {renamed(baz)}});
    list.push_back({"rename to an existing ProgID, -force", hkcu(), false,
                    {u"rename", u"HKCU", u"Foo", u"Bar", u"-force"}, u"", rename_patterns(bar),
                    u"Successfully renamed " + FOO + u" to " + bar, {renamed(bar)}});
    list.push_back({"rename to an existing ProgID", hkcu(), false, {u"rename", u"HKCU", u"Foo", u"Bar"}, u"",
                    rename_patterns(bar), bar_exists, {renamed(bar)}});
    const Region by_copy_to_baz = renamed(baz, Rule::renamed_by_copy);
    const Region by_copy_to_bar = renamed(bar, Rule::renamed_by_copy);
    list.push_back({"rename under Wine to a new ProgID", hkcu(), false, {u"rename", u"HKCU", u"Foo", u"Baz"}, u"",
                    rename_patterns(baz), u"Successfully renamed " + FOO + u" to " + baz, {by_copy_to_baz},
                    false, true});
    list.push_back({"rename under Wine to an existing ProgID, -force", hkcu(), false,
                    {u"rename", u"HKCU", u"Foo", u"Bar", u"-force"}, u"", rename_patterns(bar),
                    u"Successfully renamed " + FOO + u" to " + bar, {by_copy_to_bar}, false, true});
    list.push_back({"rename under Wine to an existing ProgID", hkcu(), false, {u"rename", u"HKCU", u"Foo", u"Bar"},
                    u"", rename_patterns(bar), bar_exists, {by_copy_to_bar}, false, true});
    // clang-format on
    return list;
}

// Both roots, and each region with what it is compared with.
struct Snapshot {
    std::u16string hklm;
    std::u16string hkcu;
    std::vector<std::u16string> regions;
    std::vector<std::u16string> sources;
};

std::u16string dump(RegKey root, const std::u16string& path) { return memreg_dump(root, path.c_str()); }

Snapshot snapshot(const Scenario& scenario)
{
    Snapshot shot{dump(hklm(), u""), dump(hkcu(), u""), {}, {}};
    for (const Region& region : scenario.regions) {
        shot.regions.push_back(dump(region.root, region.path));
        shot.sources.push_back(renames(region.rule) ? dump(region.root, region.source)
                               : region.source_root ? dump(region.source_root, region.source)
                                                    : u"");
    }
    return shot;
}

struct Outcome {
    int status;
    std::u16string output;
    std::vector<std::uint64_t> calls;  // by CALL_KINDS
    std::size_t handles;
    std::size_t files_open;
    std::vector<std::string> files;
    std::string export_bytes;
    Snapshot before;
    Snapshot after;
};

Outcome run_scenario(const Scenario& scenario, const RegFault* fault)
{
    memreg_reset();
    console_reset(scenario.input);
    host_reset();
    wine_set_running(scenario.wine);
    file_set_faults({});
    empty_current_directory();
    put_key(hklm(), CLASSES.c_str());
    build_neighbours();
    build_tree(scenario.foo_root, FOO, every_type_tree());
    build_tree(hkcu(), u"Software\\Victim", {string_entry(u"", u"", u"victim"), key_entry(u"deep")});
    // A copy under Wine cannot reproduce a link: its rename stays without one.
    if (!scenario.wine) {
        EXPECT_EQ(memreg_add_link(scenario.foo_root, FOO_LINK.c_str(), VICTIM_TARGET.c_str()), ERROR_SUCCESS);
    }
    if (scenario.stale)
        build_tree(scenario.foo_root == hkcu() ? hklm() : hkcu(), FOO, stale_tree());

    Outcome outcome{};
    outcome.before = snapshot(scenario);
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    for (const std::u16string& arg : scenario.args)
        argv.push_back(arg.c_str());
    if (fault)
        memreg_add_fault(*fault);
    std::vector<std::uint64_t> start;
    for (const CallKind& kind : CALL_KINDS)
        start.push_back(memreg_call_count(kind.call));
    outcome.status = run_command_line(static_cast<int>(argv.size()), argv.data());
    for (std::size_t i = 0; i < start.size(); ++i)
        outcome.calls.push_back(memreg_call_count(CALL_KINDS[i].call) - start[i]);
    memreg_clear_faults();
    outcome.output = console_output();
    outcome.handles = memreg_open_handles();
    outcome.files_open = file_open_count();
    outcome.files = current_directory_names();
    std::ifstream in(EXPORT_FILE, std::ios::binary);
    outcome.export_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    outcome.after = snapshot(scenario);
    return outcome;
}

RegionState region_state(const Outcome& outcome, std::size_t i)
{
    return {outcome.before.regions[i], outcome.before.sources[i], outcome.after.regions[i], outcome.after.sources[i]};
}

std::vector<std::u16string> changeable(const Scenario& scenario, RegKey root)
{
    std::vector<std::u16string> tops;
    for (const Region& region : scenario.regions) {
        if (region.root != root)
            continue;
        tops.push_back(region.path);
        if (renames(region.rule))
            tops.push_back(region.source);
    }
    return tops;
}

// `clean` when the run printed what the run without a fault printed: it
// must then have done whatever of the work that run did.
void check_registry(const Scenario& scenario, const Outcome& outcome, const Outcome& baseline, bool clean,
                    RegCall failed, std::vector<std::string>& problems)
{
    const Snapshot& was = outcome.before;
    const Snapshot& is = outcome.after;
    if (outside(is.hklm, changeable(scenario, hklm()), &was.hklm) != outside(was.hklm, changeable(scenario, hklm())))
        problems.push_back("HKLM changed outside what the command may change");
    if (outside(is.hkcu, changeable(scenario, hkcu()), &was.hkcu) != outside(was.hkcu, changeable(scenario, hkcu())))
        problems.push_back("HKCU changed outside what the command may change");
    for (std::size_t i = 0; i < scenario.regions.size(); ++i) {
        const Region& region = scenario.regions[i];
        std::string shape = misshapen(region, region_state(outcome, i), failed);
        if (!shape.empty())
            problems.push_back(narrow(region.path) + " " + shape);
        if (clean && complete(region, region_state(baseline, i)) && !complete(region, region_state(outcome, i)))
            problems.push_back(narrow(region.path) + " was reported done but the work is not");
    }
}

// `fault` null for the run without a fault; `kind` indexes CALL_KINDS.
std::vector<std::string> check(const Scenario& scenario, const Outcome& outcome, const Outcome& baseline,
                               const RegFault* fault, std::size_t kind)
{
    RegStatus injected = fault ? fault->status : ERROR_SUCCESS;
    std::vector<std::string> problems;
    // A fault may also leave something out without a word (a removal whose
    // status is not looked at, a value the duplicate leaves out): then 2.
    int called_for = status_for(outcome.output);
    if (outcome.status != called_for && !(fault && outcome.status == 2))
        problems.push_back("exit status " + std::to_string(outcome.status) + " where the output calls for " +
                           std::to_string(called_for));
    if (outcome.handles != 0)
        problems.push_back(std::to_string(outcome.handles) + " registry handles left open");
    if (outcome.files_open != 0)
        problems.push_back(std::to_string(outcome.files_open) + " files left open");
    if (fault && outcome.calls[kind] < fault->nth)
        problems.push_back("the fault was never reached");
    check_messages(scenario.messages, scenario.last, outcome.output, injected, problems);
    bool clean = injected != ERROR_SUCCESS && outcome.output == baseline.output;
    check_registry(scenario, outcome, baseline, clean, fault ? fault->call : RegCall::any, problems);
    bool file_allowed = scenario.exports && !starts_with(outcome.output, u"Failed to open source key");
    if (!outcome.files.empty() && !(file_allowed && outcome.files == std::vector<std::string>{EXPORT_FILE}))
        problems.push_back("files in the current directory that the command may not leave: " + outcome.files[0]);
    if (scenario.exports && clean && outcome.export_bytes != baseline.export_bytes)
        problems.push_back("the export was reported complete but its file differs from the run without a fault");
    return problems;
}

class FaultSweep : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        scratch_.emplace("kelvarin-sweep-");
        ASSERT_TRUE(scratch_->entered());
    }

    void TearDown() override
    {
        scratch_.reset();
        memreg_reset();
        RegistryTest::TearDown();
    }

private:
    std::optional<ScratchDirectory> scratch_;
};

TEST_F(FaultSweep, EveryCallOfEveryCommandFailsSafely)
{
    std::vector<std::string> violations;
    std::uint64_t positions = 0;
    std::uint64_t runs = 0;
    const std::vector<Scenario> list = scenarios();
    for (const Scenario& scenario : list) {
        Outcome baseline = run_scenario(scenario, nullptr);
        for (const std::string& problem : check(scenario, baseline, baseline, nullptr, 0))
            violations.push_back(scenario.label + ", no fault: " + problem + "\n  output: " + narrow(baseline.output));
        for (std::size_t kind = 0; kind < std::size(CALL_KINDS); ++kind) {
            positions += baseline.calls[kind];
            for (std::uint64_t nth = 1; nth <= baseline.calls[kind]; ++nth) {
                for (RegStatus status : STATUSES) {
                    // A link's own SymbolicLinkValue is never missing: a key
                    // told so is no link, and the walk enters the key itself.
                    if (CALL_KINDS[kind].call == RegCall::query_value && status == ERROR_FILE_NOT_FOUND)
                        continue;
                    RegFault fault{CALL_KINDS[kind].call, status, u"", nth};
                    Outcome outcome = run_scenario(scenario, &fault);
                    ++runs;
                    for (const std::string& problem : check(scenario, outcome, baseline, &fault, kind))
                        violations.push_back(scenario.label + ", " + CALL_KINDS[kind].name + " call " +
                                             std::to_string(nth) + " failing with " + std::to_string(status) + ": " +
                                             problem + "\n  output: " + narrow(outcome.output));
                }
            }
        }
    }
    std::printf("fault sweep: %zu command runs, %llu call positions, %llu faulted runs, %zu violations\n", list.size(),
                static_cast<unsigned long long>(positions), static_cast<unsigned long long>(runs), violations.size());
    std::string shown;
    for (std::size_t i = 0; i < violations.size() && i < 30; ++i)
        shown += violations[i] + "\n";
    EXPECT_TRUE(violations.empty()) << violations.size() << " violations, the first of them:\n" << shown;
}

}  // namespace
