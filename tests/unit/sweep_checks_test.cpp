// The fault sweep's judges and the dump comparators it shares with the
// command-line fuzz target, each with rows it must refuse: a judge that
// said yes to everything would let the whole sweep pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep_checks.h"

namespace {

using namespace sweep;

// A pattern has to account for the whole text, from its first character to its last, with capitals
// respected: a missing full stop, a doubled one or "foo" for "Foo" is a refusal. The placeholders
// in braces are the only parts that may vary, and each has rows for what it must take and what it
// must turn down.
TEST(SweepMatcher, MatchesOnlyTheMessageItsPatternDescribes)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        // The status the fault put into the call, or ERROR_SUCCESS for a run without a fault. It
        // is an input to the match, not just a label: {code}, {status} and {reason} tell of a
        // failure, so with ERROR_SUCCESS they match nothing, not even a printed 0.
        Status injected;
        bool matches;
    };
    // {code} takes exactly the injected number: with 5 injected, "5" matches, while "2", "55" and
    // an empty end do not. {status} takes a number other than the injected one too, so 1021 passes
    // with 5 injected. {n} needs at least one digit and no sign. {*} takes any run, even an empty
    // one, yet must leave the text after it to match: in the row ending "Foo\x: 5" it takes only
    // "\x". {reason} needs the system's words and the number in brackets to agree with each other
    // and with the injected status.
    const Case cases[] = {
        {u"Copy operation cancelled.", u"Copy operation cancelled.", ERROR_SUCCESS, true},
        {u"Copy operation cancelled.", u"Copy operation cancelled", ERROR_SUCCESS, false},
        {u"Copy operation cancelled.", u"Copy operation cancelled..", ERROR_SUCCESS, false},
        {u"Successfully deleted Foo", u"Successfully deleted Bar", ERROR_SUCCESS, false},
        {u"Successfully deleted Foo", u"Successfully deleted foo", ERROR_SUCCESS, false},
        {u"Failed to delete Foo. Error code: {code}", u"Failed to delete Foo. Error code: 5", 5, true},
        {u"Failed to delete Foo. Error code: {code}", u"Failed to delete Foo. Error code: 2", 5, false},
        {u"Failed to delete Foo. Error code: {code}", u"Failed to delete Foo. Error code: 55", 5, false},
        {u"Failed to delete Foo. Error code: {code}", u"Failed to delete Foo. Error code: ", 5, false},
        {u"Failed to delete Foo. Error code: {code}", u"Failed to delete Foo. Error code: 0", ERROR_SUCCESS, false},
        {u"Failed to rename. Error code: {status}", u"Failed to rename. Error code: 1021", 5, true},
        {u"Failed to rename. Error code: {status}", u"Failed to rename. Error code: 5", ERROR_SUCCESS, false},
        {u"Failed to rename. Error code: {status}", u"Failed to rename. Error code: x", 5, false},
        {u"Skipped value {n} of Foo", u"Skipped value 12 of Foo", ERROR_SUCCESS, true},
        {u"Skipped value {n} of Foo", u"Skipped value  of Foo", ERROR_SUCCESS, false},
        {u"Skipped value {n} of Foo", u"Skipped value -1 of Foo", ERROR_SUCCESS, false},
        {u"Skipped value {n} of Foo", u"Skipped value 12 of Bar", ERROR_SUCCESS, false},
        {u"Failed to open subkey: Foo\\{*}", u"Failed to open subkey: Foo\\shell\\open", ERROR_SUCCESS, true},
        {u"Failed to open subkey: Foo\\{*}", u"Failed to open subkey: Foo\\", ERROR_SUCCESS, true},
        {u"Failed to open subkey: Foo\\{*}", u"Failed to open subkey: Bar\\shell", ERROR_SUCCESS, false},
        {u"Skipped value \"{*}\" of Foo{*}: {code}", u"Skipped value \"a\" of Foo\\x: 5", 5, true},
        {u"Skipped value \"{*}\" of Foo{*}: {code}", u"Skipped value \"a\" of Foo\\x: 5.", 5, false},
        {u"Failed to open subkey: Foo. {reason}", u"Failed to open subkey: Foo. Access is denied. (5)", 5, true},
        {u"Failed to open subkey: Foo. {reason}", u"Failed to open subkey: Foo. Access is denied. (2)", 5, false},
        {u"Failed to open subkey: Foo. {reason}",
         u"Failed to open subkey: Foo. The system cannot find the file specified. (2)", 5, false},
        {u"Failed to open subkey: Foo. {reason}", u"Failed to open subkey: Foo. ", 5, false},
        {u"Failed to open subkey: Foo. {reason}", u"Failed to open subkey: Foo. Error code: 0", ERROR_SUCCESS, false},
    };
    for (const Case& c : cases) {
        // The pattern and the text together name the failing row, since the rows have no label.
        // Both are narrowed because a trace message is built from narrow characters.
        SCOPED_TRACE(narrow(c.pattern) + " / " + narrow(c.text));
        // EXPECT rather than ASSERT lets the loop go on, so one run shows all the rows a change to
        // the matcher has broken.
        EXPECT_EQ(matches(c.pattern, c.text, c.injected), c.matches);
    }
}

// A small command: a heading once, skip lines, one closing message.
const std::vector<Pattern> MESSAGES = {
    {Role::once, u"HEADING"},
    {Role::line, u"Overwrite Foo? (y/n): "},
    {Role::line, u"Skipped value {n}. Error code: {code}"},
    {Role::last, u"Done."},
    {Role::last, u"Cancelled."},
    {Role::last, u"Failed. Error code: {code}"},
};
// The closing message a run without a fault must end with. MESSAGES lists "Cancelled." as a
// closing message as well, so without this second argument a clean run that cancelled itself would
// pass.
const std::u16string LAST = u"Done.";

// The roles set how often a message may appear: `once` exactly one time, `line` any number of
// times including none, `last` one in the whole output and nothing after it. Two different closing
// messages break the rule just as the same one twice would. A line that fits no pattern is a
// problem of its own, even an empty line.
TEST(SweepMessages, RefusesEveryOutputTheCommandMayNotPrint)
{
    struct Case {
        const char* label;
        std::u16string output;
        Status injected;
        // Only a part of the report is compared, because one bad output can break several rules at
        // once and the row cares about just one of them. A null is stricter: then the report must
        // be empty.
        const char* problem;  // text within the problems reported; null: none reported
    };
    // A prompt has no line end of its own, so the answer's message follows it on the same line:
    // "Overwrite Foo? (y/n): Cancelled." has to count as two messages, the second one closing. A
    // prompt with nothing behind it is a known message but no closing one. The last line end is
    // optional, so "Done." without it passes and does not count as cut short.
    const Case cases[] = {
        {"the clean run", u"HEADING\nDone.\n", ERROR_SUCCESS, nullptr},
        {"skips, then a failure", u"HEADING\nSkipped value 3. Error code: 5\nFailed. Error code: 5\n", 5, nullptr},
        {"the prompt ends a line", u"HEADING\nOverwrite Foo? (y/n): Cancelled.\n", 5, nullptr},
        {"no line end at the end", u"HEADING\nDone.", ERROR_SUCCESS, nullptr},
        {"a wrong message", u"HEADING\nDome.\n", ERROR_SUCCESS, "none of the command's messages: Dome."},
        {"an extra line", u"HEADING\nDone.\nstray\n", ERROR_SUCCESS, "none of the command's messages: stray"},
        {"an empty line", u"HEADING\n\nDone.\n", ERROR_SUCCESS, "none of the command's messages"},
        {"two closing messages", u"HEADING\nCancelled.\nDone.\n", ERROR_SUCCESS, "exactly one"},
        {"no closing message", u"HEADING\nSkipped value 3. Error code: 5\n", 5, "exactly one"},
        {"a closing message before the end", u"HEADING\nFailed. Error code: 5\nSkipped value 1. Error code: 5\n", 5,
         "exactly one"},
        {"the prompt unanswered", u"HEADING\nOverwrite Foo? (y/n): ", 5, "exactly one"},
        {"no heading", u"Done.\n", ERROR_SUCCESS, "not exactly once: HEADING"},
        {"the heading twice", u"HEADING\nHEADING\nDone.\n", ERROR_SUCCESS, "not exactly once: HEADING"},
        {"a wrong status in Error code", u"HEADING\nFailed. Error code: 2\n", 5, "none of the command's messages"},
        {"a failure without a fault", u"HEADING\nFailed. Error code: 0\n", ERROR_SUCCESS,
         "none of the command's messages"},
        {"another closing without a fault", u"HEADING\nCancelled.\n", ERROR_SUCCESS,
         "without a fault the run does not end with Done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared inside the loop because check_messages adds to the list it is given; one shared
        // list would carry an earlier row's problems into the rows that expect none.
        std::vector<std::string> problems;
        check_messages(MESSAGES, LAST, c.output, c.injected, problems);
        std::string all;
        // Each problem gets a line end, which keeps a searched text from matching across two
        // problems and makes even a problem with empty wording show up as something other than "".
        for (const std::string& problem : problems)
            all += problem + "\n";
        if (c.problem)
            EXPECT_NE(all.find(c.problem), std::string::npos) << all;
        else
            EXPECT_EQ(all, "");
    }
}

// A root with the tree a command works on (Foo) and its neighbours.
const std::u16string ROOT = u"[]\n"
                            u"[Bar]\n  \"v\" 3 01\n"
                            u"[Foo]\n  \"\" 1 610000\n"
                            u"[Foo\\shell]\n"
                            u"[FooBar]\n  \"w\" 4 01000000\n";

// The comparison is made on what `outside` leaves of a dump once the trees under the tops are
// taken out, so a command may do anything inside its own tree and nothing beside it. A top is
// matched by whole key names and without regard to capitals: "FOO" covers [Foo] and [Foo\shell],
// but "Foo" must not cover [FooBar].
TEST(DumpOutside, SeesEveryChangeOutsideTheTreesACommandMayChange)
{
    struct Case {
        const char* label;
        // The keys whose whole trees the command may change, given as paths relative to the root
        // of the dump. A top need not exist before the run, as New\Deep shows.
        std::vector<std::u16string> tops;
        std::u16string after;
        bool unchanged;
    };
    // ROOT without [Foo] and [Foo\shell]: the dump left when the command's tree is gone and all
    // else is as it was.
    const std::u16string neighbours = u"[]\n[Bar]\n  \"v\" 3 01\n[FooBar]\n  \"w\" 4 01000000\n";
    // Creating New\Deep also creates New, so a new parent is forgiven while it is empty; the same
    // parent holding a value is a change outside. The last row puts a value on the root key
    // itself: ROOT.substr(3) cuts off the three characters of "[]\n" so that the value can stand
    // below a fresh root header and ahead of [Bar].
    const Case cases[] = {
        {"nothing changed", {u"Foo"}, ROOT, true},
        {"the tree removed", {u"Foo"}, neighbours, true},
        {"the tree changed",
         {u"Foo"},
         u"[]\n[Bar]\n  \"v\" 3 01\n[Foo]\n  \"x\" 3 02\n[FooBar]\n  \"w\" 4 01000000\n",
         true},
        {"the top named in other capitals", {u"FOO"}, neighbours, true},
        {"a new empty key on the way to a new top",
         {u"New\\Deep"},
         ROOT + u"[New]\n[New\\Deep]\n  \"\" 1 610000\n",
         true},
        {"a neighbour's value changed",
         {u"Foo"},
         u"[]\n[Bar]\n  \"v\" 3 02\n[Foo]\n  \"\" 1 610000\n[FooBar]\n  \"w\" 4 01000000\n",
         false},
        {"a neighbour removed", {u"Foo"}, u"[]\n[Foo]\n  \"\" 1 610000\n[FooBar]\n  \"w\" 4 01000000\n", false},
        {"a neighbour's subkey added", {u"Foo"}, ROOT + u"[Bar\\new]\n", false},
        {"a neighbour sharing the top's first letters", {u"Foo"}, u"[]\n[Bar]\n  \"v\" 3 01\n[FooBar]\n", false},
        {"a new key on the way that holds a value",
         {u"New\\Deep"},
         ROOT + u"[New]\n  \"v\" 3 01\n[New\\Deep]\n",
         false},
        {"a value of the root itself", {u"Foo"}, u"[]\n  \"r\" 3 00\n" + ROOT.substr(3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the later dump is given ROOT as the state before, since that is how `outside` can
        // tell a new empty parent from one that was already there. ROOT itself has nothing earlier
        // to be compared with.
        EXPECT_EQ(outside(c.after, c.tops, &ROOT) == outside(ROOT, c.tops), c.unchanged);
    }
}

// Guards the exception for empty parents from the other side. If empty parents of a top were
// dropped from both dumps whether new or not, the loss of one that existed before would go unseen.
TEST(DumpOutside, AnEmptyKeyOnTheWayIsDroppedOnlyWhenItIsNew)
{
    const std::u16string before = ROOT + u"[Old]\n[Old\\Top]\n";
    const std::u16string after = ROOT + u"[Old\\Top]\n";  // the existing empty parent is gone
    // [Old] is empty and lies on the way to the top, but it stands in `before`, so it must stay in
    // that side of the comparison. The later dump lacks it, and the two results have to differ.
    EXPECT_NE(outside(after, {u"Old\\Top"}, &before), outside(before, {u"Old\\Top"}));
}

// The dump form used throughout: a key's path in brackets, "[]" for the tree's own top, then its
// values indented below, each with a quoted name, a type number and the bytes in hex. A value
// belongs to the nearest header above it.
const std::u16string SOURCE = u"[]\n  \"\" 1 610000\n  \"n\" 4 01000000\n[shell]\n  \"v\" 3 ff\n";

// The two comparers are the two halves of equality: made_of finds anything that came from nowhere,
// holds_all finds anything that is lacking. Both true means the same tree. An item is a key, or a
// value together with its key, name, type and bytes; capitals in names make no difference.
TEST(DumpTrees, MadeOfAndHoldsAllCompareKeysAndValuesExactly)
{
    struct Case {
        const char* label;
        std::u16string tree;
        bool made_of_source;    // every item of `tree` is one of SOURCE
        bool holds_all_source;  // every item of SOURCE is in `tree`
    };
    // A value changed in any respect fails both halves: the new item is not in SOURCE and the old
    // one is no longer in the tree. Moving "v" from [shell] to the top does the same, although
    // name, type and bytes are unchanged. The empty tree is made of the source, having no item to
    // object to, but does not hold it. The extra value lands in [shell], the last header of
    // SOURCE.
    const Case cases[] = {
        {.label = "the same tree", .tree = SOURCE, .made_of_source = true, .holds_all_source = true},
        {.label = "the same tree, names in other capitals",
         .tree = u"[]\n  \"\" 1 610000\n  \"n\" 4 01000000\n[SHELL]\n  \"v\" 3 ff\n",
         .made_of_source = true,
         .holds_all_source = true},
        {.label = "a value left out",
         .tree = u"[]\n  \"\" 1 610000\n[shell]\n  \"v\" 3 ff\n",
         .made_of_source = true,
         .holds_all_source = false},
        {.label = "a key left out",
         .tree = u"[]\n  \"\" 1 610000\n  \"n\" 4 01000000\n",
         .made_of_source = true,
         .holds_all_source = false},
        {.label = "nothing at all", .tree = u"", .made_of_source = true, .holds_all_source = false},
        {.label = "a value with other bytes",
         .tree = u"[]\n  \"\" 1 610000\n  \"n\" 4 02000000\n[shell]\n  \"v\" 3 ff\n",
         .made_of_source = false,
         .holds_all_source = false},
        {.label = "a value of another type",
         .tree = u"[]\n  \"\" 1 610000\n  \"n\" 3 01000000\n[shell]\n  \"v\" 3 ff\n",
         .made_of_source = false,
         .holds_all_source = false},
        {.label = "a value at another key",
         .tree = u"[]\n  \"\" 1 610000\n  \"n\" 4 01000000\n  \"v\" 3 ff\n[shell]\n",
         .made_of_source = false,
         .holds_all_source = false},
        {.label = "an extra key",
         .tree = SOURCE + u"[shell\\extra]\n",
         .made_of_source = false,
         .holds_all_source = true},
        {.label = "an extra value",
         .tree = SOURCE + u"  \"x\" 3 00\n",
         .made_of_source = false,
         .holds_all_source = true},
    };
    const std::vector<DumpBlock> source = parse_dump(SOURCE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<DumpBlock> tree = parse_dump(c.tree);
        // The sources are passed as a list of pointers, so the parsed dump has to outlive the
        // call; it is built once above the loop and shared by the rows.
        EXPECT_EQ(made_of(tree, {&source}), c.made_of_source);
        EXPECT_EQ(holds_all(tree, source), c.holds_all_source);
    }
}

// An item may come from either source, even when both gave values to the same key: the top of
// `joined` has "old" from one and "n" from the other. A comparison of whole keys would refuse that
// mix.
TEST(DumpTrees, MadeOfTakesEachItemFromAnyOfItsSources)
{
    const std::vector<DumpBlock> source = parse_dump(SOURCE);
    const std::vector<DumpBlock> old = parse_dump(u"[]\n  \"old\" 3 00\n[old]\n");
    const std::vector<DumpBlock> joined =
        parse_dump(u"[]\n  \"old\" 3 00\n  \"n\" 4 01000000\n[old]\n[shell]\n  \"v\" 3 ff\n");
    EXPECT_TRUE(made_of(joined, {&old, &source}));
    // Either source alone must fail, otherwise the success above would prove nothing: SOURCE has
    // no "old" value and no [old] key, and `old` has neither "n" nor [shell].
    EXPECT_FALSE(made_of(joined, {&source}));
    EXPECT_FALSE(made_of(joined, {&old}));
}

// The dump of a key that does not exist. It differs from "[]\n", a key that exists and is empty,
// and from the empty text the rows below give as source where a rule has none.
const std::u16string MISSING = u"missing\n";
const std::u16string OLD = u"[]\n  \"old\" 3 00\n";
const std::u16string NEW_COMMAND = u"new.exe";

// The regions differ in their rule alone. The trees are not read from a registry here; each row
// hands them over as dumps in a RegionState.
Region region(Rule rule)
{
    // NEW_COMMAND does double duty in the rows: it is the text the command rule expects to find
    // written, and the name the association rules look for in the OpenWithProgids list.
    return {nullptr, u"Software\\Classes\\Foo", rule, nullptr, u"Software\\Classes\\Baz", NEW_COMMAND};
}

// Two questions are asked of each outcome, and neither answers the other. An untouched tree after
// a fault is allowed but not complete. A filled tree with one stray value holds the whole source,
// so it is complete, yet it is not allowed.
TEST(SweepRegions, EachRuleAllowsItsShapesAndNoOther)
{
    struct Case {
        const char* label;
        Rule rule;
        // `before` and `after` are the region's own tree, `source` and `source_after` the other
        // tree involved. For the filled rules that is the tree copied from. For the renamed rules
        // it is the tree under the new name, so a finished rename reads the other way round:
        // `after` is MISSING and `source_after` holds what `before` held.
        std::u16string before, source, after, source_after;
        // The registry call that was made to fail. It matters because a removal that breaks off
        // can leave a half-emptied tree, which is excused after that failure and refused after
        // others: "removed: cut down" is judged wrong with set_value and right with
        // delete_key_itself.
        RegCall failed;
        bool allowed;   // misshapen() finds nothing
        bool complete;  // the whole of the work is done
    };
    // Built by the same helper the checks' header offers, so the expected tree follows its form.
    // It starts with the "[]\n" header, which the rows below rely on when they cut three
    // characters from it.
    const std::u16string command = command_dump(NEW_COMMAND);
    const std::u16string some = u"[]\n  \"\" 1 610000\n";  // SOURCE with most left out
    // OLD and SOURCE in one tree, as left when a copy is made over a tree that was not removed
    // first. The filled rule excuses it only where the existence test failed, not where the
    // removal did; filled_silently excuses it after a failed removal too.
    const std::u16string joined = u"[]\n  \"old\" 3 00\n  \"\" 1 610000\n  \"n\" 4 01000000\n[shell]\n  \"v\" 3 ff\n";
    // SOURCE with one value that no tree had before, so no failed call can excuse it, not even a
    // removal that broke off: a removal takes items away and cannot add one.
    const std::u16string foreign = SOURCE + u"  \"x\" 3 00\n";
    // Stands for a failure that gives no excuse for a half-done removal, in the rows where the
    // shape must be judged on its own.
    const RegCall any = RegCall::set_value;
    // OLD with both pieces of an association added: the default value, which lands under the top
    // beside "old" because the command's own header is cut off, and the name in OpenWithProgids,
    // written with type 0 and no bytes. One piece without the other is allowed after a fault but
    // is not the whole of the work.
    const std::u16string associated = OLD + command.substr(3) + u"[OpenWithProgids]\n  \"" +
                                      std::u16string(NEW_COMMAND) + u"\" 0 \n";
    // clang-format off
    const Case cases[] = {
        {.label = "removed: untouched", .rule = Rule::removed, .before = SOURCE, .source = u"", .after = SOURCE,
         .source_after = u"", .failed = any, .allowed = true, .complete = false},
        {.label = "removed: gone", .rule = Rule::removed, .before = SOURCE, .source = u"", .after = MISSING,
         .source_after = u"", .failed = any, .allowed = true, .complete = true},
        {.label = "removed: cut down", .rule = Rule::removed, .before = SOURCE, .source = u"", .after = some,
         .source_after = u"", .failed = any, .allowed = false, .complete = false},
        {.label = "removed: cut down by a failed removal", .rule = Rule::removed, .before = SOURCE, .source = u"",
         .after = some, .source_after = u"", .failed = RegCall::delete_key_itself, .allowed = true, .complete = false},
        {.label = "removed: changed by a failed removal", .rule = Rule::removed, .before = SOURCE, .source = u"",
         .after = foreign, .source_after = u"", .failed = RegCall::delete_key_itself, .allowed = false,
         .complete = false},
        {.label = "filled: untouched", .rule = Rule::filled, .before = OLD, .source = SOURCE, .after = OLD,
         .source_after = SOURCE, .failed = any, .allowed = true, .complete = false},
        {.label = "filled: the whole source", .rule = Rule::filled, .before = OLD, .source = SOURCE, .after = SOURCE,
         .source_after = SOURCE, .failed = any, .allowed = true, .complete = true},
        {.label = "filled: some of the source", .rule = Rule::filled, .before = MISSING, .source = SOURCE,
         .after = some, .source_after = SOURCE, .failed = any, .allowed = true, .complete = false},
        {.label = "filled: an item of no source", .rule = Rule::filled, .before = MISSING, .source = SOURCE,
         .after = foreign, .source_after = SOURCE, .failed = any, .allowed = false, .complete = true},
        {.label = "filled: old and new joined", .rule = Rule::filled, .before = OLD, .source = SOURCE, .after = joined,
         .source_after = SOURCE, .failed = any, .allowed = false, .complete = true},
        {.label = "filled: joined after a failed existence test", .rule = Rule::filled, .before = OLD, .source = SOURCE,
         .after = joined, .source_after = SOURCE, .failed = RegCall::open_key, .allowed = true, .complete = true},
        {.label = "filled: joined after a failed removal", .rule = Rule::filled, .before = OLD, .source = SOURCE,
         .after = joined, .source_after = SOURCE, .failed = RegCall::delete_tree, .allowed = false, .complete = true},
        {.label = "filled: cut down by a failed removal", .rule = Rule::filled, .before = SOURCE + u"[other]\n",
         .source = OLD, .after = SOURCE, .source_after = OLD, .failed = RegCall::delete_key_itself, .allowed = true,
         .complete = false},
        {.label = "filled silently: joined after a failed removal", .rule = Rule::filled_silently, .before = OLD,
         .source = SOURCE, .after = joined, .source_after = SOURCE, .failed = RegCall::delete_tree, .allowed = true,
         .complete = true},
        {.label = "filled silently: an item of no source", .rule = Rule::filled_silently, .before = MISSING,
         .source = SOURCE, .after = foreign, .source_after = SOURCE, .failed = any, .allowed = false, .complete = true},
        {.label = "command: untouched", .rule = Rule::command, .before = OLD, .source = u"", .after = OLD,
         .source_after = u"", .failed = any, .allowed = true, .complete = false},
        {.label = "command: written", .rule = Rule::command, .before = MISSING, .source = u"", .after = command,
         .source_after = u"", .failed = any, .allowed = true, .complete = true},
        {.label = "command: written beside the old", .rule = Rule::command, .before = OLD, .source = u"",
         .after = OLD + command.substr(3), .source_after = u"", .failed = any, .allowed = true, .complete = true},
        {.label = "command: another command", .rule = Rule::command, .before = MISSING, .source = u"",
         .after = command_dump(u"other.exe"), .source_after = u"", .failed = any, .allowed = false, .complete = false},
        {.label = "command: an extra key", .rule = Rule::command, .before = MISSING, .source = u"",
         .after = command + u"[sub]\n", .source_after = u"", .failed = any, .allowed = false, .complete = true},
        {.label = "renamed: kept", .rule = Rule::renamed, .before = SOURCE, .source = MISSING, .after = SOURCE,
         .source_after = MISSING, .failed = any, .allowed = true, .complete = false},
        {.label = "renamed: moved whole", .rule = Rule::renamed, .before = SOURCE, .source = MISSING, .after = MISSING,
         .source_after = SOURCE, .failed = any, .allowed = true, .complete = true},
        {.label = "renamed: moved with items lost", .rule = Rule::renamed, .before = SOURCE, .source = MISSING,
         .after = MISSING, .source_after = some, .failed = any, .allowed = false, .complete = false},
        {.label = "renamed: copied, the source kept", .rule = Rule::renamed, .before = SOURCE, .source = MISSING,
         .after = SOURCE, .source_after = SOURCE, .failed = any, .allowed = false, .complete = false},
        {.label = "renamed: a new name's old tree kept", .rule = Rule::renamed, .before = SOURCE, .source = OLD,
         .after = SOURCE, .source_after = OLD, .failed = any, .allowed = true, .complete = false},
        {.label = "renamed: a new name's old tree cut down by a failed removal", .rule = Rule::renamed,
         .before = SOURCE, .source = SOURCE + u"[x]\n", .after = SOURCE, .source_after = SOURCE,
         .failed = RegCall::delete_key_itself, .allowed = true, .complete = false},
        {.label = "renamed: a new name's old tree changed", .rule = Rule::renamed, .before = SOURCE, .source = OLD,
         .after = SOURCE, .source_after = foreign, .failed = RegCall::delete_key_itself, .allowed = false,
         .complete = false},
        {.label = "renamed: gone from both", .rule = Rule::renamed, .before = SOURCE, .source = MISSING,
         .after = MISSING, .source_after = MISSING, .failed = any, .allowed = false, .complete = false},
        {.label = "renamed: copied after a failed removal", .rule = Rule::renamed, .before = SOURCE, .source = MISSING,
         .after = SOURCE, .source_after = SOURCE, .failed = RegCall::delete_tree, .allowed = false, .complete = false},
        {.label = "renamed by copy: moved whole", .rule = Rule::renamed_by_copy, .before = SOURCE, .source = MISSING,
         .after = MISSING, .source_after = SOURCE, .failed = any, .allowed = true, .complete = true},
        {.label = "renamed by copy: copied, the source kept", .rule = Rule::renamed_by_copy, .before = SOURCE,
         .source = MISSING, .after = SOURCE, .source_after = SOURCE, .failed = any, .allowed = false,
         .complete = false},
        {.label = "renamed by copy: copied after a failed removal", .rule = Rule::renamed_by_copy, .before = SOURCE,
         .source = MISSING, .after = SOURCE, .source_after = SOURCE, .failed = RegCall::delete_tree, .allowed = true,
         .complete = false},
        {.label = "renamed by copy: copied, the source cut down by a failed removal", .rule = Rule::renamed_by_copy,
         .before = SOURCE, .source = MISSING, .after = some, .source_after = SOURCE,
         .failed = RegCall::delete_key_itself, .allowed = true, .complete = false},
        {.label = "renamed by copy: a part copied after a failed removal", .rule = Rule::renamed_by_copy,
         .before = SOURCE, .source = MISSING, .after = SOURCE, .source_after = some, .failed = RegCall::delete_tree,
         .allowed = false, .complete = false},
        {.label = "renamed by copy: a new name's old tree kept", .rule = Rule::renamed_by_copy, .before = SOURCE,
         .source = OLD, .after = SOURCE, .source_after = OLD, .failed = any, .allowed = true, .complete = false},
        {.label = "associated: untouched", .rule = Rule::associated, .before = OLD, .source = u"", .after = OLD,
         .source_after = u"", .failed = any, .allowed = true, .complete = false},
        {.label = "associated: beside the old", .rule = Rule::associated, .before = OLD, .source = u"",
         .after = associated, .source_after = u"", .failed = any, .allowed = true, .complete = true},
        {.label = "associated: the default value alone", .rule = Rule::associated, .before = MISSING, .source = u"",
         .after = command, .source_after = u"", .failed = any, .allowed = true, .complete = false},
        {.label = "associated: another name listed", .rule = Rule::associated, .before = MISSING, .source = u"",
         .after = command + u"[OpenWithProgids]\n  \"other\" 0 \n", .source_after = u"", .failed = any,
         .allowed = false, .complete = false},
        {.label = "unassociated: both pieces gone", .rule = Rule::unassociated, .before = associated, .source = u"",
         .after = OLD + u"[OpenWithProgids]\n", .source_after = u"", .failed = any, .allowed = true,
         .complete = true},
        {.label = "unassociated: untouched", .rule = Rule::unassociated, .before = associated, .source = u"",
         .after = associated, .source_after = u"", .failed = any, .allowed = true, .complete = false},
        {.label = "unassociated: the list's name left", .rule = Rule::unassociated, .before = associated,
         .source = u"", .after = OLD + u"[OpenWithProgids]\n  \"new.exe\" 0 \n", .source_after = u"",
         .failed = any, .allowed = true, .complete = false},
        {.label = "unassociated: an item added", .rule = Rule::unassociated, .before = OLD, .source = u"",
         .after = OLD + u"  \"x\" 3 00\n", .source_after = u"", .failed = any, .allowed = false, .complete = true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Region r = region(c.rule);
        // The four dumps have the same type, so a swapped pair would still compile; the order has
        // to stay before, source, after, source_after, the order in which Case declares them too.
        const RegionState state{c.before, c.source, c.after, c.source_after};
        // The two rename rules part here. With the tree under both names, `renamed` is refused
        // whatever failed, while `renamed_by_copy` is accepted if the removal of the old name
        // failed, and then only when the new name has the whole tree: with `some` there, items
        // would be at risk. A tree lost from both names, or moved with items missing, is refused.
        EXPECT_EQ(misshapen(r, state, c.failed).empty(), c.allowed);
        // The failed call is not passed, since completeness rests on the trees alone. For
        // `unassociated` it asks only that both pieces are gone: an empty OpenWithProgids key may
        // stay, and the row with an added value is complete although its shape is refused.
        EXPECT_EQ(complete(r, state), c.complete);
    }
}

}  // namespace

// The exit status is worked out from the printed text alone: 3 when the run ends in a
// cancellation, 2 when some line tells of a failure, 0 otherwise. An actual exit status can then
// be held against what the user was told.
TEST(SweepStatus, TheOutputCallsForOneExitStatus)
{
    struct Case {
        const char16_t* output;
        int status;
    };
    // A failure outweighs a later success: a skipped value followed by "Successfully copied" still
    // gives 2. A cancellation counts only as a whole message, so "Copy operation cancelled. And
    // more" gives 2, not 3. A search without results is a success unless a key could not be
    // opened. Prompts, and the request to answer 'y' or 'n', change nothing by themselves, so text
    // after a prompt is judged as if it began the line.
    const Case cases[] = {
        {u"Successfully deleted Software\\Classes\\Foo\n", 0},
        {u"\nHKEY_CURRENT_USER\n=================\n\nProgID: Foo\nPath: foo.exe\n", 0},
        {u"\nHKEY_CURRENT_USER\n=================\n\nNo results found in HKEY_CURRENT_USER for 'x'.\n", 0},
        {u"The key K already exists. Do you want to overwrite it? (y/n): Please enter 'y' or 'n'.\n"
         u"The key K already exists. Do you want to overwrite it? (y/n): Successfully copied Foo from HKCU to HKLM.\n",
         0},
        {u"The key K already exists. Do you want to overwrite it? (y/n): Copy operation cancelled.\n", 3},
        {u"The key K already exists. Do you want to overwrite it? (y/n): \nRegistration operation cancelled.\n", 3},
        {u"Failed to delete Software\\Classes\\Foo. Error code: 5\n", 2},
        {u"Key Software\\Classes\\Foo does not exist.\n", 2},
        {u"Skipped value 1 of Foo: it could not be read. Error code: 5\nSuccessfully copied Foo from HKCU to HKLM.\n",
         2},
        {u"Failed to copy value: 5\nSuccessfully duplicated A to B\n", 2},
        {u"Error: Destination key B already exists. Use -force to overwrite.\n", 2},
        {u"\nHKEY_CURRENT_USER\n=================\nFailed to open registry key: Software\\Classes\n"
         u"\nNo results found in HKEY_CURRENT_USER for 'x'.\n",
         2},
        {u"Copy operation cancelled. And more\n", 2},
        {u"Saved a backup of HKEY_CURRENT_USER\\Software\\Classes\\Foo to /b/x.reg\nSuccessfully deleted Foo\n", 0},
        {u"Saved a backup of K to /b/x.reg\nFailed to delete Foo. Error code: 5\n"
         u"The backup saved before the change is /b/x.reg; the restore command puts it back.\n",
         2},
        {u"Failed to save a backup of K: the key could not be opened. Nothing was changed.\n", 2},
        {u"The key K already exists. Do you want to overwrite it? (y/n): Restore operation cancelled.\n", 3},
        {u"Successfully restored Foo to HKEY_CURRENT_USER from HKCU_Foo.reg\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.output));
        EXPECT_EQ(status_for(c.output), c.status);
    }
}

// Every failure names its reason: the system's code, or the command's own
// clause where no call failed.
TEST(SweepReason, FindsEveryFailureWithoutItsReason)
{
    // The expected result is exact here: an empty text means the line needs nothing more, either
    // because it gives its reason or because it reports no failure. "an empty reason" is for a
    // place left blank, "no system reason" for a failed call without a usable code.
    const struct {
        const char16_t* line;
        // A code has to be a number other than zero: "Error code: 0" and "()" count as no reason.
        // The closing "Nothing was changed." is not a reason either, so ": . Nothing was changed."
        // is empty. Wording alone does not decide it: "could not be read" needs a code when it
        // tells of the values of K\a, but not inside the description of a link's target, where the
        // reason is that a backup file cannot hold a link.
        const char* missing;
    } cases[] = {
        {u"Failed to delete Foo. Error code: 5", ""},
        {u"Failed to create export file: F.reg. There is not enough space on the disk. (112)", ""},
        {u"Failed to save a backup of K: the file F could not be written whole. There is not enough space on the "
         u"disk. (112). Nothing was changed.",
         ""},
        {u"Failed to copy value: 234", ""},
        {u"Failed to export Foo: its name holds a line break, which an export file cannot hold.", ""},
        {u"Failed to save a backup of K: every name for it in F is taken. Nothing was changed.", ""},
        {u"Failed to restore Foo to K exactly: the registry differs from F in 2 places.", ""},
        {u"Successfully deleted Foo", ""},
        {u"Failed to save a backup of K: . Nothing was changed.", "an empty reason"},
        {u"Failed to open subkey: ", "an empty reason"},
        {u"Failed to save a backup of K: the file F could not be written whole. Nothing was changed.",
         "no system reason"},
        {u"Failed to create export file: F.reg", "no system reason"},
        {u"Failed to enumerate registry keys.", "no system reason"},
        {u"Failed to delete Foo. Error code: 0", "no system reason"},
        {u"Failed to delete Foo. Error code: ", "an empty reason"},
        {u"Failed to save a backup of K: K\\a is a registry link to (a target that could not be read), which a "
         u"backup file cannot hold. Nothing was changed.",
         ""},
        {u"Failed to save a backup of K: the values of K\\a could not be read. Nothing was changed.",
         "no system reason"},
        {u"Failed to write export file: F.reg. Access is denied. ()", "no system reason"},
        {u"Failed to copy value: ", "an empty reason"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.line));
        EXPECT_EQ(missing_reason(c.line), c.missing);
    }
}

// The output, the exit status, the state of the registry and the files left in the backup folder
// must all tell the same story. A run may save one backup or report that it failed, not both and
// not twice. After a failed backup the run has to stop there, with the registry unchanged, a
// failing exit status and an empty folder.
TEST(SweepBackup, RefusesEveryBackupThatIsNotWholeOrLeavesAChange)
{
    // The messages must name this key. A "Saved" line for Bar does not account for the file, which
    // is then reported as left in the folder.
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Classes\\Foo";
    const std::u16string saved = u"Saved a backup of " + key + u" to /b/x.reg\n";
    const std::u16string failed = u"Failed to save a backup of " + key +
                                  u": the file /b/x.reg could not be written whole. Nothing was changed. Set "
                                  u"KELVARIN_BACKUPS=off to go on without one.\n";
    // Owed after a change that failed once a backup was saved, and it has to give the path from
    // the "Saved" line: /b/y.reg is refused, and so is the sentence when no backup was saved at
    // all.
    const std::u16string named = u"The backup saved before the change is /b/x.reg; the restore command puts it back.\n";
    // The files found in the folder after the run. A saved backup must be the one file there, so
    // an empty folder and a second file are both refused.
    const std::vector<std::string> one{"/b/x.reg"};
    struct Case {
        const char* label;
        // Filled by position: the output, the exit status, whether the registry is unchanged,
        // whether the fault struck the backup, and the files in the folder. The two flags stand
        // side by side and would swap without an error. The second one matters when the output is
        // silent: a run without a word on backups is fine, unless the fault hit the backup.
        BackupRun run;
        bool whole;
        const char* problem;  // text within the problems reported; null: none reported
    };
    const Case cases[] = {
        {"saved, then done", {saved + u"Successfully deleted Foo\n", 0, false, false, one}, true, nullptr},
        {"failed, nothing changed", {failed, 2, true, true, {}}, true, nullptr},
        {"no backup needed", {u"Successfully duplicated A to B\n", 0, false, false, {}}, true, nullptr},
        {"saved, the change failed and names it",
         {saved + u"Failed to delete Foo. Error code: 5\n" + named, 2, false, false, one},
         true,
         nullptr},
        {"failed, yet changed", {failed, 2, false, false, {}}, true, "the registry changed"},
        {"failed, exit 0", {failed, 0, true, false, {}}, true, "exit status 0"},
        {"failed, then a success",
         {failed + u"Successfully deleted Foo\n", 2, true, false, {}},
         true,
         "a line follows"},
        {"failed, a temporary left", {failed, 2, true, false, {"/b/x.reg.tmp"}}, true, "left in the backup folder"},
        {"saved, not whole", {saved + u"Successfully deleted Foo\n", 0, false, false, one}, false, "is not whole"},
        {"saved, no file", {saved + u"Successfully deleted Foo\n", 0, false, false, {}}, true, "other than"},
        {"saved, a second file", {saved, 0, false, false, {"/b/x.reg", "/b/y.reg"}}, true, "other than"},
        {"saved twice", {saved + saved, 0, false, false, one}, true, "more than one"},
        {"saved and failed", {saved + failed, 2, true, false, one}, true, "more than one"},
        {"a failed change names no backup",
         {saved + u"Failed to delete Foo. Error code: 5\n", 2, false, false, one},
         true,
         "does not name its backup"},
        {"names another file",
         {saved + u"Failed to delete Foo. Error code: 5\nThe backup saved before the change is /b/y.reg; the restore "
                  u"command puts it back.\n",
          2, false, false, one},
         true,
         "another file"},
        {"names a backup never saved",
         {u"Failed to delete Foo. Error code: 5\n" + named, 2, false, false, {}},
         true,
         "not saved"},
        {"the fault hit the backup, no word",
         {u"Successfully deleted Foo\n", 0, false, true, {}},
         true,
         "tells of no backup"},
        {"another key's backup",
         {u"Saved a backup of HKEY_CURRENT_USER\\Software\\Classes\\Bar to /b/x.reg\n", 0, false, false, one},
         true,
         "left in the backup folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> problems;
        // The check of the file's content is handed in as a function that returns an empty text
        // for a whole backup and the complaint otherwise. Here it ignores its argument and answers
        // from the row, so no file has to exist on disk.
        check_backup(
            key, c.run, [&](const std::u16string&) { return c.whole ? "" : "is not whole"; }, problems);
        std::string all;
        for (const std::string& problem : problems)
            all += problem + "; ";
        // The joined text is printed on failure in both branches, so a row that fails shows what
        // was reported in place of what it expected.
        if (c.problem)
            EXPECT_NE(all.find(c.problem), std::string::npos) << all;
        else
            EXPECT_TRUE(problems.empty()) << all;
    }
}
