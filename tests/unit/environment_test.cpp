// The native environment's test controls: the process's own variables are
// never seen, and the clock is the one a test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "io/environment_native.h"

namespace {

std::string text(const LocalTime& time)
{
    return std::to_string(time.year) + "-" + std::to_string(time.month) + "-" + std::to_string(time.day) + " " +
           std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" + std::to_string(time.second) + "." +
           std::to_string(time.millisecond);
}

TEST(Environment, VariablesAreOnlyWhatATestSets)
{
    // The process has PATH; the native host must not show it.
    ASSERT_NE(std::getenv("PATH"), nullptr);
    environment_set(u"PATH", u"set by an earlier test");
    environment_reset();
    struct Case {
        const char16_t* name;
        bool set;
        std::u16string value;
    };
    const Case before[] = {{u"PATH", false, u""}, {u"APPDATA", false, u""}};
    const Case after[] = {
        {u"APPDATA", true, u"C:\\Users\\k\\AppData\\Roaming"},
        {u"EMPTY", true, u""},
        {u"\u00e9t\u00e9", true, u"\u20ac"},
        {u"PATH", false, u""},
    };
    for (const Case& c : before) {
        std::u16string value = u"untouched";
        EXPECT_EQ(environment_variable(c.name, value), c.set);
    }
    for (const Case& c : after)
        if (c.set)
            environment_set(c.name, c.value);
    for (const Case& c : after) {
        std::u16string value = u"untouched";
        EXPECT_EQ(environment_variable(c.name, value), c.set);
        EXPECT_TRUE(value == (c.set ? c.value : u"untouched"));
    }
    environment_set(u"APPDATA", u"second");
    std::u16string value;
    EXPECT_TRUE(environment_variable(u"APPDATA", value));
    EXPECT_TRUE(value == u"second");
    environment_reset();
    EXPECT_FALSE(environment_variable(u"APPDATA", value));
}

// The hook sees every read, set or not, before the value is looked up,
// and goes with a reset.
TEST(Environment, ReadHookSeesEachNameRead)
{
    environment_reset();
    environment_set(u"KELVARIN_BACKUPS", u"off");
    std::vector<std::u16string> seen;
    environment_set_read_hook([&](const char16_t* name) {
        seen.push_back(name);
        // The hook may change what the read finds.
        if (std::u16string_view(name) == u"LATE")
            environment_set(u"LATE", u"set in the hook");
    });
    std::u16string value;
    const char16_t* reads[] = {u"KELVARIN_BACKUPS", u"MISSING", u"LATE", u"KELVARIN_BACKUPS"};
    for (const char16_t* name : reads)
        environment_variable(name, value);
    EXPECT_EQ(seen, std::vector<std::u16string>(std::begin(reads), std::end(reads)));
    EXPECT_TRUE(environment_variable(u"LATE", value));
    EXPECT_TRUE(value == u"set in the hook");
    environment_reset();
    seen.clear();
    environment_variable(u"KELVARIN_BACKUPS", value);
    EXPECT_TRUE(seen.empty());
}

TEST(Environment, ClockStandsWhereATestPutsIt)
{
    environment_reset();
    const LocalTime reset = local_time();
    EXPECT_EQ(text(reset), "2026-12-23 20:15:0.123");
    const LocalTime later = {2027, 1, 2, 3, 4, 5, 6};
    local_time_set(later);
    EXPECT_EQ(text(local_time()), text(later));
    EXPECT_EQ(text(local_time()), text(later)) << "the clock moved on its own";
    environment_reset();
    EXPECT_EQ(text(local_time()), text(reset));
}

}  // namespace
