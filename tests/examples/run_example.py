#!/usr/bin/env python3
"""Runs one example program as its user would and compares what it prints with the text kept
beside it.

  run_example.py --expected FILE [--server] [--emulator PROGRAM] [--pattern NAME:SIZE]
                 -- PROGRAM [ARG...]

The program runs in a fresh temporary directory, so that the files it is told to write are its
own. With --server the tests' HTTP server (tests/http/servers/test_server.py) runs on loopback
for the length of the run, "{base}" in the arguments stands for its URL, and the URL in the
output is written back as "{base}". --pattern NAME:SIZE checks that the file NAME the program
wrote holds the server's pattern body of SIZE bytes (byte i is i % 251). CR LF line ends (a
Windows program's) compare as LF. Fails with the difference, or with the program's exit code and
standard error.
"""
import argparse
import difflib
import pathlib
import re
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
TEST_SERVER = SOURCE / 'tests' / 'http' / 'servers' / 'test_server.py'
# A run of an example takes well under a second; this only bounds a hang.
RUN_SECONDS = 60


def start_server():
    # The server ends when its standard input closes, so it cannot outlive this script.
    server = subprocess.Popen([sys.executable, str(TEST_SERVER)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    ports = server.stdout.readline().split()
    if not ports:
        server.kill()
        sys.exit('the test server printed no port')
    return server, f'http://127.0.0.1:{ports[0]}'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--expected', required=True, type=pathlib.Path)
    parser.add_argument('--server', action='store_true')
    parser.add_argument('--emulator', default='')
    parser.add_argument('--pattern', default='')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = [c for c in args.command if c != '--']
    if args.emulator:
        command.insert(0, args.emulator)

    server, base = (start_server() if args.server else (None, None))
    try:
        if base:
            command = [c.replace('{base}', base) for c in command]
        with tempfile.TemporaryDirectory() as directory:
            run = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=RUN_SECONDS)
            pattern_failure = check_pattern(directory, args.pattern) if args.pattern else None
    finally:
        if server:
            server.stdin.close()
            server.wait(timeout=10)

    output = re.sub(r'\r+\n', '\n', run.stdout.decode('utf-8', 'replace'))
    if base:
        output = output.replace(base, '{base}')
    if run.returncode != 0:
        sys.exit(f'{command[0]} exited with {run.returncode}\n'
                 f'{run.stderr.decode("utf-8", "replace")}{output}')
    expected = args.expected.read_text(encoding='utf-8')
    if output != expected:
        diff = difflib.unified_diff(expected.splitlines(True), output.splitlines(True),
                                    str(args.expected), 'printed')
        sys.exit(''.join(diff))
    if pattern_failure:
        sys.exit(pattern_failure)
    print(f'{args.expected.stem}: as expected')


def check_pattern(directory, pattern):
    name, size = pattern.split(':')
    path = pathlib.Path(directory) / name
    if not path.exists():
        return f'{name} was not written'
    data = path.read_bytes()
    want = bytes(i % 251 for i in range(int(size)))
    if data == want:
        return None
    first = next((i for i, (a, b) in enumerate(zip(data, want)) if a != b), min(len(data), len(want)))
    return f'{name} holds {len(data)} bytes, not the {len(want)} sent; they differ from byte {first}'


if __name__ == '__main__':
    main()
