#!/usr/bin/env python3
"""The general bound, against hostile services, files and input: the real program
runs against each scenario of one table for a few seconds (the harness ends it
then), and whatever the scenario does, the program sends at most a few requests
per second on average, prints at most a few lines per second, shows no control
byte of anyone else on the terminal, and its peak memory stays within a few MiB
of a normal upload. Scenarios run side by side to keep the whole test short, in
families (see family()) that are separate CTest entries."""

import concurrent.futures
import hashlib
import os
import re
import socket
import sqlite3
import subprocess
import threading
import time
import unittest

import reelpost_e2e as e2e

# How long each scenario runs before the harness ends the program.
WINDOW = 5.0
# Scenarios running at once; each is a program and a service process. A family of scenarios
# that all wait out the window (the 413 waits, with the normal upload) fits in one round.
PARALLEL = 8
# A request counts once with the digest challenge round before it.
MOST_REQUESTS_PER_SECOND = 3
# The summary and a failure report, printed once, fit in this too.
MOST_LINES_PER_SECOND = 5
# Peak memory beyond the normal upload's (KiB).
MEMORY_MARGIN_KIB = 4096
VIDEO_SIZE = 256 * 1024
# The fingerprint reads in pieces of the file's size up to this; a larger video needs no more.
FINGERPRINT_PIECE = 128 << 10
POLL = 0.02

RETRY_AFTER_FLOOD = {"match": {"kind": "status"}, "times": 0}
# Control bytes that act on a terminal: C0 but TAB, LF and CR; DEL; C1 raw or in UTF-8.
# Characters that draw nothing yet reorder or hide the text around them: bidirectional controls,
# line and paragraph separators, zero-width characters.
CONTROL = re.compile(rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]|(?<![\xc2-\xf4])[\x80-\x9f]"
                     rb"|\xd8\x9c|\xe1\xa0\x8e|\xe2\x80[\x8b-\x8f\xa8-\xae]|\xe2\x81[\xa0-\xaf]|\xef\xbb\xbf")


def out_of_space(retry_after):
    return dict(RETRY_AFTER_FLOOD, reply={"status": 413, "headers": {"Retry-After": retry_after}})


def cut_every(kind, after):
    return {"match": {"kind": kind}, "times": 0, "drop_after": after}


def challenge_with(kind, headers):
    """Every digest challenge to a request of that kind carries these headers."""
    return {"challenge": True, "match": {"kind": kind}, "times": 0, "headers": headers}


class Case:
    def __init__(self, name, rules=None, expect=(), code=None, service=True, stdin=b"A run.\n",
                 video="file", credentials=None, during=None, kept_row=None, size=VIDEO_SIZE,
                 most_cookies=None, args=None, stored=(), nothing_sent=False, second=None,
                 failing_read=None, proxy=False, lock_link=False):
        self.name = name
        self.rules = rules
        self.expect = list(expect)  # byte strings the output must hold
        self.code = code  # exit code, or None when the harness may end the program
        self.service = service
        self.stdin = stdin  # bytes, or a path to read standard input from
        self.video = video  # "file", "fifo", "sparse" (holes only) or the path of a system file
        self.credentials = credentials  # None, bytes, "fifo", or a path to link to
        self.during = during  # called with the run while the program runs; True when done
        self.kept_row = kept_row
        self.size = size
        self.most_cookies = most_cookies  # bound on the cookies of one request the service sees
        self.args = args  # the command line after the program, when it is no new upload
        self.stored = list(stored)  # (file, size, md5) rows in reelpost.db before the run
        self.nothing_sent = nothing_sent  # no request reaches the service, no row is stored
        self.second = second  # (exit code, output) of the second run a `during` starts
        # (pass, offset): the video's reads fail with EIO from offset on in that pass over it
        self.failing_read = failing_read
        self.proxy = proxy  # every proxy variable names a proxy that takes connections, never answers
        self.lock_link = lock_link  # reelpost.db.lock is a link to a file that does not exist


def shrink_once_sending(run):
    """Cuts the video short once the service holds some of it, long before the session has read
    it all."""
    part = run.service.partial_file(run.md5)
    if os.path.exists(part) and os.path.getsize(part) > 0:
        os.truncate(run.video, 1 << 20)
        return True
    return False


def cut_while_measured(run):
    """Cuts the video to 1 MiB once the fingerprint has drawn its first block, long before it has
    read the whole file."""
    if b"\r " in b"".join(run.chunks):
        os.truncate(run.video, 1 << 20)
        return True
    return False


def second_run_once_registered(run):
    """Runs `--continue 1` to its end once the first run has shown that ID, while it sends."""
    if b"Continuation ID: 1\n" in b"".join(run.chunks):
        code, out, _ = run.program.run("--continue", "1", timeout=WINDOW)
        run.second = (code, out)
        return True
    return False


# sysfs gives every attribute the size of a page and delivers a few bytes.
SYSFS_FILE = "/sys/devices/system/cpu/online"


def md5_of_bytes_read(path):
    """The digest of what a read of the file delivers; zeros where there is no such file."""
    try:
        with open(path, "rb") as f:
            return hashlib.md5(f.read()).hexdigest()
    except OSError:
        return "0" * 32


SYSFS_MD5 = md5_of_bytes_read(SYSFS_FILE)


# Standard input that is no plain file: the harness makes it and feeds it while the program runs.
FIRST_PART, SECOND_PART = b"First half, ", b"second half.\n"
TYPED_LINE = b"Typed on a non-blocking terminal"
# The first part is read at once; the second comes this long after the start.
SECOND_PART_AFTER = 1.0


def second_part_later(run):
    """Writes the rest of a non-blocking pipe's description, then closes the pipe."""
    if time.monotonic() - run.started < SECOND_PART_AFTER:
        return False
    os.write(run.feed, SECOND_PART)
    os.close(run.feed)
    run.feed = None
    return True


def typed_later(run):
    """Types the description and three presses of Enter on a non-blocking terminal."""
    if time.monotonic() - run.started < SECOND_PART_AFTER:
        return False
    os.write(run.feed, TYPED_LINE + b"\r\r\r")
    return True


class InputDescriptor:
    """Standard input as a bare descriptor (a directory, a pipe or a terminal, non-blocking or
    not), with the harness's own end of it kept on the run."""

    def __init__(self, run, kind):
        self.fd = None
        if kind == "directory":
            self.fd = os.open(run.program.dir, os.O_RDONLY | os.O_DIRECTORY)
            return
        if kind == "non-blocking pipe":
            self.fd, run.feed = os.pipe()
            os.write(run.feed, FIRST_PART)
        else:
            run.feed, self.fd = os.openpty()
            run.testcase.addCleanup(os.close, run.feed)
        os.set_blocking(self.fd, False)

    def fileno(self):
        return self.fd

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)


CONTROL_BODY = "\u001b]52;c;ZXZpbA==\u0007\u001b[2J\u009b31m gone"
# Each answer sets 60 cookies never set before, more than the jar keeps for one host: without a
# bound the Cookie header grows by 60 cookies a request until no server takes it.
PILING_COOKIES = ["c{n}x%02d=%s; Path=/" % (i, "v" * 100) for i in range(60)]
MOST_COOKIES_PER_HOST = 50
# A stored name and digest that would draw a second row of the list, or write over the start of
# the File: line, if their line ends reached the terminal.
FORGED_NAME = "/videos/a.avi 1 0123456789abcdef0123456789abcdef\n2 /videos/b.avi"
FORGED_MD5 = "0123456789abcdef0123456789abcdef\rFile: /videos/c.avi"
# A stored name whose right-to-left override shows "eexe.bin", with a line separator and
# zero-width characters hidden in it.
HIDING_NAME = "/videos/e\u202enib.exe\u2028x\u200b\u200d\u2060\u2066"
HIDING_SHOWN = b"/videos/e\\u202enib.exe\\u2028x\\u200b\\u200d\\u2060\\u2066"
STALE = 'Digest realm="Framewick Upload", qop="auth", algorithm=MD5, nonce="0123", opaque="x", stale=true'

CASES = [
    Case("normal upload", [{"match": {"kind": "upload"}, "rate": 300000}], code=0),
    Case("413 Retry-After 0", [out_of_space("0")], [b"retrying in 1 seconds...\n"]),
    Case("413 Retry-After negative", [out_of_space("-5")], [b"retrying in 1 seconds...\n"]),
    Case("413 Retry-After a date", [out_of_space("Wed, 21 Oct 2026 07:28:00 GMT")], [b"retrying in 1 seconds...\n"]),
    Case("413 Retry-After not a number", [out_of_space("soon")], [b"retrying in 1 seconds...\n"]),
    Case("413 Retry-After 10^14", [out_of_space("100000000000000")], [b"retrying in 3600 seconds...\n"]),
    Case("413 Retry-After 2^64-1", [out_of_space("18446744073709551615")], [b"retrying in 3600 seconds...\n"]),
    Case("every registration cut", [cut_every("register", 0)]),
    Case("every status question cut", [cut_every("status", 0)]),
    Case("every upload cut at once", [cut_every("upload", 0)]),
    Case("every upload cut after a byte", [cut_every("upload", 1)]),
    Case("service down", service=False),
    Case("script engine down", [{"match": {"kind": "register"}, "times": 0, "reply": {"status": 500}}],
         [b"Apache available but PHP is not, retrying in 30 seconds...\n"]),
    # The digest challenge before each answer carries headers that would change what the answer
    # means, had they been read with it.
    Case("Range on the status question's challenge",
         [challenge_with("status", {"Range": "bytes=0-131071"})], code=0),
    Case("Warning on the challenge of a final 500",
         [challenge_with("register", {"Warning": "199 - fine"}),
          {"match": {"kind": "register"}, "times": 0, "reply": {"status": 500}}],
         [b"Apache available but PHP is not, retrying in 30 seconds...\n"]),
    Case("Retry-After on the challenge of a final 413",
         [challenge_with("status", {"Retry-After": "1"}),
          {"match": {"kind": "status"}, "times": 0, "reply": {"status": 413}}],
         [b"Runtime error: Upload failed, 413\n", b"Retry-After: 1\r\n"], code=1),
    Case("script engine type on the challenge of a final 200",
         [challenge_with("register", {"Content-Type": "application/x-httpd-php5-cgi"}),
          {"match": {"kind": "register"}, "times": 0, "reply": {"status": 200}}],
         [b"Runtime error: Register upload failed, 200\n"], code=1),
    Case("control sequences in a refusal",
         [{"match": {"kind": "register"},
           "reply": {"status": 403, "headers": {"X-Title": "\u001b]0;owned\u0007\u009b"}, "body": CONTROL_BODY}}],
         [b"X-Title: \\x1b]0;owned\\x07\\x9b\r\n", b"\\x1b]52;c;ZXZpbA==\\x07\\x1b[2J\\xc2\\x9b31m gone"], code=1),
    Case("endless body on a refusal",
         [{"match": {"kind": "register"}, "reply": {"status": 403, "body": "x" * 1024, "repeat": 4000000}}],
         [b" more bytes of the body left out]\n"], code=1),
    Case("endless body on the final 201",
         [{"match": {"kind": "upload"}, "accept_body": True,
           "reply": {"status": 201, "body": "y" * 1024, "repeat": 4000000}}], code=0),
    Case("stale digest on every answer",
         [{"match": {"kind": "register"}, "times": 0,
           "reply": {"status": 401, "headers": {"WWW-Authenticate": STALE}}}]),
    # Still asking when the harness ends it: every request keeps being answered.
    Case("new cookies on every answer", [dict(out_of_space("0"), set_cookies=PILING_COOKIES)],
         [b"retrying in 1 seconds...\n"], code=-9, most_cookies=MOST_COOKIES_PER_HOST),
    Case("description from /dev/zero", stdin="/dev/zero",
         expect=[b"Runtime error: Description exceeds 5000 characters, or contains < or >\n"], code=1),
    Case("video piped as the description", stdin="big",
         expect=[b"Runtime error: Description exceeds 5000 characters, or contains < or >\n"], code=1),
    Case("control bytes in a piped description", stdin=b"Evil \x1b]0;owned\x07\x1b[2J\x9b text\n", code=0,
         expect=[b"    Description: Evil \\x1b]0;owned\\x07\\x1b[2J\\x9b text\n"]),
    Case("description from a directory", stdin="directory",
         expect=[b"Runtime error: Error reading standard input: Is a directory\n"], code=1),
    Case("non-blocking pipe in two parts", stdin="non-blocking pipe",
         during=second_part_later, code=0,
         expect=[b"    Description: " + FIRST_PART + SECOND_PART.strip() + b"\n"]),
    Case("typed on a non-blocking terminal", stdin="non-blocking terminal",
         during=typed_later, code=0, expect=[b"    Description: " + TYPED_LINE + b"\n"]),
    Case("video path is a FIFO", video="fifo", expect=[b"Runtime error: Could not get file contents.\n"], code=1),
    Case("credentials.txt is a FIFO", credentials="fifo",
         expect=[b"Runtime error: Error opening credentials.txt: Not a regular file\n"], code=1),
    Case("credentials.txt is /dev/zero", credentials="/dev/zero",
         expect=[b"Runtime error: Error opening credentials.txt: Not a regular file\n"], code=1),
    Case("credentials.txt is one endless line", credentials=b"u" * (16 << 20),
         expect=[b"Runtime error: Error opening credentials.txt: A line is longer than 4096 bytes\n"], code=1),
    Case("credentials.txt with CR line ends", credentials=b"alice\rs3cret\rv4\roff\r", code=0),
    Case("credentials.txt saved as UTF-16", code=0,
         credentials=b"\xff\xfe" + "alice\r\ns3cret\r\nv4\r\noff\r\n".encode("utf-16-le")),
    Case("credentials.txt with a NUL in the password", credentials=b"alice\ns3\x00cret\nv4\noff\n",
         expect=[b"Runtime error: Error opening credentials.txt: Line 2 holds a NUL byte\n"], code=1),
    Case("video shrinks during the upload", [{"match": {"kind": "upload"}, "rate": 1000000}],
         [b"Runtime error: File contents have changed.\n"], code=1, during=shrink_once_sending, kept_row=True,
         size=16 << 20),
    Case("stored name and digest with line ends in the list", args=["--list"],
         stored=[(FORGED_NAME, 1, FORGED_MD5)],
         expect=[e2e.LIST_HEADER + b"1 /videos/a.avi 1 0123456789abcdef0123456789abcdef\\x0a2 /videos/b.avi 1 "
                 b"0123456789abcdef0123456789abcdef\\x0dFile: /videos/c.avi\n\n"], code=0),
    Case("stored name with line ends continued", args=["--continue", "1"],
         stored=[(FORGED_NAME, 1, FORGED_MD5)],
         expect=[b"File: /videos/a.avi 1 0123456789abcdef0123456789abcdef\\x0a2 /videos/b.avi\n",
                 b"Runtime error: File contents have changed.\n"], code=1, kept_row=True),
    Case("stored name that hides its text in the list", args=["--list"], stored=[(HIDING_NAME, 1, FORGED_MD5[:32])],
         expect=[b"1 " + HIDING_SHOWN + b" 1 0123456789abcdef0123456789abcdef\n"], code=0),
    Case("stored name that hides its text continued", args=["--continue", "1"], stored=[(HIDING_NAME, 1, FORGED_MD5[:32])],
         expect=[b"File: " + HIDING_SHOWN + b"\n", b"Runtime error: File contents have changed.\n"], code=1,
         kept_row=True),
    Case("reelpost.db.lock is a dangling link", args=["--continue", "1"], stored=[("/videos/a.avi", 1, FORGED_MD5[:32])],
         lock_link=True, kept_row=True, code=1,
         expect=[b"Runtime error: Could not mark the upload as in use: reelpost.db.lock is a symbolic link, which is "
                 b"never followed; remove it and run again.\n"]),
    Case("video is a sysfs file", video=SYSFS_FILE,
         expect=[b"Runtime error: Could not get file contents.\n"], code=1, nothing_sent=True),
    # Size and digest as the fingerprint measured them before it compared the bytes read with the
    # size: the run went on to send a file that does not exist.
    Case("continue of a sysfs file", args=["--continue", "1"], stored=[(SYSFS_FILE, 4096, SYSFS_MD5)],
         expect=[b"Runtime error: File contents have changed.\n"], code=1, nothing_sent=True, kept_row=True),
    Case("video cut while it is measured", video="sparse", size=1 << 30, during=cut_while_measured,
         expect=[b"Runtime error: Could not get file contents.\n"], code=1, nothing_sent=True),
    # Measured in the first pass over the file, sent in the second, which meets a disk error.
    Case("video unreadable during the upload (EIO)", failing_read=(2, VIDEO_SIZE // 2),
         expect=[b"Runtime error: Error reading video file: Input/output error\n"], code=1, kept_row=True),
    # The first run goes on to the end unharmed.
    Case("second run of an upload being sent", [{"match": {"kind": "upload"}, "rate": 100000}], code=0,
         during=second_run_once_registered,
         second=(1, e2e.BANNER + b"\nRuntime error: Continuation ID is being uploaded by another run.\n")),
    Case("plain http with every proxy variable set", proxy=True, code=0),
]

PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")


class Run:
    """One scenario: its program directory, its service, and what was measured."""

    def __init__(self, testcase, case):
        self.case = case
        self.testcase = testcase
        self.feed = None  # the harness's end of a pipe or terminal on standard input
        self.started = None
        self.program = e2e.Program(testcase)
        self.service = None
        self.refusing = None
        if case.service:
            self.service = e2e.ServiceProcess(os.path.join(self.program.dir, "service"), scenario=case.rules)
            self.service.start()
            testcase.addCleanup(self.service.stop)
            self.program.url = self.service.url
        else:
            # A loopback port that is bound but never listens: every connection is refused.
            self.refusing = socket.socket()
            self.refusing.bind(("127.0.0.1", 0))
            testcase.addCleanup(self.refusing.close)
            self.program.url = "http://127.0.0.1:%d/secure/upload.exe" % self.refusing.getsockname()[1]
        self.video = self.program.path("clip.avi")
        if case.video == "fifo":
            os.mkfifo(self.video)
            self.md5 = None
        elif case.video == "sparse":
            with open(self.video, "wb") as f:
                f.truncate(case.size)
            self.md5 = None
        elif case.video != "file":
            self.video = case.video
            self.md5 = None
        else:
            e2e.write_file(self.video, case.size)
            self.md5 = e2e.md5_file(self.video)
        self.prepare_credentials()
        self.prepare_store()
        self.environment = self.program.environment()
        if case.proxy:
            self.proxy = socket.socket()
            self.proxy.bind(("127.0.0.1", 0))
            self.proxy.listen(16)
            testcase.addCleanup(self.proxy.close)
            for name in PROXY_VARIABLES:
                self.environment[name] = "http://127.0.0.1:%d" % self.proxy.getsockname()[1]
        self.out = b""
        self.second = None
        self.code = None
        self.peak_kib = 0
        self.elapsed = 0.0

    def prepare_credentials(self):
        wanted = self.case.credentials
        if wanted is None:
            return
        path = self.program.path("credentials.txt")
        os.remove(path)
        if wanted == "fifo":
            os.mkfifo(path, 0o600)
        elif isinstance(wanted, str):
            os.symlink(wanted, path)
        else:
            with open(path, "wb") as f:
                f.write(wanted)
            os.chmod(path, 0o600)

    def prepare_store(self):
        if self.case.lock_link:
            os.symlink(self.program.path("owned"), self.program.path("reelpost.db.lock"))
        if not self.case.stored:
            return
        with sqlite3.connect(self.program.path("reelpost.db")) as db:
            db.execute(e2e.CREATE_TABLE)
            db.execute("PRAGMA user_version = 1")
            db.executemany('INSERT INTO "videos"("file", "size", "md5") VALUES(?, ?, ?)', self.case.stored)
        db.close()

    def standard_input(self):
        stdin = self.case.stdin
        if stdin == "big":
            return open(e2e.write_file(self.program.path("piped.bin"), 32 << 20, seed=3), "rb")
        if stdin in ("directory", "non-blocking pipe", "non-blocking terminal"):
            return InputDescriptor(self, stdin)
        if isinstance(stdin, str):
            return open(stdin, "rb")
        path = self.program.path("description.txt")
        with open(path, "wb") as f:
            f.write(stdin)
        return open(path, "rb")

    def wrapper(self):
        """What the program runs under: failing_reads for a disk error, else nothing."""
        if self.case.failing_read is None:
            return []
        failing_pass, offset = self.case.failing_read
        return [e2e.FAILING_READS, self.video, str(failing_pass), str(offset)]

    def execute(self):
        with self.standard_input() as stdin:
            process = subprocess.Popen(
                self.wrapper() + [self.program.exe] + (self.case.args or [self.video, "Evening run", "running,river"]),
                cwd=self.program.dir, env=self.environment,
                stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        chunks = self.chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: process.stdout.read1(65536), b"")))
        reader.start()
        start = self.started = time.monotonic()
        done = self.case.during is None
        try:
            while process.poll() is None and time.monotonic() - start < WINDOW:
                self.peak_kib = max(self.peak_kib, e2e.peak_resident_kib(process.pid))
                if not done:
                    done = self.case.during(self)
                time.sleep(POLL)
            self.peak_kib = max(self.peak_kib, e2e.peak_resident_kib(process.pid))
        finally:
            self.elapsed = time.monotonic() - start
            if process.poll() is None:
                process.kill()
            process.wait()
            if self.feed is not None and self.case.stdin == "non-blocking pipe":
                os.close(self.feed)
            reader.join()
            process.stdout.close()
        self.code = process.returncode
        self.out = b"".join(chunks)
        return self

    def proxy_connections(self):
        """Connections the proxy was offered; it never accepted any while the program ran."""
        self.proxy.setblocking(False)
        count = 0
        try:
            while True:
                self.proxy.accept()[0].close()
                count += 1
        except BlockingIOError:
            return count

    def requests(self):
        """(requests the program made, HTTP requests including digest challenge rounds)"""
        log = self.service.requests() if self.service else []
        return len([e for e in log if e["user"] is not None]), len(log)

    def memory_allowed_kib(self, normal):
        """A normal upload's peak, plus the larger fingerprint buffer of a larger video."""
        extra = min(self.case.size, FINGERPRINT_PIECE) - min(VIDEO_SIZE, FINGERPRINT_PIECE)
        return normal.peak_kib + extra // 1024 + MEMORY_MARGIN_KIB


def failing_reads_work():
    """Whether disk errors can be made here: failing_reads was built and the kernel lets it
    stop a program's reads (seccomp user notifications). Says so when they cannot."""
    if e2e.FAILING_READS is None:
        return False
    probe = subprocess.run([e2e.FAILING_READS, os.devnull, "1", "0", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if probe.returncode != 0:
        print("\nno disk-error scenarios here: %s" % probe.stderr.decode(errors="replace").strip())
    return probe.returncode == 0


def family(case):
    """The CTest entry a scenario runs in: what it turns against the program."""
    if case.stdin != Case("").stdin:
        return "input"
    if (case.credentials is not None or case.video != "file" or case.during or case.stored or case.failing_read
            or case.lock_link):
        return "files"
    if not case.service or case.proxy or any("drop_after" in rule for rule in case.rules or ()):
        return "connections"
    rules = case.rules or ()
    # The answers around a digest challenge are one family, whatever the final answer.
    if not any(rule.get("challenge") for rule in rules) and any(
            rule.get("reply", {}).get("status") == 413 for rule in rules):
        return "waits"
    return "answers"


class HostileScenarioTest(unittest.TestCase):
    """One test per family of scenarios, each beside its own normal upload, whose peak memory is
    the reference of the family's bound; families run as separate CTest entries side by side."""

    def check_family(self, name):
        cases = [CASES[0]] + [case for case in CASES[1:] if family(case) == name]
        self.assertGreater(len(cases), 1)
        if not failing_reads_work():
            cases = [case for case in cases if case.failing_read is None]
        runs = [Run(self, case) for case in cases]
        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            list(pool.map(Run.execute, runs))
        normal = runs[0]
        self.assertEqual(normal.code, 0, normal.out[-1000:])
        self.assertGreater(normal.peak_kib, 0)
        print("\n%-38s %4s %6s %7s %8s %9s" % ("scenario", "exit", "req/s", "http/s", "lines/s", "peak KiB"))
        for run in runs:
            requests, http = (n / WINDOW for n in run.requests())
            lines = run.out.count(b"\n") / WINDOW
            print("%-38s %4s %6.1f %7.1f %8.1f %9d" % (run.case.name, run.code, requests, http, lines, run.peak_kib))
            with self.subTest(run.case.name):
                self.assertLessEqual(requests, MOST_REQUESTS_PER_SECOND)
                self.assertLessEqual(lines, MOST_LINES_PER_SECOND, run.out[-1500:])
                self.assertLessEqual(run.peak_kib, run.memory_allowed_kib(normal))
                shown = run.out.replace(e2e.LINE_ERASE, b"")
                self.assertIsNone(CONTROL.search(shown), shown[-1500:])
                if run.case.code is not None:
                    self.assertEqual(run.code, run.case.code, run.out[-1500:])
                for text in run.case.expect:
                    self.assertIn(text, run.out)
                if run.case.most_cookies is not None:
                    sent = [e2e.header(e, "Cookie") for e in run.service.requests()]
                    # A cookie is its name=value pair; $Version, $Path and $Domain describe it.
                    counts = [sum(1 for p in c.split("; ") if not p.startswith("$")) for c in sent if c]
                    self.assertGreaterEqual(len(counts), 1)
                    self.assertLessEqual(max(counts), run.case.most_cookies)
                if run.case.lock_link:
                    self.assertFalse(os.path.lexists(run.program.path("owned")))
                if run.case.second is not None:
                    self.assertEqual(run.second, run.case.second)
                if run.case.nothing_sent:
                    self.assertEqual(run.service.requests(), [])
                    if not run.case.kept_row:
                        self.assertEqual(run.program.rows(), [])
                if run.case.proxy:
                    self.assertEqual(run.proxy_connections(), 0)
                if run.case.kept_row:
                    self.assertEqual(len(run.program.rows()), 1)

    def test_hostile_answers_stay_within_the_bounds(self):
        self.check_family("answers")

    def test_hostile_waits_stay_within_the_bounds(self):
        self.check_family("waits")

    def test_broken_connections_stay_within_the_bounds(self):
        self.check_family("connections")

    def test_hostile_input_stays_within_the_bounds(self):
        self.check_family("input")

    def test_hostile_files_stay_within_the_bounds(self):
        self.check_family("files")


if __name__ == "__main__":
    e2e.main()
