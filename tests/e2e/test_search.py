#!/usr/bin/env python3
"""The search, end to end: kelvarin.exe under Wine against a real registry."""
import os

import harness
from harness import CLASSES, command_key, key, raw, sz, expand_sz, utf16, REG_BINARY
from messages import HKCU_HEADING, HKLM_HEADING, classes_key_unopened, entry, no_results, unknown_command, usage

# A name with letters outside ASCII, one of them outside the BMP.
UNICODE_PROGID = "Qzk.Ünï\U0001F600"


def command_text(value):
    """What the search prints: the data as UTF-16 up to its first NUL unit."""
    return value[1].decode("utf-16-le", "surrogatepass").split("\0")[0]


MACHINE_COMMANDS = {
    "Qzk.Machine": sz('machine.exe "%1"'),
}

USER_COMMANDS = {
    "Qzk.Alpha": sz('alpha.exe "%1"'),
    "Beta.Doc": sz('C:\\Tools\\QZKEDIT.EXE "%1"'),
    UNICODE_PROGID: sz('"C:\\Ünï\U0001F600\\open.exe" "%1"'),
    "Qzk.Accent": sz("caf\u00e9.exe"),
    "Qzk.Expand": expand_sz('%SystemRoot%\\qzkexp.exe "%1"'),
    # A default value of another type is read as UTF-16 up to its end.
    "Qzk.Binary": raw(REG_BINARY, utf16("qzkbin.exe")),
    # The first read takes 1024 bytes: 511 characters and the NUL; 512 take a second.
    "Qzb.Fits": sz("b" * 511),
    "Qzb.Over": sz("b" * 512),
    # Listed in enumeration order, which ignores case.
    "Qzm.B": sz("m-b.exe"),
    "qzm.a": sz("m-a.exe"),
    "Qzm.C": sz("m-c.exe"),
    # "*" is a key name, not a file pattern.
    "Qzw*Star": sz("star.exe"),
}


def long_command(units):
    """A command of `units` characters whose last word is "end<units>"."""
    end = " end%d" % units
    return "C:\\Long\\" + "q" * (units - len(end) - len("C:\\Long\\")) + end


# Longer than the first read; written byte for byte.
LONG_COMMANDS = {"Qzl.%d" % units: sz(long_command(units)) for units in [600, 2000, 16000, 1 << 20]}

USER_FIXTURES = {
    **{command_key(progid): {"": value} for progid, value in USER_COMMANDS.items()},
    # Never listed: no readable open command, whatever the name holds.
    command_key("Qzk.NoDefault"): {"Named": sz("qzk.exe")},
    key("Qzk.NoCommand"): {"": sz("qzk.exe")},
}


class Search(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine.reg_import("HKLM", {command_key(p): {"": v} for p, v in MACHINE_COMMANDS.items()})
        cls.wine.reg_import("HKCU", USER_FIXTURES)
        cls.wine.write_exact("HKCU", {command_key(p): {"": v} for p, v in LONG_COMMANDS.items()})
        # A file in the working folder that a wildcard expansion would name.
        open(os.path.join(cls.wine.work, "Qzw-file.txt"), "w").close()

    def assert_search(self, args, expected):
        status, out = self.wine.kelvarin(*args)
        self.assertEqual(out.decode("utf-8", "replace"), expected, args)
        self.assertEqual(out, expected.encode("utf-8"), args)
        self.assertEqual(status, 0, args)

    def test_one_root(self):
        cases = [
            (["qzk.alpha", "HKCU"], HKCU_HEADING + entry("Qzk.Alpha", 'alpha.exe "%1"')),
            (["qzk.machine", "hklm"], HKLM_HEADING + entry("Qzk.Machine", 'machine.exe "%1"')),
            (["qzk.machine", "HKCU"], HKCU_HEADING + no_results("HKCU", "qzk.machine")),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assert_search(args, expected)

    def test_both_roots(self):
        cases = [
            (
                ["qzk.machine"],
                HKLM_HEADING
                + entry("Qzk.Machine", 'machine.exe "%1"')
                + HKCU_HEADING
                + no_results("HKCU", "qzk.machine"),
            ),
            (
                ["qzk-nowhere"],
                HKLM_HEADING + no_results("HKLM", "qzk-nowhere") + HKCU_HEADING + no_results("HKCU", "qzk-nowhere"),
            ),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assert_search(args, expected)

    def test_a_term_takes_at_most_a_root(self):
        # A second word that is no root, or a third word, is a mistyped
        # command: refused, nothing searched.
        text = usage(harness.windows_path(self.wine.kelvarin_path()), "%d.%d" % harness.project_version()[:2])
        for args in [["qzk.alpha", "HKU"], ["qzk.alpha", "HKLM", "ignored", "too"]]:
            with self.subTest(args=args):
                self.assertEqual(self.wine.kelvarin(*args), (1, (unknown_command("qzk.alpha") + text).encode()))

    def test_match_by_name_or_open_command(self):
        cases = [
            # By the open command only, across quotes and backslashes.
            ("qzkedit", entry("Beta.Doc", 'C:\\Tools\\QZKEDIT.EXE "%1"')),
            ('\\QZKEDIT.EXE "', entry("Beta.Doc", 'C:\\Tools\\QZKEDIT.EXE "%1"')),
            # Printed as stored: not expanded.
            ("qzkexp", entry("Qzk.Expand", '%SystemRoot%\\qzkexp.exe "%1"')),
            ("qzkbin", entry("Qzk.Binary", "qzkbin.exe")),
            ("qzb", entry("Qzb.Fits", "b" * 511) + entry("Qzb.Over", "b" * 512)),
            ("QZM", entry("qzm.a", "m-a.exe") + entry("Qzm.B", "m-b.exe") + entry("Qzm.C", "m-c.exe")),
            ("*", entry("Qzw*Star", "star.exe")),
        ]
        for term, entries in cases:
            with self.subTest(term=term):
                self.assert_search([term, "HKCU"], HKCU_HEADING + entries)

    def test_no_readable_open_command_is_never_listed(self):
        for term in ["qzk.nodefault", "qzk.nocommand"]:
            with self.subTest(term=term):
                self.assert_search([term, "HKCU"], HKCU_HEADING + no_results("HKCU", term))

    def test_long_command_found_by_name_and_last_word_printed_whole(self):
        for progid, value in LONG_COMMANDS.items():
            units = len(value[1]) // 2 - 1
            for term in [progid, "END%d" % units]:
                with self.subTest(term=term):
                    self.assert_search([term, "HKCU"], HKCU_HEADING + entry(progid, command_text(value)))

    def test_only_ascii_letters_ignore_case(self):
        unicode_entry = entry(UNICODE_PROGID, '"C:\\Ünï\U0001F600\\open.exe" "%1"')
        cases = [
            ("QZK.ÜNÏ", None),
            ("qzk.Ünï", unicode_entry),
            ("\U0001F600\\OPEN", unicode_entry),
            ("CAFÉ", None),
            ("CAF\u00e9", entry("Qzk.Accent", "caf\u00e9.exe")),
        ]
        for term, found in cases:
            with self.subTest(term=term):
                self.assert_search([term, "HKCU"], HKCU_HEADING + (found or no_results("HKCU", term)))

    def test_empty_term_lists_every_readable_open_command(self):
        status, out = self.wine.kelvarin("", "HKCU")
        listed = set(out.decode("utf-8").split("\nProgID: ")[1:])
        expected = {
            "%s\nPath: %s\n" % (progid, command_text(value))
            for progid, value in {**USER_COMMANDS, **LONG_COMMANDS}.items()
        }
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(HKCU_HEADING.encode()))
        self.assertEqual(listed, expected)


class SearchWithoutClassesKey(harness.WineTestCase):
    """A root whose classes key is missing: the message names the path as passed."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine.reg_delete("HKCU\\Software\\Classes")

    def test_failure_message_under_the_heading(self):
        cases = [
            (
                ["qzk", "HKCU"],
                HKCU_HEADING + classes_key_unopened("SOFTWARE\\Classes") + no_results("HKCU", "qzk"),
            ),
            (
                ["qzk"],
                HKLM_HEADING
                + no_results("HKLM", "qzk")
                + HKCU_HEADING
                + classes_key_unopened("Software\\Classes")
                + no_results("HKCU", "qzk"),
            ),
        ]
        self.assertIsNone(self.wine.regdump("HKCU", CLASSES))
        for args, expected in cases:
            with self.subTest(args=args):
                status, out = self.wine.kelvarin(*args)
                self.assertEqual(out.decode("utf-8"), expected)
                self.assertEqual(status, 2)  # a root that could not be read


if __name__ == "__main__":
    harness.main()
