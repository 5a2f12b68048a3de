#!/usr/bin/env python3
"""What a person at a terminal reads when a run fails or ends, read off a real screen: the program
on a pseudo-terminal whose bytes feed a terminal emulator, at 80, 40 and 20 columns, against the
reference service. A failure says what to check, or why the file could not be read; a request
that got no answer names the host and when it goes again, a certificate the built-in roots do not
trust in plain words; a finished upload says so. The same runs to a pipe get the specified bytes and nothing more. The Windows
program runs on Wine's console, which the pseudo-terminal drives."""

import fcntl
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import termios
import time
import unittest

import reelpost_e2e as e2e
from test_terminal import Terminal

WIDTHS = (80, 40, 20)
MIB = 1 << 20


def flat(text):
    """Text without white space: a line the screen wrapped at any width reads as one."""
    return re.sub(r"\s+", "", text)


class ScreenTestCase(e2e.UploadTestCase):
    """Runs of the program on a terminal read by a terminal emulator."""

    def start_on_screen(self, columns, args, typed=False, program=None):
        """Starts the program (`program`, else the test's) on a terminal of `columns`, its
        description piped (or, when `typed`, its standard input that terminal too); returns
        (process, terminal)."""
        program = program or self.program
        terminal = Terminal(columns)
        self.addCleanup(terminal.close)
        slave = terminal.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        process = subprocess.Popen(
            (["wine"] if e2e.WINDOWS else []) + [program.exe] + list(args),
            cwd=program.dir, env=program.environment(),
            stdin=slave if typed else subprocess.PIPE, stdout=slave, stderr=slave,
            preexec_fn=controlling_terminal)
        self.addCleanup(program._reap, process)
        if not typed:
            process.stdin.write(self.DESCRIPTION)
            process.stdin.close()
            process.stdin = None
        return process, terminal

    def on_screen(self, columns, args, typed=False):
        """Runs the program to its end on a terminal of `columns`; returns (exit code, screen rows)."""
        process, terminal = self.start_on_screen(columns, args, typed)
        try:
            process.wait(timeout=e2e.RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end:\n" + "\n".join(terminal.rows()))
        time.sleep(0.3)  # the last bytes through the terminal
        return process.returncode, terminal.rows()

    def assert_ends_with(self, rows, *texts):
        """The screen's last lines, however wrapped, are these texts."""
        shown = flat("".join(rows))
        self.assertTrue(shown.endswith(flat("".join(texts))), "\n".join(rows))


class ScreenMessageTest(ScreenTestCase):
    def refusal(self, rules, password=e2e.PASSWORD, path=None):
        self.start_service(rules)
        if password != e2e.PASSWORD:
            self.program.write_credentials([e2e.USER, password, "v4", "off"])
        if path:
            self.program.url = self.service.url.replace("/secure/upload.exe", path)
        return self.make_video(100000)[0]

    def test_a_refused_password_names_the_credentials_file_to_check(self):
        video = self.refusal(None, password="not the password")
        credentials = e2e.shown_path(os.path.join(self.program.dir, "credentials.txt"))
        for columns in WIDTHS:
            with self.subTest(columns=columns):
                code, rows = self.on_screen(columns, [video, self.TITLE, self.TAGS])
                self.assertEqual(code, 1)
                self.assertIn(flat("Runtime error: Register upload failed, 401"), flat("".join(rows)))
                self.assert_ends_with(rows, "Authentication required",
                                      "Check the user name and password in %s." % credentials)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1)
        self.assertNotIn(b"Check the", out)
        self.assertTrue(out.replace(b"\r\n", b"\n").endswith(b"\n----------\nAuthentication required\n\n"), out[-300:])

    def test_an_address_without_the_service_names_the_setting_to_check(self):
        video = self.refusal(None, path="/secure/elsewhere.exe")
        for columns in WIDTHS:
            with self.subTest(columns=columns):
                code, rows = self.on_screen(columns, [video, self.TITLE, self.TAGS])
                self.assertEqual(code, 1)
                self.assert_ends_with(rows, "No such resource",
                                      "Check the upload address (REELPOST_UPLOAD_URL): " + self.program.url)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1)
        self.assertNotIn(b"Check the", out)

    def test_other_refusals_are_left_to_the_services_own_text(self):
        video = self.refusal([{"match": {"kind": "register"}, "reply": {"status": 403, "body": "closed"}}])
        code, rows = self.on_screen(80, [video, self.TITLE, self.TAGS])
        self.assertEqual(code, 1)
        self.assertEqual(rows[-1], "closed", "\n".join(rows))

    def test_a_video_that_cannot_be_read_ends_the_run_before_the_description_is_typed(self):
        self.start_service()
        os.mkdir(self.program.path("folder.avi"))
        open(self.program.path("empty.avi"), "wb").close()
        cases = [("missing.avi", "No such file or directory."),
                 ("folder.avi", "It is not a regular file."),
                 ("empty.avi", "The file is empty.")]
        for columns in WIDTHS:
            for name, reason in cases:
                with self.subTest(name, columns=columns):
                    code, rows = self.on_screen(columns, [self.program.path(name), self.TITLE, self.TAGS],
                                                typed=True)
                    self.assertEqual(code, 1)
                    shown = "\n".join(rows)
                    self.assertNotIn("Please enter a description", shown)
                    self.assertNotIn("Title:", shown)
                    self.assert_ends_with(rows, "Runtime error: Could not get file contents. " + reason)
        self.assertFalse(os.path.exists(self.program.path("reelpost.db")))
        self.assertEqual(self.service.requests(), [])

    def test_with_a_piped_description_the_reason_follows_the_summary(self):
        self.start_service()
        video = self.program.path("missing.avi")
        code, rows = self.on_screen(40, [video, self.TITLE, self.TAGS])
        self.assertEqual(code, 1)
        shown = flat("".join(rows))
        self.assertLess(shown.index(flat("File: " + e2e.shown_path(video))),
                        shown.index(flat("Could not get file contents. No such file or directory.")))
        # A pipe gets the specified text alone.
        code, out, _ = self.upload(video)
        self.assertEqual(code, 1)
        self.assertTrue(out.replace(b"\r\n", b"\n").endswith(b"\n\nRuntime error: Could not get file contents.\n"), out)

    def test_a_continued_file_that_is_gone_or_changed_says_what_differs(self):
        self.start_service()
        video, md5 = self.make_video(50000)
        self.program.run("--list")
        with sqlite3.connect(self.program.path("reelpost.db")) as db:
            db.execute("INSERT INTO videos(file, size, md5) VALUES(?, ?, ?)",
                       (e2e.shown_path(video), 50000, md5))
            db.execute("INSERT INTO videos(file, size, md5) VALUES(?, ?, ?)",
                       (e2e.shown_path(video), 60000, md5))
            db.execute("INSERT INTO videos(file, size, md5) VALUES(?, ?, ?)",
                       (e2e.shown_path(video), 50000, "0" * 32))
            db.execute("INSERT INTO videos(file, size, md5) VALUES(?, ?, ?)",
                       (e2e.shown_path(self.program.path("gone.avi")), 50000, md5))
        db.close()
        cases = [("2", "It has 50000 bytes now, 60000 when it was registered."),
                 ("3", "Its MD5 is %s now, %s when it was registered." % (md5, "0" * 32)),
                 ("4", "No such file or directory.")]
        for columns in WIDTHS:
            for ident, reason in cases:
                with self.subTest(ident, columns=columns):
                    code, rows = self.on_screen(columns, ["--continue", ident])
                    self.assertEqual(code, 1)
                    self.assert_ends_with(rows, "Runtime error: File contents have changed. " + reason)
        code, out, _ = self.program.run("--continue", "4")
        self.assertEqual(code, 1)
        self.assertTrue(out.replace(b"\r\n", b"\n").endswith(b"\n\nRuntime error: File contents have changed.\n"), out)

    def test_a_video_cut_short_before_it_is_sent_says_how_it_differs(self):
        # The status question waits, while the file is cut.
        self.start_service([{"match": {"kind": "status"}, "delay": 1.5}])
        video, _ = self.make_video(100000)
        process, terminal = self.start_on_screen(40, [video, self.TITLE, self.TAGS])
        e2e.wait_for(lambda: any(r.startswith("Continuation ID") for r in terminal.rows()), "the ID")
        with open(video, "r+b") as f:
            f.truncate(1000)
        process.wait(timeout=e2e.RUN_TIMEOUT)
        time.sleep(0.3)
        self.assertEqual(process.returncode, 1)
        self.assert_ends_with(terminal.rows(), "Runtime error: File contents have changed. "
                                               "It has 1000 bytes now, 100000 when it was registered.")
        self.assertEqual(len(self.program.rows()), 1)

    def test_a_finished_upload_says_it_is_complete_with_its_size_and_time(self):
        self.start_service([{"match": {"kind": "upload"}, "times": 0, "rate": 4 * MIB}])
        complete = re.compile(r"^Upload complete: 2\.0 MiB \(2097152 bytes\) sent in (\d+\.\d) s\.$")
        for columns in WIDTHS:
            with self.subTest(columns=columns):
                video, _ = self.make_video(2 * MIB, seed=columns)
                started = time.monotonic()
                code, rows = self.on_screen(columns, [video, self.TITLE, self.TAGS])
                ran = time.monotonic() - started
                self.assertEqual(code, 0, "\n".join(rows))
                # Rows of its own below the meter, broken between words, never inside a figure.
                first = max(i for i, r in enumerate(rows) if r.startswith("Upload complete:"))
                # The meter's counts, exact or (in a narrow window) in a unit.
                self.assertRegex(rows[first - 1], r"/2097152 |/2\.00 MiB ")
                self.assertTrue(all(len(r) < columns for r in rows[first:]), "\n".join(rows))
                m = complete.match(" ".join(rows[first:]))
                self.assertIsNotNone(m, "\n".join(rows))
                # The time is the transfer's: at 4 MiB/s about half a second, never more than the run.
                self.assertGreater(float(m.group(1)), 0.3)
                self.assertLess(float(m.group(1)), ran)
                code, rows = self.on_screen(columns, [video, self.TITLE, self.TAGS])
                self.assertEqual(code, 0, "\n".join(rows))
                self.assert_ends_with(rows, "Continuation ID: %d" % (len(self.uploads("register"))),
                                      "Upload complete: the service already held all 2.0 MiB (2097152 bytes).")


class NetworkFailureScreenTest(ScreenTestCase):
    def screens_until(self, video, shown):
        """The program on a terminal of each width at once, each screen taken as it first shows
        `shown` (later lines would scroll the first ones away), then interrupted; returns
        {columns: rows}."""
        # Each run in a folder of its own, so that none waits for another's database.
        runs = {}
        for columns in WIDTHS:
            program = e2e.Program(self)
            program.url = self.program.url
            runs[columns] = self.start_on_screen(columns, [video, self.TITLE, self.TAGS], program=program)
        screens = {}

        def taken():
            for columns, (_, terminal) in runs.items():
                rows = terminal.rows()
                if columns not in screens and shown in flat("".join(rows)):
                    screens[columns] = rows
            return len(screens) == len(runs)

        try:
            e2e.wait_for(taken, "%r at every width" % shown)
        except AssertionError as e:
            raise AssertionError("%s:\n%s" % (e, "\n\n".join("\n".join(t.rows()) for _, t in runs.values())))
        for process, _ in runs.values():
            process.send_signal(signal.SIGINT)
        for columns, (process, terminal) in runs.items():
            process.wait(timeout=e2e.RUN_TIMEOUT)
            rows = screens[columns]
            # The lines said about the failures fit the window, broken between words.
            for row in rows[min(i for i, r in enumerate(rows) if r.startswith("127.0.0.1:")):]:
                self.assertLess(len(row), columns, "\n".join(rows))
        return screens

    def test_a_certificate_the_built_in_roots_do_not_trust_is_said_in_plain_words_with_the_next_try(self):
        folder = tempfile.mkdtemp(prefix="reelpost-tls-")
        self.addCleanup(shutil.rmtree, folder)
        self.start_service(tls=e2e.self_signed_certificate(folder))
        video, _ = self.make_video(10000)
        host = "127.0.0.1:%d:" % self.service.port
        screens = self.screens_until(video, flat("Retrying in 2 s."))
        for columns, rows in screens.items():
            with self.subTest(columns=columns):
                shown = flat("".join(rows))
                self.assertIn(flat(host + " the service's certificate is not trusted by the root certificates "
                                   "built into reelpost (SSL peer certificate or SSH remote key was not OK)."
                                   " Retrying in 1 s."), shown)
                # What to make of it is said once; the next refusal is short.
                self.assertEqual(shown.count(flat("A network that intercepts secure connections")), 1)
                self.assertIn(flat("Ctrl+C stops it.") + flat(host + " its certificate is still not trusted."
                                                               " Retrying in 2 s."), shown)
        self.assertEqual(self.service.requests(), [])

    def test_a_service_that_cannot_be_reached_is_named_with_the_next_try(self):
        self.start_service()
        with socket.socket() as free:
            free.bind(("127.0.0.1", 0))
            port = free.getsockname()[1]
        self.program.url = "http://127.0.0.1:%d/secure/upload.exe" % port
        video, _ = self.make_video(10000)
        screens = self.screens_until(video, flat("Retrying in 2 s."))
        for columns, rows in screens.items():
            with self.subTest(columns=columns):
                self.assertIn(flat("127.0.0.1:%d: Couldn't connect to server. Retrying in 1 s."
                                   "127.0.0.1:%d: Couldn't connect to server. Retrying in 2 s." % (port, port)),
                              flat("".join(rows)))
        # A pipe gets libcurl's line alone.
        process = self.start_upload(video)
        time.sleep(1.5)
        out = e2e.kill(process).replace(b"\r\n", b"\n")
        self.assertIn(b"\n\nCouldn't connect to server\n", out)
        self.assertNotIn(b"Retrying", out)

    def test_a_cut_upload_asks_what_arrived_and_a_second_that_brought_nothing_waits_its_turn(self):
        for columns in WIDTHS:
            with self.subTest(columns=columns):
                self.start_service([
                    {"match": {"kind": "upload"}, "drop_after": 65536},
                    # libcurl sends a request again by itself once when a kept connection closes unanswered.
                    {"match": {"kind": "upload", "nth": 2}, "times": 2, "drop_after": 0},
                ])
                video, _ = self.make_video(MIB)
                host = "127.0.0.1:%d:" % self.service.port
                code, rows = self.on_screen(columns, [video, self.TITLE, self.TAGS])
                self.assertEqual(code, 0, "\n".join(rows))
                shown = flat("".join(rows))
                self.assertEqual(shown.count(flat(host)), 2, "\n".join(rows))
                self.assertEqual(shown.count(flat("Asking what arrived, then going on.")), 2, "\n".join(rows))
                self.assertIn(flat(host[:-1] + " holds no more of the file than before. Retrying in 1 s."), shown)
                self.assertIn(flat("Upload complete: 1.0 MiB (1048576 bytes)"), shown)
                self.service.stop()


class ListScreenTest(ScreenTestCase):
    STORED = [
        ("/home/alice/videos/river walk at dusk.mp4", 6442450944, "9e107d9d372bb6826bd81d3542a419d6"),
        ("/home/alice/a.avi", 733, "e4d909c290d0fb1ca068ffaddf22cbd0"),
        ("/media/alice/USB stick/holiday 2026/the very long name of the second day at the lake, "
         "uncut.mkv", 15000000, "d41d8cd98f00b204e9800998ecf8427e"),
        ("/tmp/line\nbreak.mp4", 12, "0123456789abcdef0123456789abcdef"),
    ]

    def test_the_list_is_a_table_at_every_width_and_its_specified_rows_in_a_pipe(self):
        self.program = e2e.Program(self)
        self.program.run("--list")
        with sqlite3.connect(self.program.path("reelpost.db")) as db:
            db.executemany("INSERT INTO videos(file, size, md5) VALUES(?, ?, ?)", self.STORED)
        db.close()
        for columns in WIDTHS:
            with self.subTest(columns=columns):
                code, rows = self.on_screen(columns, ["--list"])
                self.assertEqual(code, 0)
                # The banner may take two rows; the table starts at its header.
                table = rows[min(i for i, r in enumerate(rows) if r.startswith(("Continuation ID", "ID  "))):]
                shown = "\n".join(rows)
                for row in table:
                    self.assertLess(len(row), columns, shown)
                self.assertNotIn("\nbreak", shown.replace("\\x0abreak", ""))
                if columns == 20:
                    # Two rows an upload: ID and size, then the name, indented.
                    self.assertEqual(table[:2], ["ID  Size", "  File"], shown)
                    self.assertEqual(table[2:10:2], [" 1  6442450944", " 2  733", " 3  15000000", " 4  12"], shown)
                    self.assertTrue(all(r.startswith("  /") for r in table[3:11:2]), shown)
                    continue
                header = table[0].split()
                self.assertEqual(header[-1] if header[-1] == "Size" else header[-2], "Size", shown)
                self.assertIn(table[0].split("  ")[0].strip(), ("Continuation ID", "ID"))
                # Sizes end in one column, under the end of their title; IDs likewise.
                size_end = table[0].index("Size") + len("Size")
                for row, (_, size, _) in zip(table[1:], self.STORED):
                    self.assertEqual(row[size_end - len(str(size)):size_end], str(size), shown)
                    self.assertEqual(row[size_end - len(str(size)) - 1], " ", shown)
                id_end = len(table[0].split("  ")[0])
                self.assertEqual([r[:id_end].strip() for r in table[1:]], ["1", "2", "3", "4"], shown)
                # The long name keeps its start and its end.
                self.assertRegex(table[3], r"  /media/\S.*\.\.\..*\.mkv  ", shown)
                self.assertIn("/tmp/line\\x0abreak.mp4"[: max(0, columns - 30)], shown)
        # A pipe keeps the specified rows, byte for byte.
        code, out, _ = self.program.run("--list")
        rows = b"".join(b"%d %s %d %s\n" % (i + 1, name.replace("\n", "\\x0a").encode(), size, md5.encode())
                        for i, (name, size, md5) in enumerate(self.STORED))
        self.assertEqual((code, out.replace(b"\r\n", b"\n")), (0, e2e.BANNER + e2e.LIST_HEADER + rows + b"\n"))


if __name__ == "__main__":
    e2e.main()
