#!/usr/bin/env python3
"""Tests of the reference upload service, black box over loopback: digest
authentication, keep-alive and Expect, the registration and transfer protocol,
the request log, fault injection, TLS and the command line."""

import hashlib
import http.client
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE_DIR = os.path.join(ROOT, "tools", "upload-service")
sys.path.insert(0, SERVICE_DIR)

from service_process import ServiceProcess  # noqa: E402

USER, PASSWORD = "alice", "s3cret"
PATH = "/secure/upload.exe"
# Waits for the service to reach a state; far above what loopback needs.
POLL_TIMEOUT = 20.0


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def challenge_params(value):
    assert value.startswith("Digest "), value
    return {k.lower(): v.strip('"') for k, v in re.findall(r'(\w+)=("[^"]*"|[^,\s]+)', value)}


class DigestClient:
    """Computes Authorization headers for one challenge, counting nc itself."""

    def __init__(self, challenge, user=USER, password=PASSWORD):
        self.p = challenge_params(challenge)
        self.user, self.password = user, password
        self.nc = 0

    def header(self, method, uri, nc=None, response=None, **override):
        if nc is None:
            self.nc += 1
            nc = self.nc
        p = dict(self.p, **override)
        cnonce = "0a4f113b"
        ha1 = hashlib.md5(("%s:%s:%s" % (self.user, p["realm"], self.password)).encode()).hexdigest()
        ha2 = hashlib.md5(("%s:%s" % (method, uri)).encode()).hexdigest()
        nc_text = "%08x" % nc
        if response is None:
            response = hashlib.md5(
                ("%s:%s:%s:%s:auth:%s" % (ha1, p["nonce"], nc_text, cnonce, ha2)).encode()
            ).hexdigest()
        return (
            'Digest username="%s", realm="%s", nonce="%s", uri="%s", qop=auth, nc=%s, '
            'cnonce="%s", response="%s", opaque="%s", algorithm=MD5'
            # http.client sends header texts as ISO-8859-1: this sends the name's UTF-8 bytes.
            % (self.user.encode().decode("latin-1"), p["realm"], p["nonce"], uri, nc_text, cnonce, response, p["opaque"])
        )


def wait_for(predicate, what):
    deadline = time.monotonic() + POLL_TIMEOUT
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class ServiceTest(unittest.TestCase):
    scenario = None
    discard = False
    users = None
    user, password = USER, PASSWORD

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.service = ServiceProcess(
            self.tmp.name, users=self.users, scenario=self.scenario, discard=self.discard
        ).start()
        self.addCleanup(self.tmp.cleanup)
        self.addCleanup(self.service.stop)
        self.auth = None

    def connect(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=POLL_TIMEOUT)
        self.addCleanup(conn.close)
        return conn

    def request(self, method, body=b"", headers=None, conn=None, uri=PATH):
        """One authenticated request; answers the challenge when needed."""
        conn = conn or self.connect()
        headers = dict(headers or {})
        if self.auth is None:
            conn.request(method, uri, body=b"", headers={"Content-Length": "0"})
            r = conn.getresponse()
            r.read()
            self.assertEqual(r.status, 401)
            if r.getheader("Connection") == "close":
                conn.close()
            self.auth = DigestClient(r.getheader("WWW-Authenticate"), self.user, self.password)
        headers["Authorization"] = self.auth.header(method, uri)
        headers.setdefault("Content-Length", str(len(body)))
        conn.request(method, uri, body=body, headers=headers)
        r = conn.getresponse()
        return r, r.read()

    def register(self, data, conn=None, **fields):
        form = {
            "description": "",
            "filehash": md5_hex(data),
            "filename": "clip.avi",
            "filesize": str(len(data)),
            "tags": "ab,cd",
            "title": "A title",
        }
        form.update(fields)
        body = "&".join(k if v == "" else "%s=%s" % (k, v) for k, v in sorted(form.items()))
        return self.request(
            "POST",
            body.encode(),
            {"Content-Type": "application/x-www-form-urlencoded"},
            conn,
        )

    def status_question(self, data, conn=None):
        headers = {"X-File-Md5": md5_hex(data), "Content-Range": "bytes */*"}
        return self.request("PUT", b"", headers, conn)

    def upload(self, data, offset=0, conn=None, md5=None):
        headers = {
            "X-File-Md5": md5 or md5_hex(data),
            "Content-Type": "application/octet-stream",
            "Content-Range": "bytes %d-%d/%d" % (offset, len(data) - 1, len(data)),
        }
        return self.request("PUT", data[offset:], headers, conn)

    def raw_upload_headers(self, data, offset=0, expect=False, extra=""):
        auth = self.auth.header("PUT", PATH)
        text = (
            "PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\nX-File-Md5: %s\r\n"
            "Content-Range: bytes %d-%d/%d\r\nContent-Length: %d\r\n%s%s\r\n"
            % (
                PATH,
                auth,
                md5_hex(data),
                offset,
                len(data) - 1,
                len(data),
                len(data) - offset,
                "Expect: 100-continue\r\n" if expect else "",
                extra,
            )
        )
        return text.encode()

    def raw_socket(self):
        sock = socket.create_connection(("127.0.0.1", self.service.port), timeout=POLL_TIMEOUT)
        self.addCleanup(sock.close)
        return sock


class DigestAuthenticationTest(ServiceTest):
    def test_challenge_offers_md5_with_qop_auth(self):
        conn = self.connect()
        conn.request("POST", PATH, body=b"x=1")
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 401)
        p = challenge_params(r.getheader("WWW-Authenticate"))
        self.assertEqual(p["qop"], "auth")
        self.assertEqual(p["algorithm"], "MD5")
        self.assertTrue(p["realm"] and p["nonce"] and p["opaque"])
        self.assertNotIn("stale", p)

    def test_right_password_registers(self):
        r, _ = self.register(b"0123456789")
        self.assertEqual(r.status, 204)

    def test_refused_answers(self):
        data = b"0123456789"
        self.register(data)
        uri = PATH
        cases = {
            "wrong password": dict(response="0" * 32),
            "other uri": dict(uri_override="/secure/other.exe"),
            "other realm": dict(realm="elsewhere"),
            "other opaque": dict(opaque="feed"),
        }
        for name, case in cases.items():
            with self.subTest(name):
                conn = self.connect()
                if "uri_override" in case:
                    auth = self.auth.header("PUT", case["uri_override"])
                else:
                    auth = self.auth.header("PUT", uri, **case)
                conn.request(
                    "PUT",
                    uri,
                    headers={"Authorization": auth, "X-File-Md5": md5_hex(data),
                             "Content-Range": "bytes */*", "Content-Length": "0"},
                )
                r = conn.getresponse()
                r.read()
                self.assertEqual(r.status, 401)
                self.assertNotIn("stale", challenge_params(r.getheader("WWW-Authenticate")))

    def test_nonce_count_must_rise(self):
        data = b"0123456789"
        self.register(data)  # nc 1
        headers = {"X-File-Md5": md5_hex(data), "Content-Range": "bytes */*", "Content-Length": "0"}
        for nc, expected in ((3, 308), (3, 401), (2, 401), (4, 308)):
            with self.subTest(nc=nc):
                conn = self.connect()
                conn.request("PUT", PATH, headers=dict(headers, Authorization=self.auth.header("PUT", PATH, nc=nc)))
                r = conn.getresponse()
                r.read()
                self.assertEqual(r.status, expected)

    def test_unknown_nonce_with_right_password_is_stale(self):
        self.register(b"0123456789")
        conn = self.connect()
        auth = self.auth.header("POST", PATH, nonce="00" * 16)
        conn.request("POST", PATH, body=b"", headers={"Authorization": auth})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 401)
        self.assertEqual(challenge_params(r.getheader("WWW-Authenticate")).get("stale"), "true")

    def test_a_response_that_is_not_hexadecimal_is_refused(self):
        self.register(b"0123456789")
        for response in ("\u00e9" * 32, "zz"):
            with self.subTest(response=response):
                conn = self.connect()
                auth = self.auth.header("POST", PATH, response=response)
                conn.request("POST", PATH, body=b"", headers={"Authorization": auth})
                r = conn.getresponse()
                r.read()
                self.assertEqual(r.status, 401)

    def test_unknown_user_is_refused(self):
        self.register(b"x" * 3)
        self.auth.user = "mallory"
        r, _ = self.register(b"x" * 3)
        self.assertEqual(r.status, 401)

    def test_curl_digest_upload_end_to_end(self):
        data = os.urandom(300000)
        path = os.path.join(self.tmp.name, "clip.bin")
        with open(path, "wb") as f:
            f.write(data)
        base = ["curl", "-sS", "--max-time", "60", "--digest", "-u", "%s:%s" % (USER, PASSWORD),
                "-o", "/dev/null",
                "-w", "%{http_code}", "-H", "X-File-Md5: " + md5_hex(data)]
        form = "description=&filehash=%s&filename=clip.bin&filesize=%d&tags=ab&title=t" % (
            md5_hex(data), len(data))
        out = subprocess.run(base + ["-d", form, self.service.url], capture_output=True, text=True)
        self.assertEqual(out.stdout, "204", out.stderr)
        out = subprocess.run(
            base + ["-T", path, "-H", "Content-Range: bytes 0-%d/%d" % (len(data) - 1, len(data)),
                    self.service.url], capture_output=True, text=True)
        self.assertEqual(out.stdout, "201", out.stderr)
        with open(self.service.stored_file(md5_hex(data)), "rb") as f:
            self.assertEqual(f.read(), data)


class UserNamesTest(ServiceTest):
    users = {"..": "dots", "j\u00f6rg": "p\u00e4ss"}

    def test_names_reach_their_own_folders(self):
        data = b"named upload"
        for user, password in self.users.items():
            with self.subTest(user=user):
                self.auth = None
                self.user, self.password = user, password
                self.assertEqual(self.register(data)[0].status, 204)
                self.assertEqual(self.upload(data)[0].status, 201)
                with open(self.service.stored_file(md5_hex(data), user), "rb") as f:
                    self.assertEqual(f.read(), data)
        self.assertEqual(sorted(os.listdir(self.service.data)), ["%2E%2E", "j%C3%B6rg"])
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, md5_hex(data) + ".json")))
        self.assertEqual([e["user"] for e in self.service.requests() if e["status"] == 201],
                         list(self.users))


class ConnectionHandlingTest(ServiceTest):
    def test_keep_alive_serves_several_requests_on_one_connection(self):
        data = b"keep-alive body"
        conn = self.connect()
        self.assertEqual(self.register(data, conn)[0].status, 204)
        self.assertEqual(self.status_question(data, conn)[0].status, 308)
        self.assertEqual(self.upload(data, conn=conn)[0].status, 201)
        self.assertEqual(self.status_question(data, conn)[0].status, 201)
        self.assertEqual(len(self.service.requests()), 5)

    def test_expect_100_is_answered_after_authentication(self):
        data = b"expect me" * 100
        self.register(data)
        sock = self.raw_socket()
        sock.sendall(self.raw_upload_headers(data, expect=True))
        reader = sock.makefile("rb")
        self.assertEqual(reader.readline(), b"HTTP/1.1 100 Continue\r\n")
        self.assertEqual(reader.readline(), b"\r\n")
        sock.sendall(data)
        r = http.client.HTTPResponse(sock)
        r.fp = reader
        r.begin()
        self.assertEqual(r.status, 201)

    def test_refused_expect_gets_no_100_and_the_connection_closes(self):
        data = b"unwanted" * 100
        self.register(data)
        sock = self.raw_socket()
        head = self.raw_upload_headers(data, expect=True).replace(b"Authorization: Digest", b"X-Old: Digest")
        sock.sendall(head)
        reader = sock.makefile("rb")
        status = reader.readline()
        self.assertEqual(status, b"HTTP/1.1 401 Unauthorized\r\n")
        rest = b""
        while True:
            chunk = reader.read(4096)
            if not chunk:
                break
            rest += chunk
        self.assertIn(b"Connection: close", rest)

    def test_refused_body_without_expect_is_read_and_the_connection_kept(self):
        data = b"z" * 50000
        self.register(data)
        conn = self.connect()
        conn.request("PUT", PATH, body=data, headers={"X-File-Md5": md5_hex(data)})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 401)
        self.assertIsNone(r.getheader("Connection"))
        self.assertEqual(self.status_question(data, conn)[0].status, 308)


class ProtocolTest(ServiceTest):
    def test_registration_then_fresh_upload(self):
        data = os.urandom(200000)
        self.assertEqual(self.register(data)[0].status, 204)
        r, _ = self.status_question(data)
        self.assertEqual(r.status, 308)
        self.assertIsNone(r.getheader("Range"))
        self.assertEqual(self.upload(data)[0].status, 201)
        self.assertEqual(self.status_question(data)[0].status, 201)
        with open(self.service.stored_file(md5_hex(data)), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_interrupted_body_is_kept_and_resumed(self):
        data = os.urandom(100000)
        self.register(data)
        sock = self.raw_socket()
        sock.sendall(self.raw_upload_headers(data))
        sock.sendall(data[:30000])
        part = self.service.partial_file(md5_hex(data))
        wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == 30000, "30000 bytes")
        sock.close()
        wait_for(lambda: any(e.get("dropped") for e in self.service.requests()), "the log entry")
        r, _ = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Range")), (308, "bytes=0-29999"))
        self.assertEqual(self.upload(data, offset=30000)[0].status, 201)
        with open(self.service.stored_file(md5_hex(data)), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_wrong_content_is_refused_and_dropped(self):
        data = b"the registered content"
        self.register(data)
        r, body = self.upload(b"X" + data[1:], md5=md5_hex(data))
        self.assertEqual(r.status, 400)
        self.assertIn(b"MD5", body)
        r, _ = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Range")), (308, None))

    def test_bad_uploads(self):
        data = b"0123456789"
        self.register(data)
        md5 = md5_hex(data)
        cases = [
            ("no Content-Range", {}, data, 400),
            ("range beyond held", {"Content-Range": "bytes 5-9/10"}, data[5:], 416),
            ("other total", {"Content-Range": "bytes 0-9/11"}, data, 400),
            ("length differs", {"Content-Range": "bytes 0-9/10"}, data[:9], 400),
            ("last beyond total", {"Content-Range": "bytes 0-10/10"}, data, 416),
        ]
        for name, headers, body, status in cases:
            with self.subTest(name):
                r, _ = self.request("PUT", body, dict(headers, **{"X-File-Md5": md5}))
                self.assertEqual(r.status, status)
        r, _ = self.request("PUT", b"", {"Content-Range": "bytes */*"})
        self.assertEqual(r.status, 400)
        r, _ = self.status_question(b"never registered")
        self.assertEqual(r.status, 404)

    def test_registration_checks_its_fields(self):
        data = b"0123456789"
        cases = [
            ("bad hash", dict(filehash="XYZ"), 400),
            ("zero size", dict(filesize="0"), 400),
            ("title 101 bytes", dict(title="t" * 101), 400),
            ("angle bracket", dict(tags="a%3Eb"), 400),
            ("title 100 bytes", dict(title="t" * 100), 204),
            ("escaped text", dict(description="two%20words%0D%0Aline"), 204),
            # Lengths count the bytes sent, whatever their code page.
            ("title 100 single-byte letters", dict(title="%E9" * 100), 204),
            ("title 101 single-byte letters", dict(title="%E9" * 101), 400),
            ("title 50 two-byte letters", dict(title="%C3%A9" * 50), 204),
            ("title 51 two-byte letters", dict(title="%C3%A9" * 51), 400),
        ]
        for name, fields, status in cases:
            with self.subTest(name):
                self.assertEqual(self.register(data, **fields)[0].status, status)
        r, _ = self.request("POST", b"filehash=%s&filesize=10" % md5_hex(data).encode())
        self.assertEqual(r.status, 400)
        forms = [e["form"] for e in self.service.requests() if e.get("form")]
        self.assertEqual(forms[5]["description"], "two words\r\nline")
        # Bytes that are not UTF-8 are kept: the log escapes them, not replaces them.
        self.assertEqual(forms[6]["title"], "\udce9" * 100)
        self.assertEqual(forms[8]["title"], "\u00e9" * 50)

    def test_content_length_must_be_decimal_digits(self):
        for value in ("\u00b2", "1x", "-1"):
            with self.subTest(value=value):
                sock = self.raw_socket()
                sock.sendall(("POST %s HTTP/1.1\r\nHost: x\r\nContent-Length: %s\r\n\r\n"
                              % (PATH, value)).encode("latin-1"))
                self.assertEqual(sock.makefile("rb").readline(), b"HTTP/1.1 400 Bad Request\r\n")

    def test_other_paths_and_methods(self):
        conn = self.connect()
        conn.request("GET", "/elsewhere")
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 404)
        r, _ = self.request("GET")
        self.assertEqual((r.status, r.getheader("Allow")), (405, "POST, PUT"))

    def test_state_survives_a_restart(self):
        data = os.urandom(5000)
        self.register(data)
        sock = self.raw_socket()
        sock.sendall(self.raw_upload_headers(data) + data[:1000])
        part = self.service.partial_file(md5_hex(data))
        wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == 1000, "1000 bytes")
        sock.close()
        wait_for(lambda: any(e.get("dropped") for e in self.service.requests()), "the log entry")
        self.service.stop()
        self.service.start()
        self.auth = None
        r, _ = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Range")), (308, "bytes=0-999"))

    def test_log_has_one_line_per_request(self):
        data = b"logged"
        self.register(data, description="words")
        self.upload(data)
        entries = self.service.requests()
        self.assertEqual([(e["method"], e["status"]) for e in entries],
                         [("POST", 401), ("POST", 204), ("PUT", 201)])
        upload = entries[-1]
        self.assertEqual(upload["body_length"], len(data))
        self.assertEqual(upload["kind"], "upload")
        self.assertIn(["X-File-Md5", md5_hex(data)], upload["headers"])
        self.assertEqual(entries[1]["form"]["description"], "words")
        self.assertEqual(entries[1]["user"], USER)

    def test_log_shows_no_credentials(self):
        self.register(b"logged")
        conn = self.connect()
        conn.request("POST", PATH, body=b"", headers={"Authorization": "Basic YWxpY2U6czNjcmV0"})
        conn.getresponse().read()
        basic, digest = [dict(e["headers"])["Authorization"] for e in self.service.requests()[-2:][::-1]]
        self.assertEqual(basic, "Basic *")
        self.assertIn('username="alice"', digest)
        self.assertIn('response="*"', digest)


class DiscardModeTest(ServiceTest):
    discard = True

    def test_counts_without_storing(self):
        data = os.urandom(70000)
        self.register(data)
        self.assertEqual(self.upload(data)[0].status, 201)
        self.assertEqual(self.status_question(data)[0].status, 201)
        self.assertFalse(os.path.exists(self.service.stored_file(md5_hex(data))))
        self.assertEqual(self.upload(data)[0].status, 201)  # complete already


class ScenarioTest(ServiceTest):
    DATA = bytes(range(256)) * 400
    MD5 = md5_hex(DATA)
    scenario = [
        {"match": {"kind": "status", "nth": 2}, "reply": {"status": 413, "headers": {"Retry-After": "7"}, "body": "full"}},
        {"match": {"kind": "upload", "md5": MD5}, "drop_after": 40000},
        {"match": {"kind": "register"}, "set_cookies": ["sid=abc; Path=/secure"], "times": 0},
        {"match": {"kind": "other"}, "redirect": "/secure/upload.exe?moved=1", "status": 307},
    ]

    def test_rules_fire_in_their_turn(self):
        data = self.DATA
        r, _ = self.register(data)
        self.assertEqual((r.status, r.getheader("Set-Cookie")), (204, "sid=abc; Path=/secure"))
        self.assertEqual(self.register(data)[0].getheader("Set-Cookie"), "sid=abc; Path=/secure")
        self.assertEqual(self.status_question(data)[0].status, 308)
        r, body = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Retry-After"), body), (413, "7", b"full"))
        self.assertEqual(self.status_question(data)[0].status, 308)  # times 1 by default
        with self.assertRaises((ConnectionError, http.client.HTTPException)):
            self.upload(data)
        r, _ = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Range")), (308, "bytes=0-39999"))
        self.assertEqual(self.upload(data, offset=40000)[0].status, 201)
        r, _ = self.request("GET")
        self.assertEqual((r.status, r.getheader("Location")), (307, "/secure/upload.exe?moved=1"))
        dropped = [e for e in self.service.requests() if e.get("dropped")]
        self.assertEqual(len(dropped), 1)
        self.assertEqual(dropped[0]["body_length"], 40000)
        self.assertEqual(dropped[0]["rule"], 1)


class ChallengeScenarioTest(ServiceTest):
    DATA = b"0123456789" * 100
    scenario = [
        {"challenge": True, "match": {"kind": "status"}, "times": 0,
         "headers": {"Range": "bytes=0-499", "Warning": "199 - odd"}},
    ]

    def challenge(self, method, headers):
        conn = self.connect()
        conn.request(method, PATH, body=b"", headers=dict(headers, **{"Content-Length": "0"}))
        r = conn.getresponse()
        r.read()
        return r

    def test_a_challenge_rule_adds_to_the_401_alone(self):
        question = {"X-File-Md5": md5_hex(self.DATA), "Content-Range": "bytes */*"}
        for _ in range(2):  # times 0: every challenge
            r = self.challenge("PUT", question)
            self.assertEqual((r.status, r.getheader("Range"), r.getheader("Warning")),
                             (401, "bytes=0-499", "199 - odd"))
        self.assertIsNone(self.challenge("POST", {}).getheader("Range"))
        self.assertEqual(self.register(self.DATA)[0].status, 204)
        r, _ = self.status_question(self.DATA)
        self.assertEqual((r.status, r.getheader("Range"), r.getheader("Warning")), (308, None, None))
        fired = [e["status"] for e in self.service.requests() if e["rule"] == 0]
        self.assertEqual(fired, [401, 401])

    def test_a_challenge_rule_refuses_other_actions(self):
        from scenario import Scenario, ScenarioError
        for extra in ({"drop_after": 0}, {"reply": {"status": 500}}, {"match": {"request": 1}}):
            with self.subTest(extra), self.assertRaises(ScenarioError):
                Scenario([dict({"challenge": True}, **extra)])


class RepeatedBodyScenarioTest(ServiceTest):
    scenario = [{"match": {"kind": "register"}, "reply": {"status": 403, "body": "ab\u001b", "repeat": 100000}}]

    def test_a_body_is_sent_repeated_with_its_length(self):
        r, body = self.register(b"x" * 10)
        self.assertEqual((r.status, r.getheader("Content-Length")), (403, "300000"))
        self.assertEqual(body, b"ab\x1b" * 100000)


class PauseScenarioTest(ServiceTest):
    DATA = os.urandom(300000)
    scenario = [{"match": {"kind": "upload"}, "pause_after": 100000, "pause": 600}]

    def test_a_newer_request_supersedes_a_paused_body(self):
        data = self.DATA
        self.register(data)
        sock = self.raw_socket()
        sock.sendall(self.raw_upload_headers(data))
        sender = threading.Thread(target=lambda: self._send_quietly(sock, data), daemon=True)
        sender.start()
        part = self.service.partial_file(md5_hex(data))
        wait_for(lambda: os.path.exists(part) and os.path.getsize(part) == 100000, "the pause")
        # The client dies; its resumption must not wait for the pause to end.
        r, _ = self.status_question(data)
        self.assertEqual((r.status, r.getheader("Range")), (308, "bytes=0-99999"))
        self.assertEqual(self.upload(data, offset=100000)[0].status, 201)
        with open(self.service.stored_file(md5_hex(data)), "rb") as f:
            self.assertEqual(f.read(), data)

    @staticmethod
    def _send_quietly(sock, data):
        try:
            sock.sendall(data)
        except OSError:
            pass


class TlsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.cert = os.path.join(self.tmp.name, "cert.pem")
        self.key = os.path.join(self.tmp.name, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
             "-keyout", self.key, "-out", self.cert],
            check=True, capture_output=True)
        self.service = ServiceProcess(self.tmp.name, tls=(self.cert, self.key)).start()
        self.addCleanup(self.service.stop)

    def test_trusted_client_gets_http_over_tls(self):
        context = ssl.create_default_context(cafile=self.cert)
        conn = http.client.HTTPSConnection("127.0.0.1", self.service.port, context=context,
                                           timeout=POLL_TIMEOUT)
        conn.request("POST", PATH, body=b"")
        r = conn.getresponse()
        r.read()
        conn.close()
        self.assertEqual(r.status, 401)

    def test_refused_handshake_is_logged_as_an_event(self):
        out = subprocess.run(["curl", "-sS", "--max-time", "60", "--cacert", "/dev/null", self.service.url],
                             capture_output=True, text=True)
        self.assertNotEqual(out.returncode, 0)
        wait_for(lambda: self.service.events(), "the tls_error event")
        self.assertEqual(self.service.events()[0]["event"], "tls_error")
        self.assertEqual(self.service.requests(), [])


class CommandLineTest(unittest.TestCase):
    def run_service(self, *args):
        with tempfile.TemporaryDirectory() as tmp:
            users = os.path.join(tmp, "users")
            with open(users, "w") as f:
                f.write("alice:s3cret\n")
            return subprocess.run(
                [sys.executable, os.path.join(SERVICE_DIR, "serve.py"), "--data", tmp,
                 "--users", users] + list(args),
                capture_output=True, text=True, timeout=30)

    def test_binds_loopback_only(self):
        out = self.run_service("--host", "0.0.0.0")
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("loopback", out.stderr)

    def test_refuses_a_scenario_with_unknown_keys(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"rules": [{"match": {"kind": "upload"}, "drop_afer": 5}]}, f)
        self.addCleanup(os.remove, f.name)
        out = self.run_service("--scenario", f.name)
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("drop_afer", out.stderr)


if __name__ == "__main__":
    unittest.main()
