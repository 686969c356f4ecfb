#!/usr/bin/env python3
"""The export, end to end under Wine: a round trip through Wine's own
importer must give back every value with its type and bytes."""
import os
import random
import re
import subprocess

import harness
from harness import (
    key,
    raw,
    sz,
    dword,
    expand_sz,
    utf16,
    REG_BINARY,
    REG_DWORD,
    REG_EXPAND_SZ,
    REG_MULTI_SZ,
    REG_QWORD,
    REG_SZ,
)
from messages import export_not_written, export_source_missing, exported

REG_NONE = 0
HEADER = "Windows Registry Editor Version 5.00\r\n\r\n"
LONG_KEY = "\\".join(["L" * 255] * 3)  # its paths are longer than 511 units

BACKUP_VALUES = {
    "quoted": sz('say "hi" to C:\\dir\\'),
    "tab and more": sz("a\tb \u00dcn\u00ef\u20ac\U0001F600 =@[]"),
    "lone surrogate": sz("x\udc00y"),
    "just a terminator": sz(""),
    "empty string": raw(REG_SZ, b""),
    "inner nul": raw(REG_SZ, utf16("a\0b\0")),
    "two terminators": raw(REG_SZ, utf16("ab\0\0")),
    "line ends": sz("one\r\ntwo\nthree\r"),
    "C:\\Program Files\\app.exe": sz("a name that is a path"),
    'q"uote\\': dword(1),
    "dword": dword(0xDEADBEEF),
    "dword of 8 bytes": raw(REG_DWORD, bytes(range(1, 9))),
    "dword of 2 bytes": raw(REG_DWORD, b"\x01\x02"),
    "dword of 0 bytes": raw(REG_DWORD, b""),
    "binary of 0 bytes": raw(REG_BINARY, b""),
    "binary of 1 MB": raw(REG_BINARY, random.Random(3).randbytes(1 << 20)),
    "expand": expand_sz("%PATH%;C:\\x"),
    "expand empty": raw(REG_EXPAND_SZ, b""),
    "multi": raw(REG_MULTI_SZ, utf16("a\0bc\0\0")),
    "qword": raw(REG_QWORD, bytes(range(8))),
    "none": raw(REG_NONE, b""),
    "none with data": raw(REG_NONE, b"\x00\x01\xff"),
    "odd type": raw(0x12345678, b"\x01"),
    "largest type": raw(0xFFFFFFFF, b""),
    "N" * 16383: sz("the longest name"),
    "lone \ud800 in a name": dword(2),
}


def backup_tree(base):
    """The ProgID of the worked example with every type and awkward data."""
    return {
        base: {
            "": sz("Kve Document"),
            "Flags": dword(0x12C),
            "Icon": expand_sz("%SystemRoot%\\foo.ico"),
            "Data": raw(REG_BINARY, b"\x01\xab\xff"),
        },
        base + "\\shell\\open\\command": {"": sz('"C:\\Tools\\foo.exe" "%1"')},
        base + "\\Values": BACKUP_VALUES,
        base + "\\Defaults\\Dword": {"": dword(5)},
        base + "\\Defaults\\Dword of 8 bytes": {"": raw(REG_DWORD, bytes(8))},
        base + "\\Defaults\\Binary": {"": raw(REG_BINARY, b"\x01")},
        base + "\\Defaults\\Expand": {"": expand_sz("x")},
        base + "\\Defaults\\None": {"": raw(REG_NONE, b"")},
        base + "\\Defaults\\Empty string": {"": raw(REG_SZ, b"")},
        base + "\\br[ack]et": {"": sz("]")},
        base + '\\quo"te = @': {"": sz("x")},
        base + "\\\u00dcn\u00ef\U0001F600": {"v": sz("x")},
        base + "\\" + LONG_KEY: {"deep": sz("beyond 511 units")},
    }


# String data that Wine's importer cannot give back (it adds a terminator
# to hex(1), hex(2) and hex(7) data that has none): created exactly, and
# checked through the file's lines instead.
UNTERMINATED = {
    "odd length": (raw(REG_SZ, b"abc"), '"odd length"=hex(1):61,62,63'),
    "no terminator": (raw(REG_SZ, utf16("ab")), '"no terminator"=hex(1):61,00,62,00'),
    "expand without terminator": (
        raw(REG_EXPAND_SZ, utf16("%x%")),
        '"expand without terminator"=hex(2):25,00,78,00,25,00',
    ),
    "": (raw(REG_MULTI_SZ, b"a\0b"), "@=hex(7):61,00,62"),
}


def fnv1a_32(progid):
    value = 0x811C9DC5
    for byte in progid.encode("utf-16-le", "surrogatepass"):
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return value


def export_file_name(root, progid):
    """The file name rule of the README, written apart from the tool's code:
    at most 255 UTF-16 units, always ending in .reg."""
    name = root + "_" + re.sub(r'[\\/:*?"<>|\x00-\x1f]', "_", progid)
    units = name.encode("utf-16-le", "surrogatepass")
    if len(units) // 2 + 4 <= 255:
        return name + ".reg"
    keep = 255 - 9 - 4
    if 0xD800 <= int.from_bytes(units[2 * keep - 2 : 2 * keep], "little") <= 0xDBFF:
        keep -= 1
    return units[: 2 * keep].decode("utf-16-le", "surrogatepass") + "~%08x.reg" % fnv1a_32(progid)


class Export(harness.WineTestCase):
    def assert_same_tree(self, actual, expected):
        self.assertEqual(harness.tree_differences(actual, expected), [])

    def export(self, root, progid, file_name):
        """Exports and returns the file's lines; checks its encoding on the way."""
        status, out = self.wine.kelvarin("export", root, progid)
        self.assertEqual((status, out), (0, exported(progid, file_name, root).encode("utf-8", "surrogatepass")))
        with open(os.path.join(self.wine.work, file_name), "rb") as file:
            data = file.read()
        self.assertEqual(data[:2], b"\xff\xfe")
        text = data[2:].decode("utf-16-le", "surrogatepass")
        self.assertTrue(text.startswith(HEADER))
        for unit in "\r\n":
            self.assertNotIn(unit, text.replace("\r\n", ""), "every line end is CR LF")
        return text.split("\r\n")

    def reimport(self, root, base, file_name):
        self.wine.reg("delete", "%s\\%s" % (root, base), "/f")
        self.assertIsNone(self.wine.regdump(root, base))
        self.wine.reg("import", harness.windows_path(os.path.join(self.wine.work, file_name)))

    def test_round_trip_through_the_importer_restores_every_value(self):
        for root in ["HKCU", "HKLM"]:
            with self.subTest(root=root):
                base = key("Kve.Backup")
                tree = backup_tree(base)
                self.wine.reg_import(root, tree)
                exact = {name: value for name, (value, _) in UNTERMINATED.items()}
                self.wine.write_exact(root, {base + "\\Unterminated": exact})
                before = self.wine.regdump(root, base)
                self.assert_same_tree(before, harness.dump_of(base, dict(tree, **{base + "\\Unterminated": exact})))

                lines = self.export(root, "Kve.Backup", root + "_Kve.Backup.reg")
                for _, line in UNTERMINATED.values():
                    self.assertIn(line, lines)
                self.assertIn("[%s\\%s\\%s]" % (harness.ROOT_LONG_NAMES[root], base, LONG_KEY), lines)

                self.reimport(root, base, root + "_Kve.Backup.reg")
                after = self.wine.regdump(root, base)
                del before["Unterminated"], after["Unterminated"]
                self.assert_same_tree(after, before)

    def test_file_stays_in_the_current_directory(self):
        self.wine.reg_add("HKCU\\" + key("..\\..\\evil"), "v", "x")
        around = [os.path.dirname(self.wine.work), os.path.dirname(os.path.dirname(self.wine.work))]
        before = set(os.listdir(self.wine.work))
        self.export("HKCU", "..\\..\\evil", "HKCU_.._.._evil.reg")
        self.assertEqual(set(os.listdir(self.wine.work)) - before, {"HKCU_.._.._evil.reg"})
        for folder in around:
            self.assertEqual([name for name in os.listdir(folder) if "evil" in name], [])

    def test_tree_of_500_levels(self):
        base = key("Kve.Deep")
        path = base + "\\d" * 499
        self.wine.write_exact("HKCU", {path: {"": dword(500)}})
        lines = self.export("HKCU", "Kve.Deep", "HKCU_Kve.Deep.reg")
        key_lines = [line for line in lines if line.startswith("[")]
        expected = ["[HKEY_CURRENT_USER\\%s%s]" % (base, "\\d" * depth) for depth in range(500)]
        self.assertEqual(key_lines, expected)
        self.reimport("HKCU", base, "HKCU_Kve.Deep.reg")
        self.assert_same_tree(self.wine.regdump("HKCU", base), harness.dump_of(base, {path: {"": dword(500)}}))

    def test_missing_progid_leaves_an_existing_file_untouched(self):
        name = os.path.join(self.wine.work, "HKLM_Kve.Missing.reg")
        with open(name, "wb") as file:
            file.write(b"keep")
        status, out = self.wine.kelvarin("export", "HKLM", "Kve.Missing")
        self.assertEqual((status, out), (2, export_source_missing("HKLM", "Kve.Missing").encode()))
        with open(name, "rb") as file:
            self.assertEqual(file.read(), b"keep")

    def test_two_long_progids_give_two_files_that_both_import(self):
        shared = "Kve.Long." + "L" * 241
        progids = [shared + "AAAAA", shared + "BBBBB"]
        names = [export_file_name("HKCU", progid) for progid in progids]
        self.assertEqual([len(progid) for progid in progids], [255, 255])
        self.assertNotEqual(names[0], names[1])
        before = set(os.listdir(self.wine.work))
        for progid, name in zip(progids, names):
            self.wine.write_exact("HKCU", {key(progid): {"": sz(progid[-5:])}, key(progid) + "\\sub": {"d": dword(7)}})
            self.assertTrue(name.endswith(".reg") and len(name) <= 255, name)
            self.export("HKCU", progid, name)
        self.assertEqual(set(os.listdir(self.wine.work)) - before, set(names))
        for progid in progids:
            self.wine.reg("delete", "HKCU\\" + key(progid), "/f")
        for progid, name in zip(progids, names):
            self.wine.reg("import", harness.windows_path(os.path.join(self.wine.work, name)))
        for progid in progids:
            self.assertEqual(
                self.wine.regdump("HKCU", key(progid)), {"": {"": sz(progid[-5:])}, "sub": {"d": dword(7)}}
            )

    def test_printed_name_is_the_file_created(self):
        progids = [
            "Kve.Dot.",
            "Kve.Blanks. . ",
            "Kve.Colon:",
            "Kve.Star*",
            "Kve." + "d" * 232 + "." + "e" * 19,  # the cut keeps the dot last
            "Kve." + "b" * 232 + " " + "e" * 19,  # and here a blank
            "Kve." + "s" * 232 + "\U0001F600" + "e" * 18,  # the cut falls inside a surrogate pair
        ]
        for progid in progids:
            with self.subTest(progid=progid[:40]):
                name = export_file_name("HKCU", progid)
                self.wine.write_exact("HKCU", {key(progid): {"": sz("x")}})
                before = set(os.listdir(self.wine.work))
                self.export("HKCU", progid, name)
                self.assertEqual(set(os.listdir(self.wine.work)) - before, {name})
                os.unlink(os.path.join(self.wine.work, name))

    def run_in(self, folder, *args):
        status, out, _ = harness.run_captured(["wine", self.wine.kelvarin_path()] + list(args), self.wine.env, folder)
        return status, harness.lf_lines(out)

    def test_export_in_system32_goes_where_64_bit_tools_look(self):
        # An elevated prompt starts in C:\Windows\System32, which WOW64 sends to SysWOW64.
        system32, syswow64 = (os.path.join(self.wine.prefix, "drive_c", "windows", f) for f in ("system32", "syswow64"))
        if not os.path.isdir(syswow64):
            self.skipTest("only a 64-bit prefix redirects System32")
        self.wine.write_exact("HKCU", {key("Kve.System"): {"": sz("x")}})
        name = "HKCU_Kve.System.reg"
        self.assertEqual(
            self.run_in(system32, "export", "HKCU", "Kve.System"), (0, exported("Kve.System", name).encode())
        )
        self.assertTrue(os.path.isfile(os.path.join(system32, name)))
        self.assertFalse(os.path.exists(os.path.join(syswow64, name)))

    def test_full_disk_keeps_the_older_file(self):
        folder = os.path.join(self.wine.root, "small disk")
        if not harness.mount_small_disk(folder):
            self.skipTest("mounting a tmpfs needs root")
        self.addCleanup(subprocess.call, ["umount", folder])
        base = key("Kve.Full")
        self.wine.write_exact("HKCU", {base: {"": sz("small")}})
        name = "HKCU_Kve.Full.reg"
        with open(os.path.join(folder, name), "wb") as file:
            file.write(b"an older export")
        self.assertEqual(self.run_in(folder, "export", "HKCU", "Kve.Full"), (0, exported("Kve.Full", name).encode()))
        with open(os.path.join(folder, name), "rb") as file:
            good = file.read()
        self.assertTrue(good.startswith(b"\xff\xfe"))
        self.wine.write_exact("HKCU", {base: {"big": raw(REG_BINARY, bytes(64 * 1024))}})
        self.assertEqual(
            self.run_in(folder, "export", "HKCU", "Kve.Full"),
            (2, export_not_written(name, 112).encode()),
        )
        self.assertEqual(os.listdir(folder), [name])
        with open(os.path.join(folder, name), "rb") as file:
            self.assertEqual(file.read(), good)

    def test_folder_in_the_way_of_the_file_is_reported(self):
        self.wine.write_exact("HKCU", {key("Kve.Folder"): {"": sz("x")}})
        os.mkdir(os.path.join(self.wine.work, "HKCU_Kve.Folder.reg"))
        before = sorted(os.listdir(self.wine.work))
        self.assertEqual(
            self.wine.kelvarin("export", "HKCU", "Kve.Folder"),
            (2, export_not_written("HKCU_Kve.Folder.reg", 5).encode()),
        )
        self.assertEqual(sorted(os.listdir(self.wine.work)), before)
        self.assertTrue(os.path.isdir(os.path.join(self.wine.work, "HKCU_Kve.Folder.reg")))


if __name__ == "__main__":
    harness.main()
