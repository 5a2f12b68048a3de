#!/usr/bin/env python3
"""A description pasted at a terminal against the same bytes piped in, by reelpost alone.

    python3 bench/input/bench_paste.py --reelpost build/reelpost [--sizes 1,3,10]

For each size (MiB), as lines of text and as one line, the paste goes to the program on a new pseudo-terminal between
bracketed-paste marks, followed by three presses of Enter, once the prompt shows; the pipe
gets the same bytes on standard input. Both are refused ("Description exceeds 5000
characters"), before anything is registered, so no service is needed. GNU time spawns the
program and reports its CPU time and peak resident memory; the wall time counts from the last
byte of the paste written to the program's end. Printed: the figures and the ratios paste/pipe
(goal: CPU and memory about those of the pipe, the refusal within a second of the paste's end).
GNU time comes with scripts/install-deps.
"""

import argparse
import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

PROMPT = b"Press Enter/Return thrice"
PASTE_BEGINS, PASTE_ENDS = b"\x1b[200~", b"\x1b[201~"
MIB = 1 << 20
GNU_TIME = "/usr/bin/time"


def text_of(size, kind):
    """Lines of words, as a paste of text would be, or one line without end."""
    line = b"A paste of some text that goes on for a while, " * 2
    if kind == "lines":
        line += b"\r"
    return (line * (size // len(line) + 1))[:size]


def measured(report):
    user = float(re.search(rb"User time \(seconds\): ([0-9.]+)", report).group(1))
    system = float(re.search(rb"System time \(seconds\): ([0-9.]+)", report).group(1))
    peak = int(re.search(rb"Maximum resident set size \(kbytes\): ([0-9]+)", report).group(1))
    return user + system, peak


def pasted(exe, directory, payload):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    report = os.path.join(directory, "time.txt")
    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8", REELPOST_UPLOAD_URL="http://127.0.0.1:9/x")
    process = subprocess.Popen([GNU_TIME, "-v", "-o", report, exe, "clip.avi", "t", "tags"], cwd=directory,
                               env=env, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    shown = bytearray()

    def read():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                return
            if not data:
                return
            shown.extend(data)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    while PROMPT not in shown:
        if process.poll() is not None:
            raise SystemExit("the program ended before its prompt: %r" % bytes(shown[-500:]))
        time.sleep(0.01)
    keys = PASTE_BEGINS + payload + PASTE_ENDS + b"\r\r\r"
    for at in range(0, len(keys), 65536):
        os.write(master, keys[at:at + 65536])
    written = time.monotonic()
    process.wait()
    after = time.monotonic() - written
    reader.join(10)
    os.close(master)
    with open(report, "rb") as f:
        cpu, peak = measured(f.read())
    return cpu, peak, after, len(shown)


def piped(exe, directory, payload):
    path = os.path.join(directory, "description.txt")
    with open(path, "wb") as f:
        f.write(payload)
    report = os.path.join(directory, "time.txt")
    env = dict(os.environ, REELPOST_UPLOAD_URL="http://127.0.0.1:9/x")
    with open(path, "rb") as stdin:
        subprocess.run([GNU_TIME, "-v", "-o", report, exe, "clip.avi", "t", "tags"], cwd=directory, env=env,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report, "rb") as f:
        return measured(f.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reelpost", required=True)
    parser.add_argument("--sizes", default="1,3,10")
    args = parser.parse_args()
    if not os.path.exists(GNU_TIME):
        sys.exit("bench_paste: %s is missing: run scripts/install-deps" % GNU_TIME)
    exe = os.path.abspath(args.reelpost)
    print("%6s %6s %9s %9s %9s %9s %8s %10s %9s %9s" % ("kind", "MiB", "paste s", "pipe s", "CPU ×", "paste KiB",
                                                  "pipe KiB", "memory ×", "after s", "drawn B"))
    for kind, size in ((k, int(s)) for k in ("lines", "line") for s in args.sizes.split(",")):
        with tempfile.TemporaryDirectory(prefix="bench-paste-") as directory:
            shutil.copy(exe, os.path.join(directory, "reelpost"))
            with open(os.path.join(directory, "clip.avi"), "wb") as f:
                f.write(b"\0" * 1024)
            with open(os.path.join(directory, "credentials.txt"), "w") as f:
                f.write("u\np\nv4\noff\n")
            os.chmod(os.path.join(directory, "credentials.txt"), 0o600)
            payload = text_of(size * MIB, kind)
            cpu, peak, after, drawn = pasted(os.path.join(directory, "reelpost"), directory, payload)
            pipe_cpu, pipe_peak = piped(os.path.join(directory, "reelpost"), directory, payload.replace(b"\r", b"\n"))
            print("%6s %6d %9.2f %9.2f %9.1f %9d %8d %10.2f %9.2f %9d" % (
                kind, size, cpu, pipe_cpu, cpu / max(pipe_cpu, 0.01), peak, pipe_peak, peak / pipe_peak, after, drawn))


if __name__ == "__main__":
    main()
