#!/usr/bin/env python3
"""Times kelvarin.exe under Wine against the registry's limit and against
Wine's own tools, in a fresh prefix of its own, and writes the figures as
JSON.

    driver.py --exe-dir DIR --out FILE [--quick]

--exe-dir holds kelvarin.exe, regdump.exe (the tests' exact reader, used
here to check that each operation did the whole work) and the limit probes
(bench/*_limit.cpp); the prefixes and the runs' files are in its e2e/bench
and e2e/bench-classes, made as the end-to-end suites make theirs
(tests/e2e/harness.py). Every figure is the median of several runs of
Kelvarin, its limit and its peer taken in the same rounds, the order turned
each round, after one warm-up run of each that is also checked.
"""
import argparse
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import threading
import time

import regfiles
from parts import PARTS
import delete_notes
import restore_shapes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness
import reg_reader
from harness import windows_path

WINE_TIMEOUT = 600
SIZES = (1000, 5000, 20000, 50000)
QUICK_SIZES = (1000, 5000)
# (shape, values or for "wide" keys, runs): the bench's trees of 10 values per
# key, and the shapes real associations have (0 to 2 values per key).
QUICK_TREE_SIZES = (("tree", 1000, 3), ("tree", 10000, 3), ("thin", 1000, 3), ("wide", 1000, 3), ("flat", 5000, 3))
TREE_SIZES = (
    ("tree", 1000, 7),
    ("tree", 10000, 5),
    ("tree", 30000, 3),
    ("tree", 100000, 3),
    ("thin", 1000, 7),
    ("thin", 10000, 5),
    ("wide", 25000, 3),
    ("wide", 100000, 3),
    ("flat", 100000, 3),
)
MEMORY_MIB = (1, 16, 64)
QUICK_MEMORY_MIB = (1, 16)
CLASSES = "Software\\Classes"
TREE_KEY = CLASSES + "\\" + regfiles.TREE_PROGID
DUP_PROGID = regfiles.TREE_PROGID + ".Dup"
DEL_PROGID = regfiles.TREE_PROGID + ".Del"
RST_PROGID = regfiles.TREE_PROGID + ".Rst"


class BenchError(Exception):
    pass


def log(text):
    print("bench: " + text, flush=True)


# ---------------------------------------------------------------- processes


class Run:
    def __init__(self, wall, cpu, status, output=None):
        self.wall, self.cpu, self.status = wall, cpu, status
        self.output = wall if output is None else output  # seconds until the output was whole


# The tree operations to time (--operations); empty: all.
OPERATIONS = ()

# Where the watcher of an output file runs: another CPU than the timed
# programs', so that its polling takes nothing from them.
WATCH_CPU = None
WATCH_PERIOD = 0.0002


def watch_output(path, start, done, seen):
    """Polls the size of the file at `path` until `done` is set; seen[0] is
    the time (from `start`) when it last grew."""
    if WATCH_CPU is not None:
        os.sched_setaffinity(0, {WATCH_CPU})
    size = 0
    while not done.is_set():
        try:
            now = os.stat(path).st_size
        except OSError:
            now = 0
        if now != size:
            size, seen[0] = now, time.perf_counter() - start
        time.sleep(WATCH_PERIOD)


def run_timed(argv, env, cwd, out_path):
    """Runs argv with its output in a file; wall and CPU seconds, exit
    status, and the seconds until the output was whole (its last growth,
    seen by a watcher on another CPU within WATCH_PERIOD).

    Output goes to a file, never a pipe: a prefix's services inherit the
    first caller's output and would hold a pipe open.
    """
    with open(out_path, "wb") as out:
        done, seen = threading.Event(), [None]
        start = time.perf_counter()
        watcher = threading.Thread(target=watch_output, args=(out_path, start, done, seen))
        watcher.start()
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        watchdog = threading.Timer(WINE_TIMEOUT, proc.kill)
        watchdog.start()
        _, wait_status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        watchdog.cancel()
        done.set()
        watcher.join()
    # A write in the last period before the end is seen only after it; a
    # program that prints nothing has its answer at its end.
    output = wall if seen[0] is None else min(seen[0], wall)
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    return Run(wall, usage.ru_utime + usage.ru_stime, proc.returncode, output)


def _status_fields(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            text = status.read()
    except OSError:
        return None
    fields = dict(line.split(":", 1) for line in text.splitlines() if ":" in line)
    return {name: value.strip() for name, value in fields.items()}


def run_peak_memory(argv, env, cwd, out_path, image):
    """Runs argv and samples the peak working set (VmHWM) of the Windows
    process `image` (the exe's name as Linux shows it, after the loader's
    exec) every half millisecond; kB."""
    peak = 0
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + WINE_TIMEOUT
        while proc.poll() is None and time.monotonic() < deadline:
            fields = _status_fields(proc.pid)
            if fields and fields.get("Name") == image[:15] and "VmHWM" in fields:
                peak = max(peak, int(fields["VmHWM"].split()[0]))
            time.sleep(0.0005)
        proc.kill()
        proc.wait()
    return peak


# ---------------------------------------------------------------- wine

REG_EXE = "C:\\windows\\system32\\reg.exe"


def reg_argv(*args):
    """Wine's reg.exe run as the program itself: `wine reg` would go through
    start.exe and a second process."""
    return ["wine", REG_EXE] + list(args)


class Wine(harness.WinePrefix):
    """The end-to-end tests' prefix (a fresh Windows 10 prefix with one
    persistent wineserver), with the benchmark's longer timeout for its
    large imports and the runs' files in its working folder."""

    def __init__(self, exe_dir, name="bench"):
        super().__init__(exe_dir, name)

    def quiet(self, *argv, check=True):
        with open(self.log, "ab") as out:
            status = subprocess.call(
                list(argv),
                env=self.env,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=out,
                timeout=WINE_TIMEOUT,
                cwd=self.work,
            )
        if check and status != 0:
            raise BenchError("%s failed with status %d (see %s)" % (" ".join(argv), status, self.log))
        return status

    def create(self, fresh_template=True):
        # A template made anew, so that no prefix of an earlier run is reused.
        if fresh_template:
            harness.make_template(self.build_dir)
        self.open()

    def flush(self):
        """Saves the registry to disk and starts a fresh server, so that no
        periodic save of a changed registry falls into a timed run."""
        self.restart_server()

    def reg(self, *args, check=True):
        return self.quiet(*reg_argv(*args), check=check)

    def reg_import(self, name, data):
        path = self.path(name)
        with open(path, "wb") as file:
            file.write(data)
        self.reg("import", windows_path(path))
        os.unlink(path)

    def path(self, name):
        return os.path.join(self.work, name)


# ---------------------------------------------------------------- rounds


class Contender:
    """A command that is timed: its argv, a check of its first run, and an
    untimed step before each run."""

    def __init__(self, name, argv, check=None, before=None, memory_image=None, env=None):
        self.name, self.argv, self.check, self.before = name, argv, check, before
        self.env = env
        self.memory_image = memory_image
        self.walls, self.cpus, self.outputs = [], [], []

    def out_path(self, wine):
        return wine.path("%s.out" % self.name.replace(" ", "-").replace("/", "-"))

    def run(self, wine, counted):
        if self.before:
            self.before()
        result = run_timed(self.argv, self.env or wine.env, wine.work, self.out_path(wine))
        if counted:
            self.walls.append(result.wall)
            self.cpus.append(result.cpu)
            self.outputs.append(result.output)
        return result

    def output(self, wine):
        with open(self.out_path(wine), "rb") as out:
            return out.read()

    def summary(self):
        return {
            "median": statistics.median(self.walls),
            "runs": self.walls,
            "cpu_median": statistics.median(self.cpus),
            "output_median": statistics.median(self.outputs),
            "output_runs": self.outputs,
        }


def time_in_turn(wine, contenders, runs):
    """One checked warm-up run of each, then `runs` rounds, the order
    turned by one each round (so each contender is first, then later)."""
    for contender in contenders:
        result = contender.run(wine, counted=False)
        if contender.check:
            contender.check(result, contender.output(wine))
    for round_index in range(runs):
        shift = round_index % len(contenders)
        order = contenders[shift:] + contenders[:shift]
        if round_index % 2:
            order.reverse()
        for contender in order:
            contender.run(wine, counted=True)


def paired_ratio(a, b):
    """Median of the ratios of runs of the same round."""
    return statistics.median(x / y for x, y in zip(a.walls, b.walls))


def expect(condition, text):
    if not condition:
        raise BenchError(text)


# ---------------------------------------------------------------- search


def kelvarin_pairs(output):
    """The (ProgID, command) pairs the search printed."""
    text = output.decode("utf-8", "replace").replace("\r\n", "\n")
    pairs = set()
    for entry in text.split("\nProgID: ")[1:]:
        lines = entry.split("\n")
        expect(len(lines) > 1 and lines[1].startswith("Path: "), "unreadable search entry %r" % entry[:80])
        pairs.add((lines[0], lines[1][len("Path: ") :]))
    return pairs


def reg_query_pairs(output, term):
    """The (ProgID, open command) pairs of `reg query ROOT\\Software\\Classes /s`
    in which the ProgID or its command holds the term, ignoring case."""
    text = output.decode("utf-8", "replace").replace("\r\n", "\n")
    pairs, progid = set(), None
    for line in text.split("\n"):
        if line.startswith("HKEY_"):
            parts = line.split("\\")
            is_command = len(parts) == 7 and [p.lower() for p in parts[4:]] == ["shell", "open", "command"]
            progid = parts[3] if is_command else None
        elif progid is not None and line.startswith("    (Default)    "):
            fields = line[4:].split("    ", 2)
            command = fields[2] if len(fields) == 3 else ""
            if term.lower() in progid.lower() or term.lower() in command.lower():
                pairs.add((progid, command))
    return pairs


def search_contenders(wine, exes, expected):
    term = regfiles.SEARCH_TERM
    found = {}

    def check_kelvarin(result, output):
        found["kelvarin"] = kelvarin_pairs(output)
        expect(
            result.status == 0 and len(found["kelvarin"]) == expected,
            "kelvarin listed %d ProgIDs, not %d (status %d)" % (len(found["kelvarin"]), expected, result.status),
        )

    def check_limit(result, output):
        # Status 1: no open command was read, right only for an empty root.
        expect(
            output == b"" and (result.status == 0 or not expected), "the limit probe failed (status %d)" % result.status
        )

    def check_peer(result, output):
        pairs = reg_query_pairs(output, term)
        expect(
            result.status == 0 and pairs == found["kelvarin"],
            "reg query's pairs differ from Kelvarin's: %d against %d, e.g. %s"
            % (len(pairs), len(found["kelvarin"]), sorted(pairs ^ found["kelvarin"])[:3]),
        )

    return [
        Contender(
            "kelvarin search", ["wine", exes["kelvarin"], term, "HKCU"], check_kelvarin, memory_image="kelvarin.exe"
        ),
        Contender("search limit", ["wine", exes["search_limit"], "HKCU"], check_limit, memory_image="search_limit.exe"),
        Contender("peer search", reg_argv("query", "HKCU\\Software\\Classes", "/s"), check_peer),
    ]


def measure_search_point(wine, exes, count, runs):
    expected = regfiles.expected_matches(count)
    kelvarin, limit, peer = search_contenders(wine, exes, expected)
    time_in_turn(wine, [kelvarin, limit, peer], runs)
    memory = {}
    for contender in (kelvarin, limit):
        samples = [
            run_peak_memory(contender.argv, wine.env, wine.work, contender.out_path(wine), contender.memory_image)
            for _ in range(3)
        ]
        memory[contender.name] = max(samples)
    point = {
        "n": count,
        "matches": expected,
        "kelvarin": kelvarin.summary(),
        "limit": limit.summary(),
        "peer": peer.summary(),
        "ratio_to_limit": paired_ratio(kelvarin, limit),
        "ratio_to_peer": paired_ratio(kelvarin, peer),
        "peak_kib": {"kelvarin": memory[kelvarin.name], "limit": memory[limit.name]},
    }
    log(
        "search N=%d: kelvarin %.3f s, limit %.3f s (x%.3f), peer %.3f s (x%.3f), peak %d KiB"
        % (
            count,
            point["kelvarin"]["median"],
            point["limit"]["median"],
            point["ratio_to_limit"],
            point["peer"]["median"],
            point["ratio_to_peer"],
            memory[kelvarin.name],
        )
    )
    return point


def measure_search(wine, exes, plan):
    # A fresh prefix has no HKCU\\Software\\Classes until something makes it.
    wine.reg("add", "HKCU\\" + CLASSES, "/f")
    points = [measure_search_point(wine, exes, 0, plan.runs(0))]
    imported = 0
    for count in plan.sizes:
        log("importing ProgIDs %d to %d" % (imported, count - 1))
        wine.reg_import("progids.reg", regfiles.progids_reg(count, imported))
        imported = count
        wine.flush()
        points.append(measure_search_point(wine, exes, count, plan.runs(count)))
    return points


# ---------------------------------------------------------------- tree operations


def tree_dump(wine, exes, root, key):
    """The tree at root\\key by the tests' exact reader ({relative path:
    {name: (type, bytes)}}); None when the key is missing."""
    out = wine.path("regdump.out")
    result = run_timed(["wine", exes["regdump"], root, key], wine.env, wine.work, out)
    with open(out, "rb") as dump:
        text = dump.read()
    if result.status == 2:
        return None
    expect(result.status == 0, "regdump %s %s failed with status %d" % (root, key, result.status))
    return harness.parse_dump(text.decode("utf-8", "surrogatepass"))


def export_lines(path):
    """The lines of the export or backup file `path`: Wine's continued
    lines joined, and a backup's record (the comment lines after the
    header) left out."""
    with open(path, "rb") as file:
        text = file.read().decode("utf-16")
    lines = text.replace("\\\r\n  ", "").split("\r\n")
    record = 1
    while record < len(lines) and lines[record].startswith(";"):
        record += 1
    return lines[:1] + lines[record:]


def file_tree(path, key):
    """The tree of the export file `path` below `key` (a path below the
    root), read with the tests' strict reader."""
    _, tree = reg_reader.read_export(export_lines(path))
    return reg_reader.relative_tree(tree, key)


def same_tree(found, source, what):
    if found != source:
        differences = harness.tree_differences(found, source, most=3)
        raise BenchError("%s: the tree differs from the source: %s" % (what, differences))


class TreeSetup:
    """The keys and files of one tree size."""

    def __init__(self, wine, exes, shape):
        self.wine, self.exes, self.shape = wine, exes, shape
        self.subkeys, self.values = shape.subkeys, shape.values
        self.source = None

    def key(self, progid):
        return CLASSES + "\\" + progid

    def check_tree(self, root, progid, what):
        found = tree_dump(self.wine, self.exes, root, self.key(progid))
        expect(found is not None, "%s: %s\\%s is missing" % (what, root, self.key(progid)))
        same_tree(found, self.source, what)

    def check_gone(self, root, progid, what):
        expect(
            tree_dump(self.wine, self.exes, root, self.key(progid)) is None,
            "%s: %s\\%s is still there" % (what, root, self.key(progid)),
        )

    def check_file(self, path, progid, what):
        same_tree(file_tree(path, self.key(progid)), self.source, what)


def tree_operations(wine, exes, setup):
    """{operation: [Kelvarin, its limit, its peer, ...]} for one tree size."""
    k, limit = exes["kelvarin"], exes["tree_limit"]
    hkcu = "HKCU\\" + CLASSES + "\\"
    hklm = "HKLM\\" + CLASSES + "\\"
    tree = regfiles.TREE_PROGID
    tree_key = setup.key(tree)
    kelvarin_file = wine.path("HKCU_%s.reg" % tree)
    limit_file = wine.path("limit-export.bin")
    peer_file = wine.path("peer-export.reg")
    quiet_env = dict(wine.env, KELVARIN_BACKUPS="off")

    # The export's size, which the limit writes too.
    wine.quiet("wine", k, "export", "HKCU", tree)
    export_bytes = os.path.getsize(kelvarin_file)

    def delete(key):
        return lambda: wine.reg("delete", key, "/f", check=False)

    def make_copy(progid):
        def make():
            wine.reg("delete", hkcu + progid, "/f", check=False)
            wine.quiet("wine", limit, "copy", "HKCU", tree_key, "HKCU", setup.key(progid))

        return make

    def file_check(path, what):
        return lambda result, output: setup.check_file(path, tree, what)

    def limit_file_check(path, what):
        def check(result, output):
            expect(
                result.status == 0 and os.path.getsize(path) == export_bytes,
                "%s: status %d, %d bytes written, not %d" % (what, result.status, os.path.getsize(path), export_bytes),
            )

        return check

    def tree_check(root, progid, what):
        return lambda result, output: setup.check_tree(root, progid, what)

    def gone_check(root, progid, what):
        return lambda result, output: setup.check_gone(root, progid, what)

    # The file to restore names a ProgID of its own, absent before each run.
    restore_file = wine.path("restore.reg")
    with open(restore_file, "wb") as file:
        file.write(regfiles.tree_reg("HKCU", RST_PROGID, setup.shape))
    restore_image = wine.path("restore.img")
    with open(restore_image, "wb") as file:
        file.write(regfiles.tree_image("HKCU", RST_PROGID, setup.shape))
    backups = wine.path("backups")
    backup_env = dict(wine.env, KELVARIN_BACKUPS=windows_path(backups))
    peer_backup = wine.path("peer-backup.reg")
    limit_backup = wine.path("limit-backup.bin")

    def empty_backups():
        shutil.rmtree(backups, ignore_errors=True)
        os.makedirs(backups)

    def make_del_with_backups():
        make_copy(DEL_PROGID)()
        empty_backups()

    def make_del_without(path):
        def make():
            make_copy(DEL_PROGID)()
            if os.path.exists(path):
                os.unlink(path)

        return make

    def restored_state():
        wine.reg("delete", hkcu + RST_PROGID, "/f", check=False)
        wine.quiet("wine", limit, "restore", windows_path(restore_image))

    def saved_check(what, files):
        def check(result, output):
            setup.check_gone("HKCU", DEL_PROGID, what)
            saved = files()
            expect(len(saved) == 1, "%s: %d backup files, not one" % (what, len(saved)))
            same_tree(file_tree(saved[0], setup.key(DEL_PROGID)), setup.source, what)

        return check

    def limit_saved_check(result, output):
        setup.check_gone("HKCU", DEL_PROGID, "backup limit")
        limit_file_check(limit_backup, "backup limit")(result, output)

    def backup_files():
        return [os.path.join(backups, name) for name in os.listdir(backups)]

    def peer_files():
        return [peer_backup] if os.path.exists(peer_backup) else []

    del_key = setup.key(DEL_PROGID)
    peer_delete = "%s && %s" % (
        " ".join(shlex.quote(a) for a in reg_argv("export", hkcu + DEL_PROGID, windows_path(peer_backup), "/y")),
        " ".join(shlex.quote(a) for a in reg_argv("delete", hkcu + DEL_PROGID, "/f")),
    )

    return {
        "export": [
            Contender("kelvarin export", ["wine", k, "export", "HKCU", tree], file_check(kelvarin_file, "export")),
            Contender(
                "export limit",
                ["wine", limit, "export", "HKCU", tree_key, windows_path(limit_file), str(export_bytes)],
                limit_file_check(limit_file, "export limit"),
            ),
            Contender(
                "reg export",
                reg_argv("export", hkcu + tree, windows_path(peer_file), "/y"),
                file_check(peer_file, "reg export"),
            ),
        ],
        "copy": [
            Contender(
                "kelvarin copy",
                ["wine", k, "copy", "HKCU", tree, "-force"],
                tree_check("HKLM", tree, "copy"),
                before=delete(hklm + tree),
                env=quiet_env,
            ),
            Contender(
                "copy limit",
                ["wine", limit, "copy", "HKCU", tree_key, "HKLM", tree_key],
                tree_check("HKLM", tree, "copy limit"),
                before=delete(hklm + tree),
            ),
            Contender(
                "reg copy",
                reg_argv("copy", hkcu + tree, hklm + tree, "/s", "/f"),
                tree_check("HKLM", tree, "reg copy"),
                before=delete(hklm + tree),
            ),
        ],
        "duplicate": [
            Contender(
                "kelvarin duplicate",
                ["wine", k, "duplicate", "HKCU", tree, DUP_PROGID],
                tree_check("HKCU", DUP_PROGID, "duplicate"),
                before=delete(hkcu + DUP_PROGID),
            ),
            Contender(
                "duplicate limit",
                ["wine", limit, "copy", "HKCU", tree_key, "HKCU", setup.key(DUP_PROGID)],
                tree_check("HKCU", DUP_PROGID, "duplicate limit"),
                before=delete(hkcu + DUP_PROGID),
            ),
            Contender(
                "reg copy within HKCU",
                reg_argv("copy", hkcu + tree, hkcu + DUP_PROGID, "/s", "/f"),
                tree_check("HKCU", DUP_PROGID, "reg copy"),
                before=delete(hkcu + DUP_PROGID),
            ),
        ],
        "delete": [
            Contender(
                "kelvarin delete",
                ["wine", k, "delete", "HKCU", DEL_PROGID],
                gone_check("HKCU", DEL_PROGID, "delete"),
                before=make_copy(DEL_PROGID),
                env=quiet_env,
            ),
            Contender(
                "delete limit",
                ["wine", limit, "delete", "HKCU", del_key],
                gone_check("HKCU", DEL_PROGID, "delete limit"),
                before=make_copy(DEL_PROGID),
            ),
            Contender(
                "reg delete",
                reg_argv("delete", hkcu + DEL_PROGID, "/f"),
                gone_check("HKCU", DEL_PROGID, "reg delete"),
                before=make_copy(DEL_PROGID),
            ),
        ],
        "restore": [
            Contender(
                "kelvarin restore",
                ["wine", k, "restore", windows_path(restore_file), "-force"],
                tree_check("HKCU", RST_PROGID, "restore"),
                before=delete(hkcu + RST_PROGID),
                env=backup_env,
            ),
            Contender(
                "restore limit",
                ["wine", limit, "restore", windows_path(restore_image)],
                tree_check("HKCU", RST_PROGID, "restore limit"),
                before=delete(hkcu + RST_PROGID),
            ),
            Contender(
                "reg import",
                reg_argv("import", windows_path(restore_file)),
                tree_check("HKCU", RST_PROGID, "reg import"),
                before=delete(hkcu + RST_PROGID),
            ),
            Contender(
                "read-back limit",
                ["wine", limit, "read", "HKCU", setup.key(RST_PROGID)],
                lambda result, output: expect(result.status == 0, "read-back limit failed"),
                before=restored_state,
            ),
        ],
        "delete_backup": [
            Contender(
                "kelvarin delete with backup",
                ["wine", k, "delete", "HKCU", DEL_PROGID],
                saved_check("delete with backup", backup_files),
                before=make_del_with_backups,
                env=backup_env,
            ),
            Contender(
                "backup limit",
                ["wine", limit, "backup", "HKCU", del_key, windows_path(limit_backup), str(export_bytes)],
                limit_saved_check,
                before=make_del_without(limit_backup),
            ),
            Contender(
                "reg export and reg delete",
                ["sh", "-c", peer_delete],
                saved_check("reg export and reg delete", peer_files),
                before=make_del_without(peer_backup),
            ),
        ],
    }


def measure_tree_size(wine, exes, shape, runs):
    setup = TreeSetup(wine, exes, shape)
    log("%s: %d values in %d subkeys: importing" % (shape.name(), setup.values, setup.subkeys))
    wine.reg("delete", "HKCU\\" + TREE_KEY, "/f", check=False)
    wine.reg_import("tree.reg", regfiles.tree_reg(shape=shape))
    setup.source = tree_dump(wine, exes, "HKCU", TREE_KEY)
    expect(
        setup.source is not None
        and len(setup.source) == setup.subkeys + 1
        and sum(len(v) for v in setup.source.values()) == setup.values,
        "the imported tree is not whole",
    )
    wine.flush()
    results = {"shape": shape.kind, "values": setup.values, "subkeys": setup.subkeys, "operations": {}}
    for operation, contenders in tree_operations(wine, exes, setup).items():
        if OPERATIONS and operation not in OPERATIONS:
            continue
        time_in_turn(wine, contenders, runs)
        kelvarin, limit, peer = contenders[:3]
        figures = {
            "kelvarin": kelvarin.summary(),
            "limit": limit.summary(),
            "peer": peer.summary(),
            "limit_name": limit.name,
            "peer_name": peer.name,
            "ratio_to_limit": paired_ratio(kelvarin, limit),
            "ratio_to_peer": paired_ratio(kelvarin, peer),
            # Kelvarin's answer shown, against the limit's end: the ratio
            # without the fixed cost of telling Explorer.
            "output_ratio_to_limit": statistics.median(k / a for k, a in zip(kelvarin.outputs, limit.walls)),
        }
        if len(contenders) > 3:
            read_back = contenders[3]
            figures["read_back_limit"] = read_back.summary()
            figures["ratio_to_limits"] = statistics.median(
                k / (a + b) for k, a, b in zip(kelvarin.walls, limit.walls, read_back.walls)
            )
        results["operations"][operation] = figures
        log(
            "%s, %s: kelvarin %.3f s (output %.3f s), limit %.3f s (x%.3f, at the output x%.3f), peer %.3f s (x%.3f)%s"
            % (
                shape.name(),
                operation,
                figures["kelvarin"]["median"],
                figures["kelvarin"]["output_median"],
                figures["limit"]["median"],
                figures["ratio_to_limit"],
                figures["output_ratio_to_limit"],
                figures["peer"]["median"],
                figures["ratio_to_peer"],
                ", read-back limit %.3f s (x%.3f to both limits)"
                % (figures["read_back_limit"]["median"], figures["ratio_to_limits"])
                if "read_back_limit" in figures
                else "",
            )
        )
    for key in (
        "HKCU\\" + TREE_KEY,
        "HKLM\\" + TREE_KEY,
        "HKCU\\%s\\%s" % (CLASSES, DUP_PROGID),
        "HKCU\\%s\\%s" % (CLASSES, DEL_PROGID),
        "HKCU\\%s\\%s" % (CLASSES, RST_PROGID),
    ):
        wine.reg("delete", key, "/f", check=False)
    wine.flush()
    return results


def measure_tree(wine, exes, plan):
    return [measure_tree_size(wine, exes, regfiles.TreeShape(kind, size), runs) for kind, size, runs in plan.tree_sizes]


# ---------------------------------------------------------------- restore shapes


def restore_shape_runs(plan, shape):
    if plan.quick:
        return 3
    return 7 if shape.values <= 10010 else 5


def measure_restore_shape(wine, exes, plan, shape):
    """restore -force into an absent ProgID of one shape, against its
    write limit, its read-back limit and `reg import`, in the same rounds."""
    k, limit = exes["kelvarin"], exes["tree_limit"]
    key = CLASSES + "\\" + RST_PROGID
    restore_file = wine.path("shape.reg")
    with open(restore_file, "wb") as file:
        file.write(restore_shapes.restore_reg("HKCU", RST_PROGID, shape))
    image = wine.path("shape.img")
    with open(image, "wb") as file:
        file.write(restore_shapes.restore_image("HKCU", RST_PROGID, shape))
    backup_env = dict(wine.env, KELVARIN_BACKUPS=windows_path(wine.path("backups")))

    def absent():
        wine.reg("delete", "HKCU\\" + key, "/f", check=False)

    def restored():
        absent()
        wine.quiet("wine", limit, "restore", windows_path(image))

    log("restore of %s: %d values in %d subkeys" % (shape.name, shape.values, shape.subkeys))
    restored()
    source = tree_dump(wine, exes, "HKCU", key)
    expect(
        source is not None
        and len(source) == shape.subkeys + 1
        and sum(len(values) for values in source.values()) == shape.values,
        "%s: the limit's tree is not whole" % shape.name,
    )

    def tree_check(what):
        def check(result, output):
            expect(result.status == 0, "%s: status %d" % (what, result.status))
            same_tree(tree_dump(wine, exes, "HKCU", key), source, what)

        return check

    contenders = [
        Contender(
            "kelvarin restore",
            ["wine", k, "restore", windows_path(restore_file), "-force"],
            tree_check("restore"),
            before=absent,
            env=backup_env,
        ),
        Contender(
            "restore limit",
            ["wine", limit, "restore", windows_path(image)],
            tree_check("restore limit"),
            before=absent,
        ),
        Contender(
            "reg import", reg_argv("import", windows_path(restore_file)), tree_check("reg import"), before=absent
        ),
        Contender(
            "read-back limit",
            ["wine", limit, "read", "HKCU", key],
            lambda result, output: expect(result.status == 0, "read-back limit failed"),
            before=restored,
        ),
    ]
    wine.flush()
    time_in_turn(wine, contenders, restore_shape_runs(plan, shape))
    kelvarin, write, peer, read_back = contenders
    figures = {
        "shape": shape.name,
        "what": shape.what,
        "values": shape.values,
        "subkeys": shape.subkeys,
        "kelvarin": kelvarin.summary(),
        "limit": write.summary(),
        "read_back_limit": read_back.summary(),
        "peer": peer.summary(),
        "ratio_to_limit": paired_ratio(kelvarin, write),
        "ratio_to_limits": statistics.median(
            t / (a + b) for t, a, b in zip(kelvarin.walls, write.walls, read_back.walls)
        ),
        # The same at the answer, without the fixed cost of the notice.
        "output_ratio_to_limits": statistics.median(
            t / (a + b) for t, a, b in zip(kelvarin.outputs, write.walls, read_back.walls)
        ),
        "ratio_to_peer": paired_ratio(kelvarin, peer),
    }
    log(
        "restore of %s: kelvarin %.3f s, write limit %.3f s, read-back limit %.3f s (x%.3f to both, "
        "x%.3f at the answer), reg import %.3f s (x%.3f)"
        % (
            shape.name,
            figures["kelvarin"]["median"],
            figures["limit"]["median"],
            figures["read_back_limit"]["median"],
            figures["ratio_to_limits"],
            figures["output_ratio_to_limits"],
            figures["peer"]["median"],
            figures["ratio_to_peer"],
        )
    )
    absent()
    for path in (restore_file, image):
        os.unlink(path)
    wine.flush()
    return figures


def measure_restore_shapes(wine, exes, plan):
    return [measure_restore_shape(wine, exes, plan, shape) for shape in restore_shapes.shapes(plan.quick)]


def measure_delete_notes(wine, exes, plan):
    """delete (backups off) of a small ProgID, first with no extensions
    present, then with 10,000 of them, one of which names it: the
    difference is what the notes on loose extensions cost. The extensions
    stay: no part after this one uses the prefix."""
    k = exes["kelvarin"]
    env = dict(wine.env, KELVARIN_BACKUPS="off")
    runs = 3 if plan.quick else 9

    def planted():
        wine.reg_import("noted.reg", delete_notes.progid_reg())

    def series(name, noted):
        def check(result, output):
            text = output.decode("utf-8", "replace")
            expect(result.status == 0 and "Successfully deleted" in text, "%s: status %d" % (name, result.status))
            expect(("Note: .bn" in text) == noted, "%s: the note is %s" % (name, "missing" if noted else "there"))

        contender = Contender(name, ["wine", k, "delete", "HKCU", delete_notes.PROGID], check, planted, env=env)
        peer = Contender(
            name + " reg", reg_argv("delete", "HKCU\\%s\\%s" % (CLASSES, delete_notes.PROGID), "/f"), before=planted
        )
        wine.flush()
        time_in_turn(wine, [contender, peer], runs)
        return contender, peer

    log("delete with and without %d extensions" % delete_notes.EXTENSIONS)
    without, peer_without = series("delete without extensions", False)
    wine.reg_import("extensions.reg", delete_notes.extensions_reg())
    with_, peer_with = series("delete with extensions", True)
    figures = {
        "extensions": delete_notes.EXTENSIONS,
        "without": without.summary(),
        "with": with_.summary(),
        "peer_without": peer_without.summary(),
        "peer_with": peer_with.summary(),
    }
    figures["per_extension_us"] = (
        (figures["with"]["median"] - figures["without"]["median"]) / delete_notes.EXTENSIONS * 1e6
    )
    log(
        "delete: %.3f s without, %.3f s with %d extensions (%.1f us each)"
        % (
            figures["without"]["median"],
            figures["with"]["median"],
            delete_notes.EXTENSIONS,
            figures["per_extension_us"],
        )
    )
    return figures


# ---------------------------------------------------------------- memory

BIG_PROGID = "Bench.Big"


def exported_value(path, progid):
    """The data of the only value of the export file `path`, from its hex line."""
    lines = export_lines(path)
    header = "[HKEY_CURRENT_USER\\Software\\Classes\\%s]" % progid
    expect(lines[0] == reg_reader.HEADER and lines[2] == header, "%s: unexpected start %r" % (path, lines[:3]))
    line = lines[3]
    prefix = '"%s"=hex:' % regfiles.BIG_VALUE_NAME
    expect(line.startswith(prefix) and lines[4:] == ["", ""], "%s: not one binary value" % path)
    return bytes.fromhex(line[len(prefix) :].replace(",", ""))


def dumped_value(wine, exes, root, progid):
    tree = tree_dump(wine, exes, root, CLASSES + "\\" + progid)
    expect(
        tree is not None and list(tree) == [""] and list(tree[""]) == [regfiles.BIG_VALUE_NAME],
        "%s\\%s: not one value" % (root, progid),
    )
    value_type, data = tree[""][regfiles.BIG_VALUE_NAME]
    expect(value_type == 3, "%s\\%s: type %d" % (root, progid, value_type))
    return data


def measure_memory(wine, exes, sizes_mib):
    hkcu = "HKCU\\" + CLASSES + "\\"
    hklm = "HKLM\\" + CLASSES + "\\"
    rst, dup = BIG_PROGID + ".Rst", BIG_PROGID + ".Del"
    backups = wine.path("big-backups")
    points = []
    try:
        for mib in sizes_mib:
            points.append(measure_big_value(wine, exes, mib))
    finally:
        for key in (hkcu + BIG_PROGID, hklm + BIG_PROGID, hkcu + rst, hkcu + dup):
            wine.reg("delete", key, "/f", check=False)
        shutil.rmtree(backups, ignore_errors=True)
    return points


def measure_big_value(wine, exes, mib):
    k, limit = exes["kelvarin"], exes["tree_limit"]
    hkcu = "HKCU\\" + CLASSES + "\\"
    hklm = "HKLM\\" + CLASSES + "\\"
    rst, dup = BIG_PROGID + ".Rst", BIG_PROGID + ".Del"
    backups = wine.path("big-backups")
    quiet_env = dict(wine.env, KELVARIN_BACKUPS="off")
    backup_env = dict(wine.env, KELVARIN_BACKUPS=windows_path(backups))
    size = mib << 20
    data = regfiles.big_value_data(size)
    image = wine.path("big.img")
    with open(image, "wb") as file:
        file.write(regfiles.big_value_image("HKCU", BIG_PROGID, size))
    wine.quiet("wine", limit, "restore", windows_path(image))
    os.unlink(image)
    peaks = {}

    def peak(name, argv, env=None):
        kib = run_peak_memory(argv, env or wine.env, wine.work, wine.path("big.out"), "kelvarin.exe")
        peaks[name] = kib
        return kib

    export_file = wine.path("HKCU_%s.reg" % BIG_PROGID)
    peak("export", ["wine", k, "export", "HKCU", BIG_PROGID])
    expect(exported_value(export_file, BIG_PROGID) == data, "export of %d MiB: the file's data differ" % mib)

    wine.reg("delete", hklm + BIG_PROGID, "/f", check=False)
    peak("copy", ["wine", k, "copy", "HKCU", BIG_PROGID, "-force"], quiet_env)
    expect(dumped_value(wine, exes, "HKLM", BIG_PROGID) == data, "copy of %d MiB: the data differ" % mib)
    wine.reg("delete", hklm + BIG_PROGID, "/f", check=False)

    # The restore reads the export's own file, its key renamed.
    with open(export_file, "rb") as file:
        text = file.read().decode("utf-16")
    restore_file = wine.path("big-restore.reg")
    with open(restore_file, "wb") as file:
        file.write(text.replace("\\%s]" % BIG_PROGID, "\\%s]" % rst, 1).encode("utf-16"))
    del text
    wine.reg("delete", hkcu + rst, "/f", check=False)
    peak("restore", ["wine", k, "restore", windows_path(restore_file), "-force"], quiet_env)
    expect(dumped_value(wine, exes, "HKCU", rst) == data, "restore of %d MiB: the data differ" % mib)
    wine.reg("delete", hkcu + rst, "/f", check=False)
    os.unlink(restore_file)

    wine.quiet("wine", limit, "copy", "HKCU", CLASSES + "\\" + BIG_PROGID, "HKCU", CLASSES + "\\" + dup)
    shutil.rmtree(backups, ignore_errors=True)
    os.makedirs(backups)
    peak("delete_backup", ["wine", k, "delete", "HKCU", dup], backup_env)
    saved = os.listdir(backups)
    expect(
        len(saved) == 1 and exported_value(os.path.join(backups, saved[0]), dup) == data,
        "delete with backup of %d MiB: the backup differs" % mib,
    )
    expect(tree_dump(wine, exes, "HKCU", CLASSES + "\\" + dup) is None, "delete with backup: still there")
    shutil.rmtree(backups, ignore_errors=True)
    os.unlink(export_file)
    wine.reg("delete", hkcu + BIG_PROGID, "/f", check=False)
    point = {"mib": mib, "peak_kib": peaks, "bound_kib": 2 * mib * 1024 + 8 * 1024}
    log(
        "%d MiB value: peak working set %s KiB (bound %d KiB)"
        % (mib, ", ".join("%s %d" % item for item in peaks.items()), point["bound_kib"])
    )
    return point


# ---------------------------------------------------------------- show and check

SHOW_PROGID = regfiles.classes_progid(2)
SHOW_EXTENSION = regfiles.classes_extension(1)


def problems_found(output):
    text = output.decode("utf-8", "replace")
    if "No problems found in" in text:
        return 0
    found = [line for line in text.replace("\r\n", "\n").split("\n") if line.startswith("Found ")]
    expect(len(found) == 1, "check printed no count of problems")
    return int(found[0].split()[1])


def measure_classes_point(wine, exes, count, runs, baseline):
    contenders = []

    def check_show(result, output):
        text = output.decode("utf-8", "replace")
        expect(
            result.status == 0
            and "HKEY_CURRENT_USER\\Software\\Classes\\%s" % SHOW_PROGID in text
            and "Extension %s names it (its default value)" % SHOW_EXTENSION in text,
            "show printed no block and extension (status %d)" % result.status,
        )

    def check_show_limit(result, output):
        expect(result.status == 0, "the show limit found no ProgID")

    expected = baseline["kelvarin"] + regfiles.classes_problems(count)

    def check_check(result, output):
        found = problems_found(output)
        expect(
            result.status == (4 if expected else 0) and found == expected,
            "check found %d problems, not %d (status %d)" % (found, expected, result.status),
        )

    def check_check_limit(result, output):
        fields = output.decode().split()
        missing = int(fields[3]) if len(fields) == 4 else -1
        expect(
            result.status == 0 and missing == baseline["limit"] + (1 if count > regfiles.CLASSES_BROKEN // 2 else 0),
            "the check limit found %d missing files" % missing,
        )

    point = {"n": count}
    if count:
        show = [
            Contender("kelvarin show", ["wine", exes["kelvarin"], "show", SHOW_PROGID], check_show),
            Contender("show limit", ["wine", exes["show_limit"], SHOW_PROGID], check_show_limit),
        ]
        contenders += show
    check = [
        Contender("kelvarin check", ["wine", exes["kelvarin"], "check", "HKCU"], check_check),
        Contender("check limit", ["wine", exes["check_limit"], "HKCU"], check_check_limit),
    ]
    time_in_turn(wine, contenders + check, runs)
    if count:
        point["show"] = {
            "kelvarin": show[0].summary(),
            "limit": show[1].summary(),
            "ratio_to_limit": paired_ratio(show[0], show[1]),
        }
    point["check"] = {
        "kelvarin": check[0].summary(),
        "limit": check[1].summary(),
        "ratio_to_limit": paired_ratio(check[0], check[1]),
        "problems": expected,
    }
    log(
        "classes N=%d: %scheck %.3f s, limit %.3f s (x%.3f)"
        % (
            count,
            "show %.3f s, limit %.3f s (x%.3f); "
            % (point["show"]["kelvarin"]["median"], point["show"]["limit"]["median"], point["show"]["ratio_to_limit"])
            if count
            else "",
            point["check"]["kelvarin"]["median"],
            point["check"]["limit"]["median"],
            point["check"]["ratio_to_limit"],
        )
    )
    return point


def classes_baseline(wine, exes):
    """The problems check finds in the prefix's own classes key, and the
    files the limit finds missing there."""
    out = wine.path("baseline.out")
    run_timed(["wine", exes["kelvarin"], "check", "HKCU"], wine.env, wine.work, out)
    with open(out, "rb") as file:
        kelvarin = problems_found(file.read())
    run_timed(["wine", exes["check_limit"], "HKCU"], wine.env, wine.work, out)
    with open(out, "rb") as file:
        fields = file.read().decode().split()
    return {"kelvarin": kelvarin, "limit": int(fields[3])}


def measure_classes(wine, exes, plan):
    wine.reg("add", "HKCU\\" + CLASSES, "/f")
    baseline = classes_baseline(wine, exes)
    points = [measure_classes_point(wine, exes, 0, plan.runs(0), baseline)]
    imported = 0
    for count in plan.sizes:
        log("importing classes %d to %d" % (imported, count - 1))
        wine.reg_import("classes.reg", regfiles.classes_reg(count, imported))
        imported = count
        wine.flush()
        points.append(measure_classes_point(wine, exes, count, plan.runs(count), baseline))
    return points


# ---------------------------------------------------------------- associate and unassociate

ASSOC_PROGID = "Bench.Assoc"
OTHER_PROGID = "Bench.Other"
ASSOC_EXTENSION = ".bnassoc"
UNASSOC_EXTENSION = ".bnunassoc"


def _sz(text):
    return (regfiles.REG_SZ, text.encode("utf-16-le") + b"\0\0")


def extension_trees():
    """{command: (extension, its tree before, its tree after)}: an extension
    of another ProgID that associate makes name Bench.Assoc, and one naming
    and listing Bench.Assoc that unassociate takes it out of."""
    listed = (regfiles.REG_NONE, b"")
    common = {"Content Type": _sz("application/x-bench"), "PerceivedType": _sz("document")}
    before = {
        "": dict({"": _sz(OTHER_PROGID)}, **common),
        "OpenWithProgids": {OTHER_PROGID: listed},
        "ShellNew": {"NullFile": _sz("")},
    }
    after = {path: dict(values) for path, values in before.items()}
    after[""][""] = _sz(ASSOC_PROGID)
    after["OpenWithProgids"][ASSOC_PROGID] = listed
    return {
        "associate": (ASSOC_EXTENSION, before, after),
        "unassociate": (UNASSOC_EXTENSION, after, unassociated(after)),
    }


def unassociated(tree):
    """The tree after unassociate: the default value gone, the ProgID out of the list."""
    found = {path: dict(values) for path, values in tree.items()}
    del found[""][""]
    del found["OpenWithProgids"][ASSOC_PROGID]
    return found


def association_runs(plan):
    return 3 if plan.quick else 15


def measure_association(wine, exes, plan, command, ext, before, after):
    """One command against its limit in the same rounds; the extension is
    made as `before` (untimed) before each run."""
    k, limit = exes["kelvarin"], exes["extension_limit"]
    key = CLASSES + "\\" + ext
    state = wine.path("%s.reg" % command)
    with open(state, "wb") as file:
        file.write(regfiles.extension_reg(ext, before))
    backups = wine.path("%s-backups" % command)
    limit_backup = wine.path("%s-limit-backup.bin" % command)
    backup_env = dict(wine.env, KELVARIN_BACKUPS=windows_path(backups))
    argv = ["wine", k, command, "HKCU", ext, ASSOC_PROGID] + (["-force"] if command == "associate" else [])

    def made():
        wine.reg("import", windows_path(state))
        # The folder is there, as after the first backup; it holds none.
        shutil.rmtree(backups, ignore_errors=True)
        os.makedirs(backups)
        if os.path.exists(limit_backup):
            os.unlink(limit_backup)

    made()
    source = tree_dump(wine, exes, "HKCU", key)
    expect(source == before, "%s: the extension is not as made: %s" % (command, source))
    # The backup's size, which the limit writes too.
    run_timed(argv, backup_env, wine.work, wine.path("%s.out" % command))
    saved = [os.path.join(backups, name) for name in os.listdir(backups)]
    expect(len(saved) == 1, "%s: %d backups, not one" % (command, len(saved)))
    backup_bytes = os.path.getsize(saved[0])

    def check_kelvarin(result, output):
        expect(result.status == 0, "%s: status %d: %r" % (command, result.status, output[:200]))
        same_tree(tree_dump(wine, exes, "HKCU", key), after, command)
        saved = [os.path.join(backups, name) for name in os.listdir(backups)]
        expect(len(saved) == 1, "%s: %d backups, not one" % (command, len(saved)))
        same_tree(file_tree(saved[0], key), before, "%s's backup" % command)

    def check_limit(result, output):
        expect(result.status == 0, "%s limit: status %d" % (command, result.status))
        same_tree(tree_dump(wine, exes, "HKCU", key), after, "%s limit" % command)
        size = os.path.getsize(limit_backup)
        expect(size == backup_bytes, "%s limit: %d bytes written, not %d" % (command, size, backup_bytes))

    contenders = [
        Contender("kelvarin " + command, argv, check_kelvarin, before=made, env=backup_env),
        Contender(
            command + " limit",
            ["wine", limit, command, "HKCU", ext, ASSOC_PROGID, windows_path(limit_backup), str(backup_bytes)],
            check_limit,
            before=made,
        ),
    ]
    wine.flush()
    time_in_turn(wine, contenders, association_runs(plan))
    kelvarin, limit_run = contenders
    figures = {
        "command": command,
        "backup_bytes": backup_bytes,
        "kelvarin": kelvarin.summary(),
        "limit": limit_run.summary(),
        "ratio_to_limit": paired_ratio(kelvarin, limit_run),
        # At the answer: without the fixed cost of telling Explorer.
        "output_ratio_to_limit": statistics.median(t / a for t, a in zip(kelvarin.outputs, limit_run.walls)),
    }
    log(
        "%s: kelvarin %.3f s (output %.3f s), limit %.3f s (x%.3f, at the output x%.3f)"
        % (
            command,
            figures["kelvarin"]["median"],
            figures["kelvarin"]["output_median"],
            figures["limit"]["median"],
            figures["ratio_to_limit"],
            figures["output_ratio_to_limit"],
        )
    )
    wine.reg("delete", "HKCU\\" + key, "/f", check=False)
    shutil.rmtree(backups, ignore_errors=True)
    for path in (state, limit_backup):
        if os.path.exists(path):
            os.unlink(path)
    return figures


def measure_associate(wine, exes, plan):
    for progid in (ASSOC_PROGID, OTHER_PROGID):
        wine.reg_import("progid.reg", regfiles.extension_reg(progid, {"": {"": _sz("Bench " + progid)}}))
    return [
        measure_association(wine, exes, plan, command, ext, before, after)
        for command, (ext, before, after) in extension_trees().items()
    ]


# ---------------------------------------------------------------- backups

BACKUP_FOLDER_SIZES = (100, 1000)


def backups_listing(output):
    """The summary line and the (key, restore file) of each entry, in order, of `backups`' text."""
    text = output.decode("utf-8", "replace").replace("\r\n", "\n")
    blocks = text.split("\n\n")
    entries = []
    for block in blocks[1:]:
        lines = block.rstrip("\n").split("\n")
        expect(len(lines) == 4 and lines[3].startswith("  Restore: "), "unreadable backups entry %r" % block[:200])
        restore = lines[3][len("  Restore: ") :]
        expect(restore.startswith('kelvarin restore "') and restore.endswith('" -force'), "unreadable %r" % restore)
        entries.append((lines[0].split("  ", 1)[1], restore[len('kelvarin restore "') : -len('" -force')]))
    return blocks[0], entries


def measure_backups_point(wine, exes, plan, count):
    folder = wine.path("backups-%d" % count)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    total = 0
    expected = []
    for index in range(count):
        name, data = regfiles.backup_file(index)
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
        total += len(data)
        expected.append(("HKEY_CURRENT_USER\\Software\\Classes\\" + regfiles.backup_key(index), name))
    # Newest first: the last one saved first.
    expected.reverse()
    shown = windows_path(folder)

    def check_kelvarin(result, output):
        summary, entries = backups_listing(output)
        expect(
            result.status == 0
            and summary == "%d backups in %s, %d bytes in all, newest first:" % (count, shown, total),
            "backups: status %d, summary %r" % (result.status, summary),
        )
        listed = [(key, path.rsplit("\\", 1)[1]) for key, path in entries]
        expect(
            listed == expected and all(path.startswith(shown + "\\") for _, path in entries),
            "backups: the listing differs from the folder, e.g. %s"
            % [pair for pair in zip(listed, expected) if pair[0] != pair[1]][:2],
        )

    def check_limit(result, output):
        expect(result.status == 0 and output.split() == [b"files", b"%d" % count], "backups limit: %r" % output)

    contenders = [
        Contender(
            "kelvarin backups",
            ["wine", exes["kelvarin"], "backups"],
            check_kelvarin,
            env=dict(wine.env, KELVARIN_BACKUPS=shown),
        ),
        Contender("backups limit", ["wine", exes["backups_limit"], shown], check_limit),
    ]
    time_in_turn(wine, contenders, association_runs(plan))
    kelvarin, limit = contenders
    figures = {
        "backups": count,
        "bytes": total,
        "kelvarin": kelvarin.summary(),
        "limit": limit.summary(),
        "ratio_to_limit": paired_ratio(kelvarin, limit),
    }
    log(
        "backups of %d files: kelvarin %.3f s, limit %.3f s (x%.3f)"
        % (count, figures["kelvarin"]["median"], figures["limit"]["median"], figures["ratio_to_limit"])
    )
    shutil.rmtree(folder, ignore_errors=True)
    return figures


def measure_backups(wine, exes, plan):
    return [measure_backups_point(wine, exes, plan, count) for count in BACKUP_FOLDER_SIZES]


# ---------------------------------------------------------------- --json against the text


def json_document(output, command, what):
    """The --json output parsed; its command checked."""
    try:
        document = json.loads(output.decode("utf-8"))
    except ValueError as error:
        raise BenchError("%s: the document does not parse: %s" % (what, error))
    expect(
        isinstance(document, dict) and document.get("command") == command and isinstance(document.get("result"), list),
        "%s: not a %s document: %r" % (what, command, output[:200]),
    )
    return document


def json_runs(plan, count):
    return 3 if plan.quick else (9 if count < Plan.LARGE else 5)


def measure_json_pair(wine, k, name, text_argv, runs, check_text, check_json, samples):
    """The text run and the --json run of one line, in the same rounds, and
    the peak working set of each (the largest of `samples` runs)."""
    text = Contender("kelvarin " + name, ["wine", k] + text_argv, check_text, memory_image="kelvarin.exe")
    document = Contender(
        "kelvarin --json " + name, ["wine", k, "--json"] + text_argv, check_json, memory_image="kelvarin.exe"
    )
    time_in_turn(wine, [text, document], runs)
    peaks = {
        mode: max(
            run_peak_memory(contender.argv, wine.env, wine.work, contender.out_path(wine), "kelvarin.exe")
            for _ in range(samples)
        )
        for mode, contender in (("text", text), ("json", document))
    }
    return {
        "text": text.summary(),
        "json": document.summary(),
        "ratio": paired_ratio(document, text),
        "peak_kib": peaks,
    }


def measure_json_search(wine, exes, plan):
    wine.reg("add", "HKCU\\" + CLASSES, "/f")
    term = regfiles.SEARCH_TERM
    points, imported = [], 0
    for count in json_sizes(plan):
        log("--json search: importing ProgIDs %d to %d" % (imported, count - 1))
        wine.reg_import("progids.reg", regfiles.progids_reg(count, imported))
        imported = count
        wine.flush()
        expected = regfiles.expected_matches(count)
        found = {}

        def check_text(result, output):
            found["pairs"] = kelvarin_pairs(output)
            expect(result.status == 0 and len(found["pairs"]) == expected, "search listed %d" % len(found["pairs"]))

        def check_json(result, output):
            document = json_document(output, "search", "--json search")
            pairs = {(entry["progid"], entry["command"]) for entry in document["result"]}
            expect(
                result.status == 0 == document["status"]
                and len(document["result"]) == expected
                and pairs == found["pairs"],
                "--json search listed %d matches, the text %d" % (len(document["result"]), len(found["pairs"])),
            )

        point = measure_json_pair(
            wine, exes["kelvarin"], "search", [term, "HKCU"], json_runs(plan, count), check_text, check_json, 3
        )
        point.update(n=count, matches=expected)
        log_json("search", point)
        points.append(point)
    return points


def measure_json_check(wine, exes, plan):
    wine.reg("add", "HKCU\\" + CLASSES, "/f")
    out = wine.path("baseline.out")
    run_timed(["wine", exes["kelvarin"], "check", "HKCU"], wine.env, wine.work, out)
    with open(out, "rb") as file:
        baseline = problems_found(file.read())
    points, imported = [], 0
    for count in json_sizes(plan):
        log("--json check: importing classes %d to %d" % (imported, count - 1))
        wine.reg_import("classes.reg", regfiles.classes_reg(count, imported))
        imported = count
        wine.flush()
        expected = baseline + regfiles.classes_problems(count)

        def check_text(result, output):
            found = problems_found(output)
            expect(result.status == (4 if expected else 0) and found == expected, "check found %d problems" % found)

        def check_json(result, output):
            document = json_document(output, "check", "--json check")
            expect(
                result.status == document["status"] == (4 if expected else 0) and len(document["result"]) == expected,
                "--json check listed %d problems, the text %d" % (len(document["result"]), expected),
            )

        point = measure_json_pair(
            wine, exes["kelvarin"], "check", ["check", "HKCU"], json_runs(plan, count), check_text, check_json, 1
        )
        point.update(n=count, problems=expected)
        log_json("check", point)
        points.append(point)
    return points


def json_sizes(plan):
    """The smallest and the largest N: the ratio at the largest, the memory at both."""
    return (plan.sizes[0], plan.sizes[-1])


def log_json(name, point):
    log(
        "--json %s N=%d: text %.3f s, json %.3f s (x%.3f), peak %d / %d KiB"
        % (
            name,
            point["n"],
            point["text"]["median"],
            point["json"]["median"],
            point["ratio"],
            point["peak_kib"]["text"],
            point["peak_kib"]["json"],
        )
    )


# ---------------------------------------------------------------- the 64-bit leg

# The search, export, copy and restore again, in a 64-bit prefix where the
# same 32-bit programs run under WOW64, as on 64-bit Windows.
WOW64_OPERATIONS = ("export", "copy", "restore")
WOW64_TREE_SIZES = (("tree", 1000, 7), ("tree", 10000, 5), ("thin", 10000, 5), ("wide", 25000, 3), ("flat", 100000, 3))


def measure_wow64(exe_dir, name, exes, plan, fresh_template):
    """The figures of the search and of the tree operations WOW64_OPERATIONS
    in a prefix of the end-to-end suites' 64-bit leg (tests/e2e/harness.py)."""
    global OPERATIONS
    kept_leg, kept_operations = os.environ.get("KELVARIN_WOW64"), OPERATIONS
    os.environ["KELVARIN_WOW64"] = "1"
    OPERATIONS = tuple(
        operation for operation in (kept_operations or WOW64_OPERATIONS) if operation in WOW64_OPERATIONS
    )
    wine = Wine(exe_dir, name + "-wow64")
    try:
        log("creating the 64-bit Wine prefix " + wine.prefix)
        wine.create(fresh_template=fresh_template)
        expect(
            os.path.isdir(os.path.join(wine.prefix, "drive_c", "windows", "syswow64")),
            "the prefix %s is not 64-bit (no syswow64)" % wine.prefix,
        )
        return {
            "search": measure_search(wine, exes, plan),
            "tree": [
                measure_tree_size(wine, exes, regfiles.TreeShape(kind, size), runs)
                for kind, size, runs in plan.wow64_tree_sizes
            ],
        }
    finally:
        wine.close_server()
        OPERATIONS = kept_operations
        if kept_leg is None:
            os.environ.pop("KELVARIN_WOW64", None)
        else:
            os.environ["KELVARIN_WOW64"] = kept_leg


# ---------------------------------------------------------------- main


def idlest_cpus(seconds=1.0):
    """The allowed CPUs, the one idle longest over a short sample first."""

    def idle_ticks():
        ticks = {}
        with open("/proc/stat") as stat:
            for line in stat:
                fields = line.split()
                if fields[0].startswith("cpu") and fields[0][3:].isdigit():
                    ticks[int(fields[0][3:])] = int(fields[4]) + int(fields[5])
        return ticks

    before = idle_ticks()
    time.sleep(seconds)
    after = idle_ticks()
    return sorted(sorted(os.sched_getaffinity(0)), key=lambda cpu: before.get(cpu, 0) - after.get(cpu, 0))


def pin_to_cpu(cpu):
    """Every process started from here on, the wineserver included, runs
    on this one CPU. A registry call is a round trip to the wineserver; on
    two CPUs each one waits for a wake-up whose latency varies widely on a
    shared machine, on one it is a plain switch between the two."""
    os.sched_setaffinity(0, {cpu})


class Plan:
    """How many counted runs each figure gets: more where runs are short
    and a few milliseconds of noise weigh most."""

    LARGE = 20000

    def __init__(self, quick, trees=None, tree_runs=None):
        self.quick = quick
        self.sizes = QUICK_SIZES if quick else SIZES
        self.tree_sizes = QUICK_TREE_SIZES if quick else TREE_SIZES
        self.wow64_tree_sizes = QUICK_TREE_SIZES if quick else WOW64_TREE_SIZES
        if trees:
            # "wide" takes every size of a shape, "wide:100000" one.
            wanted = trees.split(",")
            self.tree_sizes, self.wow64_tree_sizes = (
                tuple(
                    (kind, size, runs)
                    for kind, size, runs in sizes
                    if kind in wanted or "%s:%d" % (kind, size) in wanted
                )
                for sizes in (self.tree_sizes, self.wow64_tree_sizes)
            )
        if tree_runs:
            self.tree_sizes, self.wow64_tree_sizes = (
                tuple((kind, size, tree_runs) for kind, size, _ in sizes)
                for sizes in (self.tree_sizes, self.wow64_tree_sizes)
            )
        self.memory_mib = QUICK_MEMORY_MIB if quick else MEMORY_MIB

    def runs(self, count):
        """Counted rounds at N = count."""
        if self.quick:
            return 3
        if count <= 1000:
            return 15
        return 9 if count < self.LARGE else 5

    def describe(self, parts=("tree", "memory", "search", "classes")):
        """The rounds of the parts run, for the report's header."""
        if self.quick:
            return "3 counted rounds of every command"
        pieces = []
        if "search" in parts or "classes" in parts:
            pieces.append(
                "%d counted rounds up to N = 1,000, %d below N = 20,000 and %d from there on"
                % (self.runs(0), self.runs(5000), self.runs(self.LARGE))
            )
        if "tree" in parts and self.tree_sizes:
            pieces.append(
                "for the tree operations "
                + ", ".join(
                    "%d at %s %s" % (runs, "{:,}".format(size), "keys" if kind == "wide" else "values")
                    + ("" if kind == "tree" else " (%s)" % kind)
                    for kind, size, runs in self.tree_sizes
                )
            )
        if "associate" in parts or "backups" in parts:
            pieces.append("for associate, unassociate and backups 15 counted rounds")
        if "json" in parts:
            pieces.append(
                "for --json against the text %d rounds at N = %s and %d at N = %s"
                % (
                    json_runs(self, self.sizes[0]),
                    "{:,}".format(self.sizes[0]),
                    json_runs(self, self.sizes[-1]),
                    "{:,}".format(self.sizes[-1]),
                )
            )
        if "wow64" in parts and self.wow64_tree_sizes:
            pieces.append(
                "in the 64-bit prefix the search's rounds and for export, copy and restore "
                + ", ".join(
                    "%d at %s %s" % (runs, "{:,}".format(size), "keys" if kind == "wide" else "values")
                    + ("" if kind == "tree" else " (%s)" % kind)
                    for kind, size, runs in self.wow64_tree_sizes
                )
            )
        return "; ".join(pieces) or "one checked run of each"


def machine():
    wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return {
        "cpus": os.cpu_count(),
        "system": platform.platform(),
        "wine": wine_version,
        "load": os.getloadavg(),
        "source": source_version(),
    }


def source_version():
    """The commit measured, and whether the work tree differed from it."""
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    def git(*args):
        return subprocess.run(["git", "-C", repo] + list(args), capture_output=True, text=True).stdout.strip()

    commit = git("rev-parse", "--short", "HEAD")
    if not commit:
        return "an unknown commit"
    changed = git("status", "--porcelain", "--untracked-files=no", "--", "app", "registry", "progid", "export", "io")
    return "commit %s%s" % (commit, " with uncommitted changes to the sources" if changed else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe-dir", required=True, help="folder of kelvarin.exe and regdump.exe")
    parser.add_argument("--out", required=True, help="JSON file of the figures")
    parser.add_argument("--quick", action="store_true", help="N = 1,000 and 5,000, three runs")
    parser.add_argument("--only", help="comma-separated parts to run (%s)" % ", ".join(PARTS))
    parser.add_argument("--cpu", type=int, help="the CPU to run on (default: the idlest one)")
    parser.add_argument("--tree-runs", type=int, help="counted rounds of each tree size (default: by size)")
    parser.add_argument("--operations", help="comma-separated tree operations to time (default: all)")
    parser.add_argument("--watch-cpu", type=int, help="the CPU of the output watcher (default: the next idlest)")
    parser.add_argument("--trees", help="comma-separated tree shapes (tree, thin, wide, flat) or shape:size to run")
    parser.add_argument(
        "--reuse-template", action="store_true", help="use the template prefix as it is, made by another run"
    )
    parser.add_argument(
        "--name", default="bench", help="the prefixes' name, so that drivers can run side by side (default: bench)"
    )
    args = parser.parse_args()

    exes = {
        name: os.path.join(os.path.abspath(args.exe_dir), name + ".exe")
        for name in (
            "kelvarin",
            "regdump",
            "search_limit",
            "tree_limit",
            "show_limit",
            "check_limit",
            "extension_limit",
            "backups_limit",
        )
    }
    for path in exes.values():
        expect(os.path.isfile(path), "missing: " + path)
    plan = Plan(args.quick, args.trees, args.tree_runs)
    parts = args.only.split(",") if args.only else list(PARTS)
    expect(
        set(parts) <= set(PARTS),
        "unknown parts: %s (known: %s)" % (", ".join(set(parts) - set(PARTS)), ", ".join(PARTS)),
    )
    started = time.monotonic()
    idle = idlest_cpus()
    cpu = idle[0] if args.cpu is None else args.cpu
    global WATCH_CPU, OPERATIONS
    OPERATIONS = tuple(args.operations.split(",")) if args.operations else ()
    WATCH_CPU = next((other for other in idle if other != cpu), None) if args.watch_cpu is None else args.watch_cpu
    pin_to_cpu(cpu)
    log("running on CPU %d, the output watcher on CPU %s" % (cpu, WATCH_CPU))
    wine = Wine(args.exe_dir, args.name)
    log("creating the Wine prefix " + wine.prefix)
    wine.create(fresh_template=not args.reuse_template)
    results = {
        "quick": args.quick,
        "plan": plan.describe(parts) + (" (%s only)" % ", ".join(OPERATIONS) if OPERATIONS else ""),
        "machine": machine(),
        "cpu": cpu,
        "term": regfiles.SEARCH_TERM,
        "errors": {},
    }

    def measure(part, action):
        """Runs one part; a part that fails is reported and the others go on.
        The figures so far are saved after each part."""
        if part not in parts:
            return
        try:
            results[part] = action()
        except (BenchError, OSError, ValueError, subprocess.SubprocessError) as error:
            log("%s failed: %s" % (part, error))
            results["errors"][part] = str(error)
        results["seconds"] = time.monotonic() - started
        with open(args.out, "w") as out:
            json.dump(results, out, indent=1)

    try:
        measure("tree", lambda: measure_tree(wine, exes, plan))
        measure("restore_shapes", lambda: measure_restore_shapes(wine, exes, plan))
        measure("memory", lambda: measure_memory(wine, exes, plan.memory_mib))
        measure("search", lambda: measure_search(wine, exes, plan))
        measure("associate", lambda: measure_associate(wine, exes, plan))
        measure("backups", lambda: measure_backups(wine, exes, plan))
        measure("delete_notes", lambda: measure_delete_notes(wine, exes, plan))
    finally:
        wine.close_server()
    # The other parts each in prefixes of their own.
    for part, prefixes in (("classes", ("-classes",)), ("json", ("-json", "-json-classes"))):
        if part not in parts:
            continue
        prefixes = [Wine(args.exe_dir, args.name + suffix) for suffix in prefixes]
        for prefix in prefixes:
            log("creating the Wine prefix " + prefix.prefix)
            prefix.create(fresh_template=False)
        try:
            if part == "classes":
                measure("classes", lambda: measure_classes(prefixes[0], exes, plan))
            else:
                measure(
                    "json",
                    lambda: {
                        "search": measure_json_search(prefixes[0], exes, plan),
                        "check": measure_json_check(prefixes[1], exes, plan),
                    },
                )
        finally:
            for prefix in prefixes:
                prefix.close_server()
    measure("wow64", lambda: measure_wow64(args.exe_dir, args.name, exes, plan, not args.reuse_template))
    log("figures in %s after %.0f s" % (args.out, results["seconds"]))


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        sys.exit("bench: " + str(error))
