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
from harness import ROOT_LONG_NAMES, command_key, dword, expand_sz, json_document, key, raw, sz
from messages import (
    ASSOCIATION_CANCELLED,
    BACKUP_STAMP,
    backup_block,
    deleted,
    does_not_exist,
    not_registered,
    question,
    show_link,
)
from test_check import fixture, stale

USER_CHOICE = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\%s\\UserChoice"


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


def shown(value):
    """A value of show's record as the text prints it."""
    if isinstance(value, str):
        return value
    return "(a value of type 0x%08X, %d bytes)" % (value["type"], len(value["bytes_hex"]) // 2)


def progid_block(root):
    """The lines show prints for a ProgID's root that it read whole, from its record alone."""
    lines = [root["key"] + "\n"]
    for label, member in [
        ("Friendly name", "friendly_name"),
        ("FriendlyTypeName", "friendly_type_name"),
        ("Icon", "icon"),
    ]:
        if root[member] is not None:
            lines.append("  %s: %s\n" % (label, shown(root[member])))
    if not root["shell_key"]:
        if "shell" not in [link["key"] for link in root["links"]]:
            lines.append("  Verbs: none\n")
    else:
        default_verb = root["default_verb"]
        lines.append(
            "  Default verb: %s\n" % (default_verb if default_verb is not None else "open (the shell key names none)")
        )
    for verb in root["verbs"]:
        if not verb["command_key"]:
            lines.append("  Verb %s: no command key\n" % verb["name"])
        elif verb["command"] is None:
            lines.append("  Verb %s: no command\n" % verb["name"])
        else:
            lines.append("  Verb %s: %s\n" % (verb["name"], shown(verb["command"])))
        if verb["delegate_execute"] is not None:
            lines.append("    DelegateExecute: %s\n" % shown(verb["delegate_execute"]))
    lines += [show_link(link["key"], link["target"]) for link in root["links"]]
    for extension in root["extensions"]:
        if extension["default_value"]:
            lines.append("  Extension %s names it (its default value)\n" % extension["extension"])
        if extension["open_with_progids"]:
            lines.append("  Extension %s lists it in OpenWithProgids\n" % extension["extension"])
    return "".join(lines)


def progid_roots(record):
    """Every ProgID root of a show record, those of the ProgID an extension leads to included."""
    if record["kind"] == "progid":
        return record["roots"]
    return progid_roots(record["leads_to"]) if record["leads_to"] else []


class Json(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # check's sound fixture names this program.
        app = os.path.join(cls.wine.prefix, "drive_c", "Program Files", "Kelvarin Test", "app.exe")
        os.makedirs(os.path.dirname(app), exist_ok=True)
        with open(app, "wb") as out:
            out.write(b"MZ")

    def both(self, *args, stdin=None, env=None):
        """The text run and the --json run of one command line: (status, text, document)."""
        status, out = self.wine.kelvarin(*args, stdin=stdin, env=env)
        json_status, json_out = self.wine.kelvarin("--json", *args, stdin=stdin, env=env)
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

    def test_show_records_what_the_text_prints(self):
        self.wine.write_exact(
            "HKCU", {key("Kjs.Both"): {"": dword(1)}, command_key("Kjs.Both"): {"": sz('user.exe "%1"')}}
        )
        self.wine.write_exact(
            "HKLM",
            {
                key("Kjs.Both"): {"": sz("Machine name")},
                command_key("Kjs.Both"): {"": expand_sz("%SystemRoot%\\m.exe")},
                key(".kjsb"): {"": sz("Kjs.Both")},
            },
        )

        def root(name, long_name, found):
            return {"root": name, "key": "%s\\%s" % (long_name, key("Kjs.Both")), "found": found}

        def verbs(command):
            return [{"name": "open", "command_key": True, "command": command, "delegate_execute": None}]

        registration = {"friendly_type_name": None, "icon": None, "shell_key": True, "default_verb": None, "links": []}
        both = {
            "name": "Kjs.Both",
            "kind": "progid",
            "roots": [
                dict(
                    root("HKCU", "HKEY_CURRENT_USER", True),
                    friendly_name={"type": 4, "bytes_hex": "01000000"},
                    verbs=verbs('user.exe "%1"'),
                    extensions=[],
                    complete=True,
                    **registration,
                ),
                dict(
                    root("HKLM", "HKEY_LOCAL_MACHINE", True),
                    friendly_name="Machine name",
                    verbs=verbs("%SystemRoot%\\m.exe"),
                    extensions=[{"extension": ".kjsb", "default_value": True, "open_with_progids": False}],
                    complete=True,
                    **registration,
                ),
            ],
            "priority": "HKCU",
        }
        extension = {
            "name": ".kjsb",
            "kind": "extension",
            "roots": [
                {"root": "HKCU", "key": "HKEY_CURRENT_USER\\" + key(".kjsb"), "found": False},
                {
                    "root": "HKLM",
                    "key": "HKEY_LOCAL_MACHINE\\" + key(".kjsb"),
                    "found": True,
                    "default": "Kjs.Both",
                    "progid": {"name": "Kjs.Both", "registered_in": ["HKCU", "HKLM"]},
                    "content_type": None,
                    "perceived_type": None,
                    "open_with_progids": [],
                    "links": [],
                    "complete": True,
                },
            ],
            "user_choice": {"progid": None, "key": USER_CHOICE % ".kjsb"},
            "leads_to": both,
        }
        gone = {
            "name": "Kjs.Gone",
            "kind": "progid",
            "roots": [
                {"root": "HKCU", "key": "HKEY_CURRENT_USER\\" + key("Kjs.Gone"), "found": False},
                {"root": "HKLM", "key": "HKEY_LOCAL_MACHINE\\" + key("Kjs.Gone"), "found": False},
            ],
            "priority": None,
        }
        gone_extension = {
            "name": ".kjs-gone",
            "kind": "extension",
            "roots": [
                {"root": "HKCU", "key": "HKEY_CURRENT_USER\\" + key(".kjs-gone"), "found": False},
                {"root": "HKLM", "key": "HKEY_LOCAL_MACHINE\\" + key(".kjs-gone"), "found": False},
            ],
            "user_choice": None,
            "leads_to": None,
        }
        for name, status, record, errors in [
            ("Kjs.Both", 0, both, []),
            (".kjsb", 0, extension, []),
            ("Kjs.Gone", 2, gone, [not_registered("ProgID", "Kjs.Gone")]),
            (".kjs-gone", 2, gone_extension, [not_registered("Extension", ".kjs-gone")]),
        ]:
            with self.subTest(name=name):
                got, text, document = self.both("show", name)
                self.assertEqual(got, status, text)
                self.assertEqual(document["result"], record)
                self.assertEqual([m["text"] for m in document["messages"] if m["kind"] == "error"], errors)
                # Every block the text prints is what its record holds.
                for progid_root in progid_roots(record):
                    if progid_root["found"]:
                        self.assertIn(progid_block(progid_root), text)

    def test_backups_lists_each_backup_with_its_lines(self):
        unix_folder = os.path.join(self.wine.work, "json-backups")
        shutil.rmtree(unix_folder, ignore_errors=True)
        env = {"KELVARIN_BACKUPS": harness.windows_path(unix_folder)}
        before = {}
        for progid in ["Kjb.One", "Kjb.Two"]:
            self.wine.write_exact("HKCU", {command_key(progid): {"": sz(progid.lower() + ".exe")}})
            before[progid] = self.dump_progid("HKCU", progid)
            self.assertEqual(self.wine.kelvarin("delete", "HKCU", progid.upper(), env=env)[0], 0)
        for args, names in [((), ["Kjb.Two", "Kjb.One"]), (("kjb.one",), ["Kjb.One"])]:
            with self.subTest(args=args):
                status, _, document = self.both("backups", *args, env=env)
                self.assertEqual(status, 0)
                self.assertEqual([entry["name"] for entry in document["result"]], names)
                for entry in document["result"]:
                    self.assertEqual(entry["made_by"], "kelvarin delete HKCU %s" % entry["name"].upper())
                    self.assertEqual(
                        (entry["root"], entry["key"]), ("HKCU", "HKEY_CURRENT_USER\\" + key(entry["name"]))
                    )
                    self.assertEqual(entry["size"], os.path.getsize(self.wine.unix_path(entry["file"])))
                    self.assertEqual(entry["restore"], 'kelvarin restore "%s" -force' % entry["file"])
                    self.assertEqual(
                        entry["text"],
                        backup_block(
                            entry["time"], "HKCU", entry["name"], entry["made_by"], entry["size"], entry["file"]
                        ),
                    )
        # The entry's file restores its ProgID.
        entry = document["result"][0]
        self.assertEqual(self.wine.kelvarin("restore", entry["file"], "-force", env=env)[0], 0)
        self.assertEqual(self.dump_progid("HKCU", entry["name"]), before[entry["name"]])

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
