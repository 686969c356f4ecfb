#!/usr/bin/env python3
"""check under WOW64: the 32-bit exe in a 64-bit prefix judges files as 64-bit Explorer sees them.

Runs only in a 64-bit prefix (one with a syswow64 folder) and is skipped in
a 32-bit one; with KELVARIN_WOW64=1 (the 64-bit leg) a 32-bit prefix fails.
"""
import os
import unittest

import harness
import messages
from harness import expand_sz, key, sz

# Each registration's command and the files that make it sound: a 64-bit
# place, and its x86 twin that only a 32-bit process sees there.
REGISTRATIONS = {
    "Only64.Doc": sz('C:\\windows\\system32\\only64.exe "%1"'),
    "Only64.Bare": sz('only64.exe "%1"'),
    "App64.Doc": expand_sz('"%ProgramFiles%\\App64\\app.exe" "%1"'),
}
FILES_64 = ["windows/system32/only64.exe", "Program Files/App64/app.exe"]
TWINS_32 = ["windows/syswow64/only64.exe", "Program Files (x86)/App64/app.exe"]


def is_64_bit_prefix(prefix):
    return os.path.isdir(os.path.join(prefix, "drive_c", "windows", "syswow64"))


class Wow64Check(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not is_64_bit_prefix(cls.wine.prefix):
            if os.environ.get("KELVARIN_WOW64") == "1":
                raise AssertionError("KELVARIN_WOW64=1, but the prefix %s is 32-bit" % cls.wine.prefix)
            raise unittest.SkipTest("a 32-bit prefix: this suite runs in the 64-bit leg")
        cls.wine.write_exact(
            "HKCU", {key(progid) + "\\shell\\open\\command": {"": command} for progid, command in REGISTRATIONS.items()}
        )

    def plant(self, files):
        """Creates the files below drive_c, and the harness removes them after the test."""
        for path in files:
            full = os.path.join(self.wine.prefix, "drive_c", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as out:
                out.write(b"MZ")
            self.addCleanup(os.remove, full)

    def test_files_only_in_the_64_bit_places_are_no_problem(self):
        self.plant(FILES_64)
        self.assert_kelvarin(["check", "HKCU"], messages.HKCU_HEADING + messages.no_problems("HKEY_CURRENT_USER"), 0)

    def test_gone_64_bit_files_are_problems_though_x86_twins_exist(self):
        self.plant(TWINS_32)
        self.assert_kelvarin(
            ["check", "HKCU"],
            messages.HKCU_HEADING
            + messages.check_finding_fixed(
                "ProgID",
                "App64.Doc",
                messages.program_missing("open", "C:\\Program Files\\App64\\app.exe"),
                "kelvarin delete HKCU App64.Doc\\shell\\open",
            )
            + messages.check_finding_fixed(
                "ProgID",
                "Only64.Bare",
                messages.not_on_path("open", "only64.exe"),
                "kelvarin delete HKCU Only64.Bare\\shell\\open",
            )
            + messages.check_finding_fixed(
                "ProgID",
                "Only64.Doc",
                messages.no_program("open", 'C:\\windows\\system32\\only64.exe "%1"'),
                "kelvarin delete HKCU Only64.Doc\\shell\\open",
            )
            + messages.problems_found(3, "HKEY_CURRENT_USER"),
            4,
        )

    def test_a_program_name_is_found_in_the_64_bit_app_paths(self):
        # Only 64-bit tools write HKLM's 64-bit App Paths; a 32-bit program
        # that reads it without KEY_WOW64_64KEY sees the x86 view.
        self.plant(FILES_64)
        file_exts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.kv64"
        app_path = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kv64.exe"
        self.wine.write_exact("HKCU", {file_exts + "\\OpenWithList": {"a": sz("kv64.exe")}})
        self.addCleanup(self.wine.reg_delete, "HKCU\\" + file_exts)
        self.assert_kelvarin(
            ["check", "HKCU"],
            messages.HKCU_HEADING
            + messages.check_finding_fixed(
                "FileExts",
                ".kv64",
                messages.list_program_gone("kv64.exe"),
                "reg delete HKCU\\%s\\OpenWithList /v a /f" % file_exts,
            )
            + messages.problems_found(1, "HKEY_CURRENT_USER"),
            4,
        )
        status, _ = self.wine.run_native("reg", "add", app_path, "/ve", "/d", "C:\\Program Files\\App64\\app.exe", "/f")
        self.assertEqual(status, 0)
        self.addCleanup(self.wine.run_native, "reg", "delete", app_path, "/f")
        self.assert_kelvarin(["check", "HKCU"], messages.HKCU_HEADING + messages.no_problems("HKEY_CURRENT_USER"), 0)


if __name__ == "__main__":
    harness.main()
