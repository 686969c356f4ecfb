"""delete of a ProgID with and without 10,000 extensions in the user's
classes key: the notes on extensions left naming it cost one pass over the
extensions, so the difference is that pass and no more."""
import regfiles
from regfiles import REG_SZ

PROGID = "Bench.Noted"
EXTENSIONS = 10000


def progid_reg():
    """The ProgID deleted in each run: a default value and an open verb."""
    key = "[HKEY_CURRENT_USER\\Software\\Classes\\%s" % PROGID
    return regfiles._file_bytes(
        [
            key + "]",
            regfiles._value_line("", REG_SZ, "Noted document"),
            "",
            key + "\\shell\\open\\command]",
            regfiles._value_line("", REG_SZ, "notepad.exe %1"),
            "",
        ]
    )


def extensions_reg(count=EXTENSIONS):
    """`count` extensions, each naming a ProgID of its own in its default
    value and OpenWithProgids; the last one names PROGID, so that one note
    is printed."""
    lines = []
    for index in range(count):
        named = PROGID if index == count - 1 else "Bench.Other%05d" % index
        key = "[HKEY_CURRENT_USER\\Software\\Classes\\.bn%05d" % index
        lines += [key + "]", regfiles._value_line("", REG_SZ, named), ""]
        lines += [key + "\\OpenWithProgids]", '"%s"=hex(0):' % named, ""]
    return regfiles._file_bytes(lines)
