// The pieces below the writer: the file's encoding and the file name.
#include <gtest/gtest.h>

#include "export/export.h"
#include "support.h"

namespace {

TEST(ExportEncoding, UnitsLowByteFirstLineFeedsAsCrLf)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Win", std::string("W\0i\0n\0", 6)},
        {u"\n", std::string("\r\0\n\0", 4)},
        {u"a\n\nb", std::string("a\0\r\0\n\0\r\0\n\0b\0", 12)},
        {u"\r", std::string("\r\0", 2)},
        {u"\u00e9\u20ac", std::string("\xe9\x00\xac\x20", 4)},
        {u"\U0001F600", std::string("\x3d\xd8\x00\xde", 4)},
        {std::u16string(1, u'\xdc00') + u'\xd800', std::string("\x00\xdc\x00\xd8", 4)},
        {std::u16string(1, u'\0'), std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        std::string out = "pre";
        encode_utf16le(out, c.text);
        EXPECT_EQ(out, "pre" + c.bytes);
    }
}

TEST(ExportFileName, KeepsToTheCurrentDirectory)
{
    struct Case {
        const char16_t* progid;
        std::u16string name;
    };
    const std::u16string long_progid = std::u16string(200, u'x') + u"\\" + std::u16string(200, u'y');
    const Case cases[] = {
        {u"Foo.Bar", u"HKCU_Foo.Bar.reg"},
        {u"..\\..\\evil", u"HKCU_.._.._evil.reg"},
        {u"a/b:c*d?e\"f<g>h|i", u"HKCU_a_b_c_d_e_f_g_h_i.reg"},
        {u"tab\tnl\ncr\r\x01\x1f end", u"HKCU_tab_nl_cr___ end.reg"},
        {u"*", u"HKCU__.reg"},
        {u"\u00e9.\x7f.%1", u"HKCU_\u00e9.\x7f.%1.reg"},
        {long_progid.c_str(), u"HKCU_" + std::u16string(200, u'x') + u"_" + std::u16string(49, u'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.progid));
        EXPECT_EQ(narrow(export_file_name(u"HKCU", c.progid)), narrow(c.name));
        EXPECT_EQ(export_file_name(u"HKCU", c.progid), c.name);
    }
}

}  // namespace
