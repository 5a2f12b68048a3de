#!/usr/bin/env python3
"""Runs Debian's squid on loopback as a forwarding proxy for the tests.

  squid_fixture.py SCHEMES

SCHEMES is "none" (every request allowed) or a comma-separated list of "basic" and "digest":
then every request must authenticate with one of them, and the 407 offers each. One user,
"proxyuser" with the password "proxy-pw". Prints one JSON line {"port": P, "log": path} once
squid accepts connections, and ends squid on SIGTERM or when standard input closes.
The access log has one line per request squid handled (a tunnel's line is written when the
tunnel closes). Squid knows 127.0.0.1 as service.test, which the tests name the services
behind it by.

Squid started as root drops to its own user, so its directory is a fresh one that user can read.
"""
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SQUID = "/usr/sbin/squid"
HELPERS = "/usr/lib/squid"
USER = "proxyuser"
PASSWORD = "proxy-pw"
# The name squid knows 127.0.0.1 by: a client sends no loopback address through a proxy.
PROXIED_NAME = "service.test"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def configuration(directory, port, schemes):
    lines = [
        f"http_port 127.0.0.1:{port}",
        f"pid_filename {directory}/squid.pid",
        f"cache_log {directory}/cache.log",
        f"access_log stdio:{directory}/access.log squid",
        f"coredump_dir {directory}",
        "cache deny all",
        "shutdown_lifetime 0 seconds",
        # The tests' proxied services: a client never sends its own loopback address through a
        # proxy, so they are named by a name the proxy alone knows.
        f"hosts_file {directory}/hosts",
    ]
    with open(os.path.join(directory, "hosts"), "w") as out:
        out.write(f"127.0.0.1 {PROXIED_NAME}\n")
    if "basic" in schemes:
        crypted = subprocess.run(["openssl", "passwd", "-1", PASSWORD], check=True,
                                 capture_output=True, text=True).stdout.strip()
        with open(os.path.join(directory, "basic.pass"), "w") as out:
            out.write(f"{USER}:{crypted}\n")
        lines += [f"auth_param basic program {HELPERS}/basic_ncsa_auth {directory}/basic.pass",
                  "auth_param basic realm vesk-test-proxy"]
    if "digest" in schemes:
        with open(os.path.join(directory, "digest.pass"), "w") as out:
            out.write(f"{USER}:{PASSWORD}\n")
        lines += [f"auth_param digest program {HELPERS}/digest_file_auth {directory}/digest.pass",
                  "auth_param digest realm vesk-test-proxy"]
    if schemes:
        lines += ["acl users proxy_auth REQUIRED", "http_access allow users"]
    else:
        lines += ["http_access allow all"]
    lines += ["http_access deny all"]
    path = os.path.join(directory, "squid.conf")
    with open(path, "w") as out:
        out.write("\n".join(line for line in lines if line) + "\n")
    return path


def main():
    schemes = [] if sys.argv[1] == "none" else sys.argv[1].split(",")
    directory = tempfile.mkdtemp(prefix="vesk-squid-")
    os.chmod(directory, 0o777)
    process = None

    def stop(*_):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(directory, ignore_errors=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    try:
        for _ in range(5):
            port = free_port()
            conf = configuration(directory, port, schemes)
            for name in os.listdir(directory):
                os.chmod(os.path.join(directory, name), 0o644)
            process = subprocess.Popen([SQUID, "-N", "-f", conf], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while process.poll() is None and time.monotonic() < deadline and not accepts(port):
                time.sleep(0.05)
            if process.poll() is None and accepts(port):
                break
            if process.poll() is None:
                process.kill()
            process.wait()
            process = None
        if process is None:
            sys.stderr.write(open(os.path.join(directory, "cache.log")).read()
                             if os.path.exists(os.path.join(directory, "cache.log")) else "")
            sys.exit(1)
        print(json.dumps({"port": port, "log": os.path.join(directory, "access.log")}),
              flush=True)
        # Until standard input closes or squid ends.
        while process.poll() is None:
            ready, _, _ = select.select([sys.stdin], [], [], 0.5)
            if ready and not os.read(sys.stdin.fileno(), 4096):
                break
    finally:
        stop()


if __name__ == "__main__":
    main()
