#!/usr/bin/env python3
"""Programmable HTTP/1.1 test server for the session tests (standard library only).

Listens on 127.0.0.1 at two free ports (two origins for the redirect tests) and prints them on
its first line of standard output, separated by a space.
It shows what a stock web server cannot:

  / and /echo...        200; the body is the exact request (request line, headers, body), and
                        the header X-Echo-Line repeats the request line.
  /respond?...          a chosen answer: status=N, body=text, and one header per parameter
                        whose name begins with "header" (value "Name: Value", sent in the order
                        of the parameters, e.g. Set-Cookie or Set-Cookie2 lines).
  /digest?user=&password=
                        HTTP digest authentication (MD5, qop=auth): 200 "authorized" with valid
                        credentials, else 401 with a fresh challenge. With stale=1 every
                        answer to credentials, valid or not, is a challenge that calls the
                        nonce stale.
  /drop?size=N&after=K  a body of N pattern bytes (byte i is i % 251) that honours "Range:
                        bytes=a-" and drops the connection after K bytes of every answer.
                        ranges=X sends "Accept-Ranges: X" (default bytes); an empty X sends
                        no Accept-Ranges and ignores Range.
  /stall?seconds=S      headers and one byte, then silence for S seconds, then the rest.
  /huge?size=N&status=S a body of N pattern bytes with status S (default 200), announced by
                        Content-Length, or sent chunked without a length with chunked=1; it is
                        written until done or until the client stops reading.
  /log?tag=T            the requests that carried the parameter tag=T so far, one request line
                        per line (for counting what reached the server).

Any request whose query holds tag=T is logged under T before it is answered. Any request whose
query holds early=... parameters (value "Name: Value") gets a 103 Early Hints answer with those
headers before its own answer. /digest sends the challenge=... parameters (value "Name: Value")
as extra headers of its 401 challenges.

Every answer but the dropped ones keeps the connection open (keep-alive), as a real server does.
It ends on SIGTERM or when standard input closes.
"""
import hashlib
import os
import secrets
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

REALM = "vesk-test"
# Requests larger than this are refused; the tests send far less.
MAX_BODY = 64 * 1024 * 1024
# Pattern bytes are written in blocks of a multiple of 251, so each block continues the pattern.
BLOCK = 251 * 256

LOG = {}
LOG_LOCK = threading.Lock()


def pattern(start, end):
    return bytes(i % 251 for i in range(start, end))


class Request:
    def __init__(self, head, body):
        self.head = head
        self.body = body
        lines = head.decode("latin-1").split("\r\n")
        self.method, self.target, self.version = (lines[0].split(" ", 2) + ["", ""])[:3]
        self.headers = []
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                self.headers.append((name.strip(), value.strip()))
        parts = urllib.parse.urlsplit(self.target)
        self.path = parts.path
        self.query = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def params(self, name):
        return [value for key, value in self.query if key == name]

    def param(self, name, default=None):
        for key, value in self.query:
            if key == name:
                return value
        return default


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        while True:
            request = self.read_request()
            if request is None:
                return
            if not self.answer(request):
                return

    def read_request(self):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            line = self.rfile.readline(65536)
            if not line:
                return None
            if head == b"" and line in (b"\r\n", b"\n"):
                continue
            head += line
        request = Request(head, b"")
        if (request.header("Expect") or "").lower() == "100-continue":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
        if (request.header("Transfer-Encoding") or "").lower() == "chunked":
            request.body = self.read_chunked()
        else:
            length = int(request.header("Content-Length") or "0")
            if length > MAX_BODY:
                return None
            request.body = self.rfile.read(length)
        return request

    def read_chunked(self):
        body = b""
        while True:
            size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                    pass
                return body
            body += self.rfile.read(size)
            self.rfile.readline()

    def send(self, status, headers, body, reason="Test"):
        out = "HTTP/1.1 %d %s\r\n" % (status, reason)
        for name, value in headers:
            out += "%s: %s\r\n" % (name, value)
        out += "Content-Length: %d\r\n\r\n" % len(body)
        # An answer to HEAD announces the body without sending it.
        if self.method == "HEAD":
            body = b""
        self.wfile.write(out.encode("latin-1") + body)
        self.wfile.flush()

    def answer(self, request):
        self.method = request.method
        hints = request.params("early")
        if hints:
            self.wfile.write(("HTTP/1.1 103 Early Hints\r\n" +
                              "".join("%s\r\n" % h for h in hints) + "\r\n").encode("latin-1"))
        tag = request.param("tag")
        if tag is not None and request.path != "/log":
            with LOG_LOCK:
                LOG.setdefault(tag, []).append(request.head.split(b"\r\n")[0])
        if request.path == "/" or request.path.startswith("/echo"):
            # The request line also as a header, for HEAD, whose answer has no body.
            self.send(200, [("Content-Type", "application/octet-stream"),
                            ("X-Echo-Line", request.head.split(b"\r\n")[0].decode("latin-1"))],
                      request.head + request.body)
        elif request.path == "/respond":
            headers = []
            for key, value in request.query:
                if key.startswith("header"):
                    name, _, text = value.partition(":")
                    headers.append((name, text.lstrip()))
            body = request.param("body", "").encode("latin-1")
            self.send(int(request.param("status", "200")), headers, body)
        elif request.path == "/digest":
            return self.digest(request)
        elif request.path == "/drop":
            self.drop(request)
            return False
        elif request.path == "/stall":
            self.stall(request)
        elif request.path == "/huge":
            return self.huge(request)
        elif request.path == "/log":
            with LOG_LOCK:
                lines = LOG.get(request.param("tag", ""), [])
                self.send(200, [], b"".join(line + b"\n" for line in lines))
        else:
            self.send(404, [], b"not found")
        return True

    def digest(self, request):
        user = request.param("user", "")
        password = request.param("password", "")
        given = parse_digest(request.header("Authorization") or "")
        stale = given is not None and request.param("stale") == "1"
        if given and not stale and given.get("username") == user and given.get("realm") == REALM:
            ha1 = md5("%s:%s:%s" % (user, REALM, password))
            ha2 = md5("%s:%s" % (request.method, given.get("uri", "")))
            expected = md5(":".join([ha1, given.get("nonce", ""), given.get("nc", ""),
                                     given.get("cnonce", ""), given.get("qop", ""), ha2]))
            if (given.get("qop") == "auth" and given.get("uri") == request.target
                    and given.get("response") == expected):
                self.send(200, [], b"authorized")
                return True
        challenge = 'Digest realm="%s", qop="auth", nonce="%s", opaque="%s", algorithm=MD5' % (
            REALM, secrets.token_hex(16), secrets.token_hex(8))
        if stale:
            challenge += ", stale=true"
        extra = [tuple(part.strip() for part in h.split(":", 1)) for h in request.params("challenge")]
        self.send(401, [("WWW-Authenticate", challenge)] + extra, b"unauthorized")
        return True

    def drop(self, request):
        size = int(request.param("size", "0"))
        after = int(request.param("after", "0"))
        start = 0
        status, reason, headers = 200, "OK", []
        accept = request.param("ranges", "bytes")
        if accept:
            headers.append(("Accept-Ranges", accept))
            wanted = request.header("Range") or ""
            if wanted.startswith("bytes=") and wanted.endswith("-"):
                start = int(wanted[6:-1])
                status, reason = 206, "Partial Content"
                headers.append(("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size)))
        out = "HTTP/1.1 %d %s\r\n" % (status, reason)
        for name, value in headers:
            out += "%s: %s\r\n" % (name, value)
        out += "Content-Length: %d\r\n\r\n" % (size - start)
        self.wfile.write(out.encode("latin-1") + pattern(start, min(size, start + after)))
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)

    def stall(self, request):
        seconds = float(request.param("seconds", "1"))
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na")
        self.wfile.flush()
        time.sleep(seconds)
        try:
            self.wfile.write(b"b")
            self.wfile.flush()
        except OSError:
            pass


    def huge(self, request):
        size = int(request.param("size", "0"))
        chunked = request.param("chunked") == "1"
        out = "HTTP/1.1 %s Test\r\n" % request.param("status", "200")
        if chunked:
            out += "Transfer-Encoding: chunked\r\n\r\n"
        else:
            out += "Content-Length: %d\r\n\r\n" % size
        block = pattern(0, BLOCK)
        try:
            self.wfile.write(out.encode("latin-1"))
            sent = 0
            while sent < size:
                piece = block[:min(BLOCK, size - sent)]
                if chunked:
                    piece = b"%x\r\n%s\r\n" % (len(piece), piece)
                self.wfile.write(piece)
                sent += min(BLOCK, size - sent)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            return False
        return True


def md5(text):
    return hashlib.md5(text.encode("latin-1")).hexdigest()


def parse_digest(value):
    if not value.startswith("Digest "):
        return None
    fields = {}
    for item in split_fields(value[7:]):
        key, _, text = item.strip().partition("=")
        fields[key.strip()] = text.strip().strip('"')
    return fields


def split_fields(text):
    """Splits a comma-separated list of name=value pairs, commas inside quotes kept."""
    items, current, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            items.append(current)
            current = ""
        else:
            current += c
    if current:
        items.append(current)
    return items



class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    servers = [Server(("127.0.0.1", 0), Handler) for _ in range(2)]
    print(" ".join(str(s.server_address[1]) for s in servers), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    # The handler only runs in the main thread, so the server threads (and the
    # connection threads they start) block SIGTERM: it must reach the main thread's
    # read below, not a thread that would swallow it.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
    # Ends with its parent: standard input closes when the fixture goes away.
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
