#!/usr/bin/env python3
"""restore, end to end under Wine: a file's tree written back exactly, the
question before an existing ProgID is replaced, the strict reader's
refusals that change nothing, and the administrator gate of an HKLM file."""
import os
import random
import re

import harness
from fixtures.progid_trees import every_type, every_type_and_name, large
from harness import CLASSES, key, raw, sz, dword, utf16, REG_BINARY, REG_SZ
from messages import (
    KEY_LINE_TOO_LONG,
    MODIFY_GATE,
    RESTORE_CANCELLED,
    RESTORE_REFUSED_END,
    backup_saved,
    backup_saved_pattern,
    deleted,
    exported,
    key_outside_classes,
    question,
    restore_refused_start,
    restored,
)

ROOTS = ["HKCU", "HKLM"]
RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
HEADER = "Windows Registry Editor Version 5.00"
BACKUPS_OFF = {"KELVARIN_BACKUPS": "off"}


def crafted_lines(progid):
    """A valid file's lines for a small HKCU ProgID; rows below spoil one line."""
    base = "HKEY_CURRENT_USER\\" + key(progid)
    return [HEADER, "", "[%s]" % base, '@="crafted"', "", "[%s\\shell]" % base, '"n"=dword:00000001', ""]


def file_bytes(lines, bom=True):
    return (b"\xff\xfe" if bom else b"") + utf16("\r\n".join(lines) + "\r\n")


class Restore(harness.WineTestCase):
    def classes_of_both_roots(self):
        return {root: self.wine.regdump(root, CLASSES) for root in ROOTS}

    def assert_same_roots(self, before):
        for root in ROOTS:
            self.assertEqual(harness.tree_differences(self.wine.regdump(root, CLASSES), before[root]), [], root)

    def export_file(self, root, progid):
        """Exports the ProgID to the work folder; the file's Windows path."""
        file_name = "%s_%s.reg" % (root, progid)
        self.assert_kelvarin(["export", root, progid], exported(progid, file_name, root))
        return harness.windows_path(os.path.join(self.wine.work, file_name))

    def write_file(self, name, data):
        path = os.path.join(self.wine.work, name)
        with open(path, "wb") as file:
            file.write(data)
        return harness.windows_path(path)

    def backups(self, name):
        """KELVARIN_BACKUPS naming a folder of the work folder."""
        return {"KELVARIN_BACKUPS": harness.windows_path(os.path.join(self.wine.work, name))}

    def test_restores_a_tree_that_is_not_there(self):
        for root in ROOTS:
            with self.subTest(root=root):
                progid = "Kvr.New." + root
                tree = every_type_and_name()
                self.wine.write_progid(root, progid, tree)
                file_name = self.export_file(root, progid)
                self.assert_kelvarin(["delete", root, progid], deleted(progid), env=BACKUPS_OFF)
                before = self.classes_of_both_roots()
                # Nothing exists, so nothing is asked and no backup is saved.
                self.assert_kelvarin(["restore", file_name], restored(progid, file_name, root), env=self.backups("new"))
                self.assertEqual(self.dump_progid(root, progid), tree)
                before[root].update(harness.dump_of(CLASSES, harness.full_paths(key(progid), tree)))
                self.assert_same_roots(before)

    def test_an_existing_progid_follows_the_answer(self):
        progid = "Kvr.Answer"
        old = every_type()
        new = {"": {"": sz("from the file")}, "shell": {"n": dword(2)}}
        self.wine.write_progid("HKCU", progid, new)
        file_name = self.export_file("HKCU", progid)
        self.wine.write_progid("HKCU", progid, old)
        before = self.classes_of_both_roots()
        ask = question(key(progid))
        # No, or the end of input, which ends the question's line.
        for answer, shown in [(b"n\n", ask), (None, ask + "\n")]:
            with self.subTest(answer=answer):
                self.assert_kelvarin(
                    ["restore", file_name], shown + RESTORE_CANCELLED, 3, stdin=answer, env=self.backups("answer")
                )
                self.assert_same_roots(before)
        folder = self.backups("answer")["KELVARIN_BACKUPS"]
        status, out = self.wine.kelvarin("restore", file_name, stdin=b"y\n", env=self.backups("answer"))
        text = out.decode("utf-8", "replace")
        line = re.match(re.escape(ask) + backup_saved_pattern("HKCU", progid, folder), text)
        self.assertIsNotNone(line, text)
        backup = line.group(1)
        self.assertEqual(text, ask + backup_saved("HKCU", progid, backup) + restored(progid, file_name))
        self.assertEqual(status, 0)
        self.assertEqual(self.dump_progid("HKCU", progid), new)
        # The replaced ProgID comes back from its backup.
        self.assert_kelvarin(["restore", backup, "-force"], restored(progid, backup), env=BACKUPS_OFF)
        self.assert_same_roots(before)

    def test_crafted_files_are_refused_and_change_nothing(self):
        progid = "Kvr.Crafted"
        lines = crafted_lines(progid)
        # The ProgID and the Run key exist: a file that got through would change them.
        self.wine.write_progid("HKCU", progid, {"": {"": sz("kept")}})
        self.wine.write_exact("HKLM", {RUN_KEY: {"Kept": sz("kept.exe")}})
        run_before = self.wine.regdump("HKLM", RUN_KEY)

        def spoiled(at, *replacement):
            return lines[:at] + list(replacement) + lines[at + 1 :]

        cut = file_bytes(lines)
        cut = cut[: cut.index(utf16('@="craf')) + len(utf16('@="craf'))]
        run = "[HKEY_LOCAL_MACHINE\\%s]" % RUN_KEY
        cases = [
            # label, file bytes, the line to blame (1-based; None: the file as a whole)
            ("a key outside the ProgID", file_bytes(spoiled(5, "[HKEY_CURRENT_USER\\Software\\Kvr.Crafted]")), 6),
            ("a second ProgID", file_bytes(spoiled(5, "[HKEY_CURRENT_USER\\%s]" % key("Kvr.Second"))), 6),
            ("HKEY_CLASSES_ROOT", file_bytes(spoiled(2, "[HKEY_CLASSES_ROOT\\%s]" % progid)), 3),
            ("the Run key first", file_bytes([HEADER, "", run, '"Kvr"="evil.exe"', ""]), 3),
            ("the Run key later", file_bytes(spoiled(5, run, '"Kvr"="evil.exe"')), 6),
            ("a deletion line", file_bytes(spoiled(2, "[-HKEY_CURRENT_USER\\%s]" % key(progid))), 3),
            ("a deletion line later", file_bytes(spoiled(5, "[-HKEY_CURRENT_USER\\%s\\shell]" % key(progid))), 6),
            ("a value deletion", file_bytes(spoiled(3, "@=-")), 4),
            ("cut in the middle of a line", cut, 4),
            ("no byte-order mark", file_bytes(lines, bom=False), None),
        ]
        before = self.classes_of_both_roots()
        for index, (label, data, line) in enumerate(cases):
            with self.subTest(label):
                file_name = self.write_file("crafted%d.reg" % index, data)
                status, out = self.wine.kelvarin("restore", file_name, "-force", env=self.backups("crafted"))
                text = out.decode("utf-8", "replace")
                start = restore_refused_start(file_name, line)
                self.assertTrue(text.startswith(start) and text.endswith(RESTORE_REFUSED_END), text)
                self.assertEqual(text.count("\n"), 1, text)
                self.assertEqual(status, 1)
                self.assert_same_roots(before)
                self.assertEqual(self.wine.regdump("HKLM", RUN_KEY), run_before)
        self.assertFalse(os.path.exists(os.path.join(self.wine.work, "crafted")))
        # The same file unspoiled is restored: the refusals came from the spoiled lines.
        file_name = self.write_file("crafted.reg", file_bytes(lines))
        self.assert_kelvarin(["restore", file_name, "-force"], restored(progid, file_name), env=BACKUPS_OFF)

    def test_hklm_file_needs_an_administrator(self):
        progid = "Kvr.Gated"
        tree = every_type()
        self.wine.write_progid("HKLM", progid, tree)
        file_name = self.export_file("HKLM", progid)
        self.assert_kelvarin(["delete", "HKLM", progid], deleted(progid), env=BACKUPS_OFF)
        hkcu_file = self.write_file("gated_hkcu.reg", file_bytes(crafted_lines("Kvr.Gated.User")))
        before = self.classes_of_both_roots()
        for args in [["restore", file_name], ["restore", file_name, "-force"]]:
            with self.subTest(args=args):
                status, out = self.wine.kelvarin(*args, env=self.backups("gated"), administrator=False)
                self.assertEqual(out.decode("utf-8", "replace"), MODIFY_GATE)
                self.assertEqual(status, 1)
                self.assert_same_roots(before)
        # An HKCU file needs no administrator; the HKLM one restores for one.
        status, out = self.wine.kelvarin("restore", hkcu_file, env=BACKUPS_OFF, administrator=False)
        self.assertEqual((status, out.decode("utf-8", "replace")), (0, restored("Kvr.Gated.User", hkcu_file)))
        self.assert_kelvarin(["restore", file_name], restored(progid, file_name, "HKLM"), env=BACKUPS_OFF)
        self.assertEqual(self.dump_progid("HKLM", progid), tree)

    def test_large_tree_restores_exactly(self):
        progid = "Kvr.Large"
        tree = large()
        numbers = random.Random(7)
        tree[""].update({"value %04d" % index: raw(REG_BINARY, numbers.randbytes(index % 17)) for index in range(5000)})
        self.wine.write_progid("HKCU", progid, tree)
        file_name = self.export_file("HKCU", progid)
        self.assert_kelvarin(["delete", "HKCU", progid], deleted(progid), env=BACKUPS_OFF)
        self.assert_kelvarin(["restore", file_name], restored(progid, file_name), env=BACKUPS_OFF)
        self.assertEqual(harness.tree_differences(self.dump_progid("HKCU", progid), tree), [])

    def test_wine_reg_import_changes_odd_length_strings_that_restore_keeps(self):
        # The README's claim: a backup is exact through restore, not through
        # Wine's own importer, which pads and misreads odd-length string data.
        progid = "Kvr.Odd"
        tree = {"": {"": raw(REG_SZ, b"abc"), "one byte": raw(REG_SZ, b"x"), "whole": sz("whole")}}
        self.wine.write_progid("HKCU", progid, tree)
        self.assertEqual(self.dump_progid("HKCU", progid), tree)
        file_name = self.export_file("HKCU", progid)
        self.wine.reg_delete("HKCU\\" + key(progid))
        self.wine.reg("import", file_name)
        imported = self.dump_progid("HKCU", progid)
        self.assertEqual(imported[""]["whole"], tree[""]["whole"])
        self.assertNotEqual(imported[""][""], tree[""][""])
        self.assertNotEqual(imported[""]["one byte"], tree[""]["one byte"])
        self.assert_kelvarin(["restore", file_name, "-force"], restored(progid, file_name), env=BACKUPS_OFF)
        self.assertEqual(self.dump_progid("HKCU", progid), tree)


class HostileFiles(harness.WineTestCase):
    def write_key_line_file(self, name, start, units):
        """A file whose one key line is `units` units: "[", `start`, names of 255 "k", "]"."""
        path = os.path.join(self.wine.work, name)
        name_part = "\\" + "k" * 255
        with open(path, "wb") as file:
            file.write(b"\xff\xfe" + utf16(HEADER + "\r\n\r\n[" + start))
            left = units - 2 - len(start)
            chunk = utf16(name_part * 1024)
            while left > 256 * 1024 + 257:
                file.write(chunk)
                left -= 256 * 1024
            while left > 257:
                file.write(utf16(name_part))
                left -= 256
            file.write(utf16("\\" + "k" * (left - 1) + "]\r\n\r\n"))
        return harness.windows_path(path)

    def test_a_huge_key_line_is_refused_in_little_memory_with_a_short_message(self):
        other = "HKEY_CURRENT_USER\\Software\\Other"
        cases = [
            ("64 MiB outside the classes key", other, 32 << 20, key_outside_classes(other + "\\" + "k" * 255)),
            ("160 MiB below it", "HKEY_CURRENT_USER\\" + CLASSES + "\\Kvr.Huge", 80 << 20, KEY_LINE_TOO_LONG),
        ]
        for label, start, units, reason in cases:
            with self.subTest(label):
                file_name = self.write_key_line_file("huge.reg", start, units)
                status, out, seconds, peak = self.wine.kelvarin_measured("restore", file_name)
                print("restore of a %s key line: %.2f s, peak %d KiB" % (label, seconds, peak))
                text = out.decode("utf-8")
                self.assertEqual(text, restore_refused_start(file_name, 3) + reason + RESTORE_REFUSED_END)
                self.assertLess(len(text), 1000)
                self.assertEqual(status, 1)
                self.assertLess(peak, 64 * 1024)
                os.unlink(self.wine.unix_path(file_name))


class MemoryBound(harness.WineTestCase):
    """A restore's peak working set stays within twice its largest value
    above the restore of one small value, however many values the file
    holds: the file is checked, then written key by key."""

    def write_tree_file(self, name, progid, groups, large=0):
        """`groups` groups of a key and 99 keys below it, 10 small values each
        (100 values a group's key), and a REG_BINARY of `large` bytes in the
        ProgID's own key, written a piece at a time; the file's Windows path."""
        top = "HKEY_CURRENT_USER\\" + key(progid)
        path = os.path.join(self.wine.work, name)
        with open(path, "wb") as file:
            file.write(file_bytes([HEADER, "", "[%s]" % top, '@="memory"'])[:-4])
            if large:
                file.write(utf16('\r\n"large"=hex:a5'))
                chunk = utf16(",a5" * (1 << 16))
                for _ in range((large - 1) >> 16):
                    file.write(chunk)
                file.write(utf16(",a5" * ((large - 1) & 0xFFFF)))
            file.write(utf16("\r\n\r\n"))
            for group in range(groups):
                lines = []
                for member in range(100):
                    below = "\\g%02d" % group + ("" if member == 0 else "\\m%02d" % member)
                    lines.append("[%s%s]" % (top, below))
                    lines += ['"v%d"="small %d"' % (value, member) for value in range(10)]
                    lines.append("")
                file.write(utf16("\r\n".join(lines) + "\r\n"))
        return harness.windows_path(path)

    def peak_of_restore(self, label, groups, large=0):
        progid = "Kvr.Memory"
        file_name = self.write_tree_file("memory.reg", progid, groups, large)
        status, out, seconds, peak = self.wine.kelvarin_measured("restore", file_name, "-force")
        print("restore of %s: %.2f s, peak %d KiB" % (label, seconds, peak))
        self.assertEqual(out.decode("utf-8"), restored(progid, file_name))
        self.assertEqual(status, 0)
        self.wine.reg_delete("HKCU\\" + key(progid))
        os.unlink(self.wine.unix_path(file_name))
        return peak

    def test_the_peak_is_bounded_by_the_largest_value(self):
        baseline = self.peak_of_restore("one value", 0)
        # Within 1 MiB: the peak of a run of the same file varies by some
        # hundred KiB under Wine.
        slack = 1024
        for label, groups, large in [
            ("10,000 small values", 10, 0),
            ("100,000 small values", 100, 0),
            ("16 MiB and 10,000 small values", 10, 16 << 20),
        ]:
            with self.subTest(label):
                peak = self.peak_of_restore(label, groups, large)
                self.assertLessEqual(peak, baseline + 2 * large // 1024 + slack)


if __name__ == "__main__":
    harness.main()
