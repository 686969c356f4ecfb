#!/usr/bin/env python3
"""check under Wine: each stale registration named exactly, no sound one, on programs the prefix has or has not."""
import os

import harness
from harness import key, sz, expand_sz, raw
from messages import check_finding, check_finding_fixed, not_on_path, problems_found

APP = "C:\\Program Files\\Kelvarin Test\\app.exe"


def command(progid, command_line, verb="open"):
    return {key(progid) + "\\shell\\" + verb + "\\command": {"": sz(command_line)}}


def fixture():
    """Six stale registrations and six sound ones (names start with Kck)."""
    tree = {}
    for part in [
        # stale
        command("Kck.QuotedGone", '"C:\\Program Files\\Kelvarin Gone\\app.exe" "%1"'),
        command("Kck.UnquotedGone", "C:\\Kelvarin Gone\\tool.exe /open %1", verb="edit"),
        {key("Kck.IconGone") + "\\DefaultIcon": {"": sz("C:\\Kelvarin Gone\\icon.ico,0")}},
        command("Kck.DllGone", "rundll32.exe C:\\Kelvarin Gone\\x.dll,Entry %1"),
        {key(".kck-deleted"): {"": sz("Kck.Deleted")}},
        {key(".kck-openwith") + "\\OpenWithProgids": {"Kck.Nowhere": raw(0, b"")}},
        # sound
        command("Kck.Notepad", '"C:\\windows\\notepad.exe" "%1"'),
        command("Kck.Unquoted", APP + " %1"),
        {key("Kck.Icon") + "\\DefaultIcon": {"": expand_sz("%SystemRoot%\\system32\\shell32.dll,-3")}},
        command("Kck.Dll", "rundll32.exe shell32.dll,Control_RunDLL %1"),
        {key(".kck-sound"): {"": sz("Kck.Notepad")}},
        {key("Kck.Delegate") + "\\shell\\open\\command": {"": sz(""), "DelegateExecute": sz("{00000000-0000}")}},
    ]:
        tree.update(part)
    return tree


# In the order check meets them: the classes key's enumeration (extensions
# first), each with the command that removes it in `root`.
def stale(root):
    def delete(key):
        return "kelvarin delete %s %s" % (root, key)

    return [
        check_finding_fixed(
            "Extension",
            ".kck-deleted",
            "its default value names the ProgID Kck.Deleted, which is registered in neither root",
            "kelvarin unassociate %s .kck-deleted Kck.Deleted" % root,
        ),
        check_finding_fixed(
            "Extension",
            ".kck-openwith",
            "its OpenWithProgids names the ProgID Kck.Nowhere, which is registered in neither root",
            "kelvarin unassociate %s .kck-openwith Kck.Nowhere" % root,
        ),
        check_finding_fixed(
            "ProgID",
            "Kck.DllGone",
            "verb open runs rundll32 with C:\\Kelvarin Gone\\x.dll, which does not exist",
            delete("Kck.DllGone\\shell\\open"),
        ),
        check_finding_fixed(
            "ProgID",
            "Kck.IconGone",
            "its icon file C:\\Kelvarin Gone\\icon.ico does not exist",
            delete("Kck.IconGone\\DefaultIcon"),
        ),
        check_finding_fixed(
            "ProgID",
            "Kck.QuotedGone",
            "verb open runs C:\\Program Files\\Kelvarin Gone\\app.exe, which does not exist",
            delete("Kck.QuotedGone\\shell\\open"),
        ),
        check_finding_fixed(
            "ProgID",
            "Kck.UnquotedGone",
            "verb edit runs a program that does not exist: C:\\Kelvarin Gone\\tool.exe /open %1",
            delete("Kck.UnquotedGone\\shell\\edit"),
        ),
    ]


def heading(long_root):
    return "\n%s\n%s\n" % (long_root, "=" * len(long_root))


class CleanRoot(harness.WineTestCase):
    def test_a_root_without_stale_registrations(self):
        self.wine.write_exact("HKCU", command("Kck.Notepad", "notepad.exe %1"))
        self.assert_kelvarin(
            ["check", "HKCU"], heading("HKEY_CURRENT_USER") + "\nNo problems found in HKEY_CURRENT_USER.\n"
        )


class IndirectStrings(harness.WineTestCase):
    def test_a_package_resource_is_no_file_and_a_resource_names_its_file(self):
        icons = {
            "Kck.Package": "@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.png}",
            "Kck.Resource": "@%SystemRoot%\\system32\\shell32.dll,-3",
            "Kck.ResourceGone": "@C:\\x\\gone.dll,-101",
            "Kck.QuotedGone": '"C:\\x\\missing.ico",0',
        }
        tree = {key(progid) + "\\DefaultIcon": {"": expand_sz(icon)} for progid, icon in icons.items()}
        tree.update(command("Kck.PackageVerb", "@{Pkg_1.0_x64__abc?ms-resource://Pkg/Files/a.exe}"))
        self.wine.write_exact("HKCU", tree)
        self.assert_kelvarin(
            ["check", "HKCU"],
            heading("HKEY_CURRENT_USER")
            + check_finding_fixed(
                "ProgID",
                "Kck.QuotedGone",
                "its icon file C:\\x\\missing.ico does not exist",
                "kelvarin delete HKCU Kck.QuotedGone\\DefaultIcon",
            )
            + check_finding_fixed(
                "ProgID",
                "Kck.ResourceGone",
                "its icon file C:\\x\\gone.dll does not exist",
                "kelvarin delete HKCU Kck.ResourceGone\\DefaultIcon",
            )
            + "\nFound 2 problems in HKEY_CURRENT_USER.\n",
            4,
        )


class Check(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        app = os.path.join(cls.wine.prefix, "drive_c", "Program Files", "Kelvarin Test", "app.exe")
        os.makedirs(os.path.dirname(app), exist_ok=True)
        with open(app, "wb") as out:
            out.write(b"MZ")

    def test_stale_registrations_are_named_and_sound_ones_are_not(self):
        self.wine.write_exact("HKCU", fixture())
        self.assert_kelvarin(
            ["check", "HKCU"],
            heading("HKEY_CURRENT_USER") + "".join(stale("HKCU")) + "\nFound 6 problems in HKEY_CURRENT_USER.\n",
            4,
        )

    def test_the_machine_root_too_beside_wine_own_registrations(self):
        # Wine's own registry, which no one here wrote, has findings of its
        # own; ours must stand among them exactly, and no sound one.
        self.wine.write_exact("HKLM", fixture())
        status, out = self.wine.kelvarin("check", "HKLM")
        text = out.decode("utf-8")
        self.assertEqual(status, 4, text)
        self.assertTrue(text.startswith(heading("HKEY_LOCAL_MACHINE")), text)
        pairs = ["\n" + pair for pair in text.split("\n\n")[1:-1]]
        ours = [pair + "\n" for pair in pairs if "kck" in pair.lower()]
        self.assertEqual(ours, stale("HKLM"))
        print("Wine's own findings:\n" + "".join(pair + "\n" for pair in pairs if "kck" not in pair.lower()))


class HostileCommands(harness.WineTestCase):
    def test_commands_of_16000_blanks_are_checked_at_once(self):
        # Each prefix of "a a a ..." is a program CreateProcess would try;
        # none past a name of 255 units can be a file, so none is tested.
        words = "abcd"
        _, _, _, baseline = self.wine.kelvarin_measured("check", "HKCU")
        self.wine.write_exact(
            "HKCU", {k: v for w in words for k, v in command("Kck.Long" + w, " ".join([w] * 16001)).items()}
        )
        status, out, seconds, peak = self.wine.kelvarin_measured("check", "HKCU")
        print(
            "check of four 32,001-unit commands: %.2f s, peak %d KiB, %d KiB without them" % (seconds, peak, baseline)
        )
        expected = "".join(
            check_finding_fixed(
                "ProgID",
                "Kck.Long" + w,
                not_on_path("open", w + ".exe"),
                "kelvarin delete HKCU Kck.Long%s\\shell\\open" % w,
            )
            for w in words
        )
        self.assertEqual(
            out.decode("utf-8"), heading("HKEY_CURRENT_USER") + expected + problems_found(4, "HKEY_CURRENT_USER")
        )
        self.assertEqual(status, 4)
        self.assertLess(seconds, 5)
        # What the run keeps does not grow with the commands' prefixes.
        self.assertLess(peak, baseline + 4096)


if __name__ == "__main__":
    harness.main()
