// Shared by the export tests: every test runs in a fresh temporary
// directory, and the file's bytes are checked against an encoding of the
// tests' own.
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "io/input_file_native.h"
#include "io/output_file_native.h"
#include "regfile/writer.h"
#include "support.h"
#include "tests/support/scratch_dir.h"
#include "text/format.h"

// Both roots' Software keys, to show that a command changed nothing.
inline std::u16string both_roots() { return user_dump(u"Software") + u"--\n" + memreg_dump(hklm(), u"Software"); }

// ASCII text for a failure message.
inline std::string utf8_of(const std::u16string& text) { return std::string(text.begin(), text.end()); }

inline constexpr char16_t REG_HEADER[] = u"Windows Registry Editor Version 5.00\r\n\r\n";

// Equal bytes, or where they first differ and a few bytes around it.
inline ::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    auto window = [at](const std::string& bytes) {
        std::string shown;
        std::size_t from = at < 16 ? 0 : at - 16;
        for (std::size_t i = from; i < bytes.size() && i < at + 32; ++i) {
            unsigned char byte = static_cast<unsigned char>(bytes[i]);
            shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        return shown;
    };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << "\n  actual:   " << window(actual)
                                         << "\n  expected: " << window(expected);
}

class ExportTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        file_set_faults({});
        input_set_faults({});
        scratch_.emplace("kelvarin-export-");
        ASSERT_TRUE(scratch_->entered());
    }

    void TearDown() override
    {
        EXPECT_EQ(file_open_count(), 0u) << "the export file was left open";
        EXPECT_EQ(file_held_count(), 0u) << "a backup was left held";
        EXPECT_EQ(input_open_count(), 0u) << "a file read was left open";
        file_set_faults({});
        input_set_faults({});
        scratch_.reset();
        RegistryTest::TearDown();
    }

    static std::string read_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void write_file(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    // Names of the files in the test's directory.
    std::vector<std::string> files() const { return current_directory_names(); }

private:
    std::optional<ScratchDirectory> scratch_;
};
