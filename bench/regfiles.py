"""The registries the benchmark imports, written as .reg files.

progids_reg(n): N ProgIDs below HKCU\\Software\\Classes, each with a default
value, DefaultIcon and shell\\open\\command, REG_SZ and REG_EXPAND_SZ mixed.
One in a hundred matches SEARCH_TERM: half by name, half by open command.

tree_reg(root, progid, shape): one ProgID's tree of the shape given
(TreeShape: 10 values per key in groups of a key and 99 keys below it, one
value per key so, N subkeys of the ProgID's own key, or N values in that
key alone; values of every common type); tree_image(...) is the same tree
as the limit probe's image (bench/tree_limit.cpp), created without any
parsing.

classes_reg(n): N ProgIDs below HKCU\\Software\\Classes for show and check,
each with a default value, DefaultIcon and the verbs open and edit, their
programs and icons a few distinct files, one ProgID in CLASSES_BROKEN with a
missing program; N extensions, each naming one ProgID in its default
value and another in OpenWithProgids, one in CLASSES_BROKEN naming a ProgID
that is not there; a few programs below Applications; and N extensions
below the user's Explorer FileExts, each with a ProgID in OpenWithProgids,
two program names in OpenWithList and a UserChoice, one in CLASSES_BROKEN
naming a ProgID that is not there.

backup_file(index): the name and bytes of a backup of BACKUP_FOLDER_SIZES'
folders, as Kelvarin saves one (the header, its record, the tree), of a
ProgID's or an extension's key, one in BACKUP_LARGE a large tree.

extension_reg(ext, tree): a .reg file that removes the extension's key and
makes it anew with `tree` ({relative path: {name: (type, bytes)}}).

big_value_image(root, progid, size): one ProgID with one REG_BINARY value of
`size` bytes, as a probe image; big_value_data(size) is its data.
"""
import struct

SEARCH_TERM = "needle"
TREE_PROGID = "Bench.Tree"
TREE_ITEMS_PER_GROUP = 99
VALUES_PER_KEY = 10
# Every group and every item below it holds VALUES_PER_KEY values.
VALUES_PER_GROUP = (1 + TREE_ITEMS_PER_GROUP) * VALUES_PER_KEY
CLASSES_BROKEN = 1000
BIG_VALUE_NAME = "Blob"

REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD = 0, 1, 2, 3, 4, 7, 11
LONG_ROOTS = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}


def _hex(data):
    return ",".join("%02x" % byte for byte in data)


def _utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def _quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def _name(name):
    return "@" if name == "" else _quoted(name)


def _value_line(name, value_type, data):
    if value_type == REG_SZ:
        return "%s=%s" % (_name(name), _quoted(data))
    if value_type == REG_DWORD:
        return "%s=dword:%08x" % (_name(name), data)
    if value_type == REG_BINARY:
        return "%s=hex:%s" % (_name(name), _hex(data))
    if value_type in (REG_EXPAND_SZ, REG_MULTI_SZ):
        raw = _utf16z(data) if value_type == REG_EXPAND_SZ else b"".join(_utf16z(item) for item in data) + b"\0\0"
        return "%s=hex(%x):%s" % (_name(name), value_type, _hex(raw))
    return "%s=hex(%x):%s" % (_name(name), value_type, _hex(data))


def _file_bytes(lines):
    text = "\r\n".join(["Windows Registry Editor Version 5.00", ""] + lines) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


def progid_name(index):
    return ("Bench.Needle%05d" if index % 200 == 0 else "Bench.Doc%05d") % index


def progid_matches(index):
    return index % 100 == 0


def _progid_lines(index):
    base = "[HKEY_CURRENT_USER\\Software\\Classes\\%s" % progid_name(index)
    app = "needle" if index % 200 == 100 else "app%05d" % index
    if index % 2 == 0:
        icon = (REG_EXPAND_SZ, "%%SystemRoot%%\\system32\\imageres.dll,-%d" % (index % 300))
        command = (REG_SZ, '"C:\\Program Files\\Bench\\%s.exe" "%%1"' % app)
    else:
        icon = (REG_SZ, "C:\\Program Files\\Bench\\icons.dll,%d" % (index % 300))
        command = (REG_EXPAND_SZ, '"%%ProgramFiles%%\\Bench\\%s.exe" /open "%%1"' % app)
    return [
        base + "]",
        _value_line("", REG_SZ, "Bench document %d" % index),
        "",
        base + "\\DefaultIcon]",
        _value_line("", *icon),
        "",
        base + "\\shell\\open\\command]",
        _value_line("", *command),
        "",
    ]


def progids_reg(stop, start=0):
    """The ProgIDs numbered start to stop - 1."""
    lines = []
    for index in range(start, stop):
        lines += _progid_lines(index)
    return _file_bytes(lines)


def expected_matches(count):
    return sum(1 for index in range(count) if progid_matches(index))


def _tree_values(serial):
    return [
        ("", REG_SZ, "Bench tree key %d" % serial),
        ("Name", REG_SZ, "Item number %d of the benchmark tree" % serial),
        ("Path", REG_SZ, "C:\\Program Files\\Bench\\data\\item%05d.dat" % serial),
        ("Icon", REG_EXPAND_SZ, "%%SystemRoot%%\\system32\\shell32.dll,-%d" % (serial % 250)),
        ("Home", REG_EXPAND_SZ, "%%USERPROFILE%%\\Documents\\Bench\\%05d" % serial),
        ("Flags", REG_DWORD, serial * 2654435761 % 2**32),
        ("Order", REG_DWORD, serial),
        ("Data", REG_BINARY, bytes((serial * 7 + i) % 256 for i in range(24))),
        ("Verbs", REG_MULTI_SZ, ["open", "edit", "print %d" % serial]),
        ("Stamp", REG_QWORD, struct.pack("<Q", serial * 1000003)),
    ]


class TreeShape:
    """A tree's shape: `kind` is "tree" (groups of a key and 99 keys below
    it, VALUES_PER_KEY values each), "thin" (the same keys, one value
    each), "wide" (`size` subkeys of the ProgID's own key, one value each)
    or "flat" (`size` values in the ProgID's own key); `size` counts
    values for tree and thin and flat, keys for wide."""

    NOUNS = {
        "tree": "10 values per key",
        "thin": "one value per key",
        "wide": "one key's subkeys, one value each",
        "flat": "one key's values",
    }

    def __init__(self, kind, size):
        self.kind, self.size = kind, size
        per_key = VALUES_PER_KEY if kind == "tree" else 1
        self.subkeys = 0 if kind == "flat" else size // per_key
        self.values = size

    def name(self):
        return "%s %s" % (self.kind, "{:,}".format(self.size))

    def keys(self):
        """(relative key path, its values) of the ProgID's key ("") and
        every key below it, parents first."""
        if self.kind == "flat":
            values = []
            for serial in range(self.size):
                name, value_type, data = _tree_values(serial)[serial % VALUES_PER_KEY]
                values.append(("%s%06d" % (name or "Default", serial), value_type, data))
            yield "", values
            return
        yield "", []
        if self.kind == "wide":
            for serial in range(self.subkeys):
                yield "Item%06d" % serial, [_tree_values(serial)[serial % VALUES_PER_KEY]]
            return
        groups = self.subkeys // (1 + TREE_ITEMS_PER_GROUP)
        serial = 0
        for group in range(groups):
            for path in ["Group%03d" % group] + [
                "Group%03d\\Item%03d" % (group, item) for item in range(TREE_ITEMS_PER_GROUP)
            ]:
                values = _tree_values(serial)
                yield path, values if self.kind == "tree" else [values[serial % VALUES_PER_KEY]]
                serial += 1


def tree_reg(root="HKCU", progid=TREE_PROGID, shape=TreeShape("tree", 10000)):
    top = "[%s\\Software\\Classes\\%s" % (LONG_ROOTS[root], progid)
    lines = []
    for path, values in shape.keys():
        lines.append("%s%s]" % (top, "\\" + path if path else ""))
        lines += [_value_line(*value) for value in values]
        lines.append("")
    return _file_bytes(lines)


def _raw(value_type, data):
    """A value's bytes as the importer stores them."""
    if value_type == REG_SZ:
        return _utf16z(data)
    if value_type == REG_DWORD:
        return struct.pack("<I", data)
    if value_type == REG_EXPAND_SZ:
        return _utf16z(data)
    if value_type == REG_MULTI_SZ:
        return b"".join(_utf16z(item) for item in data) + b"\0\0"
    return bytes(data)


def _image_key(root, path):
    units = path.encode("utf-16-le")
    return struct.pack("<III", 1, 1 if root == "HKLM" else 0, len(units) // 2) + units


def _image_value(name, value_type, data):
    units = name.encode("utf-16-le")
    return struct.pack("<II", 2, len(units) // 2) + units + struct.pack("<II", value_type, len(data)) + data


def tree_image(root="HKCU", progid=TREE_PROGID, shape=TreeShape("tree", 10000)):
    top = "Software\\Classes\\" + progid
    parts = []
    for path, values in shape.keys():
        parts.append(_image_key(root, top + ("\\" + path if path else "")))
        parts += [_image_value(name, value_type, _raw(value_type, data)) for name, value_type, data in values]
    return b"".join(parts)


def big_value_data(size):
    import random

    return random.Random(size).randbytes(size)


def big_value_image(root, progid, size):
    return _image_key(root, "Software\\Classes\\" + progid) + _image_value(
        BIG_VALUE_NAME, REG_BINARY, big_value_data(size)
    )


# ---------------------------------------------------------------- show and check

CLASSES_PROGRAMS = (
    "%SystemRoot%\\system32\\notepad.exe",
    "C:\\windows\\regedit.exe",
    "%SystemRoot%\\system32\\cmd.exe",
    "C:\\windows\\system32\\winver.exe",
)
CLASSES_ICONS = ("%SystemRoot%\\system32\\shell32.dll", "C:\\windows\\system32\\comctl32.dll")
MISSING_PROGRAM = "C:\\Program Files\\Bench\\missing.exe"


def classes_progid(index):
    return "Bench.Cls%05d" % index


def classes_extension(index):
    return ".bx%05d" % index


def _classes_progid_lines(index):
    base = "[HKEY_CURRENT_USER\\Software\\Classes\\%s" % classes_progid(index)
    program = CLASSES_PROGRAMS[index % len(CLASSES_PROGRAMS)]
    if index % CLASSES_BROKEN == CLASSES_BROKEN // 2:
        program = MISSING_PROGRAM
    editor = CLASSES_PROGRAMS[(index + 1) % len(CLASSES_PROGRAMS)]
    icon = "%s,-%d" % (CLASSES_ICONS[index % len(CLASSES_ICONS)], index % 200)
    return [
        base + "]",
        _value_line("", REG_SZ, "Bench class %d" % index),
        "",
        base + "\\DefaultIcon]",
        _value_line("", REG_EXPAND_SZ, icon),
        "",
        base + "\\shell\\open\\command]",
        _value_line("", REG_EXPAND_SZ, '"%s" "%%1"' % program),
        "",
        base + "\\shell\\edit\\command]",
        _value_line("", REG_EXPAND_SZ, '"%s" /edit "%%1"' % editor),
        "",
    ]


def _classes_extension_lines(index, progids):
    base = "[HKEY_CURRENT_USER\\Software\\Classes\\%s" % classes_extension(index)
    named = classes_progid(2 * index % progids)
    if index % CLASSES_BROKEN == CLASSES_BROKEN // 4:
        named = "Bench.Gone%05d" % index
    return [
        base + "]",
        _value_line("", REG_SZ, named),
        "",
        base + "\\OpenWithProgids]",
        _value_line(classes_progid((2 * index + 1) % progids), REG_BINARY, b""),
        "",
    ]


FILE_EXTS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"


def classes_application(index):
    return "benchapp%d.exe" % index


def _classes_application_lines():
    lines = []
    for index, program in enumerate(CLASSES_PROGRAMS):
        base = "[HKEY_CURRENT_USER\\Software\\Classes\\Applications\\%s" % classes_application(index)
        lines += [base + "\\shell\\open\\command]", _value_line("", REG_EXPAND_SZ, '"%s" "%%1"' % program), ""]
    return lines


def _file_ext_lines(index, progids):
    base = "[%s\\%s" % (FILE_EXTS, classes_extension(index))
    listed = classes_progid((3 * index) % progids)
    if index % CLASSES_BROKEN == 3 * CLASSES_BROKEN // 4:
        listed = "Bench.Lost%05d" % index
    return [
        base + "\\OpenWithProgids]",
        _value_line(listed, REG_NONE, b""),
        "",
        base + "\\OpenWithList]",
        _value_line("a", REG_SZ, classes_application(index % len(CLASSES_PROGRAMS))),
        _value_line("b", REG_SZ, "notepad.exe"),
        _value_line("MRUList", REG_SZ, "ab"),
        "",
        base + "\\UserChoice]",
        _value_line("ProgId", REG_SZ, classes_progid(index % progids)),
        "",
    ]


def classes_reg(stop, start=0):
    """ProgIDs, extensions and FileExts entries start to stop - 1; the
    programs below Applications with the first."""
    lines = _classes_application_lines() if start == 0 else []
    for index in range(start, stop):
        lines += _classes_progid_lines(index)
    for index in range(start, stop):
        lines += _classes_extension_lines(index, stop)
    for index in range(start, stop):
        lines += _file_ext_lines(index, stop)
    return _file_bytes(lines)


def classes_problems(count):
    """The problems check finds in classes_reg(count)."""
    return sum(
        (i % CLASSES_BROKEN == CLASSES_BROKEN // 2)
        + (i % CLASSES_BROKEN == CLASSES_BROKEN // 4)
        + (i % CLASSES_BROKEN == 3 * CLASSES_BROKEN // 4)
        for i in range(count)
    )


# ---------------------------------------------------------------- backups and extensions

BACKUP_LARGE = 50
HEADER = "Windows Registry Editor Version 5.00"


def backup_key(index):
    """The key a backup of the folder holds: a ProgID's, or (every other
    one) an extension's, as associate and unassociate save them."""
    return ".bk%05d" % index if index % 2 else "Bench.Bk%05d" % index


def backup_command(index):
    verb = ("delete", "associate", "delete", "unassociate")[index % 4]
    if index % 2:
        return "kelvarin %s HKCU %s Bench.Bk%05d" % (verb, backup_key(index), index)
    return "kelvarin %s HKCU %s" % (verb, backup_key(index))


def backup_saved(index):
    """Its time: one backup a minute from 2026-01-01 00:00, numbers in turn."""
    minutes = index
    day, minutes = divmod(minutes, 24 * 60)
    return (2026, 1 + day // 28, 1 + day % 28, minutes // 60, minutes % 60, 0, index % 1000)


def backup_file(index):
    """(file name, bytes) of backup number `index`."""
    year, month, day, hour, minute, second, milli = backup_saved(index)
    key = backup_key(index)
    base = "[HKEY_CURRENT_USER\\Software\\Classes\\%s" % key
    lines = [
        HEADER,
        "; Kelvarin backup",
        "; Saved: %04d-%02d-%02d %02d:%02d:%02d.%03d" % (year, month, day, hour, minute, second, milli),
        "; Command: " + backup_command(index),
        "",
        base + "]",
    ]
    if key.startswith("."):
        lines += [
            _value_line("", REG_SZ, "Bench.Other%05d" % index),
            _value_line("Content Type", REG_SZ, "application/x-bench"),
            "",
            base + "\\OpenWithProgids]",
            '"Bench.Other%05d"=hex(0):' % index,
            "",
        ]
    else:
        lines += _progid_lines(index)[1:]
        items = 100 if index % BACKUP_LARGE == 0 else 0
        for item in range(items):
            lines += ["%s\\Item%04d]" % (base, item)] + [_value_line(*value) for value in _tree_values(item)[:5]] + [""]
    lines = [line.replace("[HKEY_CURRENT_USER\\Software\\Classes\\%s" % progid_name(index), base) for line in lines]
    name = "%04d%02d%02d-%02d%02d%02d-%03d_HKCU_%s.reg" % (year, month, day, hour, minute, second, milli, key)
    text = "\r\n".join(lines) + "\r\n"
    return name, b"\xff\xfe" + text.encode("utf-16-le")


def extension_reg(ext, tree):
    """The extension's key removed, then made with `tree`."""
    key = "HKEY_CURRENT_USER\\Software\\Classes\\%s" % ext
    lines = ["[-%s]" % key, ""]
    for path, values in tree.items():
        lines.append("[%s]" % (key + ("\\" + path if path else "")))
        for name, (value_type, data) in values.items():
            lines.append("%s=hex(%x):%s" % (_name(name), value_type, _hex(data)))
        lines.append("")
    return _file_bytes(lines)
