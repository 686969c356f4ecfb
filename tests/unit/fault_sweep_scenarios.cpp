#include "fault_sweep_scenarios.h"

#include <cctype>

namespace sweep {

namespace {

const std::u16string FOO_COMMAND = FOO + u"\\shell\\open\\command";
const std::u16string FOO_PATH = u"\"C:\\Foo\\foo.exe\" \"%1\"";
// A key that cannot tell whether it is a link is taken for one.
// The existence test of a key about to be replaced: nothing happens after it.
const Pattern EXISTENCE_UNKNOWN{Role::last, u"Failed to open key {*} to see whether it exists. Error code: {code}"};
// A tree that cannot be held whole for its removal: nothing happens after it.
const Pattern CANNOT_REMOVE{Role::last, u"Cannot remove {*}: it may not be deleted. Error code: {code}. Nothing was "
                                        u"changed."};
const Pattern CANNOT_READ_TO_REMOVE{Role::last, u"Cannot remove {*}: its subkeys could not be read. Error code: "
                                                u"{code}. Nothing was changed."};
const Pattern LINK_REFUSED{Role::last, u"Error: {*} is a registry link to {*}; Kelvarin does not follow links. "
                                       u"Use the target's name."};
// The target as read, or the words for one that could not be read.
// Under a fault, any key of the tree may be taken for one.
const std::u16string SKIPPED_LINK = u"Skipped the registry link " + FOO +
                                    u"\\{*} to {*}: Kelvarin does not follow links.";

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
        {Role::line, u"Failed to open registry key: " + std::u16string(both_roots ? u"Software" : u"SOFTWARE") +
                         u"\\Classes. {reason}"},
        {Role::line, u"Failed to enumerate registry keys. {reason}"},
    };
    if (both_roots) {
        patterns.push_back({Role::once, u"HKEY_LOCAL_MACHINE"});
        patterns.push_back({Role::once, u"=================="});
        patterns.push_back({Role::line, u"ProgID: LmOnly"});
        patterns.push_back({Role::line, u"Path: lm.exe"});
        patterns.push_back({Role::line, u"No results found in HKEY_LOCAL_MACHINE for '" + term + u"'."});
        patterns.push_back({Role::line, u"Failed to open registry key: SOFTWARE\\Classes. {reason}"});
    }
    return patterns;
}

// What every command that may replace a tree prints when it refuses a link,
// cannot tell whether the tree exists, or cannot hold it for its removal.
std::vector<Pattern> replacing(std::vector<Pattern> patterns)
{
    patterns.insert(patterns.begin(), {LINK_REFUSED, EXISTENCE_UNKNOWN, CANNOT_REMOVE, CANNOT_READ_TO_REMOVE});
    return patterns;
}

std::vector<Pattern> delete_patterns()
{
    return {
        CANNOT_REMOVE,
        CANNOT_READ_TO_REMOVE,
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
        {Role::last, u"Failed to open source key: HKCU\\" + FOO + u". {reason}"},
        {Role::last, u"Failed to create export file: HKCU_Foo.reg. {reason}"},
        {Role::last, u"Failed to write export file: HKCU_Foo.reg. {reason}"},
        {Role::last, u"Successfully exported Foo from HKEY_CURRENT_USER to HKCU_Foo.reg"},
        {Role::line, u"Failed to enumerate values in key: " + FOO + u"{*}. {reason}"},
        {Role::line, u"Failed to enumerate subkeys in key: " + FOO + u"{*}. {reason}"},
        {Role::line, u"Failed to open subkey: " + FOO + u"\\{*}. {reason}"},
        {Role::line, SKIPPED_LINK},
    };
}

std::vector<Pattern> copy_patterns(const std::u16string& from, const std::u16string& to)
{
    return replacing({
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
    });
}

std::vector<Pattern> register_patterns(const std::u16string& progid, const std::u16string& command)
{
    return replacing({
        {Role::line, prompt(CLASSES + u"\\" + progid + u"\\shell\\open\\command")},
        {Role::last, u"Registration operation cancelled."},
        {Role::last, u"Failed to create registry key for " + progid + u". Error code: {code}"},
        {Role::last, u"Failed to set command for " + progid + u". Error code: {code}"},
        {Role::last, u"Successfully registered " + progid + u" with command " + command},
    });
}

std::vector<Pattern> duplicate_patterns(const std::u16string& destination)
{
    return replacing({
        {Role::last, u"Failed to open source key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Error: Destination key " + destination + u" already exists. Use -force to overwrite."},
        {Role::last, u"Failed to create destination key: " + destination + u". Error code: {code}"},
        {Role::last, u"Successfully duplicated " + FOO + u" to " + destination},
        {Role::line, u"Failed to copy value: {code}"},
        {Role::line, u"Failed to copy subkey: {code}"},
        {Role::line, SKIPPED_LINK},
    });
}

std::vector<Pattern> rename_patterns(const std::u16string& destination)
{
    return replacing({
        {Role::last, u"Failed to open source key: " + FOO + u". Error code: {code}"},
        {Role::last, u"Error: Destination key " + destination + u" already exists. Use -force to overwrite."},
        {Role::last, u"Failed to rename key from " + FOO + u" to " + destination + u". Error code: {status}"},
        {Role::last, u"Successfully renamed " + FOO + u" to " + destination},
        {Role::line, u"Cannot copy the registry link " + FOO +
                         u"\\{*} to {*}: under Wine a rename is a copy, and Kelvarin does not follow links."},
    });
}

std::vector<Pattern> restore_patterns()
{
    const std::u16string in = HKCU_LONG + FOO;
    return replacing({
        {Role::line, prompt(FOO)},
        {Role::last, u"Restore operation cancelled."},
        {Role::last, u"Failed to delete existing key " + FOO + u". Error code: {status}"},
        {Role::last, u"Failed to create key " + FOO + u"{*}. Error code: {code}"},
        {Role::last, u"Failed to set the default value of " + FOO + u"{*}. Error code: {code}"},
        {Role::last, u"Failed to set value \"{*}\" of " + FOO + u"{*}. Error code: {code}"},
        {Role::line, u"Difference in " + in + u"{*}: {*}"},
        {Role::line, u"Could not read the values of " + in + u"{*} back. Error code: {code}"},
        {Role::line, u"Could not read the subkeys of " + in + u"{*} back. Error code: {code}"},
        {Role::line, u"Could not read the sizes of " + in + u"{*} back."},
        {Role::line, u"... and {n} more differences."},
        {Role::last, u"Failed to restore Foo to HKEY_CURRENT_USER exactly: the registry differs from HKCU_Foo.reg in "
                     u"{n} places."},
        {Role::last, u"Successfully restored Foo to HKEY_CURRENT_USER from HKCU_Foo.reg"},
    });
}

// What a command with backups on may also print about the backup of `key`.
std::vector<Pattern> with_backup_patterns(std::vector<Pattern> patterns, const std::u16string& key)
{
    patterns.push_back({Role::line, saved_prefix(key) + u"{*}"});
    patterns.push_back({Role::last, failed_pattern(key)});
    return patterns;
}

const std::u16string EXT = CLASSES + u"\\.foo";
const std::u16string STALE_EXT = CLASSES + u"\\.fo2";

std::vector<Pattern> association_patterns(const std::u16string& ext, const std::u16string& progid)
{
    const std::u16string ext_path = HKCU_LONG + CLASSES + u"\\" + ext;
    return {
        LINK_REFUSED,
        {Role::last, u"Failed to read {*}. Error code: {code}"},
        {Role::last, u"Error: ProgID " + progid +
                         u" is registered in neither HKEY_CURRENT_USER nor "
                         u"HKEY_LOCAL_MACHINE; associate an existing ProgID."},
        {Role::line, ext_path + u" names {*}. Do you want it to name " + progid + u" instead? (y/n): "},
        {Role::line, u"Please enter 'y' or 'n'."},
        {Role::last, u"Association cancelled."},
        {Role::last, u"Failed to associate " + ext + u" with " + progid + u" in HKEY_CURRENT_USER. Error code: {code}"},
        {Role::last,
         ext_path + u" already names " + progid + u" and lists it in OpenWithProgids; nothing was changed."},
        {Role::last, u"Successfully associated " + ext + u" with " + progid +
                         u" in HKEY_CURRENT_USER: its default value names it and OpenWithProgids lists it."},
    };
}

std::vector<Pattern> unassociation_patterns(const std::u16string& ext, const std::u16string& progid)
{
    const std::u16string ext_path = HKCU_LONG + CLASSES + u"\\" + ext;
    return {
        LINK_REFUSED,
        {Role::last, u"Failed to read {*}. Error code: {code}"},
        {Role::last, u"Extension " + ext + u" is not registered in HKEY_CURRENT_USER; nothing was changed."},
        {Role::line, u"The default value of " + ext_path + u" does not name " + progid + u"."},
        {Role::line, ext_path + u"\\OpenWithProgids does not list " + progid + u"."},
        {Role::last, u"Nothing was changed."},
        {Role::last, u"Failed to clear the default value of " + ext_path + u". Error code: {code}"},
        {Role::last, u"Failed to remove " + progid + u" from " + ext_path + u"\\OpenWithProgids. Error code: {code}"},
        {Role::line, u"Cleared the default value of " + ext_path + u", which named " + progid + u"."},
        {Role::line, u"Removed " + progid + u" from " + ext_path + u"\\OpenWithProgids."},
        {Role::last, u"Successfully unassociated " + ext + u" from " + progid + u" in HKEY_CURRENT_USER."},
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

const Scenario& find_scenario(const std::vector<Scenario>& list, const std::string& label)
{
    for (const Scenario& scenario : list) {
        if (scenario.label == label)
            return scenario;
    }
    ADD_FAILURE() << "no scenario " << label;
    return list.front();
}

// The removing commands again with backups on, on the fixture without the
// link (a backup refuses one; one scenario keeps it), and the restores.
void add_backup_scenarios(std::vector<Scenario>& list)
{
    const std::u16string bar = CLASSES + u"\\Bar";
    struct Removing {
        const char* label;
        RegKey root;
        std::u16string path;
    };
    const Removing removing[] = {
        {"delete", hkcu(), FOO},
        {"copy from HKCU, existing destination, -force", hklm(), FOO},
        {"duplicate to an existing ProgID, -force", hkcu(), bar},
        {"rename to an existing ProgID, -force", hkcu(), bar},
        {"register existing, -force", hkcu(), FOO},
    };
    std::vector<Scenario> added;
    for (const Removing& r : removing) {
        Scenario scenario = find_scenario(list, r.label);
        scenario.label += ", backups on";
        scenario.backups = true;
        scenario.link = false;
        scenario.backup_root = r.root;
        scenario.backup_path = r.path;
        scenario.messages = with_backup_patterns(scenario.messages, long_key(r.root, r.path));
        added.push_back(scenario);
    }
    Scenario linked = find_scenario(list, "delete");
    linked.label = "delete, backups on, the tree holds a link";
    linked.backups = true;
    linked.backup_root = hkcu();
    linked.backup_path = FOO;
    linked.messages = with_backup_patterns(linked.messages, HKCU_LONG + FOO);
    linked.last = u"Failed to save a backup of " + HKCU_LONG + FOO + u": " + HKCU_LONG + FOO_LINK +
                  u" is a registry link to " + VICTIM_TARGET +
                  u", which a backup file cannot hold. Nothing was changed. Set KELVARIN_BACKUPS=off to go on "
                  u"without one.";
    added.push_back(linked);

    const std::u16string restored = u"Successfully restored Foo to HKEY_CURRENT_USER from HKCU_Foo.reg";
    const std::vector<Pattern> messages = with_backup_patterns(restore_patterns(), HKCU_LONG + FOO);
    const Region foo = filled(hkcu(), Rule::filled, FOO, hklm());
    // clang-format off
    const Scenario restores[] = {
        {.label = "restore to a new ProgID", .foo_root = hkcu(), .stale = false, .args = {u"restore", u"HKCU_Foo.reg"},
         .input = u"", .messages = messages, .last = restored, .regions = {foo}},
        {.label = "restore onto an existing ProgID, -force", .foo_root = hkcu(), .stale = false,
         .args = {u"restore", u"HKCU_Foo.reg", u"-force"}, .input = u"", .messages = messages, .last = restored,
         .regions = {foo}},
        {.label = "restore onto an existing ProgID, answered y", .foo_root = hkcu(), .stale = false,
         .args = {u"restore", u"HKCU_Foo.reg"}, .input = u"y\n", .messages = messages, .last = restored,
         .regions = {foo}},
    };
    // clang-format on
    for (Scenario scenario : restores) {
        scenario.backups = true;
        scenario.link = false;
        scenario.restore = scenario.label == "restore to a new ProgID" ? Scenario::Restore::fresh
                                                                       : Scenario::Restore::onto_stale;
        scenario.backup_root = hkcu();
        scenario.backup_path = FOO;
        added.push_back(scenario);
    }
    list.insert(list.end(), added.begin(), added.end());
}

}  // namespace

std::vector<Scenario> sweep_scenarios()
{
    // clang-format off
    std::vector<Scenario> list{
        {.label = "search of both roots", .foo_root = hkcu(), .stale = false, .args = {u"exe"}, .input = u"",
         .messages = search_patterns(true, u"exe"), .last = u"Path: other.exe", .regions = {}},
        {.label = "search of HKCU", .foo_root = hkcu(), .stale = false, .args = {u"foo", u"HKCU"}, .input = u"",
         .messages = search_patterns(false, u"foo"), .last = u"Path: " + FOO_PATH, .regions = {}},
        {.label = "delete", .foo_root = hkcu(), .stale = false, .args = {u"delete", u"HKCU", u"Foo"}, .input = u"",
         .messages = delete_patterns(), .last = u"Successfully deleted " + FOO, .regions = {removed(FOO)}},
        {.label = "export", .foo_root = hkcu(), .stale = false, .args = {u"export", u"HKCU", u"Foo"}, .input = u"",
         .messages = export_patterns(), .last = u"Successfully exported Foo from HKEY_CURRENT_USER to HKCU_Foo.reg",
         .regions = {}, .exports = true},
    };
    struct Destination {
        const char* label;
        bool stale;
        bool force;
        const char16_t* input;
    };
    const Destination destinations[] = {
        {.label = "new destination", .stale = false, .force = false, .input = u""},
        {.label = "existing destination, -force", .stale = true, .force = true, .input = u""},
        {.label = "existing destination, answered y", .stale = true, .force = false, .input = u"y\n"},
        {.label = "existing destination, answered n", .stale = true, .force = false, .input = u"n\n"},
    };
    for (RegKey from : {hkcu(), hklm()}) {
        RegKey to = from == hkcu() ? hklm() : hkcu();
        std::u16string from_name = from == hkcu() ? u"HKCU" : u"HKLM";
        std::u16string to_name = from == hkcu() ? u"HKLM" : u"HKCU";
        for (const Destination& d : destinations) {
            std::vector<std::u16string> args{u"copy", from_name, u"Foo"};
            if (d.force)
                args.push_back(u"-force");
            bool cancelled = std::u16string_view(d.input) == u"n\n";
            list.push_back({.label = "copy from " + std::string(from == hkcu() ? "HKCU" : "HKLM") + ", " + d.label,
                            .foo_root = from, .stale = d.stale, .args = args, .input = d.input,
                            .messages = copy_patterns(from_name, to_name),
                            .last = cancelled
                                        ? u"Copy operation cancelled."
                                        : u"Successfully copied Foo from " + from_name + u" to " + to_name + u".",
                            .regions = {filled(to, Rule::filled, FOO, from)}});
        }
    }
    const std::u16string command = u"new.exe \"%1\"";
    const std::u16string registered = u"Successfully registered Foo with command " + command;
    const Region foo_command = command_key(FOO_COMMAND, command);
    list.push_back({.label = "register new ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"register", u"HKCU", u"New", command}, .input = u"",
                    .messages = register_patterns(u"New", command),
                    .last = u"Successfully registered New with command " + command,
                    .regions = {command_key(CLASSES + u"\\New\\shell\\open\\command", command)}});
    list.push_back({.label = "register existing, -force", .foo_root = hkcu(), .stale = false,
                    .args = {u"register", u"HKCU", u"Foo", command, u"-force"}, .input = u"",
                    .messages = register_patterns(u"Foo", command), .last = registered, .regions = {foo_command}});
    list.push_back({.label = "register existing, answered y", .foo_root = hkcu(), .stale = false,
                    .args = {u"register", u"HKCU", u"Foo", command}, .input = u"y\n",
                    .messages = register_patterns(u"Foo", command), .last = registered, .regions = {foo_command}});
    list.push_back({.label = "register existing, answered n", .foo_root = hkcu(), .stale = false,
                    .args = {u"register", u"HKCU", u"Foo", command}, .input = u"n\n",
                    .messages = register_patterns(u"Foo", command), .last = u"Registration operation cancelled.",
                    .regions = {foo_command}});

    const std::u16string baz = CLASSES + u"\\Baz";
    const std::u16string bar = CLASSES + u"\\Bar";
    const std::u16string bar_exists = u"Error: Destination key " + bar + u" already exists. Use -force to overwrite.";
    list.push_back({.label = "duplicate to a new ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"duplicate", u"HKCU", u"Foo", u"Baz"}, .input = u"", .messages = duplicate_patterns(baz),
                    .last = u"Successfully duplicated " + FOO + u" to " + baz,
                    .regions = {filled(hkcu(), Rule::filled_silently, baz, hkcu())}});
    list.push_back({.label = "duplicate to an existing ProgID, -force", .foo_root = hkcu(), .stale = false,
                    .args = {u"duplicate", u"HKCU", u"Foo", u"Bar", u"-force"}, .input = u"",
                    .messages = duplicate_patterns(bar), .last = u"Successfully duplicated " + FOO + u" to " + bar,
                    .regions = {filled(hkcu(), Rule::filled_silently, bar, hkcu())}});
    list.push_back({.label = "duplicate to an existing ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"duplicate", u"HKCU", u"Foo", u"Bar"}, .input = u"", .messages = duplicate_patterns(bar),
                    .last = bar_exists, .regions = {filled(hkcu(), Rule::filled_silently, bar, hkcu())}});
    list.push_back({.label = "rename to a new ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Baz"}, .input = u"", .messages = rename_patterns(baz),
                    .last = u"Successfully renamed " + FOO + u" to " + baz, .regions = {renamed(baz)}});
    list.push_back({.label = "rename to an existing ProgID, -force", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Bar", u"-force"}, .input = u"",
                    .messages = rename_patterns(bar), .last = u"Successfully renamed " + FOO + u" to " + bar,
                    .regions = {renamed(bar)}});
    list.push_back({.label = "rename to an existing ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Bar"}, .input = u"", .messages = rename_patterns(bar),
                    .last = bar_exists, .regions = {renamed(bar)}});
    const Region by_copy_to_baz = renamed(baz, Rule::renamed_by_copy);
    const Region by_copy_to_bar = renamed(bar, Rule::renamed_by_copy);
    list.push_back({.label = "rename under Wine to a new ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Baz"}, .input = u"", .messages = rename_patterns(baz),
                    .last = u"Successfully renamed " + FOO + u" to " + baz, .regions = {by_copy_to_baz},
                    .exports = false, .wine = true});
    list.push_back({.label = "rename under Wine to an existing ProgID, -force", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Bar", u"-force"}, .input = u"",
                    .messages = rename_patterns(bar), .last = u"Successfully renamed " + FOO + u" to " + bar,
                    .regions = {by_copy_to_bar}, .exports = false, .wine = true});
    list.push_back({.label = "rename under Wine to an existing ProgID", .foo_root = hkcu(), .stale = false,
                    .args = {u"rename", u"HKCU", u"Foo", u"Bar"}, .input = u"", .messages = rename_patterns(bar),
                    .last = bar_exists, .regions = {by_copy_to_bar}, .exports = false, .wine = true});
    const std::u16string associated = u"Successfully associated .foo with Foo in HKEY_CURRENT_USER: its default value "
                                      u"names it and OpenWithProgids lists it.";
    const Region ext = {hkcu(), EXT, Rule::associated, nullptr, u"", u"Foo"};
    list.push_back({.label = "associate a new extension", .foo_root = hkcu(), .stale = false,
                    .args = {u"associate", u"HKCU", u".new", u"Foo"}, .input = u"",
                    .messages = association_patterns(u".new", u"Foo"),
                    .last = u"Successfully associated .new with Foo in HKEY_CURRENT_USER: its default value names it "
                            u"and OpenWithProgids lists it.",
                    .regions = {{hkcu(), CLASSES + u"\\.new", Rule::associated, nullptr, u"", u"Foo"}}});
    list.push_back({.label = "associate an extension of another ProgID, answered y", .foo_root = hkcu(),
                    .stale = false, .args = {u"associate", u"HKCU", u".foo", u"Foo"}, .input = u"y\n",
                    .messages = association_patterns(u".foo", u"Foo"), .last = associated, .regions = {ext}});
    list.push_back({.label = "associate an extension of another ProgID, -force, backups on", .foo_root = hkcu(),
                    .stale = false, .args = {u"associate", u"HKCU", u".foo", u"Foo", u"-force"}, .input = u"",
                    .messages = with_backup_patterns(association_patterns(u".foo", u"Foo"), HKCU_LONG + EXT),
                    .last = associated, .regions = {ext}, .backups = true, .backup_root = hkcu(),
                    .backup_path = EXT});
    const Region stale_ext = {hkcu(), STALE_EXT, Rule::unassociated, nullptr, u"", u"Gone"};
    const std::u16string unassociated = u"Successfully unassociated .fo2 from Gone in HKEY_CURRENT_USER.";
    list.push_back({.label = "unassociate a ProgID registered nowhere", .foo_root = hkcu(), .stale = false,
                    .args = {u"unassociate", u"HKCU", u".fo2", u"Gone"}, .input = u"",
                    .messages = unassociation_patterns(u".fo2", u"Gone"), .last = unassociated,
                    .regions = {stale_ext}});
    list.push_back({.label = "unassociate a ProgID registered nowhere, backups on", .foo_root = hkcu(),
                    .stale = false, .args = {u"unassociate", u"HKCU", u".fo2", u"Gone"}, .input = u"",
                    .messages = with_backup_patterns(unassociation_patterns(u".fo2", u"Gone"), HKCU_LONG + STALE_EXT),
                    .last = unassociated, .regions = {stale_ext}, .backups = true, .backup_root = hkcu(),
                    .backup_path = STALE_EXT});
    // clang-format on
    add_backup_scenarios(list);
    return list;
}

std::string scenario_command(const std::string& label)
{
    std::size_t letters = 0;
    while (letters < label.size() && std::isalpha(static_cast<unsigned char>(label[letters])))
        ++letters;
    return label.substr(0, letters);
}

std::vector<Scenario> sweep_scenarios_of(std::string_view command)
{
    std::vector<Scenario> of_command;
    for (const Scenario& scenario : sweep_scenarios()) {
        if (scenario_command(scenario.label) == command)
            of_command.push_back(scenario);
    }
    return of_command;
}

std::string scenario_name(const std::string& label)
{
    std::string name;
    bool gap = false;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

}  // namespace sweep
