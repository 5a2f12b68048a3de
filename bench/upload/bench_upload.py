#!/usr/bin/env python3
"""Upload benchmark of reelpost against the reference service on loopback.

    python3 bench/upload/bench_upload.py --reelpost build/reelpost [--rounds 5]

In one run it measures:
  1. a 1 GiB new upload by reelpost against the same work done by standard
     tools: `openssl dgst -md5` of the file, then `curl --digest` registering it
     and `curl --digest -T` sending it with the same headers; median of the
     rounds and the ratio (goal: at most 1.05), in wall and in CPU time;
  2. the peak resident memory of reelpost alone for a 100 MiB and a 1 GiB
     upload, and where it comes from: the program's baseline (`--list` alone),
     the fingerprint's read buffer, and the rest (goal: the same for both sizes
     within 2 MiB). GNU time spawns the program and reports its peak: a child
     that Python forks would also count the pages it shared with the parent
     before exec (so would posix_spawn, whose vfork shares the parent's memory);
  3. the cost of the progress meter: the same upload with standard output on a
     terminal (line and title redrawn) and on /dev/null, in wall time and in
     user and system CPU time, the redraws per GiB that reach a terminal and a
     file, and the write calls per redraw counted with strace (goal: under 2 %,
     one write per redraw);
  4. the same new upload over HTTPS (TLS 1.3): a test build's reelpost_test_anchor,
     which trusts the tests' own CA, against `openssl dgst -md5` and `curl --digest
     --cacert` of the same CA, the service presenting the CA's certificate; median of
     the rounds and the ratio, in wall and in CPU time of the client processes (goal for
     the CPU: at most 0.95), then the system calls of each side counted with strace, per
     MiB and by call. Left out when the build is no test build (REELPOST_TEST_TRUST_ANCHOR);
     --https-only runs this part alone.
The service runs in --discard mode (no disk writes, no digest) and is restarted
for every upload so that each one is new. Big files are deleted at the end.
GNU time and strace are installed with apt by bench/upload/install-tools when
missing (as root).
"""

import argparse
import hashlib
import os
import pty
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "upload-service"))

from service_process import ServiceProcess  # noqa: E402

MIB = 1 << 20
GIB = 1 << 30
GNU_TIME = "/usr/bin/time"
# The fingerprint reads into one buffer of at most this many bytes (fingerprint_piece_size).
FINGERPRINT_BUFFER = 128 * 1024
USER, PASSWORD = "bench", "bench-password"
TITLE, TAGS, DESCRIPTION = "Benchmark", "bench,upload", b"A benchmark upload.\n"


def make_file(path, size):
    """Non-repeating content (a repeated block would make no difference to MD5
    or TCP, but keeps nothing honest either)."""
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 16 * MIB)
            f.write(os.urandom(n))
            left -= n
    return path


def md5_of(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(16 * MIB), b""):
            h.update(block)
    return h.hexdigest()


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="reelpost-bench-", dir=args.workdir)
        self.app = os.path.join(self.work, "app")
        os.mkdir(self.app)
        self.exe = os.path.join(self.app, "reelpost")
        shutil.copy2(args.reelpost, self.exe)
        # The program that trusts the tests' CA, and the CA's folder, for the HTTPS runs.
        self.tls = None
        if os.access(args.anchored, os.X_OK) and os.path.isdir(args.test_ca):
            self.anchored = os.path.join(self.app, "reelpost_test_anchor")
            shutil.copy2(args.anchored, self.anchored)
            self.ca = os.path.join(args.test_ca, "ca.pem")
            self.tls = (os.path.join(args.test_ca, "service.pem"),
                        os.path.join(args.test_ca, "service-key.pem"))
        with open(os.path.join(self.app, "credentials.txt"), "w") as f:
            f.write("%s\n%s\nv4\noff\n" % (USER, PASSWORD))
        os.chmod(os.path.join(self.app, "credentials.txt"), 0o600)
        self.service_count = 0

    def service(self, tls=False):
        self.service_count += 1
        folder = os.path.join(self.work, "service%d" % self.service_count)
        return ServiceProcess(folder, users={USER: PASSWORD}, discard=True,
                              tls=self.tls if tls else None)

    def reelpost(self, args, stdout=subprocess.DEVNULL, url=None, peak=None, tls=False):
        """One run; returns (seconds, CPU seconds, system CPU seconds). With `peak` (a file
        name) GNU time spawns the program and writes its peak RSS in KiB there."""
        env = dict(os.environ, REELPOST_UPLOAD_URL=url) if url else None
        command = [self.anchored if tls else self.exe] + args
        if peak:
            command = [GNU_TIME, "-f", "%M", "-o", peak] + command
        start = time.perf_counter()
        p = subprocess.Popen(command, cwd=self.app, env=env,
                             stdin=subprocess.PIPE, stdout=stdout, stderr=subprocess.DEVNULL)
        p.stdin.write(DESCRIPTION)
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        elapsed = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            raise SystemExit("reelpost failed with exit code %d" % p.returncode)
        return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_stime

    def timed_reelpost(self, video, stdout=subprocess.DEVNULL, tls=False):
        """One new upload; returns (seconds, seconds of the upload request, CPU seconds,
        system CPU seconds)."""
        with self.service(tls) as svc:
            elapsed, cpu, system = self.reelpost([video, TITLE, TAGS], stdout, svc.url, tls=tls)
            return elapsed, self.upload_seconds(svc), cpu, system

    def peak_kib(self, args, url=None):
        """The peak resident memory of the program alone, in KiB, as GNU time reports it."""
        report = os.path.join(self.work, "peak.txt")
        self.reelpost(args, url=url, peak=report)
        with open(report) as f:
            return int(f.read().split()[-1])

    def upload_peak_kib(self, video):
        with self.service() as svc:
            return self.peak_kib([video, TITLE, TAGS], svc.url)

    def timed_tools(self, video, tls=False):
        """openssl, then curl registering and sending; returns (total, md5 part,
        seconds of the upload request, CPU seconds of the tools)."""
        size = os.path.getsize(video)
        with self.service(tls) as svc:
            # The service is reaped after the measurement, so only the tools count here.
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            out = subprocess.run(["openssl", "dgst", "-md5", "-r", video],
                                 check=True, capture_output=True, text=True).stdout
            md5 = out.split()[0]
            hashed = time.perf_counter()
            curl = ["curl", "-sS", "--fail", "--digest", "-u", "%s:%s" % (USER, PASSWORD),
                    "-A", "ReelPost/1.5", "-o", "/dev/null"] + (["--cacert", self.ca] if tls else [])
            form = "description=A%%20benchmark%%20upload.&filehash=%s&filename=%s&filesize=%d" \
                   "&tags=bench%%2Cupload&title=Benchmark" % (md5, os.path.basename(video), size)
            subprocess.run(curl + ["-d", form, svc.url], check=True)
            subprocess.run(curl + ["-T", video, "-H", "X-File-Md5: " + md5,
                                   "-H", "Content-Type: application/octet-stream",
                                   "-H", "Content-Range: bytes 0-%d/%d" % (size - 1, size), svc.url],
                           check=True)
            end = time.perf_counter()
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
            return end - start, hashed - start, self.upload_seconds(svc), cpu

    @staticmethod
    def upload_seconds(svc):
        """How long the service spent on the completing upload request."""
        done = [e for e in svc.requests() if e["kind"] == "upload" and e["status"] == 201]
        if not done:
            raise SystemExit("the upload did not complete")
        return done[-1]["elapsed"]

    @staticmethod
    def with_terminal(run):
        """run(slave) with a pseudo-terminal whose master side is drained all the time;
        returns run's result and the bytes that reached the terminal."""
        master, slave = pty.openpty()
        drained = []

        def drain():
            while True:
                try:
                    chunk = os.read(master, 1 << 16)
                except OSError:
                    return
                if not chunk:
                    return
                drained.append(chunk)

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        try:
            result = run(slave)
        finally:
            os.close(slave)
            reader.join(5)
            os.close(master)
        return result, b"".join(drained)

    def on_terminal(self, video):
        """The upload with standard output on a drained pseudo-terminal; returns (seconds,
        CPU seconds, system CPU seconds, bytes drawn, redraws)."""
        result, text = self.with_terminal(lambda slave: self.timed_reelpost(video, stdout=slave))
        return result[0], result[2], result[3], len(text), text.count(b"\r ")

    def count_writes(self, video, terminal):
        """strace's count of write calls to standard output, and the redraws, with standard
        output on a terminal or a file."""
        trace = os.path.join(self.work, "strace.out")
        output = os.path.join(self.work, "stdout.out")

        def run(out):
            with self.service() as svc:
                env = dict(os.environ, REELPOST_UPLOAD_URL=svc.url)
                p = subprocess.run(["strace", "-f", "-e", "trace=write,writev", "-o", trace,
                                    self.exe, video, TITLE, TAGS], cwd=self.app, env=env,
                                   input=DESCRIPTION, stdout=out, stderr=subprocess.DEVNULL)
                if p.returncode != 0:
                    raise SystemExit("reelpost under strace failed with exit code %d" % p.returncode)

        if terminal:
            _, text = self.with_terminal(run)
        else:
            with open(output, "wb") as out:
                run(out)
            with open(output, "rb") as f:
                text = f.read()
        with open(trace, errors="replace") as f:
            writes = sum(1 for line in f if re.search(r"\bwritev?\(1,", line))
        return writes, text.count(b"\r ")

    @staticmethod
    def strace_calls(command, **kwargs):
        """Runs the command under `strace -f -c`; returns {system call: count} and the total."""
        with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as summary:
            p = subprocess.run(["strace", "-f", "-c", "-o", summary.name] + command,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
            if p.returncode != 0:
                raise SystemExit("%s under strace failed with exit code %d" % (command[0], p.returncode))
            calls, total = {}, 0
            for line in summary.read().splitlines():
                fields = line.split()
                # "% time seconds usecs/call calls [errors] syscall"; the last line is the total.
                if len(fields) >= 5 and fields[0][0].isdigit() and fields[3].isdigit():
                    if fields[-1] == "total":
                        total = int(fields[3])
                    else:
                        calls[fields[-1]] = int(fields[3])
            return calls, total

    def count_syscalls(self, video, tls):
        """System calls of a new upload: reelpost's, and the tools' (openssl dgst, curl
        registering, curl -T) summed; returns ((reelpost calls, total), (tools calls, total))."""
        size = os.path.getsize(video)
        with self.service(tls) as svc:
            env = dict(os.environ, REELPOST_UPLOAD_URL=svc.url)
            reel = self.strace_calls([self.anchored if tls else self.exe, video, TITLE, TAGS],
                                     cwd=self.app, env=env, input=DESCRIPTION)
        with self.service(tls) as svc:
            calls, total = self.strace_calls(["openssl", "dgst", "-md5", "-r", video])
            md5 = md5_of(video)
            curl = ["curl", "-sS", "--fail", "--digest", "-u", "%s:%s" % (USER, PASSWORD),
                    "-A", "ReelPost/1.5", "-o", "/dev/null"] + (["--cacert", self.ca] if tls else [])
            form = "description=A%%20benchmark%%20upload.&filehash=%s&filename=%s&filesize=%d" \
                   "&tags=bench%%2Cupload&title=Benchmark" % (md5, os.path.basename(video), size)
            for command in (curl + ["-d", form, svc.url],
                            curl + ["-T", video, "-H", "X-File-Md5: " + md5,
                                    "-H", "Content-Type: application/octet-stream",
                                    "-H", "Content-Range: bytes 0-%d/%d" % (size - 1, size),
                                    svc.url]):
                more, more_total = self.strace_calls(command)
                total += more_total
                for name, count in more.items():
                    calls[name] = calls.get(name, 0) + count
        return reel, (calls, total)

    def cleanup(self):
        shutil.rmtree(self.work, ignore_errors=True)


def median(values):
    return statistics.median(values)


def side_by_side(bench, video, rounds, tls=False):
    """The new upload by reelpost and by the tools, alternately; lists of (reelpost seconds,
    its upload request, its CPU, tools seconds, openssl part, their upload request, their CPU)."""
    bench.timed_reelpost(video, tls=tls)
    bench.timed_tools(video, tls)
    runs = []
    for r in range(rounds):
        # Alternate the order so that neither side always runs second.
        if r % 2:
            t, h, ts, tc = bench.timed_tools(video, tls)
            e, es, ec, _ = bench.timed_reelpost(video, tls=tls)
        else:
            e, es, ec, _ = bench.timed_reelpost(video, tls=tls)
            t, h, ts, tc = bench.timed_tools(video, tls)
        runs.append((e, es, ec, t, h, ts, tc))
    return [list(column) for column in zip(*runs)]


def https_part(bench, big, args):
    """Part 4: the new upload over HTTPS side by side, then the system calls of each side."""
    print("\n== %d MiB upload over HTTPS (TLS 1.3, the tests' CA), median of %d rounds"
          % (args.size_mib, args.rounds))
    if bench.tls is None:
        print("left out: no %s (configure with -DREELPOST_TEST_TRUST_ANCHOR=ON)" % args.anchored)
        return
    reel, reel_sent, reel_cpu, tools, hashing, tools_sent, tools_cpu = \
        side_by_side(bench, big, args.rounds, tls=True)
    print("reelpost_test_anchor over TLS:                       %7.3f s   %s"
          % (median(reel), " ".join("%.3f" % x for x in reel)))
    print("openssl dgst -md5 + curl --digest --cacert:          %7.3f s   %s"
          % (median(tools), " ".join("%.3f" % x for x in tools)))
    print("upload request as the service saw it: reelpost %.3f s, curl -T %.3f s"
          % (median(reel_sent), median(tools_sent)))
    print("ratio reelpost / tools over TLS:                     %7.3f"
          % (median(reel) / median(tools)))
    print("CPU time over TLS: reelpost %.3f s (%s), the tools %.3f s (%s), ratio %.3f "
          "(goal <= 0.95)"
          % (median(reel_cpu), " ".join("%.3f" % x for x in reel_cpu), median(tools_cpu),
             " ".join("%.3f" % x for x in tools_cpu), median(reel_cpu) / median(tools_cpu)))
    (reel_calls, reel_total), (tool_calls, tool_total) = bench.count_syscalls(big, tls=True)
    print("system calls (strace -f -c), per MiB: reelpost %.1f, the tools %.1f"
          % (reel_total / args.size_mib, tool_total / args.size_mib))
    for name in sorted(set(reel_calls) | set(tool_calls),
                       key=lambda n: -(reel_calls.get(n, 0) + tool_calls.get(n, 0)))[:6]:
        print("  %-12s reelpost %9d   the tools %9d" % (name, reel_calls.get(name, 0),
                                                       tool_calls.get(name, 0)))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--reelpost", default=os.path.join(ROOT, "build", "reelpost"))
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--size-mib", type=int, default=1024)
    p.add_argument("--small-mib", type=int, default=100)
    p.add_argument("--workdir", help="where the big files go (default: the system's temp)")
    p.add_argument("--https-only", action="store_true",
                   help="only the HTTPS comparison (part 4) and its system calls")
    p.add_argument("--anchored", default=os.path.join(ROOT, "build", "reelpost_test_anchor"),
                   help="a test build's program that trusts the tests' CA (the HTTPS runs)")
    p.add_argument("--test-ca", default=os.path.join(ROOT, "build", "test-ca"),
                   help="that build's CA folder (ca.pem, service.pem, service-key.pem)")
    args = p.parse_args()
    if not os.access(GNU_TIME, os.X_OK) or shutil.which("strace") is None:
        subprocess.run([os.path.join(ROOT, "bench", "upload", "install-tools")], check=True)
    bench = Bench(args)
    print("load averages %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    try:
        big = make_file(os.path.join(bench.work, "big.avi"), args.size_mib * MIB)
        small = make_file(os.path.join(bench.work, "small.avi"), args.small_mib * MIB)
        md5_of(big)  # warm the page cache for both contenders alike
        if args.https_only:
            https_part(bench, big, args)
            return 0
        reel, reel_sent, reel_cpu, tools, hashing, tools_sent, tools_cpu = \
            side_by_side(bench, big, args.rounds)
        print("== %d MiB upload, median of %d rounds" % (args.size_mib, args.rounds))
        print("reelpost (fingerprint, register, status, upload):  %7.3f s   %s"
              % (median(reel), " ".join("%.3f" % x for x in reel)))
        print("openssl dgst -md5 + curl --digest (register, -T):   %7.3f s   %s"
              % (median(tools), " ".join("%.3f" % x for x in tools)))
        print("  of which openssl dgst -md5:                        %7.3f s" % median(hashing))
        print("upload request as the service saw it: reelpost %.3f s, curl -T %.3f s"
              % (median(reel_sent), median(tools_sent)))
        print("ratio reelpost / tools:                              %7.3f   (goal <= 1.05)"
              % (median(reel) / median(tools)))
        print("CPU time: reelpost %.3f s, the tools %.3f s, ratio %.3f"
              % (median(reel_cpu), median(tools_cpu), median(reel_cpu) / median(tools_cpu)))

        # The highest of two runs each, all measured by GNU time.
        baseline = max(bench.peak_kib(["--list"]) for _ in range(2))
        print("\n== peak resident memory of reelpost alone (GNU time), MiB")
        print("                  peak = baseline (--list) + fingerprint buffer + rest")
        peaks = []
        for mib, video in ((args.small_mib, small), (args.size_mib, big)):
            peak = max(bench.upload_peak_kib(video) for _ in range(2))
            peaks.append(peak)
            buffer = min(mib * MIB, FINGERPRINT_BUFFER) / 1024
            print("%5d MiB upload: %6.1f = %6.1f + %6.1f + %6.1f"
                  % (mib, peak / 1024, baseline / 1024, buffer / 1024,
                     (peak - baseline - buffer) / 1024))
        print("difference:       %6.1f   (goal: within 2 MiB)" % ((peaks[1] - peaks[0]) / 1024))

        quiet, quiet_cpu, quiet_sys, terminal, terminal_cpu, terminal_sys = [], [], [], [], [], []
        drawn = redraws = 0
        for r in range(args.rounds):
            # Alternate the order so that neither side always runs second.
            for on_terminal in (False, True) if r % 2 == 0 else (True, False):
                if on_terminal:
                    t, c, s, drawn, redraws = bench.on_terminal(big)
                    terminal.append(t)
                    terminal_cpu.append(c)
                    terminal_sys.append(s)
                else:
                    e, _, c, s = bench.timed_reelpost(big)
                    quiet.append(e)
                    quiet_cpu.append(c)
                    quiet_sys.append(s)
        print("\n== progress meter, %d MiB upload, median of %d rounds" % (args.size_mib, args.rounds))
        print("stdout on /dev/null:      %7.3f s   %s" % (median(quiet), " ".join("%.3f" % x for x in quiet)))
        print("stdout on a terminal:     %7.3f s   %s   (%d redraws, %d bytes drawn)"
              % (median(terminal), " ".join("%.3f" % x for x in terminal), redraws, drawn))
        # /dev/null is no terminal: it gets every redraw, as a file or pipe does.
        print("terminal cost:            %+6.2f %%   (goal: under 2 %%; includes the pty and its reader)"
              % (100 * (median(terminal) / median(quiet) - 1)))
        print("CPU of reelpost:          %7.3f s on /dev/null, %7.3f s on a terminal (%+.2f %%)"
              % (median(quiet_cpu), median(terminal_cpu),
                 100 * (median(terminal_cpu) / median(quiet_cpu) - 1)))
        quiet_user = median([c - s for c, s in zip(quiet_cpu, quiet_sys)])
        terminal_user = median([c - s for c, s in zip(terminal_cpu, terminal_sys)])
        print("  user %7.3f s / %7.3f s (%+.2f %%), system %7.3f s / %7.3f s (%+.2f %%)"
              % (quiet_user, terminal_user, 100 * (terminal_user / quiet_user - 1),
                 median(quiet_sys), median(terminal_sys),
                 100 * (median(terminal_sys) / median(quiet_sys) - 1)))
        for terminal in (False, True):
            writes, draws = bench.count_writes(small, terminal)
            print("%d MiB upload to a %-8s %7d write calls on stdout for %7d redraws "
                  "(%.3f per redraw, %d redraws per GiB)"
                  % (args.small_mib, "terminal:" if terminal else "file:", writes, draws,
                     writes / max(draws, 1), draws * GIB // (args.small_mib * MIB)))

        https_part(bench, big, args)
    finally:
        bench.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
