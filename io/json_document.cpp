/*
 * Builds one JSON document for a command's run from two writers held in a single static state: the
 * result goes to the console in chunks as it grows, while the messages gather in their own array.
 * Beginning a document resets and opens the state, and from then on messages are stored instead of
 * printed. The result is what a caller writes through json_result or, when nobody did and
 * recording is on, the recorded changes. Ending the document joins the parts, writes out the rest
 * and resets the state, so messages are printed again.
 */
#include "io/json_document.h"

#include <optional>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/paths.h"

namespace {

// Written out once this much result text is waiting.
constexpr std::size_t RESULT_CHUNK = 8192;

struct Change {
    std::u16string key;  // root and path
    ChangeAction action;
    // For a rename the full new key, root included; for a value change the value's name. With
    // other actions it is not written.
    std::u16string detail;
};

// What a changing command did, written as its result at the end.
struct ChangeRecord {
    bool on = false;
    bool with_file = false;
    std::vector<Change> changes;
    std::optional<std::u16string> backup;
    std::optional<std::u16string> file;
};

struct Document {
    bool open = false;
    // Set once the "result" key is written. It keeps the key from being written twice and tells
    // json_document_end whether a result is still owed.
    bool result_started = false;
    JsonWriter result;
    JsonWriter messages;
    ChangeRecord record;
};

Document& document()
{
    static Document state;
    return state;
}

const char16_t* kind_name(MessageKind kind)
{
    switch (kind) {
    case MessageKind::text:
        return u"text";
    case MessageKind::error:
        return u"error";
    case MessageKind::note:
        return u"note";
    case MessageKind::done:
        return u"done";
    case MessageKind::skipped:
        return u"skipped";
    case MessageKind::question:
        return u"question";
    case MessageKind::cancelled:
        return u"cancelled";
    case MessageKind::problem:
        return u"problem";
    }
    return u"text";
}

void write_out(JsonWriter& writer)
{
    console_write(writer.text());
    // Emptied once written, so that the next call sends only newer text.
    writer.text().clear();
}

const char16_t* action_name(ChangeAction action)
{
    switch (action) {
    case ChangeAction::deleted:
        return u"deleted";
    case ChangeAction::partly_deleted:
        return u"partly_deleted";
    case ChangeAction::created:
        return u"created";
    case ChangeAction::replaced:
        return u"replaced";
    case ChangeAction::renamed:
        return u"renamed";
    case ChangeAction::value_set:
        return u"value_set";
    case ChangeAction::value_removed:
        return u"value_removed";
    }
    return u"created";
}

// HKEY_CURRENT_USER and Software\Demo give HKEY_CURRENT_USER\Software\Demo.
std::u16string full_key(std::u16string_view root, std::u16string_view key_path)
{
    return std::u16string(root) + u"\\" + std::u16string(key_path);
}

// A missing value is written as null, not left out, so a reader finds the member either way.
void optional_member(JsonWriter& writer, std::u16string_view name, const std::optional<std::u16string>& value)
{
    writer.key(name);
    if (value)
        writer.string(*value);
    else
        writer.null();
}

void write_record(JsonWriter& writer, const ChangeRecord& record)
{
    writer.begin_object();
    writer.key(u"changes");
    writer.begin_array();
    for (const Change& change : record.changes) {
        writer.begin_object();
        writer.member(u"key", change.key);
        writer.member(u"action", action_name(change.action));
        if (change.action == ChangeAction::renamed)
            writer.member(u"to", change.detail);
        else if (change.action == ChangeAction::value_set || change.action == ChangeAction::value_removed)
            writer.member(u"value", change.detail);
        writer.end_object();
    }
    writer.end_array();
    optional_member(writer, u"backup", record.backup);
    if (record.with_file)
        optional_member(writer, u"file", record.file);
    writer.end_object();
}

// Recording only in a document of a command that records.
ChangeRecord* recording()
{
    Document& state = document();
    return state.open && state.record.on ? &state.record : nullptr;
}

}  // namespace

void console_message(MessageKind kind, std::u16string_view text)
{
    Document& state = document();
    if (!state.open) {
        console_write(text);
        return;
    }
    state.messages.begin_object();
    state.messages.member(u"kind", kind_name(kind));
    state.messages.member(u"text", text);
    state.messages.end_object();
}

void json_document_begin(std::u16string_view command)
{
    Document& state = document();
    // Drops everything of an earlier document, recording included, so json_result_records_changes
    // has to be called after this, not before.
    state = Document{};
    state.open = true;
    state.result.begin_object();
    state.result.member(u"command", command);
    state.messages.begin_array();
}

bool json_document_open() { return document().open; }

JsonWriter& json_result()
{
    Document& state = document();
    if (!state.result_started) {
        state.result_started = true;
        state.result.key(u"result");
    }
    return state.result;
}

void json_result_written()
{
    JsonWriter& result = document().result;
    // A text of 8191 units waits and one of 8192 goes out whole; what stays below the limit is
    // sent by json_document_end.
    if (result.text().size() >= RESULT_CHUNK)
        write_out(result);
}

void json_document_end(int status)
{
    Document& state = document();
    // The order matters: writing the record goes through json_result, which sets result_started,
    // so the null below is then skipped. A result the command wrote itself wins, and its record is
    // dropped.
    if (state.record.on && !state.result_started)
        write_record(json_result(), state.record);
    if (!state.result_started)
        json_result().null();
    // Closed first, because the array's text is put into the document as a finished JSON value.
    state.messages.end_array();
    state.result.key(u"messages");
    state.result.json_value(state.messages.text());
    state.result.key(u"status");
    state.result.number(status);
    state.result.end_object();
    state.result.text().push_back(u'\n');
    write_out(state.result);
    state = Document{};
}

void json_result_records_changes(bool with_file)
{
    Document& state = document();
    if (!state.open)
        return;
    state.record.on = true;
    state.record.with_file = with_file;
}

void json_record_change(std::u16string_view root, std::u16string_view key_path, ChangeAction action,
                        std::u16string_view detail)
{
    ChangeRecord* record = recording();
    if (!record)
        return;
    std::u16string key = full_key(root, key_path);
    // A key removed to make room and then made again was replaced.
    if (action == ChangeAction::created && !record->changes.empty() &&
        record->changes.back().action == ChangeAction::deleted && record->changes.back().key == key) {
        // Only the last change is compared. Deleting A and then creating A leaves one "replaced",
        // but deleting A, deleting B and creating A leaves three changes. A partly deleted key is
        // not merged either.
        record->changes.back().action = ChangeAction::replaced;
        return;
    }
    // The new path of a rename gets the root as well, so that "to" has the same form as "key".
    std::u16string other = action == ChangeAction::renamed ? full_key(root, detail) : std::u16string(detail);
    record->changes.push_back(Change{std::move(key), action, std::move(other)});
}

void json_record_backup(std::u16string_view path)
{
    if (ChangeRecord* record = recording())
        record->backup = full_path(std::u16string(path));
}

void json_record_file(std::u16string_view path)
{
    if (ChangeRecord* record = recording())
        record->file = full_path(std::u16string(path));
}
