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

// A command that changes keys or writes a file: its result is the record
// {"changes", "backup"} (and "file" when `with_file`), kept until
// json_document_end. Nothing is recorded without it, nor in text mode.
void json_result_records_changes(bool with_file);

// What a change did to a key.
enum class ChangeAction {
    deleted,         // the key and its tree are gone
    partly_deleted,  // the removal stopped partway: the key and part of its tree remain
    created,         // made, and the command's tree written into it
    replaced,        // deleted, then created again (kept as one change)
    renamed,         // the key's tree now has the name `detail`
    value_set,       // the value named `detail` was written
    value_removed,   // the value named `detail` was removed
};

// A change to the key `key_path` of the root `root` (its long name), told
// where it is done. `detail` is the new key path of a rename, the value's
// name of a value change ("" for the default value).
void json_record_change(std::u16string_view root, std::u16string_view key_path, ChangeAction action,
                        std::u16string_view detail = {});
// The backup file saved before a change, as its message names it.
void json_record_backup(std::u16string_view path);
// The file written or read, as its message names it; recorded as a full path.
void json_record_file(std::u16string_view path);
