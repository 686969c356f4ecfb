// "export ROOT ProgID": the ProgID's key and subtree to ROOT_ProgID.reg in
// the current directory.
#include "classes/key_path.h"
#include "classes/links.h"
#include "commands/commands.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/writer.h"
#include "registry/status_text.h"

Outcome export_progid(const RootKey& root, const char16_t* progid)
{
    // Its key line would break, and the file would restore another key.
    if (holds_line_break(progid)) {
        print(MessageKind::error,
              u"Failed to export %s: its name holds a line break, which an export file cannot hold.\n", progid);
        return incomplete(false);
    }
    KeyPath key_path;
    if (!progid_key_path(key_path, progid))
        return refused();
    if (refuse_link_on_path(root, key_path.text))
        return incomplete(false);
    OwnedKey key;
    Status status = open_itself(root.handle, key_path.text, KEY_READ, key);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to open source key: %s\\%s. %s\n", root.short_name, key_path.text,
              status_reason(status));
        return incomplete(false);
    }
    std::u16string file_name = export_file_name(root.short_name, progid);
    RegFile file;
    if (!reg_file_create(file, file_name.c_str())) {
        print(MessageKind::error, u"Failed to create export file: %s. %s\n", file_name, status_reason(file.status));
        return incomplete(false);
    }
    bool whole = write_tree_file(file, key.get(), key_path.text, root.long_name, report_tree_gap);
    bool written = reg_file_close(file);
    key.reset();
    // A backup that did not reach the disk whole must not be reported as made.
    if (!written) {
        print(MessageKind::error, u"Failed to write export file: %s. %s\n", file_name, status_reason(file.status));
        return incomplete(false);
    }
    print(MessageKind::done, u"Successfully exported %s from %s to %s\n", progid, root.long_name, file_name);
    json_record_file(file_name);
    return whole ? done(false) : incomplete(false);
}
