#!/usr/bin/env python3
"""The backup saved before a removal, end to end under Wine: where it goes,
that it is the export of the tree it replaces and restores it exactly, and
that no backup means no change."""
import os
import re
import shutil
import stat
import subprocess
import time

import harness
from fixtures.progid_trees import every_type, every_type_and_name
from harness import CLASSES, key, sz, dword
from messages import (
    backup_block,
    backup_failed_pattern,
    backup_record,
    backup_saved,
    backup_saved_pattern,
    backups_listed,
    backups_of,
    copied,
    deleted,
    exported,
    file_not_created_pattern,
    file_not_written_pattern,
    folder_not_created_pattern,
    older_backup_removed,
    question,
    restored,
)

ROOTS = ["HKCU", "HKLM"]
# Where a service running as SYSTEM keeps its LOCALAPPDATA.
SYSTEM_PROFILE_BACKUPS = "C:\\windows\\system32\\config\\systemprofile\\AppData\\Local\\Kelvarin\\Backups"


def is_64_bit(prefix):
    """Whether the prefix is a 64-bit one, where the 32-bit exe runs under WOW64."""
    return os.path.isdir(os.path.join(prefix.prefix, "drive_c", "windows", "syswow64"))


class Backup(harness.WineTestCase):
    def classes_of_both_roots(self):
        return {root: self.wine.regdump(root, CLASSES) for root in ROOTS}

    def assert_same_roots(self, before):
        for root in ROOTS:
            self.assertEqual(harness.tree_differences(self.wine.regdump(root, CLASSES), before[root]), [], root)

    def own_folder(self, name):
        """A fresh backup folder in the work folder: (Unix path, Windows path)."""
        unix = os.path.join(self.wine.work, name)
        shutil.rmtree(unix, ignore_errors=True)
        return unix, harness.windows_path(unix)

    def run_saving(self, args, root, progid, folder, success, env=None):
        """Runs a command that saves one backup in `folder` before `success`; the backup's Windows path."""
        status, out = self.wine.kelvarin(*args, env=env if env is not None else {"KELVARIN_BACKUPS": folder})
        text = out.decode("utf-8", "replace")
        line = re.match(backup_saved_pattern(root, progid, folder), text)
        self.assertIsNotNone(line, text)
        self.assertEqual(text, backup_saved(root, progid, line.group(1)) + success)
        self.assertEqual(status, 0, args)
        return line.group(1)

    def exported_bytes(self, root, progid):
        """The bytes of an export of the ProgID, made in the work folder."""
        file_name = "%s_%s.reg" % (root, progid)
        self.assert_kelvarin(["export", root, progid], exported(progid, file_name, root))
        with open(os.path.join(self.wine.work, file_name), "rb") as file:
            return file.read()

    def file_bytes(self, windows_path):
        with open(self.wine.unix_path(windows_path), "rb") as file:
            return file.read()

    def assert_backup_of(self, backup, export, command):
        """The backup is the export with the record of its making after the header line; its time."""
        text = self.file_bytes(backup).decode("utf-16-le")
        header = "\ufeffWindows Registry Editor Version 5.00\r\n"
        self.assertTrue(text.startswith(header), text[:80])
        record = re.match(backup_record(command), text[len(header) :])
        self.assertIsNotNone(record, text[:400])
        self.assertEqual((header + text[len(header) + record.end() :]).encode("utf-16-le"), export)
        return record.group(1)

    def test_delete_saves_the_export_of_the_tree_in_local_app_data(self):
        # KELVARIN_BACKUPS unset: the folder below LOCALAPPDATA, made when missing.
        folder = self.wine.windows_variable("LOCALAPPDATA") + "\\Kelvarin\\Backups"
        for root in ROOTS:
            with self.subTest(root=root):
                progid = "Kvb.Saved." + root
                self.wine.write_progid(root, progid, every_type())
                export = self.exported_bytes(root, progid)
                started = time.time()
                backup = self.run_saving(
                    ["delete", root, progid], root, progid, folder, deleted(progid), env={"KELVARIN_BACKUPS": None}
                )
                ended = time.time()
                self.assertIsNone(self.dump_progid(root, progid))
                recorded = self.assert_backup_of(backup, export, "kelvarin delete %s %s" % (root, progid))
                # The name's stamp is the local time of the backup, to the millisecond, as recorded.
                stamp = re.search(r"\\(\d{8}-\d{6})-(\d{3})_", backup)
                saved = time.mktime(time.strptime(stamp.group(1), "%Y%m%d-%H%M%S")) + int(stamp.group(2)) / 1000
                self.assertTrue(started - 1 <= saved <= ended + 1, (started, saved, ended))
                self.assertEqual(time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(int(saved))), recorded[:19])
                self.assertEqual(stamp.group(2), recorded[20:])

    def test_restoring_the_backup_of_a_delete_gives_both_roots_back_exactly(self):
        _, folder = self.own_folder("restored")
        for root in ROOTS:
            with self.subTest(root=root):
                progid = "Kvb.Every." + root
                tree = every_type_and_name()
                self.wine.write_progid(root, progid, tree)
                self.assertEqual(self.dump_progid(root, progid), tree)
                before = self.classes_of_both_roots()
                backup = self.run_saving(["delete", root, progid], root, progid, folder, deleted(progid))
                self.assertIsNone(self.dump_progid(root, progid))
                self.assert_kelvarin(["restore", backup], restored(progid, backup, root))
                self.assert_same_roots(before)

    def test_a_backup_below_system32_goes_where_64_bit_tools_look(self):
        # WOW64 would send the 32-bit exe's file to SysWOW64 under the System32 name it prints.
        if not is_64_bit(self.wine):
            self.skipTest("only a 64-bit prefix redirects System32")
        progid = "Kvb.System"
        tree = every_type()
        self.wine.write_progid("HKCU", progid, tree)
        backup = self.run_saving(["delete", "HKCU", progid], "HKCU", progid, SYSTEM_PROFILE_BACKUPS, deleted(progid))
        self.assertTrue(os.path.isfile(self.wine.unix_path(backup)), backup)
        redirected = self.wine.unix_path(SYSTEM_PROFILE_BACKUPS.replace("system32", "syswow64"))
        self.assertFalse(os.path.exists(redirected))
        self.assert_kelvarin(["restore", backup], restored(progid, backup))
        self.assertEqual(self.dump_progid("HKCU", progid), tree)

    def test_copy_force_saves_the_destination_it_replaces(self):
        _, folder = self.own_folder("copied")
        progid = "Kvb.Copied"
        old = every_type_and_name()
        new = {"": {"": sz("new source")}, "shell": {}, "shell\\open": {}, "shell\\open\\command": {"": sz("new.exe")}}
        self.wine.write_progid("HKLM", progid, new)
        self.wine.write_progid("HKCU", progid, old)
        before = self.classes_of_both_roots()
        backup = self.run_saving(["copy", "HKLM", progid, "-force"], "HKCU", progid, folder, copied(progid, "HKLM"))
        self.assertEqual(self.dump_progid("HKCU", progid), new)
        # Restoring over the copy saves the copy in turn.
        self.run_saving(["restore", backup, "-force"], "HKCU", progid, folder, restored(progid, backup))
        self.assertEqual(self.dump_progid("HKCU", progid), old)
        self.assert_same_roots(before)

    def test_the_backup_of_a_nested_or_recapitalised_key_restores_both_roots_exactly(self):
        _, folder = self.own_folder("undone")
        tree = {
            "": {"": sz("Kvb document"), "Flags": dword(7)},
            "DefaultIcon": {"": sz("kvb.exe,1")},
            "shell": {},
            "shell\\open": {"": sz("&Open")},
            "shell\\open\\command": {"": sz('kvb.exe "%1"')},
            "shell\\open\\ddeexec": {"": sz("[open]")},
        }
        rows = [
            # (stored ProgID, the command for the typed key, root saved, key typed, its success line)
            ("Kvb.Nested", lambda typed: ["delete", "HKCU", typed], "HKCU", "Kvb.Nested\\shell\\open", deleted),
            (
                "Kvb.Icon",
                lambda typed: ["copy", "HKCU", typed, "-force"],
                "HKLM",
                "Kvb.Icon\\DefaultIcon",
                lambda typed: copied(typed, "HKCU"),
            ),
            ("Kvb.Case", lambda typed: ["delete", "HKCU", typed], "HKCU", "KVB.CASE", deleted),
        ]
        for progid, args, saved_root, typed, success in rows:
            with self.subTest(args=args(typed)):
                self.wine.write_progid("HKCU", progid, tree)
                machine = dict(tree, DefaultIcon={"": sz("machine.exe,2")})
                self.wine.write_progid("HKLM", progid, machine)
                before = self.classes_of_both_roots()
                backup = self.run_saving(args(typed), saved_root, typed, folder, success(typed))
                self.assertNotEqual(self.classes_of_both_roots(), before)
                # The file names the key as stored, not as typed, and so does the restore.
                stored = progid + typed[len(progid) :]
                if self.dump_progid(saved_root, typed) is None:
                    self.assert_kelvarin(["restore", backup], restored(stored, backup, saved_root))
                else:
                    restore = ["restore", backup, "-force"]
                    self.run_saving(restore, saved_root, stored, folder, restored(stored, backup, saved_root))
                self.assert_same_roots(before)

    def test_no_backup_no_delete(self):
        progid = "Kvb.Kept"
        self.wine.write_progid("HKCU", progid, every_type())
        blocker = os.path.join(self.wine.work, "a file")
        with open(blocker, "w") as file:
            file.write("not a folder")
        read_only, read_only_folder = self.own_folder("read only")
        os.makedirs(read_only)
        os.chmod(read_only, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        self.addCleanup(os.chmod, read_only, stat.S_IRWXU)
        below_file = harness.windows_path(blocker) + "\\Backups"
        # Wine maps C: and Z: only.
        missing_drive = "Q:\\Kelvarin\\Backups"
        cases = [
            ("below a file", below_file, folder_not_created_pattern(below_file), None),
            ("on a missing drive", missing_drive, folder_not_created_pattern(missing_drive), None),
            (
                "read-only",
                read_only_folder,
                file_not_created_pattern(read_only_folder, "HKCU", progid),
                "root writes to a read-only folder" if os.geteuid() == 0 else None,
            ),
        ]
        before = self.classes_of_both_roots()
        for label, folder, reason, skip in cases:
            with self.subTest(label):
                if skip:
                    self.skipTest(skip)
                status, out = self.wine.kelvarin("delete", "HKCU", progid, env={"KELVARIN_BACKUPS": folder})
                text = out.decode("utf-8", "replace")
                self.assertRegex(text, "^" + backup_failed_pattern("HKCU", progid, reason) + r"\Z")
                self.assertEqual(status, 2)
                self.assert_same_roots(before)
        self.assertTrue(os.path.isfile(blocker))
        self.assertEqual(os.listdir(read_only), [])

    def test_full_disk_names_its_reason_and_deletes_nothing(self):
        unix = os.path.join(self.wine.work, "small disk")
        shutil.rmtree(unix, ignore_errors=True)
        if not harness.mount_small_disk(unix):
            self.skipTest("mounting a tmpfs needs root")
        self.addCleanup(subprocess.call, ["umount", unix])
        folder = harness.windows_path(unix)
        progid = "Kvb.Full"
        # Its backup is larger than the disk: the file fails during the walk.
        self.wine.write_progid("HKCU", progid, {"": {"big": harness.raw(3, bytes(64 * 1024))}})
        before = self.classes_of_both_roots()
        status, out = self.wine.kelvarin("delete", "HKCU", progid, env={"KELVARIN_BACKUPS": folder})
        reason = file_not_written_pattern(folder, "HKCU", progid, 112)
        self.assertRegex(out.decode("utf-8", "replace"), "^" + backup_failed_pattern("HKCU", progid, reason) + r"\Z")
        self.assertEqual(status, 2)
        self.assert_same_roots(before)
        self.assertEqual(os.listdir(unix), [])

    def test_every_replacing_command_stops_without_a_backup(self):
        # Each replaces an existing key after -force or y, which it must back up first.
        source, target = "Kvb.Source", "Kvb.Target"
        self.wine.write_progid("HKLM", source, every_type())
        self.wine.write_progid(
            "HKCU",
            source,
            {
                "": {"": sz("the copy's destination")},
                "shell": {},
                "shell\\open": {},
                "shell\\open\\command": {"": sz("old.exe")},
            },
        )
        self.wine.write_progid("HKCU", target, {"": {"": sz("the new name's key")}})
        file_lines = [
            "Windows Registry Editor Version 5.00",
            "",
            "[HKEY_CURRENT_USER\\%s]" % key(source),
            '@="from a file"',
            "",
        ]
        file_name = os.path.join(self.wine.work, "replacing.reg")
        with open(file_name, "wb") as file:
            file.write(b"\xff\xfe" + harness.utf16("\r\n".join(file_lines) + "\r\n"))
        blocker = os.path.join(self.wine.work, "a blocking file")
        with open(blocker, "w") as file:
            file.write("not a folder")
        folder = harness.windows_path(blocker) + "\\Backups"
        cases = [
            # arguments, standard input, the ProgID backed up, what comes before the failure
            (["copy", "HKLM", source, "-force"], None, source, ""),
            (["copy", "HKLM", source], b"y\n", source, question(key(source))),
            (["duplicate", "HKCU", source, target, "-force"], None, target, ""),
            (["rename", "HKCU", source, target, "-force"], None, target, ""),
            (["register", "HKCU", source, "new.exe", "-force"], None, source, ""),
            (["restore", harness.windows_path(file_name), "-force"], None, source, ""),
        ]
        before = self.classes_of_both_roots()
        for args, stdin, saved, shown in cases:
            with self.subTest(args=args):
                status, out = self.wine.kelvarin(*args, stdin=stdin, env={"KELVARIN_BACKUPS": folder})
                pattern = re.escape(shown) + backup_failed_pattern("HKCU", saved, folder_not_created_pattern(folder))
                self.assertRegex(out.decode("utf-8", "replace"), "^" + pattern + r"\Z")
                self.assertEqual(status, 2)
                self.assert_same_roots(before)

    def test_off_in_any_case_deletes_without_a_backup(self):
        folder = self.wine.unix_path(self.wine.windows_variable("LOCALAPPDATA") + "\\Kelvarin\\Backups")
        # cmd's `set KELVARIN_BACKUPS=off ` keeps the blank.
        for value in ["off", "OFF", "Off", "off ", " OFF\t"]:
            with self.subTest(value=value):
                progid = "Kvb.Off." + value.strip() + str(len(value))
                self.wine.write_progid("HKCU", progid, every_type())
                files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
                self.assert_kelvarin(["delete", "HKCU", progid], deleted(progid), env={"KELVARIN_BACKUPS": value})
                self.assertIsNone(self.dump_progid("HKCU", progid))
                self.assertEqual(sorted(os.listdir(folder)) if os.path.isdir(folder) else [], files)

    def test_a_second_backup_never_replaces_the_first(self):
        unix_folder, folder = self.own_folder("twice")
        progid = "Kvb.Twice"
        saved = []
        for text in ["first", "second"]:
            self.wine.write_progid("HKCU", progid, {"": {"": sz(text), "n": dword(len(saved))}})
            export = self.exported_bytes("HKCU", progid)
            saved.append((self.run_saving(["delete", "HKCU", progid], "HKCU", progid, folder, deleted(progid)), export))
        self.assertNotEqual(saved[0][0], saved[1][0])
        self.assertNotEqual(saved[0][1], saved[1][1])
        for backup, export in saved:
            self.assert_backup_of(backup, export, "kelvarin delete HKCU " + progid)
        self.assertEqual(len(os.listdir(unix_folder)), 2)

    def test_backups_lists_a_backup_with_a_restore_line_that_restores_it(self):
        unix_folder, folder = self.own_folder("listed")
        env = {"KELVARIN_BACKUPS": folder}
        tree = every_type_and_name()
        self.wine.write_progid("HKCU", "Kvb.Listed", tree)
        self.wine.write_progid("HKCU", "Kvb.Other", every_type())
        before = self.classes_of_both_roots()
        backup = self.run_saving(["delete", "HKCU", "KVB.LISTED"], "HKCU", "KVB.LISTED", folder, deleted("KVB.LISTED"))
        self.run_saving(["delete", "HKCU", "Kvb.Other"], "HKCU", "Kvb.Other", folder, deleted("Kvb.Other"))
        size = os.path.getsize(self.wine.unix_path(backup))
        total = sum(os.path.getsize(os.path.join(unix_folder, name)) for name in os.listdir(unix_folder))
        status, out = self.wine.kelvarin("backups", "kvb.listed", env=env)
        text = out.decode("utf-8")
        self.assertEqual(status, 0, text)
        when = re.search(r"\n(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})  ", text)
        self.assertIsNotNone(when, text)
        # The key as stored, whatever capitals the command used.
        self.assertEqual(
            text,
            backups_listed(2, folder, total)
            + backups_of(1, "kvb.listed", size)
            + backup_block(when.group(1), "HKCU", "Kvb.Listed", "kelvarin delete HKCU KVB.LISTED", size, backup),
        )
        # The restore line, run as printed, gives back both classes keys exactly.
        line = re.search(r"Restore: kelvarin (restore) \"([^\"]+)\" (-force)", text)
        self.assert_kelvarin(list(line.groups()), restored("Kvb.Listed", backup), env=env)
        self.wine.write_progid("HKCU", "Kvb.Other", every_type())
        self.assert_same_roots(before)
        # The platform's importer skips the record (on a tree it imports exactly, unlike odd lengths).
        plain = {
            "": {"": sz("plain"), "n": dword(7)},
            "shell": {},
            "shell\\open": {},
            "shell\\open\\command": {"": sz("p.exe %1")},
        }
        self.wine.write_progid("HKCU", "Kvb.Plain", plain)
        backup = self.run_saving(["delete", "HKCU", "Kvb.Plain"], "HKCU", "Kvb.Plain", folder, deleted("Kvb.Plain"))
        status, out = self.wine.run("reg", "import", backup)
        self.assertEqual(status, 0, out)
        self.assertEqual(self.dump_progid("HKCU", "Kvb.Plain"), plain)

    def test_keep_2_leaves_the_two_newest_backups_of_the_key(self):
        unix_folder, folder = self.own_folder("kept")
        env = {"KELVARIN_BACKUPS": folder, "KELVARIN_BACKUPS_KEEP": "2"}
        progid = "Kvb.Kept"
        saved = []
        for round in range(3):
            self.wine.write_progid("HKCU", progid, {"": {"": sz("round %d" % round)}})
            status, out = self.wine.kelvarin("delete", "HKCU", progid, env=env)
            text = out.decode("utf-8")
            self.assertEqual(status, 0, text)
            line = re.match(backup_saved_pattern("HKCU", progid, folder), text)
            self.assertIsNotNone(line, text)
            saved.append(line.group(1))
            removed = older_backup_removed(saved[0], 2) if round == 2 else ""
            self.assertEqual(text, backup_saved("HKCU", progid, saved[-1]) + removed + deleted(progid))
        self.assertEqual(sorted(os.listdir(unix_folder)), sorted(name.rsplit("\\", 1)[1] for name in saved[1:]))


if __name__ == "__main__":
    harness.main()
