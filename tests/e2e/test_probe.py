#!/usr/bin/env python3
"""The registry probe under Wine: the checks that the native probe runs
against the in-memory registry, run here against Wine's real one; and the
held backup's host contract against Wine's file sharing."""
import os

import harness


class RegistryProbe(harness.WineTestCase):
    def test_probe_passes_against_wines_registry(self):
        status, out = self.wine.run(os.path.join(self.wine.build_dir, "registry_probe.exe"))
        self.assertEqual(status, 0, out.decode("utf-8", "replace"))

    def test_a_held_backup_cannot_be_deleted_until_it_is_released(self):
        # Windows' sharing rules, as Wine's server applies them to the real host file.
        status, out = self.wine.run(os.path.join(self.wine.build_dir, "held_file_probe.exe"))
        self.assertEqual(status, 0, out.decode("utf-8", "replace"))


if __name__ == "__main__":
    harness.main()
