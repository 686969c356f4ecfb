#!/usr/bin/env python3
"""--json under Wine: the same run as the text mode, as one document that the schema accepts.

The harness validates every --json document against docs/json-schema.json
and compares its status with the exit status; these tests compare its
content with the text output of the same command line.
"""
import os

import harness
from harness import command_key, json_document, key, sz
from messages import deleted, does_not_exist, question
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
