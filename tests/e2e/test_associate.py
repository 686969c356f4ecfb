#!/usr/bin/env python3
"""associate and unassociate under Wine: only the extension's default value and OpenWithProgids change,
after a backup that restores; Wine's reg.exe and show read the result; a delete names what it left loose."""
import os
import re
import shutil

import harness
from harness import CLASSES, key, raw, sz
from messages import (
    ASSOCIATION_CANCELLED,
    NOTHING_CHANGED,
    associated,
    association_question,
    backup_saved,
    default_cleared,
    default_not_naming,
    deleted,
    invalid_extension,
    loose_extension,
    not_listed,
    progid_nowhere,
    unassociated,
    unlisted,
)

KVX = key(".kvx")
REG_NONE = 0


class Associate(harness.WineTestCase):
    def setUp(self):
        self.wine.reg_delete("HKCU\\" + KVX)
        self.wine.write_progid(
            "HKCU", "Kv.Doc", {"": {"": sz("Kv document")}, "shell\\open\\command": {"": sz("kv.exe %1")}}
        )
        # An extension of another program's, with values and a subkey that must stay.
        self.wine.write_exact(
            "HKCU",
            {
                KVX: {"Content Type": sz("text/x-kv"), "PerceivedType": sz("text")},
                KVX + "\\ShellNew": {"NullFile": sz("")},
            },
        )

    def roots(self):
        # Wine's gdi32 notes the code pages of each process that loads it
        # under Wine\Fonts; kelvarin.exe loads it with shell32 after a change.
        user = {path: values for path, values in self.wine.user_tree().items() if path != "Software\\Wine\\Fonts"}
        return user, self.wine.regdump("HKLM", CLASSES)

    def assert_roots(self, expected_user, expected_machine):
        user, machine = self.roots()
        self.assertEqual(harness.tree_differences(user, expected_user), [])
        self.assertEqual(harness.tree_differences(machine, expected_machine), [])

    def backup_folder(self, name):
        unix = os.path.join(self.wine.work, name)
        shutil.rmtree(unix, ignore_errors=True)
        return harness.windows_path(unix)

    def run_saving(self, args, folder, success):
        """Runs a command that saves the backup of .kvx before `success`; the backup's Windows path."""
        status, out = self.wine.kelvarin(*args, env={"KELVARIN_BACKUPS": folder})
        text = out.decode("utf-8", "replace")
        saved = backup_saved("HKCU", ".kvx", folder + "\\")[:-1]
        self.assertTrue(text.startswith(saved), text)
        file_name = text[len(saved) - len(folder) - 1 : text.index("\n")]
        self.assertEqual(text, backup_saved("HKCU", ".kvx", file_name) + success)
        self.assertEqual(status, 0, text)
        return file_name

    def reg_query(self, path, *value):
        """The value lines of Wine's reg query of HKCU\\<path>, as (name, type, data)."""
        status, out = self.wine.run("reg", "query", "HKCU\\" + path, *value)
        self.assertEqual(status, 0, path)
        lines = [line.strip() for line in out.decode("utf-8", "replace").splitlines() if "REG_" in line]
        return [tuple((re.split(r" {4}", line) + [""])[:3]) for line in lines]

    def show(self, name):
        status, out = self.wine.kelvarin("show", name)
        self.assertEqual(status, 0, out)
        return out.decode("utf-8")

    def test_associate_then_unassociate_change_only_the_two_values(self):
        user, machine = self.roots()
        folder = self.backup_folder("associate-backups")
        first = self.run_saving(["associate", "HKCU", ".kvx", "Kv.Doc"], folder, associated(".kvx", "Kv.Doc"))
        associated_user = dict(user)
        associated_user[KVX] = dict(user[KVX], **{"": sz("Kv.Doc")})
        associated_user[KVX + "\\OpenWithProgids"] = {"Kv.Doc": raw(REG_NONE, b"")}
        self.assert_roots(associated_user, machine)
        # As Wine's own reg.exe reads it, and as show does.
        self.assertIn(("(Default)", "REG_SZ", "Kv.Doc"), self.reg_query(KVX, "/ve"))
        self.assertEqual([row[:2] for row in self.reg_query(KVX + "\\OpenWithProgids")], [("Kv.Doc", "REG_NONE")])
        text = self.show(".kvx")
        self.assertIn("  ProgID: Kv.Doc (registered in HKEY_CURRENT_USER)\n", text)
        self.assertIn("  OpenWithProgids: Kv.Doc (registered in HKEY_CURRENT_USER)\n", text)

        self.run_saving(
            ["unassociate", "HKCU", ".kvx", "Kv.Doc"],
            folder,
            default_cleared(".kvx", "Kv.Doc") + unlisted(".kvx", "Kv.Doc") + unassociated(".kvx", "Kv.Doc"),
        )
        # The list stays as an empty key; everything else as it was.
        unassociated_user = dict(user)
        unassociated_user[KVX + "\\OpenWithProgids"] = {}
        self.assert_roots(unassociated_user, machine)
        text = self.show(".kvx")
        self.assertIn("  ProgID: none\n", text)
        self.assertNotIn("OpenWithProgids", text)

        # The first backup gives the extension back as it was before both.
        self.assertEqual(self.wine.kelvarin("restore", first, "-force")[0], 0)
        self.assert_roots(user, machine)

    def test_delete_of_an_associated_progid_names_the_extension_and_its_mend(self):
        self.assert_kelvarin(["associate", "HKCU", ".kvx", "Kv.Doc"], associated(".kvx", "Kv.Doc"))
        mend = "kelvarin unassociate HKCU .kvx Kv.Doc"
        self.assert_kelvarin(
            ["delete", "HKCU", "Kv.Doc"],
            deleted("Kv.Doc") + loose_extension(".kvx", "Kv.Doc", "its default value and OpenWithProgids", mend),
        )
        # The command as printed mends it.
        self.assert_kelvarin(
            mend.split()[1:],
            default_cleared(".kvx", "Kv.Doc") + unlisted(".kvx", "Kv.Doc") + unassociated(".kvx", "Kv.Doc"),
        )
        self.assertEqual(self.reg_query(KVX + "\\OpenWithProgids"), [])

    def test_a_progid_of_wines_own_machine_classes(self):
        # txtfile lives in the prefix's HKLM; the user's extension may name it.
        _, machine = self.roots()
        if "txtfile" not in machine:
            self.skipTest("the prefix has no txtfile")
        self.wine.reg_delete("HKCU\\" + key(".kvw"))
        self.assert_kelvarin(["associate", "HKCU", ".kvw", "txtfile"], associated(".kvw", "txtfile"))
        self.assertIn(("(Default)", "REG_SZ", "txtfile"), self.reg_query(key(".kvw"), "/ve"))
        self.assertIn("  ProgID: txtfile (registered in HKEY_LOCAL_MACHINE)\n", self.show(".kvw"))
        self.wine.reg_delete("HKCU\\" + key(".kvw"))

    def test_refusals_and_answers_change_nothing(self):
        self.wine.write_exact("HKCU", {KVX: {"": sz("Other.Doc")}})
        user, machine = self.roots()
        question = association_question("HKCU", ".kvx", "Other.Doc", "Kv.Doc")
        rows = [
            (["associate", "HKCU", ".kvx", "Gone.Doc"], None, progid_nowhere("Gone.Doc"), 2),
            (["associate", "HKCU", "kvx", "Kv.Doc"], None, invalid_extension("kvx"), 1),
            (["associate", "HKCU", ".kvx\\ShellNew", "Kv.Doc"], None, invalid_extension(".kvx\\ShellNew"), 1),
            (["associate", "HKCU", ".kvx", "Kv.Doc"], b"n\n", question + ASSOCIATION_CANCELLED, 3),
            (["associate", "HKCU", ".kvx", "Kv.Doc"], b"", question + "\n" + ASSOCIATION_CANCELLED, 3),
            (
                ["unassociate", "HKCU", ".kvx", "Kv.Doc"],
                None,
                default_not_naming(".kvx", "Kv.Doc") + not_listed(".kvx", "Kv.Doc") + NOTHING_CHANGED,
                2,
            ),
        ]
        for args, stdin, expected, status in rows:
            with self.subTest(args=args, stdin=stdin):
                self.assert_kelvarin(args, expected, status, stdin=stdin)
                self.assert_roots(user, machine)


if __name__ == "__main__":
    harness.main()
