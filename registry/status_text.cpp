/*
 * Turns a status code into the reason shown in a message. A fixed table of English texts is
 * searched first, the host is asked only for codes the table lacks, and a bare number is the last
 * resort. A listed code therefore reads the same whatever the host would say, and the number is
 * part of the result on every path.
 */
#include "registry/status_text.h"

#include <iterator>

#include "text/format.h"

namespace {

struct StatusText {
    Status status;
    const char16_t* text;
};

// As FormatMessageW gives them on an English Windows, line end cut.
constexpr StatusText STATUS_TEXTS[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {19, u"The media is write protected."},
    {21, u"The device is not ready."},
    {23, u"Data error (cyclic redundancy check)."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {161, u"The specified path is invalid."},
    {183, u"Cannot create a file when that file already exists."},
    {206, u"The filename or extension is too long."},
    {234, u"More data is available."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {1001, u"Recursion too deep; the stack overflowed."},
    {1009, u"The configuration registry database is corrupt."},
    {1010, u"The configuration registry key is invalid."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1013, u"The configuration registry key could not be written."},
    {1015, u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
           u"or the system's memory image of the file is corrupted, or the file could not be recovered because the "
           u"alternate copy or log was absent or corrupted."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1021, u"Cannot create a stable subkey under a volatile parent key."},
    {1450, u"Insufficient system resources exist to complete the requested service."},
};

}  // namespace

// Scans the table from the top and returns the first match, a string literal that the caller must
// not free and that stays valid for the whole run. Null means the code is not listed; 0 is listed,
// so success has a text too.
const char16_t* known_status_text(Status status)
{
    for (const StatusText& entry : STATUS_TEXTS) {
        if (entry.status == status)
            return entry.text;
    }
    return nullptr;
}

// For 5 the table gives "Access is denied." and the result is "Access is denied. (5)". For 7,
// which is not listed, the host's text takes that place, and if it has none the result is "Error
// code: 7".
std::u16string status_reason(Status status)
{
    std::u16string text;
    // A host that reports success but leaves the text empty is treated like one that failed;
    // otherwise the message would be just a space and the number in parentheses.
    if (const char16_t* known = known_status_text(status))
        text = known;
    else if (!host_status_text(status, text) || text.empty())
        return format_text(u"Error code: %ld", {static_cast<long>(status)});
    // The cast to long gives the argument the type that %ld names, since Status is a 32-bit int
    // type.
    return format_text(u"%s (%ld)", {text, static_cast<long>(status)});
}
