#!/usr/bin/env python3
"""Fingerprint benchmark: reelpost's fingerprint_file against openssl and md5sum.

  run.py FINGERPRINT_FILE_TOOL [--size-mib N] [--rounds N] [--dir DIR]

In one run: writes a SIZE file (2 GiB by default), reads it once so that it sits in the page
cache, then times, round by round and alternating, the tool (fingerprint_file with its progress
line), `openssl dgst -md5` and `md5sum` on it; prints the median of each and the ratios (goal: at
most 1.05 times openssl's time). Then the peak resident memory of the tool for a 100 MiB and the
SIZE file side by side (goal: at most 16 MiB of buffer + 10 MiB, the same for both). All three
digests must agree. The big files are deleted at the end.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIME_GOAL = 1.05
BUFFER_MIB = 16
MEMORY_ALLOWANCE_MIB = BUFFER_MIB + 10


def write_file(path, size):
    block = os.urandom(1 << 20)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = block[: min(left, len(block))]
            out.write(piece)
            left -= len(piece)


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
    parser.add_argument("--size-mib", type=int, default=2048)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the big files go (default: a temp dir)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="reelpost-fingerprint-bench-", dir=args.dir)
    try:
        big = os.path.join(work, "big.bin")
        small = os.path.join(work, "small.bin")
        size = args.size_mib << 20
        print(f"writing {args.size_mib} MiB and 100 MiB test files in {work}")
        write_file(big, size)
        write_file(small, 100 << 20)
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
        time_ok = ratio_openssl <= TIME_GOAL
        memory_ok = max(small_rss, big_rss) <= MEMORY_ALLOWANCE_MIB * 1024 and \
            abs(big_rss - small_rss) <= 1024
        print(f"\ntime goal {'met' if time_ok else 'MISSED'}, memory goal {'met' if memory_ok else 'MISSED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
