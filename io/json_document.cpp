#include "io/json_document.h"

#include <string>

#include "io/console.h"

namespace {

// Written out once this much result text is waiting.
constexpr std::size_t RESULT_CHUNK = 8192;

struct Document {
    bool open = false;
    bool result_started = false;
    JsonWriter result;
    JsonWriter messages;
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
    writer.text().clear();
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
    if (result.text().size() >= RESULT_CHUNK)
        write_out(result);
}

void json_document_end(int status)
{
    Document& state = document();
    if (!state.result_started)
        json_result().null();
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
