#!/usr/bin/env python3
"""--json under Wine: the same run as the text mode, as one document that the schema accepts.

The harness validates every --json document against docs/json-schema.json
and compares its status with the exit status; these tests compare its
content with the text output of the same command line.
"""
import os
import re
import shutil

import harness
from harness import ROOT_LONG_NAMES, command_key, json_document, key, raw, sz
from messages import ASSOCIATION_CANCELLED, BACKUP_STAMP, deleted, does_not_exist, question
from test_check import fixture, stale


def rebuilt_text(test, document, text):
    """Checks that the document's messages and result texts are the text output, in order."""
    rest = []
    at = 0
    entries = document["result"] if isinstance(document["result"], list) else []
    for entry in entries:
        found = text.find(entry["text"], at)
        test.assertGreaterEqual(found, 0, entry)
        rest.append(text[at:found])
        at = found + len(entry["text"])
    rest.append(text[at:])
    test.assertEqual("".join(message["text"] for message in document["messages"]), "".join(rest))


class Json(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # check's sound fixture names this program.
        app = os.path.join(cls.wine.prefix, "drive_c", "Program Files", "Kelvarin Test", "app.exe")
        os.makedirs(os.path.dirname(app), exist_ok=True)
        with open(app, "wb") as out:
            out.write(b"MZ")

    def both(self, *args, stdin=None):
        """The text run and the --json run of one command line: (status, text, document)."""
        status, out = self.wine.kelvarin(*args, stdin=stdin)
        json_status, json_out = self.wine.kelvarin("--json", *args, stdin=stdin)
        self.assertEqual(json_status, status, args)
        document = json_document(json_out)
        rebuilt_text(self, document, out.decode("utf-8"))
        return status, out.decode("utf-8"), document

    def test_a_search_lists_each_match_with_its_command(self):
        status, _, document = self.both("notepad")
        self.assertEqual(status, 0)
        self.assertEqual(document["command"], "search")
        txtfile = [entry for entry in document["result"] if entry["progid"].lower() == "txtfile"]
        self.assertEqual(len(txtfile), 1, document["result"])
        self.assertIn("notepad", txtfile[0]["command"].lower())
        self.assertEqual(txtfile[0]["text"], "\nProgID: %s\nPath: %s\n" % (txtfile[0]["progid"], txtfile[0]["command"]))

    def test_check_lists_each_problem_with_its_fix(self):
        self.wine.write_exact("HKCU", fixture())
        status, _, document = self.both("check", "HKCU")
        self.assertEqual(status, 4)
        # Other tests of the class share the prefix: only this fixture's names.
        ours = [entry for entry in document["result"] if "kck" in entry.get("progid", entry.get("extension")).lower()]
        self.assertEqual([entry["text"] for entry in ours], stale("HKCU"))
        fixes = {entry.get("progid", entry.get("extension")): entry["fix"] for entry in ours}
        self.assertEqual(
            fixes,
            {
                ".kck-deleted": "kelvarin unassociate HKCU .kck-deleted Kck.Deleted",
                ".kck-openwith": "kelvarin unassociate HKCU .kck-openwith Kck.Nowhere",
                "Kck.DllGone": "kelvarin delete HKCU Kck.DllGone\\shell\\open",
                "Kck.IconGone": "kelvarin delete HKCU Kck.IconGone\\DefaultIcon",
                "Kck.QuotedGone": "kelvarin delete HKCU Kck.QuotedGone\\shell\\open",
                "Kck.UnquotedGone": "kelvarin delete HKCU Kck.UnquotedGone\\shell\\edit",
            },
        )
        # A fix does what it says: the extension no longer names a ProgID that is gone.
        self.wine.kelvarin(*fixes[".kck-deleted"].split()[1:])
        self.wine.kelvarin(*fixes["Kck.DllGone"].split()[1:])
        _, after = self.wine.kelvarin("--json", "check", "HKCU")
        names = [entry.get("progid", entry.get("extension")) for entry in json_document(after)["result"]]
        self.assertNotIn(".kck-deleted", names)
        self.assertNotIn("Kck.DllGone", names)
        self.assertIn("Kck.IconGone", names)

    def test_a_missing_progid_fails_with_its_message(self):
        status, _, document = self.both("delete", "HKCU", "Gone.Doc")
        self.assertEqual(status, 2)
        self.assertEqual(document["messages"], [{"kind": "error", "text": does_not_exist("Gone.Doc")}])

    def test_a_change_runs_exactly_as_in_text(self):
        self.wine.write_exact("HKCU", {command_key("Kj.Doc"): {"": sz("kj.exe")}})
        status, out = self.wine.kelvarin("--json", "delete", "HKCU", "Kj.Doc")
        self.assertEqual(status, 0)
        self.assertEqual(json_document(out)["messages"], [{"kind": "done", "text": deleted("Kj.Doc")}])
        self.assertIsNone(self.dump_progid("HKCU", "Kj.Doc"))

    def test_a_question_is_answered_no_without_reading_input(self):
        tree = {command_key("Kj.Both"): {"": sz("kj.exe")}}
        self.wine.write_exact("HKCU", tree)
        self.wine.write_exact("HKLM", {command_key("Kj.Both"): {"": sz("other.exe")}})
        before = self.dump_progid("HKCU", "Kj.Both")
        status, out = self.wine.kelvarin("--json", "copy", "HKLM", "Kj.Both", stdin=b"y\n")
        self.assertEqual(status, 3)
        kinds = [(message["kind"], message["text"]) for message in json_document(out)["messages"]]
        self.assertEqual(kinds[0], ("question", question(key("Kj.Both"))))
        self.assertEqual(kinds[1][0], "note")
        self.assertEqual(self.dump_progid("HKCU", "Kj.Both"), before)

    def test_usage_help_and_version_are_documents(self):
        for args, command, status in [
            ((), "usage", 1),
            (("delte", "HKCU", "Kj.Doc"), "usage", 1),
            (("/?",), "help", 0),
            (("delete", "/?"), "delete", 0),
            (("--version",), "version", 0),
        ]:
            with self.subTest(args=args):
                got, _, document = self.both(*args)
                self.assertEqual((got, document["command"]), (status, command))


def without_stamps(text):
    """The text with each backup's time stamp made one, as two runs name different files."""
    return re.sub(BACKUP_STAMP, "STAMP", text)


def change(root, path, action, **extra):
    """One entry of a result's changes: the full key path and what was done."""
    return dict(key="%s\\%s" % (ROOT_LONG_NAMES[root], key(path)), action=action, **extra)


KC_DOC = {"": {"": sz("Kc Document")}, "shell\\open\\command": {"": sz('kc.exe "%1"')}}
KC_NEW = {"": {"": sz("Kc Replacement")}}
# Lines of the backups of these trees.
OLD_COMMAND = '@="kc.exe \\"%1\\""'
REPLACEMENT = '@="Kc Replacement"'


class JsonChanges(harness.WineTestCase):
    """The result of each changing command: its changes, its backup and its file, as the text run tells them."""

    def backup_folder(self):
        """A fresh backup folder: its Windows path."""
        unix = os.path.join(self.wine.work, "json-backups")
        shutil.rmtree(unix, ignore_errors=True)
        return harness.windows_path(unix)

    def both_from(self, setup, *args):
        """The text run and the --json run, each after `setup` and with a fresh backup folder: (status, document)."""
        runs = []
        for first in ([], ["--json"]):
            setup()
            env = {"KELVARIN_BACKUPS": self.backup_folder()}
            runs.append(self.wine.kelvarin(*(first + list(args)), env=env))
        (status, out), (json_status, json_out) = runs
        self.assertEqual(json_status, status, args)
        document = json_document(json_out)
        masked = dict(document, messages=[dict(m, text=without_stamps(m["text"])) for m in document["messages"]])
        rebuilt_text(self, masked, without_stamps(out.decode("utf-8")))
        return status, document

    def put(self, root, progid, tree):
        self.wine.write_progid(root, progid, tree)

    def test_each_command_records_its_changes_backup_and_file(self):
        work = harness.windows_path(self.wine.work)
        exported = work + "\\HKCU_Kc.Doc.reg"

        def doc():
            self.put("HKCU", "Kc.Doc", KC_DOC)

        def doc_in_both():
            doc()
            self.put("HKLM", "Kc.Doc", KC_NEW)

        def doc_alone():
            doc()
            for name in ("Kc.Dup", "Kc.Moved"):
                self.wine.reg_delete("HKCU\\" + key(name))

        def changed_since_export():
            doc()
            self.wine.kelvarin("export", "HKCU", "Kc.Doc")
            self.put("HKCU", "Kc.Doc", KC_NEW)

        def extensions():
            doc()
            self.put("HKCU", ".kcx", {"": {"": sz("Kc.Other")}})
            self.put("HKCU", ".kcu", {"": {"": sz("Kc.Doc")}, "OpenWithProgids": {"Kc.Doc": raw(0, b"")}})

        cases = [
            # (name, setup, command line, changes, (root, key, a line its backup holds) or None, file or None)
            (
                "delete",
                doc,
                ["delete", "HKCU", "Kc.Doc"],
                [change("HKCU", "Kc.Doc", "deleted")],
                ("HKCU", "Kc.Doc", OLD_COMMAND),
                None,
            ),
            ("export", doc, ["export", "HKCU", "Kc.Doc"], [], None, exported),
            (
                "copy",
                doc_in_both,
                ["copy", "HKCU", "Kc.Doc", "-force"],
                [change("HKLM", "Kc.Doc", "replaced")],
                ("HKLM", "Kc.Doc", REPLACEMENT),
                None,
            ),
            (
                "duplicate",
                doc_alone,
                ["duplicate", "HKCU", "Kc.Doc", "Kc.Dup"],
                [change("HKCU", "Kc.Dup", "created")],
                None,
                None,
            ),
            (
                "rename",
                doc_alone,
                ["rename", "HKCU", "Kc.Doc", "Kc.Moved"],
                [change("HKCU", "Kc.Doc", "renamed", to="%s\\%s" % (ROOT_LONG_NAMES["HKCU"], key("Kc.Moved")))],
                None,
                None,
            ),
            (
                "register",
                doc,
                ["register", "HKCU", "Kc.Doc", 'kc2.exe "%1"', "-force"],
                [change("HKCU", "Kc.Doc\\shell\\open\\command", "replaced")],
                ("HKCU", "Kc.Doc", OLD_COMMAND),
                None,
            ),
            (
                "restore",
                changed_since_export,
                ["restore", "HKCU_Kc.Doc.reg", "-force"],
                [change("HKCU", "Kc.Doc", "replaced")],
                ("HKCU", "Kc.Doc", REPLACEMENT),
                exported,
            ),
            (
                "associate",
                extensions,
                ["associate", "HKCU", ".kcx", "Kc.Doc", "-force"],
                [
                    change("HKCU", ".kcx", "value_set", value=""),
                    change("HKCU", ".kcx\\OpenWithProgids", "value_set", value="Kc.Doc"),
                ],
                ("HKCU", ".kcx", '@="Kc.Other"'),
                None,
            ),
            (
                "unassociate",
                extensions,
                ["unassociate", "HKCU", ".kcu", "Kc.Doc"],
                [
                    change("HKCU", ".kcu", "value_removed", value=""),
                    change("HKCU", ".kcu\\OpenWithProgids", "value_removed", value="Kc.Doc"),
                ],
                ("HKCU", ".kcu", '"Kc.Doc"=hex(0):'),
                None,
            ),
        ]
        for name, setup, args, changes, saved, file in cases:
            with self.subTest(name):
                status, document = self.both_from(setup, *args)
                self.assertEqual(status, 0, document)
                result = document["result"]
                self.assertEqual(result["changes"], changes)
                if file is not None:
                    self.assertEqual(result["file"], file)
                    self.assertTrue(os.path.isfile(self.wine.unix_path(file)))
                else:
                    self.assertNotIn("file", result)
                if saved is None:
                    self.assertIsNone(result["backup"])
                    continue
                # The backup is the one the text names, and holds the tree the command removed or changed.
                root, saved_key, held = saved
                named = [m["text"] for m in document["messages"] if m["text"].startswith("Saved a backup of ")]
                self.assertEqual(
                    named,
                    ["Saved a backup of %s\\%s to %s\n" % (ROOT_LONG_NAMES[root], key(saved_key), result["backup"])],
                )
                with open(self.wine.unix_path(result["backup"]), "rb") as backup:
                    text = backup.read().decode("utf-16-le")
                self.assertIn("[%s\\%s]\r\n" % (ROOT_LONG_NAMES[root], key(saved_key)), text)
                self.assertIn(held + "\r\n", text)

    def test_a_stopped_run_records_only_what_was_done(self):
        def linked():
            # Kelvarin removes the link as a link; reg delete could follow it.
            self.wine.kelvarin("delete", "HKCU", "Kc.Linked")
            self.put("HKCU", "Kc.Linked", {"": {"": sz("linked")}})
            self.wine.reg_delete("HKLM\\" + key("Kc.Linked"))
            self.wine.add_link("HKCU", key("Kc.Linked\\loop"), "HKLM", key("Kc.Target"))

        def doc():
            self.put("HKCU", "Kc.Doc", KC_DOC)

        cases = [
            # A link inside the source is skipped: the copy is made without it.
            ("skipped item", linked, ["copy", "HKCU", "Kc.Linked"], 2, [change("HKLM", "Kc.Linked", "created")]),
            ("missing key", doc, ["delete", "HKCU", "Kc.Gone"], 2, []),
            ("refused name", doc, ["duplicate", "HKCU", "Kc.Doc", "Kc.Doc\\copy"], 1, []),
        ]
        for name, setup, args, expected_status, changes in cases:
            with self.subTest(name):
                status, document = self.both_from(setup, *args)
                self.assertEqual(status, expected_status, document)
                self.assertEqual(document["result"], {"changes": changes, "backup": None})

    def test_a_declined_question_records_nothing(self):
        self.put("HKCU", "Kc.Doc", KC_DOC)
        self.put("HKCU", ".kcq", {"": {"": sz("Kc.Other")}})
        before = self.dump_progid("HKCU", ".kcq")
        args = ["associate", "HKCU", ".kcq", "Kc.Doc"]
        env = {"KELVARIN_BACKUPS": self.backup_folder()}
        status, out = self.wine.kelvarin(*args, stdin=b"n\n", env=env)
        json_status, json_out = self.wine.kelvarin("--json", *args, stdin=b"y\n", env=env)
        document = json_document(json_out)
        self.assertEqual((json_status, status), (3, 3))
        self.assertTrue(out.decode("utf-8").endswith(ASSOCIATION_CANCELLED))
        self.assertEqual(document["messages"][-1], {"kind": "cancelled", "text": ASSOCIATION_CANCELLED})
        self.assertEqual(document["result"], {"changes": [], "backup": None})
        self.assertEqual(self.dump_progid("HKCU", ".kcq"), before)


class Utf16(harness.WineTestCase):
    def test_redirected_text_is_utf16le_after_a_mark(self):
        name = "Kj.Caf\u00e9\U0001F600"
        self.wine.write_exact("HKCU", {command_key(name): {"": sz("kj.exe")}})
        _, text = self.wine.kelvarin("kj.exe", "HKCU")
        status, raw_out = self.wine.run(self.wine.kelvarin_path(), "--utf16", "kj.exe", "HKCU")
        self.assertEqual(status, 0)
        self.assertTrue(raw_out.startswith(b"\xff\xfe"), raw_out[:8])
        decoded = raw_out[2:].decode("utf-16-le")
        self.assertNotRegex(decoded, "[^\r]\n")
        self.assertEqual(decoded.replace("\r\n", "\n"), text.decode("utf-8"))
        self.assertIn(name, decoded)


if __name__ == "__main__":
    harness.main()
