"""Starts a program on the host for a test binary that runs under Wine, and holds it only while
the test binary is connected:

    host_process.py PORT PROGRAM [ARGS...]

connects to 127.0.0.1:PORT (where the test binary listens), starts PROGRAM with its standard
input a pipe, and sends the program's first line of standard output. When the test binary
closes the connection, or dies, the program's standard input is closed, the program is ended
(SIGTERM, then SIGKILL) and the connection closed once it has gone; when the program ends by
itself, the connection is closed at once.
"""

import os
import selectors
import signal
import socket
import subprocess
import sys

# Bounds on a program that takes too long to go, and on reaching the test binary.
STOP_WAIT = 10.0
CONNECT_TIMEOUT = 20.0


def first_line(stream):
    line = b""
    while not line.endswith(b"\n"):
        byte = stream.read(1)
        if not byte:
            return b""
        line += byte
    return line


def stop(process):
    if process.stdin:
        try:
            process.stdin.close()
        except OSError:
            pass
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(STOP_WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: host_process.py PORT PROGRAM [ARGS...]")
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])), CONNECT_TIMEOUT)
    control.settimeout(None)
    try:
        process = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    except OSError as error:
        print("host_process.py: %s: %s" % (sys.argv[2], error), file=sys.stderr)
        return 1
    try:
        control.sendall(first_line(process.stdout) or b"\n")
        # The rest of the program's output is read and dropped, so that it never blocks on a
        # full pipe.
        watch = selectors.DefaultSelector()
        watch.register(control, selectors.EVENT_READ)
        watch.register(process.stdout, selectors.EVENT_READ)
        while process.poll() is None:
            for key, _ in watch.select(0.2):
                if key.fileobj is control:
                    if not control.recv(4096):
                        return 0
                elif not os.read(process.stdout.fileno(), 65536):
                    watch.unregister(process.stdout)
        return 0
    except OSError:
        return 0
    finally:
        stop(process)
        control.close()


if __name__ == "__main__":
    sys.exit(main())
