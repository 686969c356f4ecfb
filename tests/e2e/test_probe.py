#!/usr/bin/env python3
"""The registry probe under Wine: the checks that the native probe runs
against the in-memory registry, run here against Wine's real one."""
import os

import harness


class RegistryProbe(harness.WineTestCase):
    def test_probe_passes_against_wines_registry(self):
        status, out = self.wine.run(os.path.join(self.wine.build_dir, "registry_probe.exe"))
        self.assertEqual(status, 0, out.decode("utf-8", "replace"))


if __name__ == "__main__":
    harness.main()
