#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "export_support.h"
#include "io/output_file.h"
#include "tests/support/messages.h"
#include "text/utf8.h"

namespace {

using namespace messages;

const char16_t FOO_BAR[] = u"Software\\Classes\\Foo.Bar";

class Export : public ExportTest {
protected:
    // The worked example: values in creation order, three nested subkeys.
    void put_foo_bar(RegKey root)
    {
        put_string(root, FOO_BAR, u"", u"Foo Document");
        put_value(root, FOO_BAR, u"Flags", REG_DWORD, {0x2c, 0x01, 0x00, 0x00});
        put_value(root, FOO_BAR, u"Icon", REG_EXPAND_SZ, utf16_bytes(u"%SystemRoot%\\foo.ico"));
        put_value(root, FOO_BAR, u"Data", REG_BINARY, {0x01, 0xab, 0xff});
        put_key(root, u"Software\\Classes\\Foo.Bar\\shell\\open");
        put_string(root, u"Software\\Classes\\Foo.Bar\\shell\\open\\command", u"", u"\"C:\\Tools\\foo.exe\" \"%1\"");
    }
};

TEST_F(Export, WritesTheWorkedExampleByteForByte)
{
    put_foo_bar(hkcu());
    EXPECT_EQ(run({u"export", u"HKCU", u"Foo.Bar"}), 0);
    EXPECT_EQ(output(), exported(u"Foo.Bar", u"HKEY_CURRENT_USER", u"HKCU_Foo.Bar.reg"));
    std::u16string expected =
        std::u16string(REG_HEADER) +
        u"[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar]\r\n"
        u"@=\"Foo Document\"\r\n"
        u"\"Flags\"=dword:0000012c\r\n"
        u"\"Icon\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,5c,00,66,00,"
        u"6f,00,6f,00,2e,00,69,00,63,00,6f,00,00,00\r\n"
        u"\"Data\"=hex:01,ab,ff\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell\\open]\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar\\shell\\open\\command]\r\n"
        u"@=\"\\\"C:\\\\Tools\\\\foo.exe\\\" \\\"%1\\\"\"\r\n"
        u"\r\n";
    EXPECT_TRUE(same_bytes(read_file("HKCU_Foo.Bar.reg"), utf16le_file(expected)));
    EXPECT_EQ(files(), std::vector<std::string>{"HKCU_Foo.Bar.reg"});
}

TEST_F(Export, NamesTheMachineRootInFileKeyLinesAndMessage)
{
    put_string(hklm(), u"Software\\Classes\\Foo.Bar", u"", u"machine");
    put_string(hkcu(), u"Software\\Classes\\Foo.Bar", u"", u"user");
    EXPECT_EQ(run({u"export", u"hklm", u"foo.bar"}), 0);
    EXPECT_EQ(output(), exported(u"foo.bar", u"HKEY_LOCAL_MACHINE", u"HKLM_foo.bar.reg"));
    std::u16string expected = std::u16string(REG_HEADER) +
                              u"[HKEY_LOCAL_MACHINE\\Software\\Classes\\foo.bar]\r\n@=\"machine\"\r\n\r\n";
    EXPECT_TRUE(same_bytes(read_file("HKLM_foo.bar.reg"), utf16le_file(expected)));
}

TEST_F(Export, EmptyKeyGivesHeaderKeyLineAndEmptyLine)
{
    put_key(hkcu(), u"Software\\Classes\\Empty");
    export_progid(root_hkcu(), u"Empty");
    std::u16string expected = std::u16string(REG_HEADER) + u"[HKEY_CURRENT_USER\\Software\\Classes\\Empty]\r\n\r\n";
    EXPECT_TRUE(same_bytes(read_file("HKCU_Empty.reg"), utf16le_file(expected)));
}

TEST_F(Export, ReplacesAnExistingFileWithoutAsking)
{
    put_key(hkcu(), u"Software\\Classes\\Empty");
    write_file("HKCU_Empty.reg", std::string(100000, 'x'));
    export_progid(root_hkcu(), u"Empty");
    std::u16string expected = std::u16string(REG_HEADER) + u"[HKEY_CURRENT_USER\\Software\\Classes\\Empty]\r\n\r\n";
    EXPECT_TRUE(same_bytes(read_file("HKCU_Empty.reg"), utf16le_file(expected)));
}

TEST_F(Export, MissingProgIdTouchesNoFile)
{
    put_foo_bar(hkcu());
    write_file("HKCU_Foo.Baz.reg", "keep me");
    EXPECT_EQ(run({u"export", u"HKCU", u"Foo.Baz"}), 2);
    EXPECT_EQ(output(), export_source_unopened(u"HKCU\\Software\\Classes\\Foo.Baz", ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(read_file("HKCU_Foo.Baz.reg"), "keep me");
    EXPECT_EQ(run({u"export", u"HKLM", u"Foo.Bar"}), 2);
    EXPECT_EQ(files(), std::vector<std::string>{"HKCU_Foo.Baz.reg"});
}

TEST_F(Export, FileThatCannotBeCreatedIsReported)
{
    put_foo_bar(hkcu());
    file_set_faults({true, 0, false, false});
    export_progid(root_hkcu(), u"Foo.Bar");
    EXPECT_EQ(output(), export_not_created(u"HKCU_Foo.Bar.reg", ERROR_ACCESS_DENIED));
    EXPECT_TRUE(files().empty());
}

// Disk full and the like: a backup that did not reach the disk whole is
// reported, not announced as made, and an older file of the name is kept
// byte for byte, with no temporary file beside it.
TEST_F(Export, FileThatCannotBeWrittenIsReported)
{
    put_foo_bar(hkcu());
    // Enough data for several blocks: the walk stops at the failed one.
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\a", u"big", REG_BINARY, std::vector<std::uint8_t>(1 << 20, 7));
    put_value(hkcu(), u"Software\\Classes\\Foo.Bar\\b", u"big", REG_BINARY, std::vector<std::uint8_t>(1 << 20, 7));
    // The test host's faults stand for a full disk and a refused rename.
    const struct {
        FileFaults fault;
        Status status;
    } faults[] = {{{false, 1, false, false}, ERROR_DISK_FULL},
                  {{false, 2, false, false}, ERROR_DISK_FULL},
                  {{false, 0, true, false}, ERROR_DISK_FULL},
                  {{false, 0, false, true}, ERROR_ACCESS_DENIED}};
    const std::string old_file = "an older export\r\n";
    for (const auto& [fault, status] : faults) {
        for (bool existing : {true, false}) {
            SCOPED_TRACE(testing::Message() << "write " << fault.write_nth << ", close " << fault.close << ", replace "
                                            << fault.replace << ", existing file " << existing);
            empty_current_directory();
            if (existing)
                write_file("HKCU_Foo.Bar.reg", old_file);
            console_reset();
            file_set_faults(fault);
            export_progid(root_hkcu(), u"Foo.Bar");
            EXPECT_EQ(output(), export_not_written(u"HKCU_Foo.Bar.reg", status));
            EXPECT_EQ(memreg_open_handles(), 0u);
            EXPECT_EQ(files(), existing ? std::vector<std::string>{"HKCU_Foo.Bar.reg"} : std::vector<std::string>{});
            if (existing) {
                EXPECT_TRUE(same_bytes(read_file("HKCU_Foo.Bar.reg"), old_file));
            }
        }
    }
}

// A real failure of the replace, without a fault hook.
TEST_F(Export, FolderInTheWayOfTheFileIsReported)
{
    put_foo_bar(hkcu());
    std::filesystem::create_directory("HKCU_Foo.Bar.reg");
    export_progid(root_hkcu(), u"Foo.Bar");
    EXPECT_EQ(output(), export_not_written(u"HKCU_Foo.Bar.reg", ERROR_ACCESS_DENIED));
    EXPECT_EQ(files(), std::vector<std::string>{"HKCU_Foo.Bar.reg"});
    EXPECT_TRUE(std::filesystem::is_directory("HKCU_Foo.Bar.reg"));
}

// Another file under the temporary name is never taken over.
TEST_F(Export, TemporaryNameInUseIsLeftAlone)
{
    put_key(hkcu(), u"Software\\Classes\\Empty");
    std::string taken;
    append_utf8(taken, file_temporary_name(static_cast<unsigned long>(getpid()), 0));
    write_file(taken, "someone else's");
    export_progid(root_hkcu(), u"Empty");
    EXPECT_EQ(output(), exported(u"Empty", u"HKEY_CURRENT_USER", u"HKCU_Empty.reg"));
    EXPECT_EQ(read_file(taken), "someone else's");
    std::vector<std::string> expected{"HKCU_Empty.reg", taken};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
}

TEST_F(Export, BigExportReachesTheFileInFewWrites)
{
    for (int key = 0; key < 100; ++key) {
        std::u16string path = u"Software\\Classes\\Big\\k" + format_text(u"%ld", {key});
        for (int value = 0; value < 100; ++value)
            put_string(hkcu(), path.c_str(), format_text(u"v%ld", {value}).c_str(), u"some text of a value");
    }
    export_progid(root_hkcu(), u"Big");
    EXPECT_LT(file_write_count(), 10u);
    EXPECT_GT(read_file("HKCU_Big.reg").size(), 100u * 100u * 40u);
}

// A tree as deep as the registry allows: every key line present, with
// its full path far beyond the 511 units of a key path buffer.
TEST_F(Export, DeepTreeIsWrittenWholeWithFullPaths)
{
    std::u16string path = u"Software\\Classes\\Deep";
    std::u16string expected = REG_HEADER;
    for (std::size_t level = 3; level <= MAX_TREE_DEPTH; ++level) {
        if (level > 3)
            path += u"\\level";
        expected += u"[HKEY_CURRENT_USER\\" + path + u"]\r\n\r\n";
    }
    put_key(hkcu(), path.c_str());
    put_string(hkcu(), path.c_str(), u"", u"bottom");
    expected.insert(expected.size() - 2, u"@=\"bottom\"\r\n");
    export_progid(root_hkcu(), u"Deep");
    EXPECT_EQ(output(), exported(u"Deep", u"HKEY_CURRENT_USER", u"HKCU_Deep.reg"));
    EXPECT_TRUE(same_bytes(read_file("HKCU_Deep.reg"), utf16le_file(expected)));
}

TEST_F(Export, FileStaysInTheCurrentDirectory)
{
    put_key(hkcu(), u"Software\\Classes\\..\\..\\evil");
    EXPECT_EQ(run({u"export", u"HKCU", u"..\\..\\evil"}), 0);
    EXPECT_EQ(output(), exported(u"..\\..\\evil", u"HKEY_CURRENT_USER", u"HKCU_.._.._evil.reg"));
    EXPECT_EQ(files(), std::vector<std::string>{"HKCU_.._.._evil.reg"});
}

}  // namespace
