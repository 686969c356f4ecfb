#!/usr/bin/env python3
"""Every command under Wine on HKCU's classes key as Windows has it, a link to
HKU\\<SID>_Classes, and on a plain key: the same output, status, files and
changes to HKCU whole and to HKLM's trees, each acting on the keys it names."""
import os

import harness
from harness import CLASSES, key, sz
from messages import (
    HKCU_HEADING,
    copied,
    deleted,
    duplicated,
    entry,
    exported,
    loose_extension,
    registered,
    renamed,
    renamed_extension,
    restored,
)

GONE = '"C:\\Kelvarin Gone\\app.exe" "%1"'
SOUND = '"C:\\windows\\notepad.exe" "%1"'


def planted():
    """Two problems for check in HKCU, and the extension that names the ProgID the commands work on."""
    return {
        key("Kly.Broken"): {"": sz("Broken Document")},
        key("Kly.Broken") + "\\shell\\open\\command": {"": sz(GONE)},
        key(".kly"): {"": sz("Kly.Broken")},
        key(".kly-orphan"): {"": sz("Kly.Nowhere")},
        key("Kly.Sound") + "\\shell\\open\\command": {"": sz(SOUND)},
    }


PLANTED_KEYS = ["Kly.Broken", ".kly", ".kly-orphan", "Kly.Sound", "Kly.New"]

CHECK_HKCU = (
    HKCU_HEADING
    + "\nExtension: .kly-orphan\nProblem: its default value names the ProgID Kly.Nowhere, which is registered in "
    "neither root\nFix: kelvarin unassociate HKCU .kly-orphan Kly.Nowhere\n"
    + "\nProgID: Kly.Broken\nProblem: verb open runs C:\\Kelvarin Gone\\app.exe, which does not exist\n"
    + "Fix: kelvarin delete HKCU Kly.Broken\\shell\\open\n"
    + "\nFound 2 problems in HKEY_CURRENT_USER.\n"
)

SHOW_BROKEN = (
    "HKEY_CURRENT_USER\\Software\\Classes\\Kly.Broken\n"
    "  Friendly name: Broken Document\n"
    "  Default verb: open (the shell key names none)\n"
    "  Verb open: %s\n"
    "  Extension .kly names it (its default value)\n" % GONE
)


# HKLM as far as it reads as keys: under Wine the performance keys below
# Software\Microsoft\Windows NT\CurrentVersion\Perflib cannot be queried.
MACHINE_TREES = ["HARDWARE", "System", CLASSES, "Software\\Wine"]


def machine_tree(wine):
    tree = {}
    for base in MACHINE_TREES:
        tree.update(harness.full_paths(base, wine.regdump("HKLM", base)))
    return tree


# Wine's GDI writes its font settings for the code page of each process
# that loads it: kelvarin.exe (UTF-8, for its notice to Explorer) and reg.exe
# (1252) leave different values. Wine's, not the tool's.
WINE_FONT_KEYS = {
    ("HKCU", "Software\\Wine\\Fonts"),
    ("HKLM", "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"),
}


def changes(before, after):
    """{(root, key path): (values before, values after)} for each key that differs; None: missing."""
    found = {}
    for root in before:
        for path in set(before[root]) | set(after[root]):
            if (root, path) in WINE_FONT_KEYS:
                continue
            was, now = before[root].get(path), after[root].get(path)
            if was != now:
                found[(root, path)] = (was, now)
    return found


def changed_keys(found):
    return sorted("%s\\%s" % place for place in found)


def tree_keys(root, progid):
    """The keys of a ProgID planted as Kly.Broken is, below `root`."""
    base = "%s\\%s" % (root, key(progid))
    return [base, base + "\\shell", base + "\\shell\\open", base + "\\shell\\open\\command"]


class Contains(str):
    """An expected output of which only this part is pinned."""


# Each case: command lines run in order, the last one's status and output,
# and the keys the runs change, as "<root>\\<path>".
CASES = [
    ("check", [["check", "HKCU"]], 4, CHECK_HKCU, []),
    ("show_progid", [["show", "Kly.Broken"]], 0, SHOW_BROKEN, []),
    ("show_extension", [["show", ".kly"]], 0, Contains("\n  ProgID: Kly.Broken ("), []),
    ("search", [["kly.broken", "HKCU"]], 0, HKCU_HEADING + entry("Kly.Broken", GONE), []),
    ("export", [["export", "HKCU", "Kly.Broken"]], 0, exported("Kly.Broken", "HKCU_Kly.Broken.reg"), []),
    (
        "copy",
        [["copy", "HKCU", "Kly.Broken"]],
        0,
        copied("Kly.Broken"),
        tree_keys("HKLM", "Kly.Broken"),
    ),
    (
        "duplicate",
        [["duplicate", "HKCU", "Kly.Broken", "Kly.New"]],
        0,
        duplicated("Kly.Broken", "Kly.New"),
        tree_keys("HKCU", "Kly.New"),
    ),
    (
        "rename",
        [["rename", "HKCU", "Kly.Broken", "Kly.New"]],
        0,
        # .kly still names the old name.
        renamed("Kly.Broken", "Kly.New")
        + renamed_extension(
            ".kly",
            "Kly.Broken",
            "its default value",
            "Kly.New",
            "kelvarin unassociate HKCU .kly Kly.Broken, then kelvarin associate HKCU .kly Kly.New",
        ),
        sorted(tree_keys("HKCU", "Kly.Broken") + tree_keys("HKCU", "Kly.New")),
    ),
    (
        "register",
        [["register", "HKCU", "Kly.New", SOUND]],
        0,
        registered("Kly.New", SOUND),
        tree_keys("HKCU", "Kly.New"),
    ),
    (
        "delete",
        [["delete", "HKCU", "Kly.Broken"]],
        0,
        deleted("Kly.Broken")
        + loose_extension(".kly", "Kly.Broken", "its default value", "kelvarin unassociate HKCU .kly Kly.Broken"),
        tree_keys("HKCU", "Kly.Broken"),
    ),
    (
        "restore",
        [["export", "HKCU", "Kly.Broken"], ["delete", "HKCU", "Kly.Broken"], ["restore", "HKCU_Kly.Broken.reg"]],
        0,
        restored("Kly.Broken", "HKCU_Kly.Broken.reg"),
        [],
    ),
]


class ClassesLayout(harness.WineTestCase):
    """self.wine has Windows' layout; self.plain a plain classes key."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.plain = harness.WinePrefix(harness.build_dir(), "test_classes_layout.PlainKey")
        cls.addClassCleanup(cls.plain.close)
        cls.plain.open()
        cls.plain.use_plain_classes_key()

    def run_case(self, wine, runs):
        """Plants the registrations afresh, runs the command lines; what they did."""
        for name in PLANTED_KEYS:
            for root in ["HKCU", "HKLM"]:
                wine.reg_delete("%s\\%s" % (root, key(name)))
        for file_name in os.listdir(wine.work):
            os.remove(os.path.join(wine.work, file_name))
        wine.write_exact("HKCU", planted())
        before = {"HKCU": wine.user_tree(), "HKLM": machine_tree(wine)}
        results = [wine.kelvarin(*args) for args in runs]
        after = {"HKCU": wine.user_tree(), "HKLM": machine_tree(wine)}
        files = {}
        for file_name in sorted(os.listdir(wine.work)):
            with open(os.path.join(wine.work, file_name), "rb") as file:
                files[file_name] = file.read()
        return results, changes(before, after), files

    def test_layouts(self):
        software = self.wine.regdump("HKCU", "Software")
        self.assertEqual(software["Classes"], harness.link_values("\\REGISTRY\\USER\\" + self.wine.user_classes_hive))
        self.assertNotIn(harness.LINK_VALUE, self.plain.regdump("HKCU", "Software")["Classes"])

    def test_every_command_acts_alike_on_both_layouts(self):
        for name, runs, status, output, changed in CASES:
            with self.subTest(name):
                linked = self.run_case(self.wine, runs)
                plain = self.run_case(self.plain, runs)
                last_status, last_out = linked[0][-1]
                text = last_out.decode("utf-8", "replace")
                self.assertEqual(last_status, status, text)
                if isinstance(output, Contains):
                    self.assertIn(output, text)
                else:
                    self.assertEqual(text, output)
                self.assertEqual(linked[0], plain[0], "output and status")
                self.assertEqual(changed_keys(linked[1]), changed, "the keys the command changed")
                self.assertEqual(linked[1], plain[1], "the changes to both roots")
                self.assertEqual(linked[2], plain[2], "the files written")
                self.assertEqual(
                    self.wine.regdump("HKU", self.wine.user_classes_hive), self.wine.regdump("HKCU", CLASSES)
                )


if __name__ == "__main__":
    harness.main()
