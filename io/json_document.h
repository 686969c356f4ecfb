// The --json document: {"command", "result", "messages", "status"}. The
// result is streamed to standard output as it is written; the messages are
// kept until the end, where the status is known.
#pragma once

#include <string_view>

#include "text/json.h"

// From here until json_document_end every message goes into the document.
void json_document_begin(std::u16string_view command);
bool json_document_open();
// The writer of the result value; the first call starts it. Call
// json_result_written after each item, so that the text goes out.
JsonWriter& json_result();
void json_result_written();
// Writes what is left (a null result when none was written), the messages
// and the status, and ends the document mode.
void json_document_end(int status);
