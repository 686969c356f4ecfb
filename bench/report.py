#!/usr/bin/env python3
"""Writes the benchmark's figures as Markdown and the search's plot as PNG.

    report.py --results results.json --native native.json --out DIR

DIR receives performance.md and search-scaling.png (made with gnuplot).
"""
import argparse
import datetime
import json
import os
import subprocess
import tempfile

# Targets, as ratios.
LIMIT_RATIO = 1.10
PEER_SPEEDUP = 2.0
LINEARITY = 1.2
TREE_RATIO = 1.0
# Peak working set growth from the smallest N to the largest that still
# counts as independent of N: a few pages of noise, far below what keeping
# per-ProgID data would take (50,000 names alone are over 1 MiB).
MEMORY_SLACK_KIB = 256

OPERATION_NOUNS = {"export": "export", "copy": "copy (HKCU to HKLM)", "duplicate": "duplicate (within HKCU)",
                   "delete": "delete (KELVARIN_BACKUPS=off)",
                   "restore": "restore -force (into an absent ProgID)", "delete_backup": "delete with its backup"}
PEER_COMMANDS = {
    "export": "`reg export HKCU\\Software\\Classes\\Bench.Tree FILE /y`",
    "copy": "`reg copy HKCU\\Software\\Classes\\Bench.Tree HKLM\\Software\\Classes\\Bench.Tree /s /f`",
    "duplicate": "`reg copy HKCU\\Software\\Classes\\Bench.Tree HKCU\\Software\\Classes\\Bench.Tree.Dup /s /f`",
    "delete": "`reg delete HKCU\\Software\\Classes\\Bench.Tree.Del /f`",
    "restore": "`reg import FILE` (the same file)",
    "delete_backup": "`reg export HKCU\\Software\\Classes\\Bench.Tree.Del FILE /y`, then "
                     "`reg delete HKCU\\Software\\Classes\\Bench.Tree.Del /f`, timed together",
}


def seconds(value):
    return "%.3f" % value


def verdict(met):
    return "met" if met else "**missed**"


def per_progid_us(points, name):
    """Microseconds per ProgID above the empty registry's time, by N."""
    base = points[0]["%s" % name]["median"]
    return {p["n"]: (p[name]["median"] - base) / p["n"] * 1e6 for p in points if p["n"]}


# ---------------------------------------------------------------- plot

def write_plot(points, png_path):
    rows = [p for p in points if p["n"]]
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for p in rows:
            data.write("%d %.6f %.6f %.6f\n" % (p["n"], p["kelvarin"]["median"], p["limit"]["median"],
                                               p["peer"]["median"]))
    script = """
set terminal pngcairo size 900,600 font "sans,11"
set output "{png}"
set title "Search for a term in 1% of N ProgIDs (HKCU), median wall time under Wine"
set xlabel "ProgIDs (N)"
set ylabel "seconds"
set logscale xy
set grid
set key top left
set xrange [{low}:{high}]
set xtics ({ticks})
plot "{data}" using 1:4 with linespoints lw 2 pt 9 title "peer: reg query /s, filtered", \\
     "{data}" using 1:2 with linespoints lw 2 pt 7 title "Kelvarin search", \\
     "{data}" using 1:3 with linespoints lw 2 pt 5 dt 2 title "limit: the search's registry calls alone"
""".format(png=png_path, data=data.name, low=rows[0]["n"] / 1.4, high=rows[-1]["n"] * 1.4,
           ticks=", ".join('"{:,}" {}'.format(p["n"], p["n"]) for p in rows))
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    finally:
        os.unlink(data.name)


# ---------------------------------------------------------------- native figures

def native_rows(native):
    """(name, time per item or per iteration, calls per item, peak heap) by benchmark."""
    chosen = {}
    for bench in native.get("benchmarks", []):
        name = bench.get("run_name", bench["name"])
        if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
            continue
        if bench.get("run_type") == "aggregate" or name not in chosen:
            chosen[name] = bench
    rows = []
    for name, bench in chosen.items():
        per_item = bench.get("time_per_item")
        if per_item is not None:
            time_text = "%.0f ns per item" % (per_item * 1e9)
        else:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench.get("time_unit", "ns")]
            time_text = "%.0f ns per call" % (bench["real_time"] * scale)
        calls = bench.get("calls_per_item")
        heap = bench.get("peak_heap_bytes")
        label = bench.get("label", "")
        rows.append((name + (" (%s)" % label if label else ""), time_text,
                     "%.2f" % calls if calls is not None else "",
                     "%d" % heap if heap is not None else ""))
    return rows


# ---------------------------------------------------------------- markdown

def search_section(results, lines):
    points = results["search"]
    kelvarin_per = per_progid_us(points, "kelvarin")
    limit_per = per_progid_us(points, "limit")
    lines += [
        "## Search",
        "",
        "`kelvarin.exe %s HKCU` on N ProgIDs (each with DefaultIcon and shell\\open\\command, REG_SZ and "
        "REG_EXPAND_SZ mixed; 1%% match, half by name and half by open command), against the **limit** "
        "(`bench/search_limit.cpp`: only the calls the search must make, printing nothing) and the **peer** "
        "(`reg query HKCU\\Software\\Classes /s` into a file, then `grep -i %s`). Wall seconds, medians; "
        "N = 0 is the prefix's own classes key, the fixed cost of starting a process under Wine."
        % (results["term"], results["term"]),
        "",
        "| N | Kelvarin s | limit s | peer s | Kelvarin / limit | peer / Kelvarin | Kelvarin µs per ProgID "
        "| limit µs per ProgID | client CPU s (Kelvarin / limit) | peak working set KiB (Kelvarin / limit) |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for p in points:
        n = p["n"]
        lines.append("| %s | %s | %s | %s | %.3f | %.1f | %s | %s | %s / %s | %d / %d |" % (
            "{:,}".format(n), seconds(p["kelvarin"]["median"]), seconds(p["limit"]["median"]),
            seconds(p["peer"]["median"]), p["ratio_to_limit"], p["peer"]["median"] / p["kelvarin"]["median"],
            "%.1f" % kelvarin_per[n] if n else "", "%.1f" % limit_per[n] if n else "",
            seconds(p["kelvarin"]["cpu_median"]), seconds(p["limit"]["cpu_median"]),
            p["peak_kib"]["kelvarin"], p["peak_kib"]["limit"]))
    lines += [
        "",
        "Kelvarin / limit is the median of the ratios of runs taken in the same round; µs per ProgID is "
        "(time at N − time at N = 0) / N. Kelvarin and the limit make the same four registry calls per "
        "ProgID (counted natively below), so what Kelvarin adds is its own code, seen in the client CPU "
        "column (user and system seconds of the Windows process; the wineserver's share is in neither). "
        "The peak working set is the largest VmHWM of the Windows process (sampled every 0.5 ms from "
        "/proc, three runs).",
        "",
        "![Search time against N](search-scaling.png)",
        "",
    ]


def tree_section(results, lines):
    tree = results["tree"]
    lines += [
        "## Tree operations",
        "",
        "One ProgID, `Bench.Tree`, of %s values in %s subkeys (10 groups of 1 + 99 keys, 10 values each: "
        "REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_QWORD), each command against the "
        "Wine `reg` command that does the same. Every destination starts absent (removed untimed before each "
        "run) and the first run of each is checked with the tests' exact reader. The restore reads a file of the "
        "same tree under the ProgID `Bench.Tree.Rst`; the delete with its backup saves to a folder in the "
        "prefix (`KELVARIN_BACKUPS`), emptied before each run, and its check also counts the backup's values." % (
            "{:,}".format(tree["values"]), "{:,}".format(tree["subkeys"])),
        "",
        "| operation | Kelvarin s | peer | peer s | Kelvarin / peer |",
        "|---|---:|---|---:|---:|",
    ]
    for operation, figures in tree["operations"].items():
        lines.append("| %s | %s | %s | %s | %.3f |" % (
            OPERATION_NOUNS[operation], seconds(figures["kelvarin"]["median"]), PEER_COMMANDS[operation],
            seconds(figures["peer"]["median"]), figures["ratio"]))
    lines.append("")


def targets_section(results, lines):
    points = [p for p in results["search"] if p["n"]]
    kelvarin_per = per_progid_us(results["search"], "kelvarin")
    first, last = points[0], points[-1]
    worst_limit = max(points, key=lambda p: p["ratio_to_limit"])
    slowest_win = min(points, key=lambda p: p["peer"]["median"] / p["kelvarin"]["median"])
    linearity = kelvarin_per[last["n"]] / kelvarin_per[first["n"]]
    limit_per = per_progid_us(results["search"], "limit")
    limit_linearity = limit_per[last["n"]] / limit_per[first["n"]]
    growth = last["peak_kib"]["kelvarin"] - first["peak_kib"]["kelvarin"]
    rows = [
        ("search ≤ %.2f × the limit at every N" % LIMIT_RATIO,
         "worst %.3f × at N = %s" % (worst_limit["ratio_to_limit"], "{:,}".format(worst_limit["n"])),
         worst_limit["ratio_to_limit"] <= LIMIT_RATIO),
        ("search ≥ %.0f × faster than the peer" % PEER_SPEEDUP,
         "least %.1f × at N = %s" % (slowest_win["peer"]["median"] / slowest_win["kelvarin"]["median"],
                                     "{:,}".format(slowest_win["n"])),
         slowest_win["peer"]["median"] / slowest_win["kelvarin"]["median"] >= PEER_SPEEDUP),
        ("search linear: µs per ProgID at N = %s within %.1f × that at N = %s" % (
            "{:,}".format(last["n"]), LINEARITY, "{:,}".format(first["n"])),
         "%.1f / %.1f = %.2f × (the limit's: %.2f ×)" % (kelvarin_per[last["n"]], kelvarin_per[first["n"]],
                                                         linearity, limit_linearity),
         linearity <= LINEARITY),
        ("search's peak working set independent of N",
         "%d KiB at N = %s, %d KiB at N = %s (%+d KiB)" % (
             first["peak_kib"]["kelvarin"], "{:,}".format(first["n"]), last["peak_kib"]["kelvarin"],
             "{:,}".format(last["n"]), growth),
         growth <= MEMORY_SLACK_KIB),
    ]
    for operation, figures in results["tree"]["operations"].items():
        target = "%s ≤ %.1f × its peer" % (OPERATION_NOUNS[operation], TREE_RATIO)
        rows.append((target, "%.3f ×" % figures["ratio"], figures["ratio"] <= TREE_RATIO))
    lines += ["## Targets", "", "| target | measured | verdict |", "|---|---|---|"]
    for target, measured, met in rows:
        lines.append("| %s | %s | %s |" % (target, measured, verdict(met)))
    lines.append("")


def native_section(native, lines):
    context = native.get("context", {})
    lines += [
        "## Native: the tool's own work on the in-memory registry",
        "",
        "`build/bench/native/kelvarin_native_bench` (Google Benchmark, Release, no sanitizers; %s CPUs at "
        "%s MHz). Each `_limit` benchmark makes the same registry calls as the one above it and nothing "
        "else, so the difference is the tool's own code; calls per item counts every registry call "
        "(memreg_call_count) per subkey (search) or per value (export); peak heap is the high-water mark "
        "of one run above what was live before it (the search's without matches, so that the test "
        "console's capture of the output does not count)." % (context.get("num_cpus", "?"),
                                                            context.get("mhz_per_cpu", "?")),
        "",
        "| benchmark | time | registry calls per item | peak heap bytes |",
        "|---|---:|---:|---:|",
    ]
    for row in native_rows(native):
        lines.append("| %s | %s | %s | %s |" % row)
    lines.append("")


def write_markdown(results, native, path):
    machine = results["machine"]
    lines = [
        "# Performance",
        "",
        "Made by `bench/run`%s on %s from %s (%s, %d CPUs, load %.1f at the start), %s, in a fresh Wine prefix "
        "with one persistent wineserver, the server and every program pinned to one CPU (%d, the idlest "
        "at the start: each registry call is a round trip to the server, and across two CPUs its wake-up "
        "latency varies widely on a shared machine): %s, each after one checked warm-up run, taken in "
        "turn; the figures are medians. "
        "The machine is shared: read the ratios, which compare runs taken side by side, rather than the "
        "absolute times. A whole run took %.0f s." % (
            " --quick" if results["quick"] else "", datetime.date.today().isoformat(), machine.get("source", "an unknown commit"),
            machine["system"],
            machine["cpus"], machine["load"][0], machine["wine"], results["cpu"], results["plan"],
            results["seconds"]),
        "",
        "Run it again with `bench/run` (about 7 minutes here, builds included) or `bench/run --quick` "
        "(N = 1,000 and 5,000, three runs, about 2 minutes; writes build/bench/report/ instead of this file).",
        "",
    ]
    targets_section(results, lines)
    search_section(results, lines)
    tree_section(results, lines)
    native_section(native, lines)
    with open(path, "w") as out:
        out.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--results", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--out", required=True, help="folder for performance.md and search-scaling.png")
    args = parser.parse_args()
    with open(args.results) as file:
        results = json.load(file)
    with open(args.native) as file:
        native = json.load(file)
    os.makedirs(args.out, exist_ok=True)
    write_plot(results["search"], os.path.join(args.out, "search-scaling.png"))
    write_markdown(results, native, os.path.join(args.out, "performance.md"))
    print("bench: report in %s" % os.path.join(args.out, "performance.md"))


if __name__ == "__main__":
    main()
