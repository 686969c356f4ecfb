#!/usr/bin/env python3
"""Rename, end to end under Wine, checked with regdump.

The harness restarts the wineserver after every rename (Wine 8's
RegRenameKey breaks it once the renamed key is later deleted)."""
import harness
from harness import sz
from fixtures import progid_trees
from fixtures.progid_trees import below

CLASSES = "Software\\Classes"


def key(progid):
    return CLASSES + "\\" + progid


def renamed(progid, new_progid):
    return "Successfully renamed %s to %s\n" % (key(progid), key(new_progid))


def failed(progid, new_progid, status):
    return "Failed to rename key from %s to %s. Error code: %d\n" % (key(progid), key(new_progid), status)


class Rename(harness.WineTestCase):
    maxDiff = None

    def write(self, root, progid, tree):
        self.wine.reg_delete("%s\\%s" % (root, key(progid)))
        self.wine.write_exact(root, below(key(progid), tree))

    def test_moves_every_type_at_every_level_to_the_new_name(self):
        for root in ["HKCU", "HKLM"]:
            with self.subTest(root=root):
                self.write(root, "Kvr.Sample", progid_trees.every_type())
                self.wine.reg_delete("%s\\%s" % (root, key("Kvr.Renamed")))
                self.assert_kelvarin(["rename", root, "Kvr.Sample", "Kvr.Renamed"],
                                     renamed("Kvr.Sample", "Kvr.Renamed"))
                self.assertIsNone(self.dump_progid(root, "Kvr.Sample"))
                self.assertEqual(self.dump_progid(root, "Kvr.Renamed"), progid_trees.every_type())
                # The renamed key can be deleted without harm to the server.
                self.wine.reg_delete("%s\\%s" % (root, key("Kvr.Renamed")))
                self.assertIsNone(self.dump_progid(root, "Kvr.Renamed"))

    def test_existing_destination_is_refused_without_force_and_replaced_with_it(self):
        self.write("HKCU", "Kvr.Source", progid_trees.every_type())
        old = {"": {"only old": sz("x")}, "old child": {"": sz("y")}}
        self.write("HKCU", "Kvr.Taken", old)
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Source", "Kvr.Taken"],
                             "Error: Destination key %s already exists. Use -force to overwrite.\n"
                             % key("Kvr.Taken"))
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Taken"), old)
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Source"), progid_trees.every_type())
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Source", "Kvr.Taken", "-force"],
                             renamed("Kvr.Source", "Kvr.Taken"))
        self.assertIsNone(self.dump_progid("HKCU", "Kvr.Source"))
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Taken"), progid_trees.every_type())

    def test_never_touches_its_own_source(self):
        self.write("HKCU", "Kvr.Own", progid_trees.every_type())
        self.write("HKCU", "Äpfel.Kvr", {"": {"": sz("apples")}})
        self.write("HKCU", "Kvr.Other", {"": {"": sz("other")}})
        inside = ("Error: Destination key %s lies inside the source key %s. "
                  "Choose a new ProgID outside it.\n")
        holds = ("Error: Source key %s lies inside the destination key %s. "
                 "Choose a new ProgID outside it.\n")
        nested = ("Error: Cannot rename %s to %s: only a ProgID directly below Software\\Classes "
                  "can be renamed, to a name without a backslash.\n")
        cases = [
            # The same key: left to RegRenameKey, which Wine refuses with 5.
            ("Kvr.Own", "KVR.OWN", failed("Kvr.Own", "KVR.OWN", 5)),
            ("Äpfel.Kvr", "äPFEL.KVR", failed("Äpfel.Kvr", "äPFEL.KVR", 5)),
            ("Kvr.Own", "kvr.own\\Copy", inside % (key("kvr.own\\Copy"), key("Kvr.Own"))),
            ("Kvr.Own\\shell", "Kvr.Own", holds % (key("Kvr.Own\\shell"), key("Kvr.Own"))),
            ("Kvr.Own\\shell", "Kvr.Other", nested % (key("Kvr.Own\\shell"), key("Kvr.Other"))),
        ]
        before = self.wine.regdump("HKCU", CLASSES)
        for progid, new_progid, message in cases:
            with self.subTest(new_progid=new_progid):
                self.assert_kelvarin(["rename", "HKCU", progid, new_progid, "-force"], message)
                self.assertEqual(self.wine.regdump("HKCU", CLASSES), before)

    def test_missing_source_is_reported(self):
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Missing", "Kvr.New"],
                             "Failed to open source key: %s. Error code: 2\n" % key("Kvr.Missing"))
        self.assertIsNone(self.dump_progid("HKCU", "Kvr.New"))


if __name__ == "__main__":
    harness.main()
