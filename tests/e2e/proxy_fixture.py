"""Debian's squid on loopback for the end-to-end tests, started through the session tests'
fixture (tests/http/servers/squid_fixture.py): a forwarding proxy that allows everything, or
one that asks for Basic and/or Digest authentication of one user."""

import json
import os
import struct
import subprocess
import sys
import time

import reelpost_e2e as e2e

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http", "servers",
                       "squid_fixture.py")
USER, PASSWORD = "proxyuser", "proxy-pw"


class Squid:
    def __init__(self, testcase, schemes="none"):
        self.process = subprocess.Popen([sys.executable, FIXTURE, schemes], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        testcase.addCleanup(self.stop)
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("squid did not start")
        described = json.loads(line)
        self.port = described["port"]
        self.log = described["log"]

    def url(self, user_info=""):
        return "http://%s127.0.0.1:%d" % (user_info, self.port)

    def logged(self, text, expected=0, timeout=5.0):
        """Lines of the access log holding text; a tunnel's line comes when it closes."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(self.log) as f:
                    count = sum(text in line for line in f)
            except OSError:
                count = 0
            if count >= expected or time.monotonic() > deadline:
                return count
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


# The name squid knows the services behind it by (squid_fixture.py).
PROXIED_NAME = "service.test"
PEER = os.path.join(os.path.dirname(FIXTURE), "hostile_peer.py")


class HostilePeer:
    """A raw proxy or service of tests/http/servers/hostile_peer.py in one of its modes, with the
    request lines it received."""

    def __init__(self, testcase, mode, folder):
        self.log = os.path.join(folder, "hostile-%s.log" % mode)
        self.process = subprocess.Popen([sys.executable, PEER, mode, self.log], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        testcase.addCleanup(self.stop)
        self.port = int(self.process.stdout.readline())

    def url(self, user_info="", path=""):
        return "http://%s127.0.0.1:%d%s" % (user_info, self.port, path)

    def requests(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def retried_upload(self, testcase, video):
        """Runs the upload against this peer for the first 2.9 s after its first request, when
        the back-off (1 s, then 2 s, each shortened by up to a quarter) lets three attempts at
        most; checks that bound and returns the program's output."""
        process = testcase.start_upload(video)
        e2e.wait_for(lambda: len(self.requests()) >= 2, "a second request")
        time.sleep(2.9 - 0.75)
        out = e2e.kill(process)
        testcase.assertLessEqual(len(self.requests()), 3)
        return out

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(15)
        self.process.stdout.close()


CONNECTIONS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"


def system_proxy_settings(proxy, bypass, script=""):
    """The user's Internet Options as the registry keeps them: version, counter, kind of
    connection (2: a named proxy, 4 more: an automatic configuration script), the proxy, bypass
    and script texts after their lengths."""
    blob = struct.pack("<III", 0x46, 0, 2 | (4 if script else 0))
    for text in (proxy, bypass, script):
        blob += struct.pack("<I", len(text)) + text.encode("ascii")
    return blob + bytes(32)


def writes_system_proxy_settings(method):
    """Marks a test that writes the settings: it takes turns at them with every other test that
    does, the platform tests of the system proxy among them (CTest's user_proxy_settings)."""
    method.ctest_resource_locks = ("user_proxy_settings",)
    return method


def write_system_proxy_settings(testcase, proxy, bypass, script=""):
    """Writes the settings into Wine's registry until the test ends; the test is marked with
    writes_system_proxy_settings."""
    blob = system_proxy_settings(proxy, bypass, script).hex()
    subprocess.run(["wine", "reg", "add", CONNECTIONS_KEY, "/v", "DefaultConnectionSettings",
                    "/t", "REG_BINARY", "/d", blob, "/f"], check=True, capture_output=True)
    testcase.addCleanup(subprocess.run, ["wine", "reg", "delete", CONNECTIONS_KEY, "/v",
                                         "DefaultConnectionSettings", "/f"], capture_output=True)
