#!/usr/bin/env python3
"""Fingerprint benchmark: reelpost's fingerprint_file against openssl and md5sum.

  run.py FINGERPRINT_FILE_TOOL [--size-mib N] [--rounds N] [--dir DIR] [--cpu N]

In one run: writes a SIZE file (1 GiB by default), reads it once so that it sits in the page
cache, then times, round by round and alternating (A B A B), the tool (fingerprint_file with its
progress line), `openssl dgst -md5` and `md5sum` on it, all pinned to one core where the system
allows it (the last core this process may use, or --cpu); prints the median of each and the
ratios (goal: at most 0.95 times openssl's time). Then the peak resident memory of the tool for a
100 MiB and the SIZE file side by side (goal: at most 10 MiB, the same for both: the file is read
in pieces that stay in the CPU's caches). All three digests must agree.

Then the file out of the page cache, dropped before each run with posix_fadvise(POSIX_FADV_DONTNEED)
on the file alone (no root needed, and the other programs on the machine keep their cache): round
by round, `cat` reading it cold and the tool measuring it cold; the goal is a cold measure within
1.05 times the slower of the cold read and the warm measure above, since the disk and the digest
overlap. The peak memory of the cold measure is printed beside the warm one. The big files are
deleted at the end.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIME_GOAL = 0.95
COLD_GOAL = 1.05
MEMORY_ALLOWANCE_MIB = 10


def write_file(path, size):
    block = os.urandom(1 << 20)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = block[: min(left, len(block))]
            out.write(piece)
            left -= len(piece)


def write_out(path):
    """Puts the file's bytes on the disk: the cache drops only pages that are not dirty."""
    with open(path, "rb+") as f:
        os.fsync(f.fileno())


def drop_from_cache(path):
    with open(path, "rb") as f:
        os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def run(command):
    """Wall time in seconds and standard output of one command."""
    start = time.perf_counter()
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if completed.returncode != 0:
        sys.exit(f"{command[0]} failed with {completed.returncode}")
    return elapsed, completed.stdout.decode(errors="replace")


def pin(cpu):
    """Pins this process, and so every command it starts, to one core: the programs compared then
    meet the same cache and the same clock. Says what it did."""
    if not hasattr(os, "sched_setaffinity"):
        return "not pinned: the system offers no CPU affinity"
    allowed = os.sched_getaffinity(0)
    cpu = max(allowed) if cpu is None else cpu
    try:
        os.sched_setaffinity(0, {cpu})
    except OSError as e:
        return f"not pinned: {e}"
    return f"pinned to core {cpu}"


def peak_memory_kib(tool, path):
    """The tool's own peak resident set (VmHWM), which it prints last on its result line."""
    _, output = run([tool, path])
    return int(output.strip().splitlines()[-1].split()[-1])


def digest_of(tool, output):
    last = output.strip().splitlines()[-1]
    if tool == "openssl":
        return last.rsplit("= ", 1)[-1].strip()
    # fingerprint_file_tool: "<md5> <size> <peak>" after its progress line; md5sum: "<md5>  <path>".
    return last.rsplit("\r", 1)[-1].split()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the big files go (default: a temp dir)")
    parser.add_argument("--cpu", type=int, default=None, help="the core to pin to")
    args = parser.parse_args()
    print(pin(args.cpu))
    print("load averages %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))

    work = tempfile.mkdtemp(prefix="reelpost-fingerprint-bench-", dir=args.dir)
    try:
        big = os.path.join(work, "big.bin")
        small = os.path.join(work, "small.bin")
        size = args.size_mib << 20
        print(f"writing {args.size_mib} MiB and 100 MiB test files in {work}")
        write_file(big, size)
        write_file(small, 100 << 20)
        write_out(big)
        warm(big)
        warm(small)

        commands = {
            "fingerprint_file": [args.tool, big],
            "openssl": ["openssl", "dgst", "-md5", big],
            "md5sum": ["md5sum", big],
        }
        times = {name: [] for name in commands}
        digests = {}
        for round_number in range(args.rounds):
            for name, command in commands.items():
                elapsed, output = run(command)
                times[name].append(elapsed)
                digests[name] = digest_of(name, output)
            print(f"round {round_number + 1}: " +
                  ", ".join(f"{n} {times[n][-1]:.3f} s" for n in commands))
        if len(set(digests.values())) != 1:
            sys.exit(f"digests differ: {digests}")

        median = {name: statistics.median(values) for name, values in times.items()}
        mib_per_s = {name: args.size_mib / value for name, value in median.items()}
        print(f"\nmedian of {args.rounds} rounds on {args.size_mib} MiB (page cache):")
        for name in commands:
            print(f"  {name:17s} {median[name]:7.3f} s  {mib_per_s[name]:7.1f} MiB/s")
        ratio_openssl = median["fingerprint_file"] / median["openssl"]
        ratio_md5sum = median["fingerprint_file"] / median["md5sum"]
        print(f"  fingerprint_file / openssl dgst -md5: {ratio_openssl:.3f} (goal <= {TIME_GOAL})")
        print(f"  fingerprint_file / md5sum:            {ratio_md5sum:.3f}")

        small_rss = peak_memory_kib(args.tool, small)
        big_rss = peak_memory_kib(args.tool, big)
        print("\npeak resident memory of fingerprint_file:")
        print(f"  100 MiB file: {small_rss / 1024:6.1f} MiB    {args.size_mib} MiB file: "
              f"{big_rss / 1024:6.1f} MiB    (goal: <= {MEMORY_ALLOWANCE_MIB} MiB, same for both)")
        cold_times = {"cat (cold)": [], "fingerprint_file (cold)": []}
        cold_commands = {"cat (cold)": ["cat", big], "fingerprint_file (cold)": [args.tool, big]}
        print("\nout of the page cache (posix_fadvise POSIX_FADV_DONTNEED on the file before each run):")
        cold_rss = 0
        for round_number in range(args.rounds):
            for name, command in cold_commands.items():
                drop_from_cache(big)
                elapsed, output = run(command)
                cold_times[name].append(elapsed)
                if name.startswith("fingerprint_file"):
                    if digest_of(name, output) != digests["openssl"]:
                        sys.exit("the cold measure gave another digest")
                    cold_rss = max(cold_rss, int(output.strip().splitlines()[-1].split()[-1]))
            print(f"round {round_number + 1}: " +
                  ", ".join(f"{n} {cold_times[n][-1]:.3f} s" for n in cold_commands))
        cold_median = {name: statistics.median(values) for name, values in cold_times.items()}
        limit = max(cold_median["cat (cold)"], median["fingerprint_file"])
        ratio_cold = cold_median["fingerprint_file (cold)"] / limit
        print(f"  cat (cold)               {cold_median['cat (cold)']:7.3f} s")
        print(f"  fingerprint_file (warm)  {median['fingerprint_file']:7.3f} s")
        print(f"  fingerprint_file (cold)  {cold_median['fingerprint_file (cold)']:7.3f} s  "
              f"peak {cold_rss / 1024:.1f} MiB")
        print(f"  cold / slower of (cat cold, fingerprint warm): {ratio_cold:.3f} (goal <= {COLD_GOAL})")

        time_ok = ratio_openssl <= TIME_GOAL and ratio_cold <= COLD_GOAL
        memory_ok = max(small_rss, big_rss) <= MEMORY_ALLOWANCE_MIB * 1024 and \
            abs(big_rss - small_rss) <= 1024
        print(f"\ntime goal {'met' if time_ok else 'MISSED'}, memory goal {'met' if memory_ok else 'MISSED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
