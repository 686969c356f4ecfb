// Failures in the middle of the tree: the message, what the file holds,
// and the success message after it.
#include "export_support.h"
#include "tests/support/messages.h"

namespace {

using namespace messages;

const char16_t TOP[] = u"Software\\Classes\\Tree";

class ExportFailure : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        put_string(hkcu(), TOP, u"", u"top");
        put_string(hkcu(), u"Software\\Classes\\Tree\\a", u"one", u"1");
        put_string(hkcu(), u"Software\\Classes\\Tree\\a", u"two", u"2");
        put_key(hkcu(), u"Software\\Classes\\Tree\\a\\a1");
        put_key(hkcu(), u"Software\\Classes\\Tree\\a\\a2");
        put_string(hkcu(), u"Software\\Classes\\Tree\\b", u"", u"b");
    }
};

// Blocks of the tree's file, so each case says which are left out.
const char16_t BLOCK_TOP[] = u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree]\r\n@=\"top\"\r\n\r\n";
const char16_t LINE_A[] = u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree\\a]\r\n";
const char16_t VALUE_ONE[] = u"\"one\"=\"1\"\r\n";
const char16_t VALUE_TWO[] = u"\"two\"=\"2\"\r\n\r\n";
const char16_t LINE_A1[] = u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree\\a\\a1]\r\n";
const char16_t LINE_A2[] = u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree\\a\\a2]\r\n";
const char16_t BLOCK_B[] = u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree\\b]\r\n@=\"b\"\r\n\r\n";
const std::u16string SUCCESS = exported(u"Tree", u"HKEY_CURRENT_USER", u"HKCU_Tree.reg");

struct FailureCase {
    const char* label;
    RegFault fault;
    std::u16string message;
    std::u16string body;
};

TEST_F(ExportFailure, ReportsAndGoesOnWithTheRestOfTheTree)
{
    const std::u16string a_values = std::u16string(LINE_A) + VALUE_ONE + VALUE_TWO;
    const FailureCase cases[] = {
        {"nothing fails",
         {RegCall::enum_key, ERROR_SUCCESS, u"HKCU\\none"},
         u"",
         BLOCK_TOP + a_values + LINE_A1 + u"\r\n" + LINE_A2 + u"\r\n" + BLOCK_B},
        {"second value of a",
         {RegCall::enum_value, ERROR_MORE_DATA, u"HKCU\\Software\\Classes\\Tree\\a", 0, 1},
         values_not_enumerated(u"Software\\Classes\\Tree\\a", ERROR_MORE_DATA),
         BLOCK_TOP + std::u16string(LINE_A) + VALUE_ONE + BLOCK_B},
        {"sizes of a",
         {RegCall::query_info_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Tree\\a"},
         values_not_enumerated(u"Software\\Classes\\Tree\\a", ERROR_ACCESS_DENIED),
         BLOCK_TOP + std::u16string(LINE_A) + BLOCK_B},
        {"second subkey of a",
         {RegCall::enum_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Tree\\a", 0, 1},
         subkeys_not_enumerated(u"Software\\Classes\\Tree\\a", ERROR_ACCESS_DENIED),
         BLOCK_TOP + a_values + LINE_A1 + u"\r\n" + BLOCK_B},
        {"open of a1",
         {RegCall::open_key, ERROR_ACCESS_DENIED, u"HKCU\\Software\\Classes\\Tree\\a\\a1"},
         export_subkey_unopened(u"Software\\Classes\\Tree\\a\\a1", ERROR_ACCESS_DENIED),
         BLOCK_TOP + a_values + LINE_A1 + BLOCK_B},
        {"values of the top key",
         {RegCall::enum_value, ERROR_GEN_FAILURE, u"HKCU\\Software\\Classes\\Tree", 0, 0},
         values_not_enumerated(u"Software\\Classes\\Tree", ERROR_GEN_FAILURE),
         u"[HKEY_CURRENT_USER\\Software\\Classes\\Tree]\r\n"},
        {"subkeys of the top key",
         {RegCall::enum_key, ERROR_GEN_FAILURE, u"HKCU\\Software\\Classes\\Tree", 0, 0},
         subkeys_not_enumerated(u"Software\\Classes\\Tree", ERROR_GEN_FAILURE),
         BLOCK_TOP},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        memreg_clear_faults();
        memreg_add_fault(c.fault);
        console_reset();
        export_progid(root_hkcu(), u"Tree");
        EXPECT_EQ(output(), c.message + SUCCESS);
        EXPECT_TRUE(same_bytes(read_file("HKCU_Tree.reg"), utf16le_file(REG_HEADER + c.body)));
        EXPECT_EQ(memreg_open_handles(), 0u);
    }
}

}  // namespace
