#include "commands/show_record.h"

#include "text/bytes.h"

std::u16string bytes_hex(const std::vector<std::uint8_t>& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes)
        append_hex_byte(text, byte);
    return text;
}

void write_shown_value(JsonWriter& out, std::u16string_view name, const ValueData& value)
{
    out.key(name);
    std::u16string text;
    if (!value.present) {
        out.null();
    } else if (value_text(value, text)) {
        out.string(text);
    } else {
        out.begin_object();
        out.key(u"type");
        out.number(value.type);
        out.member(u"bytes_hex", bytes_hex(value.bytes));
        out.end_object();
    }
}

void begin_root(JsonWriter& out, const RootKey& root, const std::u16string& key_path, Found found)
{
    out.begin_object();
    out.member(u"root", root.short_name);
    out.member(u"key", std::u16string(root.long_name) + u"\\" + key_path);
    out.key(u"found");
    if (found == Found::unknown)
        out.null();
    else
        out.boolean(found == Found::yes);
}

void end_root(JsonWriter& out, Found found, bool complete)
{
    if (found == Found::yes) {
        out.key(u"complete");
        out.boolean(complete);
    }
    out.end_object();
}

void write_links(JsonWriter& out, const std::vector<LinkedKey>& links)
{
    out.key(u"links");
    out.begin_array();
    for (const LinkedKey& link : links) {
        out.begin_object();
        out.member(u"key", link.key_path);
        out.member(u"target", link.target);
        out.end_object();
    }
    out.end_array();
}

void write_registration(JsonWriter& out, const ProgIdRegistration& registration)
{
    write_shown_value(out, u"friendly_name", registration.friendly_name);
    write_shown_value(out, u"friendly_type_name", registration.friendly_type_name);
    write_shown_value(out, u"icon", registration.icon);
    out.key(u"shell_key");
    out.boolean(registration.has_shell_key);
    // Null where the text says "open (the shell key names none)".
    std::u16string default_verb;
    out.key(u"default_verb");
    if (value_text(registration.default_verb, default_verb) && !default_verb.empty())
        out.string(default_verb);
    else
        out.null();
    out.key(u"verbs");
    out.begin_array();
    for (const Verb& verb : registration.verbs) {
        // A linked verb is among the links, as in the text.
        if (verb.linked)
            continue;
        out.begin_object();
        out.member(u"name", verb.name);
        out.key(u"command_key");
        out.boolean(verb.has_command_key);
        write_shown_value(out, u"command", verb.command);
        write_shown_value(out, u"delegate_execute", verb.delegate_execute);
        out.end_object();
    }
    out.end_array();
    write_links(out, registration.links);
}

void write_progid_reference(JsonWriter& out, std::u16string_view progid, const Registered& registered)
{
    out.begin_object();
    out.member(u"name", progid);
    out.key(u"registered_in");
    if (registered.unknown && registered.roots.empty()) {
        out.null();
    } else {
        out.begin_array();
        for (const RootKey* root : registered.roots)
            out.string(root->short_name);
        out.end_array();
    }
    out.end_object();
}

const RootKey* priority_root(Found user, Found machine)
{
    if (user == Found::yes)
        return &root_hkcu();
    if (user == Found::no && machine == Found::yes)
        return &root_hklm();
    return nullptr;
}
