#!/usr/bin/env python3
"""Two Kelvarins started at the same moment on one ProgID, under Wine: each
run's output is one that the two runs one after the other could give (a
run may first wait for the other, or give up after ten seconds), the
registry afterwards is what that order leaves, read back whole, and every
tree a run removed is in its backup whole."""
import os
import re
import subprocess
import sys
import tempfile

import harness
from harness import CLASSES, key, sz, dword
from messages import (
    backup_saved_pattern,
    copied,
    deleted,
    does_not_exist,
    duplicated,
    lock_timed_out,
    source_missing,
    waiting_for_lock,
)
from reg_reader import read_export, relative_tree

ROUNDS = 20
OTHER = {"HKCU": "HKLM", "HKLM": "HKCU"}


def tree(label, keys, values):
    """A ProgID tree of `keys` subkeys with `values` values each, all naming `label`."""
    made = {"": {"": sz(label + " document"), "label": sz(label)}}
    for index in range(keys):
        made["%s%02d" % (label, index)] = {"v%02d" % n: sz("%s %d %d" % (label, index, n)) for n in range(values)}
        made["%s%02d" % (label, index)]["n"] = dword(index)
    return made


# Big enough that a change takes many registry calls.
SOURCE = tree("source", 8, 16)
OLD = tree("old", 4, 8)


# -- the commands, as the runs one after the other would have them


def run_copy(state, root, progid):
    """copy ROOT PROGID -force: (text after its backup line, status, the key it backed up or None)."""
    source, destination = (root, progid), (OTHER[root], progid)
    if state.get(source) is None:
        return source_missing(progid), 2, None
    backed_up = destination if state.get(destination) is not None else None
    backup = state.get(destination)
    state[destination] = state[source]
    return copied(progid, root), 0, (backed_up, backup)


def run_delete(state, root, progid):
    if state.get((root, progid)) is None:
        return does_not_exist(progid), 2, None
    backup = state.pop((root, progid))
    return deleted(progid), 0, ((root, progid), backup)


def run_duplicate(state, root, progid, new_progid):
    if state.get((root, progid)) is None:
        return source_missing(progid), 2, None
    destination = (root, new_progid)
    backed_up = destination if state.get(destination) is not None else None
    backup = state.get(destination)
    state[destination] = state[(root, progid)]
    return duplicated(progid, new_progid), 0, (backed_up, backup)


class Command:
    """A command line, the keys it locks, and what it does to the model."""

    def __init__(self, args, locked, model):
        self.args, self.locked, self.model = args, locked, model


def copy_command(root, progid):
    return Command(
        ["copy", root, progid, "-force"],
        [(root, progid), (OTHER[root], progid)],
        lambda state: run_copy(state, root, progid),
    )


def delete_command(root, progid):
    return Command(["delete", root, progid], [(root, progid)], lambda state: run_delete(state, root, progid))


def duplicate_command(root, progid, new_progid):
    return Command(
        ["duplicate", root, progid, new_progid, "-force"],
        [(root, progid), (root, new_progid)],
        lambda state: run_duplicate(state, root, progid, new_progid),
    )


class TwoAtOnce(harness.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.backups = os.path.join(cls.wine.work, "backups")
        os.makedirs(cls.backups)
        cls.waits = 0

    @classmethod
    def tearDownClass(cls):
        # How often the runs met: a round where neither waited proves nothing.
        sys.stderr.write("%d runs waited for the other\n" % cls.waits)
        super().tearDownClass()

    def start(self, args):
        out = tempfile.TemporaryFile(dir=self.wine.root)
        env = harness.with_overrides(self.wine.env, {"KELVARIN_BACKUPS": harness.windows_path(self.backups)})
        process = subprocess.Popen(
            ["wine", self.wine.kelvarin_path()] + args,
            env=env,
            cwd=self.wine.work,
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=subprocess.DEVNULL,
        )
        return process, out

    def run_both(self, first, second):
        """Starts both at once; their (status, text) in that order."""
        started = [self.start(command.args) for command in (first, second)]
        results = []
        for process, out in started:
            status = process.wait(timeout=harness.WINE_TIMEOUT)
            out.seek(0)
            results.append((status, harness.lf_lines(out.read()).decode("utf-8", "replace")))
            out.close()
        return results

    def after_waiting(self, command, text):
        """The text after the run's waiting lines, each for a key it locks and at most once."""
        seen = set()
        while True:
            line = next((k for k in command.locked if text.startswith(waiting_for_lock(*k))), None)
            if line is None or line in seen:
                return text
            seen.add(line)
            self.__class__.waits += 1
            text = text[len(waiting_for_lock(*line)) :]

    def explain(self, initial, commands, results):
        """What the order of the runs that gives these results leaves, and their backups; None: no order.

        A run that gave up after its ten seconds changed nothing and is left out;
        each backup a run names must hold the tree it removed, whole.
        """
        ran = []
        for command, (status, text) in zip(commands, results):
            rest = self.after_waiting(command, text)
            if status == 2 and any(rest == lock_timed_out(*k) for k in command.locked):
                continue
            ran.append((command, status, rest))
        for order in (ran, ran[::-1]):
            state = dict(initial)
            backups, matched = [], True
            for command, status, rest in order:
                expected, expected_status, backup = command.model(state)
                if backup and backup[0]:
                    (root, progid), removed = backup
                    line = re.match(backup_saved_pattern(root, progid, harness.windows_path(self.backups)), rest)
                    if not line:
                        matched = False
                        break
                    # Two runs of one command differ only in what their backups hold.
                    if self.backup_differences(line.group(1), progid, removed):
                        matched = False
                        break
                    backups.append(line.group(1))
                    rest = rest[line.end() :]
                if (rest, status) != (expected, expected_status):
                    matched = False
                    break
            if matched:
                return state, backups
        return None

    def backup_differences(self, windows_path, progid, removed):
        """How the backup file differs from the tree it should hold whole; [] when it holds it."""
        with open(self.wine.unix_path(windows_path), "rb") as file:
            data = file.read()
        if data[:2] != b"\xff\xfe":
            return ["no byte-order mark"]
        lines = data[2:].decode("utf-16-le", "surrogatepass").split("\r\n")
        # A backup's record: comment lines right after the header.
        while len(lines) > 1 and lines[1].startswith(";"):
            del lines[1]
        _, saved = read_export(lines)
        return harness.tree_differences(relative_tree(saved, key(progid)), removed)

    def rounds(self, name, initial_of, commands_of):
        """ROUNDS rounds, each on ProgIDs of its own, set up at once and read back at the end.

        initial_of(round) gives {(root, progid): tree}; commands_of(round) the two commands.
        """
        initials = [initial_of(index) for index in range(ROUNDS)]
        lines = b""
        for initial in initials:
            for (root, progid), progid_tree in initial.items():
                lines += harness.regwrite_input(root, harness.full_paths(key(progid), progid_tree))
        self.wine.write_exact_input(lines)
        outcomes = []
        for index in range(ROUNDS):
            commands = commands_of(index)
            results = self.run_both(*commands)
            explained = self.explain(initials[index], commands, results)
            self.assertIsNotNone(explained, "%s round %d: no order of the two runs gives %r" % (name, index, results))
            outcomes.append(explained)
        # Every run is done: what each round left, read back whole.
        for index, (state, _) in enumerate(outcomes):
            for root, progid in initials[index].keys() | state.keys():
                with self.subTest(scenario=name, round=index, key="%s %s" % (root, progid)):
                    self.assertEqual(
                        harness.tree_differences(self.dump_progid(root, progid), state.get((root, progid))), []
                    )

    def test_copy_force_twice(self):
        progid = "Kvt.Copy.%02d"
        self.rounds(
            "copy/copy",
            lambda i: {("HKCU", progid % i): SOURCE, ("HKLM", progid % i): OLD},
            lambda i: (copy_command("HKCU", progid % i), copy_command("HKCU", progid % i)),
        )

    def test_copy_and_delete_of_its_source(self):
        progid = "Kvt.CopyDelete.%02d"
        self.rounds(
            "copy/delete",
            lambda i: {("HKCU", progid % i): SOURCE},
            lambda i: (copy_command("HKCU", progid % i), delete_command("HKCU", progid % i)),
        )

    def test_duplicate_force_and_delete_of_its_destination(self):
        progid, new_progid = "Kvt.Dup.%02d", "Kvt.Dup.%02d.New"
        self.rounds(
            "duplicate/delete",
            lambda i: {("HKCU", progid % i): SOURCE, ("HKCU", new_progid % i): OLD},
            lambda i: (
                duplicate_command("HKCU", progid % i, new_progid % i),
                delete_command("HKCU", new_progid % i),
            ),
        )

    def test_delete_twice(self):
        progid = "Kvt.Delete.%02d"
        self.rounds(
            "delete/delete",
            lambda i: {("HKCU", progid % i): SOURCE},
            lambda i: (delete_command("HKCU", progid % i), delete_command("HKCU", progid % i)),
        )


if __name__ == "__main__":
    harness.main()
