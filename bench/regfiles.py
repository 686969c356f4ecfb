"""The registries the benchmark imports, written as .reg files.

progids_reg(n): N ProgIDs below HKCU\\Software\\Classes, each with a default
value, DefaultIcon and shell\\open\\command, REG_SZ and REG_EXPAND_SZ mixed.
One in a hundred matches SEARCH_TERM: half by name, half by open command.

tree_reg(root, progid): one ProgID whose tree holds TREE_VALUES values in
TREE_SUBKEYS subkeys, of every common type.
"""
import struct

SEARCH_TERM = "needle"
TREE_PROGID = "Bench.Tree"
TREE_GROUPS = 10
TREE_ITEMS_PER_GROUP = 99
VALUES_PER_KEY = 10
# Every group and every item below it holds VALUES_PER_KEY values.
TREE_SUBKEYS = TREE_GROUPS * (1 + TREE_ITEMS_PER_GROUP)
TREE_VALUES = TREE_SUBKEYS * VALUES_PER_KEY

REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD = 1, 2, 3, 4, 7, 11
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
        raw = _utf16z(data) if value_type == REG_EXPAND_SZ else \
            b"".join(_utf16z(item) for item in data) + b"\0\0"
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
        base + "]", _value_line("", REG_SZ, "Bench document %d" % index), "",
        base + "\\DefaultIcon]", _value_line("", *icon), "",
        base + "\\shell\\open\\command]", _value_line("", *command), "",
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
        ("Flags", REG_DWORD, serial * 2654435761 % 2 ** 32),
        ("Order", REG_DWORD, serial),
        ("Data", REG_BINARY, bytes((serial * 7 + i) % 256 for i in range(24))),
        ("Verbs", REG_MULTI_SZ, ["open", "edit", "print %d" % serial]),
        ("Stamp", REG_QWORD, struct.pack("<Q", serial * 1000003)),
    ]


def _tree_keys():
    """Relative key paths of the tree below the ProgID, parents first."""
    keys = []
    for group in range(TREE_GROUPS):
        keys.append("Group%02d" % group)
        for item in range(TREE_ITEMS_PER_GROUP):
            keys.append("Group%02d\\Item%03d" % (group, item))
    return keys


def tree_reg(root="HKCU", progid=TREE_PROGID):
    top = "[%s\\Software\\Classes\\%s" % (LONG_ROOTS[root], progid)
    lines = [top + "]", ""]
    for serial, path in enumerate(_tree_keys()):
        lines.append("%s\\%s]" % (top, path))
        lines += [_value_line(*value) for value in _tree_values(serial)]
        lines.append("")
    return _file_bytes(lines)
