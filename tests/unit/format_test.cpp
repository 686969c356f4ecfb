#include <gtest/gtest.h>

#include "text/format.h"

namespace {

struct BoundedCase {
    std::size_t capacity;
    std::u16string expected;
    std::int32_t status;
};

class FormatBounded : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(FormatBounded, CutsAndReportsLikeStringCchPrintf)
{
    const BoundedCase& c = GetParam();
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    std::int32_t status = format_bounded(buffer, c.capacity, u"%s\\%s", u"abc", u"def");
    EXPECT_EQ(status, c.status);
    if (c.capacity == 0)
        EXPECT_EQ(buffer[0], u'#');
    else
        EXPECT_EQ(std::u16string(buffer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Capacities, FormatBounded,
                         ::testing::Values(BoundedCase{16, u"abc\\def", STRSAFE_OK},
                                           BoundedCase{8, u"abc\\def", STRSAFE_OK},
                                           BoundedCase{7, u"abc\\de", STRSAFE_E_INSUFFICIENT_BUFFER},
                                           BoundedCase{1, u"", STRSAFE_E_INSUFFICIENT_BUFFER},
                                           BoundedCase{0, u"", STRSAFE_E_INVALID_PARAMETER}));

TEST(FormatBounded, CapacityBeyondSignedCountIsInvalid)
{
    char16_t buffer[4] = {u'#'};
    EXPECT_EQ(format_bounded(buffer, std::size_t{2147483648u}, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], u'#');
}

TEST(FormatText, Conversions)
{
    EXPECT_EQ(format_text(u"%ld|%ld|%ld", {0, -5, 2147483647}), u"0|-5|2147483647");
    EXPECT_EQ(format_text(u"%ld", {static_cast<long>(-2147483647 - 1)}), u"-2147483648");
    EXPECT_EQ(format_text(u"%02x,%02x,%02x", {0x0a, 0xff, 0}), u"0a,ff,00");
    EXPECT_EQ(format_text(u"dword:%08x", {0x12cu}), u"dword:0000012c");
    EXPECT_EQ(format_text(u"%08x", {0xdeadbeefu}), u"deadbeef");
    EXPECT_EQ(format_text(u"0x%08X", {0xdeadbeefu}), u"0xDEADBEEF");
    EXPECT_EQ(format_text(u"0x%08X", {0x4u}), u"0x00000004");
    EXPECT_EQ(format_text(u"[%c]", {u'\u00e9'}), u"[\u00e9]");
    EXPECT_EQ(format_text(u"100%% %s", {u"\U0001F600"}), u"100% \U0001F600");
    EXPECT_EQ(format_text(u"%s", {static_cast<const char16_t*>(nullptr)}), u"(null)");
}

TEST(FormatText, UnknownOrMissingConversionStaysVisible)
{
    EXPECT_EQ(format_text(u"%d %s", {u"x"}), u"%d x");
    EXPECT_EQ(format_text(u"%s and %s", {u"one"}), u"one and %s");
}

}  // namespace
