// The commands' messages as the unit tests expect them, each line with its
// line end. The tests' own copy of the texts: a message changed in the
// product fails the tests that print it. No GoogleTest here.
#pragma once

#include <string>
#include <string_view>

namespace messages {

namespace detail {

inline std::u16string text(std::u16string_view part) { return std::u16string(part); }

inline std::u16string code(long value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The system's reason for a code, as Windows words it: the tests' own copy
// of the texts of the codes they make calls fail with.
inline std::u16string reason(long status)
{
    struct Known {
        long status;
        const char16_t* text;
    };
    static const Known KNOWN[] = {
        {2, u"The system cannot find the file specified."},
        {3, u"The system cannot find the path specified."},
        {5, u"Access is denied."},
        {8, u"Not enough memory resources are available to process this command."},
        {14, u"Not enough memory resources are available to complete this operation."},
        {31, u"A device attached to the system is not functioning."},
        {112, u"There is not enough space on the disk."},
        {183, u"Cannot create a file when that file already exists."},
        {234, u"More data is available."},
    };
    for (const Known& known : KNOWN) {
        if (known.status == status)
            return known.text + (u" (" + code(status) + u")");
    }
    return u"Error code: " + code(status);
}

}  // namespace detail

// "<text> (<code>)": the reason that a failure names.
inline std::u16string reason(long status) { return detail::reason(status); }

inline std::u16string out_of_memory() { return u"Error: Out of memory.\n"; }

inline std::u16string administrator_needed()
{
    return u"Error: You need to run this program as an administrator to modify HKLM.\n";
}

// The prompt before a key is replaced: the answer follows on its line.
inline std::u16string overwrite_question(std::u16string_view key)
{
    return u"The key " + detail::text(key) + u" already exists. Do you want to overwrite it? (y/n): ";
}

inline std::u16string answer_again() { return u"Please enter 'y' or 'n'.\n"; }

inline std::u16string copy_cancelled() { return u"Copy operation cancelled.\n"; }

// The notes after a registration whose command may not do what is meant.
inline std::u16string unquoted_program_note(std::u16string_view tried_first, std::u16string_view quoted)
{
    return u"Note: the program path is not quoted; Windows tries " + detail::text(tried_first) + u" first. Quote it: " +
           detail::text(quoted) + u"\n";
}

inline std::u16string no_file_note()
{
    return u"Note: the command passes no file to the program (no \"%1\"); Windows will start it without the file.\n";
}

inline std::u16string registration_cancelled() { return u"Registration operation cancelled.\n"; }

inline std::u16string restore_cancelled() { return u"Restore operation cancelled.\n"; }

inline std::u16string key_missing(std::u16string_view key)
{
    return u"Key " + detail::text(key) + u" does not exist.\n";
}

inline std::u16string existence_unknown(std::u16string_view key, long status)
{
    return u"Failed to open key " + detail::text(key) + u" to see whether it exists. Error code: " +
           detail::code(status) + u"\n";
}

inline std::u16string deleted(std::u16string_view key) { return u"Successfully deleted " + detail::text(key) + u"\n"; }

inline std::u16string delete_failed(std::u16string_view key, long status)
{
    return u"Failed to delete " + detail::text(key) + u". Error code: " + detail::code(status) + u"\n";
}

// `from` and `to` as typed: HKCU or HKLM.
inline std::u16string copied(std::u16string_view progid, std::u16string_view from, std::u16string_view to)
{
    return u"Successfully copied " + detail::text(progid) + u" from " + detail::text(from) + u" to " +
           detail::text(to) + u".\n";
}

inline std::u16string source_open_failed(std::u16string_view key, long status)
{
    return u"Failed to open source key: " + detail::text(key) + u". Error code: " + detail::code(status) + u"\n";
}

inline std::u16string destination_removal_failed(std::u16string_view key, long status)
{
    return u"Failed to delete existing destination key: " + detail::text(key) + u". Error code: " +
           detail::code(status) + u"\n";
}

inline std::u16string destination_creation_failed(std::u16string_view key, long status)
{
    return u"Failed to create destination key: " + detail::text(key) + u". Error code: " + detail::code(status) + u"\n";
}

inline std::u16string destination_exists(std::u16string_view key)
{
    return u"Error: Destination key " + detail::text(key) + u" already exists. Use -force to overwrite.\n";
}

inline std::u16string duplicated(std::u16string_view source, std::u16string_view destination)
{
    return u"Successfully duplicated " + detail::text(source) + u" to " + detail::text(destination) + u"\n";
}

inline std::u16string value_copy_failed(long status)
{
    return u"Failed to copy value: " + detail::code(status) + u"\n";
}

inline std::u16string subkey_copy_failed(long status)
{
    return u"Failed to copy subkey: " + detail::code(status) + u"\n";
}

inline std::u16string renamed(std::u16string_view source, std::u16string_view destination)
{
    return u"Successfully renamed " + detail::text(source) + u" to " + detail::text(destination) + u"\n";
}

inline std::u16string rename_failed(std::u16string_view source, std::u16string_view destination, long status)
{
    return u"Failed to rename key from " + detail::text(source) + u" to " + detail::text(destination) +
           u". Error code: " + detail::code(status) + u"\n";
}

inline std::u16string registered(std::u16string_view progid, std::u16string_view command)
{
    return u"Successfully registered " + detail::text(progid) + u" with command " + detail::text(command) + u"\n";
}

inline std::u16string registration_key_failed(std::u16string_view progid, long status)
{
    return u"Failed to create registry key for " + detail::text(progid) + u". Error code: " + detail::code(status) +
           u"\n";
}

inline std::u16string command_not_set(std::u16string_view progid, long status)
{
    return u"Failed to set command for " + detail::text(progid) + u". Error code: " + detail::code(status) + u"\n";
}

// `root` in full: HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
inline std::u16string exported(std::u16string_view progid, std::u16string_view root, std::u16string_view file)
{
    return u"Successfully exported " + detail::text(progid) + u" from " + detail::text(root) + u" to " +
           detail::text(file) + u"\n";
}

inline std::u16string export_not_created(std::u16string_view file, long status)
{
    return u"Failed to create export file: " + detail::text(file) + u". " + detail::reason(status) + u"\n";
}

inline std::u16string export_not_written(std::u16string_view file, long status)
{
    return u"Failed to write export file: " + detail::text(file) + u". " + detail::reason(status) + u"\n";
}

// `key`: the short root, a backslash and the key path.
inline std::u16string export_source_unopened(std::u16string_view key, long status)
{
    return u"Failed to open source key: " + detail::text(key) + u". " + detail::reason(status) + u"\n";
}

// What an export leaves out and goes on without.
inline std::u16string values_not_enumerated(std::u16string_view key, long status)
{
    return u"Failed to enumerate values in key: " + detail::text(key) + u". " + detail::reason(status) + u"\n";
}

inline std::u16string subkeys_not_enumerated(std::u16string_view key, long status)
{
    return u"Failed to enumerate subkeys in key: " + detail::text(key) + u". " + detail::reason(status) + u"\n";
}

inline std::u16string export_subkey_unopened(std::u16string_view key, long status)
{
    return u"Failed to open subkey: " + detail::text(key) + u". " + detail::reason(status) + u"\n";
}

// The search's failures in one root.
inline std::u16string classes_key_unopened(std::u16string_view path, long status)
{
    return u"Failed to open registry key: " + detail::text(path) + u". " + detail::reason(status) + u"\n";
}

inline std::u16string classes_not_enumerated(long status)
{
    return u"Failed to enumerate registry keys. " + detail::reason(status) + u"\n";
}

inline std::u16string restore_file_changed(std::u16string_view progid, std::u16string_view root,
                                           std::u16string_view file)
{
    return u"Failed to restore " + detail::text(progid) + u" to " + detail::text(root) + u": " + detail::text(file) +
           u" changed after it was checked.\n";
}

inline std::u16string restored(std::u16string_view progid, std::u16string_view root, std::u16string_view file)
{
    return u"Successfully restored " + detail::text(progid) + u" to " + detail::text(root) + u" from " +
           detail::text(file) + u"\n";
}

// What a tree copy leaves out and goes on without.
inline std::u16string subkey_not_opened(std::u16string_view path, long status)
{
    return u"Skipped subkey " + detail::text(path) + u": it could not be opened. Error code: " + detail::code(status) +
           u"\n";
}

inline std::u16string subkey_not_created(std::u16string_view path, long status)
{
    return u"Skipped subkey " + detail::text(path) + u": it could not be created. Error code: " + detail::code(status) +
           u"\n";
}

inline std::u16string subkey_name_not_read(long index, std::u16string_view key, long status)
{
    return u"Skipped subkey " + detail::code(index) + u" of " + detail::text(key) +
           u": its name could not be read. Error code: " + detail::code(status) + u"\n";
}

inline std::u16string value_not_read(long index, std::u16string_view key, long status)
{
    return u"Skipped value " + detail::code(index) + u" of " + detail::text(key) +
           u": it could not be read. Error code: " + detail::code(status) + u"\n";
}

inline std::u16string value_not_written(std::u16string_view name, std::u16string_view key, long status)
{
    return u"Skipped value \"" + detail::text(name) + u"\" of " + detail::text(key) +
           u": it could not be written. Error code: " + detail::code(status) + u"\n";
}

inline std::u16string default_value_not_written(std::u16string_view key, long status)
{
    return u"Skipped the default value of " + detail::text(key) + u": it could not be written. Error code: " +
           detail::code(status) + u"\n";
}

inline std::u16string contents_not_read(std::u16string_view key, long status)
{
    return u"Skipped the contents of " + detail::text(key) + u": its sizes could not be read. Error code: " +
           detail::code(status) + u"\n";
}

// Two Kelvarins on one ProgID: the second waits for the first's lock.
inline std::u16string waiting_for_lock(std::u16string_view key)
{
    return u"Waiting for another Kelvarin that is changing " + detail::text(key) + u"...\n";
}

inline std::u16string lock_timed_out(std::u16string_view key)
{
    return u"Error: Another Kelvarin is still changing " + detail::text(key) +
           u" after 10 seconds. Nothing was changed.\n";
}

inline std::u16string lock_failed(std::u16string_view key, long status)
{
    return u"Error: Cannot lock " + detail::text(key) + u" against other Kelvarins. Error code: " +
           detail::code(status) + u". Nothing was changed.\n";
}

inline std::u16string lock_abandoned(std::u16string_view key)
{
    return u"Note: another Kelvarin ended while it was changing " + detail::text(key) +
           u", which it may have left half changed; the backup it saved, if any, puts it back.\n";
}

// associate and unassociate; `ext_path` is "HKEY_...\Software\Classes\.ext".
inline std::u16string associated(std::u16string_view ext, std::u16string_view progid, std::u16string_view root)
{
    return u"Successfully associated " + detail::text(ext) + u" with " + detail::text(progid) + u" in " +
           detail::text(root) + u": its default value names it and OpenWithProgids lists it.\n";
}

inline std::u16string already_associated(std::u16string_view ext_path, std::u16string_view progid)
{
    return detail::text(ext_path) + u" already names " + detail::text(progid) +
           u" and lists it in OpenWithProgids; nothing was changed.\n";
}

inline std::u16string association_question(std::u16string_view ext_path, std::u16string_view named,
                                           std::u16string_view progid)
{
    return detail::text(ext_path) + u" names " + detail::text(named) + u". Do you want it to name " +
           detail::text(progid) + u" instead? (y/n): ";
}

inline std::u16string association_cancelled() { return u"Association cancelled.\n"; }

inline std::u16string progid_nowhere(std::u16string_view progid, std::u16string_view root, std::u16string_view other)
{
    return u"Error: ProgID " + detail::text(progid) + u" is registered in neither " + detail::text(root) + u" nor " +
           detail::text(other) + u"; associate an existing ProgID.\n";
}

inline std::u16string association_failed(std::u16string_view ext, std::u16string_view progid, std::u16string_view root,
                                         long status)
{
    return u"Failed to associate " + detail::text(ext) + u" with " + detail::text(progid) + u" in " +
           detail::text(root) + u". Error code: " + detail::code(status) + u"\n";
}

inline std::u16string nested_progid_refused(std::u16string_view ext, std::u16string_view progid)
{
    return u"Error: Cannot associate " + detail::text(ext) + u" with " + detail::text(progid) +
           u": an extension names a ProgID directly below Software\\Classes, a name without a backslash.\n";
}

inline std::u16string invalid_extension(std::u16string_view ext)
{
    return u"Error: Invalid extension '" + detail::text(ext) +
           u"': it must begin with a dot, have a name after it and hold no backslash.\n";
}

inline std::u16string extension_missing(std::u16string_view ext, std::u16string_view root)
{
    return u"Extension " + detail::text(ext) + u" is not registered in " + detail::text(root) +
           u"; nothing was changed.\n";
}

inline std::u16string default_not_naming(std::u16string_view ext_path, std::u16string_view progid)
{
    return u"The default value of " + detail::text(ext_path) + u" does not name " + detail::text(progid) + u".\n";
}

inline std::u16string not_listed(std::u16string_view open_with_path, std::u16string_view progid)
{
    return detail::text(open_with_path) + u" does not list " + detail::text(progid) + u".\n";
}

inline std::u16string nothing_changed() { return u"Nothing was changed.\n"; }

inline std::u16string default_cleared(std::u16string_view ext_path, std::u16string_view progid)
{
    return u"Cleared the default value of " + detail::text(ext_path) + u", which named " + detail::text(progid) +
           u".\n";
}

inline std::u16string default_not_cleared(std::u16string_view ext_path, long status)
{
    return u"Failed to clear the default value of " + detail::text(ext_path) + u". Error code: " +
           detail::code(status) + u"\n";
}

inline std::u16string unlisted(std::u16string_view progid, std::u16string_view open_with_path)
{
    return u"Removed " + detail::text(progid) + u" from " + detail::text(open_with_path) + u".\n";
}

inline std::u16string unassociated(std::u16string_view ext, std::u16string_view progid, std::u16string_view root)
{
    return u"Successfully unassociated " + detail::text(ext) + u" from " + detail::text(progid) + u" in " +
           detail::text(root) + u".\n";
}

inline std::u16string not_unlisted(std::u16string_view progid, std::u16string_view open_with_path, long status)
{
    return u"Failed to remove " + detail::text(progid) + u" from " + detail::text(open_with_path) + u". Error code: " +
           detail::code(status) + u"\n";
}

// The note after a command left an extension naming a ProgID; `pieces` as
// "its default value", "its OpenWithProgids" or both; `mend` the command(s).
inline std::u16string loose_extension(std::u16string_view ext, std::u16string_view root, std::u16string_view progid,
                                      std::u16string_view pieces, std::u16string_view mend)
{
    return u"Note: " + detail::text(ext) + u" in " + detail::text(root) + u" still names " + detail::text(progid) +
           u" (" + detail::text(pieces) + u"), which is registered in neither root; to mend it: " + detail::text(mend) +
           u"\n";
}

inline std::u16string renamed_extension(std::u16string_view ext, std::u16string_view root, std::u16string_view progid,
                                        std::u16string_view pieces, std::u16string_view new_name,
                                        std::u16string_view mend)
{
    return u"Note: " + detail::text(ext) + u" in " + detail::text(root) + u" still names " + detail::text(progid) +
           u" (" + detail::text(pieces) + u"), which is now " + detail::text(new_name) + u"; to mend it: " +
           detail::text(mend) + u"\n";
}

inline std::u16string replaced_extension(std::u16string_view ext, std::u16string_view root, std::u16string_view progid,
                                         std::u16string_view pieces, std::u16string_view mend)
{
    return u"Note: " + detail::text(ext) + u" in " + detail::text(root) + u" names " + detail::text(progid) + u" (" +
           detail::text(pieces) + u"), which was replaced; if it should not lead to the new one: " +
           detail::text(mend) + u"\n";
}

}  // namespace messages
