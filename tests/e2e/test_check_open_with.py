#!/usr/bin/env python3
"""check under Wine: what Open with reads beside the ProgIDs, each stale entry with the fix that removes it."""
import harness
import messages
from harness import json_document, key, raw, sz

FILE_EXTS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"
APP_PATHS = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"
NOTEPAD = '"C:\\windows\\notepad.exe" "%1"'


def verb(path, command_line):
    return {key(path) + "\\shell\\open\\command": {"": sz(command_line)}}


def fixture():
    """Stale entries of each kind and sound ones beside them (names start with Kv or kv)."""
    tree = {}
    for part in [
        # stale
        verb("Applications\\kvgone.exe", '"C:\\Kelvarin Gone\\kvgone.exe" "%1"'),
        {FILE_EXTS + "\\.kvy\\OpenWithProgids": {"Kvy.Gone": raw(0, b""), "Kvy.Doc": raw(0, b"")}},
        {FILE_EXTS + "\\.kvy\\OpenWithList": {"a": sz("kvlost.exe"), "b": sz("notepad.exe"), "c": sz("kvapp.exe")}},
        {FILE_EXTS + "\\.kvy\\OpenWithList": {"MRUList": sz("abc")}},
        {FILE_EXTS + "\\.kvu\\UserChoice": {"ProgId": sz("Kvu.Gone")}},
        {
            key(".kvz"): {"": sz("Kvz.NoVerb")},
            key("Kvz.NoVerb") + "\\DefaultIcon": {"": sz("C:\\windows\\notepad.exe,0")},
        },
        # sound
        verb("Applications\\kvnote.exe", NOTEPAD),
        {key("Applications\\kvapp.exe"): {"FriendlyAppName": sz("Kelvarin app")}},
        {APP_PATHS + "\\kvapp.exe": {"": sz("C:\\windows\\notepad.exe")}},
        verb("Kvy.Doc", NOTEPAD),
        {key(".kvs"): {"": sz("Kvy.Doc")}},
        {FILE_EXTS + "\\.kvs\\UserChoice": {"ProgId": sz("Applications\\kvnote.exe")}},
    ]:
        for path, values in part.items():
            tree.setdefault(path, {}).update(values)
    return tree


def file_exts_value(path, name):
    return "reg delete HKCU\\%s\\%s /v %s /f" % (FILE_EXTS, path, name)


# In the order check meets them: the classes key (extensions, then
# Applications), then FileExts.
STALE = [
    messages.check_finding_fixed(
        "Extension", ".kvz", messages.cannot_open("Kvz.NoVerb"), "kelvarin unassociate HKCU .kvz Kvz.NoVerb"
    ),
    messages.check_finding_fixed(
        "Application",
        "kvgone.exe",
        messages.program_missing("open", "C:\\Kelvarin Gone\\kvgone.exe"),
        "kelvarin delete HKCU Applications\\kvgone.exe",
    ),
    messages.check_finding_fixed(
        "FileExts", ".kvu", messages.neither_root("UserChoice", "Kvu.Gone"), messages.choice_not_changed(".kvu")
    ),
    messages.check_finding_fixed(
        "FileExts",
        ".kvy",
        messages.neither_root("OpenWithProgids", "Kvy.Gone"),
        file_exts_value(".kvy\\OpenWithProgids", "Kvy.Gone"),
    ),
    messages.check_finding_fixed(
        "FileExts", ".kvy", messages.list_program_gone("kvlost.exe"), file_exts_value(".kvy\\OpenWithList", "a")
    ),
]


def fix_lines(out):
    return [line[len("Fix: ") :] for line in out.split("\n") if line.startswith("Fix: ")]


class CheckOpenWith(harness.WineTestCase):
    def setUp(self):
        self.wine.write_exact("HKCU", fixture())

    def test_each_stale_entry_with_its_fix_and_no_sound_one(self):
        self.assert_kelvarin(
            ["check", "HKCU"],
            messages.HKCU_HEADING + "".join(STALE) + messages.problems_found(len(STALE), "HKEY_CURRENT_USER"),
            4,
        )

    def test_each_fix_typed_as_printed_removes_its_entry(self):
        status, out = self.wine.kelvarin("check", "HKCU")
        self.assertEqual(status, 4)
        runnable = [line.split() for line in fix_lines(out.decode("utf-8")) if line.split()[0] in ("kelvarin", "reg")]
        # unassociate is another command's; delete and reg.exe run here.
        ran = 0
        for words in runnable:
            if words[0] == "kelvarin" and words[1] == "delete":
                status, _ = self.wine.kelvarin(*words[1:])
            elif words[0] == "reg":
                status, _ = self.wine.run(*words)
            else:
                continue
            self.assertEqual(status, 0, words)
            ran += 1
        self.assertEqual(ran, 3)
        self.assert_kelvarin(
            ["check", "HKCU"],
            messages.HKCU_HEADING + STALE[0] + STALE[2] + messages.problems_found(2, "HKEY_CURRENT_USER"),
            4,
        )
        self.assertEqual(self.wine.regdump("HKCU", key("Applications\\kvgone.exe")), None)
        self.assertEqual(
            self.wine.regdump("HKCU", FILE_EXTS + "\\.kvy"),
            {
                "": {},
                "OpenWithProgids": {"Kvy.Doc": raw(0, b"")},
                "OpenWithList": {"b": sz("notepad.exe"), "c": sz("kvapp.exe"), "MRUList": sz("abc")},
            },
        )

    def test_each_entry_of_the_document_names_its_kind(self):
        status, out = self.wine.kelvarin("--json", "check", "HKCU")
        self.assertEqual(status, 4)
        entries = json_document(out)["result"]
        self.assertEqual([entry["text"] for entry in entries], STALE)
        self.assertEqual(
            [(entry.get("extension", entry.get("application")), entry["kind"]) for entry in entries],
            [
                (".kvz", "default_progid_cannot_open"),
                ("kvgone.exe", "command"),
                (".kvu", "user_choice"),
                (".kvy", "file_exts_open_with_progid"),
                (".kvy", "file_exts_open_with_list"),
            ],
        )


if __name__ == "__main__":
    harness.main()
