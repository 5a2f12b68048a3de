#!/usr/bin/env python3
"""The real program with its output on a real pseudo-terminal, as a person sees it: a small
terminal emulator reads the screen at 80, 40 and 20 columns while a throttled upload runs, as
the window is resized (TIOCSWINSZ, which sends SIGWINCH), and after the program ended. The
Windows program runs through Wine, whose console takes the terminal's size.

Run with REELPOST_SHOW_SCREENS=1 in the environment to print the screens taken."""

import fcntl
import os
import re
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

import reelpost_e2e as e2e

try:
    import pyte
except ImportError:  # an interpreter of its own, beside Debian's python3-pyte
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

ROWS = 50
SIZE = 16 << 20
# About five seconds of upload, long enough to look at the screen and resize it; the service's
# small receive buffer keeps the program's view of the progress close to the service's.
RATE = 3 << 20
RECEIVE_BUFFER = ("--receive-buffer", "65536")
# A meter row as the terminal shows it, fitted: the phase, the counts (exact, or in a unit), then
# what fits of bar, percentage, speed and time left, and nothing after. Every figure is whole.
PHASE = r"(?: (?P<phase>Checking the file|Uploading|Waiting for the service|Waiting|Uploaded))?"
COUNTS = r"(?: (?P<held>\d+)/(?P<total>\d+)| \d+(?:\.\d+)?/\d+(?:\.\d+)? (?:B|KiB|MiB|GiB))?"
SPEED = r"(?: (?P<speed>\d+(?:\.\d+)?) (?P<unit>[KMG]?)B/s)?"
LEFT = r"(?: (?:(?P<days>\d+) d )?(?P<h>\d+):(?P<m>\d\d):(?P<s>\d\d) left)?"
METER = re.compile("^" + PHASE + COUNTS + r"(?: \[\**-*\])?(?: (?P<percent>\d+)%)?" + SPEED + LEFT + "$")
UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}


def speed_of(row):
    """The speed a meter row shows in bytes per second, or None."""
    m = METER.match(row)
    return float(m.group("speed")) * UNITS[m.group("unit")] if m and m.group("speed") else None


def time_left_of(row):
    """The time left a meter row shows in seconds, or None."""
    m = METER.match(row)
    if not m or m.group("h") is None:
        return None
    return int(m.group("days") or 0) * 86400 + int(m.group("h")) * 3600 + int(m.group("m")) * 60 + int(m.group("s"))


def set_size(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, columns, 0, 0))


class Terminal:
    """A pseudo-terminal whose master side feeds a screen of the given width."""

    def __init__(self, columns):
        self.master, self.slave = os.openpty()
        set_size(self.slave, columns)
        self.screen = pyte.Screen(columns, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.stream.feed(data)

    def resize(self, columns):
        with self.lock:
            self.screen.resize(ROWS, columns)
            set_size(self.master, columns)

    def rows(self):
        """The screen's rows without trailing blanks, down to the last one written."""
        with self.lock:
            rows = [line.rstrip() for line in self.screen.display]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def cursor(self):
        with self.lock:
            return self.screen.cursor.y, self.screen.cursor.x

    def snapshot(self):
        """The rows and the cursor as one reading."""
        with self.lock:
            rows = [line.rstrip() for line in self.screen.display]
            cursor = self.screen.cursor.y, self.screen.cursor.x
        while rows and not rows[-1]:
            rows.pop()
        return rows, cursor

    def close(self):
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


class TerminalCase(e2e.UploadTestCase):
    """The program on a terminal of its own, and readings of its screen."""

    def start_on_terminal(self, columns, rules, size=SIZE):
        """The program on a new terminal that is its controlling one, the description piped."""
        self.start_service(rules, extra=RECEIVE_BUFFER)
        self.video, self.md5 = self.make_video(size)
        self.terminal = Terminal(columns)
        self.addCleanup(self.terminal.close)
        slave = self.terminal.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        process = subprocess.Popen(
            (["wine"] if e2e.WINDOWS else []) + [self.program.exe, self.video, self.TITLE, self.TAGS],
            cwd=self.program.dir,
            env=self.program.environment(), stdin=subprocess.PIPE, stdout=slave, stderr=slave,
            preexec_fn=controlling_terminal)
        self.addCleanup(self.program._reap, process)
        process.stdin.write(self.DESCRIPTION)
        process.stdin.close()
        process.stdin = None
        return process

    def held(self):
        part = self.service.partial_file(self.md5)
        return os.path.getsize(part) if os.path.exists(part) else 0

    def wait_until_held(self, size):
        e2e.wait_for(lambda: self.held() >= size, "%d bytes at the service" % size)
        time.sleep(0.3)  # a redraw or two after it

    def finish(self, process):
        process.wait(timeout=e2e.RUN_TIMEOUT)
        time.sleep(0.3)  # the last bytes through the terminal
        self.assertEqual(process.returncode, 0, "\n".join(self.terminal.rows()))

    def show(self, what, rows):
        if os.environ.get("REELPOST_SHOW_SCREENS"):
            width = self.terminal.screen.columns
            print("\n--- %s, %d columns ---\n%s\n%s" % (what, width, "\n".join(rows), "-" * width))

    def check_meter(self, rows, columns, percent=None, stray=0):
        """The last row that holds a piece of the meter shows it whole within the width; no other
        row holds a piece of one, but for `stray` rows right above it. Returns its row."""
        meters = [i for i, row in enumerate(rows) if re.search(r"\d%|B/s|/\d", row)]
        self.assertTrue(meters, "\n".join(rows))
        self.assertLessEqual(len(meters), 1 + stray, "\n".join(rows))
        self.assertEqual(meters, list(range(meters[-1] - len(meters) + 1, meters[-1] + 1)), "\n".join(rows))
        row = rows[meters[-1]]
        self.assertRegex(row, METER)
        self.assertLessEqual(len(row), columns - 1, row)
        if percent is not None:
            self.assertIn(" %d%%" % percent, row)
        return meters[-1]

    def check_said_complete(self, rows, at):
        """Below the last meter line, on rows of its own, the line that says the upload is
        complete; the shell's prompt starts below that."""
        said = " ".join(rows[at + 1:])
        self.assertRegex(said, r"^Upload complete: 16\.0 MiB \(%d bytes\) sent in \d" % SIZE, "\n".join(rows))
        self.assertEqual(self.terminal.cursor(), (len(rows), 0))

    def between_redraws(self, columns, stray=0):
        """The screen while an upload runs, with the row of its meter and the cursor's row, as it
        stands between two redraws: a reading taken while a redraw is still arriving (Wine's
        console writes one in several pieces) is taken again, for up to a second."""
        deadline = time.monotonic() + 1.0
        while True:
            rows, cursor = self.terminal.snapshot()
            at = self.check_meter(rows, columns, stray=stray)
            if cursor[0] == at or time.monotonic() > deadline:
                return rows, at, cursor[0]
            time.sleep(0.02)



class TerminalScreenTest(TerminalCase):
    def check_width(self, columns):
        process = self.start_on_terminal(columns, [{"match": {"kind": "upload"}, "rate": RATE}])
        self.wait_until_held(SIZE // 3)
        during, at, cursor_row = self.between_redraws(columns)
        self.show("during the upload", during)
        self.assertEqual(cursor_row, at)
        self.finish(process)
        after = self.terminal.rows()
        self.show("after the upload", after)
        at = self.check_meter(after, columns)
        if columns >= 24:
            self.assertIn(" 100%", after[at])
        self.check_said_complete(after, at)

    # One case per width, so that the three uploads run side by side.
    def test_the_meter_fits_80_columns_and_the_prompt_gets_its_own_row(self):
        self.check_width(80)

    def test_the_meter_fits_40_columns_and_the_prompt_gets_its_own_row(self):
        self.check_width(40)

    def test_the_meter_fits_20_columns_and_the_prompt_gets_its_own_row(self):
        self.check_width(20)

    def test_a_resized_window_gets_a_line_of_its_new_width(self):
        if e2e.WINDOWS:
            self.skipTest("Wine's console keeps the size it started with when its terminal is resized")
        process = self.start_on_terminal(80, [{"match": {"kind": "upload"}, "rate": RATE}])
        self.wait_until_held(SIZE // 5)
        self.check_meter(self.terminal.rows(), 80)
        # A redraw on its way when the window narrows still has the old width and wraps once;
        # the row the window cut short stays above the meter too.
        for columns, part, stray in ((40, 2, 2), (20, 3, 4)):
            self.terminal.resize(columns)
            self.wait_until_held(SIZE * part // 5)
            rows, at, cursor_row = self.between_redraws(columns, stray=stray)
            self.show("resized mid-upload", rows)
            self.assertEqual(cursor_row, at)
        self.finish(process)
        self.check_meter(self.terminal.rows(), 20, stray=4)

    def test_a_message_after_the_meter_gets_its_own_row(self):
        # The whole body refused as out of space, then sent again.
        process = self.start_on_terminal(80, [
            {"match": {"kind": "upload"}, "accept_body": True,
             "reply": {"status": 413, "headers": {"Retry-After": "1"}}},
            {"match": {"kind": "upload", "nth": 2}, "rate": RATE},
        ])
        self.finish(process)
        rows = self.terminal.rows()
        self.show("after a refusal and a new attempt", rows)
        message = [i for i, r in enumerate(rows) if "out of space" in r]
        self.assertEqual(len(message), 1, "\n".join(rows))
        self.assertEqual(rows[message[0]], "Server currently out of space, retrying in 1 seconds...")
        self.check_meter(rows[:message[0]], 80, percent=100)
        at = self.check_meter(rows[message[0] + 1:], 80, percent=100)
        self.check_said_complete(rows, message[0] + 1 + at)


class TerminalFiguresTest(TerminalCase):
    """The figures on the screen held to the service's own record: the bytes it holds (its part
    file) and the rate it took them at (its log)."""

    def needs_the_backlog(self):
        if e2e.WINDOWS:
            self.skipTest("Wine answers no SIO_TCP_INFO: the program there counts the bytes it handed "
                          "to its socket, whose send buffer Linux keeps growing for seconds")

    def test_speed_and_time_left_follow_the_rate_the_service_receives(self):
        self.needs_the_backlog()
        rate, size = 2000000, 20000000
        process = self.start_on_terminal(80, [{"match": {"kind": "upload"}, "rate": rate}], size=size)
        e2e.wait_for(lambda: any(r.startswith(" Uploading") for r in self.terminal.rows()), "the meter")
        appeared = time.monotonic()
        rows, at, _ = self.between_redraws(80)
        self.show("as the meter appears", rows)
        self.assertIsNone(speed_of(rows[at]), "a speed before any is known: " + rows[at])
        readings = []
        for second in (3, 5, 8):
            time.sleep(max(0, appeared + second - time.monotonic()))
            before = self.held()
            rows, at, _ = self.between_redraws(80)
            after = self.held()
            readings.append((second, rows[at], after))
            self.show("%d s after the meter appeared" % second, rows)
            # The bytes shown are those the service took, give or take what its system holds
            # for it unread (its receive buffer), not those the program handed to its own; the
            # redraw shown may be up to a second old (a slow console's are paced further apart).
            shown = int(METER.match(rows[at]).group("held"))
            self.assertLessEqual(shown, after + 4 * int(RECEIVE_BUFFER[1]), rows[at])
            self.assertGreaterEqual(shown, before - rate, rows[at])
        self.finish(process)
        upload = self.uploads("upload")[-1]
        received = upload["body_length"] / upload["elapsed"]
        for second, row, held in readings:
            note = "%d s: %s, the service took %.0f B/s" % (second, row, received)
            speed = speed_of(row)
            self.assertIsNotNone(speed, note)
            self.assertLess(abs(speed - received), 0.25 * received, note)
            left = time_left_of(row)
            self.assertIsNotNone(left, note)
            self.assertLess(abs(left - (size - held) / received), 0.25 * (size - held) / received + 1, note)
        if os.environ.get("REELPOST_SHOW_SCREENS"):
            print("service: %d bytes in %.2f s, %.0f B/s" % (upload["body_length"], upload["elapsed"], received))

    def test_the_meter_reaches_100_percent_when_the_service_holds_the_file_then_waits(self):
        self.needs_the_backlog()
        size = 6000000
        process = self.start_on_terminal(80, [{"match": {"kind": "upload"}, "rate": 2000000,
                                               "answer_delay": 2}], size=size)
        waiting = None
        while process.poll() is None and waiting is None:
            rows, _ = self.terminal.snapshot()
            held = self.held()
            meters = [r for r in rows if METER.match(r) and "%" in r and not r.startswith(" Checking")]
            if meters and " 100%" in meters[-1]:
                # Read after the screen: the service held at least this much when it was drawn.
                self.assertEqual(held, size, meters[-1])
                waiting = rows
            time.sleep(0.05)
        self.assertIsNotNone(waiting, "the meter never showed 100 %")
        self.show("the service holds every byte", waiting)
        time.sleep(0.5)
        rows, at, _ = self.between_redraws(80)
        self.assertEqual(rows[at], " Waiting for the service %d/%d [%s] 100%%" % (size, size, "*" * 25))
        self.assertEqual(self.terminal.screen.title, "Waiting for the service - clip.avi")
        self.finish(process)
        rows = self.terminal.rows()
        self.show("the answer came", rows)
        meters = [r for r in rows if r.startswith(" Uploaded ")]
        self.assertEqual(len(meters), 1, "\n".join(rows))
        self.assertTrue(meters[0].startswith(" Uploaded %d/%d [" % (size, size)), meters[0])

    def test_the_title_shows_a_wait_and_then_the_upload_again(self):
        process = self.start_on_terminal(80, [
            {"match": {"kind": "upload"}, "accept_body": True,
             "reply": {"status": 413, "headers": {"Retry-After": "2"}}},
            {"match": {"kind": "upload", "nth": 2}, "rate": RATE},
        ])
        e2e.wait_for(lambda: "out of space" in "\n".join(self.terminal.rows()), "the wait")
        self.assertEqual(self.terminal.screen.title, "Retrying in 2 s - clip.avi")
        e2e.wait_for(lambda: re.fullmatch(r"Uploading \d+% - clip\.avi", self.terminal.screen.title),
                     "the new attempt's title")
        self.finish(process)

    def test_the_title_names_each_phase_as_it_runs(self):
        process = self.start_on_terminal(80, [
            {"match": {"kind": "register"}, "delay": 1.5},
            {"match": {"kind": "status"}, "delay": 1.5},
            {"match": {"kind": "upload"}, "rate": RATE, "answer_delay": 1},
        ])
        titles = []
        while process.poll() is None:
            title = re.sub(r"\d+%", "N%", self.terminal.screen.title)
            if not titles or titles[-1] != title:
                titles.append(title)
            time.sleep(0.02)
        self.finish(process)
        # The file check is too quick to be caught for sure; every later phase is.
        self.assertEqual([t for t in titles if t and not t.startswith("Checking the file")][:4],
                         ["Registering the upload - clip.avi", "Uploading - clip.avi",
                          "Uploading N% - clip.avi", "Waiting for the service - clip.avi"], titles)


class NarrowLargeTest(TerminalCase):
    # Measures 6 GiB of a sparse file: several seconds on any machine.
    ctest_labels = ("slow",)

    def test_a_6_gib_upload_in_20_columns_shows_only_whole_figures(self):
        size = 6 << 30
        last_held = size - (2 << 20) - 1
        # The service claims all but the last 2 MiB, so that only those cross the loopback.
        self.start_service([
            {"match": {"kind": "status", "nth": 1},
             "reply": {"status": 308, "headers": {"Range": "bytes=0-%d" % last_held}}},
            {"match": {"kind": "upload"}, "accept_body": True, "reply": {"status": 201}},
        ], extra=RECEIVE_BUFFER)
        self.terminal = Terminal(20)
        self.addCleanup(self.terminal.close)
        video = self.program.path("huge.avi")
        with open(video, "wb") as f:
            f.truncate(size)
        self.addCleanup(os.remove, video)
        slave = self.terminal.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        process = subprocess.Popen(
            (["wine"] if e2e.WINDOWS else []) + [self.program.exe, video, self.TITLE, self.TAGS],
            cwd=self.program.dir, env=self.program.environment(), stdin=subprocess.PIPE,
            stdout=slave, stderr=slave, preexec_fn=controlling_terminal)
        self.addCleanup(self.program._reap, process)
        process.stdin.write(self.DESCRIPTION)
        process.stdin.close()
        process.stdin = None
        seen = set()
        ended = False
        while not ended:
            ended = process.poll() is not None
            if ended:
                time.sleep(0.3)  # the last bytes through the terminal
            rows, _ = self.terminal.snapshot()
            done = [i for i, r in enumerate(rows) if r.startswith("Upload complete")]
            # Meter rows, not those of the line that says the upload is complete.
            for row in rows[:done[0]] if done else rows:
                if not re.search(r"\d%|B/s|/\d|GiB", row):
                    continue
                m = METER.match(row)
                self.assertIsNotNone(m, row)
                self.assertLessEqual(len(row), 19, row)
                # Counts shown exactly are the whole numbers; in a unit they end in it.
                if m.group("total") is not None:
                    self.assertEqual(int(m.group("total")), size, row)
                elif "/" in row:
                    self.assertRegex(row, r"/6\.00 GiB", row)
                seen.add(row)
            time.sleep(0.1)
        self.assertEqual(process.returncode, 0, "\n".join(self.terminal.rows()))
        self.show("the last screen", self.terminal.rows())
        self.assertIn(" 6.00/6.00 GiB 100%", seen)


if __name__ == "__main__":
    e2e.main()
