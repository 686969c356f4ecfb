#!/usr/bin/env python3
"""Rename, end to end under Wine, checked with regdump.

The harness restarts the wineserver after every rename (Wine 8's
RegRenameKey breaks it once the renamed key is later deleted)."""
import harness
from harness import CLASSES, key, sz
from fixtures import progid_trees
from messages import (exists, inside_source, not_directly_below, rename_failed, renamed, source_inside,
                      source_missing)


class Rename(harness.WineTestCase):
    maxDiff = None

    def test_moves_every_type_at_every_level_to_the_new_name(self):
        for root in ["HKCU", "HKLM"]:
            with self.subTest(root=root):
                self.wine.write_progid(root, "Kvr.Sample", progid_trees.every_type())
                self.wine.reg_delete("%s\\%s" % (root, key("Kvr.Renamed")))
                self.assert_kelvarin(["rename", root, "Kvr.Sample", "Kvr.Renamed"],
                                     renamed("Kvr.Sample", "Kvr.Renamed"))
                self.assertIsNone(self.dump_progid(root, "Kvr.Sample"))
                self.assertEqual(self.dump_progid(root, "Kvr.Renamed"), progid_trees.every_type())
                # The renamed key can be deleted without harm to the server.
                self.wine.reg_delete("%s\\%s" % (root, key("Kvr.Renamed")))
                self.assertIsNone(self.dump_progid(root, "Kvr.Renamed"))

    def test_existing_destination_is_refused_without_force_and_replaced_with_it(self):
        self.wine.write_progid("HKCU", "Kvr.Source", progid_trees.every_type())
        old = {"": {"only old": sz("x")}, "old child": {"": sz("y")}}
        self.wine.write_progid("HKCU", "Kvr.Taken", old)
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Source", "Kvr.Taken"], exists("Kvr.Taken"))
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Taken"), old)
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Source"), progid_trees.every_type())
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Source", "Kvr.Taken", "-force"],
                             renamed("Kvr.Source", "Kvr.Taken"))
        self.assertIsNone(self.dump_progid("HKCU", "Kvr.Source"))
        self.assertEqual(self.dump_progid("HKCU", "Kvr.Taken"), progid_trees.every_type())

    def test_never_touches_its_own_source(self):
        self.wine.write_progid("HKCU", "Kvr.Own", progid_trees.every_type())
        self.wine.write_progid("HKCU", "Äpfel.Kvr", {"": {"": sz("apples")}})
        self.wine.write_progid("HKCU", "Kvr.Other", {"": {"": sz("other")}})
        cases = [
            # The same key: left to RegRenameKey, which Wine refuses with 5.
            ("Kvr.Own", "KVR.OWN", rename_failed("Kvr.Own", "KVR.OWN", 5)),
            ("Äpfel.Kvr", "äPFEL.KVR", rename_failed("Äpfel.Kvr", "äPFEL.KVR", 5)),
            ("Kvr.Own", "kvr.own\\Copy", inside_source("Kvr.Own", "kvr.own\\Copy")),
            ("Kvr.Own\\shell", "Kvr.Own", source_inside("Kvr.Own\\shell", "Kvr.Own")),
            ("Kvr.Own\\shell", "Kvr.Other", not_directly_below("Kvr.Own\\shell", "Kvr.Other")),
        ]
        before = self.wine.regdump("HKCU", CLASSES)
        for progid, new_progid, message in cases:
            with self.subTest(new_progid=new_progid):
                self.assert_kelvarin(["rename", "HKCU", progid, new_progid, "-force"], message)
                self.assertEqual(self.wine.regdump("HKCU", CLASSES), before)

    def test_missing_source_is_reported(self):
        self.assert_kelvarin(["rename", "HKCU", "Kvr.Missing", "Kvr.New"], source_missing("Kvr.Missing"))
        self.assertIsNone(self.dump_progid("HKCU", "Kvr.New"))


if __name__ == "__main__":
    harness.main()
