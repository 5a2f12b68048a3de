#!/usr/bin/env python3
"""HTTP benchmark: vesk::http::session against the curl command line on one local nginx.

  run.py BUILD_BENCH_DIR [--size-mib N] [--rounds N] [--tls-only]

BUILD_BENCH_DIR holds http_transfer and tls_connect_bench (build/bench/http). In one run and
against the same nginx (tests/http/servers/nginx_fixture.py) it times, round by round and
alternating, a put_file of a SIZE file against `curl -T` and a download_get against `curl -o`,
prints the median wall and client CPU times and their ratios (goal: at most 1.05 times curl's
wall time), then runs
tls_connect_bench for the cost of new TLS connections. Big files are deleted at the end.
"""
import argparse
import json
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "tests", "http", "servers", "nginx_fixture.py")
GOAL = 1.05


def wait_for(port, process):
    for _ in range(400):
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.025)
    return False


def start_nginx(directory):
    for _ in range(5):
        process = subprocess.Popen([sys.executable, FIXTURE, directory], stdout=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        description = json.loads(process.stdout.readline() or "{}")
        if description and wait_for(description["http"], process) and wait_for(
                description["https"], process):
            return process, description
        process.kill()
        process.wait()
    sys.exit("nginx did not start; see %s/error.log" % directory)


def make_file(path, size):
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size >> 20):
            out.write(chunk)


def timed(command):
    """Wall time and the child's CPU time (user + system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def scratch_parent(size):
    """A RAM-backed directory when it has room for three copies of the file, so that the disk's
    write-back does not blur the figures; else the default temporary directory."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and shutil.disk_usage(shm).free > 4 * size:
        return shm
    return None


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def transfer_rounds(args, transfer, server, directory):
    base = "http://127.0.0.1:%d" % server["http"]
    source = os.path.join(server["root"], "files", "big.bin")
    uploaded = os.path.join(server["root"], "dav", "up.bin")
    downloaded = os.path.join(directory, "down.bin")
    make_file(source, args.size_mib << 20)
    size = os.path.getsize(source)

    put = {"session": [], "curl": []}
    get = {"session": [], "curl": []}
    put_commands = {
        "session": [transfer, "put", base + "/dav/up.bin", source],
        "curl": ["curl", "-sS", "-f", "-T", source, base + "/dav/up.bin"],
    }
    get_commands = {
        "session": [transfer, "get", base + "/files/big.bin", downloaded],
        "curl": ["curl", "-sS", "-f", "-o", downloaded, base + "/files/big.bin"],
    }
    for round_number in range(args.rounds):
        # Alternate who goes first, so that cache effects fall on both sides alike.
        order = ["session", "curl"] if round_number % 2 == 0 else ["curl", "session"]
        for who in order:
            remove(uploaded)
            put[who].append(timed(put_commands[who]))
            if os.path.getsize(uploaded) != size:
                sys.exit("%s uploaded %d bytes of %d" % (who, os.path.getsize(uploaded), size))
        for who in order:
            remove(downloaded)
            get[who].append(timed(get_commands[who]))
            if os.path.getsize(downloaded) != size:
                sys.exit("%s downloaded %d bytes of %d" %
                         (who, os.path.getsize(downloaded), size))
    remove(uploaded)
    remove(downloaded)

    print("HTTP transfers of %d MiB on loopback nginx, median of %d rounds (files in %s)" %
          (args.size_mib, args.rounds, directory))
    for name, times in (("put_file vs curl -T", put), ("download_get vs curl -o", get)):
        ours = statistics.median(wall for wall, _ in times["session"])
        theirs = statistics.median(wall for wall, _ in times["curl"])
        ratio = ours / theirs
        our_cpu = statistics.median(cpu for _, cpu in times["session"])
        their_cpu = statistics.median(cpu for _, cpu in times["curl"])
        print("  %-24s session %7.3f s  curl %7.3f s  ratio %.3f  %s" %
              (name, ours, theirs, ratio, "ok" if ratio <= GOAL else "above goal %.2f" % GOAL))
        print("  %-24s client CPU: session %.3f s  curl %.3f s  ratio %.3f" %
              ("", our_cpu, their_cpu, our_cpu / their_cpu))
    remove(source)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tls-only", action="store_true", help="skip the file transfers")
    args = parser.parse_args()
    transfer = os.path.join(os.path.abspath(args.bench_dir), "http_transfer")
    tls_bench = os.path.join(os.path.abspath(args.bench_dir), "tls_connect_bench")

    directory = tempfile.mkdtemp(prefix="vesk-bench-http-",
                                 dir=scratch_parent(args.size_mib << 20))
    process = None
    try:
        process, server = start_nginx(directory)
        if not args.tls_only:
            transfer_rounds(args, transfer, server, directory)
        if os.path.exists(tls_bench):
            print("New TLS connections (HEAD on a fresh connection each time):", flush=True)
            env = dict(os.environ, VESK_BENCH_HTTPS_URL="https://127.0.0.1:%d/files/" %
                       server["https"], VESK_BENCH_CA_DER=server["ca_der"])
            result = subprocess.run([tls_bench, "--benchmark_format=json"], env=env, check=True,
                                    stdout=subprocess.PIPE, text=True)
            report = {b["name"].split("/")[0]: b for b in json.loads(result.stdout)["benchmarks"]}
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
            micros = {name: entry["real_time"] * scale[entry["time_unit"]]
                      for name, entry in report.items()}
            for name, value in micros.items():
                print("  %-36s %10.1f us" % (name, value))
            print("  built-in table / test CA only: ratio %.3f" %
                  (micros["BM_NewTlsConnectionBuiltInTable"] /
                   micros["BM_NewTlsConnectionTestCaOnly"]))
    finally:
        if process is not None:
            process.terminate()
            process.wait()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
