#!/usr/bin/env python3
"""The cross-built programs are 32-bit console executables that need no
DLL beside them: they import only DLLs that every Windows has."""
import os
import subprocess
import unittest

import harness

OBJDUMP = "i686-w64-mingw32-objdump"
WINDOWS_DLLS = {"kernel32.dll", "advapi32.dll", "msvcrt.dll"}
PROGRAMS = ["kelvarin.exe", "registry_probe.exe", "regdump.exe", "regwrite.exe"]


def headers(program):
    path = os.path.join(harness.build_dir(), program)
    return subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout


def imported_dlls(dump):
    return {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
            if line.strip().startswith("DLL Name:")}


class Binaries(unittest.TestCase):
    def test_console_pe_i386_importing_only_windows_dlls(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                dump = headers(program)
                self.assertIn("file format pei-i386", dump)
                self.assertRegex(dump, r"Subsystem\s+00000003\s+\(Windows CUI\)")
                dlls = imported_dlls(dump)
                self.assertIn("kernel32.dll", dlls)
                self.assertLessEqual(dlls, WINDOWS_DLLS)


if __name__ == "__main__":
    harness.main()
