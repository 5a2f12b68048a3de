#!/usr/bin/env python3
"""The description typed and pasted at a real terminal: the program runs from a real shell on a
pseudo-terminal and uploads to the reference service; keys and pastes, with and without
bracketed-paste marks, are written to the terminal as a person's terminal sends them. What the
service received is the description; what the shell runs afterwards shows what was left in the
terminal's input."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import threading
import time
import unittest
import urllib.parse

import reelpost_e2e as e2e

COLUMNS, ROWS = 80, 24
PROMPT = b"Please enter a description. Press Enter/Return thrice when you are done.\r\n"
MARKING_ON, MARKING_OFF = b"\x1b[?2004h", b"\x1b[?2004l"
PASTE_BEGINS, PASTE_ENDS = b"\x1b[200~", b"\x1b[201~"
# A pseudo-terminal takes this much at once; longer input goes in pieces.
PIECE = 1024
STATUS = re.compile(rb"status=(\d+)\r\n")
COMMAND = b"./reelpost clip.avi 'Evening run' running,river"


class Terminal:
    """An interactive shell on a new pseudo-terminal of 80 by 24, its output collected all the
    time. The shell's own line editor leaves paste marking off, so every mark is the program's."""

    def __init__(self, testcase, cwd, env):
        inputrc = os.path.join(cwd, "inputrc")
        with open(inputrc, "w") as f:
            f.write("set enable-bracketed-paste off\n")
        env = dict(env, TERM="xterm", PS1="$ ", INPUTRC=inputrc, HISTFILE="/dev/null", LC_ALL="C.UTF-8")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.stdout_file = os.path.join(cwd, "out.txt")  # where a command may send standard output
        self.output = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        testcase.addCleanup(self.close)
        self.wait_for(b"$ ")

    def _read(self):
        while True:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.5)
                if not ready:
                    continue
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def screen(self, start=0):
        with self.lock:
            return self.output[start:]

    def mark(self):
        with self.lock:
            return len(self.output)

    def wait_for(self, pattern, start=0, timeout=e2e.POLL_TIMEOUT):
        """The first match of a byte pattern in the output from `start` on."""
        deadline = time.monotonic() + timeout
        regex = pattern if isinstance(pattern, re.Pattern) else re.compile(re.escape(pattern))
        found = e2e.wait_for(lambda: regex.search(self.screen(start)) or time.monotonic() > deadline, "", timeout + 1)
        if found is True:
            raise AssertionError("timed out waiting for %r on the terminal: %r" % (pattern, self.screen(start)[-1500:]))
        return found

    def wait_ready(self, start):
        """Waits until the program is ready for the description: its prompt is out (on the
        terminal, or in a file), and it has asked for paste marking, which a program that asks
        for none would never do: then a second more is given."""
        e2e.wait_for(lambda: os.path.exists(self.stdout_file) or PROMPT in self.screen(start), "the prompt")
        try:
            self.wait_for(MARKING_ON, start, timeout=1)
        except AssertionError:
            pass

    def send(self, data):
        for at in range(0, len(data), PIECE):
            os.write(self.fd, data[at : at + PIECE])

    def run(self, command):
        """Types a command line for the shell; returns its exit status once it has ended."""
        start = self.mark()
        self.send(command + b'; echo "status=$?"\r')
        return int(self.wait_for(STATUS, start).group(1))

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.reader.join()


class TypedEntryTest(e2e.UploadTestCase):
    def setUp(self):
        self.start_service()
        self.video, self.md5 = self.make_video(64 * 1024)
        self.terminal = Terminal(self, self.program.dir, self.program.environment())

    def enter(self, keys, command=COMMAND):
        """Starts an upload, waits for the entry to be ready, sends the keys; returns the exit
        status and where the run's output starts."""
        start = self.terminal.mark()
        self.terminal.send(command + b'; echo "status=$?"\r')
        self.terminal.wait_ready(start)
        self.terminal.send(keys)
        status = int(self.terminal.wait_for(STATUS, start).group(1))
        return status, start

    def registered(self):
        """Descriptions the service was sent, in order."""
        return [urllib.parse.parse_qs(e["body"], keep_blank_values=True)["description"][0]
                for e in self.uploads("register")]

    def assert_shell_runs_only_its_own(self, *left_out):
        """The shell runs what is typed for it next, and nothing of what went to the program."""
        self.assertEqual(self.terminal.run(b"echo shell-$((6*7))"), 0)
        self.assertIn(b"shell-42", self.terminal.screen())
        for name in left_out:
            self.assertFalse(os.path.exists(self.program.path(name)), name + " was run by the shell")

    def test_keys_edit_the_line(self):
        cases = [
            ("cursor keys, Home and End", b"wrld\x1b[D\x1b[D\x1b[Do\x1b[F!\x1b[HHello \r\r\r", "Hello world!"),
            ("cursor keys of application mode", b"ac\x1bODb\x1bOF.\x1bOH-\r\r\r", "-abc."),
            ("Delete and word moves", b"one two\x1b[1;5D\x1b[3~T\r\r\r", "one Two"),
            ("backspace takes whole UTF-8 characters",
             "caf\u00e9\u00e9\x7f \u20ac\x7f\x7f!\r\r\r".encode(), "caf\u00e9!"),
            ("unknown keys leave nothing", b"a\x1b[15~b\x1b[1;2Ac\x1bOPd\x1b[24;5~e\x1b\r\r\r", "abcde"),
            ("a line over 4095 bytes stays whole", b"x" * 4500 + b"y\r\r\r", "x" * 4500 + "y"),
            ("end of input on an empty line", b"one\r\x04", "one"),
            ("a tab is text", b"a\tb\r\r\r", "a\tb"),
            ("no key inserts a control byte", b"bell\x16\x07\x16\x1b[2J\x16\r\r\r", "bell"),
        ]
        for name, keys, _ in cases:
            status, start = self.enter(keys)
            self.assertEqual(status, 0, name + ": " + repr(self.terminal.screen(start)[-1500:]))
        self.assertEqual(self.registered(), [description for _, _, description in cases])

    def test_a_paste_is_part_of_the_description_and_never_reaches_the_shell(self):
        cases = [
            ("marked paste with two empty lines, then Enter twice",
             PASTE_BEGINS + b"First part\r\r\rSecond part\rtouch PASTED\r" + PASTE_ENDS + b"\r\r",
             "First part\r\n\r\n\r\nSecond part\r\ntouch PASTED"),
            ("marked paste without a last line end, then Enter three times",
             PASTE_BEGINS + b"one\r\r\rtwo" + PASTE_ENDS + b"\r\r\r", "one\r\n\r\n\r\ntwo"),
            ("marked paste of CR LF lines", PASTE_BEGINS + b"a\r\n\r\n\r\nb\r\n" + PASTE_ENDS + b"\r\r",
             "a\r\n\r\n\r\nb"),
            ("escape sequences and control bytes inside a paste",
             PASTE_BEGINS + b"red\x1b[31m text\x1b]0;title\x07 end\x1b[D\x01\x7f" + PASTE_ENDS + b"\r\r\r",
             "red text end"),
            # A terminal that marks nothing: the third Enter ends the entry, the rest is discarded.
            ("unmarked paste", b"First part\r\r\rtouch PASTED\rtouch PASTED2\r", "First part"),
        ]
        runs = []
        for name, keys, _ in cases:
            status, start = self.enter(keys)
            self.assertEqual(status, 0, name + ": " + repr(self.terminal.screen(start)[-1500:]))
            runs.append((name, self.terminal.screen(start)))
        self.assertEqual(self.registered(), [description for _, _, description in cases])
        self.assert_shell_runs_only_its_own("PASTED", "PASTED2")
        # Marking was asked for once per entry, and switched off again.
        for name, run in runs:
            self.assertEqual(run.count(MARKING_ON), 1, name)
            self.assertGreater(run.rfind(MARKING_OFF), run.rfind(MARKING_ON), name)

    def test_typed_while_the_upload_runs_is_discarded_at_the_end(self):
        self.service.stop()
        self.start_service([{"match": {"kind": "upload"}, "rate": 200000}])
        self.make_video(600 * 1024)
        self.terminal = Terminal(self, self.program.dir, self.program.environment())
        start = self.terminal.mark()
        self.terminal.send(COMMAND + b'; echo "status=$?"\r')
        self.terminal.wait_ready(start)
        self.terminal.send(b"A slow one\r\r\r")
        self.terminal.wait_for(b"Continuation ID: ", start)
        self.terminal.send(b"touch LATE\r")
        status = int(self.terminal.wait_for(STATUS, start).group(1))
        self.assertEqual(status, 0, self.terminal.screen(start)[-1500:])
        self.assert_shell_runs_only_its_own("LATE")

    def test_standard_output_to_a_file_gets_no_echo_and_no_marks(self):
        status, _ = self.enter(b"hello\x1b[D\x1b[DX\r\r\r", COMMAND + b" > out.txt")
        self.assertEqual(status, 0)
        with open(self.program.path("out.txt"), "rb") as f:
            out = f.read()
        self.assertTrue(out.startswith(e2e.BANNER + b"\n" + PROMPT.replace(b"\r\n", b"\n")), out[:300])
        self.assertIn(b"\n    Description: helXlo\n", out)
        self.assertNotIn(b"\x1b[?2004", out)
        self.assertNotIn(b"hello", out)
        self.assertIn(b"helXlo", self.terminal.screen())  # the echo went to the terminal

    def test_an_interrupt_while_typing_ends_the_run_and_puts_the_terminal_back(self):
        self.assertEqual(self.terminal.run(b"stty -g > before.txt"), 0)
        for name, stop, status_wanted in [("Ctrl+C", b"\x03", 130), ("termination", None, 143)]:
            start = self.terminal.mark()
            # An interrupted command ends the shell's whole command line: the status is asked for
            # on a line of its own.
            self.terminal.send(COMMAND + b"\r")
            self.terminal.wait_ready(start)
            self.terminal.send(PASTE_BEGINS + b"half a li")
            if stop is None:
                e2e.wait_for(lambda: self.terminal.screen(start).endswith(b"half a li"), "the echo")
                os.kill(self.running_program(), signal.SIGTERM)
            else:
                self.terminal.send(stop)
            e2e.wait_for(lambda: self.terminal.screen(start).endswith(b"\n$ "), "the shell's prompt")
            self.assertEqual(self.terminal.run(b"(exit $?)"), status_wanted, name)
            run = self.terminal.screen(start)
            self.assertGreater(run.rfind(MARKING_OFF), run.rfind(MARKING_ON), name)
            self.assertEqual(self.terminal.run(b"stty -g > after.txt"), 0)
            with open(self.program.path("before.txt")) as before, open(self.program.path("after.txt")) as after:
                self.assertEqual(after.read(), before.read(), name + ": terminal modes changed")
        self.assertEqual(self.uploads(), [])
        self.assertFalse(os.path.exists(self.program.path("reelpost.db")) and self.program.rows())

    def test_a_stop_while_typing_puts_the_terminal_back_until_the_entry_goes_on(self):
        self.assertEqual(self.terminal.run(b"stty -g > before.txt"), 0)
        start = self.terminal.mark()
        self.terminal.send(COMMAND + b"\r")
        self.terminal.wait_ready(start)
        self.terminal.send(b"first half")
        e2e.wait_for(lambda: self.terminal.screen(start).endswith(b"first half"), "the echo")
        self.terminal.send(b"\x1a")
        self.terminal.wait_for(b"Stopped", start)
        stopped = self.terminal.screen(start)
        self.assertGreater(stopped.rfind(MARKING_OFF), stopped.rfind(MARKING_ON))
        self.assertEqual(self.terminal.run(b"stty -g > stopped.txt"), 0)
        with open(self.program.path("before.txt")) as before, open(self.program.path("stopped.txt")) as then:
            self.assertEqual(then.read(), before.read(), "terminal modes while stopped")
        going_on = self.terminal.mark()
        self.terminal.send(b"fg\r")
        self.terminal.wait_for(MARKING_ON, going_on)
        self.terminal.wait_for(b"first half", going_on)  # the line is drawn again
        self.terminal.send(b" and the rest\r\r\r")
        # Whatever is typed before the program ends is not for the shell: the status is asked for
        # once the shell's prompt is back.
        e2e.wait_for(lambda: b"Continuation ID" in self.terminal.screen(going_on)
                     and self.terminal.screen(going_on).endswith(b"$ "), "the shell's prompt")
        self.assertEqual(self.terminal.run(b"(exit $?)"), 0, self.terminal.screen(start)[-1500:])
        self.assertEqual(self.registered(), ["first half and the rest"])

    def running_program(self):
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == self.program.exe:
                    return int(entry)
            except OSError:
                pass
        raise AssertionError("the program is not running")


class DirectEntryTest(e2e.UploadTestCase):
    """The program alone on a new pseudo-terminal, its controlling terminal, with keys written
    before it starts (typed ahead, while the terminal is in its ordinary line mode) or while it
    runs; every byte it draws is read all the time, and its memory watched."""

    MIB = 1 << 20
    REFUSED = b"Runtime error: Description exceeds 5000 characters, or contains < or >"

    def setUp(self):
        self.start_service()
        self.make_video(64 * 1024)

    def run_on_terminal(self, typed_ahead=b"", keys=b"", after=PROMPT):
        """Exit code, every byte drawn, peak resident KiB, and seconds from the end of `keys`
        (written once `after` shows) to the program's end."""
        env = dict(self.program.environment(), LC_ALL="C.UTF-8")
        process, master = e2e.start_on_terminal(self, self.program, ["clip.avi", self.TITLE, self.TAGS], env,
                                                COLUMNS, typed_ahead)
        drawn = bytearray()
        reader = threading.Thread(target=e2e.read_terminal, args=(master, drawn), daemon=True)
        reader.start()
        peak = [0]
        written = [None]

        def write():
            e2e.wait_for(lambda: after in drawn or process.poll() is not None, "the prompt")
            for at in range(0, len(keys), 65536):
                os.write(master, keys[at:at + 65536])
            written[0] = time.monotonic()

        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        deadline = time.monotonic() + e2e.RUN_TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            peak[0] = max(peak[0], e2e.peak_resident_kib(process.pid))
            time.sleep(0.01)
        if process.poll() is None:
            process.kill()
        code = process.wait()
        ended = time.monotonic()
        writer.join(10)
        reader.join(10)
        shown = bytes(drawn)
        return code, shown, peak[0], ended - (written[0] or ended)

    def registered(self):
        return [urllib.parse.parse_qs(e["body"], keep_blank_values=True)["description"][0]
                for e in self.uploads("register")]

    def test_keys_typed_ahead_of_the_entry_mean_what_they_would_a_moment_later(self):
        cases = [
            ("a line, then the end of input", b"first line\r\x04", "first line"),
            ("lines and the three presses of Enter", b"one\rtwo\r\r\r", "one\r\ntwo"),
            ("a line begun, finished once the entry runs", b"half a", "half a line"),
        ]
        for name, ahead, description in cases:
            with self.subTest(name):
                keys = b" line\r\r\r" if ahead == b"half a" else b""
                code, shown, _, _ = self.run_on_terminal(ahead, keys)
                self.assertEqual(code, 0, shown[-1500:])
                self.assertEqual(self.registered()[-1], description)

    def test_a_paste_past_the_limit_is_read_to_its_end_without_being_kept_or_drawn(self):
        small = PASTE_BEGINS + b"x" * 6000 + PASTE_ENDS + b"\r\r\r"
        code, shown, normal_peak, _ = self.run_on_terminal(keys=small)
        self.assertEqual(code, 1, shown[-1500:])
        cases = [
            ("one line of 10 MiB", PASTE_BEGINS + b"y" * (10 * self.MIB) + PASTE_ENDS + b"\r\r\r"),
            ("10 MiB of short lines", PASTE_BEGINS + b"a short line\r" * (10 * self.MIB // 13) + PASTE_ENDS
             + b"\r\r\r"),
            ("10 MiB of blanks after the text, then more text",
             PASTE_BEGINS + b"t" + b" " * (10 * self.MIB) + b"u" + PASTE_ENDS + b"\r\r\r"),
        ]
        for name, keys in cases:
            with self.subTest(name):
                code, shown, peak, after_paste = self.run_on_terminal(keys=keys)
                print("\n%s: exit %d, %d bytes drawn, peak %d KiB (a 6000-byte paste: %d KiB), "
                      "ended %.2f s after the paste" % (name, code, len(shown), peak, normal_peak, after_paste))
                self.assertEqual(code, 1, shown[-1500:])
                self.assertIn(self.REFUSED, shown)
                # What is shown is the first 5000 characters and the program's own lines.
                self.assertLess(len(shown), 64 * 1024, shown[-1500:])
                self.assertLessEqual(peak, normal_peak + 4096)
        self.assertEqual(self.uploads(), [])

    def test_a_long_line_of_blanks_after_the_text_is_still_trimmed(self):
        keys = PASTE_BEGINS + b"kept" + b" " * (2 * self.MIB) + PASTE_ENDS + b"\r\r\r"
        code, shown, _, _ = self.run_on_terminal(keys=keys)
        self.assertEqual(code, 0, shown[-1500:])
        self.assertEqual(self.registered(), ["kept"])


if __name__ == "__main__":
    e2e.main()
