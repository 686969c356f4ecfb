#!/usr/bin/env python3
"""Times the export of a ProgID of 10,000 values in 1,000 subkeys against
Wine's own `reg export` of the same key, side by side in one prefix.

    bench_export.py BUILD_DIR [RUNS]

Prints the median wall time of each and their ratio. Not a test: run it by
hand on a quiet machine.
"""
import statistics
import subprocess
import sys
import time

import harness
from harness import sz, dword, raw, REG_BINARY

PROGID = "Kve.Bench"
KEY = "Software\\Classes\\" + PROGID


def bench_tree():
    tree = {KEY: {"": sz("bench")}}
    for key in range(1000):
        values = {}
        for value in range(10):
            name = "value %d" % value
            if value % 3 == 0:
                values[name] = dword(key * 10 + value)
            elif value % 3 == 1:
                values[name] = sz("C:\\Program Files\\App %d\\app.exe \"%%1\"" % key)
            else:
                values[name] = raw(REG_BINARY, bytes(range(16)))
        tree["%s\\key %04d" % (KEY, key)] = values
    return tree


def wall_time(command, wine):
    start = time.perf_counter()
    subprocess.run(command, env=wine.env, cwd=wine.work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    build_dir, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 15
    harness.ensure_template(build_dir)
    wine = harness.WinePrefix(build_dir, "bench_export")
    wine.open()
    try:
        wine.reg_import("HKCU", bench_tree())
        ours = ["wine", wine.build_dir + "/kelvarin.exe", "export", "HKCU", PROGID]
        theirs = ["wine", "reg", "export", "HKCU\\" + KEY, "wine.reg", "/y"]
        wall_time(ours, wine), wall_time(theirs, wine)  # warm-up
        times = {"kelvarin export": [], "reg export": []}
        for _ in range(runs):
            times["kelvarin export"].append(wall_time(ours, wine))
            times["reg export"].append(wall_time(theirs, wine))
        for name, samples in times.items():
            print("%-16s median %.3f s (min %.3f, max %.3f)"
                  % (name, statistics.median(samples), min(samples), max(samples)))
        ratios = [a / b for a, b in zip(times["kelvarin export"], times["reg export"])]
        print("ratio kelvarin/reg: median %.2f" % statistics.median(ratios))
    finally:
        wine.close()


if __name__ == "__main__":
    main()
