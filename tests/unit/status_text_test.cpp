// The reason a failure names: Windows' text of its code and the code, the
// same bytes on both hosts.
#include <gtest/gtest.h>

#include "registry/status_text.h"
#include "tests/support/encoding.h"
#include "tests/support/messages.h"

namespace {

TEST(StatusReason, NamesWindowsTextAndTheCode)
{
    const Status codes[] = {ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                            ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,    ERROR_GEN_FAILURE,
                            ERROR_DISK_FULL,         ERROR_ALREADY_EXISTS, ERROR_MORE_DATA};
    for (Status code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(status_reason(code), messages::reason(code));
    }
    // A code without a known text still names its number.
    EXPECT_EQ(status_reason(4242), u"Error code: 4242");
}

// Every code the core names has its text, so no host prints a bare number
// for it.
TEST(StatusReason, EveryNamedCodeHasItsText)
{
    const Status named[] = {
        ERROR_SUCCESS,        ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND,       ERROR_ACCESS_DENIED,
        ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,          ERROR_CRC,
        ERROR_GEN_FAILURE,    ERROR_NOT_SUPPORTED,     ERROR_INVALID_PARAMETER,    ERROR_DISK_FULL,
        ERROR_BAD_PATHNAME,   ERROR_ALREADY_EXISTS,    ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA,
        ERROR_NO_MORE_ITEMS,  ERROR_STACK_OVERFLOW,    ERROR_REGISTRY_CORRUPT,     ERROR_KEY_DELETED};
    for (Status code : named) {
        SCOPED_TRACE(code);
        const char16_t* text = known_status_text(code);
        ASSERT_NE(text, nullptr);
        std::u16string_view view(text);
        EXPECT_EQ(view.back(), u'.');
        EXPECT_EQ(view.find(u'\n'), std::u16string_view::npos);
    }
}

}  // namespace
