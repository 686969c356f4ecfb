#include "support.h"

#include "io/console.h"
#include "text/utf8.h"

namespace {

TEST(Utf8, EncodesEveryPlaneAndReplacesLoneSurrogates)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"txtfile", "txtfile"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, u'\xd800') + u"x", "\xef\xbf\xbdx"},
        {u"x" + std::u16string(1, u'\xdc00'), "x\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_utf8(out, c.text);
        EXPECT_EQ(out, c.bytes) << narrow(c.text);
        std::u16string back;
        EXPECT_EQ(append_utf16(back, out, true), out.size());
        if (c.text.find_first_of(u"\xd800\xdc00") == std::u16string::npos) {
            EXPECT_EQ(back, c.text);
        }
    }
}

TEST(Utf8, DecodingWaitsForACutSequence)
{
    std::u16string out;
    EXPECT_EQ(append_utf16(out, "a\xf0\x9f", false), 1u);
    EXPECT_EQ(out, u"a");
    out.clear();
    EXPECT_EQ(append_utf16(out, "a\xf0\x9f", true), 3u);
    EXPECT_EQ(out, u"a\ufffd\ufffd");
    out.clear();
    append_utf16(out, "\xc0\xaf\xed\xa0\x80", true);  // overlong and encoded surrogate
    EXPECT_EQ(out.find_first_not_of(u'\ufffd'), std::u16string::npos);
}

// The pieces that successive reads with a count of 10 deliver.
std::vector<std::u16string> read_pieces(std::u16string_view input)
{
    console_reset(input);
    std::vector<std::u16string> pieces;
    char16_t buffer[10];
    while (console_read_line(buffer, 10))
        pieces.emplace_back(buffer);
    return pieces;
}

TEST(LineReader, ReadsLikeFgetwsInTextMode)
{
    using Pieces = std::vector<std::u16string>;
    struct Case {
        std::u16string input;
        Pieces pieces;
    };
    const Case cases[] = {
        {u"y\n", {u"y\n"}},
        {u"y\r\nn\r\n", {u"y\n", u"n\n"}},
        {u"\n", {u"\n"}},
        {u"xxxxxxxxxy\n", {u"xxxxxxxxx", u"y\n"}},
        {u"123456789\n", {u"123456789", u"\n"}},
        {u"12345678\n", {u"12345678\n"}},
        {u"a\rb\n", {u"a\rb\n"}},
        {u"no line end", {u"no line e", u"nd"}},
        {u"y\n\x1a\nn\n", {u"y\n"}},  // Ctrl+Z ends the input
        {u"ab\x1a\n", {u"ab"}},
        {u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_pieces(c.input), c.pieces) << narrow(c.input);
}

}  // namespace
