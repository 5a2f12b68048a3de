#!/usr/bin/env python3
"""Every way out of the real program, as a person at a terminal and a script meet
it: an interrupt (Ctrl+C typed on a real pseudo-terminal, or SIGTERM) during the
typed description, the fingerprint, the registration, a retry wait and the
transfer ends the run at once, keeps the row, names the continuation ID and ends
by the signal itself, so that a shell's loop stops; the window title is put back on every path out; a list that
cannot be written fails while an upload outlives its output.

Started as  python3 test_exit_paths.py --reelpost PATH  (a PATH ending in .exe
runs the Windows cases under Wine).
"""

import fcntl
import filecmp
import os
import pty
import shutil
import re
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import proxy_fixture
try:
    import pyte
except ImportError:  # an interpreter of its own, beside Debian's python3-pyte
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte
import reelpost_e2e as e2e
from reelpost_e2e import BANNER, LIST_HEADER, header

MIB = 1 << 20
# What a terminal's title stack gets: push before the program's first title, pop after its last.
TITLE_PUSH = b"\x1b[22;0t"
TITLE_POP = b"\x1b[23;0t"
TITLE_SET = b"\x1b]0;"
# Bounds a run that an interrupt should have ended: far below the waits each case sets up.
INTERRUPT_BOUND = 30
# Long enough that only an interrupt ends the wait within the test's bound.
LONG_WAIT = 3600


def meter_titles(text):
    """Where the titles the meters set start."""
    return [m.start() for m in re.finditer(
        rb"\x1b\]0;(?:Checking the file [0-9]+%|Uploading [0-9]+%|Waiting for the service|Uploaded)", text)]


def resume_line(ident):
    return b"Interrupted. Resume the upload with: reelpost --continue %d" % ident


NOT_REGISTERED = b"Interrupted. The upload was not registered."


class TerminalRun:
    """The program with standard output and standard error on a new pseudo-terminal
    of the given width, which is its controlling terminal (so Ctrl+C typed there
    interrupts it as in a shell), and standard input a pipe with the description.
    The terminal's bytes are read all the time, so no write of the program waits."""

    def __init__(self, testcase, program, args, stdin=b"", columns=80, env=None, stderr=None,
                 exe=None):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

        def take_terminal():
            fcntl.ioctl(1, termios.TIOCSCTTY, 0)

        exe = exe or program.exe
        command = (["wine", exe] if e2e.WINDOWS else [exe]) + list(args)
        self.process = subprocess.Popen(
            command, cwd=program.dir, env=env or program.environment(), stdin=subprocess.PIPE,
            stdout=slave, stderr=slave if stderr is None else stderr, start_new_session=True,
            preexec_fn=take_terminal)
        os.close(slave)
        self.master = master
        self.lock = threading.Lock()
        self.bytes = b""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            self.process.stdin.write(stdin)
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        testcase.addCleanup(self._reap)

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # EIO: every writer of the slave side is gone
                return
            if not data:
                return
            with self.lock:
                self.bytes += data

    def _reap(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(10)
        os.close(self.master)

    def text(self):
        with self.lock:
            return self.bytes

    def wait_for(self, pattern, what):
        """The first match of the regular expression on the terminal."""
        return e2e.wait_for(lambda: re.search(pattern, self.text()), what)

    def type_interrupt(self):
        os.write(self.master, b"\x03")

    def finish(self, timeout=e2e.RUN_TIMEOUT):
        """Exit code and every byte the terminal got, once the program ended."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the program did not end; the terminal shows %r" % self.text()[-1500:])
        self.reader.join(10)
        return code, self.text()


class ExitPathTestCase(e2e.UploadTestCase):
    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("a POSIX terminal's signals and title stack")

    def on_terminal(self, *args, stdin=None):
        return TerminalRun(self, self.program, args, self.DESCRIPTION if stdin is None else stdin)

    def sparse_video(self, size, name="huge.avi"):
        """A file whose fingerprint takes minutes: holes read as zeros, at the MD5's speed."""
        path = self.program.path(name)
        with open(path, "wb") as f:
            f.truncate(size)
        return path

    def check_interrupted(self, run, ended_by, message, signal_number=signal.SIGINT):
        """Interrupts the run once `ended_by` shows, and checks how it ended: by that signal,
        the title put back, then the message on a line of its own, last."""
        shown = run.wait_for(ended_by, "the phase to interrupt")
        if signal_number == signal.SIGINT:
            run.type_interrupt()
        else:
            run.process.send_signal(signal_number)
        code, text = run.finish(timeout=INTERRUPT_BOUND)
        self.assertEqual(code, -signal_number, text[-1500:])
        self.assertTrue(text.endswith(b"\r\n" + message + b"\r\n"), text[-1500:])
        self.assertGreater(text.rindex(TITLE_POP), shown.start(), text[-1500:])
        self.assertEqual(text.count(TITLE_POP), 1, text[-1500:])
        return text


class InterruptTest(ExitPathTestCase):
    def test_an_interrupt_in_each_phase_ends_the_run_at_once_and_keeps_what_it_should(self):
        huge = 64 << 30
        cases = [
            # name, service rules, video size (0: sparse huge), what shows when the phase runs,
            # how the run is ended, whether a row stays
            ("fingerprint", [], 0, rb"\r Checking the file [0-9]+/%d " % huge, signal.SIGINT, False),
            ("registration", [{"match": {"kind": "register"}, "delay": LONG_WAIT}], 50000,
             rb"MD5: [0-9a-f]{32}\r\n", signal.SIGINT, False),
            ("wait for space", [{"match": {"kind": "status"}, "times": 0,
                                 "reply": {"status": 413, "headers": {"Retry-After": str(LONG_WAIT)}}}],
             50000, rb"retrying in [0-9]+ seconds", signal.SIGINT, True),
            ("transfer", [{"match": {"kind": "upload"}, "pause_after": 65536, "pause": LONG_WAIT}],
             4 * MIB, rb"Continuation ID: [0-9]+\r\n", signal.SIGINT, True),
            ("transfer, terminated", [{"match": {"kind": "upload"}, "rate": 100000}],
             4 * MIB, rb"Continuation ID: [0-9]+\r\n\x1b]0;", signal.SIGTERM, True),
        ]
        for name, rules, size, phase, signal_number, row_kept in cases:
            with self.subTest(name):
                self.start_service(rules)
                video = self.sparse_video(huge) if size == 0 else self.make_video(size)[0]
                run = self.on_terminal(video, self.TITLE, self.TAGS)
                message = NOT_REGISTERED
                if row_kept:
                    ident = int(run.wait_for(rb"Continuation ID: ([0-9]+)", "the ID").group(1))
                    message = resume_line(ident)
                self.check_interrupted(run, phase, message, signal_number)
                rows = self.program.rows()
                self.assertEqual(len(rows), 1 if row_kept else 0, rows)
                if size == 0:
                    self.assertEqual(self.service.requests(), [])
                self.service.stop()

    def test_an_upload_interrupted_mid_transfer_is_continued_to_its_end(self):
        self.start_service([{"match": {"kind": "upload"}, "times": 1, "rate": 400000}])
        size = 3 * MIB + 5
        video, md5 = self.make_video(size)
        run = self.on_terminal(video, self.TITLE, self.TAGS)
        ident = int(run.wait_for(rb"Continuation ID: ([0-9]+)\r\n", "the ID").group(1))
        part = self.service.partial_file(md5)
        e2e.wait_for(lambda: os.path.exists(part) and os.path.getsize(part) >= 400000, "a part sent")
        self.check_interrupted(run, rb"Continuation ID", resume_line(ident))
        self.assertEqual(self.program.rows(), [(ident, video, size, md5)])
        self.assertLess(os.path.getsize(part), size)

        code, out, _ = self.program.run("--continue", str(ident))
        self.assertEqual(code, 0, out[-1500:])
        self.assertTrue(filecmp.cmp(self.service.stored_file(md5), video, shallow=False))
        self.assertEqual(self.program.rows(), [])
        # The continuation sends what the service did not hold, and no more.
        held = self.uploads("status")[-1]["held"]
        self.assertGreaterEqual(held, 400000)
        self.assertEqual(header(self.uploads("upload")[-1], "Content-Range"),
                         "bytes %d-%d/%d" % (held, size - 1, size))

    def test_a_continue_interrupted_names_its_own_id(self):
        # Every upload stalls, the continuation's too: the interrupt, not the end, stops it.
        self.start_service([{"match": {"kind": "upload"}, "times": 0, "pause_after": 4096,
                             "pause": LONG_WAIT}])
        video, _ = self.make_video(2 * MIB)
        run = self.on_terminal(video, self.TITLE, self.TAGS)
        first = int(run.wait_for(rb"Continuation ID: ([0-9]+)\r\n", "the ID").group(1))
        self.check_interrupted(run, rb"Continuation ID", resume_line(first))
        run = self.on_terminal("--continue", str(first))
        self.check_interrupted(run, rb" MD5: [0-9a-f]{32}\r\n", resume_line(first))
        self.assertEqual([row[0] for row in self.program.rows()], [first])

    def test_an_interrupt_while_the_description_is_typed_says_so_and_leaves_no_row(self):
        for name, stop in (("Ctrl+C", signal.SIGINT), ("termination", signal.SIGTERM)):
            with self.subTest(name):
                self.start_service()
                video, _ = self.make_video(10000)
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                process = subprocess.Popen(
                    [self.program.exe, video, self.TITLE, self.TAGS], cwd=self.program.dir,
                    env=self.program.environment(), stdin=slave, stdout=slave, stderr=slave,
                    start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
                os.close(slave)
                self.addCleanup(e2e.Program._reap, process)
                shown = b""
                # Typed once the entry has asked for paste marks, its last step before reading.
                while b"\x1b[?2004h" not in shown:
                    shown += os.read(master, 4096)
                os.write(master, b"half a li")
                while not shown.endswith(b"half a li"):
                    shown += os.read(master, 4096)
                if stop == signal.SIGINT:
                    os.write(master, b"\x03")
                else:
                    process.send_signal(stop)
                process.wait(INTERRUPT_BOUND)
                while True:
                    try:
                        data = os.read(master, 4096)
                    except OSError:  # EIO: the program is gone
                        break
                    if not data:
                        break
                    shown += data
                self.assertEqual(process.returncode, -stop, shown[-600:])
                # The line typed so far stays; the message starts below it.
                self.assertRegex(shown, rb"half a li(?:\x1b\[\?2004l)?\r\n" + re.escape(NOT_REGISTERED)
                                 + rb"\r\n$")
                # The store is opened only once the description is in.
                self.assertFalse(os.path.exists(self.program.path("reelpost.db")))
                self.assertEqual(self.service.requests(), [])
                self.service.stop()


class ShellLoopTest(ExitPathTestCase):
    def test_ctrl_c_in_a_shell_loop_ends_the_loop_and_not_just_the_upload(self):
        for name, seed in (("first.avi", 1), ("second.avi", 2)):
            e2e.write_file(os.path.join(self.id_folder(), name), 2 * MIB, seed)
        for columns in (80, 40, 20):
            with self.subTest(columns=columns):
                # Slow enough that the first upload still runs when the interrupt comes.
                self.start_service([{"match": {"kind": "upload"}, "rate": 100000}])
                for name in ("first.avi", "second.avi"):
                    os.link(os.path.join(self.id_folder(), name), self.program.path(name))
                with open(self.program.path("description.txt"), "wb") as f:
                    f.write(self.DESCRIPTION)
                script = ('for f in first.avi second.avi; do ./reelpost "$f" %s %s < description.txt; '
                          'echo "ended with $?"; done; echo "loop done"'
                          % (self.TITLE.replace(" ", "_"), self.TAGS))
                run = TerminalRun(self, self.program, ["-c", script], columns=columns, exe="/bin/bash")
                ident = int(run.wait_for(rb"Continuation ID: ([0-9]+)\r\n", "the first upload").group(1))
                run.wait_for(rb"Continuation ID: [0-9]+\r\n\x1b\]0;", "the first meter")
                run.type_interrupt()
                code, text = run.finish(timeout=INTERRUPT_BOUND)
                # The shell saw its child ended by the interrupt and ended its loop, and itself, so.
                self.assertEqual(code, -signal.SIGINT, text[-1500:])
                # On the screen: the resume line, whole on rows of its own below the meter, last.
                screen = pyte.Screen(columns, 60)
                pyte.ByteStream(screen).feed(text)
                rows = [r.rstrip() for r in screen.display]
                while rows and not rows[-1]:
                    rows.pop()
                said = resume_line(ident).decode()
                command = "reelpost --continue %d" % ident
                # Broken between words where the window is narrow, the command never inside.
                first = max(i for i, r in enumerate(rows) if r.startswith("Interrupted."))
                self.assertEqual(" ".join(rows[first:]), said, "\n".join(rows))
                self.assertTrue(columns <= len(command) or any(command in r for r in rows[first:]),
                                "\n".join(rows))
                self.assertNotIn("ended with", "\n".join(rows))
                self.assertNotIn("loop done", "\n".join(rows))
                self.assertEqual(len(self.uploads("register")), 1)
                self.assertEqual([row[0] for row in self.program.rows()], [ident])
                self.service.stop()

    def id_folder(self):
        """A folder for the test's videos, shared by its runs."""
        if not hasattr(self, "_videos"):
            self._videos = tempfile.mkdtemp(prefix="reelpost-loop-")
            self.addCleanup(shutil.rmtree, self._videos)
        return self._videos


class WindowTitleTest(ExitPathTestCase):
    def test_the_title_is_pushed_before_the_meter_and_popped_on_every_path_out(self):
        cases = [
            ("done", [], 0),
            ("failed", [{"match": {"kind": "register"}, "reply": {"status": 403, "body": "closed"}}], 1),
            ("interrupted", [{"match": {"kind": "upload"}, "pause_after": 4096, "pause": LONG_WAIT}],
             -signal.SIGINT),
        ]
        for name, rules, expected in cases:
            with self.subTest(name):
                self.start_service(rules)
                video, _ = self.make_video(300000)
                run = self.on_terminal(video, self.TITLE, self.TAGS)
                if expected == -signal.SIGINT:
                    run.wait_for(rb"Continuation ID: [0-9]+\r\n", "the transfer")
                    run.type_interrupt()
                code, text = run.finish()
                self.assertEqual(code, expected, text[-1500:])
                self.assertEqual((text.count(TITLE_PUSH), text.count(TITLE_POP)), (1, 1), text)
                self.assertLess(text.index(TITLE_PUSH), text.index(TITLE_SET))
                self.assertGreater(text.index(TITLE_POP), text.rindex(TITLE_SET))
                if code == 0:
                    self.assertTrue(text.endswith(TITLE_POP), text[-300:])
                self.service.stop()

    def test_redirected_output_holds_no_title_escape(self):
        self.start_service()
        video, _ = self.make_video(300000)
        code, out, _ = self.upload(video)
        self.assertEqual(code, 0, out[-1500:])
        self.assertNotIn(b"\x1b[2", out.replace(b"\x1b[2K", b""))
        self.assertNotIn(TITLE_SET, out)


class TerminalTypeTest(ExitPathTestCase):
    def typed_upload(self, term):
        """Every byte a typed upload writes on a terminal of the type `term` (None: unset)."""
        env = self.program.environment()
        env.pop("TERM", None)
        if term is not None:
            env["TERM"] = term
        video, _ = self.make_video(300000)
        process, master = e2e.start_on_terminal(self, self.program, [video, self.TITLE, self.TAGS], env, 60)
        shown = bytearray()
        while b"Press Enter/Return thrice" not in shown:
            shown += os.read(master, 4096)
        os.write(master, b"A typed run.\r\r\r")
        e2e.read_terminal(master, shown)
        shown = bytes(shown)
        self.assertEqual(process.wait(e2e.RUN_TIMEOUT), 0, shown[-1500:])
        return shown

    def test_a_terminal_whose_type_lacks_a_control_never_gets_it(self):
        title_controls = (TITLE_PUSH, TITLE_SET, TITLE_POP)
        erase_controls = (b"\x1b[K", b"\x1b[2K")
        paste_marks = (b"\x1b[?2004h", b"\x1b[?2004l")
        cases = [
            # type, controls the output holds, controls it never holds
            (None, (), title_controls + erase_controls + paste_marks),
            ("", (), title_controls + erase_controls + paste_marks),
            ("dumb", (), title_controls + erase_controls + paste_marks),
            ("vt100", erase_controls, title_controls + paste_marks),
            ("linux", erase_controls, title_controls + paste_marks),
            ("xterm-256color", title_controls + erase_controls + paste_marks, ()),
        ]
        self.start_service()
        for term, held, never in cases:
            with self.subTest(repr(term)):
                shown = self.typed_upload(term)
                for control in held:
                    self.assertIn(control, shown)
                for control in never:
                    self.assertNotIn(control, shown, shown[-1500:])
                if not held:
                    self.assertNotIn(b"\x1b", shown, shown[-1500:])
                # The meter still fits the window, blanked with spaces where it cannot erase.
                # The erase control takes no column.
                meters = [line.replace(b"\x1b[K", b"") for line in re.split(rb"[\r\n]", shown)
                          if b"300000/300000" in line]
                self.assertTrue(meters, shown[-1500:])
                self.assertLessEqual(max(len(line) for line in meters), 59, shown[-1500:])


class WindowsExitPathTest(e2e.UploadTestCase):
    """The Windows program on Wine's console, which a pseudo-terminal drives: Ctrl+C typed there
    reaches the program as the console's Ctrl+C event, and the console shows each title set as a
    title escape. Wine's trace of the power calls shows the request to keep the system awake."""

    # STATUS_CONTROL_C_EXIT as the host sees it: Wine passes on the low byte of the exit code.
    INTERRUPTED = 0xC000013A & 0xFF
    # Wine's console starts without a title; the program puts that back.
    NO_TITLE = TITLE_SET + b"\x07"
    TRACE = "-all,warn+ntdll"

    def setUp(self):
        if not e2e.WINDOWS:
            self.skipTest("the Windows program on Wine's console")

    def traced_environment(self):
        env = self.program.environment()
        env["WINEDEBUG"] = self.TRACE
        return env

    def power_requests(self, trace):
        """The execution states the program asked for, in order."""
        return re.findall(rb"NtSetThreadExecutionState \((0x[0-9a-f]+),", trace)

    def on_console(self, *args):
        trace = open(os.path.join(self.program.dir, "wine-trace"), "w+b")
        self.addCleanup(trace.close)
        run = TerminalRun(self, self.program, args, self.DESCRIPTION,
                          env=self.traced_environment(), stderr=trace)
        return run, trace

    def test_ctrl_c_on_the_console_ends_each_phase_with_the_id_and_the_interrupted_code(self):
        cases = [
            ("registration", [{"match": {"kind": "register"}, "delay": LONG_WAIT}],
             rb"MD5: [0-9a-f]{32}\r\r?\n", False),
            ("wait for space", [{"match": {"kind": "status"}, "times": 0,
                                 "reply": {"status": 413, "headers": {"Retry-After": str(LONG_WAIT)}}}],
             rb"retrying in [0-9]+ seconds", True),
            ("transfer", [{"match": {"kind": "upload"}, "pause_after": 65536, "pause": LONG_WAIT}],
             rb"Continuation ID: [0-9]+\r\r?\n(?:\x1b\[\?25[hl])*\x1b\]0;", True),
        ]
        for name, rules, phase, row_kept in cases:
            with self.subTest(name):
                self.start_service(rules)
                video, md5 = self.make_video(MIB)
                run, trace = self.on_console(video, self.TITLE, self.TAGS)
                run.wait_for(phase, "the phase to interrupt")
                run.type_interrupt()
                code, text = run.finish(timeout=INTERRUPT_BOUND)
                self.assertEqual(code, self.INTERRUPTED, text[-1500:])
                rows = self.program.rows()
                message = resume_line(rows[0][0]) if row_kept else NOT_REGISTERED
                self.assertEqual(len(rows), 1 if row_kept else 0)
                lines = re.sub(rb"\x1b\[\?25[lh]", b"", text).replace(b"\r\r\n", b"\r\n")
                self.assertTrue(lines.endswith(b"\r\n" + message + b"\r\n"), lines[-1500:])
                # The last title is the one the console had before.
                self.assertEqual(text.rindex(TITLE_SET), text.rindex(self.NO_TITLE), text[-800:])
                self.assertTrue(meter_titles(text))
                trace.seek(0)
                self.assertEqual(self.power_requests(trace.read()), [b"0x80000001", b"0x80000000"])
                self.service.stop()

    @proxy_fixture.writes_system_proxy_settings
    def test_ctrl_c_ends_the_wait_for_the_automatic_configuration_script(self):
        """The script's server takes the connection and never answers: the program waits for it
        (ten seconds at most) right after the MD5 line, and Ctrl+C ends that wait at once."""
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)
        self.addCleanup(silent.close)
        self.start_service()
        self.program.url = "https://%s:%d/secure/upload.exe" % (proxy_fixture.PROXIED_NAME, self.service.port)
        proxy_fixture.write_system_proxy_settings(
            self, "127.0.0.1:1", "127.0.0.1", "http://127.0.0.1:%d/proxy.pac" % silent.getsockname()[1])
        video, _ = self.make_video(10000)
        run, _ = self.on_console(video, self.TITLE, self.TAGS)
        run.wait_for(rb"MD5: [0-9a-f]{32}\r\r?\n", "the MD5 line")
        # Until the script's server has the request, the wait for the script may not have begun.
        e2e.wait_for(lambda: silent.accept(), "the script's request")
        typed = time.monotonic()
        run.type_interrupt()
        code, text = run.finish(timeout=INTERRUPT_BOUND)
        self.assertLess(time.monotonic() - typed, 5.0, text[-800:])
        self.assertEqual(code, self.INTERRUPTED, text[-1500:])
        lines = re.sub(rb"\x1b\[\?25[lh]", b"", text).replace(b"\r\r\n", b"\r\n")
        self.assertTrue(lines.endswith(b"\r\n" + NOT_REGISTERED + b"\r\n"), lines[-1500:])
        self.assertEqual(self.service.requests(), [])

    def test_a_second_ctrl_c_ends_the_run_at_once_and_still_puts_the_title_back(self):
        # The transfer stalls: only the interrupts end the run, the second before the first's
        # own way out has come to the title.
        self.start_service([{"match": {"kind": "upload"}, "pause_after": 65536, "pause": LONG_WAIT}])
        video, _ = self.make_video(MIB)
        run, _ = self.on_console(video, self.TITLE, self.TAGS)
        run.wait_for(rb"Continuation ID: [0-9]+\r\r?\n(?:\x1b\[\?25[hl])*\x1b\]0;", "the meter")
        os.write(run.master, b"\x03\x03")
        code, text = run.finish(timeout=INTERRUPT_BOUND)
        self.assertEqual(code, self.INTERRUPTED, text[-1500:])
        self.assertTrue(meter_titles(text), text[-800:])
        # The last title is the one the console had before.
        self.assertEqual(text.rindex(TITLE_SET), text.rindex(self.NO_TITLE), text[-800:])
        self.assertGreater(text.rindex(self.NO_TITLE), meter_titles(text)[-1], text[-800:])
        self.assertEqual(len(self.program.rows()), 1)

    def test_ctrl_c_while_the_description_is_typed_says_nothing_was_registered(self):
        self.start_service()
        video, _ = self.make_video(10000)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        # The console's own line reading: standard input is the console too.
        process = subprocess.Popen(
            ["wine", self.program.exe, os.path.basename(video), self.TITLE, self.TAGS],
            cwd=self.program.dir, env=self.program.environment(), stdin=slave, stdout=slave,
            stderr=slave, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.addCleanup(e2e.Program._reap, process)
        shown = b""
        while b"thrice when you are done." not in shown:
            shown += os.read(master, 4096)
        time.sleep(1)  # the console reads the line now
        os.write(master, b"half a li")
        time.sleep(0.5)
        os.write(master, b"\x03")
        process.wait(INTERRUPT_BOUND)
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
        self.assertEqual(process.returncode, self.INTERRUPTED, shown[-600:])
        lines = re.sub(rb"\x1b\[\?25[lh]", b"", shown).replace(b"\r\r\n", b"\r\n")
        self.assertTrue(lines.endswith(b"\r\n" + NOT_REGISTERED + b"\r\n"), lines[-600:])
        self.assertFalse(os.path.exists(self.program.path("reelpost.db")))
        self.assertEqual(self.service.requests(), [])

    def test_the_system_is_kept_awake_while_the_upload_runs_and_let_go_on_every_path_out(self):
        cases = [
            # name, service rules, exit code, power requests
            ("done", [], 0, [b"0x80000001", b"0x80000000"]),
            ("failed", [{"match": {"kind": "register"}, "reply": {"status": 403}}], 1,
             [b"0x80000001", b"0x80000000"]),
        ]
        for name, rules, expected, requests in cases:
            with self.subTest(name):
                self.start_service(rules)
                video, _ = self.make_video(100000)
                done = subprocess.run(["wine", self.program.exe, video, self.TITLE, self.TAGS],
                                      cwd=self.program.dir, env=self.traced_environment(),
                                      input=self.DESCRIPTION, capture_output=True,
                                      timeout=e2e.RUN_TIMEOUT)
                self.assertEqual(done.returncode, expected, done.stdout[-1500:])
                self.assertEqual(self.power_requests(done.stderr), requests)
                self.service.stop()
        listed = subprocess.run(["wine", self.program.exe, "--list"], cwd=self.program.dir,
                                env=self.traced_environment(), capture_output=True,
                                timeout=e2e.RUN_TIMEOUT)
        self.assertEqual((listed.returncode, self.power_requests(listed.stderr)), (0, []))

    def test_the_console_title_is_put_back_when_the_upload_ends(self):
        cases = [("done", [], 0),
                 ("failed", [{"match": {"kind": "register"}, "reply": {"status": 403}}], 1)]
        for name, rules, expected in cases:
            with self.subTest(name):
                self.start_service(rules)
                video, _ = self.make_video(100000)
                # cmd's own title command gives the console a title of the user's.
                run = TerminalRun(
                    self, self.program,
                    ["/c", "title Before upload&& reelpost.exe %s Evening %s" % (video, self.TAGS)],
                    self.DESCRIPTION, exe="cmd")
                code, text = run.finish()
                self.assertEqual(code, expected, text[-1500:])
                before = TITLE_SET + b"Before upload\x07"
                shown = meter_titles(text)
                self.assertTrue(shown, text[-1500:])
                self.assertLess(text.index(before), shown[0])
                self.assertGreater(text.rindex(before), shown[-1], text[-800:])
                self.service.stop()


class OutputFailureTest(e2e.UploadTestCase):
    """A list that reaches no reader fails; an upload goes on whatever its output."""

    SINKS = ("full disk", "closed pipe")

    def run_to(self, sink, *args, stdin=b""):
        """Exit code and standard error of a run whose standard output is the sink."""
        if sink == "full disk":
            out = os.open("/dev/full", os.O_WRONLY)
        else:
            read_end, out = os.pipe()
            os.close(read_end)
        try:
            process = subprocess.Popen(
                (["wine", self.program.exe] if e2e.WINDOWS else [self.program.exe]) + list(args),
                cwd=self.program.dir, env=self.program.environment(), stdin=subprocess.PIPE,
                stdout=out, stderr=subprocess.PIPE)
        finally:
            os.close(out)
        _, err = process.communicate(stdin, timeout=e2e.RUN_TIMEOUT)
        return process.returncode, err

    def test_a_list_that_cannot_be_written_fails_and_leaves_the_store(self):
        self.program = e2e.Program(self)
        self.assertEqual(self.program.run("--list")[0], 0)
        with sqlite3.connect(self.program.path("reelpost.db")) as db:
            db.execute("INSERT INTO videos(file, size, md5) VALUES('/v/a.avi', 7, 'ab')")
        db.close()
        with open(self.program.path("reelpost.db"), "rb") as f:
            stored = f.read()
        for sink in self.SINKS:
            with self.subTest(sink):
                self.assertEqual(self.run_to(sink, "--list"), (1, b""))
                with open(self.program.path("reelpost.db"), "rb") as f:
                    self.assertEqual(f.read(), stored)
        code, out, _ = self.program.run("--list")
        listing = LIST_HEADER + b"1 /v/a.avi 7 ab\n\n"
        if e2e.WINDOWS:
            out = out.replace(b"\r\n", b"\n")
        self.assertEqual((code, out), (0, BANNER + listing))

    def test_an_upload_goes_on_whatever_happens_to_its_output(self):
        for sink in self.SINKS:
            with self.subTest(sink):
                service = self.start_service()
                video, md5 = self.make_video(200000)
                code, err = self.run_to(sink, video, self.TITLE, self.TAGS, stdin=self.DESCRIPTION)
                self.assertEqual((code, err), (0, b""))
                self.assertTrue(filecmp.cmp(service.stored_file(md5), video, shallow=False))
                self.assertEqual(self.program.rows(), [])
                service.stop()


if __name__ == "__main__":
    e2e.main()
