#include "regfile/reg_file.h"

#include <algorithm>

#include "text/bytes.h"

namespace {

// Large enough that a big export takes few write calls.
constexpr std::size_t FLUSH_BYTES = 1 << 18;

void flush(RegFile& file)
{
    if (!file.failed && !file.bytes.empty() && !file_write(file.file, file.bytes.data(), file.bytes.size())) {
        file.failed = true;
        file.status = file_last_error();
    }
    file.bytes.clear();
}

}  // namespace

void encode_utf16le(std::string& out, std::u16string_view text)
{
    std::size_t line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
    std::size_t start = out.size();
    out.resize(start + 2 * (text.size() + line_feeds));
    char* next = &out[start];
    for (char16_t unit : text) {
        if (unit == u'\n')
            next = put_utf16le_unit(next, u'\r');
        next = put_utf16le_unit(next, unit);
    }
}

bool reg_file_create(RegFile& file, const char16_t* name)
{
    file = RegFile{};
    file.file = file_create(name);
    if (!file.file) {
        file.status = file_last_error();
        return false;
    }
    file.bytes.assign("\xFF\xFE", 2);
    return true;
}

void reg_file_write(RegFile& file, std::u16string_view text)
{
    if (file.failed)
        return;
    encode_utf16le(file.bytes, text);
    if (file.bytes.size() >= FLUSH_BYTES)
        flush(file);
}

namespace {

// The file with every pending byte written, or null when a write failed
// (then the file is discarded).
OutputFile* finish(RegFile& file)
{
    flush(file);
    OutputFile* output = file.file;
    file.file = nullptr;
    if (file.failed) {
        file_discard(output);
        return nullptr;
    }
    return output;
}

}  // namespace

bool reg_file_close(RegFile& file)
{
    OutputFile* output = finish(file);
    if (!output)
        return false;
    if (file_commit(output))
        return true;
    file.status = file_last_error();
    return false;
}

void reg_file_discard(RegFile& file)
{
    file.failed = true;
    finish(file);
}

Commit reg_file_close_new(RegFile& file)
{
    OutputFile* output = finish(file);
    if (!output)
        return Commit::failed;
    Commit commit = file_commit_new(output);
    if (commit == Commit::failed)
        file.status = file_last_error();
    return commit;
}

Commit reg_file_close_held(RegFile& file, HeldFile*& held)
{
    OutputFile* output = finish(file);
    if (!output)
        return Commit::failed;
    Commit commit = file_commit_held(output, held);
    if (commit == Commit::failed)
        file.status = file_last_error();
    return commit;
}
