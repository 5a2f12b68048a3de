#!/usr/bin/env python3
"""Upload benchmark of reelpost over an emulated network, beside curl.

    sudo python3 bench/network/bench_network.py --reelpost build/reelpost [--quick]
    ... --reelpost before=/tmp/old/reelpost --reelpost after=build/reelpost

The reference service and the clients run in network namespaces of their own,
joined by a link of 50 ms round trip and 100 Mbit/s (link.py). One file of
256 MiB goes up in three conditions:
  1. a clean link: reelpost against the same work by standard tools, `openssl
     dgst -md5`, `curl --digest` registering and `curl --digest -T` sending;
  2. the same with 1 % of the packets lost in each direction;
  3. a clean link on which the service cuts the connection every 64 MiB of
     body: reelpost against a small curl resume loop (ask with curl, send the
     rest with `curl -C OFFSET -T`, again until 201, with no pause).
For each: the wall time of the whole run (median of the rounds) and its ratio
to the tools (goal: at most 1.02), the time the service was busy (first
request to the 201), bytes the client put on the wire and body bytes the
service read against the file size, the round trips before the first byte of
the file reached the service (TCP handshakes included), and after a cut the
time until the service received the next upload request. Runs alternate so
that neither side always goes second; the service is restarted for each run,
keeps no bytes (--discard), and its receive buffer is tuned by the kernel
with room beyond the link's bandwidth-delay product. Installs what it needs, runs as root, and removes its namespaces and
files at the end, also after a failure or Ctrl-C.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "upload-service"))
sys.path.insert(0, os.path.join(ROOT, "bench", "upload"))

import link as netlink  # noqa: E402
from bench_upload import make_file, md5_of  # noqa: E402
from request_log import read_log  # noqa: E402

MIB = 1 << 20
USER, PASSWORD = "bench", "bench-password"
TITLE, TAGS, DESCRIPTION = "Benchmark", "bench,upload", b"A benchmark upload.\n"
PORT = 8080
SERVICE_START_TIMEOUT = 20
# At most this many curl attempts in the resume loop: a loop that gets no
# further is broken, not slow.
MOST_ATTEMPTS = 64


class Interrupted(Exception):
    pass


def on_signal(signum, frame):
    raise Interrupted("signal %d" % signum)


class Run:
    """The figures of one upload."""

    def __init__(self, wall, log, sent, received, capture):
        self.wall = wall
        self.log = [e for e in log if "event" not in e]
        self.sent = sent
        self.received = received
        self.capture = capture
        authenticated = [e for e in self.log if e.get("request") is not None]
        done = [e for e in authenticated if e["status"] == 201]
        if not done:
            raise RuntimeError("the upload did not complete")
        self.busy = done[-1]["time"] + done[-1]["elapsed"] - min(e["time"] for e in self.log)
        uploads = [e for e in authenticated if e["kind"] == "upload"]
        self.body = sum(e["body_length"] for e in uploads)
        self.attempts = len(uploads)
        self.requests = len(self.log)
        # From each cut to the next upload request the service received.
        self.gaps = [after["time"] - (cut["time"] + cut["elapsed"])
                     for cut, after in zip(uploads, uploads[1:]) if cut["dropped"]]


class Bench:
    def __init__(self, args, link, work):
        self.args = args
        self.link = link
        self.work = work
        self.size = args.size_mib * MIB
        self.video = os.path.join(work, "video.avi")
        make_file(self.video, self.size)
        self.md5 = md5_of(self.video)  # also warms the page cache for every contender
        with open(self.video, "rb") as f:
            self.needle = f.read(16).hex()
        self.users = os.path.join(work, "users")
        with open(self.users, "w") as f:
            f.write("%s:%s\n" % (USER, PASSWORD))
        os.chmod(self.users, 0o600)
        self.url = "http://%s:%d/secure/upload.exe" % (netlink.SERVER_IP, PORT)
        ideal = self.size * 8 / (args.rate_mbit * 1e6)
        # A run that takes this long is stuck, not slow.
        self.timeout = 60 + 10 * ideal
        self.deadline = time.monotonic() + args.time_limit
        self.count = 0
        self.apps = {}

    # ---- the parts of one run ----------------------------------------------

    def app(self, label, exe):
        """reelpost's own folder: the executable, credentials.txt, a database of its own."""
        folder = self.apps.get(label)
        if folder is None:
            folder = os.path.join(self.work, "app-" + label)
            os.mkdir(folder)
            shutil.copy2(exe, os.path.join(folder, "reelpost"))
            path = os.path.join(folder, "credentials.txt")
            with open(path, "w") as f:
                f.write("%s\n%s\nv4\noff\n" % (USER, PASSWORD))
            os.chmod(path, 0o600)
            self.apps[label] = folder
        db = os.path.join(folder, "reelpost.db")
        if os.path.exists(db):
            os.remove(db)
        return folder

    def service(self, cut):
        self.count += 1
        folder = os.path.join(self.work, "service%d" % self.count)
        os.mkdir(folder)
        port_file = os.path.join(folder, "port")
        command = [sys.executable, os.path.join(ROOT, "tools", "upload-service", "serve.py"),
                   "--host", netlink.SERVER_IP, "--port", str(PORT), "--port-file", port_file,
                   "--data", os.path.join(folder, "data"), "--users", self.users,
                   "--log", os.path.join(folder, "log.jsonl"), "--discard"]
        if self.args.receive_buffer:
            command += ["--receive-buffer", str(self.args.receive_buffer)]
        if cut:
            times = (self.size - 1) // cut
            rules = [{"match": {"kind": "upload"}, "drop_after": cut, "times": times}]
            path = os.path.join(folder, "scenario.json")
            with open(path, "w") as f:
                json.dump({"rules": rules}, f)
            command += ["--scenario", path]
        stderr = open(os.path.join(folder, "stderr"), "wb")
        p = subprocess.Popen(self.link.command(self.link.server_ns, command),
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        stderr.close()
        deadline = time.monotonic() + SERVICE_START_TIMEOUT
        while not os.path.exists(port_file):
            if p.poll() is not None or time.monotonic() > deadline:
                stop(p)
                with open(os.path.join(folder, "stderr"), errors="replace") as f:
                    raise RuntimeError("upload service did not start: " + f.read())
            time.sleep(0.05)
        return p, folder

    def capture(self):
        command = [sys.executable, os.path.join(HERE, "capture.py"), "--dev", "s0",
                   "--port", str(PORT), "--needle", self.needle, "--timeout", str(self.timeout)]
        p = subprocess.Popen(self.link.command(self.link.server_ns, command),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        if p.stdout.readline().strip() != "ready":
            stop(p)
            raise RuntimeError("the packet capture did not start")
        return p

    def measure(self, client, cut):
        """Runs client() against a new service; returns its Run."""
        if time.monotonic() > self.deadline:
            raise RuntimeError("time limit of %d s reached" % self.args.time_limit)
        service, folder = self.service(cut)
        capture = None
        try:
            capture = self.capture()
            before = self.link.sent_bytes()
            start = time.perf_counter()
            client()
            wall = time.perf_counter() - start
            after = self.link.sent_bytes()
            try:
                seen = json.loads(capture.communicate(timeout=5)[0] or "{}")
            except subprocess.TimeoutExpired:
                seen = {}
        finally:
            if capture is not None:
                stop(capture)
            stop(service)
        log = read_log(os.path.join(folder, "log.jsonl"))
        shutil.rmtree(folder, ignore_errors=True)
        return Run(wall, log, after[0] - before[0], after[1] - before[1], seen)

    def in_client(self, command, **kw):
        kw.setdefault("timeout", self.timeout)
        return subprocess.run(self.link.command(self.link.client_ns, command), **kw)

    # ---- the contenders -------------------------------------------------------

    def reelpost(self, label, exe):
        folder = self.app(label, exe)
        out = os.path.join(self.work, "reelpost-%s.out" % label)

        def client():
            env = dict(os.environ, REELPOST_UPLOAD_URL=self.url)
            with open(out, "wb") as f:
                p = self.in_client([os.path.join(folder, "reelpost"), self.video, TITLE, TAGS],
                                   cwd=folder, env=env, input=DESCRIPTION, stdout=f,
                                   stderr=subprocess.STDOUT)
            if p.returncode != 0:
                with open(out, "rb") as f:
                    tail = f.read()[-400:].decode(errors="replace")
                raise RuntimeError("reelpost exited with %d: %s" % (p.returncode, tail))
        return client

    def curl(self, *options):
        return ["curl", "-sS", "--digest", "-u", "%s:%s" % (USER, PASSWORD), "-A", "ReelPost/1.5",
                "--max-time", str(int(self.timeout))] + list(options) + [self.url]

    def tools(self, resume_loop):
        """openssl and curl doing what reelpost does: the fingerprint, the
        registration, and the file in one curl -T or in the resume loop."""
        def client():
            out = subprocess.run(["openssl", "dgst", "-md5", "-r", self.video], check=True,
                                 capture_output=True, text=True, timeout=self.timeout).stdout
            md5 = out.split()[0]
            form = ("description=A%%20benchmark%%20upload.&filehash=%s&filename=%s&filesize=%d"
                    "&tags=bench%%2Cupload&title=Benchmark"
                    % (md5, os.path.basename(self.video), self.size))
            self.in_client(self.curl("--fail", "-o", "/dev/null", "-d", form), check=True)
            file_headers = ["-H", "X-File-Md5: " + md5,
                            "-H", "Content-Type: application/octet-stream"]
            whole = ["-H", "Content-Range: bytes 0-%d/%d" % (self.size - 1, self.size)]
            if not resume_loop:
                self.in_client(self.curl("--fail", "-o", "/dev/null", "-T", self.video,
                                         *(file_headers + whole)), check=True)
                return
            for _ in range(MOST_ATTEMPTS):
                status, offset = self.ask(md5)
                if status == 201:
                    return
                if status != 308:
                    raise RuntimeError("status question answered %s" % status)
                resume = whole if offset == 0 else ["-C", str(offset)]
                p = self.in_client(self.curl("-o", "/dev/null", "-w", "%{http_code}", "-T",
                                             self.video, *(file_headers + resume)),
                                   capture_output=True, text=True)
                if p.returncode == 0 and p.stdout.strip() == "201":
                    return
            raise RuntimeError("the resume loop did not finish in %d attempts" % MOST_ATTEMPTS)
        return client

    def ask(self, md5):
        """The status question by curl: (status, offset)."""
        p = self.in_client(self.curl("-o", "/dev/null", "-D", "-", "-X", "PUT",
                                     "-H", "Content-Range: bytes */*", "-H", "X-File-Md5: " + md5,
                                     "-H", "Content-Length: 0"),
                           capture_output=True, text=True)
        if p.returncode != 0:
            return None, 0
        # The last header block is the answer to the authenticated request.
        block = p.stdout.replace("\r\n", "\n").strip().split("\n\n")[-1].split("\n")
        status = int(block[0].split()[1])
        offset = 0
        for line in block[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "range":
                offset = int(value.strip().rpartition("-")[2]) + 1
        return status, offset


def stop(p):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def median(values):
    return statistics.median(values) if values else float("nan")


GOAL = 1.02  # reelpost's time at most this times its peer's
COLUMNS = ("  %-18s %-17s %-17s %6s %6s %7s %-22s %s"
           % ("", "   wall   (ratio)", "   busy   (ratio)", "wire", "body", "uploads",
              "round trips to data", "after a cut"))


def report(name, runs, size, base=None):
    """One contender's line, medians over its runs, and the runs' wall times;
    returns (wall, busy)."""
    wall = median([r.wall for r in runs])
    busy = median([r.busy for r in runs])

    def timed(value, peer):
        return "%7.2f s" % value + (" %5.3f x" % (value / peer) if peer else " " * 8)

    trips = "/".join(map(str, sorted({r.capture.get("round_trips", -1) for r in runs})))
    conns = "/".join(map(str, sorted({r.capture.get("connections", -1) for r in runs})))
    first = median([r.capture.get("seconds", float("nan")) for r in runs])
    gaps = [g for r in runs for g in r.gaps]
    print("  %-18s %s %s %6.4f %6.4f %7s %-22s %s"
          % (name, timed(wall, base and base[0]), timed(busy, base and base[1]),
             median([r.sent / size for r in runs]), median([r.body / size for r in runs]),
             "/".join(str(a) for a in sorted({r.attempts for r in runs})),
             "%s (%s conn., %.2f s)" % (trips, conns, first),
             "%.2f s (%d cuts)" % (median(gaps), len(gaps)) if gaps else ""))
    print("  %-18s runs: %s" % ("", " ".join("%.2f" % r.wall for r in runs)))
    return wall, busy


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--reelpost", action="append", metavar="[LABEL=]PATH",
                   help="a reelpost to measure; repeat to compare builds (default build/reelpost)")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--size-mib", type=int, default=256)
    p.add_argument("--cut-mib", type=int, default=64, help="the service cuts after this much body")
    p.add_argument("--rtt-ms", type=float, default=50)
    p.add_argument("--jitter-ms", type=float, default=0, help="random extra delay each way")
    p.add_argument("--rate-mbit", type=float, default=100)
    p.add_argument("--loss", type=float, default=1.0, help="percent lost in each direction")
    p.add_argument("--receive-buffer", type=int, default=0,
                   help="a fixed receive buffer for the service in bytes (default: the "
                        "kernel tunes it, up to 32 MiB; 262144 shows a buffer as the limit)")
    p.add_argument("--quick", action="store_true",
                   help="a 32 MiB file cut every 8 MiB, one round (sets those three)")
    p.add_argument("--conditions", default="clean,loss,cut",
                   help="which of clean, loss, cut to run, comma-separated")
    p.add_argument("--time-limit", type=int, default=1800, help="seconds for the whole run")
    p.add_argument("--workdir", help="where the file goes (default: the system's temp)")
    args = p.parse_args()
    if not set(args.conditions.split(",")) <= {"clean", "loss", "cut"}:
        p.error("--conditions takes clean, loss and cut")
    if args.quick:
        args.size_mib, args.cut_mib, args.rounds = 32, 8, 1
    if os.geteuid() != 0:
        raise SystemExit("bench_network.py makes network namespaces: run it as root")
    contenders = []
    for entry in args.reelpost or [os.path.join(ROOT, "build", "reelpost")]:
        label, _, path = entry.rpartition("=")
        label = label or "reelpost%s" % ("" if not contenders else len(contenders) + 1)
        if not os.access(path, os.X_OK):
            raise SystemExit("not an executable: %s" % path)
        contenders.append((label, os.path.abspath(path)))

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    netlink.install_missing()
    work = tempfile.mkdtemp(prefix="reelpost-netbench-", dir=args.workdir)
    try:
        with netlink.Link(one_way_ms=args.rtt_ms / 2, jitter_ms=args.jitter_ms,
                          rate_mbit=args.rate_mbit, workdir=work) as link:
            bench = Bench(args, link, work)
            size = bench.size
            print("link: %g ms round trip%s, %g Mbit/s, queue of one bandwidth-delay product; "
                  "file %d MiB; %d round(s); congestion control %s"
                  % (args.rtt_ms, " +- %g ms" % args.jitter_ms if args.jitter_ms else "",
                     args.rate_mbit, args.size_mib, args.rounds, congestion_control(link)))
            print("wall: the whole run, median, and its ratio to the peer's (goal: at most %.2f); "
                  "busy: the service's first request to its 201;\n"
                  "wire: bytes the client sent in frames / file size; body: body bytes the "
                  "service read / file size (above 1: bytes sent twice);\n"
                  "round trips to data: before the first file byte reached the service, TCP "
                  "handshakes included, with the connections and the time taken;\n"
                  "after a cut: from the cut to the next upload request at the service, median"
                  % GOAL, flush=True)
            conditions = {"clean": ("clean link", 0, None, False),
                          "loss": ("%g %% loss each way" % args.loss, args.loss, None, False),
                          "cut": ("cut every %d MiB" % args.cut_mib, 0, args.cut_mib * MIB, True)}
            conditions = [conditions[name] for name in args.conditions.split(",")]
            clean = {}
            for title, loss, cut, resume_loop in conditions:
                link.set_loss(loss)
                peer = "curl resume loop" if resume_loop else "openssl + curl -T"
                runs = {peer: []}
                runs.update({label: [] for label, _ in contenders})
                for r in range(args.rounds):
                    order = [(peer, bench.tools(resume_loop))]
                    order += [(label, bench.reelpost(label, exe)) for label, exe in contenders]
                    if r % 2:
                        order.reverse()
                    for name, client in order:
                        runs[name].append(bench.measure(client, cut))
                print("\n== %s\n%s" % (title, COLUMNS))
                base = report(peer, runs[peer], size)
                for label, _ in contenders:
                    wall, _ = report(label, runs[label], size, base)
                    if cut and label in clean:
                        print("  %-18s %5.3f x its clean-link time" % ("", wall / clean[label]))
                    if not loss and not cut:
                        clean[label] = wall
                sys.stdout.flush()
    except Interrupted as e:
        print("\nstopped (%s); cleaned up" % e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("\nstopped; cleaned up", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def congestion_control(link):
    return link.sysctl(link.client_ns, "net.ipv4.tcp_congestion_control") or "unknown"


if __name__ == "__main__":
    sys.exit(main())
