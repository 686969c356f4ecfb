#!/usr/bin/env python3
"""Registry links below the classes key, end to end under Wine: no command
follows one, so nothing outside the named tree changes and no walk loops.
Every case compares whole-root dumps (HKCU\\Software, HKLM\\Software\\Classes)
taken before and after with regdump, which shows a link as a link."""
import os
import subprocess
import sys
import tempfile
import time

import harness
from harness import CLASSES, key, raw, sz, dword, link_values, REG_BINARY
from messages import (
    HKCU_HEADING,
    copied,
    deleted,
    duplicated,
    exported,
    link_deleted,
    link_noted,
    link_refused,
    link_skipped,
    no_problems,
    show_link,
)

LIMIT = 30  # seconds; a walk that follows a link to its own tree never ends
MEGABYTE = 1 << 20


def tree(text):
    """A key's tree as regdump shows it: values at three depths and an empty key."""
    return {
        "": {"": sz(text), "keep": dword(7), "blob": raw(REG_BINARY, b"\x00\x01\xff")},
        "inner": {"x": sz(text + " inner")},
        "inner\\deep": {"": sz(text + " deep")},
        "empty": {},
    }


def classes(progid):
    """The ProgID's key path in a dump of HKCU\\Software."""
    return "Classes\\" + progid


def joined(path, name):
    return path + "\\" + name if name else path


def grafted(dump, path, subtree):
    """`dump` with `subtree` ({path below it: values}) at `path`."""
    return dict(dump, **{joined(path, name): values for name, values in subtree.items()})


def without(dump, path):
    """`dump` without the key at `path` and everything below it."""
    return {name: values for name, values in dump.items() if name != path and not name.startswith(path + "\\")}


def below(dump, path):
    """The key at `path` and everything below it."""
    return {name: values for name, values in dump.items() if name == path or name.startswith(path + "\\")}


class Links(harness.WineTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wine = cls.wine
        cls.targets = {}

        def put(path, text):
            wine.write_exact("HKCU", harness.full_paths(path, tree(text)))

        def link(path, target):
            cls.targets[path] = wine.add_link("HKCU", key(path), "HKCU", target)

        put("Software\\AdvVictim", "victim")
        put(key("AdvLink"), "AdvLink")
        link("AdvLink\\lnk", "Software\\AdvVictim")
        put(key("AdvOrig"), "AdvOrig")
        link("AdvAlias", key("AdvOrig"))
        put(key("AdvSelf"), "AdvSelf")
        link("AdvSelf\\loop", key("AdvSelf"))
        put("Software\\AdvVictim2", "victim2")
        link("AdvTop", "Software\\AdvVictim2")

    # -- runs and dumps

    def kelvarin(self, *args):
        """(status, output) of a run that must end within LIMIT seconds."""
        command = ["wine", self.wine.kelvarin_path()] + list(args)
        start = time.monotonic()
        with tempfile.TemporaryFile() as out:
            # Output to a file: a pipe could be held open by Wine's services.
            process = subprocess.Popen(
                command,
                env=self.wine.env,
                cwd=self.wine.work,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=subprocess.DEVNULL,
            )
            try:
                status = process.wait(LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                self.fail("%s still ran after %d s" % (" ".join(args), LIMIT))
            sys.stderr.write("  %s: status %d in %.1f s\n" % (" ".join(args), status, time.monotonic() - start))
            out.seek(0)
            return status, harness.lf_lines(out.read())

    def check(self, args, expected_out, expected_status):
        status, out = self.kelvarin(*args)
        self.assertEqual(out.decode("utf-8", "replace"), expected_out, args)
        self.assertEqual(status, expected_status, args)

    def roots(self):
        user = self.wine.user_tree("Software")
        # Wine rewrites it for the code page of the last program it started.
        user.get("Wine\\Fonts", {}).pop("Codepages", None)
        return {"HKCU": user, "HKLM": self.wine.regdump("HKLM", CLASSES)}

    def assert_roots(self, expected):
        actual = self.roots()
        for root in expected:
            self.assertEqual(harness.tree_differences(actual[root], expected[root]), [], root)
        return actual

    def assert_target(self, dump, path, text):
        """The link's target in a dump of HKCU\\Software, byte for byte as written."""
        self.assertEqual(below(dump["HKCU"], path), grafted({}, path, tree(text)), path)

    def fresh_alias_target(self):
        """AdvOrig as written, whatever an earlier case did to it through AdvAlias."""
        self.wine.write_progid("HKCU", "AdvOrig", tree("AdvOrig"))

    def export_path(self, progid):
        return os.path.join(self.wine.work, "HKCU_%s.reg" % progid)

    # -- cases

    def test_delete_removes_a_link_inside_the_tree_as_a_link(self):
        target = self.targets["AdvLink\\lnk"]
        before = self.roots()
        self.assertEqual(before["HKCU"][classes("AdvLink\\lnk")], link_values(target))
        self.assert_target(before, "AdvVictim", "victim")
        self.check(["delete", "HKCU", "AdvLink"], deleted("AdvLink"), 0)
        after = self.assert_roots({"HKCU": without(before["HKCU"], classes("AdvLink")), "HKLM": before["HKLM"]})
        self.assert_target(after, "AdvVictim", "victim")

    def test_destination_that_is_or_lies_below_a_link_is_refused(self):
        refusal = link_refused("AdvAlias", self.targets["AdvAlias"])
        for args in [
            ["duplicate", "HKCU", "AdvOrig", "AdvAlias", "-force"],
            ["rename", "HKCU", "AdvOrig", "AdvAlias", "-force"],
            ["duplicate", "HKCU", "AdvOrig", "AdvAlias\\copy"],
        ]:
            with self.subTest(args=args):
                self.fresh_alias_target()
                before = self.roots()
                self.assert_target(before, classes("AdvOrig"), "AdvOrig")
                self.check(args, refusal, 2)
                self.assert_roots(before)

    def test_walks_skip_a_link_to_their_own_tree_and_end(self):
        target = self.targets["AdvSelf\\loop"]
        skipped = link_skipped("AdvSelf\\loop", target)
        copy = tree("AdvSelf")
        before = self.roots()
        self.assertEqual(before["HKCU"][classes("AdvSelf\\loop")], link_values(target))
        self.assertNotIn("AdvSelf", before["HKLM"])

        with self.subTest("export"):
            path = self.export_path("AdvSelf")
            self.check(["export", "HKCU", "AdvSelf"], skipped + exported("AdvSelf", os.path.basename(path)), 2)
            self.assertLess(os.path.getsize(path), MEGABYTE)
            with open(path, "rb") as file:
                text = file.read()[2:].decode("utf-16-le", "surrogatepass")
            key_lines = {line for line in text.splitlines() if line.startswith("[")}
            self.assertEqual(key_lines, {"[HKEY_CURRENT_USER\\%s]" % joined(key("AdvSelf"), name) for name in copy})
            self.assert_roots(before)

        with self.subTest("copy"):
            self.check(["copy", "HKCU", "AdvSelf"], skipped + copied("AdvSelf", "HKCU"), 2)
            self.assert_roots({"HKCU": before["HKCU"], "HKLM": grafted(before["HKLM"], "AdvSelf", copy)})

        with self.subTest("duplicate"):
            before = self.roots()
            self.check(
                ["duplicate", "HKCU", "AdvSelf", "AdvSelf.Copy"], skipped + duplicated("AdvSelf", "AdvSelf.Copy"), 2
            )
            self.assert_roots({"HKCU": grafted(before["HKCU"], classes("AdvSelf.Copy"), copy), "HKLM": before["HKLM"]})

    def test_progid_that_is_a_link_is_refused_as_a_source_and_deleted_as_a_link(self):
        target = self.targets["AdvTop"]
        before = self.roots()
        self.assertEqual(below(before["HKCU"], classes("AdvTop")), {classes("AdvTop"): link_values(target)})
        self.assert_target(before, "AdvVictim2", "victim2")
        for args in [["export", "HKCU", "AdvTop"], ["copy", "HKCU", "AdvTop"]]:
            with self.subTest(args=args):
                self.check(args, link_refused("AdvTop", target), 2)
                self.assertFalse(os.path.exists(self.export_path("AdvTop")))
                self.assert_roots(before)
        self.check(["delete", "HKCU", "AdvTop"], link_deleted("AdvTop", target), 0)
        after = self.assert_roots({"HKCU": without(before["HKCU"], classes("AdvTop")), "HKLM": before["HKLM"]})
        self.assert_target(after, "AdvVictim2", "victim2")

    def test_register_through_a_link_is_refused(self):
        self.fresh_alias_target()
        before = self.roots()
        self.assert_target(before, classes("AdvOrig"), "AdvOrig")
        self.check(["register", "HKCU", "AdvAlias", "x.exe"], link_refused("AdvAlias", self.targets["AdvAlias"]), 2)
        self.assert_roots(before)


class CheckLinks(harness.WineTestCase):
    """check and show name a registration's links and never read what they point at."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wine = cls.wine
        # Outside the classes key: everything in it would be a finding.
        victim = {
            "": {"": sz("Nowhere.Victim")},
            "DefaultIcon": {"": sz("C:\\gone\\victim.ico")},
            "shell\\open\\command": {"": sz("C:\\gone\\victim.exe %1")},
            "OpenWithProgids": {"Nowhere.Victim": sz("")},
        }
        wine.write_exact("HKCU", harness.full_paths("Software\\AdvCheckVictim", victim))
        wine.write_progid("HKCU", "AdvCheckVerb", {"": {"": sz("a verb that is a link")}, "shell": {}})
        cls.top = wine.add_link("HKCU", key("AdvCheckTop"), "HKCU", "Software\\AdvCheckVictim")
        cls.verb = wine.add_link(
            "HKCU", key("AdvCheckVerb\\shell\\open"), "HKCU", "Software\\AdvCheckVictim\\shell\\open"
        )

    def test_check_notes_each_link_and_judges_nothing_behind_it(self):
        status, out = self.wine.kelvarin("check", "HKCU")
        self.assertEqual(
            out.decode("utf-8", "replace"),
            HKCU_HEADING
            + link_noted("ProgID", "AdvCheckTop", "AdvCheckTop", self.top)
            + link_noted("ProgID", "AdvCheckVerb", "AdvCheckVerb\\shell\\open", self.verb)
            + no_problems("HKEY_CURRENT_USER"),
        )
        self.assertEqual(status, 0)

    def test_show_names_a_verb_that_is_a_link(self):
        status, out = self.wine.kelvarin("show", "AdvCheckVerb")
        self.assertEqual(
            out.decode("utf-8", "replace"),
            "HKEY_CURRENT_USER\\%s\n" % key("AdvCheckVerb")
            + "  Friendly name: a verb that is a link\n"
            + "  Default verb: open (the shell key names none)\n"
            + show_link("shell\\open", self.verb),
        )
        self.assertEqual(status, 0)


if __name__ == "__main__":
    harness.main()
