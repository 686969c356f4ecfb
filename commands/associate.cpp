// associate: an extension's default value names a ProgID, and its
// OpenWithProgids lists it, as Windows writes an association.
#include "classes/links.h"
#include "classes/registration.h"
#include "commands/change_guard.h"
#include "commands/commands.h"
#include "commands/extension_key.h"
#include "commands/show.h"
#include "io/console.h"
#include "io/json_document.h"
#include "regfile/backup.h"
#include "text/format.h"

namespace {

// The ProgID's key in the root or the other: Windows reads the merged
// classes view. When it is in neither, a key that could not be looked at
// is reported and stops the command, as a missing one does.
bool progid_exists(const RootKey& root, const char16_t* progid, bool& unknown)
{
    KeyPath path;
    unknown = false;
    if (!progid_key_path(path, progid))
        return false;
    const RootKey* roots[] = {&root, &other_root(root)};
    Status statuses[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        statuses[i] = key_open_status(*roots[i], path.text);
        if (statuses[i] == ERROR_SUCCESS)
            return true;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (statuses[i] != ERROR_FILE_NOT_FOUND) {
            print_read_failure(*roots[i], path.text, statuses[i]);
            unknown = true;
        }
    }
    return false;
}

// True when a default value is there that names something else.
bool names_another(const ExtensionNaming& naming)
{
    std::u16string text;
    if (naming.default_names || !naming.default_value.present)
        return false;
    return !value_text(naming.default_value, text) || !text.empty();
}

// The default value first, then the list; `wrote` once the registry changed.
Status write_association(const RootKey& root, const ExtensionKey& ext, bool exists, const char16_t* progid,
                         const ExtensionNaming& naming, bool& wrote)
{
    OwnedKey key;
    Status status = create_key(root.handle, ext.path.text, KEY_WRITE, key);
    wrote = status == ERROR_SUCCESS && !exists;
    if (wrote)
        json_record_change(root.long_name, ext.path.text, ChangeAction::created);
    if (status == ERROR_SUCCESS && !naming.default_names) {
        std::u16string_view name(progid);
        std::uint32_t bytes = static_cast<std::uint32_t>((name.size() + 1) * sizeof(char16_t));
        status = reg_set_value(key.get(), nullptr, REG_SZ, reinterpret_cast<const std::uint8_t*>(progid), bytes);
        wrote = wrote || status == ERROR_SUCCESS;
        if (status == ERROR_SUCCESS)
            json_record_change(root.long_name, ext.path.text, ChangeAction::value_set, u"");
    }
    key.reset();
    if (status != ERROR_SUCCESS || naming.listed)
        return status;
    // An empty REG_NONE, as Windows writes the names of this list.
    OwnedKey open_with;
    status = create_key(root.handle, ext.open_with_path.c_str(), KEY_SET_VALUE, open_with);
    if (status == ERROR_SUCCESS)
        status = reg_set_value(open_with.get(), progid, REG_NONE, nullptr, 0);
    wrote = wrote || status == ERROR_SUCCESS;
    if (status == ERROR_SUCCESS)
        json_record_change(root.long_name, ext.open_with_path, ChangeAction::value_set, progid);
    return status;
}

}  // namespace

Outcome associate_extension(const RootKey& root, const char16_t* ext_name, const char16_t* progid, bool force)
{
    ExtensionKey ext;
    if (!extension_key(ext, ext_name))
        return refused();
    if (std::u16string_view(progid).find(u'\\') != std::u16string_view::npos) {
        print(MessageKind::error,
              u"Error: Cannot associate %s with %s: an extension names a ProgID directly below Software\\Classes, "
              u"a name without a backslash.\n",
              ext_name, progid);
        return refused();
    }
    bool unknown = false;
    if (!progid_exists(root, progid, unknown)) {
        if (!unknown)
            print(MessageKind::error,
                  u"Error: ProgID %s is registered in neither %s nor %s; associate an existing ProgID.\n", progid,
                  root.long_name, other_root(root).long_name);
        return incomplete(false);
    }
    // Every key written to is the extension's own: none may be a link.
    if (refuse_link_on_path(root, ext.open_with_path))
        return incomplete(false);
    ExtensionNaming naming;
    bool exists = false;
    if (!read_extension_key(root, ext, progid, exists, naming))
        return incomplete(false);
    if (naming.default_names && naming.listed) {
        print(MessageKind::note, u"%s\\%s already names %s and lists it in OpenWithProgids; nothing was changed.\n",
              root.long_name, ext.path.text, progid);
        return done(false);
    }
    if (names_another(naming) && !force &&
        !confirm(format_text(u"%s\\%s names %s. Do you want it to name %s instead? (y/n): ",
                             {root.long_name, ext.path.text, shown(naming.default_value), progid}))) {
        print(MessageKind::cancelled, u"Association cancelled.\n");
        return declined();
    }
    // No backup, no change; a key that is not there yet holds nothing to lose.
    if (exists && !save_backup(root, ext_name))
        return incomplete(false);
    // The backup's line is shown before the first write.
    ChangeGuard change;
    change.begin();
    bool wrote = false;
    Status status = write_association(root, ext, exists, progid, naming, wrote);
    if (status != ERROR_SUCCESS) {
        print(MessageKind::error, u"Failed to associate %s with %s in %s. Error code: %ld\n", ext_name, progid,
              root.long_name, status);
        return incomplete(wrote);
    }
    print(MessageKind::done,
          u"Successfully associated %s with %s in %s: its default value names it and OpenWithProgids lists it.\n",
          ext_name, progid, root.long_name);
    return done(true);
}
