"""Shared pieces of the end-to-end tests: the program under test copied into a
temporary directory with its credentials.txt, runs with standard input as a
pipe, the console texts, the progress-line pattern and the database.

Each test script is started as  python3 test_x.py --reelpost PATH [unittest args].
A PATH ending in .exe is the Windows program, run through Wine.
"""

import hashlib
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "upload-service"))

from service_process import ServiceProcess  # noqa: E402,F401

REELPOST = None
# tests/support's failing_reads (Linux), when the test run names it with --failing-reads PATH.
FAILING_READS = None
# The program under test is the Windows build, run through Wine.
WINDOWS = False
USER, PASSWORD = "alice", "s3cret"
# A run of the program on loopback ends within seconds; this only bounds a hang.
RUN_TIMEOUT = 120
# Waits for the program or the service to reach a state.
POLL_TIMEOUT = 60

BANNER = b"Framewick Channel Manager v1.5\n\n"
USAGE = (
    b"Usage:\n"
    b"  reelpost <video> <title> <tags>\n"
    b"  reelpost <video> <title> <tags> < <description file>\n"
    b"  reelpost --continue <continuation id>\n"
    b"  reelpost --list\n"
    b"\n"
    b"Tags: Use a comma seperated list.\n"
    b"\n"
)
LIST_HEADER = b"Continuation ID     File     Size     MD5\n"
# What the fingerprint leaves when standard output is not a console.
LINE_ERASE = b"\r" + b" " * 79 + b"\r\x1b[2K\r    \r"
CREATE_TABLE = (
    'CREATE TABLE "videos"(\n'
    '  "id" INTEGER PRIMARY KEY AUTOINCREMENT,\n'
    '  "file" TEXT NOT NULL,\n'
    '  "size" INTEGER NOT NULL,\n'
    '  "md5" TEXT NOT NULL\n'
    ")"
)
PROGRESS = re.compile(
    rb"\r (\d+)/(\d+) \[(\**)(-*)\] (\d+)%"
    rb" (?:\d+ B/s|\d+(?:\.\d+)? [KMG]B/s)(?:  \d+:\d\d:\d\d:\d\d)? *"
)


def main():
    """Takes --reelpost PATH off the command line and runs the tests."""
    global REELPOST, WINDOWS, FAILING_READS
    args = sys.argv[1:]
    if "--failing-reads" in args:
        i = args.index("--failing-reads")
        FAILING_READS = os.path.abspath(args[i + 1])
        del args[i : i + 2]
    if "--reelpost" in args:
        i = args.index("--reelpost")
        REELPOST = os.path.abspath(args[i + 1])
        del args[i : i + 2]
    REELPOST = REELPOST or os.environ.get("REELPOST")
    if not REELPOST or not os.access(REELPOST, os.X_OK):
        sys.exit("give the program under test with --reelpost PATH")
    WINDOWS = REELPOST.endswith(".exe")
    if WINDOWS:
        # Wine's background programs start with the first Windows program and keep its output
        # pipes open, on which a test would wait: they start here, with none.
        subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
    unittest.main(argv=[sys.argv[0]] + args)


def shown_path(path):
    """An absolute path as the program prints it: under Wine the host's / is drive Z:."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def self_signed_certificate(folder):
    """A certificate for 127.0.0.1, localhost and service.test (the service's name for a proxy,
    see tests/http/servers/squid_fixture.py) that no trust store holds: (cert, key) paths."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:service.test",
         "-keyout", key, "-out", cert],
        check=True, capture_output=True)
    return cert, key


def md5_file(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 22), b""):
            h.update(block)
    return h.hexdigest()


def write_file(path, size, seed=1):
    """A reproducible non-repeating file of the given size."""
    block = hashlib.sha256(b"seed%d" % seed).digest() * 2048  # 64 KiB
    with open(path, "wb") as f:
        left = size
        counter = 0
        while left:
            piece = bytes([counter & 255]) + block[1:]
            f.write(piece[: min(left, len(piece))])
            left -= min(left, len(piece))
            counter += 1
    return path


def progress_lines(text):
    """Splits a run of redrawn progress lines into (position, total, percent).

    Fails when anything else is in the text or a line is inconsistent.
    """
    draws = []
    pos = 0
    while pos < len(text):
        m = PROGRESS.match(text, pos)
        if not m:
            raise AssertionError("not a progress line at %d: %r" % (pos, text[pos : pos + 120]))
        position, total, stars, dashes, percent = (
            int(m.group(1)), int(m.group(2)), m.group(3), m.group(4), int(m.group(5)))
        if percent != position * 100 // total or len(stars) != percent // 4 or len(stars) + len(dashes) != 25:
            raise AssertionError("inconsistent progress line %r" % m.group(0))
        draws.append((position, total, percent))
        pos = m.end()
    return draws


class Program:
    """The program copied into its own directory, with credentials.txt."""

    def __init__(self, testcase, password=PASSWORD):
        self.tmp = tempfile.TemporaryDirectory(prefix="reelpost-e2e-")
        testcase.addCleanup(self.tmp.cleanup)
        self.dir = os.path.realpath(self.tmp.name)
        self.exe = os.path.join(self.dir, "reelpost.exe" if WINDOWS else "reelpost")
        shutil.copy2(REELPOST, self.exe)
        self.write_credentials([USER, password, "v4", "off"])
        self.url = None
        self.testcase = testcase

    def write_credentials(self, lines):
        path = os.path.join(self.dir, "credentials.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)

    def path(self, name):
        return os.path.join(self.dir, name)

    def environment(self):
        env = dict(os.environ)
        # The terminal the harness emulates, whatever the suite was started from.
        env["TERM"] = "xterm"
        env.pop("REELPOST_UPLOAD_URL", None)
        if self.url:
            env["REELPOST_UPLOAD_URL"] = self.url
        return env

    def start(self, *args, stdin=b""):
        """Starts the program; stdin is written and closed unless it is None."""
        process = subprocess.Popen(
            (["wine", self.exe] if WINDOWS else [self.exe]) + list(args),
            cwd=self.dir,
            env=self.environment(),
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.testcase.addCleanup(self._reap, process)
        if stdin is not None:
            try:
                process.stdin.write(stdin)  # fits the pipe: never blocks
                process.stdin.close()
            except BrokenPipeError:
                pass
            process.stdin = None
        return process

    @staticmethod
    def _reap(process):
        if process.poll() is None:
            process.kill()
            process.wait()
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream and not stream.closed:
                stream.close()

    def run(self, *args, stdin=b"", timeout=RUN_TIMEOUT):
        """Runs to the end; returns (exit code, stdout bytes, stderr bytes)."""
        process = self.start(*args, stdin=stdin)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            raise AssertionError("reelpost %s did not end; output %r" % (args, out[-2000:]))
        return process.returncode, out, err

    def rows(self):
        with sqlite3.connect(self.path("reelpost.db")) as db:
            return db.execute('SELECT "id", "file", "size", "md5" FROM "videos"').fetchall()


def wait_for(predicate, what, timeout=POLL_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def start_on_terminal(testcase, program, args, env=None, columns=80, typed_ahead=b""):
    """The program with standard input, output and error on a new pseudo-terminal of `columns`
    by 24, its controlling terminal, as in a shell; `typed_ahead` waits there before it starts.
    Returns the process and the terminal's master end, both taken care of at the test's end."""
    import fcntl
    import pty
    import struct
    import termios
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    testcase.addCleanup(os.close, master)
    os.write(master, typed_ahead)
    process = subprocess.Popen(
        [program.exe] + list(args), cwd=program.dir, env=env or program.environment(),
        stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    testcase.addCleanup(Program._reap, process)
    return process, master


def read_terminal(master, into):
    """Adds every byte the terminal shows to the bytearray `into` until no program has the
    terminal open any more."""
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO: every program of the terminal is gone
            return
        if not data:
            return
        into.extend(data)


def peak_resident_kib(pid):
    """The process's own high-water mark of resident memory; 0 once it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def kill(process):
    process.send_signal(signal.SIGKILL)
    out, _ = process.communicate()
    return out


def header(entry, name):
    """Value of a request header in a log entry (None when absent)."""
    values = [v for k, v in entry["headers"] if k.lower() == name.lower()]
    return values[-1] if values else None


class UploadTestCase(unittest.TestCase):
    """A program directory and a reference service for each test."""

    TITLE = "Evening run"
    TAGS = "running,river"
    DESCRIPTION = b"Along the river\nat dusk.\n"

    def start_service(self, scenario=None, **options):
        self.program = Program(self)
        self.service = ServiceProcess(os.path.join(self.program.dir, "service"), scenario=scenario, **options)
        self.service.start()
        self.addCleanup(self.service.stop)
        self.program.url = self.service.url
        return self.service

    def make_video(self, size, name="clip.avi", seed=1):
        path = write_file(self.program.path(name), size, seed)
        return path, md5_file(path)

    def start_upload(self, video):
        return self.program.start(video, self.TITLE, self.TAGS, stdin=self.DESCRIPTION)

    def upload(self, video):
        return self.program.run(video, self.TITLE, self.TAGS, stdin=self.DESCRIPTION)

    def new_upload_head(self, video, size, md5):
        """Everything a new upload prints up to the continuation ID, when the
        fingerprint's progress lines are taken out."""
        return (
            BANNER
            + b"          Title: " + self.TITLE.encode() + b"\n"
            + b"           Tags: " + self.TAGS.encode() + b"\n"
            + b"    Description: " + self.DESCRIPTION.strip() + b"\n"
            + b"           File: " + video.encode() + b"\n",
            b"           Size: %d\n            MD5: %s\n" % (size, md5.encode()),
        )

    def split_new_upload(self, out, video, size, md5):
        """Checks the output of a new upload up to its continuation ID and
        returns (continuation id, the rest of the output)."""
        summary, measured = self.new_upload_head(video, size, md5)
        self.assertTrue(out.startswith(summary), out[:600])
        rest = out[len(summary):]
        erase = rest.find(LINE_ERASE)
        self.assertGreater(erase, 0, rest[:600])
        draws = progress_lines(rest[:erase])
        self.assertEqual(draws[-1], (size, size, 100))
        rest = rest[erase + len(LINE_ERASE):]
        self.assertTrue(rest.startswith(measured), rest[:300])
        rest = rest[len(measured):]
        m = re.match(rb"Continuation ID: (\d+)\n", rest)
        self.assertIsNotNone(m, rest[:300])
        return int(m.group(1)), rest[m.end():]

    def uploads(self, kind=None):
        """Authenticated requests of the run, optionally of one kind."""
        return [e for e in self.service.requests()
                if e["user"] is not None and (kind is None or e["kind"] == kind)]
