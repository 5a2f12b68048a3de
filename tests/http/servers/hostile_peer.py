#!/usr/bin/env python3
"""A raw peer on loopback that misbehaves in one chosen way, as a proxy or as a service.

  hostile_peer.py MODE [LOG]

As a proxy it answers every request (a CONNECT above all) with:
  digest-stale  407 and a Digest challenge with a fresh nonce that calls the last one stale
  ntlm          407 and NTLM: a valid type-2 challenge to every NTLM message, the bare offer
                to anything else (the connection stays open, as NTLM needs)
  negotiate     407 and a bare Negotiate offer
  refuse-N      status N (403, 502, 503, ...) with a short body
As a service it answers every request with:
  long-header   a status line and a header line of 1 MiB
  http09        a body without any status line or headers (HTTP/0.9), then closes
  status-2040   the status line "HTTP/1.1 2040 OK"
  trailers      a chunked answer whose trailer holds Range, Retry-After, Content-Type and
                Set-Cookie; the status is the request's "status=N" parameter (200 without)

Prints its port on the first line of standard output. Every request line it receives is
appended to LOG (one line each, flushed at once) for the tests to count. Ends on SIGTERM or
when standard input closes."""
import base64
import os
import re
import select
import socketserver
import struct
import sys
import threading

MODE = sys.argv[1]
LOG = sys.argv[2] if len(sys.argv) > 2 else None
LOG_LOCK = threading.Lock()
LONG_HEADER = 1 << 20
TRAILER = (b"Range: bytes=0-524287\r\nRetry-After: 4\r\nContent-Type: application/x-httpd-php5-cgi\r\n"
           b"Set-Cookie: trailer=planted; Path=/\r\n\r\n")


def ntlm_type2():
    """A minimal type-2 message: signature, type, an empty target name, flags (Unicode, NTLM)
    and the server's challenge."""
    return base64.b64encode(b"NTLMSSP\0" + struct.pack("<IHHIIQ", 2, 0, 0, 32, 0x00000201,
                                                       0x0123456789ABCDEF)).decode()


def log(line):
    if LOG is None:
        return
    with LOG_LOCK, open(LOG, "a") as f:
        f.write(line + "\n")


class Handler(socketserver.StreamRequestHandler):
    def read_request(self):
        """(request line, {lower-case name: value}) or None at the end of the connection; the
        body announced by Content-Length is read and dropped."""
        line = self.rfile.readline(65536)
        if not line:
            return None
        request_line = line.decode("latin-1").rstrip("\r\n")
        headers = {}
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return None
            if line in (b"\r\n", b"\n"):
                break
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        log(request_line)
        length = int(headers.get("content-length", "0") or 0)
        if length and "100-continue" not in headers.get("expect", "").lower():
            self.rfile.read(length)
        return request_line, headers

    def answer(self, status, headers=(), body=b""):
        head = "HTTP/1.1 %d Hostile\r\n" % status
        head += "".join("%s: %s\r\n" % h for h in headers)
        head += "Content-Length: %d\r\n\r\n" % len(body)
        self.wfile.write(head.encode() + body)

    def handle(self):
        count = 0
        while True:
            request = self.read_request()
            if request is None:
                return
            request_line, headers = request
            count += 1
            if not self.respond(request_line, headers, count):
                return

    def respond(self, request_line, headers, count):
        """Answers one request; False when the connection is to end."""
        if MODE == "digest-stale":
            self.answer(407, [("Proxy-Authenticate",
                               'Digest realm="hostile", nonce="n%d", qop="auth", stale=true' % count)])
        elif MODE == "ntlm":
            offered = headers.get("proxy-authorization", "")
            challenge = "NTLM " + ntlm_type2() if offered.startswith("NTLM ") else "NTLM"
            self.answer(407, [("Proxy-Authenticate", challenge), ("Proxy-Connection", "keep-alive")])
        elif MODE == "negotiate":
            self.answer(407, [("Proxy-Authenticate", "Negotiate")])
        elif MODE.startswith("refuse-"):
            self.answer(int(MODE[len("refuse-"):]), [("Content-Type", "text/plain")], b"no tunnel\n")
        elif MODE == "long-header":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: " + b"a" * LONG_HEADER + b"\r\n\r\n")
        elif MODE == "http09":
            self.wfile.write(b"<html>no status line here</html>\n")
            return False
        elif MODE == "status-2040":
            self.wfile.write(b"HTTP/1.1 2040 OK\r\nContent-Length: 0\r\n\r\n")
        elif MODE == "trailers":
            found = re.search(r"[?&]status=(\d+)", request_line)
            status = int(found.group(1)) if found else 200
            self.wfile.write(b"HTTP/1.1 %d Trailing\r\nTransfer-Encoding: chunked\r\n"
                             b"Trailer: Range, Retry-After, Content-Type, Set-Cookie\r\n\r\n"
                             b"5\r\nbody.\r\n0\r\n" % status + TRAILER)
        else:
            raise SystemExit("unknown mode " + MODE)
        self.wfile.flush()
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer is what these tests make happen.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    while True:
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not os.read(sys.stdin.fileno(), 4096):
            break
    server.shutdown()


if __name__ == "__main__":
    main()
