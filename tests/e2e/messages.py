"""What kelvarin.exe prints, as the end-to-end suites expect it: one
builder per message, each with its line end, so that a changed message is
changed in one place."""
import re

from harness import ROOT_LONG_NAMES, key

KEY_PATH_UNITS = 511  # a key path buffer of 512 units holds 511 and a NUL
OTHER_ROOT = {"HKLM": "HKCU", "HKCU": "HKLM"}
HKLM_HEADING = "\nHKEY_LOCAL_MACHINE\n==================\n"
HKCU_HEADING = "\nHKEY_CURRENT_USER\n=================\n"
ASK_AGAIN = "Please enter 'y' or 'n'.\n"
COPY_CANCELLED = "Copy operation cancelled.\n"
REGISTER_CANCELLED = "Registration operation cancelled.\n"
NO_LINE_BREAK = "its name holds a line break, which an export file cannot hold.\n"


# The system's reason for a code, as Windows words it (the suites' own copy
# of the texts of the codes they meet).
REASON_TEXTS = {
    2: "The system cannot find the file specified.",
    3: "The system cannot find the path specified.",
    5: "Access is denied.",
    112: "There is not enough space on the disk.",
}


def reason(code):
    """What a failure names: "Access is denied. (5)"."""
    return "%s (%d)" % (REASON_TEXTS[code], code)


def reason_pattern():
    """A regular expression for any reason with a text: a sentence and a code."""
    return r"[A-Z][^\n]*\. \([1-9][0-9]*\)"


# ---------------------------------------------------------------- usage


def usage(program, version):
    """The usage text; `program` as the exe was started (its argv[0]), `version` as "major.minor"."""
    return (
        "\nKelvarin v%s - ProgID registration inspector and editor\n"
        "====================================\n\n"
        "Available command line arguments:\n\n<search-term> [HKLM|HKCU]\n\ndelete [HKLM|HKCU] <ProgID> \n"
        "export [HKLM|HKCU] <ProgID>\ncopy [HKLM|HKCU] <ProgID>\n\nrename [HKLM|HKCU] <ProgID> <NewProgID>\n"
        "duplicate [HKLM|HKCU] <ProgID> <NewProgID>\n\nregister [HKLM|HKCU] <ProgID> <path> [arguments]\n"
        "\nrestore <backup-file>\nshow <ProgID or .ext>\ncheck [HKLM|HKCU]\nbackups [<ProgID>]\n"
        "\nassociate [HKLM|HKCU] <.ext> <ProgID>\nunassociate [HKLM|HKCU] <.ext> <ProgID>\n"
        '\nExample: "%s Edge" lists all ProgID\'s and executable paths related to Edge\n'
        "\nFor more information see README.md, which comes with kelvarin.exe in its zip file.\n" % (version, program)
    )


def takes(text):
    """A command word with a count it does not take, before the usage text."""
    return "Error: %s.\n" % text


def unknown_command(word, suggestion=None):
    """A first word that is no command, with more than a root after it, before the usage text."""
    return "Unknown command '%s'.\n" % word + ("Did you mean '%s'?\n" % suggestion if suggestion else "")


def version_line(version):
    return "Kelvarin %s\n" % version


COPY_HELP = (
    "copy HKLM|HKCU <ProgID> [-force]\n\n"
    "Copies the ProgID's key and its whole tree from the named root to the other\n"
    "one, under the same name: copy HKCU copies to HKLM, copy HKLM to HKCU.\n\n"
    "- copy HKCU writes to HKLM and needs a command prompt run as administrator.\n"
    "- A ProgID that exists in the other root is replaced after a yes to the\n"
    "  question, or at once with -force; its tree is saved to a backup file first.\n\n"
    "Example: kelvarin copy HKCU Foo.Document\n"
)


# ---------------------------------------------------------------- refusals


def invalid(label, text):
    return (
        "Error: Invalid %s '%s': it must not be empty, begin or end with a backslash, "
        "or hold two backslashes in a row.\n" % (label, text)
    )


def too_long(label, text):
    return "Error: Invalid %s '%s': its registry path would be longer than %d characters.\n" % (
        label,
        text,
        KEY_PATH_UNITS,
    )


def not_a_progid(label, text, reason):
    return "Error: Invalid %s '%s': %s is not a ProgID but %s.\n" % (label, text, text.split("\\")[0], reason)


def redirected(label, text):
    """A name whose first component is a key WOW64 redirects."""
    return not_a_progid(label, text, "a key that 64-bit Windows redirects to its 32-bit view")


def wow64_view(label, text):
    """A name whose first component is Wow6432Node."""
    return not_a_progid(label, text, "the 32-bit view of the classes key on 64-bit Windows")


def question(key_path):
    """The overwrite question; the answer is not echoed, so no line end."""
    return "The key %s already exists. Do you want to overwrite it? (y/n): " % key_path


# ---------------------------------------------------------------- operations


def deleted(progid):
    return "Successfully deleted %s\n" % key(progid)


def user_choice_reset(ext, progid):
    """The note after a removed or replaced ProgID that a user's choice names."""
    return "Note: the user's choice for %s names %s; Windows will reset that default.\n" % (ext, progid)


def does_not_exist(progid):
    return "Key %s does not exist.\n" % key(progid)


def exported(progid, file_name, root="HKCU"):
    return "Successfully exported %s from %s to %s\n" % (progid, ROOT_LONG_NAMES[root], file_name)


def value_left_out(key_path):
    return "Skipped a value of %s: %s" % (key_path, NO_LINE_BREAK)


def subkey_left_out(key_path):
    return "Skipped a subkey of %s: %s" % (key_path, NO_LINE_BREAK)


def export_refused(progid):
    return "Failed to export %s: %s" % (progid, NO_LINE_BREAK)


def copied(progid, source="HKCU"):
    return "Successfully copied %s from %s to %s.\n" % (progid, source, OTHER_ROOT[source])


def export_source_missing(root, progid):
    return "Failed to open source key: %s\\%s. %s\n" % (root, key(progid), reason(2))


def export_not_written(file_name, code):
    return "Failed to write export file: %s. %s\n" % (file_name, reason(code))


def classes_key_unopened(path, code=2):
    """The search's failure to open a root's classes key."""
    return "Failed to open registry key: %s. %s\n" % (path, reason(code))


def source_missing(progid):
    """Copy, duplicate and rename of a ProgID that is not there."""
    return "Failed to open source key: %s. Error code: 2\n" % key(progid)


def duplicated(progid, new_progid):
    return "Successfully duplicated %s to %s\n" % (key(progid), key(new_progid))


def exists(new_progid):
    return "Error: Destination key %s already exists. Use -force to overwrite.\n" % key(new_progid)


def same_key(progid, new_progid):
    return "Error: Destination key %s is the source key %s itself. Choose a different new ProgID.\n" % (
        key(new_progid),
        key(progid),
    )


def inside_source(progid, new_progid):
    return "Error: Destination key %s lies inside the source key %s. Choose a new ProgID outside it.\n" % (
        key(new_progid),
        key(progid),
    )


def source_inside(progid, new_progid):
    return "Error: Source key %s lies inside the destination key %s. Choose a new ProgID outside it.\n" % (
        key(progid),
        key(new_progid),
    )


def renamed(progid, new_progid):
    return "Successfully renamed %s to %s\n" % (key(progid), key(new_progid))


def same_key_under_wine(progid, new_progid):
    return (
        "Error: Cannot rename %s to %s: it names the same key, which Wine cannot rename in place. "
        "Rename it to another name first, then to this one.\n" % (key(progid), key(new_progid))
    )


def not_directly_below(progid, new_progid):
    return (
        "Error: Cannot rename %s to %s: only a ProgID directly below Software\\Classes "
        "can be renamed, to a name without a backslash.\n" % (key(progid), key(new_progid))
    )


def registered(progid, command):
    return "Successfully registered %s with command %s\n" % (progid, command)


NO_FILE_NOTE = 'Note: the command passes no file to the program (no "%1"); Windows will start it without the file.\n'


def unquoted_program_note(tried_first, quoted):
    return "Note: the program path is not quoted; Windows tries %s first. Quote it: %s\n" % (tried_first, quoted)


def misplaced_flag(label, word):
    """-force in a name's or the open command's place."""
    return "Error: Invalid %s '%s': -force is the flag, and it goes last.\n" % (label, word)


def split_command(extra, cmd, powershell, windows_powershell):
    """A sixth word to register; each form is the line after `kelvarin register `."""
    return (
        "Error: register takes the whole open command as one argument; '%s' would be left out. Type it as one:\n"
        "  cmd:                     kelvarin register %s\n"
        "  PowerShell 7.3 or later: kelvarin register %s\n"
        "  Windows PowerShell 5.1:  kelvarin register %s\n" % (extra, cmd, powershell, windows_powershell)
    )


# ---------------------------------------------------------------- search


def entry(progid, command):
    return "\nProgID: %s\nPath: %s\n" % (progid, command)


def no_results(root, term):
    return "\nNo results found in %s for '%s'.\n" % (ROOT_LONG_NAMES[root], term)


def found(*entries):
    """A search of HKCU that lists (progid, command) entries."""
    return HKCU_HEADING + "".join(entry(progid, command) for progid, command in entries)


def not_found(term):
    return HKCU_HEADING + no_results("HKCU", term)


# ---------------------------------------------------------------- check


def check_finding(label, name, problem):
    """One finding: label "ProgID" or "Extension", and its problem line's text."""
    return "\n%s: %s\nProblem: %s\n" % (label, name, problem)


def program_missing(verb, path):
    return "verb %s runs %s, which does not exist" % (verb, path)


def no_program(verb, command_line):
    """An unquoted command of which no prefix names a file."""
    return "verb %s runs a program that does not exist: %s" % (verb, command_line)


def not_on_path(verb, name):
    return "verb %s runs %s, which is in none of the system, Windows and PATH folders" % (verb, name)


def link_noted(label, name, link, target, root="HKCU"):
    """A ProgID or extension, or a key below one (`link`, a path below the classes key), that is a link."""
    return (
        "\n%s: %s\nNote: %s\\%s is a registry link to %s; Kelvarin does not follow links, so it is not checked.\n"
        % (
            label,
            name,
            ROOT_LONG_NAMES[root],
            key(link),
            target,
        )
    )


def show_link(relative, target):
    """show's line for a key of a registration (`relative` to its key) that is a link."""
    return "  Registry link %s to %s: Kelvarin does not follow links.\n" % (relative, target)


def check_finding_fixed(label, name, problem, fix):
    """A finding and its fix line: label "ProgID", "Application", "FileExts" or "Extension"."""
    return check_finding(label, name, problem) + "Fix: %s\n" % fix


def list_program_gone(program):
    return (
        "its OpenWithList names the program %s, which is registered below Applications in neither root, "
        "in no App Paths and in none of the system, Windows and PATH folders" % program
    )


def not_registered(label, name):
    """show's failure for a name in neither root: label "ProgID" or "Extension"."""
    return "%s %s is not registered in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.\n" % (label, name)


def neither_root(what, progid):
    """A FileExts list (OpenWithProgids, UserChoice, UserChoiceLatest) naming a ProgID that is gone."""
    return "its %s names the ProgID %s, which is registered in neither root" % (what, progid)


def cannot_open(progid):
    return "its default value names the ProgID %s, which has no verb that can open a file" % progid


def choice_not_changed(ext):
    return (
        "none by Kelvarin, which does not change a user's choice; choose another default app for %s in "
        "Windows' settings" % ext
    )


def no_problems(long_root):
    return "\nNo problems found in %s.\n" % long_root


def problems_found(count, long_root):
    return "\nFound %d problems in %s.\n" % (count, long_root)


# ---------------------------------------------------------------- registry links


def link_refused(link, target):
    """A source or destination that is, or lies below, the link `link` (a path below the classes key)."""
    return "Error: %s is a registry link to %s; Kelvarin does not follow links. Use the target's name.\n" % (
        key(link),
        target,
    )


def link_skipped(link, target):
    """A link inside a tree that export, copy or duplicate walks."""
    return "Skipped the registry link %s to %s: Kelvarin does not follow links.\n" % (key(link), target)


def link_deleted(progid, target):
    return "Successfully deleted the registry link %s; the key it pointed to, %s, is untouched.\n" % (
        key(progid),
        target,
    )


def cannot_remove(root, key_path, status=5):
    """A tree that cannot be removed whole: `key_path` is the key that may not be deleted."""
    return "Cannot remove %s\\%s: it may not be deleted. Error code: %d. Nothing was changed.\n" % (
        ROOT_LONG_NAMES[root],
        key_path,
        status,
    )


# ---------------------------------------------------------------- backups and restore

RESTORE_CANCELLED = "Restore operation cancelled.\n"
BACKUP_FAILED_END = ". Nothing was changed. Set KELVARIN_BACKUPS=off to go on without one.\n"
# The file's name: <yyyymmdd>-<hhmmss>-<mmm>[-<n>]_<ROOT>_<ProgID>.reg
BACKUP_STAMP = r"(\d{8})-(\d{6})-(\d{3})(?:-\d+)?"


def backup_record(command):
    """The comment lines a backup carries after its header; group 1 of the match is its time."""
    return (
        re.escape("; Kelvarin backup\r\n; Saved: ")
        + r"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"
        + re.escape("\r\n; Command: %s\r\n" % command)
    )


def backups_listed(count, folder, total):
    return "%d backup%s in %s, %d bytes in all" % (count, "" if count == 1 else "s", folder, total)


def backups_of(count, name, total):
    return "; %d backup%s of %s or a key below it, %d bytes, newest first:\n" % (
        count,
        "" if count == 1 else "s",
        name,
        total,
    )


def backup_block(when, root, progid, command, size, file_name):
    return '\n%s  %s\\%s\n  Made by: %s\n  Size:    %d bytes\n  Restore: kelvarin restore "%s" -force\n' % (
        when,
        ROOT_LONG_NAMES[root],
        key(progid),
        command,
        size,
        file_name,
    )


def older_backup_removed(file_name, keep):
    return "Removed the older backup %s (KELVARIN_BACKUPS_KEEP=%d).\n" % (file_name, keep)


def backup_saved(root, progid, file_name):
    return "Saved a backup of %s\\%s to %s\n" % (ROOT_LONG_NAMES[root], key(progid), file_name)


def backup_saved_pattern(root, progid, folder):
    """A regular expression for the backup line of a file in `folder`; group 1 is the file's path."""
    return (
        re.escape("Saved a backup of %s\\%s to " % (ROOT_LONG_NAMES[root], key(progid)))
        + "("
        + re.escape(folder + "\\")
        + BACKUP_STAMP
        # A key below a ProgID is named with "_" for each backslash.
        + re.escape("_%s_%s.reg" % (root, progid.replace("\\", "_")))
        + ")\n"
    )


def backup_failed(root, progid, reason):
    return "Failed to save a backup of %s\\%s: %s%s" % (ROOT_LONG_NAMES[root], key(progid), reason, BACKUP_FAILED_END)


def restored(progid, file_name, root="HKCU"):
    return "Successfully restored %s to %s from %s\n" % (progid, ROOT_LONG_NAMES[root], file_name)


def restore_refused_start(file_name, line):
    """A refused restore's message up to its reason; line None when the file as a whole is to blame."""
    if line is None:
        return "Refused to restore from %s: " % file_name
    return "Refused to restore from %s, line %d: " % (file_name, line)


RESTORE_REFUSED_END = ". Nothing was changed.\n"
KEY_LINE_TOO_LONG = "the key line is longer than 131092 characters, more than any registry key's"


def quoted_cut(text):
    """A path or line as a refusal quotes it: 200 units at most, then an ellipsis (text of the BMP only)."""
    return text if len(text) <= 200 else text[:200] + "\u2026"


def key_outside_classes(path):
    return (
        "the key %s lies outside HKEY_CURRENT_USER\\Software\\Classes and HKEY_LOCAL_MACHINE\\Software\\Classes"
        % quoted_cut(path)
    )


MODIFY_GATE = "Error: You need to run this program as an administrator to modify HKLM.\n"


def backup_failed_pattern(root, progid, reason_pattern):
    """A regular expression for the whole failure message, its reason a pattern."""
    return (
        re.escape("Failed to save a backup of %s\\%s: " % (ROOT_LONG_NAMES[root], key(progid)))
        + reason_pattern
        + re.escape(BACKUP_FAILED_END)
    )


def folder_not_created_pattern(folder):
    return re.escape("the folder %s could not be created. Error code: " % folder) + "[1-9][0-9]*"


def file_not_created_pattern(folder, root, progid):
    return (
        re.escape("the file %s\\" % folder)
        + BACKUP_STAMP
        + re.escape("_%s_%s.reg could not be created. " % (root, progid))
        + reason_pattern()
    )


def file_not_written_pattern(folder, root, progid, code):
    return (
        re.escape("the file %s\\" % folder)
        + BACKUP_STAMP
        + re.escape("_%s_%s.reg could not be written whole. %s" % (root, progid, reason(code)))
    )


# ---------------------------------------------------------------- two runs at once


def waiting_for_lock(root, progid):
    """The line of a run that waits for another Kelvarin's lock on the ProgID."""
    return "Waiting for another Kelvarin that is changing %s\\%s...\n" % (ROOT_LONG_NAMES[root], key(progid))


def lock_timed_out(root, progid):
    return "Error: Another Kelvarin is still changing %s\\%s after 10 seconds. Nothing was changed.\n" % (
        ROOT_LONG_NAMES[root],
        key(progid),
    )


# ---------------------------------------------------------------- associate and unassociate


def associated(ext, progid, root="HKCU"):
    return "Successfully associated %s with %s in %s: its default value names it and OpenWithProgids lists it.\n" % (
        ext,
        progid,
        ROOT_LONG_NAMES[root],
    )


def association_question(root, ext, named, progid):
    return "%s\\%s names %s. Do you want it to name %s instead? (y/n): " % (
        ROOT_LONG_NAMES[root],
        key(ext),
        named,
        progid,
    )


ASSOCIATION_CANCELLED = "Association cancelled.\n"


def progid_nowhere(progid, root="HKCU"):
    other = {"HKCU": "HKLM", "HKLM": "HKCU"}[root]
    return "Error: ProgID %s is registered in neither %s nor %s; associate an existing ProgID.\n" % (
        progid,
        ROOT_LONG_NAMES[root],
        ROOT_LONG_NAMES[other],
    )


def invalid_extension(ext):
    return (
        "Error: Invalid extension '%s': it must begin with a dot, have a name after it and hold no backslash.\n" % ext
    )


def default_cleared(ext, progid, root="HKCU"):
    return "Cleared the default value of %s\\%s, which named %s.\n" % (ROOT_LONG_NAMES[root], key(ext), progid)


def unlisted(ext, progid, root="HKCU"):
    return "Removed %s from %s\\%s\\OpenWithProgids.\n" % (progid, ROOT_LONG_NAMES[root], key(ext))


def unassociated(ext, progid, root="HKCU"):
    return "Successfully unassociated %s from %s in %s.\n" % (ext, progid, ROOT_LONG_NAMES[root])


def default_not_naming(ext, progid, root="HKCU"):
    return "The default value of %s\\%s does not name %s.\n" % (ROOT_LONG_NAMES[root], key(ext), progid)


def not_listed(ext, progid, root="HKCU"):
    return "%s\\%s\\OpenWithProgids does not list %s.\n" % (ROOT_LONG_NAMES[root], key(ext), progid)


NOTHING_CHANGED = "Nothing was changed.\n"


def loose_extension(ext, progid, pieces, mend, root="HKCU"):
    """The note after a command left an extension naming a ProgID registered nowhere."""
    return "Note: %s in %s still names %s (%s), which is registered in neither root; to mend it: %s\n" % (
        ext,
        ROOT_LONG_NAMES[root],
        progid,
        pieces,
        mend,
    )


def renamed_extension(ext, progid, pieces, new_name, mend, root="HKCU"):
    """The note after a rename left an extension naming the old name."""
    return "Note: %s in %s still names %s (%s), which is now %s; to mend it: %s\n" % (
        ext,
        ROOT_LONG_NAMES[root],
        progid,
        pieces,
        new_name,
        mend,
    )
