// Every registry call of every command made to fail in turn, with each of
// four statuses. Whatever fails, the command leaves no handle or file open,
// exits as the dispatcher says, prints only its own messages and changes
// only what it may change; and when it prints what a run without a fault
// prints, it has done what that run did. With backups on, a backup is
// whole or there is none and nothing changed; the backup's file writes are
// made to fail in turn too.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault_sweep_scenarios.h"
#include "io/environment_native.h"
#include "io/output_file_native.h"
#include "regfile/restore_file.h"
#include "tests/support/scratch_dir.h"
#include "tree_entries.h"

namespace {

using namespace sweep;

const char EXPORT_FILE[] = "HKCU_Foo.reg";

// The backup folder of the runs with backups on: outside the current
// directory, so that the command's own files are told apart.
std::filesystem::path& backup_folder()
{
    static std::filesystem::path folder;
    return folder;
}

const Status STATUSES[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ERROR_GEN_FAILURE};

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
    {RegCall::delete_key_itself, "delete_key_itself"}, {RegCall::delete_value, "delete_value"},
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
    // Extensions that name no Foo: one another program's, one stale.
    build_tree(hkcu(), CLASSES + u"\\.foo",
               {string_entry(u"", u"", u"Other"), string_entry(u"", u"Content Type", u"text/x-foo"),
                value_entry(u"OpenWithProgids", u"Other", REG_NONE, {}), key_entry(u"ShellNew")});
    build_tree(hkcu(), CLASSES + u"\\.fo2",
               {string_entry(u"", u"", u"Gone"), value_entry(u"OpenWithProgids", u"Gone", REG_NONE, {}),
                value_entry(u"OpenWithProgids", u"Other", REG_NONE, {})});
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
    Snapshot shot{dump(hklm(), u""), user_dump(), {}, {}};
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
    std::u16string backed_up;          // the tree a backup saves, before the run
    std::vector<std::string> backups;  // the backup folder's files afterwards
    std::uint64_t file_writes;
    // By CALL_KINDS, the calls before the backup began and up to its end;
    // empty when the run made no backup.
    std::vector<std::uint64_t> backup_start;
    std::vector<std::uint64_t> backup_end;
};

std::vector<std::string> backup_files()
{
    std::vector<std::string> files;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(backup_folder(), failed))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The fixture's Foo exported to HKCU_Foo.reg, a copy kept in HKLM, and
// HKCU's Foo removed or replaced by the stale tree.
void arrange_restore(const Scenario& scenario)
{
    const char16_t* argv[] = {u"kelvarin.exe", u"export", u"HKCU", u"Foo"};
    EXPECT_EQ(run_command_line(4, argv), 0) << narrow(console_output());
    build_tree(hklm(), FOO, every_type_tree());
    EXPECT_EQ(reg_delete_tree(hkcu(), FOO.c_str()), ERROR_SUCCESS);
    if (scenario.restore == Scenario::Restore::onto_stale)
        build_tree(hkcu(), FOO, stale_tree());
}

// `backups_off` runs a scenario with backups on as if they were off.
Outcome run_scenario(const Scenario& scenario, const RegFault* fault, const FileFaults& file_faults = {},
                     bool backups_off = false)
{
    reset_registry();
    console_reset();
    host_reset();
    wine_set_running(scenario.wine);
    file_set_faults({});
    empty_current_directory();
    std::filesystem::remove_all(backup_folder());
    std::string folder = backup_folder().string();
    environment_set(u"KELVARIN_BACKUPS",
                    scenario.backups && !backups_off ? std::u16string(folder.begin(), folder.end()) : u"off");
    put_key(hklm(), CLASSES.c_str());
    build_neighbours();
    build_tree(scenario.foo_root, FOO, every_type_tree());
    build_tree(hkcu(), u"Software\\Victim", {string_entry(u"", u"", u"victim"), key_entry(u"deep")});
    // A copy under Wine cannot reproduce a link: its rename stays without one.
    if (!scenario.wine && scenario.link) {
        EXPECT_EQ(memreg_add_link(scenario.foo_root, FOO_LINK.c_str(), VICTIM_TARGET.c_str()), ERROR_SUCCESS);
    }
    if (scenario.stale)
        build_tree(scenario.foo_root == hkcu() ? hklm() : hkcu(), FOO, stale_tree());
    if (scenario.restore != Scenario::Restore::none)
        arrange_restore(scenario);
    console_reset(scenario.input);
    file_set_faults(file_faults);

    Outcome outcome{};
    outcome.before = snapshot(scenario);
    if (scenario.backup_root)
        outcome.backed_up = dump(scenario.backup_root, scenario.backup_path);
    std::vector<const char16_t*> argv{u"kelvarin.exe"};
    for (const std::u16string& arg : scenario.args)
        argv.push_back(arg.c_str());
    if (fault)
        memreg_add_fault(*fault);
    std::vector<std::uint64_t> start;
    for (const CallKind& kind : CALL_KINDS)
        start.push_back(memreg_call_count(kind.call));
    // The backup begins with the read of its folder's variable.
    environment_set_read_hook([&](const char16_t* name) {
        if (!outcome.backup_start.empty() || std::u16string_view(name) != u"KELVARIN_BACKUPS")
            return;
        for (std::size_t i = 0; i < start.size(); ++i)
            outcome.backup_start.push_back(memreg_call_count(CALL_KINDS[i].call) - start[i]);
    });
    outcome.status = run_command_line(static_cast<int>(argv.size()), argv.data());
    environment_set_read_hook(nullptr);
    for (std::size_t i = 0; i < start.size(); ++i)
        outcome.calls.push_back(memreg_call_count(CALL_KINDS[i].call) - start[i]);
    memreg_clear_faults();
    outcome.output = console_output();
    outcome.handles = memreg_open_handles();
    outcome.files_open = file_open_count();
    outcome.file_writes = file_write_count();
    file_set_faults({});
    outcome.files = current_directory_names();
    outcome.backups = backup_files();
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

// Why the backup `file` does not hold the tree it saved as it was before
// the run; "" when it does. Its record is written with the registry calls
// to a scratch key, whose dump is compared with the tree's.
std::string restores_as_before(const std::u16string& file, const Scenario& scenario, const Outcome& outcome)
{
    std::ifstream in(narrow(file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RestoreTree tree;
    RestoreRefusal refusal;
    if (!read_restore_file(bytes, tree, refusal))
        return "is refused by the restore reader, line " + std::to_string(refusal.line) + ": " + narrow(refusal.reason);
    if (tree.root->handle != scenario.backup_root || CLASSES + u"\\" + tree.progid != scenario.backup_path)
        return "names another key: " + narrow(tree.progid);
    const std::u16string scratch = u"KelvarinBackupCheck";
    std::vector<std::u16string> paths;
    for (const RestoreKey& key : tree.keys) {
        paths.push_back(key.depth == 0 ? scratch : paths[key.parent] + u"\\" + key.name);
        RegKey created;
        if (reg_create_key(hklm(), paths.back().c_str(), KEY_ALL_ACCESS, &created) != ERROR_SUCCESS)
            return "holds a key that cannot be made: " + narrow(paths.back());
        for (const RestoreValue& value : key.values)
            reg_set_value(created, value.name.c_str(), value.type, value.data.data(),
                          static_cast<std::uint32_t>(value.data.size()));
        reg_close_key(created);
    }
    std::u16string held = dump(hklm(), scratch);
    reg_delete_tree(hklm(), scratch.c_str());
    if (held != outcome.backed_up)
        return "holds another tree than was there:\n" + narrow(held) + "  before:\n" + narrow(outcome.backed_up);
    return "";
}

// The output without the line naming the backup after a failed change,
// which follows the command's closing message.
std::u16string closing_output(const std::u16string& output)
{
    std::vector<std::u16string> lines = output_lines(output);
    if (lines.empty() || !matches(NAMED_PATTERN, lines.back(), ERROR_SUCCESS))
        return output;
    return output.substr(0, output.rfind(lines.back()));
}

bool unchanged(const Outcome& outcome)
{
    return outcome.after.hklm == outcome.before.hklm && outcome.after.hkcu == outcome.before.hkcu;
}

// Whether the fault hit one of the backup's calls.
bool in_backup(const Outcome& baseline, const RegFault* fault, std::size_t kind)
{
    return fault && !baseline.backup_end.empty() && fault->nth > baseline.backup_start[kind] &&
           fault->nth <= baseline.backup_end[kind];
}

void check_backups(const Scenario& scenario, const Outcome& outcome, bool fault_in_backup,
                   std::vector<std::string>& problems)
{
    BackupRun run{outcome.output, outcome.status, unchanged(outcome), fault_in_backup, outcome.backups};
    check_backup(
        long_key(scenario.backup_root, scenario.backup_path), run,
        [&](const std::u16string& file) { return restores_as_before(file, scenario, outcome); }, problems);
}

// `fault` null for the run without a fault; `kind` indexes CALL_KINDS.
std::vector<std::string> check(const Scenario& scenario, const Outcome& outcome, const Outcome& baseline,
                               const RegFault* fault, std::size_t kind)
{
    Status injected = fault ? fault->status : ERROR_SUCCESS;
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
    check_messages(scenario.messages, scenario.last, closing_output(outcome.output), injected, problems);
    for (const std::u16string& line : output_lines(outcome.output)) {
        if (std::string missing = missing_reason(line); !missing.empty())
            problems.push_back(missing + ": " + narrow(line));
    }
    bool clean = injected != ERROR_SUCCESS && outcome.output == baseline.output;
    check_registry(scenario, outcome, baseline, clean, fault ? fault->call : RegCall::any, problems);
    bool restores = scenario.restore != Scenario::Restore::none;
    bool file_allowed = (scenario.exports && !starts_with(outcome.output, u"Failed to open source key")) || restores;
    if (!outcome.files.empty() && !(file_allowed && outcome.files == std::vector<std::string>{EXPORT_FILE}))
        problems.push_back("files in the current directory that the command may not leave: " + outcome.files[0]);
    if (scenario.exports && clean && outcome.export_bytes != baseline.export_bytes)
        problems.push_back("the export was reported complete but its file differs from the run without a fault");
    if (restores && (outcome.files.size() != 1 || outcome.export_bytes != baseline.export_bytes))
        problems.push_back("the file restored from is gone or changed");
    if (scenario.backups)
        check_backups(scenario, outcome, in_backup(baseline, fault, kind), problems);
    return problems;
}

// The end of the backup's calls: a run that saves a backup makes the calls
// of the same run with backups off and the backup's own, in one stretch
// from where it began; a backup that fails ends the run.
void find_backup_end(const Scenario& scenario, Outcome& baseline, std::vector<std::string>& violations)
{
    bool saved = baseline.output.find(u"Saved a backup of ") != std::u16string::npos;
    Outcome off = saved ? run_scenario(scenario, nullptr, {}, true) : baseline;
    for (std::size_t kind = 0; kind < std::size(CALL_KINDS); ++kind) {
        if (!saved) {
            baseline.backup_end.push_back(baseline.calls[kind]);
            continue;
        }
        if (off.calls[kind] > baseline.calls[kind])
            violations.push_back(scenario.label + ": fewer " + CALL_KINDS[kind].name + " calls with a backup");
        baseline.backup_end.push_back(baseline.backup_start[kind] + baseline.calls[kind] - off.calls[kind]);
    }
}

// Every file write of the backup failing in turn, then its create, its
// close and its rename: each time no backup, nothing changed, nothing left.
std::uint64_t sweep_backup_writes(const Scenario& scenario, std::vector<std::string>& violations)
{
    Outcome baseline = run_scenario(scenario, nullptr);
    std::u16string key = long_key(scenario.backup_root, scenario.backup_path);
    std::size_t saved_at = baseline.output.find(saved_prefix(key));
    if (saved_at == std::u16string::npos)
        return 0;
    std::vector<std::pair<std::string, FileFaults>> faults;
    for (std::uint64_t nth = 1; nth <= baseline.file_writes; ++nth)
        faults.push_back({"write " + std::to_string(nth), FileFaults{.write_nth = nth}});
    faults.push_back({"create", FileFaults{.create = true}});
    faults.push_back({"close", FileFaults{.close = true}});
    faults.push_back({"replace", FileFaults{.replace = true}});
    if (baseline.file_writes == 0)
        violations.push_back(scenario.label + ": the backup made no file writes");
    for (const auto& [name, file_faults] : faults) {
        Outcome outcome = run_scenario(scenario, nullptr, file_faults);
        std::vector<std::string> problems;
        check_backups(scenario, outcome, true, problems);
        std::vector<std::u16string> lines = output_lines(outcome.output);
        // What came before the backup, then its failure alone.
        if (outcome.output.substr(0, saved_at) != baseline.output.substr(0, saved_at) || lines.empty() ||
            !matches(failed_pattern(key), lines.back(), ERROR_SUCCESS) ||
            outcome.output.size() != saved_at + lines.back().size() + 1)
            problems.push_back("does not end with the failed backup alone");
        if (!lines.empty() && !missing_reason(lines.back()).empty())
            problems.push_back(missing_reason(lines.back()) + ": " + narrow(lines.back()));
        if (!unchanged(outcome))
            problems.push_back("the registry changed");
        if (outcome.status != 2)
            problems.push_back("exit status " + std::to_string(outcome.status));
        if (outcome.handles != 0 || outcome.files_open != 0)
            problems.push_back("a handle or file left open");
        if (outcome.files != baseline.files)
            problems.push_back("the current directory changed");
        for (const std::string& problem : problems)
            violations.push_back(scenario.label + ", file " + name + " failing: " + problem +
                                 "\n  output: " + narrow(outcome.output));
    }
    return faults.size();
}

class FaultSweep : public RegistryTest, public ::testing::WithParamInterface<Scenario> {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        scratch_.emplace("kelvarin-sweep-");
        ASSERT_TRUE(scratch_->entered());
        std::filesystem::path here = std::filesystem::current_path();
        backup_folder() = here.parent_path() / (here.filename().string() + "-backups");
    }

    void TearDown() override
    {
        scratch_.reset();
        std::filesystem::remove_all(backup_folder());
        memreg_reset();
        RegistryTest::TearDown();
    }

private:
    std::optional<ScratchDirectory> scratch_;
};

TEST_P(FaultSweep, EveryCallFailsSafely)
{
    const Scenario& scenario = GetParam();
    std::vector<std::string> violations;
    std::uint64_t positions = 0;
    std::uint64_t runs = 0;
    std::uint64_t backup_runs = 0;  // of them, with the fault in a backup
    Outcome baseline = run_scenario(scenario, nullptr);
    for (const std::string& problem : check(scenario, baseline, baseline, nullptr, 0))
        violations.push_back(scenario.label + ", no fault: " + problem + "\n  output: " + narrow(baseline.output));
    // Its own runs empty the backup folder: after the check of the baseline's backup.
    if (scenario.backups && !baseline.backup_start.empty())
        find_backup_end(scenario, baseline, violations);
    for (std::size_t kind = 0; kind < std::size(CALL_KINDS); ++kind) {
        positions += baseline.calls[kind];
        for (std::uint64_t nth = 1; nth <= baseline.calls[kind]; ++nth) {
            for (Status status : STATUSES) {
                // A link's own SymbolicLinkValue is never missing: a key
                // told so is no link, and the walk enters the key itself.
                if (CALL_KINDS[kind].call == RegCall::query_value && status == ERROR_FILE_NOT_FOUND)
                    continue;
                RegFault fault{CALL_KINDS[kind].call, status, u"", nth};
                Outcome outcome = run_scenario(scenario, &fault);
                ++runs;
                backup_runs += in_backup(baseline, &fault, kind) ? 1 : 0;
                for (const std::string& problem : check(scenario, outcome, baseline, &fault, kind))
                    violations.push_back(scenario.label + ", " + CALL_KINDS[kind].name + " call " +
                                         std::to_string(nth) + " failing with " + std::to_string(status) + ": " +
                                         problem + "\n  output: " + narrow(outcome.output));
            }
        }
    }
    std::uint64_t file_runs = scenario.backups ? sweep_backup_writes(scenario, violations) : 0;
    std::printf("fault sweep of %s: %llu call positions, %llu faulted runs (%llu in a backup), %llu runs with a file "
                "fault, %zu violations\n",
                scenario.label.c_str(), static_cast<unsigned long long>(positions),
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(backup_runs),
                static_cast<unsigned long long>(file_runs), violations.size());
    std::string shown;
    for (std::size_t i = 0; i < violations.size() && i < 30; ++i)
        shown += violations[i] + "\n";
    EXPECT_TRUE(violations.empty()) << violations.size() << " violations, the first of them:\n" << shown;
}

struct ScenarioName {
    std::string operator()(const ::testing::TestParamInfo<Scenario>& info) const
    {
        return scenario_name(info.param.label);
    }
};

// Each command's scenarios under its own word, so that a filter on the
// word runs them with the command's other tests.
const char* const SWEPT_COMMANDS[] = {"search",    "delete", "export",  "copy",      "register",
                                      "duplicate", "rename", "restore", "associate", "unassociate"};

INSTANTIATE_TEST_SUITE_P(Search, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("search")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Delete, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("delete")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Export, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("export")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Copy, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("copy")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Register, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("register")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Duplicate, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("duplicate")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Rename, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("rename")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Restore, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("restore")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Associate, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("associate")), ScenarioName());
INSTANTIATE_TEST_SUITE_P(Unassociate, FaultSweep, ::testing::ValuesIn(sweep_scenarios_of("unassociate")),
                         ScenarioName());

// No scenario falls outside the instantiations above, and no two share a name.
TEST(FaultSweepScenarios, EachIsSweptOnceUnderItsCommand)
{
    std::set<std::string> names;
    std::size_t swept = 0;
    for (const char* command : SWEPT_COMMANDS)
        swept += sweep_scenarios_of(command).size();
    const std::vector<Scenario> all = sweep_scenarios();
    EXPECT_EQ(swept, all.size());
    // An instantiation left out of the list above still counts here.
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    std::size_t registered = 0;
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const std::string suite = tests.GetTestSuite(i)->name();
        if (suite.size() > 11 && suite.substr(suite.size() - 11) == "/FaultSweep")
            registered += static_cast<std::size_t>(tests.GetTestSuite(i)->total_test_count());
    }
    EXPECT_EQ(registered, all.size());
    for (const Scenario& scenario : all) {
        EXPECT_TRUE(names.insert(scenario_name(scenario.label)).second) << scenario.label;
        EXPECT_EQ(std::count(std::begin(SWEPT_COMMANDS), std::end(SWEPT_COMMANDS), scenario_command(scenario.label)), 1)
            << scenario.label;
    }
}

}  // namespace
