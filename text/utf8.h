// UTF-16 <-> UTF-8 for redirected standard streams. Unpaired surrogates
// become U+FFFD, as the platform's converters do.
#pragma once

#include <string>
#include <string_view>

void append_utf8(std::string& out, std::u16string_view text);

// Decodes as much of `bytes` as forms whole characters; returns the number
// of bytes consumed (a cut sequence at the end waits for more input).
std::size_t append_utf16(std::u16string& out, std::string_view bytes, bool at_end);
