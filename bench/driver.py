#!/usr/bin/env python3
"""Times kelvarin.exe under Wine against the registry's limit and against
Wine's own tools, in a fresh prefix of its own, and writes the figures as
JSON.

    driver.py --exe-dir DIR --limit EXE --out FILE [--quick]

--exe-dir holds kelvarin.exe and regdump.exe (the tests' exact reader,
used here to check that each operation did the whole work); the prefix and
the runs' files are in its e2e/bench, made as the end-to-end suites make
theirs (tests/e2e/harness.py). --limit is the search's limit probe. Every
figure is the median of several runs taken in turn (A B A B ...), after one
warm-up run of each that is also checked.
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness
from harness import windows_path

WINE_TIMEOUT = 600
SIZES = (1000, 5000, 20000, 50000)
QUICK_SIZES = (1000, 5000)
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
    def __init__(self, wall, cpu, status):
        self.wall, self.cpu, self.status = wall, cpu, status


def run_timed(argv, env, cwd, out_path):
    """Runs argv with its output in a file; wall and CPU seconds, exit status.

    Output goes to a file, never a pipe: a prefix's services inherit the
    first caller's output and would hold a pipe open.
    """
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
        watchdog = threading.Timer(WINE_TIMEOUT, proc.kill)
        watchdog.start()
        _, wait_status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        watchdog.cancel()
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    return Run(wall, usage.ru_utime + usage.ru_stime, proc.returncode)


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
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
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

class Wine(harness.WinePrefix):
    """The end-to-end tests' prefix (a fresh Windows 10 prefix with one
    persistent wineserver), with the benchmark's longer timeout for its
    large imports and the runs' files in its working folder."""

    def __init__(self, exe_dir):
        super().__init__(exe_dir, "bench")

    def quiet(self, *argv, check=True):
        with open(self.log, "ab") as out:
            status = subprocess.call(list(argv), env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=out, timeout=WINE_TIMEOUT, cwd=self.work)
        if check and status != 0:
            raise BenchError("%s failed with status %d (see %s)" % (" ".join(argv), status, self.log))
        return status

    def create(self):
        # A template made anew, so that no prefix of an earlier run is reused.
        harness.make_template(self.build_dir)
        self.open()

    def flush(self):
        """Saves the registry to disk and starts a fresh server, so that no
        periodic save of a changed registry falls into a timed run."""
        self.restart_server()

    def reg(self, *args, check=True):
        return self.quiet("wine", "reg", *args, check=check)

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
        self.walls, self.cpus = [], []

    def out_path(self, wine):
        return wine.path("%s.out" % self.name.replace(" ", "-"))

    def run(self, wine, counted):
        if self.before:
            self.before()
        result = run_timed(self.argv, self.env or wine.env, wine.work, self.out_path(wine))
        if counted:
            self.walls.append(result.wall)
            self.cpus.append(result.cpu)
        return result

    def output(self, wine):
        with open(self.out_path(wine), "rb") as out:
            return out.read()

    def summary(self):
        return {"median": statistics.median(self.walls), "runs": self.walls,
                "cpu_median": statistics.median(self.cpus)}


def time_in_turn(wine, contenders, runs):
    """One checked warm-up run of each, then `runs` rounds, the order
    turned by one each round."""
    for contender in contenders:
        result = contender.run(wine, counted=False)
        if contender.check:
            contender.check(result, contender.output(wine))
    for round_index in range(runs):
        shift = round_index % len(contenders)
        for contender in contenders[shift:] + contenders[:shift]:
            contender.run(wine, counted=True)


def paired_ratio(a, b):
    """Median of the ratios of runs of the same round."""
    return statistics.median(x / y for x, y in zip(a.walls, b.walls))


def expect(condition, text):
    if not condition:
        raise BenchError(text)


# ---------------------------------------------------------------- search

def search_contenders(wine, exes, expected):
    term = regfiles.SEARCH_TERM

    def check_kelvarin(result, output):
        found = output.count(b"ProgID: ")
        expect(result.status == 0 and found == expected,
               "kelvarin listed %d ProgIDs, not %d (status %d)" % (found, expected, result.status))

    def check_limit(result, output):
        # Status 1: no open command was read, right only for an empty root.
        expect(output == b"" and (result.status == 0 or not expected),
               "the limit probe failed (status %d)" % result.status)

    grep_out = wine.path("peer-matches.txt")
    peer_raw = wine.path("peer-query.txt")

    def peer_argv():
        # reg query's whole output through a file, then filtered for the term.
        return ["sh", "-c", 'wine reg query "HKCU\\Software\\Classes" /s >"$1"; grep -i "$2" "$1" >"$3"; true',
                "peer", peer_raw, term, grep_out]

    def check_peer(result, output):
        with open(grep_out, "rb") as found:
            lines = found.read().count(b"\n")
        expect(result.status == 0 and (lines > 0) == (expected > 0),
               "the peer found %d lines for %d matches" % (lines, expected))

    return [
        Contender("kelvarin search", ["wine", exes["kelvarin"], term, "HKCU"], check_kelvarin,
                  memory_image="kelvarin.exe"),
        Contender("limit", ["wine", exes["limit"], "HKCU"], check_limit, memory_image=os.path.basename(exes["limit"])),
        Contender("peer search", peer_argv(), check_peer),
    ]


def measure_search_point(wine, exes, count, runs, peer_runs):
    expected = regfiles.expected_matches(count)
    kelvarin, limit, peer = search_contenders(wine, exes, expected)
    time_in_turn(wine, [kelvarin, limit], runs)
    time_in_turn(wine, [peer], peer_runs)
    memory = {}
    for contender in (kelvarin, limit):
        samples = [run_peak_memory(contender.argv, wine.env, wine.work, contender.out_path(wine),
                                   contender.memory_image) for _ in range(3)]
        memory[contender.name] = max(samples)
    point = {"n": count, "matches": expected, "kelvarin": kelvarin.summary(), "limit": limit.summary(),
             "peer": peer.summary(), "ratio_to_limit": paired_ratio(kelvarin, limit),
             "peak_kib": {"kelvarin": memory[kelvarin.name], "limit": memory[limit.name]}}
    log("N=%d: kelvarin %.3f s, limit %.3f s (x%.3f), peer %.3f s, peak %d KiB"
        % (count, point["kelvarin"]["median"], point["limit"]["median"], point["ratio_to_limit"],
           point["peer"]["median"], memory[kelvarin.name]))
    return point


def measure_search(wine, exes, plan):
    points = [measure_search_point(wine, exes, 0, *plan.search_runs(0))]
    imported = 0
    for count in plan.sizes:
        log("importing ProgIDs %d to %d" % (imported, count - 1))
        wine.reg_import("progids.reg", regfiles.progids_reg(count, imported))
        imported = count
        wine.flush()
        points.append(measure_search_point(wine, exes, count, *plan.search_runs(count)))
    return points


# ---------------------------------------------------------------- tree operations

def tree_dump(wine, exes, root, key):
    """(keys, values) of the tree at root\\key by the tests' exact reader;
    None when the key is missing."""
    out = wine.path("regdump.out")
    result = run_timed(["wine", exes["regdump"], root, key], wine.env, wine.work, out)
    with open(out, "rb") as dump:
        lines = dump.read().splitlines()
    if result.status == 2:
        return None
    expect(result.status == 0, "regdump %s %s failed with status %d" % (root, key, result.status))
    return (sum(1 for line in lines if line.startswith(b"key ")),
            sum(1 for line in lines if line.startswith(b"value ")))


FULL_TREE = (regfiles.TREE_SUBKEYS + 1, regfiles.TREE_VALUES)


def check_tree(wine, exes, root, key, what):
    found = tree_dump(wine, exes, root, key)
    expect(found == FULL_TREE, "%s: %s\\%s holds %s keys and values, not %s" % (what, root, key, found, FULL_TREE))


def check_gone(wine, exes, root, key, what):
    expect(tree_dump(wine, exes, root, key) is None, "%s: %s\\%s is still there" % (what, root, key))


def count_value_lines(path):
    with open(path, "rb") as file:
        text = file.read().decode("utf-16")
    return sum(1 for line in text.splitlines() if line.startswith('"') or line.startswith("@"))


def tree_operations(wine, exes):
    k = exes["kelvarin"]
    hkcu = "HKCU\\" + CLASSES + "\\"
    hklm = "HKLM\\" + CLASSES + "\\"
    tree = regfiles.TREE_PROGID
    kelvarin_file = wine.path("HKCU_%s.reg" % tree)
    peer_file = wine.path("peer-export.reg")

    def delete(key):
        return lambda: wine.reg("delete", key, "/f", check=False)

    def make_del():
        wine.reg("copy", hkcu + tree, hkcu + DEL_PROGID, "/s", "/f")

    def export_check(path):
        def check(result, output):
            found = count_value_lines(path)
            expect(found == regfiles.TREE_VALUES, "export wrote %d values, not %d" % (found, regfiles.TREE_VALUES))
        return check

    def tree_check(root, key, what):
        return lambda result, output: check_tree(wine, exes, root, key, what)

    def gone_check(root, key, what):
        return lambda result, output: check_gone(wine, exes, root, key, what)

    # The file to restore names a ProgID of its own, absent before each run.
    restore_file = wine.path("restore.reg")
    with open(restore_file, "wb") as file:
        file.write(regfiles.tree_reg("HKCU", RST_PROGID))
    backups = wine.path("backups")
    backup_env = dict(wine.env, KELVARIN_BACKUPS=windows_path(backups))
    peer_backup = wine.path("peer-backup.reg")

    def empty_backups():
        shutil.rmtree(backups, ignore_errors=True)
        os.makedirs(backups)

    def make_del_with_backups():
        make_del()
        empty_backups()

    def make_del_without_peer_file():
        make_del()
        if os.path.exists(peer_backup):
            os.unlink(peer_backup)

    def saved_check(what, files):
        def check(result, output):
            check_gone(wine, exes, "HKCU", CLASSES + "\\" + DEL_PROGID, what)
            saved = files()
            expect(len(saved) == 1, "%s: %d backup files, not one" % (what, len(saved)))
            found = count_value_lines(saved[0])
            expect(found == regfiles.TREE_VALUES, "%s: the backup holds %d values, not %d"
                   % (what, found, regfiles.TREE_VALUES))
        return check

    def backup_files():
        return [os.path.join(backups, name) for name in os.listdir(backups)]

    def peer_files():
        return [peer_backup] if os.path.exists(peer_backup) else []

    restored = CLASSES + "\\" + RST_PROGID
    peer_delete = "wine reg export %s %s /y >/dev/null && wine reg delete %s /f" % (
        shlex.quote(hkcu + DEL_PROGID), shlex.quote(windows_path(peer_backup)), shlex.quote(hkcu + DEL_PROGID))

    return {
        "export": [
            Contender("kelvarin export", ["wine", k, "export", "HKCU", tree], export_check(kelvarin_file)),
            Contender("reg export", ["wine", "reg", "export", hkcu + tree, windows_path(peer_file), "/y"],
                      export_check(peer_file)),
        ],
        "copy": [
            Contender("kelvarin copy", ["wine", k, "copy", "HKCU", tree, "-force"],
                      tree_check("HKLM", TREE_KEY, "copy"), before=delete(hklm + tree)),
            Contender("reg copy", ["wine", "reg", "copy", hkcu + tree, hklm + tree, "/s", "/f"],
                      tree_check("HKLM", TREE_KEY, "reg copy"), before=delete(hklm + tree)),
        ],
        "duplicate": [
            Contender("kelvarin duplicate", ["wine", k, "duplicate", "HKCU", tree, DUP_PROGID],
                      tree_check("HKCU", CLASSES + "\\" + DUP_PROGID, "duplicate"), before=delete(hkcu + DUP_PROGID)),
            Contender("reg copy within HKCU", ["wine", "reg", "copy", hkcu + tree, hkcu + DUP_PROGID, "/s", "/f"],
                      tree_check("HKCU", CLASSES + "\\" + DUP_PROGID, "reg copy"), before=delete(hkcu + DUP_PROGID)),
        ],
        "delete": [
            Contender("kelvarin delete", ["wine", k, "delete", "HKCU", DEL_PROGID],
                      gone_check("HKCU", CLASSES + "\\" + DEL_PROGID, "delete"), before=make_del,
                      env=dict(wine.env, KELVARIN_BACKUPS="off")),
            Contender("reg delete", ["wine", "reg", "delete", hkcu + DEL_PROGID, "/f"],
                      gone_check("HKCU", CLASSES + "\\" + DEL_PROGID, "reg delete"), before=make_del),
        ],
        "restore": [
            Contender("kelvarin restore", ["wine", k, "restore", windows_path(restore_file), "-force"],
                      tree_check("HKCU", restored, "restore"), before=delete(hkcu + RST_PROGID), env=backup_env),
            Contender("reg import", ["wine", "reg", "import", windows_path(restore_file)],
                      tree_check("HKCU", restored, "reg import"), before=delete(hkcu + RST_PROGID)),
        ],
        "delete_backup": [
            Contender("kelvarin delete with backup", ["wine", k, "delete", "HKCU", DEL_PROGID],
                      saved_check("delete with backup", backup_files), before=make_del_with_backups,
                      env=backup_env),
            Contender("reg export and reg delete", ["sh", "-c", peer_delete],
                      saved_check("reg export and reg delete", peer_files), before=make_del_without_peer_file),
        ],
    }


def measure_tree(wine, exes, runs):
    log("importing the tree of %d values in %d subkeys" % (regfiles.TREE_VALUES, regfiles.TREE_SUBKEYS))
    wine.reg_import("tree.reg", regfiles.tree_reg())
    check_tree(wine, exes, "HKCU", TREE_KEY, "import")
    wine.flush()
    results = {}
    for operation, (kelvarin, peer) in tree_operations(wine, exes).items():
        time_in_turn(wine, [kelvarin, peer], runs)
        results[operation] = {"kelvarin": kelvarin.summary(), "peer": peer.summary(),
                              "peer_name": peer.name, "ratio": paired_ratio(kelvarin, peer)}
        log("%s: kelvarin %.3f s, %s %.3f s (x%.3f)" % (operation, results[operation]["kelvarin"]["median"],
                                                       peer.name, results[operation]["peer"]["median"],
                                                       results[operation]["ratio"]))
    for key in ("HKCU\\" + TREE_KEY, "HKLM\\" + TREE_KEY, "HKCU\\%s\\%s" % (CLASSES, DUP_PROGID),
                "HKCU\\%s\\%s" % (CLASSES, DEL_PROGID), "HKCU\\%s\\%s" % (CLASSES, RST_PROGID)):
        wine.reg("delete", key, "/f", check=False)
    wine.flush()
    return results


# ---------------------------------------------------------------- main

def idlest_cpu(seconds=1.0):
    """The allowed CPU that was idle longest over a short sample."""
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
    return max(sorted(os.sched_getaffinity(0)), key=lambda cpu: after.get(cpu, 0) - before.get(cpu, 0))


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

    def __init__(self, quick):
        self.quick = quick
        self.sizes = QUICK_SIZES if quick else SIZES
        self.tree_runs = 3 if quick else 7

    def search_runs(self, count):
        """(runs of Kelvarin and the limit, runs of the peer) at N = count."""
        if self.quick:
            return 3, 3
        if count <= 1000:
            return 21, 5
        return (11, 5) if count < self.LARGE else (7, 3)

    def describe(self):
        if self.quick:
            return "3 counted runs of every command"
        small, middle, large = self.search_runs(0), self.search_runs(5000), self.search_runs(self.LARGE)
        return ("%d counted runs of the search and the limit up to N = 1,000, %d below N = 20,000 and %d "
                "from there on; %d and %d of the peer; %d of each tree operation and its peer"
                % (small[0], middle[0], large[0], middle[1], large[1], self.tree_runs))


def machine():
    wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return {"cpus": os.cpu_count(), "system": platform.platform(), "wine": wine_version,
            "load": os.getloadavg(), "source": source_version()}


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
    parser.add_argument("--limit", required=True, help="the search's limit probe")
    parser.add_argument("--out", required=True, help="JSON file of the figures")
    parser.add_argument("--quick", action="store_true", help="N = 1,000 and 5,000, three runs")
    parser.add_argument("--cpu", type=int, help="the CPU to run on (default: the idlest one)")
    args = parser.parse_args()

    exes = {"kelvarin": os.path.join(args.exe_dir, "kelvarin.exe"),
            "regdump": os.path.join(args.exe_dir, "regdump.exe"),
            "limit": os.path.abspath(args.limit)}
    for path in exes.values():
        expect(os.path.isfile(path), "missing: " + path)
    plan = Plan(args.quick)
    started = time.monotonic()
    cpu = idlest_cpu() if args.cpu is None else args.cpu
    pin_to_cpu(cpu)
    log("running on CPU %d" % cpu)
    wine = Wine(args.exe_dir)
    log("creating the Wine prefix " + wine.prefix)
    wine.create()
    try:
        results = {"quick": args.quick, "plan": plan.describe(), "machine": machine(), "cpu": cpu,
                   "term": regfiles.SEARCH_TERM, "tree": {"subkeys": regfiles.TREE_SUBKEYS,
                                                           "values": regfiles.TREE_VALUES}}
        results["tree"]["operations"] = measure_tree(wine, exes, plan.tree_runs)
        results["search"] = measure_search(wine, exes, plan)
        results["seconds"] = time.monotonic() - started
    finally:
        wine.close_server()
    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)
    log("figures in %s after %.0f s" % (args.out, results["seconds"]))


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        sys.exit("bench: " + str(error))
