#!/usr/bin/env python3
"""Writes the benchmark's figures as Markdown and its plots as PNG.

    report.py --results results.json --native native.json --out DIR [--total-seconds S]

DIR receives performance.md, search-scaling.png, tree-scaling.png and
classes-scaling.png (made with gnuplot).
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import tempfile

from parts import PARTS

# Targets, as ratios.
LIMIT_RATIO = 1.10
CHECK_LIMIT_RATIO = 1.15
JSON_RATIO = 1.05
PEER_SPEEDUP = 2.0
LINEARITY = 1.2
TREE_RATIO = 1.0
RESTORE_64_MIB_KIB = (2 * 64 + 16) * 1024
EXPORT_16_MIB_KIB = 40 * 1024
# Peak working set growth from the smallest N to the largest that still
# counts as independent of N: a few pages of noise, far below what keeping
# per-ProgID data would take (50,000 names alone are over 1 MiB).
MEMORY_SLACK_KIB = 256

OPERATION_NOUNS = {
    "export": "export",
    "copy": "copy (HKCU to HKLM)",
    "duplicate": "duplicate (within HKCU)",
    "delete": "delete (KELVARIN_BACKUPS=off)",
    "restore": "restore -force (into an absent ProgID)",
    "delete_backup": "delete with its backup",
}
LIMIT_COMMANDS = {
    "export": "read every key and value, write as many bytes as Kelvarin's file (flushed, moved onto its name)",
    "copy": "read the tree, create every key, set every value",
    "duplicate": "the same, within HKCU",
    "delete": "one RegDeleteTreeW",
    "restore": "create every key, set every value (from a binary image, no parsing)",
    "delete_backup": "the export's limit, then one RegDeleteTreeW",
}
PEER_COMMANDS = {
    "export": "`reg export HKCU\\Software\\Classes\\Bench.Tree FILE /y`",
    "copy": "`reg copy HKCU\\...\\Bench.Tree HKLM\\...\\Bench.Tree /s /f`",
    "duplicate": "`reg copy HKCU\\...\\Bench.Tree HKCU\\...\\Bench.Tree.Dup /s /f`",
    "delete": "`reg delete HKCU\\...\\Bench.Tree.Del /f`",
    "restore": "`reg import FILE` (the same file)",
    "delete_backup": "`reg export HKCU\\...\\Bench.Tree.Del FILE /y`, then `reg delete ... /f`, timed together",
}
MEMORY_NOUNS = {
    "export": "export",
    "copy": "copy (HKCU to HKLM)",
    "restore": "restore -force",
    "delete_backup": "delete with its backup",
}


def seconds(value):
    return "%.3f" % value


def verdict(met):
    return "met" if met else "**missed**"


def per_progid_us(points, name):
    """Microseconds per ProgID above the empty registry's time, by N."""
    base = points[0]["%s" % name]["median"]
    return {p["n"]: (p[name]["median"] - base) / p["n"] * 1e6 for p in points if p["n"]}


# ---------------------------------------------------------------- plots


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def data_file(rows):
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for row in rows:
            data.write(" ".join("%.6f" % value if isinstance(value, float) else str(value) for value in row) + "\n")
    return data.name


def xtics(values):
    return ", ".join('"{:,}" {}'.format(value, value) for value in values)


def write_search_plot(points, png_path):
    rows = [p for p in points if p["n"]]
    data = data_file([(p["n"], p["kelvarin"]["median"], p["limit"]["median"], p["peer"]["median"]) for p in rows])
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
plot "{data}" using 1:4 with linespoints lw 2 pt 9 title "peer: reg query /s", \\
     "{data}" using 1:2 with linespoints lw 2 pt 7 title "Kelvarin search", \\
     "{data}" using 1:3 with linespoints lw 2 pt 5 dt 2 title "limit: the search's registry calls alone"
""".format(
        png=png_path, data=data, low=rows[0]["n"] / 1.4, high=rows[-1]["n"] * 1.4, ticks=xtics([p["n"] for p in rows])
    )
    try:
        gnuplot(script)
    finally:
        os.unlink(data)


def write_tree_plot(sizes, png_path):
    sizes = [size for size in sizes if size.get("shape", "tree") == "tree"]
    operations = list(sizes[0]["operations"])
    files = {}
    for operation in operations:
        files[operation] = data_file(
            [
                (
                    size["values"],
                    size["operations"][operation]["kelvarin"]["median"],
                    size["operations"][operation]["limit"]["median"],
                    size["operations"][operation]["peer"]["median"],
                )
                for size in sizes
            ]
        )
    values = [size["values"] for size in sizes]
    panels = []
    for operation in operations:
        panels.append(
            """set title "{title}"
plot "{data}" using 1:2 with linespoints lw 2 pt 7 title "Kelvarin", \\
     "{data}" using 1:3 with linespoints lw 2 pt 5 dt 2 title "limit", \\
     "{data}" using 1:4 with linespoints lw 2 pt 9 title "peer (reg)"
""".format(
                title=OPERATION_NOUNS[operation], data=files[operation]
            )
        )
    script = """
set terminal pngcairo size 1200,800 font "sans,10" noenhanced
set output "{png}"
set logscale xy
set grid
set key top left
set xrange [{low}:{high}]
set xtics ({ticks})
set xlabel "values in the tree"
set ylabel "seconds"
set multiplot layout 2,3 title "Tree operations against tree size (10 values per key), median wall time under Wine"
{panels}
unset multiplot
""".format(
        png=png_path, low=values[0] / 1.5, high=values[-1] * 1.5, ticks=xtics(values), panels="".join(panels)
    )
    try:
        gnuplot(script)
    finally:
        for name in files.values():
            os.unlink(name)


def write_classes_plot(points, png_path):
    rows = [p for p in points if p["n"]]
    data = data_file(
        [
            (
                p["n"],
                p["show"]["kelvarin"]["median"],
                p["show"]["limit"]["median"],
                p["check"]["kelvarin"]["median"],
                p["check"]["limit"]["median"],
            )
            for p in rows
        ]
    )
    script = """
set terminal pngcairo size 900,600 font "sans,11"
set output "{png}"
set title "show and check on N ProgIDs and N extensions and N FileExts entries (HKCU), median wall time under Wine"
set xlabel "ProgIDs (N)"
set ylabel "seconds"
set logscale xy
set grid
set key top left
set xrange [{low}:{high}]
set xtics ({ticks})
plot "{data}" using 1:4 with linespoints lw 2 pt 7 title "Kelvarin check HKCU", \\
     "{data}" using 1:5 with linespoints lw 2 pt 5 dt 2 title "check's limit", \\
     "{data}" using 1:2 with linespoints lw 2 pt 9 title "Kelvarin show", \\
     "{data}" using 1:3 with linespoints lw 2 pt 11 dt 2 title "show's limit"
""".format(
        png=png_path, data=data, low=rows[0]["n"] / 1.4, high=rows[-1]["n"] * 1.4, ticks=xtics([p["n"] for p in rows])
    )
    try:
        gnuplot(script)
    finally:
        os.unlink(data)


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
        rows.append(
            (
                name + (" (%s)" % label if label else ""),
                time_text,
                "%.2f" % calls if calls is not None else "",
                "%d" % heap if heap is not None else "",
            )
        )
    return rows


# ---------------------------------------------------------------- markdown


def n_text(n):
    return "{:,}".format(n)


SHAPE_NOUNS = {
    "tree": "10 values per key",
    "thin": "one value per key",
    "wide": "subkeys of one key, one value each",
    "flat": "one key's values",
}
# The commands that change the registry, and so tell Explorer.
CHANGING = ("copy", "duplicate", "delete", "restore", "delete_backup")


def shape_of(size):
    return size.get("shape", "tree")


def operations_of(sizes):
    """The operations timed on any of the trees, in their order."""
    return list(dict.fromkeys(operation for size in sizes for operation in size["operations"]))


def size_text(size):
    """The size of a tree as its table names it."""
    if shape_of(size) == "wide":
        return "%s keys" % n_text(size["subkeys"])
    return "%s values" % n_text(size["values"])


def size_label(size):
    return "%s (%s)" % (size_text(size), shape_of(size))


def slope_linearity(points, section):
    """Seconds per ProgID between the two largest N against that between
    the two smallest (1.0: a straight line), and the two slopes in µs."""
    rows = [p for p in points if p["n"] and section in p]
    first = (rows[1][section]["kelvarin"]["median"] - rows[0][section]["kelvarin"]["median"]) / (
        rows[1]["n"] - rows[0]["n"]
    )
    last = (rows[-1][section]["kelvarin"]["median"] - rows[-2][section]["kelvarin"]["median"]) / (
        rows[-1]["n"] - rows[-2]["n"]
    )
    return last / first, first * 1e6, last * 1e6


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
        "(`wine C:\\windows\\system32\\reg.exe query HKCU\\Software\\Classes /s`, its output in a file), all "
        "three in the same rounds. The peer's output is parsed into (ProgID, open command) pairs that hold the "
        "term, which must be the pairs Kelvarin printed. Wall seconds, medians; N = 0 is the prefix's own "
        "classes key, the fixed cost of starting a process under Wine." % (results["term"]),
        "",
        "| N | Kelvarin s | limit s | peer s | Kelvarin / limit | Kelvarin / peer | Kelvarin µs per ProgID "
        "| limit µs per ProgID | client CPU s (Kelvarin / limit) | peak working set KiB (Kelvarin / limit) |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for p in points:
        n = p["n"]
        lines.append(
            "| %s | %s | %s | %s | %.3f | %.3f | %s | %s | %s / %s | %d / %d |"
            % (
                n_text(n),
                seconds(p["kelvarin"]["median"]),
                seconds(p["limit"]["median"]),
                seconds(p["peer"]["median"]),
                p["ratio_to_limit"],
                p["ratio_to_peer"],
                "%.1f" % kelvarin_per[n] if n else "",
                "%.1f" % limit_per[n] if n else "",
                seconds(p["kelvarin"]["cpu_median"]),
                seconds(p["limit"]["cpu_median"]),
                p["peak_kib"]["kelvarin"],
                p["peak_kib"]["limit"],
            )
        )
    lines += [
        "",
        "Each ratio is the median of the ratios of runs taken in the same round; µs per ProgID is "
        "(time at N − time at N = 0) / N. The peak working set is the largest VmHWM of the Windows process "
        "(sampled every 0.5 ms from /proc, three runs).",
        "",
        "![Search time against N](search-scaling.png)",
        "",
    ]


def tree_section(results, lines):
    sizes = results["tree"]
    lines += [
        "## Tree operations",
        "",
        "One ProgID, `Bench.Tree`, in four shapes: **tree**, groups of a key and 99 keys below it, 10 values "
        "each (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_QWORD); **thin**, the same "
        "keys with one value each (ProgIDs hold 0 to 2); **wide**, subkeys of the ProgID's own key, one value "
        "each; **flat**, every value in the ProgID's own key. Each command runs against its "
        "**limit** (`bench/tree_limit.cpp`, Win32 calls only) and its **peer** (Wine's `reg.exe`, run as "
        "the program itself), the three in the same rounds. Every destination starts absent (made or removed "
        "untimed before each run) and the first run of each is checked: every tree read back with the tests' "
        "exact reader (`regdump.exe`) and every exported or backup file read with the tests' strict reader "
        "(`tests/e2e/reg_reader.py`) must equal the source tree, key for key and byte for byte; the limits' "
        "files must have the size of Kelvarin's export (a backup is that and its record's three comment lines). Kelvarin writes its export and backup files beside their "
        "names, puts them on the disk (`FlushFileBuffers`) and then moves them onto the names, so that a "
        "file is whole or absent and a removal never comes before its backup is on the disk; the limits "
        "write theirs the same way.",
        "",
        "| operation | its limit |",
        "|---|---|",
    ]
    for operation, text in LIMIT_COMMANDS.items():
        lines.append("| %s | %s; peer %s |" % (OPERATION_NOUNS[operation], text, PEER_COMMANDS[operation]))
    lines += [
        "",
        "Kelvarin s is the time until the process ended, output s until its answer was whole in its output "
        "file (watched from another CPU every 0.2 ms); the changing commands tell Explorer between the two. "
        "Kelvarin / limit compares the end with the limit's end, output / limit the answer with it: the "
        "ratio without the fixed cost of the notice.",
        "",
        "| operation | shape | size | Kelvarin s | output s | limit s | peer s | Kelvarin / limit "
        "| output / limit | Kelvarin / peer |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for operation in operations_of(sizes):
        for size in sizes:
            f = size["operations"].get(operation)
            if not f:
                continue
            lines.append(
                "| %s | %s | %s | %s | %s | %s | %s | %.3f | %s | %.3f |"
                % (
                    OPERATION_NOUNS[operation],
                    shape_of(size),
                    size_text(size),
                    seconds(f["kelvarin"]["median"]),
                    seconds(f["kelvarin"]["output_median"]) if "output_median" in f["kelvarin"] else "",
                    seconds(f["limit"]["median"]),
                    seconds(f["peer"]["median"]),
                    f["ratio_to_limit"],
                    "%.3f" % f["output_ratio_to_limit"] if "output_ratio_to_limit" in f else "",
                    f["ratio_to_peer"],
                )
            )
    lines += [
        "",
        "The restore also reads its tree back and compares it with the file. Its read-back alone "
        "(`tree_limit read`: every key and value of the restored tree) is timed in the same rounds:",
        "",
        "| shape | size | read-back limit s | restore limit + read-back limit s | Kelvarin / (both limits) |",
        "|---|---:|---:|---:|---:|",
    ]
    for size in sizes:
        f = size["operations"].get("restore")
        if not f:
            continue
        lines.append(
            "| %s | %s | %s | %s | %.3f |"
            % (
                shape_of(size),
                size_text(size),
                seconds(f["read_back_limit"]["median"]),
                seconds(f["read_back_limit"]["median"] + f["limit"]["median"]),
                f["ratio_to_limits"],
            )
        )
    lines += ["", "![Tree operations against tree size](tree-scaling.png)", ""]


def restore_shapes_section(results, lines):
    shapes = results["restore_shapes"]
    lines += [
        "## restore on every shape",
        "",
        "`kelvarin restore FILE -force` into an absent ProgID against its write limit (`tree_limit restore`: "
        "create every key, set every value, from a binary image), its read-back limit (`tree_limit read`: "
        "every key and value of the restored tree) and `reg import` of the same file, the four in the same "
        "rounds, on trees of 10 values per key, of one value per key (in groups of 100 keys), of subkeys of "
        "one key, a chain of keys, and one key of values. Every first run is read back with `regdump.exe` "
        "against the limit's tree.",
        "",
        "| tree | values | subkeys | Kelvarin s | output s | write limit s | read-back limit s "
        "| Kelvarin / (both limits) | output / (both limits) | reg import s | Kelvarin / reg import |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for f in shapes:
        lines.append(
            "| %s | %s | %s | %s | %s | %s | %s | %.3f | %s | %s | %.3f |"
            % (
                f["shape"],
                n_text(f["values"]),
                n_text(f["subkeys"]),
                seconds(f["kelvarin"]["median"]),
                seconds(f["kelvarin"]["output_median"]),
                seconds(f["limit"]["median"]),
                seconds(f["read_back_limit"]["median"]),
                f["ratio_to_limits"],
                "%.3f" % f["output_ratio_to_limits"] if "output_ratio_to_limits" in f else "",
                seconds(f["peer"]["median"]),
                f["ratio_to_peer"],
            )
        )
    lines.append("")


def fixed_cost_section(results, lines):
    """Per changing command, the time to its answer and to its end, and
    reg.exe's, on the smallest tree of each shape."""
    smallest = {}
    for size in results["tree"]:
        smallest.setdefault(shape_of(size), size)
    lines += [
        "## Fixed cost: the answer and the notice",
        "",
        "Every command that changed the registry tells Explorer once (`SHChangeNotify(SHCNE_ASSOCCHANGED)`); "
        "under Wine that loads shell32 and starts `winemenubuilder -a`. Kelvarin shows its answer before "
        "(the console flushed first), so the answer comes that much before the end. Medians of the tree "
        "runs above on the smallest tree of each shape; the peer's answer is its last line of output. "
        "The notice is Kelvarin's end minus its answer.",
        "",
        "| operation | tree | Kelvarin to the answer s | Kelvarin to the end s | the notice s "
        "| peer to the answer s | peer to the end s | limit s |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ]
    for size in smallest.values():
        for operation in CHANGING:
            f = size["operations"].get(operation)
            if not f or "output_median" not in f["kelvarin"]:
                continue
            k, p = f["kelvarin"], f["peer"]
            lines.append(
                "| %s | %s | %s | %s | %s | %s | %s | %s |"
                % (
                    OPERATION_NOUNS[operation],
                    size_label(size),
                    seconds(k["output_median"]),
                    seconds(k["median"]),
                    seconds(statistics.median(end - out for end, out in zip(k["runs"], k["output_runs"]))),
                    seconds(p["output_median"]),
                    seconds(p["median"]),
                    seconds(f["limit"]["median"]),
                )
            )
    lines.append("")


def delete_notes_section(results, lines):
    f = results["delete_notes"]
    lines += [
        "## delete beside many extensions",
        "",
        "`kelvarin delete HKCU Bench.Noted` (backups off) of a ProgID of two keys, and `reg delete` of it, in "
        "the same rounds, first with no extensions in the user's classes key, then with %s of them, the last "
        "naming the ProgID (so one note is printed): after a removal, delete names every extension in either "
        "root still naming the ProgID, in one pass over the extensions." % n_text(f["extensions"]),
        "",
        "| extensions | Kelvarin s | reg delete s |",
        "|---:|---:|---:|",
        "| 0 | %s | %s |" % (seconds(f["without"]["median"]), seconds(f["peer_without"]["median"])),
        "| %s | %s | %s |" % (n_text(f["extensions"]), seconds(f["with"]["median"]), seconds(f["peer_with"]["median"])),
        "",
        "The pass costs %.1f µs per extension." % f["per_extension_us"],
        "",
    ]


def memory_section(results, lines):
    points = results["memory"]
    lines += [
        "## Memory: one large value",
        "",
        "Peak working set (largest VmHWM of kelvarin.exe, sampled every 0.5 ms, one run each) of each "
        "operation on a ProgID holding one REG_BINARY value of the size shown, against 2 × value + 8 MiB. "
        "Each result is checked byte for byte: the export's and the backup's hex line parsed back, the copy "
        "and the restore (of the export's own file, its key renamed) read back with `regdump.exe`.",
        "",
        "| value | bound KiB | " + " | ".join("%s KiB" % MEMORY_NOUNS[name] for name in MEMORY_NOUNS) + " |",
        "|---:|---:|" + "---:|" * len(MEMORY_NOUNS),
    ]
    for p in points:
        cells = []
        for name in MEMORY_NOUNS:
            kib = p["peak_kib"][name]
            cells.append("%d%s" % (kib, "" if kib <= p["bound_kib"] else " (over)"))
        lines.append("| %d MiB | %d | %s |" % (p["mib"], p["bound_kib"], " | ".join(cells)))
    lines.append("")


def classes_section(results, lines):
    points = results["classes"]
    lines += [
        "## show and check",
        "",
        "A second fresh prefix holds N ProgIDs below HKCU\\Software\\Classes (each with a default value, "
        "DefaultIcon and the verbs open and edit; four distinct programs and two icon files, all present, "
        "one ProgID in 1,000 with a missing program), N extensions (each naming one ProgID in its "
        "default value and another in OpenWithProgids; one in 1,000 naming a ProgID that is not there), four "
        "programs below Applications and N extensions below the user's Explorer FileExts (each with a ProgID "
        "in OpenWithProgids, two program names in OpenWithList and a UserChoice; one in 1,000 naming a ProgID "
        "that is not there). "
        "`kelvarin show %s` (in HKCU only, named by one extension) against `bench/show_limit.cpp`, and "
        "`kelvarin check HKCU` against `bench/check_limit.cpp` (the same registry calls, one "
        "GetFileAttributesW per distinct file), the four in the same rounds. The show's output must hold the "
        "ProgID's block and the extension's line; the check must count exactly the problems planted (plus "
        "those of the prefix's own classes key at N = 0), the limit exactly the missing files." % "Bench.Cls00002",
        "",
        "| N | show s | show limit s | show / limit | check s | check limit s | check / limit |",
        "|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for p in points:
        show = p.get("show")
        lines.append(
            "| %s | %s | %s | %s | %s | %s | %.3f |"
            % (
                n_text(p["n"]),
                seconds(show["kelvarin"]["median"]) if show else "",
                seconds(show["limit"]["median"]) if show else "",
                "%.3f" % show["ratio_to_limit"] if show else "",
                seconds(p["check"]["kelvarin"]["median"]),
                seconds(p["check"]["limit"]["median"]),
                p["check"]["ratio_to_limit"],
            )
        )
    lines += ["", "![show and check against N](classes-scaling.png)", ""]


def associate_section(results, lines):
    lines += [
        "## associate and unassociate",
        "",
        "`kelvarin associate HKCU %s %s -force` on an extension that names another ProgID (its default "
        "value, OpenWithProgids, two more values and a ShellNew key), and `kelvarin unassociate HKCU %s %s` "
        "on one that names and lists it, each with backups on (a folder emptied before each run), against "
        "its limit (`bench/extension_limit.cpp`: the extension's key and its OpenWithProgids opened once "
        "each for reading and writing, what they say of the ProgID read, the extension's tree read and a "
        "backup of as many bytes as Kelvarin's written (flushed, moved onto its name), then the two values "
        "set or deleted; associate opens the ProgID's key first; no link test, no lock, no notice), the two "
        "in the same rounds, the extension made anew (untimed) before each run. The first run of each is "
        "checked: the extension read back with `regdump.exe` must be the tree expected, Kelvarin's backup "
        "read with the tests' strict reader the tree before, the limit's backup of Kelvarin's size. Both "
        "commands tell Explorer after their answer: Kelvarin / limit is at the end, output / limit at the "
        "answer." % (".bnassoc", "Bench.Assoc", ".bnunassoc", "Bench.Assoc"),
        "",
        "| command | Kelvarin s | output s | limit s | Kelvarin / limit | output / limit | the notice s "
        "| backup bytes |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for f in results["associate"]:
        k = f["kelvarin"]
        lines.append(
            "| %s | %s | %s | %s | %.3f | %.3f | %s | %d |"
            % (
                f["command"],
                seconds(k["median"]),
                seconds(k["output_median"]),
                seconds(f["limit"]["median"]),
                f["ratio_to_limit"],
                f["output_ratio_to_limit"],
                seconds(statistics.median(end - out for end, out in zip(k["runs"], k["output_runs"]))),
                f["backup_bytes"],
            )
        )
    lines.append("")


def backups_section(results, lines):
    lines += [
        "## backups",
        "",
        "`kelvarin backups` on a folder of backup files as Kelvarin saves them (the header, the record of "
        "when and by which command, the tree; every other one of an extension's key, one in 50 a tree of "
        "about 130 KB, the rest 1 to 2 KB), against its limit (`bench/backups_limit.cpp`: the folder "
        "enumerated once, each file opened and its head, 64 KiB, read in one call; no parsing, no listing), "
        "in the same rounds. The first run is checked: the listing must name every file, newest first, "
        "with its key, and the count and the bytes in all; the limit must have read every file.",
        "",
        "| backups | bytes | Kelvarin s | limit s | Kelvarin / limit |",
        "|---:|---:|---:|---:|---:|",
    ]
    for f in results["backups"]:
        lines.append(
            "| %s | %s | %s | %s | %.3f |"
            % (
                n_text(f["backups"]),
                n_text(f["bytes"]),
                seconds(f["kelvarin"]["median"]),
                seconds(f["limit"]["median"]),
                f["ratio_to_limit"],
            )
        )
    lines.append("")


def json_section(results, lines):
    lines += [
        "## --json against the text",
        "",
        "`kelvarin --json %s HKCU` against `kelvarin %s HKCU` on the search's ProgIDs, and `kelvarin --json "
        "check HKCU` against `kelvarin check HKCU` on the show and check part's classes key, each pair in "
        "fresh prefixes of its own, in the same rounds. The first run of each is checked: the document "
        "parses, is of its command and lists as many matches (the same ProgIDs and commands) or problems "
        "as the text. The peak working set is the largest VmHWM of kelvarin.exe in three runs of each search and one "
        "of each check (a check at N = 50,000 takes tens of seconds)." % (results["term"], results["term"]),
        "",
        "| command | N | text s | --json s | --json / text | text peak KiB | --json peak KiB |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for command in ("search", "check"):
        for p in results["json"].get(command, []):
            lines.append(
                "| %s | %s | %s | %s | %.3f | %d | %d |"
                % (
                    command,
                    n_text(p["n"]),
                    seconds(p["text"]["median"]),
                    seconds(p["json"]["median"]),
                    p["ratio"],
                    p["peak_kib"]["text"],
                    p["peak_kib"]["json"],
                )
            )
    lines.append("")


def wow64_rows(results):
    """(figure, size, 32-bit figures, 64-bit figures) of the 64-bit leg,
    the 32-bit ones where the same size was measured."""
    leg = results["wow64"]
    rows = []
    search32 = {p["n"]: p for p in results.get("search", [])}
    for p in leg.get("search", []):
        if p["n"]:
            rows.append(("search", "N = " + n_text(p["n"]), search32.get(p["n"]), p))
    trees32 = {(shape_of(size), size["values"]): size for size in results.get("tree", [])}
    for operation in operations_of(leg.get("tree", [])):
        for size in leg["tree"]:
            f = size["operations"].get(operation)
            if not f:
                continue
            other = trees32.get((shape_of(size), size["values"]), {}).get("operations", {}).get(operation)
            rows.append((OPERATION_NOUNS[operation], size_label(size), other, f))
            if "ratio_to_limits" in f:
                # The restore against its write limit and its read-back limit together.
                both = [
                    dict(figures, ratio_to_limit=figures["ratio_to_limits"]) if figures else None
                    for figures in (other, f)
                ]
                for figures in both:
                    if figures:
                        figures.pop("output_ratio_to_limit", None)
                        figures.pop("ratio_to_peer", None)
                rows.append(("restore / (write + read-back limits)", size_label(size), both[0], both[1]))
    return rows


def wow64_section(results, lines):
    lines += [
        "## The 64-bit leg",
        "",
        "The search and the export, copy and restore again in a 64-bit prefix (`WINEARCH=win64`, made as "
        "the end-to-end suites' 64-bit leg makes its own), where the same 32-bit kelvarin.exe, limits and "
        "`regdump.exe` run under WOW64 as on 64-bit Windows, and the peer is the `reg.exe` that Wine starts "
        "for `C:\\windows\\system32\\reg.exe` there, the 32-bit one of syswow64, which sees what "
        "Kelvarin sees. Checked and timed as the 32-bit figures above; the 32-bit ratios beside them where "
        "the same size was measured. The restore's limit is its write limit; the row after it compares the "
        "restore with its write limit and its read-back limit together.",
        "",
        "| figure | size | 32-bit Kelvarin / limit | 64-bit Kelvarin / limit | 32-bit output / limit "
        "| 64-bit output / limit | 32-bit Kelvarin / peer | 64-bit Kelvarin / peer | 64-bit Kelvarin s |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]

    def ratio(f, name):
        return "%.3f" % f[name] if f and name in f else ""

    for figure, size, f32, f64 in wow64_rows(results):
        lines.append(
            "| %s | %s | %s | %s | %s | %s | %s | %s | %s |"
            % (
                figure,
                size,
                ratio(f32, "ratio_to_limit"),
                ratio(f64, "ratio_to_limit"),
                ratio(f32, "output_ratio_to_limit"),
                ratio(f64, "output_ratio_to_limit"),
                ratio(f32, "ratio_to_peer"),
                ratio(f64, "ratio_to_peer"),
                seconds(f64["kelvarin"]["median"]),
            )
        )
    lines.append("")


def targets_section(results, lines):
    rows = []
    if "search" in results:
        points = [p for p in results["search"] if p["n"]]
        kelvarin_per = per_progid_us(results["search"], "kelvarin")
        limit_per = per_progid_us(results["search"], "limit")
        first, last = points[0], points[-1]
        worst_limit = max(points, key=lambda p: p["ratio_to_limit"])
        worst_peer = max(points, key=lambda p: p["ratio_to_peer"])
        linearity = kelvarin_per[last["n"]] / kelvarin_per[first["n"]]
        growth = last["peak_kib"]["kelvarin"] - first["peak_kib"]["kelvarin"]
        rows += [
            (
                "search ≤ %.2f × the limit at every N" % LIMIT_RATIO,
                "worst %.3f × at N = %s" % (worst_limit["ratio_to_limit"], n_text(worst_limit["n"])),
                worst_limit["ratio_to_limit"] <= LIMIT_RATIO,
            ),
            (
                "search ≥ %.0f × faster than the peer" % PEER_SPEEDUP,
                "least %.1f × at N = %s" % (1 / worst_peer["ratio_to_peer"], n_text(worst_peer["n"])),
                1 / worst_peer["ratio_to_peer"] >= PEER_SPEEDUP,
            ),
            (
                "search linear: µs per ProgID at N = %s within %.1f × that at N = %s"
                % (n_text(last["n"]), LINEARITY, n_text(first["n"])),
                "%.1f / %.1f = %.2f × (the limit's: %.2f ×)"
                % (
                    kelvarin_per[last["n"]],
                    kelvarin_per[first["n"]],
                    linearity,
                    limit_per[last["n"]] / limit_per[first["n"]],
                ),
                linearity <= LINEARITY,
            ),
            (
                "search's peak working set independent of N",
                "%d KiB at N = %s, %d KiB at N = %s (%+d KiB)"
                % (
                    first["peak_kib"]["kelvarin"],
                    n_text(first["n"]),
                    last["peak_kib"]["kelvarin"],
                    n_text(last["n"]),
                    growth,
                ),
                growth <= MEMORY_SLACK_KIB,
            ),
        ]
    if "tree" in results:
        sizes = results["tree"]
        for operation in operations_of(sizes):
            figures = [(size, size["operations"][operation]) for size in sizes if operation in size["operations"]]
            worst = max(figures, key=lambda item: item[1]["ratio_to_limit"])
            rows.append(
                (
                    "%s ≤ %.2f × its limit at every shape and size" % (OPERATION_NOUNS[operation], LIMIT_RATIO),
                    ", ".join("%.3f" % f["ratio_to_limit"] for _, f in figures)
                    + " × (worst at %s)" % size_label(worst[0]),
                    worst[1]["ratio_to_limit"] <= LIMIT_RATIO,
                )
            )
            if operation in CHANGING and all("output_ratio_to_limit" in f for _, f in figures):
                worst = max(figures, key=lambda item: item[1]["output_ratio_to_limit"])
                rows.append(
                    (
                        "%s's answer ≤ %.2f × its limit at every shape and size (without the notice)"
                        % (OPERATION_NOUNS[operation], LIMIT_RATIO),
                        ", ".join("%.3f" % f["output_ratio_to_limit"] for _, f in figures)
                        + " × (worst at %s)" % size_label(worst[0]),
                        worst[1]["output_ratio_to_limit"] <= LIMIT_RATIO,
                    )
                )
            worst = max(figures, key=lambda item: item[1]["ratio_to_peer"])
            rows.append(
                (
                    "%s ≤ %.1f × its peer at every shape and size" % (OPERATION_NOUNS[operation], TREE_RATIO),
                    ", ".join("%.3f" % f["ratio_to_peer"] for _, f in figures) + " ×",
                    worst[1]["ratio_to_peer"] <= TREE_RATIO,
                )
            )
    if "restore_shapes" in results:
        shapes = results["restore_shapes"]
        worst = max(shapes, key=lambda f: f["ratio_to_limits"])
        rows.append(
            (
                "restore ≤ %.2f × (its write limit + its read-back limit) on every shape" % LIMIT_RATIO,
                ", ".join("%.3f" % f["ratio_to_limits"] for f in shapes) + " × (worst: %s)" % worst["shape"],
                worst["ratio_to_limits"] <= LIMIT_RATIO,
            )
        )
        answered = [f for f in shapes if "output_ratio_to_limits" in f]
        if answered:
            worst = max(answered, key=lambda f: f["output_ratio_to_limits"])
            rows.append(
                (
                    "restore's answer ≤ %.2f × (its write limit + its read-back limit) on every shape "
                    "(without the notice)" % LIMIT_RATIO,
                    ", ".join("%.3f" % f["output_ratio_to_limits"] for f in answered)
                    + " × (worst: %s)" % worst["shape"],
                    worst["output_ratio_to_limits"] <= LIMIT_RATIO,
                )
            )
    if "memory" in results:
        for p in results["memory"]:
            if p["mib"] == 64:
                rows.append(
                    (
                        "restore of 64 MiB below 2 × value + 16 MiB (%d KiB) peak" % RESTORE_64_MIB_KIB,
                        "%d KiB" % p["peak_kib"]["restore"],
                        p["peak_kib"]["restore"] < RESTORE_64_MIB_KIB,
                    )
                )
    if "memory" in results:
        for p in results["memory"]:
            over = [MEMORY_NOUNS[name] for name in MEMORY_NOUNS if p["peak_kib"][name] > p["bound_kib"]]
            rows.append(
                (
                    "peak working set ≤ 2 × value + 8 MiB (%d KiB) at %d MiB" % (p["bound_kib"], p["mib"]),
                    ", ".join("%s %d KiB" % (MEMORY_NOUNS[name], p["peak_kib"][name]) for name in MEMORY_NOUNS),
                    not over,
                )
            )
            if p["mib"] == 16:
                rows.append(
                    (
                        "export of 16 MiB ≤ 40 MiB peak",
                        "%d KiB" % p["peak_kib"]["export"],
                        p["peak_kib"]["export"] <= EXPORT_16_MIB_KIB,
                    )
                )
    if "classes" in results:
        points = [p for p in results["classes"] if p["n"]]
        for section, bound in (("show", LIMIT_RATIO), ("check", CHECK_LIMIT_RATIO)):
            worst = max(points, key=lambda p: p[section]["ratio_to_limit"])
            rows.append(
                (
                    "%s ≤ %.2f × its limit at every N" % (section, bound),
                    ", ".join("%.3f" % p[section]["ratio_to_limit"] for p in points)
                    + " × (N = %s)" % ", ".join(n_text(p["n"]) for p in points),
                    worst[section]["ratio_to_limit"] <= bound,
                )
            )
            if len(points) >= 3:
                linearity, first, last = slope_linearity(points, section)
                rows.append(
                    (
                        "%s linear: µs per added ProgID between the two largest N within %.1f × that "
                        "between the two smallest" % (section, LINEARITY),
                        "%.1f / %.1f = %.2f ×" % (last, first, linearity),
                        linearity <= LINEARITY,
                    )
                )
    if "associate" in results:
        for f in results["associate"]:
            for name, noun in (("ratio_to_limit", ""), ("output_ratio_to_limit", "'s answer")):
                rows.append(
                    (
                        "%s%s ≤ %.2f × its limit%s"
                        % (f["command"], noun, LIMIT_RATIO, " (without the notice)" if noun else ""),
                        "%.3f ×" % f[name],
                        f[name] <= LIMIT_RATIO,
                    )
                )
    if "backups" in results:
        points = results["backups"]
        rows.append(
            (
                "backups ≤ %.2f × its limit at %s backups"
                % (LIMIT_RATIO, " and ".join(n_text(p["backups"]) for p in points)),
                ", ".join("%.3f" % p["ratio_to_limit"] for p in points) + " ×",
                max(p["ratio_to_limit"] for p in points) <= LIMIT_RATIO,
            )
        )
    if "json" in results:
        growth = []
        for command in ("search", "check"):
            points = results["json"].get(command)
            if not points:
                continue
            last = points[-1]
            rows.append(
                (
                    "--json %s ≤ %.2f × its text output at N = %s" % (command, JSON_RATIO, n_text(last["n"])),
                    "%.3f ×" % last["ratio"],
                    last["ratio"] <= JSON_RATIO,
                )
            )
            text = last["peak_kib"]["text"] - points[0]["peak_kib"]["text"]
            document = last["peak_kib"]["json"] - points[0]["peak_kib"]["json"]
            growth.append((command, points[0]["n"], last["n"], text, document))
        if growth:
            rows.append(
                (
                    "--json's peak working set flat in N: from the smallest N to the largest it grows within "
                    "%d KiB of the text's own growth" % MEMORY_SLACK_KIB,
                    "; ".join(
                        "%s N = %s to %s: text %+d KiB, --json %+d KiB" % (c, n_text(a), n_text(b), t, d)
                        for c, a, b, t, d in growth
                    ),
                    all(d - t <= MEMORY_SLACK_KIB for _, _, _, t, d in growth),
                )
            )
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
        "console's capture of the output does not count)."
        % (context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?")),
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
        "Made by %s%s on %s from %s (%s, %d CPUs, load %.1f at the start), %s, in fresh Wine prefixes "
        "with one persistent wineserver each, the server and every program pinned to one CPU (%s, %s: "
        "each registry call is a round trip to the server, and across two CPUs its wake-up "
        "latency varies widely on a shared machine): %s, each after one checked warm-up run, taken in "
        "turn (the order turned and reversed from round to round); the figures are medians. "
        "The machine is shared: read the ratios, which compare runs taken side by side, rather than the "
        "absolute times. The driver's part of the run took %.0f s%s."
        % (
            "`bench/driver.py`, run as several drivers, and `bench/report.py`"
            if results.get("drivers", 1) > 1
            else "`bench/run`",
            " --quick" if results["quick"] else "",
            datetime.date.today().isoformat(),
            machine.get("source", "an unknown commit"),
            machine["system"],
            machine["cpus"],
            machine["load"][0],
            machine["wine"],
            results["cpu"],
            "one per driver" if results.get("drivers", 1) > 1 else "the idlest at the start",
            results["plan"],
            results["seconds"],
            "; the whole of `bench/run`, builds included, %.0f s" % results["total_seconds"]
            if results.get("total_seconds")
            else "",
        ),
        "",
        "Run it again with `bench/run` or `bench/run --quick` (smaller sizes, three rounds; writes "
        "build/bench/report/ instead of this file).",
        "",
    ]
    for part, error in results.get("errors", {}).items():
        lines += ["**The %s part failed:** %s" % (part, error), ""]
    targets_section(results, lines)
    if "tree" in results:
        tree_section(results, lines)
        fixed_cost_section(results, lines)
    if "restore_shapes" in results:
        restore_shapes_section(results, lines)
    if "associate" in results:
        associate_section(results, lines)
    if "backups" in results:
        backups_section(results, lines)
    if "delete_notes" in results:
        delete_notes_section(results, lines)
    if "memory" in results:
        memory_section(results, lines)
    if "classes" in results:
        classes_section(results, lines)
    if "search" in results:
        search_section(results, lines)
    if "json" in results:
        json_section(results, lines)
    if "wow64" in results:
        wow64_section(results, lines)
    native_section(native, lines)
    with open(path, "w") as out:
        out.write("\n".join(lines))


def merged_results(paths):
    """The figures of one driver, or of several run side by side, each in
    prefixes of its own on a CPU of its own: their parts together, the tree
    sizes in the order the files first give them."""
    runs = []
    for path in paths:
        with open(path) as file:
            runs.append(json.load(file))
    if len(runs) == 1:
        return runs[0]
    results = dict(runs[0])
    trees = {}
    for run in runs:
        for part in PARTS[1:]:
            if part in run:
                results[part] = run[part]
        # A later driver's figures of the same tree and operation replace
        # the earlier ones.
        for size in run.get("tree", []):
            key = (shape_of(size), size["values"])
            if key in trees:
                trees[key]["operations"].update(size["operations"])
            else:
                trees[key] = dict(size, operations=dict(size["operations"]))
        results["errors"] = dict(results.get("errors", {}), **run.get("errors", {}))
    results["tree"] = list(trees.values())
    if not results["tree"]:
        del results["tree"]
    results["drivers"] = len(runs)
    results["cpu"] = ", ".join("%d" % run["cpu"] for run in runs)
    results["plan"] = "the figures of %d drivers, each in prefixes of its own on a CPU of its own (%s)" % (
        len(runs),
        "; ".join(run["plan"] for run in runs),
    )
    results["seconds"] = max(run["seconds"] for run in runs)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument(
        "--results", required=True, action="append", help="the driver's figures; several drivers' run side by side"
    )
    parser.add_argument("--native", required=True)
    parser.add_argument("--total-seconds", type=float, help="the whole run's time, builds included")
    parser.add_argument("--out", required=True, help="folder for performance.md and the plots")
    args = parser.parse_args()
    results = merged_results(args.results)
    with open(args.native) as file:
        native = json.load(file)
    if args.total_seconds:
        results["total_seconds"] = args.total_seconds
    os.makedirs(args.out, exist_ok=True)
    if "search" in results:
        write_search_plot(results["search"], os.path.join(args.out, "search-scaling.png"))
    if "tree" in results:
        write_tree_plot(results["tree"], os.path.join(args.out, "tree-scaling.png"))
    if "classes" in results:
        write_classes_plot(results["classes"], os.path.join(args.out, "classes-scaling.png"))
    write_markdown(results, native, os.path.join(args.out, "performance.md"))
    print("bench: report in %s" % os.path.join(args.out, "performance.md"))


if __name__ == "__main__":
    main()
