// The tree walk's answers: what each visitor answer leaves out, that every
// entered key is left once (also when the walk stops), that a link is never
// entered, and that every handle opened is closed.
#include <map>

#include "classes/tree_walk.h"
#include "registry/owned_key.h"
#include "tests/unit/support.h"

namespace {

constexpr char16_t TOP[] = u"Software\\Classes\\Walk.Top";

// Top\a\{a1,a2}, Top\b (a link), Top\c\c1, Top\d; Top and c hold a value.
void put_tree()
{
    put_key(hkcu(), u"Software\\Classes\\Walk.Top\\a\\a1");
    put_key(hkcu(), u"Software\\Classes\\Walk.Top\\a\\a2");
    put_string(hkcu(), u"Software\\Classes\\Walk.Top\\c\\c1", u"", u"x");
    put_key(hkcu(), u"Software\\Classes\\Walk.Top\\d");
    put_string(hkcu(), TOP, u"v", u"y");
    put_key(hkcu(), u"Software\\Classes\\Elsewhere\\hidden");
    ASSERT_EQ(memreg_add_link(hkcu(), u"Software\\Classes\\Walk.Top\\b",
                              u"\\REGISTRY\\USER\\S-1-5-21\\Software\\Classes\\Elsewhere"),
              ERROR_SUCCESS);
}

std::u16string relative(std::u16string_view path) { return std::u16string(path.substr(std::size(TOP) - 1)); }

const char16_t* gap_name(TreeGap gap)
{
    switch (gap) {
    case TreeGap::key_info:
        return u"key_info";
    case TreeGap::subkey_read:
        return u"subkey_read";
    case TreeGap::subkey_open:
        return u"subkey_open";
    case TreeGap::link:
        return u"link";
    default:
        return u"other";
    }
}

// Answers by key path below the top ("" the top, "\\a", ...); any other
// key is walked, its values go on, and a gap goes on.
struct Answers {
    std::map<std::u16string, Entry> admit;
    std::map<std::u16string, Entry> enter;
    std::map<std::u16string, WalkOn> values;
    std::map<std::u16string, WalkOn> gap;  // by the path of the key the gap lies in
};

// Walks the tree with `answers` and logs each call: "+a" enter, "=a"
// values (with the value count), "-a" leave, "!kind a" a gap.
std::u16string walk_logged(const Answers& answers, bool& whole)
{
    std::u16string log;
    auto find = [](const auto& table, const std::u16string& key, auto fallback) {
        auto at = table.find(key);
        return at == table.end() ? fallback : at->second;
    };
    TreeVisitor visitor;
    visitor.admit = [&](const WalkedKey& parent, std::u16string_view name) {
        std::u16string path = relative(parent.path) + u"\\" + std::u16string(name);
        return find(answers.admit, path, Entry::walk);
    };
    visitor.enter = [&](const WalkedKey& key) {
        log += u"+" + relative(key.path) + u" ";
        return find(answers.enter, relative(key.path), Entry::walk);
    };
    visitor.values = [&](const WalkedKey& key) {
        log += u"=" + relative(key.path) + (key.info.value_count ? u"(1) " : u" ");
        return find(answers.values, relative(key.path), WalkOn::go_on);
    };
    visitor.leave = [&](const WalkedKey& key) { log += u"-" + relative(key.path) + u" "; };
    visitor.gap = [&](const TreeGapInfo& gap) {
        log += u"!" + std::u16string(gap_name(gap.gap)) + u" " + relative(gap.key_path);
        log += gap.name.empty() ? u" " : u"\\" + std::u16string(gap.name) + u" ";
        return find(answers.gap, relative(gap.key_path), WalkOn::go_on);
    };
    OwnedKey top;
    EXPECT_EQ(open_key(hkcu(), TOP, KEY_READ, top), ERROR_SUCCESS);
    whole = walk_tree(top.get(), TOP, visitor);
    return log;
}

struct WalkCase {
    const char* name;
    Answers answers;
    RegFault fault;
    std::u16string log;
    bool whole;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class TreeWalkAnswers : public RegistryTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(TreeWalkAnswers, LeaveOutWhatTheySay)
{
    put_tree();
    const WalkCase& c = GetParam();
    if (c.fault.call != RegCall::any)
        memreg_add_fault(c.fault);
    bool whole = false;
    EXPECT_EQ(walk_logged(c.answers, whole), c.log);
    EXPECT_EQ(whole, c.whole);
}

const std::u16string CLASSES_TOP = u"HKCU\\Software\\Classes\\Walk.Top";

INSTANTIATE_TEST_SUITE_P(
    TreeWalk, TreeWalkAnswers,
    ::testing::Values(
        WalkCase{"Everything",
                 {},
                 {},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 +\\a\\a2 =\\a\\a2 -\\a\\a2 -\\a !link \\b "
                 u"+\\c =\\c +\\c\\c1 =\\c\\c1(1) -\\c\\c1 -\\c +\\d =\\d -\\d - ",
                 true},
        WalkCase{"EnterSkipLeavesOutTheKeyAlone",
                 {.enter = {{u"\\a", Entry::skip}}},
                 {},
                 u"+ =(1) +\\a !link \\b +\\c =\\c +\\c\\c1 =\\c\\c1(1) -\\c\\c1 -\\c +\\d =\\d -\\d - ",
                 true},
        WalkCase{"EnterSkipRestEndsItsParent",
                 {.enter = {{u"\\a\\a1", Entry::skip_rest}}},
                 {},
                 u"+ =(1) +\\a =\\a +\\a\\a1 -\\a !link \\b +\\c =\\c +\\c\\c1 =\\c\\c1(1) -\\c\\c1 -\\c "
                 u"+\\d =\\d -\\d - ",
                 true},
        WalkCase{"EnterStopLeavesEveryOpenKey",
                 {.enter = {{u"\\a\\a2", Entry::stop}}},
                 {},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 +\\a\\a2 -\\a - ",
                 false},
        WalkCase{"AdmitSkipNeverOpensTheKey",
                 {.admit = {{u"\\c", Entry::skip}}},
                 {.call = RegCall::open_key, .path = CLASSES_TOP + u"\\c"},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 +\\a\\a2 =\\a\\a2 -\\a\\a2 -\\a !link \\b "
                 u"+\\d =\\d -\\d - ",
                 true},
        WalkCase{"ValuesEndKeyLeavesOutItsSubkeys",
                 {.values = {{u"\\a", WalkOn::end_key}}},
                 {},
                 u"+ =(1) +\\a =\\a -\\a !link \\b +\\c =\\c +\\c\\c1 =\\c\\c1(1) -\\c\\c1 -\\c +\\d =\\d -\\d - ",
                 true},
        WalkCase{"ValuesStopAtTheTop", {.values = {{u"", WalkOn::stop}}}, {}, u"+ =(1) - ", false},
        WalkCase{"AKeyWithoutCountsIsLeftAfterItsGap",
                 {},
                 {.call = RegCall::query_info_key, .path = CLASSES_TOP + u"\\c"},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 +\\a\\a2 =\\a\\a2 -\\a\\a2 -\\a !link \\b "
                 u"+\\c !key_info \\c -\\c +\\d =\\d -\\d - ",
                 true},
        WalkCase{"AnUnopenableSubkeyGoesOn",
                 {},
                 {.call = RegCall::open_key, .path = CLASSES_TOP + u"\\a"},
                 u"+ =(1) !subkey_open \\a !link \\b +\\c =\\c +\\c\\c1 =\\c\\c1(1) -\\c\\c1 -\\c +\\d =\\d -\\d - ",
                 true},
        WalkCase{"AGapThatEndsTheKeyLeavesOutItsSiblings",
                 {.gap = {{u"", WalkOn::end_key}}},
                 {.call = RegCall::open_key, .path = CLASSES_TOP + u"\\a"},
                 u"+ =(1) !subkey_open \\a - ",
                 true},
        WalkCase{"AnUnreadableNameIsSkipped",
                 {},
                 {.call = RegCall::enum_key, .path = CLASSES_TOP, .index = 2},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 +\\a\\a2 =\\a\\a2 -\\a\\a2 -\\a !link \\b "
                 u"!subkey_read  +\\d =\\d -\\d - ",
                 true},
        WalkCase{"AGapThatStops",
                 {.gap = {{u"\\a", WalkOn::stop}}},
                 {.call = RegCall::enum_key, .path = CLASSES_TOP + u"\\a", .index = 1},
                 u"+ =(1) +\\a =\\a +\\a\\a1 =\\a\\a1 -\\a\\a1 !subkey_read \\a -\\a - ",
                 false}),
    CaseName{});

// The walk's stack, not the call stack, carries the deepest tree the
// registry allows.
class TreeWalk : public RegistryTest {};

TEST_F(TreeWalk, GoesDownTheDeepestTree)
{
    std::u16string path = TOP;
    for (std::size_t level = 1; level < MAX_TREE_DEPTH; ++level)
        path += u"\\k";
    put_key(hkcu(), path.c_str());
    std::size_t deepest = 0;
    std::size_t entered = 0;
    TreeVisitor visitor;
    visitor.enter = [&](const WalkedKey& key) {
        ++entered;
        deepest = std::max(deepest, key.depth);
        return Entry::walk;
    };
    OwnedKey top;
    ASSERT_EQ(open_key(hkcu(), TOP, KEY_READ, top), ERROR_SUCCESS);
    EXPECT_TRUE(walk_tree(top.get(), TOP, visitor));
    EXPECT_EQ(entered, MAX_TREE_DEPTH);
    EXPECT_EQ(deepest, MAX_TREE_DEPTH - 1);
}

// A visitor that keeps the walk's keys gets each after its subtree, a link
// before its gap, every one opened with the walk's access: deleted in that
// order they empty the tree.
TEST_F(TreeWalk, KeepsKeysChildrenFirstWithItsAccess)
{
    put_tree();
    ASSERT_EQ(memreg_deny_access(hkcu(), u"Software\\Classes\\Walk.Top\\d", DELETE), ERROR_SUCCESS);
    OwnedKey top;
    ASSERT_EQ(open_key(hkcu(), TOP, KEY_READ, top), ERROR_SUCCESS);
    for (std::uint32_t access : {KEY_READ, KEY_READ | DELETE}) {
        std::u16string log;
        std::vector<OwnedKey> kept;
        TreeVisitor visitor;
        visitor.leave = [&](const WalkedKey& key) { log += u"-" + relative(key.path) + u" "; };
        visitor.gap = [&](const TreeGapInfo& gap) {
            log += u"!" + std::u16string(gap_name(gap.gap)) + u" \\" + std::u16string(gap.name) + u" ";
            return WalkOn::go_on;
        };
        visitor.keep = [&](OwnedKey& key) {
            log += u"k ";
            kept.push_back(std::move(key));
        };
        EXPECT_TRUE(walk_tree(top.get(), TOP, visitor, access));
        if (access == KEY_READ) {
            EXPECT_EQ(log, u"-\\a\\a1 k -\\a\\a2 k -\\a k k !link \\b -\\c\\c1 k -\\c k -\\d k - ");
            continue;
        }
        EXPECT_EQ(log, u"-\\a\\a1 k -\\a\\a2 k -\\a k k !link \\b -\\c\\c1 k -\\c k !subkey_open \\d - ");
        EXPECT_EQ(memreg_open_handles(), kept.size() + 1);
        for (OwnedKey& key : kept)
            EXPECT_EQ(reg_delete_key_itself(key.get()), ERROR_SUCCESS);
    }
    top.reset();
    EXPECT_EQ(memreg_dump(hkcu(), TOP), u"[]\n  \"v\" 1 79000000\n[d]\n");
    EXPECT_EQ(memreg_dump(hkcu(), u"Software\\Classes\\Elsewhere"), u"[]\n[hidden]\n");
}

// The SymbolicLinkValue query is made only for a key whose longest value
// name is long enough to be it: a link whose only value is its target and a
// key whose counts could not be read are still found; a key with a long
// value name, even that name itself, that is no link is walked.
TEST_F(TreeWalk, AsksForTheLinkValueOnlyWhereALinkCanBe)
{
    constexpr char16_t BASE[] = u"Software\\Classes\\Walk.Top\\";
    auto key = [&](const char16_t* name) { return std::u16string(BASE) + name; };
    put_string(hkcu(), key(u"few").c_str(), u"SymbolicLinkValu", u"one short of the link's name");
    put_string(hkcu(), key(u"long").c_str(), u"A value name longer than the link's", u"x");
    put_string(hkcu(), key(u"named").c_str(), u"SymbolicLinkValue", u"a string, not a link");
    put_key(hkcu(), key(u"none").c_str());
    put_key(hkcu(), u"Software\\Classes\\Elsewhere\\hidden");
    ASSERT_EQ(
        memreg_add_link(hkcu(), key(u"link").c_str(), u"\\REGISTRY\\USER\\S-1-5-21\\Software\\Classes\\Elsewhere"),
        ERROR_SUCCESS);
    struct Case {
        const char* name;
        RegFault fault;
        std::u16string log;
        std::uint64_t link_queries;
    };
    const std::u16string walked = u"+\\few !link \\link +\\long +\\named +\\none ";
    const Case cases[] = {
        // long, named, and the link: one query to tell, one for its target
        {"counts read", {}, walked, 4},
        {"the link's counts unreadable", {.call = RegCall::query_info_key, .path = CLASSES_TOP + u"\\link"}, walked, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memreg_clear_faults();
        if (c.fault.call != RegCall::any)
            memreg_add_fault(c.fault);
        std::u16string log;
        TreeVisitor visitor;
        visitor.enter = [&](const WalkedKey& walked_key) {
            if (walked_key.depth)
                log += u"+" + relative(walked_key.path) + u" ";
            return Entry::walk;
        };
        visitor.gap = [&](const TreeGapInfo& gap) {
            log += u"!" + std::u16string(gap_name(gap.gap)) + u" \\" + std::u16string(gap.name) + u" ";
            return WalkOn::go_on;
        };
        OwnedKey top;
        ASSERT_EQ(open_key(hkcu(), TOP, KEY_READ, top), ERROR_SUCCESS);
        std::uint64_t queries = memreg_call_count(RegCall::query_value);
        EXPECT_TRUE(walk_tree(top.get(), TOP, visitor));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(memreg_call_count(RegCall::query_value) - queries, c.link_queries);
    }
    EXPECT_EQ(memreg_open_handles(), 0u);
}

// One owner closes each key once: on reset, on a new key received, on a
// move onto it, and at its end.
class OwnedKeyTest : public RegistryTest {};

TEST_F(OwnedKeyTest, ClosesEachKeyOnce)
{
    put_key(hkcu(), TOP);
    std::uint64_t closed = memreg_call_count(RegCall::close_key);
    {
        OwnedKey first;
        ASSERT_EQ(open_key(hkcu(), TOP, KEY_READ, first), ERROR_SUCCESS);
        EXPECT_EQ(memreg_open_handles(), 1u);
        ASSERT_EQ(open_key(hkcu(), TOP, KEY_READ, first), ERROR_SUCCESS);
        EXPECT_EQ(memreg_open_handles(), 1u) << "receiving a key closes the old one";
        OwnedKey second;
        ASSERT_EQ(create_key(hkcu(), TOP, KEY_READ, second), ERROR_SUCCESS);
        EXPECT_EQ(memreg_open_handles(), 2u);
        second = std::move(first);
        EXPECT_EQ(memreg_open_handles(), 1u) << "a move onto an owner closes its key";
        EXPECT_FALSE(first);
        OwnedKey third(std::move(second));
        EXPECT_FALSE(second);
        EXPECT_EQ(memreg_call_count(RegCall::close_key), closed + 2);
        EXPECT_NE(open_key(hkcu(), u"Software\\Classes\\Missing", KEY_READ, third), ERROR_SUCCESS);
        EXPECT_FALSE(third) << "a failed open leaves the owner empty";
        EXPECT_EQ(memreg_open_handles(), 0u);
    }
    EXPECT_EQ(memreg_call_count(RegCall::close_key), closed + 3);
}

}  // namespace
