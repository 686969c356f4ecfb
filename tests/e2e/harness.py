#!/usr/bin/env python3
"""End-to-end harness: runs the cross-built programs under Wine.

Each test class runs in a Wine prefix of its own, a copy of its leg's
template prefix (Windows 10) that is made once per test run, with one persistent
wineserver that is killed when the class ends. Programs' output is captured
through files, never pipes: services started by a prefix's first call
inherit the caller's output and would hold a pipe open.

Registry state is set up with Wine's reg.exe (reg add, reg import) or, where
exact bytes matter, with regwrite.exe, links with reglink.exe, and read back
with regdump.exe: the tests' own tools, never the program under test;
asuser.exe runs a program without administrator rights. regdump opens the
named key as any program does, following links on its path, and below it
follows no link: it shows one as a key whose value "SymbolicLinkValue"
(type 6, REG_LINK) holds the target's NT path. Values are (type, bytes)
pairs; trees are {key path: {value name: value}}, "" naming the default
value (and, in a dump, the dumped key itself).

As on Windows, HKCU\Software\Classes is a link to the user's classes hive,
HKU\<SID>_Classes (WinePrefix.user_classes_hive); a suite can lay out a
plain key instead (WinePrefix.use_plain_classes_key).

A suite: subclass WineTestCase, use self.wine (a WinePrefix), end the file
with harness.main(). CTest runs every tests/e2e/test_*.py with the build
folder as its argument, in two legs: a 32-bit prefix (e2e_*) and a 64-bit
one (e2e64_*, KELVARIN_WOW64=1), where the same 32-bit programs run under
WOW64 as on 64-bit Windows; test_wow64_*.py runs in the 64-bit leg alone,
and a test whose point is WOW64 elsewhere says so with only_wow64.

As a script: harness.py make-template BUILD_DIR
"""
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

WINE_TIMEOUT = 120
ROOT_LONG_NAMES = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER", "HKU": "HKEY_USERS"}
REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_LINK, REG_MULTI_SZ, REG_QWORD = 1, 2, 3, 4, 6, 7, 11
LINK_VALUE = "SymbolicLinkValue"
CLASSES = "Software\\Classes"

_build_dir = None


def wow64():
    """Whether this is the 64-bit leg: prefixes made with WINEARCH=win64."""
    return os.environ.get("KELVARIN_WOW64") == "1"


def only_wow64(test):
    """Skips a test or class outside the 64-bit leg."""
    return unittest.skipUnless(wow64(), "runs in the 64-bit leg (KELVARIN_WOW64=1) only")(test)


# ---------------------------------------------------------------- values


def utf16(text):
    """UTF-16LE bytes of `text`, without a terminator."""
    return text.encode("utf-16-le", "surrogatepass")


def sz(text):
    """A REG_SZ value as the registry stores it: text and one NUL unit."""
    return (REG_SZ, utf16(text) + b"\0\0")


def expand_sz(text):
    return (REG_EXPAND_SZ, utf16(text) + b"\0\0")


def dword(number):
    return (REG_DWORD, number.to_bytes(4, "little"))


def raw(value_type, data):
    """Any type with any bytes."""
    return (value_type, bytes(data))


def link_values(nt_target):
    """A link key's values as regdump shows them: its target, unterminated."""
    return {LINK_VALUE: (REG_LINK, utf16(nt_target))}


# ---------------------------------------------------------------- key paths and trees


def key(progid):
    """The ProgID's key path below a root."""
    return CLASSES + "\\" + progid


def command_key(progid):
    """The key that holds the ProgID's open command."""
    return key(progid) + "\\shell\\open\\command"


def full_paths(base, tree):
    """The tree's keys ({path below base: values}) as paths below the root."""
    return {(base + "\\" + path if path else base): values for path, values in tree.items()}


def dump_of(base, tree):
    """What regdump of `base` shows for `tree` ({path below the root: values}).

    The keys on the way to each path are there, empty unless `tree` fills them.
    """
    dump = {"": {}}
    for path, values in tree.items():
        parts = path[len(base) + 1 :].split("\\") if path != base else []
        for depth in range(1, len(parts)):
            dump.setdefault("\\".join(parts[:depth]), {})
        dump.setdefault("\\".join(parts), {}).update(values)
    return dump


def tree_differences(actual, expected, most=20):
    """The keys and values in which two dumps differ, briefly; [] when equal.

    None stands for a missing tree. At most `most` differences are listed.
    """
    if actual is None or expected is None:
        return [] if actual is expected else ["tree %s" % ("missing" if actual is None else "not missing")]
    found = []
    for path in sorted(set(actual) | set(expected)):
        if (path in actual) != (path in expected):
            found.append("key %r only in %s" % (path[:80], "actual" if path in actual else "expected"))
            continue
        for name in sorted(set(actual[path]) | set(expected[path])):
            have, want = actual[path].get(name), expected[path].get(name)
            if have != want:
                found.append("%r %r: %s != %s" % (path[:80], name[:80], repr(have)[:120], repr(want)[:120]))
    return found[:most]


# ---------------------------------------------------------------- processes


def wine_environment(prefix):
    """The environment of every Wine process of the prefix.

    Wine hands the Unix environment to Windows programs. Backups are off, so
    that a suite's deletes and copies print only their own messages and write
    no files; a suite about backups turns them on with an override. With
    wine64 installed a prefix made without WINEARCH is 64-bit, so the leg
    names it.
    """
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update(
        WINEPREFIX=prefix,
        WINEARCH="win64" if wow64() else "win32",
        WINEDEBUG="-all",
        LC_ALL="C.UTF-8",
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
        KELVARIN_BACKUPS="off",
    )
    return env


def with_overrides(env, overrides):
    """`env` with `overrides` merged in; a value None removes the variable."""
    merged = dict(env)
    for name, value in (overrides or {}).items():
        if value is None:
            merged.pop(name, None)
        else:
            merged[name] = value
    return merged


def run_captured(command, env, cwd, stdin_bytes=None):
    """Runs `command` with its output in files; returns (status, stdout, stderr).

    Standard input is `stdin_bytes` when given, /dev/null otherwise.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as stdin:
        if stdin_bytes is not None:
            stdin.write(stdin_bytes)
            stdin.seek(0)
            source = stdin
        else:
            source = subprocess.DEVNULL
        status = subprocess.call(command, env=env, cwd=cwd, stdin=source, stdout=out, stderr=err, timeout=WINE_TIMEOUT)
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


# Runs the command after its first argument in a child of its own and
# writes the child's peak resident set (wait4's ru_maxrss, KiB) and its
# seconds to the file its first argument names. The peak carries
# over exec, and a child started with vfork (as subprocess does) carries
# its parent's peak into it, so measured straight from a test it would be
# the test's own peak when that is larger; forked from this small process
# it starts at this process's few MiB.
_MEASURER = """
import os, sys, time
started = time.monotonic()
pid = os.fork()
if pid == 0:
    try:
        os.execvp(sys.argv[2], sys.argv[2:])
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], "w") as out:
    out.write("%d %f" % (usage.ru_maxrss, time.monotonic() - started))
sys.exit(os.waitstatus_to_exitcode(status))
"""


def run_measured(command, env, cwd):
    """Runs `command` as run_captured does; returns (status, stdout, seconds, peak KiB).

    The peak is the largest resident set of the process and of the
    processes it waited for (wait4's ru_maxrss, taken in a small process of
    its own: see _MEASURER): wine becomes the Windows process itself, so it
    is that process's peak working set.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile() as measured:
        argv = [sys.executable, "-S", "-I", "-c", _MEASURER, measured.name] + list(command)
        status = subprocess.call(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        peak, seconds = measured.read().split()
        out.seek(0)
        return status, out.read(), float(seconds), int(peak)


_BARE_LF = re.compile(rb"(?<!\r)\n")


def lf_lines(out):
    """kelvarin.exe's redirected output with its line ends read as LF.

    It writes CR LF, as text-mode output on Windows does, for every LF of its
    text (one after a CR too): a bare LF fails, and reading each CR LF as LF
    gives the text back, so the suites expect texts with LF alone.
    """
    bare = _BARE_LF.search(out)
    if bare:
        at = bare.start()
        raise AssertionError(
            "kelvarin.exe ended a line with a bare LF at byte %d: %r" % (at, out[max(0, at - 40) : at + 1])
        )
    return out.replace(b"\r\n", b"\n")


_SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "json-schema.json")
_validator = None


def check_json_document(out, status):
    """Every --json output: one UTF-8 document, no BOM, valid against the schema, its status the exit status."""
    global _validator
    if _validator is None:
        import jsonschema

        with open(_SCHEMA_PATH, encoding="utf-8") as schema_file:
            schema = json.load(schema_file)
        _validator = jsonschema.Draft202012Validator(schema)
    if out.startswith(b"\xef\xbb\xbf"):
        raise AssertionError("a --json document begins with a byte-order mark")
    document = json.loads(out.decode("utf-8"))
    _validator.validate(document)
    if document["status"] != status:
        raise AssertionError("the document's status %d is not the exit status %d" % (document["status"], status))
    return document


def json_document(out):
    """A --json output (as lf_lines gave it) as Python values; its texts hold LF line ends."""
    return json.loads(out.decode("utf-8"))


def run_quietly(command, env, log_path):
    """Runs a setup command with all its output appended to a log file."""
    with open(log_path, "ab") as log:
        subprocess.run(
            command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=WINE_TIMEOUT, check=True
        )


def mount_small_disk(folder):
    """A 64 KiB tmpfs at folder; False when it cannot be mounted (not root)."""
    os.makedirs(folder)
    with open(os.devnull, "wb") as sink:
        return (
            subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], stdout=sink, stderr=sink) == 0
        )


def windows_path(unix_path):
    """The path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# ---------------------------------------------------------------- template


def e2e_dir(build_dir):
    """The leg's folder: its template, its suites' prefixes and its lock."""
    return os.path.join(os.path.abspath(build_dir), "e2e64" if wow64() else "e2e")


def template_path(build_dir):
    return os.path.join(e2e_dir(build_dir), "template")


def _template_ready(build_dir):
    return os.path.exists(os.path.join(template_path(build_dir), ".kelvarin-ready"))


def _create_prefix(prefix, windows_version, log_path):
    env = wine_environment(prefix)
    run_quietly(["wineboot", "-i"], env, log_path)
    run_quietly(["wine", "winecfg", "-v", windows_version], env, log_path)
    # The registry reaches the disk when the server ends.
    run_quietly(["wineserver", "-w"], env, log_path)


def _with_template_lock(build_dir, action):
    os.makedirs(e2e_dir(build_dir), exist_ok=True)
    with open(os.path.join(e2e_dir(build_dir), "template.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        action()


# In a prefix: the user's SID, and regwrite's input that makes the user's
# classes hive with what it holds.
USER_SID_FILE = "kelvarin-user-sid"
USER_CLASSES_FILE = "kelvarin-user-classes.in"
_USER_SID = re.compile(r"^HKEY_USERS\\(S-1-5-21-[0-9-]+)\r?$", re.MULTILINE)


def _run_in_prefix(prefix, program, *args, stdin=None):
    """Runs a Windows program in the prefix; its stdout, or AssertionError."""
    status, out, err = run_captured(["wine", program] + list(args), wine_environment(prefix), prefix, stdin)
    if status != 0:
        raise AssertionError("%s failed with status %d: %s" % (program, status, err.decode("utf-8", "replace")))
    return out


def _user_sid(reg_query_hku):
    """The user's SID among `reg query HKU`'s keys (not .Default, not a hive)."""
    sids = _USER_SID.findall(reg_query_hku.decode("utf-8", "replace"))
    if len(sids) != 1:
        raise AssertionError("no single user SID in reg query HKU: %r" % reg_query_hku)
    return sids[0]


def _link_user_classes(prefix, build_dir, log_path):
    """Lays HKCU\\Software\\Classes out as Windows does: a link to HKU\\<SID>_Classes.

    Windows loads the user's classes hive at logon as HKU\\<SID>_Classes and
    makes the classes key a link to it. What the classes key held moves to
    the hive first. Wine saves no key of HKU but the user's and .Default's,
    so the hive is kept as regwrite's input in the prefix and made again
    each time a server starts (WinePrefix.start_server).
    """
    sid = _user_sid(_run_in_prefix(prefix, "reg", "query", "HKU"))
    hive = sid + "_Classes"
    status, out, _ = run_captured(
        ["wine", os.path.join(build_dir, "regdump.exe"), "HKCU", CLASSES], wine_environment(prefix), prefix
    )
    held = parse_dump(out.decode("utf-8", "surrogatepass")) if status == 0 else {"": {}}
    if status == 0:
        _run_in_prefix(prefix, "reg", "delete", "HKCU\\" + CLASSES, "/f")
    _run_in_prefix(prefix, os.path.join(build_dir, "reglink.exe"), "HKCU", CLASSES, "HKU\\" + hive)
    run_quietly(["wineserver", "-w"], wine_environment(prefix), log_path)
    with open(os.path.join(prefix, USER_SID_FILE), "w", encoding="ascii") as file:
        file.write(sid)
    with open(os.path.join(prefix, USER_CLASSES_FILE), "wb") as file:
        file.write(regwrite_input("HKU", full_paths(hive, held)))


def _create_template(build_dir):
    prefix = template_path(build_dir)
    shutil.rmtree(prefix, ignore_errors=True)
    log = os.path.join(e2e_dir(build_dir), "template.log")
    _create_prefix(prefix, "win10", log)
    _link_user_classes(prefix, build_dir, log)
    open(os.path.join(prefix, ".kelvarin-ready"), "w").close()


def make_template(build_dir):
    """Makes the template prefix anew (once per test run)."""
    _with_template_lock(build_dir, lambda: _create_template(build_dir))


def ensure_template(build_dir):
    """Makes the template only if no test run made one (a suite run alone)."""

    def create_if_missing():
        if not _template_ready(build_dir):
            _create_template(build_dir)

    _with_template_lock(build_dir, create_if_missing)


# ---------------------------------------------------------------- regdump output

_KEY_LINE = re.compile(r'^key "((?:[^"\\]|\\.)*)"$')
_VALUE_LINE = re.compile(r'^value "((?:[^"\\]|\\.)*)" "((?:[^"\\]|\\.)*)" (\d+) hex:([0-9a-f]*)$')
_ESCAPE = re.compile(r"\\(u[0-9a-f]{4}|.)")


def _unescape(text):
    def replace(match):
        escape = match.group(1)
        return chr(int(escape[1:], 16)) if escape.startswith("u") else escape

    # Surrogate pairs arrive as UTF-8 code points, lone ones as \uXXXX.
    return _ESCAPE.sub(replace, text)


def parse_dump(text):
    """regdump's lines as {relative key path: {value name: (type, bytes)}}."""
    tree = {}
    for line in text.splitlines():
        key = _KEY_LINE.match(line)
        if key:
            path = _unescape(key.group(1))
            # A parent whose list of subkeys names a key twice is broken.
            if path in tree:
                raise ValueError("key listed twice by regdump: %r" % path)
            tree[path] = {}
            continue
        value = _VALUE_LINE.match(line)
        if not value:
            raise ValueError("unreadable regdump line: %r" % line)
        path, name = _unescape(value.group(1)), _unescape(value.group(2))
        tree[path][name] = (int(value.group(3)), bytes.fromhex(value.group(4)))
    return tree


# ---------------------------------------------------------------- .reg files


def _reg_hex(data):
    return ",".join("%02x" % byte for byte in data)


def _reg_name(name):
    if name == "":
        return "@"
    return '"%s"' % name.replace("\\", "\\\\").replace('"', '\\"')


def reg_file_text(root, tree):
    """A .reg file that creates `tree` ({path: {name: (type, bytes)}}) below `root`."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for path, values in tree.items():
        lines.append("[%s\\%s]" % (ROOT_LONG_NAMES[root], path))
        for name, (value_type, data) in values.items():
            lines.append("%s=hex(%x):%s" % (_reg_name(name), value_type, _reg_hex(data)))
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


# ---------------------------------------------------------------- regwrite input


def _hex_field(data):
    return "x" + data.hex()


def regwrite_input(root, tree):
    """regwrite's lines that create `tree` ({path: {name: (type, bytes)}}) below `root`."""
    lines = []
    for path, values in tree.items():
        lines.append("key %s %s" % (root, _hex_field(utf16(path))))
        for name, (value_type, data) in values.items():
            lines.append(
                "value %s %s %s %d %s"
                % (root, _hex_field(utf16(path)), _hex_field(utf16(name)), value_type, _hex_field(data))
            )
    return ("\n".join(lines) + "\n").encode("ascii")


# ---------------------------------------------------------------- a prefix


class WinePrefix:
    """One suite's Wine prefix, its wineserver and its working folder."""

    def __init__(self, build_dir, name):
        self.build_dir = os.path.abspath(build_dir)
        self.root = os.path.join(e2e_dir(build_dir), name)
        self.prefix = os.path.join(self.root, "prefix")
        self.work = os.path.join(self.root, "work")
        self.log = os.path.join(self.root, "wine.log")
        self.env = wine_environment(self.prefix)
        self.last_stderr = b""

    def open(self, windows_version=None):
        ensure_template(self.build_dir)
        self.close_server()
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.work)
        subprocess.run(["cp", "-a", template_path(self.build_dir), self.prefix], check=True)
        self.start_server()
        if windows_version:
            self.set_windows_version(windows_version)

    def close(self):
        self.close_server()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- server

    def start_server(self):
        run_quietly(["wineserver", "-p"], self.env, self.log)
        # Starts the prefix's services now, with their output in the log.
        run_quietly(["wine", "wineboot"], self.env, self.log)
        self._make_user_classes_hive()

    def close_server(self):
        with open(os.devnull, "wb") as sink:
            subprocess.call(
                ["wineserver", "-k"],
                env=self.env,
                stdin=subprocess.DEVNULL,
                stdout=sink,
                stderr=sink,
                timeout=WINE_TIMEOUT,
            )
            subprocess.call(
                ["wineserver", "-w"],
                env=self.env,
                stdin=subprocess.DEVNULL,
                stdout=sink,
                stderr=sink,
                timeout=WINE_TIMEOUT,
            )

    def restart_server(self):
        """Saves the registry to disk and starts a fresh server.

        The user's classes hive, which Wine does not save, is kept as regwrite's
        input: its values and keys come back, a link in it as a plain key.
        """
        self._keep_user_classes(self.regdump("HKU", self.user_classes_hive))
        self.close_server()
        self.start_server()

    # -- the user's classes

    @property
    def user_sid(self):
        with open(os.path.join(self.prefix, USER_SID_FILE), encoding="ascii") as file:
            return file.read().strip()

    @property
    def user_classes_hive(self):
        """The key below HKU that HKCU\\Software\\Classes links to."""
        return self.user_sid + "_Classes"

    def _keep_user_classes(self, tree):
        """What the hive holds ({path below it: values}; None: no hive), for the next server."""
        lines = b"" if tree is None else regwrite_input("HKU", full_paths(self.user_classes_hive, tree))
        with open(os.path.join(self.prefix, USER_CLASSES_FILE), "wb") as file:
            file.write(lines)

    def _make_user_classes_hive(self):
        with open(os.path.join(self.prefix, USER_CLASSES_FILE), "rb") as file:
            lines = file.read()
        if lines:
            self.write_exact_input(lines)

    def use_plain_classes_key(self):
        """Lays HKCU\\Software\\Classes out as a plain key, as Wine has it, with what the hive holds."""
        held = self.regdump("HKU", self.user_classes_hive)
        status, _ = self.run(os.path.join(self.build_dir, "reglink.exe"), "-d", "HKCU", CLASSES)
        if status != 0:
            raise self.failure("reglink -d HKCU " + CLASSES, status)
        self.write_exact("HKCU", full_paths(CLASSES, held))
        self.reg_delete("HKU\\" + self.user_classes_hive)
        self._keep_user_classes(None)

    def set_windows_version(self, version):
        run_quietly(["wine", "winecfg", "-v", version], self.env, self.log)

    # -- programs

    def run(self, program, *args, stdin=None, env=None):
        """Runs a Windows program; returns (exit status, stdout bytes).

        `env` overrides the prefix's environment (see with_overrides). Its
        stderr is kept in last_stderr for failure reports.
        """
        status, out, self.last_stderr = run_captured(
            ["wine", program] + list(args), with_overrides(self.env, env), self.work, stdin
        )
        return status, out

    def run_native(self, program, *args, stdin=None, env=None):
        """Runs a 64-bit program of the 64-bit leg's system32 (reg, cmd), as the user's own tools.

        Debian's wine starts a builtin name, and any C:\\windows\\system32 path,
        as the 32-bit program of syswow64, which sees what kelvarin.exe sees;
        the Z: path reaches the 64-bit file itself.
        """
        if not wow64():
            raise AssertionError("run_native needs the 64-bit leg (KELVARIN_WOW64=1)")
        native = windows_path(os.path.join(self.prefix, "drive_c", "windows", "system32", program + ".exe"))
        return self.run(native, *args, stdin=stdin, env=env)

    def failure(self, what, status):
        return AssertionError(
            "%s failed with status %d: %s" % (what, status, self.last_stderr.decode("utf-8", "replace"))
        )

    def kelvarin_path(self):
        return os.path.join(self.build_dir, "kelvarin.exe")

    def kelvarin(self, *args, stdin=None, env=None, administrator=True):
        """Runs kelvarin.exe; (exit status, stdout bytes read by lf_lines).

        Under Wine every process is an administrator; administrator=False
        runs it through asuser.exe, without the Administrators group.
        """
        command = [self.kelvarin_path()] + list(args)
        if not administrator:
            command.insert(0, os.path.join(self.build_dir, "asuser.exe"))
        status, out = self.run(*command, stdin=stdin, env=env)
        if args and args[0] == "--json":
            check_json_document(out, status)
        return status, lf_lines(out)

    def kelvarin_measured(self, *args):
        """Runs kelvarin.exe; (exit status, stdout as lf_lines, seconds, peak resident KiB)."""
        status, out, seconds, peak = run_measured(
            ["wine", self.kelvarin_path()] + list(args), with_overrides(self.env, None), self.work
        )
        return status, lf_lines(out), seconds, peak

    def windows_variable(self, name, env=None):
        """A variable as 32-bit programs of the prefix see it (cmd's echo; see run_native)."""
        status, out = self.run("cmd", "/c", "echo %" + name + "%", env=env)
        if status != 0:
            raise self.failure("cmd /c echo %" + name + "%", status)
        return out.decode("utf-8").strip()

    def unix_path(self, path):
        """The Unix path of a Windows path on the prefix's C: or Z: drive."""
        drive, rest = path[:2].upper(), path[2:].replace("\\", "/")
        folders = {"C:": os.path.join(self.prefix, "drive_c"), "Z:": "/"}
        if drive not in folders or not rest.startswith("/"):
            raise ValueError("not a path on C: or Z:: %r" % path)
        return os.path.join(folders[drive], rest.lstrip("/"))

    def reg(self, *args):
        status, _ = self.run("reg", *args)
        if status != 0:
            raise self.failure("reg " + " ".join(args), status)

    def reg_add(self, key, name=None, data=None, value_type="REG_SZ"):
        """reg add KEY [/v NAME | /ve] [/t TYPE /d DATA] /f; key = "HKCU\\..."."""
        args = ["add", key]
        if data is not None:
            args += ["/ve"] if name is None else ["/v", name]
            args += ["/t", value_type, "/d", data]
        self.reg(*args, "/f")

    def reg_delete(self, key):
        """reg delete KEY /f, for a key that may be missing."""
        self.run("reg", "delete", key, "/f")

    def reg_import(self, root, tree):
        """Imports {path: {name: (type, bytes)}} below root with reg import.

        Wine's importer adds a NUL unit to string data that lacks one and
        misreads odd lengths: use write_exact for such values.
        """
        with tempfile.NamedTemporaryFile("wb", suffix=".reg", dir=self.root, delete=False) as file:
            file.write(b"\xff\xfe" + reg_file_text(root, tree).encode("utf-16-le", "surrogatepass"))
        try:
            self.reg("import", windows_path(file.name))
        finally:
            os.unlink(file.name)

    def write_exact(self, root, tree):
        """Creates {path: {name: (type, bytes)}} below root with exactly those bytes.

        Unlike reg import, which adds a terminator to string data.
        """
        self.write_exact_input(regwrite_input(root, tree))

    def write_exact_input(self, lines):
        """Runs regwrite on its input lines (see regwrite_input)."""
        status, _ = self.run(os.path.join(self.build_dir, "regwrite.exe"), stdin=lines)
        if status != 0:
            raise self.failure("regwrite", status)

    def write_progid(self, root, progid, tree):
        """Writes the ProgID's tree ({path below it: values}) exactly, in place of what was there."""
        self.reg_delete("%s\\%s" % (root, key(progid)))
        self.write_exact(root, full_paths(key(progid), tree))

    def add_link(self, root, path, target_root, target_path):
        """Makes root\\path a link to target_root\\target_path; returns the NT path it holds."""
        status, out = self.run(
            os.path.join(self.build_dir, "reglink.exe"), root, path, "%s\\%s" % (target_root, target_path)
        )
        if status != 0:
            raise self.failure("reglink %s %s" % (root, path), status)
        return out.decode("utf-8").strip()

    def deny_delete(self, root, path):
        """Gives root\\path a DACL that denies DELETE to Everyone (regdeny.exe); Wine enforces it."""
        status, _ = self.run(os.path.join(self.build_dir, "regdeny.exe"), root, path)
        if status != 0:
            raise self.failure("regdeny %s %s" % (root, path), status)

    def user_tree(self, path=""):
        """regdump of HKCU\\<path> ("" or "Software") as with a plain classes key.

        Where the classes key is a link, the tree of the hive it leads to
        stands in its place, so that a test that compares the user's tree
        sees inside the classes key on either layout.
        """
        tree = self.regdump("HKCU", path)
        classes = CLASSES[len(path) + 1 :] if path else CLASSES
        if LINK_VALUE in tree.get(classes, {}):
            del tree[classes]
            for below, values in self.regdump("HKCU", CLASSES).items():
                tree[classes + "\\" + below if below else classes] = values
        return tree

    def regdump(self, root, path):
        """The key's subtree as {relative path: {name: (type, bytes)}}, None when missing."""
        status, out = self.run(os.path.join(self.build_dir, "regdump.exe"), root, path)
        if status == 2 and out.strip() == b"missing":
            return None
        if status != 0:
            raise self.failure("regdump %s %s" % (root, path), status)
        return parse_dump(out.decode("utf-8", "surrogatepass"))


# ---------------------------------------------------------------- suites


def build_dir():
    """The cross build's folder, as the suite was given it."""
    return _build_dir


def project_version():
    """The project's version as the build was configured with it, in four parts."""
    with open(os.path.join(build_dir(), "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                parts = [int(part) for part in line.split("=", 1)[1].strip().split(".")]
                return tuple(parts + [0] * (4 - len(parts)))
    raise AssertionError("the build's CMakeCache.txt names no project version")


class WineTestCase(unittest.TestCase):
    """A test class whose tests share one fresh prefix."""

    windows_version = None

    @classmethod
    def setUpClass(cls):
        name = "%s.%s" % (os.path.splitext(os.path.basename(sys.modules[cls.__module__].__file__))[0], cls.__name__)
        cls.wine = WinePrefix(build_dir(), name)
        # A class cleanup runs even when a subclass's setUpClass fails after
        # this, so no wineserver outlives its suite.
        cls.addClassCleanup(cls.wine.close)
        cls.wine.open(cls.windows_version)

    def assert_kelvarin(self, args, expected_out, expected_status=0, stdin=None, env=None):
        """Runs kelvarin.exe and checks its whole output (as UTF-8) and its status."""
        status, out = self.wine.kelvarin(*args, stdin=stdin, env=env)
        self.assertEqual(out.decode("utf-8", "replace"), expected_out, args)
        self.assertEqual(status, expected_status, args)

    def dump_progid(self, root, progid):
        """regdump of the ProgID's tree below Software\\Classes, None when missing."""
        return self.wine.regdump(root, key(progid))


def main():
    """Entry point of a suite: SUITE.py BUILD_DIR [unittest arguments]."""
    global _build_dir
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest arguments]" % sys.argv[0])
    _build_dir = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", argv=sys.argv, verbosity=2)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "make-template":
        sys.exit("usage: harness.py make-template BUILD_DIR")
    make_template(sys.argv[2])
