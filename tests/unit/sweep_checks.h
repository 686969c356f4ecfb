// The fault sweep's judges, kept apart so that a table test can show
// that each of them says no where it must: the matcher of the commands'
// messages, the check of a run's output against them, and the shapes a
// region of the registry may be left in. No GoogleTest here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"
#include "tests/support/dump_blocks.h"
#include "tests/support/encoding.h"
#include "tests/support/messages.h"

namespace sweep {

inline bool starts_with(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

inline std::u16string decimal(long number)
{
    std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// Message patterns: literal text with {*} (any text), {n} (a number),
// {code} (the injected status), {reason} (its text and code) and {status}
// (any status, under a fault: one failure can make a later call fail with
// a status of its own).
inline bool matches(std::u16string_view pattern, std::u16string_view text, Status injected)
{
    if (pattern.empty())
        return text.empty();
    if (starts_with(pattern, u"{reason}")) {
        std::u16string reason = messages::reason(injected);
        return injected != ERROR_SUCCESS && starts_with(text, reason) &&
               matches(pattern.substr(8), text.substr(reason.size()), injected);
    }
    if (starts_with(pattern, u"{*}")) {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(3), text.substr(skip), injected))
                return true;
        }
        return false;
    }
    if (starts_with(pattern, u"{code}")) {
        std::u16string code = decimal(injected);
        return injected != ERROR_SUCCESS && starts_with(text, code) &&
               matches(pattern.substr(6), text.substr(code.size()), injected);
    }
    bool any_status = starts_with(pattern, u"{status}");
    if (any_status || starts_with(pattern, u"{n}")) {
        if (any_status && injected == ERROR_SUCCESS)
            return false;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9')
            ++digits;
        for (std::size_t taken = digits; taken >= 1; --taken) {
            if (matches(pattern.substr(any_status ? 8 : 3), text.substr(taken), injected))
                return true;
        }
        return false;
    }
    return !text.empty() && text.front() == pattern.front() && matches(pattern.substr(1), text.substr(1), injected);
}

// "could not be <word>" ending the line or its clause: a call failed.
inline bool tells_of_a_failed_call(std::u16string_view line)
{
    const std::u16string_view phrase = u"could not be ";
    for (std::size_t at = line.find(phrase); at != std::u16string_view::npos; at = line.find(phrase, at + 1)) {
        std::size_t end = at + phrase.size();
        while (end < line.size() && line[end] != u'.' && line[end] != u')' && line[end] != u',')
            ++end;
        std::u16string_view rest = line.substr(end);
        if (rest.empty() || rest == u"." || starts_with(rest, u". Nothing was changed."))
            return true;
    }
    return false;
}

// Why a failure line names no reason; "" when it names one. Every
// "Failed to" line names the system's code ("Error code: 5", or the text
// and the code, "Access is denied. (5)"), but for the few whose reason is
// the command's own clause, which must not be empty.
inline std::string missing_reason(std::u16string_view line)
{
    if (!starts_with(line, u"Failed to "))
        return "";
    if (line.find(u": .") != std::u16string_view::npos || (line.size() >= 2 && line.substr(line.size() - 2) == u": "))
        return "an empty reason";
    auto digit_at = [&](std::size_t at) { return at < line.size() && line[at] >= u'1' && line[at] <= u'9'; };
    for (std::size_t at = line.find(u"Error code: "); at != std::u16string_view::npos;
         at = line.find(u"Error code: ", at + 1)) {
        if (digit_at(at + 12))
            return "";
    }
    for (std::size_t at = line.find(u". ("); at != std::u16string_view::npos; at = line.find(u". (", at + 1)) {
        std::size_t end = at + 3;
        while (end < line.size() && line[end] >= u'0' && line[end] <= u'9')
            ++end;
        if (digit_at(at + 3) && end < line.size() && line[end] == u')')
            return "";
    }
    for (std::u16string_view counted : {u"Failed to copy value: ", u"Failed to copy subkey: "}) {
        if (starts_with(line, counted) && digit_at(counted.size()))
            return "";
    }
    // The command's own reasons: a name a file cannot hold, a restore read
    // back with differences, a backup's tree that a file cannot hold; but
    // "the file ... could not be written whole." tells of a failed call.
    for (std::u16string_view own : {u"Failed to export ", u"Failed to restore ", u"Failed to save a backup of "}) {
        if (starts_with(line, own) && !tells_of_a_failed_call(line))
            return "";
    }
    return "no system reason";
}

enum class Role {
    line,  // may appear any number of times
    last,  // exactly one such line ends the output
    once,  // appears exactly once
};

struct Pattern {
    Role role;
    std::u16string text;
};

// How a subtree that a command may change may look afterwards.
enum class Rule {
    removed,          // untouched or gone whole, or part of itself after a failed removal; a clean run
                      // removes it
    filled,           // untouched, or made of the source (of both only when an existence test failed);
                      // a clean run brings all of the source
    filled_silently,  // the same, also both after a removal whose status is not looked at; the tree
                      // copy may leave items out without a word
    command,          // made of its old self and the new default value; a clean run writes that value
    renamed,          // the source at its old name, or whole at the new one; a clean run moves it
    renamed_by_copy,  // the same, also whole at both after a failed removal (of the source, by the copy)
    associated,       // an extension made of its old self and the association with the ProgID in `command`;
                      // a clean run holds that association
    unassociated,     // an extension made of its old self; a clean run names the ProgID in `command` nowhere
};

inline bool renames(Rule rule) { return rule == Rule::renamed || rule == Rule::renamed_by_copy; }

struct Region {
    RegKey root;
    std::u16string path;
    Rule rule;
    RegKey source_root;
    std::u16string source;   // filled: the source's path; renamed: the new path
    std::u16string command;  // command: the text written
};

// The output's lines; the prompt ends one, since the answer is not echoed.
inline std::vector<std::u16string> output_lines(std::u16string output)
{
    for (std::size_t at = 0; (at = output.find(u"(y/n): ", at)) != std::u16string::npos; at += 8)
        output.insert(at + 7, u"\n");
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find(u'\n', start)) != std::u16string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    if (start < output.size())
        lines.push_back(output.substr(start));
    return lines;
}

// A run's output against the command's messages; `last` ends a run
// without a fault. Each fault found is added to `problems`.
inline void check_messages(const std::vector<Pattern>& messages, const std::u16string& last,
                           const std::u16string& output, Status injected, std::vector<std::string>& problems)
{
    std::vector<std::u16string> lines = output_lines(output);
    std::vector<int> seen(messages.size(), 0);
    int last_lines = 0;
    bool has_last = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t which = 0;
        while (which < messages.size() && !matches(messages[which].text, lines[i], injected))
            ++which;
        if (which == messages.size()) {
            problems.push_back("a line that is none of the command's messages: " + narrow(lines[i]));
            continue;
        }
        ++seen[which];
        if (messages[which].role == Role::last) {
            ++last_lines;
            has_last = has_last || i + 1 == lines.size();
        }
    }
    bool ends = false;
    for (const Pattern& pattern : messages)
        ends = ends || pattern.role == Role::last;
    if (ends && (last_lines != 1 || !has_last))
        problems.push_back("the output does not end with exactly one of the command's closing messages");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].role == Role::once && seen[i] != 1)
            problems.push_back("not exactly once: " + narrow(messages[i].text));
    }
    if (injected == ERROR_SUCCESS && (lines.empty() || lines.back() != last))
        problems.push_back("without a fault the run does not end with " + narrow(last));
}

// The exit status a run's output calls for: 2 when any line tells of a
// failure or of something left out, else 3 when the question was answered
// no, else 0. Headings, results, the question and its retry tell nothing.
inline int status_for(const std::u16string& output)
{
    const std::u16string_view neutral[] = {u"HKEY_",
                                           u"===",
                                           u"ProgID: ",
                                           u"Path: ",
                                           u"No results found in ",
                                           u"The key ",
                                           u"Please enter ",
                                           u"Saved a backup of ",
                                           u"The backup saved before the change is ",
                                           u"Cleared the default value of ",
                                           u"Removed "};
    const std::u16string_view cancelled[] = {u"Copy operation cancelled.", u"Registration operation cancelled.",
                                             u"Restore operation cancelled.", u"Association cancelled."};
    bool declined = false;
    for (const std::u16string& line : output_lines(output)) {
        bool tells_nothing = line.empty() || starts_with(line, u"Successfully ");
        for (std::u16string_view start : neutral)
            tells_nothing = tells_nothing || starts_with(line, start);
        bool cancel = false;
        for (std::u16string_view text : cancelled)
            cancel = cancel || line == text;
        declined = declined || cancel;
        if (!tells_nothing && !cancel)
            return 2;
    }
    return declined ? 3 : 0;
}

inline std::vector<DumpBlock> command_tree(const Region& region) { return parse_dump(command_dump(region.command)); }

// What associate writes for the ProgID: the default value naming it and
// its empty REG_NONE in OpenWithProgids.
inline std::vector<DumpBlock> association_tree(const Region& region)
{
    return parse_dump(command_dump(region.command) + u"[OpenWithProgids]\n  \"" + region.command + u"\" 0 \n");
}

// A region as one run left it: before and after, and the same for its
// source (filled) or its new name (renamed).
struct RegionState {
    const std::u16string& before;
    const std::u16string& source;
    const std::u16string& after;
    const std::u16string& source_after;
};

// The calls of a tree's removal, which goes key by key from the bottom: a
// failure of any of them stops it with part of the tree removed.
inline bool in_removal(RegCall call)
{
    return call == RegCall::delete_tree || call == RegCall::delete_key_itself || call == RegCall::open_key ||
           call == RegCall::enum_key || call == RegCall::query_value || call == RegCall::close_key;
}

// What the region may look like after any run; empty when it does.
inline std::string misshapen(const Region& region, const RegionState& state, RegCall failed)
{
    std::vector<DumpBlock> was = parse_dump(state.before);
    std::vector<DumpBlock> is = parse_dump(state.after);
    std::vector<DumpBlock> from = parse_dump(state.source);
    std::vector<DumpBlock> written = command_tree(region);
    switch (region.rule) {
    case Rule::removed:
        if (state.after == state.before || is.empty() || (in_removal(failed) && made_of(is, {&was})))
            return "";
        return "was changed but not removed";
    case Rule::filled:
    case Rule::filled_silently: {
        // A failed existence test takes the destination for absent, and the
        // duplicate goes on after a failed removal: the copy then joins it.
        bool joins = failed == RegCall::open_key || (region.rule == Rule::filled_silently && in_removal(failed));
        // A failed removal stops the copy: part of the old destination stays.
        bool cut = in_removal(failed) && made_of(is, {&was});
        if (state.after == state.before || made_of(is, {&from}) || cut || (joins && made_of(is, {&was, &from})))
            return "";
        return "holds an item that the source did not hold";
    }
    case Rule::command:
        return made_of(is, {&was, &written}) ? "" : "holds an item that is neither old nor the new command";
    case Rule::associated: {
        std::vector<DumpBlock> association = association_tree(region);
        return made_of(is, {&was, &association}) ? "" : "holds an item that is neither old nor the association";
    }
    case Rule::unassociated:
        return made_of(is, {&was}) ? "" : "holds an item that it did not hold";
    case Rule::renamed:
    case Rule::renamed_by_copy: {
        // The new name's old tree, removed for -force, may be cut down by a failed removal.
        bool old_kept = state.source_after == state.source || state.source_after == u"missing\n" ||
                        (in_removal(failed) && made_of(parse_dump(state.source_after), {&from}));
        bool kept = state.after == state.before && old_kept;
        bool moved = is.empty() && state.source_after == state.before;
        bool copied = region.rule == Rule::renamed_by_copy && in_removal(failed) && made_of(is, {&was}) &&
                      state.source_after == state.before;
        return kept || moved || copied ? "" : "is neither kept nor moved whole to " + narrow(region.source);
    }
    }
    return "";
}

// Whether the run did the whole of the command's work on the region.
inline bool complete(const Region& region, const RegionState& state)
{
    std::vector<DumpBlock> is = parse_dump(state.after);
    switch (region.rule) {
    case Rule::removed:
        return is.empty();
    case Rule::filled:
        return holds_all(is, parse_dump(state.source));
    case Rule::filled_silently:
        return true;  // the duplicate's tree copy may leave items out without a word
    case Rule::command:
        return holds_all(is, command_tree(region));
    case Rule::associated:
        return holds_all(is, association_tree(region));
    case Rule::unassociated: {
        // Each piece that named it is gone.
        for (const DumpBlock& piece : association_tree(region)) {
            const DumpBlock* mine = find_block(is, piece.folded);
            for (const std::u16string& value : piece.values) {
                for (std::size_t i = 0; mine && i < mine->values.size(); ++i) {
                    if (mine->values[i] == value)
                        return false;
                }
            }
        }
        return true;
    }
    case Rule::renamed:
    case Rule::renamed_by_copy:
        return is.empty() && state.source_after == state.before;
    }
    return true;
}

// A run with backups on, as the backup judge sees it.
struct BackupRun {
    std::u16string output;
    int status;
    bool registry_unchanged;          // both roots exactly as before the run
    bool fault_in_backup;             // the fault hit one of the backup's own calls
    std::vector<std::string> folder;  // the backup folder's files, full paths
};

inline std::u16string saved_prefix(std::u16string_view key)
{
    return u"Saved a backup of " + std::u16string(key) + u" to ";
}

inline std::u16string failed_pattern(std::u16string_view key)
{
    return u"Failed to save a backup of " + std::u16string(key) +
           u": {*}. Nothing was changed. Set KELVARIN_BACKUPS=off to go on without one.";
}

inline const std::u16string NAMED_PATTERN =
    u"The backup saved before the change is {*}; the restore command puts it back.";

// The backup of `key` in one run: saved whole and alone in its folder, or
// failed with nothing changed and nothing left behind. `whole` tells why
// the named file does not restore the tree as it was ("" when it does).
template <typename Whole>
void check_backup(std::u16string_view key, const BackupRun& run, Whole whole, std::vector<std::string>& problems)
{
    std::vector<std::u16string> lines = output_lines(run.output);
    std::vector<std::u16string> saved;
    std::size_t failed = 0;
    std::size_t failed_at = 0;
    std::vector<std::u16string> named;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i], saved_prefix(key)))
            saved.push_back(lines[i].substr(saved_prefix(key).size()));
        if (matches(failed_pattern(key), lines[i], ERROR_SUCCESS)) {
            ++failed;
            failed_at = i;
        }
        if (matches(NAMED_PATTERN, lines[i], ERROR_SUCCESS))
            named.push_back(lines[i]);
    }
    if (saved.size() > 1 || failed > 1 || (!saved.empty() && failed != 0))
        problems.push_back("more than one word on the backup");
    if (failed != 0) {
        if (!run.registry_unchanged)
            problems.push_back("the registry changed although no backup was saved");
        if (run.status != 2)
            problems.push_back("exit status " + std::to_string(run.status) + " after a failed backup");
        if (failed_at + 1 != lines.size())
            problems.push_back("a line follows the failed backup");
    }
    if (saved.size() == 1) {
        const std::string file = narrow(saved[0]);
        if (run.folder != std::vector<std::string>{file})
            problems.push_back("the backup folder holds other than the one backup " + file);
        else if (std::string why = whole(saved[0]); !why.empty())
            problems.push_back("the backup " + file + " " + why);
        for (const std::u16string& line : named) {
            if (line.find(saved[0] + u";") == std::u16string::npos)
                problems.push_back("another file is named as the backup: " + narrow(line));
        }
        if (run.status == 2 && !run.registry_unchanged && named.empty())
            problems.push_back("a failed change does not name its backup");
    } else {
        if (!run.folder.empty())
            problems.push_back("a file is left in the backup folder without a saved backup: " + run.folder[0]);
        if (!named.empty())
            problems.push_back("names a backup that was not saved");
        if (failed == 0 && run.fault_in_backup)
            problems.push_back("the fault hit the backup, yet the output tells of no backup");
    }
}

}  // namespace sweep
